#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace qor;

namespace
{

// A shell script that writes what the test asks about to descriptor 3.
struct Script
{
    juce::TemporaryFile file{".sh"};

    explicit Script(const juce::String& body)
    {
        file.getFile().replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.getFile().setExecutePermission(true);
    }

    std::string path() const { return file.getFile().getFullPathName().toStdString(); }
};

// Runs the script with a pipe passed as descriptor 3 and returns what it wrote.
std::string runAndRead(const Script& script, SpawnOptions options)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "no pipe";
    options.passedDescriptor = ends[1];
    const pid_t child = spawnChild(script.path(), {script.path()}, options);
    ::close(ends[1]);
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, (size_t)n);
    ::close(ends[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return child > 0 ? text : "not started";
}

} // namespace

// Hosts ignore SIGPIPE and block signals on their threads; none of that may
// reach a child, which otherwise would not end when its socket breaks.
TEST(ChildProcess, EveryChildStartsWithDefaultSignalsAndOnlyTheOptionsItAsks)
{
    Script script(R"SH(exec 1>&3
grep -E '^(SigBlk|SigIgn)' /proc/self/status
set -- $(cat /proc/$$/stat)
[ "$1" = "$6" ] && echo "own session" || echo "parent's session"
echo "stdout $(readlink /proc/$$/fd/2)")SH");

    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    const std::string plain = runAndRead(script, {});
    SpawnOptions quiet;
    quiet.silent = true;
    quiet.newSession = true;
    const std::string detached = runAndRead(script, quiet);

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);

    // The standard signals, 1..31 (glibc's spawn keeps its own real-time
    // signals 32 and 33 ignored).
    for (const auto* report : {&plain, &detached})
        for (const char* line : {"SigBlk:\t", "SigIgn:\t"})
        {
            const auto at = report->find(line);
            ASSERT_NE(at, std::string::npos) << *report;
            const auto mask = std::stoull(report->substr(at + 8, 16), nullptr, 16);
            EXPECT_EQ(mask & 0x7fffffffu, 0u) << line << *report;
        }
    EXPECT_NE(plain.find("parent's session"), std::string::npos) << plain;
    EXPECT_NE(detached.find("own session"), std::string::npos) << detached;
    EXPECT_NE(detached.find("stdout /dev/null"), std::string::npos) << detached;
}

TEST(ChildProcess, OnlyAnAbsoluteProgramWithArgumentsIsStarted)
{
    EXPECT_EQ(spawnChild("sh", {"sh", "-c", "true"}), -1);
    EXPECT_EQ(spawnChild("", {"x"}), -1);
    EXPECT_EQ(spawnChild("/bin/sh", {}), -1);
    EXPECT_EQ(spawnChild("/nonexistent/program", {"program"}), -1);
}

// The passed descriptor arrives as number 3 even when it already is 3 (a dup2
// onto itself would keep its close-on-exec flag and the child would get none).
TEST(ChildProcess, ThePassedDescriptorArrivesAsThreeWhateverItsNumber)
{
    Script script("echo here >&3");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // Put the write end at 3, keeping whatever was there.
    const int savedFlags = ::fcntl(3, F_GETFD);
    const int saved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
    ASSERT_EQ(::dup3(ends[1], 3, O_CLOEXEC), 3);
    ::close(ends[1]);

    SpawnOptions options;
    options.passedDescriptor = 3;
    const pid_t child = spawnChild(script.path(), {script.path()}, options);
    ::close(3);
    if (saved >= 0)
    {
        ::dup3(saved, 3, (savedFlags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
        ::close(saved);
    }
    ASSERT_GT(child, 0);
    char buffer[16] = {};
    const auto n = ::read(ends[0], buffer, sizeof buffer - 1);
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(std::string(buffer, n > 0 ? (size_t)n : 0), "here\n");
}
