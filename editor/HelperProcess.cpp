/*
 * Finds, starts and ends the browser helper. findHelper picks an executable beside this code's
 * binary. start hands the child one end of a Unix socket pair and keeps the other until
 * releaseSocket gives it away. stop, which the destructor also runs, waits for the child to leave
 * and kills it only after a timeout, and pid is cleared only after that.
 */
#include "HelperProcess.h"

#include "ChildProcess.h"

#include <cerrno>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qor
{
namespace
{

// reapWithin polls every 10 ms. With 1000 ms it checks 101 times (at 0, 10, ... 1000 ms waited)
// and sleeps 100 times, so each phase lasts about one second.
constexpr int waitStepMs = 10;
constexpr int gracefulExitMs = 1000;
constexpr int killExitMs = 1000;

// The path must be absolute, stat must find a regular file (following links), and access must
// grant this process execute permission.
bool isExecutableFile(const juce::File& file)
{
    struct stat st = {};
    return juce::File::isAbsolutePath(file.getFullPathName()) &&
           ::stat(file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

// The binary (shared object or executable) that this function was loaded from.
juce::File getOwnBinary()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&getOwnBinary), &info) != 0 && info.dli_fname != nullptr)
    {
        const juce::String path(juce::CharPointer_UTF8(info.dli_fname));
        if (juce::File::isAbsolutePath(path))
            return juce::File(path);
    }
    return {};
}

// Waits up to timeoutMs for the child to end; true when it has been reaped (or
// is no child of ours any more, as when the host reaps children itself).
bool reapWithin(pid_t pid, int timeoutMs)
{
    for (int waited = 0;; waited += waitStepMs)
    {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD and other errors end the wait as done; after EINTR the loop simply tries again on
        // the next step.
        if (r == pid || (r < 0 && errno != EINTR))
            return true;
        if (waited >= timeoutMs)
            return false;
        ::usleep(waitStepMs * 1000);
    }
}

} // namespace

juce::File HelperProcess::findHelper(const juce::String& fileName)
{
    // A name with a slash could reach outside the binary's directory, so only a bare file name is
    // looked up.
    if (fileName.isEmpty() || fileName.containsChar('/'))
        return {};

    const juce::File places[] = {getOwnBinary(),
                                 juce::File::getSpecialLocation(juce::File::currentExecutableFile)};
    for (const auto& binary : places)
    {
        if (binary == juce::File())
            continue;
        const auto candidate = binary.getParentDirectory().getChildFile(fileName);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

HelperProcess::~HelperProcess()
{
    // Closing this end first lets the helper see the end of its stream and quit on its own, so
    // stop usually needs no kill.
    if (socket >= 0)
        ::close(socket);
    stop();
}

bool HelperProcess::start(const juce::File& program, unsigned long windowId)
{
    jassert(pid < 0);
    if (!isExecutableFile(program))
        return false;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;

    const std::string path = program.getFullPathName().toStdString();
    SpawnOptions options;
    options.passedDescriptor = ends[1];
    const pid_t child =
        spawnChild(path, {path, std::to_string(passedDescriptorNumber), std::to_string(windowId)}, options);
    ::close(ends[1]);

    if (child < 0)
    {
        ::close(ends[0]);
        return false;
    }

    pid = child;
    socket = ends[0];
    return true;
}

int HelperProcess::releaseSocket()
{
    return std::exchange(socket, -1);
}

void HelperProcess::stop()
{
    if (pid <= 0)
        return;

    if (!reapWithin(pid, gracefulExitMs))
    {
        ::kill(pid, SIGKILL);
        reapWithin(pid, killExitMs);
    }
    pid = -1;
}

} // namespace qor
