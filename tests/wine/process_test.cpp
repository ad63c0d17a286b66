// The Windows build's process under Wine: one running copy per session, whatever the
// player does while it starts; the browser control's mode for the executable's name; and
// a log that stays bounded.
#include "wine/standin_prefix.h"
#include "wine/wine_fixture.h"

#include <signal.h>

#include <algorithm>
#include <regex>

namespace vptest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmulationKey = "HKCU\\Software\\Microsoft\\Internet Explorer\\Main\\"
                                      "FeatureControl\\FEATURE_BROWSER_EMULATION";

// What a Wine tool run in the prefix printed.
std::string WineOutput(std::vector<std::string> argv) {
    Environment env = WineEnvironment();
    env["DISPLAY"] = std::nullopt;
    Process tool(std::move(argv), env);
    if (!tool.WaitForExit(60s))
        tool.Kill();
    return tool.Stdout();
}

class WineProcess : public WineLauncher {
protected:
    // Back windows of a launcher that show now.
    int LaunchersShown() {
        std::vector<XWindow> windows = X().ClientWindows();
        return int(std::count_if(windows.begin(), windows.end(), [&](XWindow w) {
            return X().Title(w) == kLauncherTitle && X().Viewable(w);
        }));
    }

    // Waits for a launcher of this process to show, as the player's next start.
    void WaitForLauncherOf(std::unique_ptr<Process> app) {
        m_app = std::move(app);
        auto window = X().WaitForWindow(
            [&](XWindow w) { return X().Title(w) == kLauncherTitle && X().Viewable(w); }, 60s);
        ASSERT_TRUE(window) << "no launcher showed; stderr:\n" << m_app->Stderr();
        m_back = *window;
        ASSERT_TRUE(WaitForSkinOnScreen()) << "the skin did not show";
    }

    void CloseLauncher() {
        X().RequestClose(m_back);
        ASSERT_EQ(m_app->WaitForExit(20s), 0) << m_app->Stderr();
    }

    bool LauncherActive() {
        return WaitUntil([&] {
            std::vector<XWindow> stack = Stacking();
            std::optional<XWindow> active = X().ActiveWindow();
            return active && std::find(stack.begin(), stack.end(), *active) != stack.end();
        });
    }

    bool Minimized() {
        std::vector<std::string> state = X().NetWmState(m_back);
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_HIDDEN") != state.end();
    }

    // Runs a second start to its end: it says a copy runs and ends with 0.
    void StartAgainAndExpectHandOver() {
        std::unique_ptr<Process> second = StartAgain();
        std::optional<int> code = second->WaitForExit(40s);
        ASSERT_TRUE(code) << "the second start still runs; stderr:\n" << second->Stderr();
        EXPECT_EQ(*code, 0) << "stderr:\n" << second->Stderr();
        EXPECT_NE(second->Stdout().find("already running"), std::string::npos) << "stdout:\n"
                                                                               << second->Stdout();
        EXPECT_EQ(second->Stderr(), "");
    }

    void MinimizeWithTheButton() {
        Rect g = Geometry();
        X().Click(g.x + kMinimize.x + 10, g.y + kMinimize.y + 12);
        ASSERT_TRUE(WaitUntil([&] { return Minimized() && Stacking().empty(); }))
            << "the minimize button did not minimize the launcher";
    }

    // Shown whole where it was, active, and alone.
    void ExpectTheLauncherForward(const Rect& placed) {
        EXPECT_TRUE(WaitUntil([&] { return !Minimized(); }, 20s)) << "the launcher stays minimized";
        EXPECT_TRUE(WaitForSkinOnScreen()) << "the launcher's skin does not show";
        EXPECT_TRUE(WaitUntil([&] { return Stacking().size() == 2; }))
            << Stacking().size() << " of the launcher's two windows show";
        EXPECT_TRUE(LauncherActive()) << "active window " << X().ActiveWindow().value_or(0);
        EXPECT_EQ(Geometry(), placed);
        EXPECT_FALSE(WaitUntil([&] { return LaunchersShown() != 1; }, 3s))
            << LaunchersShown() << " launchers show";
    }
};

// Under Wine 8 a program cannot activate a window that is already shown (the X11 driver
// asks the window manager to activate nothing once a window is mapped), so a launcher
// behind another program's window comes forward only on Windows; a minimized one comes
// back under Wine too, as it maps again.
enum class Before { JustStarted, Minimized };
struct SecondStartCase {
    const char* name;
    Before before;
    friend void PrintTo(const SecondStartCase& c, std::ostream* os) { *os << c.name; }
};

class WineSecondStart : public WineProcess, public testing::WithParamInterface<SecondStartCase> {};

TEST_P(WineSecondStart, BringsTheRunningLauncherForwardAndShowsNoOther) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Rect placed = Geometry();
    if (GetParam().before == Before::Minimized)
        ASSERT_NO_FATAL_FAILURE(MinimizeWithTheButton());
    ASSERT_NO_FATAL_FAILURE(StartAgainAndExpectHandOver());
    EXPECT_TRUE(m_app->Running()) << "the running copy ended; stderr:\n" << m_app->Stderr();
    ExpectTheLauncherForward(placed);
}

INSTANTIATE_TEST_SUITE_P(States, WineSecondStart,
                         testing::Values(SecondStartCase{"JustStarted", Before::JustStarted},
                                         SecondStartCase{"Minimized", Before::Minimized}),
                         [](const auto& info) { return std::string(info.param.name); });

// During a game the game window is the one that comes forward. Under Wine the launcher's
// page signs in only over the stand-in browser control.
class WineSecondStartInAGame : public WineProcess {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WineProcess::SetUp());
        ASSERT_TRUE(fs::exists(VEILPANE_WIN32_STANDIN))
            << VEILPANE_WIN32_STANDIN << " is missing: build it with scripts/build-windows";
        std::string why;
        ASSERT_TRUE(RegisterStandInBrowser(kWinePrefix, VEILPANE_WIN32_STANDIN, &why)) << why;
    }

    void TearDown() override {
        WineProcess::TearDown();
        std::string why;
        EXPECT_TRUE(UnregisterStandInBrowser(kWinePrefix, &why)) << why;
    }

    TempDir m_folder;
};

TEST_F(WineSecondStartInAGame, BringsTheMinimizedGameWindowBackAndNotTheLauncher) {
    m_session =
        std::make_unique<XSession>(XSessionOptions{.windowManager = true, .compositor = true});
    m_demo = std::make_unique<DemoPlatform>();
    fs::path log = m_folder.Path() / "standin.log";
    std::string login = m_demo->Url("/client_login.html");
    std::string game =
        "http://s1.localhost:" + std::to_string(m_demo->Port()) + "/play?username={account}";
    ASSERT_NO_FATAL_FAILURE(Start(login, StandInEnvironment(log, game)));
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<std::string> events = ReadStandInLog(log, 1);
        return std::find(events.begin(), events.end(), "DocumentComplete " + login) != events.end();
    })) << "the sign-in page did not load";
    // The stand-in page's Sign in button, in the skin.
    X().Click(Geometry().x + 585 + 62, Geometry().y + 169 + 110);
    auto window = X().WaitForWindow(
        [&](XWindow w) { return X().Title(w).rfind("Orlandel s1", 0) == 0 && X().Viewable(w); },
        20s);
    ASSERT_TRUE(window) << "no game window; stderr:\n" << m_app->Stderr();
    X().Iconify(*window);
    ASSERT_TRUE(WaitUntil([&] { return !X().Viewable(*window); })) << "the game window stays";

    ASSERT_NO_FATAL_FAILURE(StartAgainAndExpectHandOver());
    EXPECT_TRUE(WaitUntil([&] { return X().Viewable(*window); }, 20s))
        << "the game window did not come back";
    EXPECT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *window; }))
        << "active window " << X().ActiveWindow().value_or(0);
    EXPECT_FALSE(WaitUntil([&] { return Stacking().size() != 1; }, 3s))
        << "the launcher shows beside the game";
}

// A double click on the program: both start at the same moment, before either has a
// window. One launcher shows; the other start ends with 0.
TEST_F(WineProcess, TwoStartsAtOnceShowOneLauncher) {
    m_session =
        std::make_unique<XSession>(XSessionOptions{.windowManager = true, .compositor = true});
    m_demo = std::make_unique<DemoPlatform>();
    fs::create_directories(SettingsFile().parent_path());
    WriteFile(SettingsFile(), "[platform]\nlogin_url=" + m_demo->Url("/client_login.html") + "\n");
    std::unique_ptr<Process> first = StartAgain(), second = StartAgain();
    ASSERT_TRUE(WaitUntil([&] { return !first->Running() || !second->Running(); }, 60s))
        << "both starts still run";
    Process& ended = first->Running() ? *second : *first;
    EXPECT_EQ(ended.ExitCode(), 0) << "stderr:\n" << ended.Stderr();
    EXPECT_NE(ended.Stdout().find("already running"), std::string::npos) << ended.Stdout();
    ASSERT_NO_FATAL_FAILURE(WaitForLauncherOf(std::move(first->Running() ? first : second)));
    EXPECT_FALSE(WaitUntil([&] { return LaunchersShown() != 1 || !m_app->Running(); }, 3s))
        << LaunchersShown() << " launchers show";
}

// A running copy that hangs cannot answer anything: the second start ends all the same,
// and the launcher comes back once that copy runs again.
TEST_F(WineProcess, ASecondStartDoesNotHangOnAStoppedCopy) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Rect placed = Geometry();
    ASSERT_NO_FATAL_FAILURE(MinimizeWithTheButton());
    ASSERT_EQ(kill(m_app->Pid(), SIGSTOP), 0);
    std::unique_ptr<Process> second = StartAgain();
    std::optional<int> code = second->WaitForExit(40s);
    kill(m_app->Pid(), SIGCONT);
    ASSERT_TRUE(code) << "the second start hangs";
    EXPECT_EQ(*code, 0) << second->Stderr();
    ExpectTheLauncherForward(placed);
}

// Closed, the running copy leaves nothing behind that would keep the next start from
// showing the launcher.
TEST_F(WineProcess, TheStartAfterAClosedCopyShowsTheLauncher) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CloseLauncher());
    ASSERT_NO_FATAL_FAILURE(WaitForLauncherOf(StartAgain()));
    EXPECT_EQ(LaunchersShown(), 1);
}

TEST_F(WineProcess, TheBrowserControlRendersAsInternetExplorer11ForTheExecutablesOwnName) {
    // No value is left from an earlier test, and no Wine without a display from this.
    RunWine({"wine", "reg", "delete", kEmulationKey, "/f"}, 60s);
    RunWine({"wineserver", "-k"}, 30s);
    RunWine({"wineserver", "-w"}, 30s);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::regex value(R"(veilpane\.exe\s+REG_DWORD\s+0x2af9)");
    EXPECT_TRUE(std::regex_search(WineOutput({"wine", "reg", "query", kEmulationKey}), value))
        << WineOutput({"wine", "reg", "query", kEmulationKey});
    ASSERT_NO_FATAL_FAILURE(CloseLauncher());

    // A renamed copy is another program to the control.
    TempDir dir("vptest-renamed");
    fs::path renamed = dir.Path() / "Orlandel Client.exe";
    fs::copy_file(kWineExe, renamed);
    ASSERT_NO_FATAL_FAILURE(WaitForLauncherOf(std::make_unique<Process>(
        std::vector<std::string>{"wine", renamed.string()}, AppEnvironment())));
    std::string values = WineOutput({"wine", "reg", "query", kEmulationKey});
    EXPECT_TRUE(
        std::regex_search(values, std::regex(R"(Orlandel Client\.exe\s+REG_DWORD\s+0x2af9)")))
        << values;
    EXPECT_TRUE(std::regex_search(values, value)) << values;
}

// The log as an earlier run left it, and what this run's start makes of it.
struct LogCase {
    const char* name;
    size_t size;
    bool movedAside;
    friend void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }
};

class WineLog : public WineProcess, public testing::WithParamInterface<LogCase> {};

TEST_P(WineLog, IsBoundedAtAStartAndKeepsTheRunsLines) {
    const std::string complaint = "login_url \"ftp://example.com/login\" is not an http or https";
    ASSERT_NO_FATAL_FAILURE(Start("ftp://example.com/login"));
    ASSERT_NO_FATAL_FAILURE(CloseLauncher());
    std::string earlier;
    for (int line = 0; earlier.size() < GetParam().size; ++line)
        earlier += "veilpane: an earlier run's line " + std::to_string(line) + "\r\n";
    WriteFile(LogFile(), earlier);
    fs::path previous = LogFile().string() + ".1";
    WriteFile(previous, "the run before that\r\n");

    ASSERT_NO_FATAL_FAILURE(WaitForLauncherOf(StartAgain()));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(LogFile()).find(complaint) != std::string::npos; }))
        << "this run's lines are not in the log";
    std::string log = ReadFile(LogFile());
    if (GetParam().movedAside) {
        EXPECT_EQ(ReadFile(previous), earlier) << "the earlier run's log was not moved aside whole";
        EXPECT_LT(log.size(), 4096u) << log;
    } else {
        EXPECT_EQ(log.rfind(earlier, 0), 0u) << "the earlier run's lines went";
        EXPECT_EQ(ReadFile(previous), "the run before that\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WineLog,
                         testing::Values(LogCase{"UnderAMegabyteGrows", 64 * 1024, false},
                                         LogCase{"OverAMegabyteIsMovedAside", 3 << 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A log that cannot be written to is said on standard error, and the launcher still shows.
TEST_F(WineProcess, ALogThatCannotBeOpenedDoesNotStopTheProgram) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CloseLauncher());
    fs::remove(LogFile());
    fs::create_directory(LogFile());
    ASSERT_NO_FATAL_FAILURE(WaitForLauncherOf(StartAgain()));
    EXPECT_TRUE(WaitUntil([&] {
        return m_app->Stderr().find("cannot open the log") != std::string::npos;
    })) << "stderr:\n"
        << m_app->Stderr();
    fs::remove(LogFile());
}

} // namespace
} // namespace vptest
