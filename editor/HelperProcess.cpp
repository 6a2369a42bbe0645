#include "HelperProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qor
{
namespace
{

constexpr int childSocketNumber = 3;
constexpr int waitStepMs = 10;
constexpr int gracefulExitMs = 1000;
constexpr int killExitMs = 1000;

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

// Copies of the environment entries to pass on, and the pointer array over them.
struct ChildEnvironment
{
    std::vector<std::string> entries;
    std::vector<char*> pointers;

    ChildEnvironment()
    {
        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        {
            if (std::strncmp(*e, "LD_PRELOAD=", 11) == 0 || std::strncmp(*e, "LD_LIBRARY_PATH=", 16) == 0)
                continue;
            entries.emplace_back(*e);
        }
        for (auto& entry : entries)
            pointers.push_back(entry.data());
        pointers.push_back(nullptr);
    }
};

// Waits up to timeoutMs for the child to end; true when it has been reaped (or
// is no child of ours any more, as when the host reaps children itself).
bool reapWithin(pid_t pid, int timeoutMs)
{
    for (int waited = 0;; waited += waitStepMs)
    {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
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

    // The child's end is moved to descriptor 3 by the spawn; make sure the
    // number it has now is not 3 itself (that dup2 would keep close-on-exec).
    int childEnd = ends[1];
    if (childEnd <= childSocketNumber)
    {
        childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, childSocketNumber + 1);
        ::close(ends[1]);
        if (childEnd < 0)
        {
            ::close(ends[0]);
            return false;
        }
    }

    const std::string path = program.getFullPathName().toStdString();
    const std::string fdArgument = std::to_string(childSocketNumber);
    const std::string windowArgument = std::to_string(windowId);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(fdArgument.c_str()),
                    const_cast<char*>(windowArgument.c_str()), nullptr};
    ChildEnvironment environment;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd, childSocketNumber);
    posix_spawn_file_actions_addclosefrom_np(&actions, childSocketNumber + 1);

    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    for (int s : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2})
        sigaddset(&defaultSignals, s);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const int result =
        ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environment.pointers.data());

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);

    if (result != 0)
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
