#pragma once

// How many threads of this process carry a name, and waiting until that many are
// left (an ended thread may stay listed for a moment after it has left our code).

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace qor::test
{

inline int threadsNamed(const std::string& name)
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* e = readdir(tasks))
        {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name)
                ++count;
        }
        closedir(tasks);
    }
    return count;
}

// Waits up to ten seconds for at most `count` threads of that name.
inline int threadsNamedOnceSettled(const std::string& name, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadsNamed(name) > count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadsNamed(name);
}

} // namespace qor::test
