/*
 * Starts the program as a detached child and tracks each child by pid until a non-blocking waitpid
 * sees it end. launch records the child and starts the timer; reapFinished polls the children and
 * reports early failures through their callbacks; the timer stops once nothing is left to poll. A
 * destroyed launcher moves its running children into a process-wide orphan list kept under a
 * mutex, and later launchers reap that list on each of their passes.
 */
#include "XdgOpenLauncher.h"

#include "ChildProcess.h"

#include <cerrno>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace qor
{
namespace
{

// Children of launchers that are gone, still to be reaped (any thread may
// hand them over; the next launcher reaps them).
struct Orphans
{
    std::mutex lock;
    std::vector<pid_t> pids;
};

Orphans& orphans()
{
    static Orphans o;
    return o;
}

enum class Ended
{
    running,
    ok,
    failed
};

// Retries on EINTR. A zero result means the child is still running. A pid that waitpid no longer
// knows counts as ok. A non-zero exit or a death by signal counts as failed.
Ended poll(pid_t pid)
{
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return Ended::running;
    if (r < 0) // not our child any more: nothing to report
        return Ended::ok;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ended::ok : Ended::failed;
}

void reapOrphans()
{
    auto& o = orphans();
    const std::lock_guard<std::mutex> hold(o.lock);
    // Walks backwards so that erasing index i leaves the indices still to visit unchanged.
    for (size_t i = o.pids.size(); i-- > 0;)
        if (poll(o.pids[i]) != Ended::running)
            o.pids.erase(o.pids.begin() + (std::ptrdiff_t)i);
}

bool haveOrphans()
{
    auto& o = orphans();
    const std::lock_guard<std::mutex> hold(o.lock);
    return !o.pids.empty();
}

} // namespace

XdgOpenLauncher::XdgOpenLauncher(juce::File programToRun) : program(std::move(programToRun))
{
    // A new launcher starts polling at once when earlier launchers left children behind, so those
    // are reaped even if this one never launches anything.
    if (haveOrphans())
        startTimer(pollMs);
}

XdgOpenLauncher::~XdgOpenLauncher()
{
    stopTimer();
    reapFinished();
    auto& o = orphans();
    const std::lock_guard<std::mutex> hold(o.lock);
    for (const auto& child : children)
        o.pids.push_back(child.pid);
}

void XdgOpenLauncher::open(const juce::File& file, Failed failed)
{
    if (file.getFullPathName().isEmpty() || !launch(file.getFullPathName(), failed))
    {
        if (failed)
            failed();
    }
}

bool XdgOpenLauncher::launch(const juce::String& argument, Failed failed)
{
    reapFinished();

    const std::string path = program.getFullPathName().toStdString();
    if (!juce::File::isAbsolutePath(program.getFullPathName()) || ::access(path.c_str(), X_OK) != 0)
        return false;

    SpawnOptions options;
    options.silent = true;
    options.newSession = true;
    const pid_t child =
        spawnChild(path, {program.getFileName().toStdString(), argument.toStdString()}, options);
    if (child < 0)
        return false;
    children.push_back({child, juce::Time::getMillisecondCounter(), std::move(failed)});
    startTimer(pollMs);
    return true;
}

int XdgOpenLauncher::reapFinished()
{
    reapOrphans();
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<Failed> failures;
    for (size_t i = children.size(); i-- > 0;)
    {
        const auto ended = poll(children[i].pid);
        if (ended == Ended::running)
            continue;
        // The difference is unsigned, so it stays correct when the millisecond counter wraps
        // between start and end.
        if (ended == Ended::failed && now - children[i].startedMs <= reportWindowMs && children[i].failed)
            failures.push_back(std::move(children[i].failed));
        children.erase(children.begin() + (std::ptrdiff_t)i);
    }
    // Called last: a callback may launch again.
    for (auto& failed : failures)
        failed();
    return (int)children.size();
}

void XdgOpenLauncher::timerCallback()
{
    if (reapFinished() == 0 && !haveOrphans())
        stopTimer();
}

} // namespace qor
