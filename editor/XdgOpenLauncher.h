#pragma once

#include "PageServices.h"

namespace qor
{

// Opens a file with xdg-open, started by absolute path as a new process with
// the file's path as its one argument: no shell, no PATH search. The child's
// environment is ours without LD_PRELOAD and LD_LIBRARY_PATH (a host's own
// libraries must not reach the user's browser), its standard streams are
// /dev/null and it inherits no other descriptor. Finished children are reaped
// on the next launch and when the launcher is destroyed; nothing ever waits
// for one.
class XdgOpenLauncher : public FileLauncher
{
public:
    explicit XdgOpenLauncher(juce::File program = juce::File("/usr/bin/xdg-open"));
    ~XdgOpenLauncher() override;

    void open(const juce::File& file) override;

    // Starts the program with one argument; false when it could not be started.
    bool launch(const juce::String& argument);

private:
    void reapFinished();

    const juce::File program;
    juce::Array<int> children;

    JUCE_DECLARE_NON_COPYABLE(XdgOpenLauncher)
};

} // namespace qor
