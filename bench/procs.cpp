/*
 * Starts a program under a unique environment tag, finds the processes that belong to it, adds up
 * their memory and CPU figures, and ends them. Members is the base of the rest: MemoryNow, CpuNow
 * and Stop each take a fresh list from it, since processes come and go between calls. Ended
 * children are collected on the way, and m_reaped records when the started process itself was
 * among them. The free functions find and end processes by an environment entry without needing a
 * ProcessTree.
 */
#include "procs.h"

#include "support/process.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vpbench {
namespace {

std::vector<pid_t> AllPids() {
    std::vector<pid_t> pids;
    DIR* dir = opendir("/proc");
    if (!dir)
        return pids;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // The whole name must be a number, which leaves out entries such as "self" and "meminfo".
        if (end && *end == 0 && pid > 0)
            pids.push_back(pid_t(pid));
    }
    closedir(dir);
    return pids;
}

// Fields of /proc/PID/stat after the command name; [0] is the state.
std::vector<std::string> StatFields(const std::string& path) {
    std::string stat = vptest::ReadFile(path);
    // The command name may itself hold blanks and parentheses, so look for the last one. In "12 (a
    // b) S 1" the fields start two characters after it, with "S".
    size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    while (rest >> field)
        fields.push_back(field);
    return fields;
}

// Orphans of the tree are re-parented to us (we are a subreaper): collect them.
void ReapAny(pid_t leader, bool* leader_reaped) {
    int status;
    pid_t pid;
    // WNOHANG keeps this from blocking. It takes every child that has ended, so a later waitpid
    // elsewhere would no longer find them.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        if (pid == leader)
            *leader_reaped = true;
}

std::string NameOf(pid_t pid) {
    std::string cmdline = vptest::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    // Chromium rewrites its command line as one space-separated string.
    size_t nul = cmdline.find('\0');
    // True when there is no NUL, or just one at the very end. A program started without arguments
    // also comes here, and its path is split if it holds blanks.
    if (nul == std::string::npos || nul + 1 >= cmdline.size())
        std::replace(cmdline.begin(), cmdline.end(), ' ', '\0');
    std::vector<std::string> args;
    size_t at = 0;
    while (at < cmdline.size()) {
        size_t end = cmdline.find('\0', at);
        if (end == std::string::npos)
            end = cmdline.size();
        args.push_back(cmdline.substr(at, end - at));
        at = end + 1;
    }
    if (args.empty())
        return "?";
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole word is kept.
    std::string name = args[0].substr(args[0].rfind('/') + 1);
    // "--type=renderer" adds ":renderer"; 7 is the length of "--type=".
    for (const std::string& a : args)
        if (a.rfind("--type=", 0) == 0)
            name.append(":").append(a, 7);
    // Keeps the part after the last dot: a sub-type ending in "mojom.NetworkService" adds
    // ":NetworkService".
    for (const std::string& a : args)
        if (a.rfind("--utility-sub-type=", 0) == 0)
            name.append(":").append(a, a.rfind('.') + 1);
    // The name becomes part of a key in blank-separated result lines, so it must stay one word.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

bool HasEnv(pid_t pid, const std::string& entry) {
    std::string environment = vptest::ReadFile("/proc/" + std::to_string(pid) + "/environ");
    size_t at = 0;
    while (at < environment.size()) {
        size_t end = environment.find('\0', at);
        if (end == std::string::npos)
            end = environment.size();
        // Compares whole entries, so "TAG=1" does not match "TAG=12".
        if (environment.compare(at, end - at, entry) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

std::vector<pid_t> PidsWithEnv(const std::string& entry) {
    std::vector<pid_t> out;
    pid_t self = getpid();
    for (pid_t pid : AllPids())
        if (pid != self && HasEnv(pid, entry))
            out.push_back(pid);
    return out;
}

int EndPidsWithEnv(const std::string& entry) {
    using namespace std::chrono;
    // Looks the processes up again for KILL, so that ones started since TERM are caught too. Each
    // signal is given up to 3 s, polled every 20 ms.
    for (int signal : {SIGTERM, SIGKILL}) {
        auto pids = PidsWithEnv(entry);
        if (pids.empty())
            return 0;
        for (pid_t pid : pids)
            kill(pid, signal);
        auto deadline = steady_clock::now() + 3s;
        while (!PidsWithEnv(entry).empty() && steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    }
    return PidsWithEnv(entry).empty() ? 0 : 1;
}

long long ProcField(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    return -1;
}

ProcessTree::ProcessTree(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env_extra) {
    std::random_device random;
    // Our pid and a random number keep the trees of different runs apart.
    m_tag = "VPBENCH_TAG=" + std::to_string(getpid()) + "-" + std::to_string(random());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (const std::string& extra : env_extra) {
        // The key keeps its "=", so replacing "PATH=" leaves a variable like "PATH_X=" alone.
        std::string key = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        if (extra.back() != '=') // "NAME=" unsets
            env.push_back(extra);
    }
    env.push_back(m_tag);
    // These arrays point into argv and env, so neither may change until the exec. They are built
    // before the fork, which leaves the child little to do.
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    m_leader = fork();
    if (m_leader < 0)
        throw std::runtime_error("fork failed");
    if (m_leader == 0) {
        // Both sides set the group, so it exists whichever runs first; Stop signals the group
        // through the leader's pid.
        setpgid(0, 0);
        execvpe(cargv[0], cargv.data(), cenv.data());
        std::fprintf(stderr, "vpbench: cannot run %s: %s\n", cargv[0], std::strerror(errno));
        // _exit skips the exit handlers and stream buffers inherited from the parent. 127 is the
        // shell's status for a command that was not found.
        _exit(127);
    }
    setpgid(m_leader, m_leader);
}

ProcessTree::~ProcessTree() {
    // Also runs when an exception unwinds the owner, so an interrupted run leaves its processes to
    // Stop.
    Stop();
}

bool ProcessTree::LeaderAlive() {
    ReapAny(m_leader, &m_reaped);
    return !m_reaped;
}

std::vector<ProcInfo> ProcessTree::Members() {
    ReapAny(m_leader, &m_reaped);
    std::map<pid_t, pid_t> parent;
    std::set<pid_t> members;
    for (pid_t pid : AllPids()) {
        std::string dir = "/proc/" + std::to_string(pid);
        auto fields = StatFields(dir + "/stat");
        // Zombies and dead processes hold no memory and cannot be ended again. Counting them would
        // keep Stop waiting.
        if (fields.size() < 2 || fields[0] == "Z" || fields[0] == "X")
            continue;
        parent[pid] = pid_t(std::atol(fields[1].c_str()));
        if (HasEnv(pid, m_tag))
            members.insert(pid);
    }
    // Between fork and exec the child still shows our environment, without the tag, so it is added
    // by pid. Once it has been reaped the number may belong to another process.
    if (!m_reaped && parent.count(m_leader))
        members.insert(m_leader);
    // Descendants, in case one of them dropped its environment.
    for (bool grew = true; grew;) {
        // Pids are not in order of descent, so repeat until a pass adds nothing. With 7 a member,
        // 9 a child of 7 and 5 a child of 9, the first pass adds 9 and the second adds 5.
        grew = false;
        for (const auto& [pid, ppid] : parent)
            if (members.count(ppid) && !members.count(pid)) {
                members.insert(pid);
                grew = true;
            }
    }
    std::vector<ProcInfo> out;
    for (pid_t pid : members)
        out.push_back({pid, NameOf(pid)});
    return out;
}

ProcessTree::Memory ProcessTree::MemoryNow() {
    Memory m;
    for (const ProcInfo& p : Members()) {
        std::string rollup = "/proc/" + std::to_string(p.pid) + "/smaps_rollup";
        long long pss = ProcField(rollup, "Pss");
        // The process ended after it was listed, or its file cannot be read; leave it out of all
        // sums.
        if (pss < 0)
            continue;
        // PSS splits a shared page among its users, so it can be added up over processes. The RSS
        // sum counts such a page once for each of them.
        m.pss += long(pss);
        m.pss_anon += long(std::max(0LL, ProcField(rollup, "Pss_Anon")));
        m.uss += long(std::max(0LL, ProcField(rollup, "Private_Clean")) +
                      std::max(0LL, ProcField(rollup, "Private_Dirty")));
        m.rss += long(std::max(0LL, ProcField(rollup, "Rss")));
        m.pss_by_name[p.name] += long(pss);
    }
    return m;
}

ProcessTree::Cpu ProcessTree::CpuNow() {
    // The kernel's counters run from the start of each process or thread, so a figure for a period
    // is the difference of two calls.
    Cpu cpu;
    for (const ProcInfo& p : Members()) {
        std::string dir = "/proc/" + std::to_string(p.pid);
        auto fields = StatFields(dir + "/stat");
        // utime and stime are the 14th and 15th fields; [0] here is the 3rd.
        if (fields.size() > 12)
            cpu.ticks += std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
        DIR* tasks = opendir((dir + "/task").c_str());
        if (!tasks)
            continue;
        while (dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.')
                continue;
            std::string task = dir + "/task/" + e->d_name;
            // The first number in schedstat is the time spent on a CPU in nanoseconds; atoll stops
            // at the blank after it.
            cpu.runtime_ns += std::atoll(vptest::ReadFile(task + "/schedstat").c_str());
            long long v = ProcField(task + "/status", "voluntary_ctxt_switches");
            long long n = ProcField(task + "/status", "nonvoluntary_ctxt_switches");
            long long s = (v > 0 ? v : 0) + (n > 0 ? n : 0);
            cpu.switches += s;
            ++cpu.threads;
            std::string comm = vptest::ReadFile(task + "/comm");
            if (!comm.empty() && comm.back() == '\n')
                comm.pop_back();
            std::replace(comm.begin(), comm.end(), ' ', '_');
            // Drops the process type, so threads of the same name are pooled: "chromium:renderer"
            // with thread "Compositor" counts under "chromium/Compositor".
            std::string who = p.name.substr(0, p.name.find(':')) + "/" + comm;
            // The main thread's id equals the process id.
            if (p.pid == m_leader && std::atol(e->d_name) == m_leader)
                who = p.name + "/main";
            auto& [switches, runtime] = cpu.by_thread[who];
            switches += s;
            runtime += std::atoll(vptest::ReadFile(task + "/schedstat").c_str());
            if (p.pid == m_leader && std::atol(e->d_name) == m_leader)
                cpu.main_switches = s;
        }
        closedir(tasks);
    }
    return cpu;
}

void ProcessTree::Stop() {
    using namespace std::chrono;
    for (int signal : {SIGTERM, SIGKILL}) {
        auto members = Members();
        if (members.empty())
            break;
        // After the leader has been reaped its number may be reused, so the group is no longer
        // signalled.
        if (!m_reaped)
            kill(-m_leader, signal);
        // Members that moved to a group of their own do not get the group's signal.
        for (const ProcInfo& p : members)
            kill(p.pid, signal);
        auto deadline = steady_clock::now() + (signal == SIGTERM ? 3s : 10s);
        // Members also reaps on every poll, so ended children drop out of the list while we wait.
        while (!Members().empty() && steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    }
    ReapAny(m_leader, &m_reaped);
    for (const ProcInfo& p : Members())
        std::fprintf(stderr, "vpbench: process %d (%s) outlived KILL\n", int(p.pid),
                     p.name.c_str());
}

} // namespace vpbench
