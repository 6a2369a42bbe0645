/*
 * Lists processes from Linux /proc with their parent, executable name and processor time, and
 * totals the time of the calling process's threads of one name. readProcesses builds a pid-keyed
 * snapshot from each numbered entry's stat file. descendantsOf and findXServer then search such a
 * snapshot. Processor time is user plus system ticks in seconds, so two snapshots give usage by
 * subtraction.
 */
#include "ProcessCpu.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qor
{
namespace
{

// A file that cannot be opened, such as that of a process that has just ended, yields an empty
// string, which parseStat rejects.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps only names that are wholly a positive decimal number such as "1234"; ".", ".." and "self"
// give 0 or leave characters behind and are skipped.
std::vector<int> numberedEntries(const std::string& folder)
{
    std::vector<int> numbers;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            char* end = nullptr;
            const long n = std::strtol(entry->d_name, &end, 10);
            if (n > 0 && *end == '\0')
                numbers.push_back(static_cast<int>(n));
        }
        ::closedir(dir);
    }
    return numbers;
}

// Fields of a stat file: the name in parentheses (which may itself hold
// parentheses and blanks), then parent (field 4), user time (14) and system
// time (15) in clock ticks.
bool parseStat(const std::string& stat, std::string& name, int& parent, double& cpuSeconds)
{
    // The last ')' is taken, so a name like "a (b)" stays whole; the fields after it begin at
    // field 3.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; rest >> field; ++index)
    {
        if (index == 4)
            parent = std::atoi(field.c_str());
        else if (index == 14)
            user = std::stoull(field);
        else if (index == 15)
        {
            system = std::stoull(field);
            // 250 ticks at 100 ticks a second give 2.5 s.
            cpuSeconds = static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
            return true;
        }
    }
    return false;
}

std::string executableName(int pid)
{
    char path[4096];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string target(path, static_cast<size_t>(n));
    // With no '/', npos + 1 wraps to 0 and the whole target stays.
    target = target.substr(target.rfind('/') + 1);
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

} // namespace

std::map<int, ProcessRecord> readProcesses()
{
    std::map<int, ProcessRecord> processes;
    for (const int pid : numberedEntries("/proc"))
    {
        ProcessRecord r;
        r.pid = pid;
        // Processes that end between the listing and this read fail to parse and are left out.
        if (!parseStat(readFile("/proc/" + std::to_string(pid) + "/stat"), r.name, r.parent, r.cpuSeconds))
            continue;
        // The stat name holds at most 15 characters, so the executable's file name wins when the
        // link is readable.
        if (auto exe = executableName(pid); !exe.empty())
            r.name = exe;
        processes[pid] = r;
    }
    return processes;
}

std::vector<int> descendantsOf(int root, const std::map<int, ProcessRecord>& processes)
{
    std::vector<int> found{root};
    // Breadth-first: found grows while it is scanned, and indexing stays valid across push_back
    // where iterators would not.
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, record] : processes)
            if (record.parent == found[i])
                found.push_back(pid);
    found.erase(found.begin());
    return found;
}

double threadCpuSeconds(const std::string& threadName)
{
    double total = 0.0;
    for (const int tid : numberedEntries("/proc/self/task"))
    {
        std::string name;
        int parent = 0;
        double seconds = 0.0;
        // Linux keeps at most 15 characters of a thread's name, so the wanted name is cut the same
        // way.
        if (parseStat(readFile("/proc/self/task/" + std::to_string(tid) + "/stat"), name, parent, seconds) &&
            name == threadName.substr(0, 15))
            total += seconds;
    }
    return total;
}

int findXServer(const std::string& display, const std::map<int, ProcessRecord>& processes)
{
    // For ":99.0", ':' is at 0 and '.' at 3, so wanted is ":99"; ":99" has no '.' and stays whole.
    const auto screen = display.find('.', display.find(':'));
    const std::string wanted = display.substr(0, screen);
    for (const auto& [pid, record] : processes)
    {
        if (record.name != "Xvfb" && record.name != "Xorg" && record.name != "Xwayland")
            continue;
        // The command line's words are separated by NULs; the display is one of them.
        std::istringstream words(readFile("/proc/" + std::to_string(pid) + "/cmdline"));
        std::string word;
        while (std::getline(words, word, '\0'))
            if (word == wanted)
                return pid;
    }
    return 0;
}

} // namespace qor
