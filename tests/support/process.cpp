/*
 * Spawns programs in sessions of their own, finds the processes they leave behind through /proc,
 * and ends them. The Process constructor sends the child's output to files in a TempDir, which
 * Stdout and Stderr read back at any time. Running reaps the child and records its exit code, and
 * WaitForExit and Kill poll through it. Descendants relies on the child leading its own session,
 * so the setsid call and the session test belong together.
 */
#include "support/process.h"
#include "support/wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vptest {
namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    fs::path base =
        std::getenv("TMPDIR") ? fs::path(std::getenv("TMPDIR")) : fs::temp_directory_path();
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // Replaces the X's in the string itself, so afterwards pattern holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    fs::remove_all(m_path, ignored);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Copies up to the end of the stream without asking for a size, which matters for /proc files,
    // since they report a size of 0.
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

namespace {

// Done by hand before the fork because execve does not search PATH. An empty entry means the
// current folder, and a name found nowhere is returned as it is for execve to try.
std::string FindInPath(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return name;
}

struct ProcStat {
    pid_t pid;
    char state;
    pid_t ppid;
    pid_t session;
    unsigned long long started; // clock ticks after boot
};

std::optional<ProcStat> ReadStat(pid_t pid) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // For "12 (a b) S 1 12 12 ..." reading starts at S, the third field, then takes the parent,
    // the group and the session.
    std::istringstream fields(text.substr(close + 1));
    ProcStat stat{pid, '?', 0, 0, 0};
    pid_t group = 0;
    if (!(fields >> stat.state >> stat.ppid >> group >> stat.session))
        return std::nullopt;
    // The start time is the 22nd field; the session was the 6th.
    std::string skipped;
    for (int field = 7; field < 22; ++field)
        fields >> skipped;
    fields >> stat.started;
    return stat;
}

std::vector<ProcStat> AllProcesses() {
    std::vector<ProcStat> all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end between the listing and this read; it then has no stat to parse and is
        // left out.
        if (auto stat = ReadStat(pid_t(std::stol(name))))
            all.push_back(*stat);
    }
    return all;
}

int DecodeStatus(int status) {
    // SIGKILL, number 9, gives 137. Stopped children are not asked for in waitpid, so a status
    // that is no exit is a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::string DescribeProcess(pid_t pid) {
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    // The kernel separates the arguments with null bytes, which would not show in a message.
    for (char& c : cmdline) {
        if (c == '\0')
            c = ' ';
    }
    return "pid " + std::to_string(pid) + ": " + cmdline;
}

std::string DescribeProcesses(const std::vector<pid_t>& pids) {
    std::string text;
    for (pid_t pid : pids)
        text += DescribeProcess(pid) + "\n";
    return text;
}

Process::Process(std::vector<std::string> argv, const Environment& env, int keepFd)
    : m_argv(std::move(argv)), m_output("vptest-proc") {
    if (m_argv.empty())
        throw std::invalid_argument("Process needs a program");
    // Everything the child needs is built before fork: after it, only async-signal-safe calls.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without one is dropped.
        if (eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : merged)
        envStrings.push_back(name + "=" + value);
    // These pointers lead into envStrings, as args does into m_argv, so neither may change before
    // execve.
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = FindInPath(m_argv.front());
    std::vector<char*> args;
    for (std::string& a : m_argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::string outPath = (m_output.Path() / "stdout").string();
    std::string errPath = (m_output.Path() / "stderr").string();

    pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // Makes the session id equal to the child's pid, which Descendants uses to find processes
        // whose parent has gone.
        setsid();
        // A test killed by its timeout, or crashed, runs no destructors: take the child along.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid shows that, and the child quits.
        if (getppid() != parent)
            _exit(127);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Drops the descriptors inherited from the test, and the three opened above, now that 0, 1
        // and 2 are copies of them.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepFd)
                close(fd);
        }
        // Clears close-on-exec, or keepFd would vanish at execve.
        if (keepFd >= 0)
            fcntl(keepFd, F_SETFD, 0);
        // An ignored signal stays ignored across execve, so the child gets the default back.
        signal(SIGPIPE, SIG_DFL);
        execve(program.c_str(), args.data(), envp.data());
        // Descriptor 2 is already the stderr file, so the message shows up in Stderr(), with exit
        // code 127.
        const char message[] = "vptest: exec failed\n";
        (void)!write(2, message, sizeof message - 1);
        _exit(127);
    }
}

Process::~Process() {
    Kill();
}

bool Process::Running() {
    // Once reaped, the pid may be given to another process, so it must not be waited for again.
    if (m_exitCode)
        return false;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_exitCode = DecodeStatus(status);
        m_endedBySignal = WIFSIGNALED(status);
        return false;
    }
    return r == 0;
}

std::optional<int> Process::WaitForExit(std::chrono::milliseconds timeout) {
    WaitUntil([&] { return !Running(); }, timeout, 10ms);
    return m_exitCode;
}

void Process::Kill(std::chrono::milliseconds grace) {
    auto signalAll = [&](int sig) {
        // Running is asked first so that a pid already reaped gets no signal. Descendants are
        // looked up separately, as they can outlive the child.
        if (Running())
            kill(m_pid, sig);
        for (pid_t pid : Descendants())
            kill(pid, sig);
    };
    signalAll(SIGTERM);
    if (!WaitUntil([&] { return !Running() && Descendants().empty(); }, grace, 10ms)) {
        signalAll(SIGKILL);
        // This wait is bounded too, so with the default grace Kill waits about 5 s at most before
        // it gives up.
        WaitUntil([&] { return !Running() && Descendants().empty(); }, 2s, 10ms);
    }
}

std::string Process::Stdout() const {
    return ReadFile(m_output.Path() / "stdout");
}
std::string Process::Stderr() const {
    return ReadFile(m_output.Path() / "stderr");
}

std::vector<pid_t> Process::Descendants() const {
    std::vector<ProcStat> all = AllProcesses();
    std::vector<pid_t> found;
    // Children, grandchildren and so on while they still have parents; the session
    // catches those whose parent has gone.
    std::vector<pid_t> parents{m_pid};
    auto isParent = [&](pid_t p) {
        return std::find(parents.begin(), parents.end(), p) != parents.end();
    };
    // The listing need not put parents first. With 100 as the child, 102 (parent 101) listed
    // before 101 (parent 100) is missed by the first pass if only parentage links it, and found by
    // the second. The walk ends when a pass adds nothing.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const ProcStat& s : all) {
            if (s.pid == m_pid || isParent(s.pid))
                continue;
            if (s.session == m_pid || isParent(s.ppid)) {
                parents.push_back(s.pid);
                grew = true;
            }
        }
    }
    for (const ProcStat& s : all) {
        if (s.pid != m_pid && isParent(s.pid) && s.state != 'Z' && s.state != 'X')
            found.push_back(s.pid);
    }
    return found;
}

std::vector<pid_t> Process::WaitForNoDescendants(std::chrono::milliseconds timeout) {
    WaitUntil([&] { return Descendants().empty(); }, timeout);
    // Looks again instead of using the wait's result, so the list holds what is alive now.
    return Descendants();
}

std::vector<pid_t> LiveChildren() {
    std::vector<pid_t> found;
    for (const ProcStat& s : AllProcesses()) {
        if (s.ppid == getpid() && s.state != 'Z' && s.state != 'X')
            found.push_back(s.pid);
    }
    return found;
}

std::vector<pid_t> WebProcesses(const std::vector<pid_t>& pids) {
    std::vector<ProcStat> found;
    for (pid_t pid : pids) {
        std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        // The program is the first argument, up to the first null byte, so the name appearing in a
        // later argument does not count.
        std::string program = cmdline.substr(0, cmdline.find('\0'));
        if (!program.ends_with("/WebKitWebProcess") && program != "WebKitWebProcess")
            continue;
        if (auto stat = ReadStat(pid))
            found.push_back(*stat);
    }
    std::sort(found.begin(), found.end(), [](const ProcStat& a, const ProcStat& b) {
        // Start times are in clock ticks, so two processes can share one; the higher pid then goes
        // first.
        return a.started != b.started ? a.started > b.started : a.pid > b.pid;
    });
    std::vector<pid_t> result;
    for (const ProcStat& s : found)
        result.push_back(s.pid);
    return result;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, while a newline at the very end adds no
        // empty line.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

int CountLines(const std::string& text, const std::string& part) {
    return int(LinesWith(text, part).size());
}

} // namespace vptest
