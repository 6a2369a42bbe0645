#pragma once

#include "PageServices.h"

#include <juce_events/juce_events.h>

#include <sys/types.h>

#include <vector>

namespace qor
{

// Opens a file with xdg-open, started by absolute path as a new process with
// the file's path as its one argument: no shell, no PATH search. The child's
// environment is ours without LD_PRELOAD and LD_LIBRARY_PATH (a host's own
// libraries must not reach the user's browser), its standard streams are
// /dev/null and it inherits no other descriptor.
//
// Nothing ever waits for a child: a timer on the message thread reaps each one
// soon after it ends, and a child that ends with an error within
// reportWindowMs of its start counts as a failure (xdg-open exits non-zero
// when no browser can be started; after that window the child is a browser
// that xdg-open became, and how it ends is the user's business). Children
// still running when the launcher goes are reaped by the next launcher.
class XdgOpenLauncher : public FileLauncher, private juce::Timer
{
public:
    static constexpr int pollMs = 100;
    static constexpr juce::uint32 reportWindowMs = 20000;

    explicit XdgOpenLauncher(juce::File program = juce::File("/usr/bin/xdg-open"));
    ~XdgOpenLauncher() override;

    void open(const juce::File& file, Failed failed) override;

    // Starts the program with one argument; false (and no `failed` call) when
    // it could not be started.
    bool launch(const juce::String& argument, Failed failed = {});

    // Reaps the children that have ended and reports the failures among them;
    // the timer calls it. Returns how many children are still running.
    int reapFinished();

private:
    struct Child
    {
        pid_t pid;
        juce::uint32 startedMs;
        Failed failed;
    };

    void timerCallback() override;

    const juce::File program;
    std::vector<Child> children; // message thread only

    JUCE_DECLARE_NON_COPYABLE(XdgOpenLauncher)
};

} // namespace qor
