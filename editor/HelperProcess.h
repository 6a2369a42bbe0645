#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace qor
{

// The browser helper program as a child process. It is started by absolute
// path (never through PATH or a shell) with a fresh socket pair: the helper
// gets one end as file descriptor 3, this object keeps the other. The child's
// environment is the parent's without LD_PRELOAD and LD_LIBRARY_PATH, its
// signal mask and dispositions are reset, its standard input is /dev/null and
// it inherits no other descriptor.
class HelperProcess
{
public:
    // Looks for the helper beside the binary that holds this code (the
    // plug-in's .so, or the executable), then beside the running executable.
    // Returns an invalid File when there is none.
    static juce::File findHelper(const juce::String& fileName);

    HelperProcess() = default;
    ~HelperProcess();

    // Starts the helper with the window id as its second argument. Returns
    // false when it could not be started; nothing is left open then.
    bool start(const juce::File& program, unsigned long windowId);

    // The editor's end of the socket, or -1. Ownership passes to the caller.
    int releaseSocket();

    // Ends the child: waits a bounded time for it to leave on its own (it does
    // once its socket is closed), then kills it, and always reaps it.
    void stop();

    pid_t getProcessId() const { return pid; }

private:
    pid_t pid = -1;
    int socket = -1;

    JUCE_DECLARE_NON_COPYABLE(HelperProcess)
};

} // namespace qor
