#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qor
{

// How a child process is set up beyond what every child gets.
struct SpawnOptions
{
    // A descriptor of ours that the child receives as descriptor 3, or -1.
    int passedDescriptor = -1;
    // Standard output and error go to /dev/null instead of being shared with us.
    bool silent = false;
    // The child leads a session of its own, so that nothing aimed at ours (a
    // terminal's hang-up) reaches it.
    bool newSession = false;
};

// The descriptor number at which the child finds SpawnOptions::passedDescriptor.
constexpr int passedDescriptorNumber = 3;

// Starts the program at the absolute path `program` as a new process with the
// arguments `arguments` (its argv, the program's name first), never through a
// shell or PATH. Every child gets: our environment without LD_PRELOAD and
// LD_LIBRARY_PATH (a host sets them for itself), every signal at its default
// disposition and none blocked (hosts ignore SIGPIPE or SIGCHLD, which would
// otherwise carry over), standard input from /dev/null, and no descriptor of
// ours beyond those the options name. Returns the child's process id, or -1
// when it could not be started. The caller reaps the child.
pid_t spawnChild(const std::string& program, const std::vector<std::string>& arguments,
                 const SpawnOptions& options = {});

} // namespace qor
