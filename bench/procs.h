// A measured program's process tree, read from /proc only: every process that carries
// the round's tag in its environment, or descends from the started process.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vpbench {

struct ProcInfo {
    pid_t pid = 0;
    std::string name; // comm, or chromium's --type=
};

class ProcessTree {
public:
    // Starts argv in its own process group with env_extra added to our environment.
    ProcessTree(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra);
    ~ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    pid_t Leader() const { return m_leader; }
    bool LeaderAlive();
    std::vector<ProcInfo> Members();

    struct Memory {
        long pss = 0, pss_anon = 0, uss = 0, rss = 0; // KiB, summed over the members
        std::map<std::string, long> pss_by_name;
    };
    Memory MemoryNow();

    struct Cpu {
        long long ticks = 0;      // utime + stime, in clock ticks
        long long runtime_ns = 0; // schedstat of the live threads
        long long switches = 0;   // voluntary + involuntary, all live threads
        long long main_switches = 0;
        int threads = 0;
        // By "process/thread" name: switches and run time.
        std::map<std::string, std::pair<long long, long long>> by_thread;
    };
    Cpu CpuNow();

    // TERM, then KILL, until no member is left.
    void Stop();

private:
    std::string m_tag;
    pid_t m_leader = -1;
    bool m_reaped = false;
};

// Processes (but us) whose environment holds entry ("NAME=value"); ending them, TERM
// then KILL (1 when some are left).
std::vector<pid_t> PidsWithEnv(const std::string& entry);
int EndPidsWithEnv(const std::string& entry);

// Value of "key:" in a /proc status-like file, or -1.
long long ProcField(const std::string& path, const std::string& key);

} // namespace vpbench
