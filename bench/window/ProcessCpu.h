#pragma once

#include <map>
#include <string>
#include <vector>

namespace qor
{

// What Linux reports in /proc about the processes of this user's session:
// enough to find a program's helper processes and to add up the processor
// time each has used.
struct ProcessRecord
{
    int pid = 0;
    int parent = 0;
    std::string name;        // the executable's file name (the short name when unreadable)
    double cpuSeconds = 0.0; // user + system time of all its threads so far
};

// Every process whose record can be read now, by process id.
std::map<int, ProcessRecord> readProcesses();

// The processes below `root` (children, their children and so on).
std::vector<int> descendantsOf(int root, const std::map<int, ProcessRecord>& processes);

// User + system time so far of the calling process's threads of this name
// (as the thread's own name, at most 15 characters, reads).
double threadCpuSeconds(const std::string& threadName);

// The X server process serving `display` (":99" or ":99.0"), or 0.
int findXServer(const std::string& display, const std::map<int, ProcessRecord>& processes);

} // namespace qor
