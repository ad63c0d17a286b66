// The web processes: in WebKit's sandbox, bounded in memory, ended when they stop
// answering, and never left behind when the program ends.
#include "hostile/hostile_run.h"

#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <thread>

namespace vptest::hostile {
namespace {

std::string Namespace(pid_t pid, const std::string& kind) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, error)
        .string();
}

std::string StatusField(pid_t pid, const std::string& field) {
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            size_t at = line.find_first_not_of(" \t", field.size() + 1);
            return at == std::string::npos ? "" : line.substr(at);
        }
    }
    return "";
}

class Sandbox : public HostileRun {};

// The page's process has namespaces of its own and a seccomp filter.
TEST_F(Sandbox, WebProcessRunsInItsOwnNamespacesUnderSeccomp) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<pid_t> web = WebProcessesOfApp();
    ASSERT_FALSE(web.empty()) << DescribeProcesses(App().Descendants());
    for (pid_t pid : web) {
        SCOPED_TRACE(DescribeProcess(pid));
        for (const char* kind : {"pid", "net", "mnt"})
            EXPECT_NE(Namespace(pid, kind), Namespace(App().Pid(), kind)) << kind;
        EXPECT_EQ(StatusField(pid, "Seccomp"), "2");
    }
    EXPECT_EQ(CountLines(App().Stderr(), "without the sandbox"), 0) << App().Stderr();
    // Pages work in it.
    FillSignInForm("alice", "secret");
    CloseWithButtonAndExpectCleanExit();
}

struct NoSandboxCase {
    const char* name;
    const char* variable;
    const char* value;
    const char* reason; // what the one line says
};

void PrintTo(const NoSandboxCase& c, std::ostream* os) {
    *os << c.name;
}

class NoSandbox : public HostileRun, public testing::WithParamInterface<NoSandboxCase> {};

// Where the sandbox cannot be had, or a setting turns it off, one line says so and the
// pages work all the same.
TEST_P(NoSandbox, SaysSoInOneLineAndPagesWork) {
    const NoSandboxCase& c = GetParam();
    Dirs().SetLoginUrl(Demo().Url("/client_login.html"));
    Environment env = Dirs().EnvironmentFor(*m_session);
    env[c.variable] = c.value;
    m_app = std::make_unique<Process>(std::vector<std::string>{VEILPANE_BINARY}, env);
    ASSERT_TRUE(WaitUntil([&] { return Loads("/client_login.html") >= 1; }, 20s))
        << "the sign-in page did not load; stderr:\n"
        << App().Stderr();
    std::string err = App().Stderr();
    EXPECT_EQ(CountLines(err, "pages run without the sandbox"), 1) << err;
    EXPECT_EQ(CountLines(err, std::string("pages run without the sandbox: ") + c.reason), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, NoSandbox,
    testing::Values(NoSandboxCase{"TurnedOffByWebKitsVariable",
                                  "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1",
                                  "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"},
                    NoSandboxCase{"NoBubblewrap", "PATH", "/nonexistent",
                                  "bubblewrap (bwrap) is not installed"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

enum class End { CloseButton, Terminate };

struct StoppedCase {
    const char* name;
    End how;
};

void PrintTo(const StoppedCase& c, std::ostream* os) {
    *os << c.name;
}

class StoppedWebProcess : public HostileRun, public testing::WithParamInterface<StoppedCase> {};

// A web process that cannot notice the program going (stopped) goes with it.
TEST_P(StoppedWebProcess, DoesNotOutliveTheProgram) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<pid_t> web = WebProcessesOfApp();
    ASSERT_FALSE(web.empty());
    for (pid_t pid : web)
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
    if (GetParam().how == End::CloseButton) {
        CloseWithButtonAndExpectCleanExit();
        return;
    }
    kill(App().Pid(), SIGTERM);
    auto code = App().WaitForExit(15s);
    ASSERT_TRUE(code) << "SIGTERM did not end the program";
    std::vector<pid_t> left = App().WaitForNoDescendants(20s);
    EXPECT_TRUE(left.empty()) << "left behind:\n" << DescribeProcesses(left);
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedWebProcess,
                         testing::Values(StoppedCase{"CloseButton", End::CloseButton},
                                         StoppedCase{"Terminate", End::Terminate}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

class Unresponsive : public HostileRun {};

// F5 on a game page stuck in an endless loop brings the page back, and closing the
// program afterwards leaves nothing behind.
TEST_F(Unresponsive, F5EndsTheStuckProcessAndReloads) {
    auto game = OpenGameOn("/test/hostile_hang.html?username=alice");
    ASSERT_TRUE(game);
    std::map<std::string, std::string> wideLoad{
        {"type", "load"}, {"page", "/test/hostile_hang.html"}, {"wide", "true"}};
    ASSERT_TRUE(WaitUntil([&] { return Demo().CountReports(wideLoad) == 1; }, 20s))
        << "the game page did not load";
    ASSERT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *game; }))
        << "the game window did not get the focus";
    // The program learns that the process does not answer only after a while.
    bool back = WaitUntil(
        [&] {
            X().Key(XK_F5);
            return WaitUntil([&] { return Demo().CountReports(wideLoad) >= 2; }, 4s);
        },
        60s, 0ms);
    EXPECT_TRUE(back) << "F5 did not bring the stuck page back; stderr:\n" << App().Stderr();
    EXPECT_GE(CountLines(App().Stderr(), "does not answer; reloading it"), 1) << App().Stderr();
    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the launcher did not come back";
    CloseWithButtonAndExpectCleanExit();
}

// ---------------------------------------------------------------------------

// A memory control group of the test's own with a limit, removed when this goes.
class MemoryGroup {
public:
    explicit MemoryGroup(unsigned long long limit) {
        std::filesystem::path v2 = "/sys/fs/cgroup/cgroup.controllers";
        bool unified = std::filesystem::exists(v2);
        std::filesystem::path base = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        m_path = base / ("vptest-memory-" + std::to_string(getpid()));
        std::error_code error;
        if (!std::filesystem::create_directory(m_path, error))
            return;
        std::filesystem::path file = m_path / (unified ? "memory.max" : "memory.limit_in_bytes");
        WriteFile(file, std::to_string(limit));
        // Without the memory controller below the root the file is not there.
        m_ok = ReadFile(file) == std::to_string(limit) + "\n";
    }
    // Once the processes in it have gone.
    ~MemoryGroup() {
        std::error_code error;
        WaitUntil(
            [&] {
                std::filesystem::remove(m_path, error);
                return !std::filesystem::exists(m_path, error);
            },
            20s);
    }
    bool Ok() const { return m_ok; }
    std::filesystem::path Procs() const { return m_path / "cgroup.procs"; }

private:
    std::filesystem::path m_path;
    bool m_ok = false;
};

struct MemoryCase {
    const char* name;
    int megabytes; // what the page takes, 32 MB every 50 ms
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

class MemoryBound : public HostileRun, public testing::WithParamInterface<MemoryCase> {
protected:
    // The group goes once the program has.
    void TearDown() override {
        m_app.reset();
        m_group.reset();
        HostileRun::TearDown();
    }
    std::unique_ptr<MemoryGroup> m_group;
};

// In a group of 2.5 GB the web process may take 1.25 GB (half). A page taking 1.6 GB, or
// one that never stops (at its pace it reaches the group's own limit two seconds after
// the bound), is ended by that bound, not by the group's limit, and comes back as after
// a crash.
TEST_P(MemoryBound, APageTakingTooMuchIsEndedAndReloaded) {
    constexpr unsigned long long kGroupLimit = 2560ull << 20;
    m_group = std::make_unique<MemoryGroup>(kGroupLimit);
    if (!m_group->Ok())
        GTEST_SKIP() << "cannot make a memory control group here (not root?)";
    Dirs().SetLoginUrl(
        Demo().Url("/test/hostile_memory.html?mb=" + std::to_string(GetParam().megabytes)));
    m_app = std::make_unique<Process>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "echo $$ > '" + m_group->Procs().string() + "' && exec \"$0\"",
                                 VEILPANE_BINARY},
        Dirs().EnvironmentFor(*m_session));
    ASSERT_TRUE(WaitForLoads("/test/hostile_memory.html", 1)) << App().Stderr();
    bool ended = WaitUntil([&] { return CountLines(App().Stderr(), "; reloading it") >= 1; }, 60s);
    EXPECT_TRUE(ended) << "the page was not ended; stderr:\n" << App().Stderr();
    EXPECT_EQ(CountLines(App().Stderr(), "used more memory than it may; reloading it"), 1)
        << App().Stderr();
    EXPECT_TRUE(WaitForLoads("/test/hostile_memory.html", 2))
        << "the page did not come back; stderr:\n"
        << App().Stderr();
}

INSTANTIATE_TEST_SUITE_P(Pages, MemoryBound,
                         testing::Values(MemoryCase{"HoldsTooMuch", 1600},
                                         MemoryCase{"NeverStops", 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::hostile
