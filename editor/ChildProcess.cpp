#include "ChildProcess.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace qor
{
namespace
{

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

// The spawn's attributes and file actions, released however the spawn ends.
struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }

    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
};

} // namespace

pid_t spawnChild(const std::string& program, const std::vector<std::string>& arguments,
                 const SpawnOptions& options)
{
    if (program.empty() || program[0] != '/' || arguments.empty())
        return -1;

    // The passed descriptor is moved to its number by the spawn; one that has
    // that number already would keep its close-on-exec flag through the dup2,
    // so it is first copied above it.
    int passed = options.passedDescriptor;
    int copy = -1;
    if (passed >= 0 && passed <= passedDescriptorNumber)
    {
        copy = ::fcntl(passed, F_DUPFD_CLOEXEC, passedDescriptorNumber + 1);
        if (copy < 0)
            return -1;
        passed = copy;
    }

    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ChildEnvironment environment;

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.silent)
        for (int fd : {1, 2})
            posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", O_WRONLY, 0);
    int firstClosed = passedDescriptorNumber;
    if (passed >= 0)
    {
        posix_spawn_file_actions_adddup2(&setup.actions, passed, passedDescriptorNumber);
        firstClosed = passedDescriptorNumber + 1;
    }
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, firstClosed);

    sigset_t noSignals, everySignal;
    sigemptyset(&noSignals);
    sigfillset(&everySignal);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &everySignal);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&setup.attributes, flags);

    pid_t child = -1;
    const int result = ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                     environment.pointers.data());
    if (copy >= 0)
        ::close(copy);
    return result == 0 ? child : -1;
}

} // namespace qor
