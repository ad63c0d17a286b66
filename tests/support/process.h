// Child processes for window and end-to-end tests: spawned in a session of their own,
// with their output captured, waited for with deadlines and killed when they go.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vptest {

using namespace std::chrono_literals;

// Variables to set for a child on top of this process's environment; a null value unsets one.
using Environment = std::map<std::string, std::optional<std::string>>;

// A fresh folder under $TMPDIR, removed with everything in it when this goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vptest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class Process {
public:
    // argv[0] is a path or a name looked up in PATH. keepFd stays open in the child
    // under the same number (for -displayfd).
    explicit Process(std::vector<std::string> argv, const Environment& env = {}, int keepFd = -1);
    // Kills what is still running of it.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return m_pid; }
    const std::string& Name() const { return m_argv.front(); }

    bool Running();
    // The exit code (128 + signal number when a signal ended it), or nothing when it
    // is still running at the deadline.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    std::optional<int> ExitCode() const { return m_exitCode; }
    // Whether a signal ended it, rather than its own exit.
    bool EndedBySignal() const { return m_endedBySignal; }

    // SIGTERM to it and everything in its session, then SIGKILL to whatever is left after grace.
    void Kill(std::chrono::milliseconds grace = 3s);

    // Everything it wrote so far.
    std::string Stdout() const;
    std::string Stderr() const;

    // Live processes (not zombies) other than itself that it started: its children and
    // everything in the session it leads.
    std::vector<pid_t> Descendants() const;
    // Waits until Descendants() is empty; returns what is left at the deadline.
    std::vector<pid_t> WaitForNoDescendants(std::chrono::milliseconds timeout);

private:
    std::vector<std::string> m_argv;
    TempDir m_output;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    bool m_endedBySignal = false;
};

// The command line of a process, for messages ("pid 123: /usr/libexec/...").
std::string DescribeProcess(pid_t pid);
std::string DescribeProcesses(const std::vector<pid_t>& pids);

// Live children of this process: what a test started and has not waited for.
std::vector<pid_t> LiveChildren();
// The web processes (WebKitWebProcess) among these, newest first.
std::vector<pid_t> WebProcesses(const std::vector<pid_t>& pids);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// The lines of text that contain part, and how many there are.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part);
int CountLines(const std::string& text, const std::string& part);

} // namespace vptest
