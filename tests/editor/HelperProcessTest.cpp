/*
 * Tests HelperProcess, which starts a helper executable and hands it a socket, using shell scripts
 * in temporary files as the helper. The tests check that start rejects paths that are not
 * executable files. They check the child's arguments, environment and open descriptors, as
 * reported by the script over the socket. They check that stop leaves neither a running process
 * nor a zombie, and that findHelper rejects names that look like paths.
 */
#include "HelperProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A stand-in helper: a shell script that does what the test asks.
struct ScriptHelper
{
    juce::TemporaryFile file{".sh"};

    explicit ScriptHelper(const juce::String& body)
    {
        file.getFile().replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.getFile().setExecutePermission(true);
    }
};

// Reads until end of stream or error. On the released socket that happens once the script exits
// and its end closes.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool isGone(pid_t pid)
{
    // Signal 0 only probes for the process. ESRCH means it is gone and already reaped, since an
    // unreaped zombie still answers.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(HelperProcess, RefusesWhatIsNotAnExecutableFile)
{
    qor::HelperProcess helper;
    // A missing file, a directory and a file without execute permission are all refused. After
    // these failures no process id or socket is left behind.
    EXPECT_FALSE(helper.start(juce::File("/nonexistent/quorlith-webview"), 1));
    EXPECT_FALSE(helper.start(juce::File::getSpecialLocation(juce::File::tempDirectory), 1));
    juce::TemporaryFile plain;
    plain.getFile().replaceWithText("not a program");
    EXPECT_FALSE(helper.start(plain.getFile(), 1));
    EXPECT_EQ(helper.getProcessId(), -1);
    EXPECT_EQ(helper.releaseSocket(), -1);
}

TEST(HelperProcess, StartsTheChildWithACleanEnvironmentAndOnlyItsSocket)
{
    ::setenv("LD_LIBRARY_PATH", "/qor-test-library-path", 1);
    ::setenv("LD_PRELOAD", "", 1);
    ::setenv("QOR_TEST_MARKER", "kept", 1);
    // A descriptor without close-on-exec that the child must not inherit.
    const int leaked = ::dup(STDERR_FILENO);

    // Standard output is redirected to descriptor 3, the socket, so the whole report travels back
    // over it.
    ScriptHelper script(R"SH(exec >&3
echo "args $*"
env | grep -E '^(LD_|QOR_TEST_MARKER)' | sort
echo "stdin $(readlink /proc/self/fd/0)"
ls /proc/$$/fd | sort -n | tr '\n' ' ')SH");

    qor::HelperProcess helper;
    ASSERT_TRUE(helper.start(script.file.getFile(), 12345));
    const int socket = helper.releaseSocket();
    ASSERT_GE(socket, 0);
    const auto report = readAll(socket);
    ::close(socket);
    helper.stop();
    ::close(leaked);
    ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("QOR_TEST_MARKER");

    // The child gets descriptor number 3, then the number given to start: "args 3 12345".
    EXPECT_NE(report.find("args 3 12345\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("LD_"), std::string::npos) << report;
    EXPECT_NE(report.find("QOR_TEST_MARKER=kept"), std::string::npos) << report;
    EXPECT_NE(report.find("stdin /dev/null"), std::string::npos) << report;
    // The shell's own descriptors: 0, 1, 2 and the socket as 3 (1 is the socket too).
    EXPECT_NE(report.find("0 1 2 3 "), std::string::npos) << report;
    // No " 4 " in the listing means the duplicated stderr held in `leaked` did not reach the
    // child.
    EXPECT_EQ(report.find(" 4 "), std::string::npos) << report;
}

TEST(HelperProcess, StopReapsAChildThatLeavesAndKillsOneThatDoesNot)
{
    ScriptHelper leaves("exit 0");
    // This script ignores TERM and HUP and never exits, so stop must end it some other way before
    // it can reap it.
    ScriptHelper stays("trap '' TERM HUP; while :; do sleep 1; done");

    for (auto* script : {&leaves, &stays})
    {
        qor::HelperProcess helper;
        ASSERT_TRUE(helper.start(script->file.getFile(), 1));
        const pid_t pid = helper.getProcessId();
        ::close(helper.releaseSocket());
        helper.stop();
        EXPECT_TRUE(isGone(pid)); // neither running nor a zombie
        EXPECT_EQ(helper.getProcessId(), -1);
    }
}

TEST(HelperProcess, FindsNothingForANameThatIsAPath)
{
    // A name containing a path and an empty name both yield a default juce::File.
    EXPECT_EQ(qor::HelperProcess::findHelper("../bin/sh"), juce::File());
    EXPECT_EQ(qor::HelperProcess::findHelper(""), juce::File());
}

} // namespace
