#include "XdgOpenLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qor
{

XdgOpenLauncher::XdgOpenLauncher(juce::File programToRun) : program(std::move(programToRun)) {}

XdgOpenLauncher::~XdgOpenLauncher()
{
    reapFinished();
}

void XdgOpenLauncher::open(const juce::File& file)
{
    if (file.getFullPathName().isNotEmpty())
        launch(file.getFullPathName());
}

bool XdgOpenLauncher::launch(const juce::String& argument)
{
    reapFinished();

    const std::string path = program.getFullPathName().toStdString();
    if (!juce::File::isAbsolutePath(program.getFullPathName()) || ::access(path.c_str(), X_OK) != 0)
        return false;

    const std::string name = program.getFileName().toStdString();
    const std::string arg = argument.toStdString();
    char* argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(arg.c_str()), nullptr};

    std::vector<char*> environment;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
            environment.push_back(*e);
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigfillset(&defaultSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t child = -1;
    const int result = ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environment.data());

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    if (result != 0)
        return false;
    children.add((int)child);
    return true;
}

void XdgOpenLauncher::reapFinished()
{
    for (int i = children.size(); --i >= 0;)
    {
        int status = 0;
        const pid_t r = ::waitpid((pid_t)children[i], &status, WNOHANG);
        if (r == (pid_t)children[i] || (r < 0 && errno != EINTR))
            children.remove(i);
    }
}

} // namespace qor
