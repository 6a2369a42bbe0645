/*
 * Runs XdgOpenLauncher against small shell scripts that stand in for the opener program. The first
 * test checks that the file path reaches the child as one argument, untouched by any shell, and
 * that LD_LIBRARY_PATH is removed from the child's environment. The second checks that a missing
 * program fails at once. The third checks that finished children are reaped and that a failing
 * exit or signal death is reported exactly once. waitForText lets the tests read output that a
 * separate child process writes.
 */
#include "XdgOpenLauncher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace qor;

namespace
{
// Waits (bounded) for a file that a child process writes.
juce::String waitForText(const juce::File& file)
{
    // Waits up to 1000 × 10 ms = 10 s for the file to appear. The shell's redirect creates the
    // file before printf writes to it, so the loop below then waits up to another second for the
    // "<end>" marker.
    for (int i = 0; i < 1000 && !file.existsAsFile(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 100; ++i)
    {
        const auto text = file.loadFileAsString();
        if (text.endsWith("<end>"))
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return file.loadFileAsString();
}
} // namespace

TEST(XdgOpenLauncher, PassesThePathAsOneArgumentWithoutAShell)
{
    // createTempFile only picks an unused name; createDirectory then makes a folder there.
    const auto folder = juce::File::createTempFile("qor-launch");
    ASSERT_TRUE(folder.createDirectory());
    const auto output = folder.getChildFile("arguments.txt");
    const auto script = folder.getChildFile("fake-open");
    script.replaceWithText(
        "#!/bin/sh\nprintf '%s|%s|%s<end>' \"$#\" \"$1\" \"${LD_LIBRARY_PATH:-none}\" > '" +
            output.getFullPathName() + "'\n",
        false, false, "\n");
    ASSERT_TRUE(script.setExecutePermission(true));

    // Quotes, command substitution, backquotes, "&", "|" and glob characters: any shell that
    // parsed this name would split it or create "pwned".
    const auto target = folder.getChildFile("Manual; $(touch pwned) `id` 'x' \"y\" & | * ?.html");
    // The host's library path must not reach the child.
    const char* hostPath = std::getenv("LD_LIBRARY_PATH");
    const juce::String savedPath = hostPath != nullptr ? hostPath : "";
    // The variable is changed only around the open call, then restored, or unset if the host had
    // none.
    setenv("LD_LIBRARY_PATH", "/host/libraries", 1);
    XdgOpenLauncher launcher(script);
    launcher.open(target, {});
    if (hostPath != nullptr)
        setenv("LD_LIBRARY_PATH", savedPath.toRawUTF8(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");

    // "1" proves a single argument, the second field proves the path arrived unchanged, and "none"
    // proves the child did not inherit LD_LIBRARY_PATH.
    EXPECT_EQ(waitForText(output), "1|" + target.getFullPathName() + "|none<end>");
    EXPECT_FALSE(folder.getChildFile("pwned").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned").exists());
    folder.deleteRecursively();
}

TEST(XdgOpenLauncher, AMissingProgramStartsNothingAndFailsAtOnce)
{
    // Covers both a path that does not exist and a default, empty juce::File.
    for (const auto& program : {juce::File("/nonexistent/xdg-open"), juce::File()})
    {
        XdgOpenLauncher launcher(program);
        EXPECT_FALSE(launcher.launch("/tmp/x.html"));
        int failures = 0;
        launcher.open(juce::File("/tmp/x.html"), [&] { ++failures; });
        // Checked right after open returns, so the failure callback must have run synchronously,
        // and only once.
        EXPECT_EQ(failures, 1);
    }
}

// Each child is reaped once it ends; one that ends with an error (xdg-open
// found no browser) is a failure, one that ends well is not.
TEST(XdgOpenLauncher, ReapsItsChildrenAndReportsTheirErrors)
{
    const auto folder = juce::File::createTempFile("qor-launch");
    ASSERT_TRUE(folder.createDirectory());
    // A script body and how many failure reports it must cause: exiting 0 causes none, while
    // exiting 3 or dying from its own SIGTERM causes one.
    struct Case
    {
        const char* name;
        const char* script;
        int failures;
    };
    const Case cases[] = {
        {"opens", "#!/bin/sh\nexit 0\n", 0},
        {"no browser", "#!/bin/sh\nexit 3\n", 1},
        {"killed", "#!/bin/sh\nkill -TERM $$\n", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto program = folder.getChildFile(c.name);
        program.replaceWithText(c.script, false, false, "\n");
        ASSERT_TRUE(program.setExecutePermission(true));
        XdgOpenLauncher launcher(program);
        int failures = 0;
        launcher.open(folder.getChildFile("manual.html"), [&] { ++failures; });

        int running = 1;
        for (int i = 0; i < 500 && running > 0; ++i) // bounded: 10 s
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The return value is taken as the number of children still running. The loop polls
            // every 20 ms until it reaches 0.
            running = launcher.reapFinished();
        }
        EXPECT_EQ(running, 0);
        EXPECT_EQ(failures, c.failures);
        // A second reap after everything has ended finds nothing and must not report the failure
        // again.
        EXPECT_EQ(launcher.reapFinished(), 0);
        EXPECT_EQ(failures, c.failures); // reported once
    }
    folder.deleteRecursively();
}
