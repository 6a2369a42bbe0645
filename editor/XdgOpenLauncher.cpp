#include "XdgOpenLauncher.h"

#include "ChildProcess.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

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

    SpawnOptions options;
    options.silent = true;
    options.newSession = true;
    const pid_t child =
        spawnChild(path, {program.getFileName().toStdString(), argument.toStdString()}, options);
    if (child < 0)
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
