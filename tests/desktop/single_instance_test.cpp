// Starting Veilpane while it runs: the running copy comes forward (its launcher, or its
// game window during a game), the second start ends with 0 at once and never touches
// the data folder the two would share; with a session bus and without one.
#include "desktop/session_bus.h"
#include "e2e/fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>

namespace vptest::desktop {
namespace {

using namespace e2e;

constexpr const char* kApplicationId = "net.orlandel.Veilpane";

struct BusCase {
    const char* name;
    bool bus;
};

void PrintTo(const BusCase& c, std::ostream* os) {
    *os << c.name;
}

// A running launcher, and what a second start does to it.
class SecondStart : public Veilpane {
protected:
    // A window of another program takes the focus, as when the player switched away.
    void SwitchToAnotherWindow() {
        Display* d = X().Raw();
        m_other = XCreateSimpleWindow(d, X().Root(), 100, 100, 400, 300, 0, 0, 0xffffff);
        XStoreName(d, m_other, "another program");
        XMapWindow(d, m_other);
        XSync(d, False);
        ASSERT_TRUE(WaitUntil([&] {
            Activate(m_other);
            return X().ActiveWindow() == m_other;
        })) << "the window manager did not activate another window";
    }

    // Starts the program again on this display (or another one) and expects it to end
    // with 0 at once, having started no other program and touched nothing in the user's
    // data and cache folders (every file and process call it made, as strace saw them:
    // the first copy may use those folders meanwhile).
    void StartSecondCopy(const Environment& overrides = {}) {
        Environment env = AppEnvironment();
        for (const auto& [name, value] : overrides)
            env[name] = value;
        TempDir traceDir("vptest-trace");
        std::filesystem::path trace = traceDir.Path() / "calls";
        Process second({"strace", "-f", "-qq", "-e", "trace=%file,%process", "-o", trace.string(),
                        VEILPANE_BINARY},
                       env);
        std::optional<int> code = second.WaitForExit(60s);
        ASSERT_TRUE(code.has_value()) << "the second start is still running; stderr:\n"
                                      << second.Stderr();
        EXPECT_EQ(*code, 0) << "stderr:\n" << second.Stderr();
        EXPECT_EQ(second.Stderr(), "");
        m_secondSaid = second.Stdout();
        EXPECT_TRUE(second.WaitForNoDescendants(10s).empty()) << "the second start left processes";
        std::vector<std::string> touched, started;
        std::istringstream calls(ReadFile(trace));
        for (std::string line; std::getline(calls, line);) {
            if (line.find(Dirs().DataHome().string()) != std::string::npos ||
                line.find(Dirs().CacheHome().string()) != std::string::npos)
                touched.push_back(line);
            if (line.find("execve(") != std::string::npos &&
                line.find(VEILPANE_BINARY) == std::string::npos)
                started.push_back(line);
        }
        EXPECT_TRUE(touched.empty()) << "the second start used the data folders:\n"
                                     << Describe(touched);
        EXPECT_TRUE(started.empty()) << "the second start ran other programs:\n"
                                     << Describe(started);
        EXPECT_TRUE(App().Running()) << "the first copy ended; stderr:\n" << App().Stderr();
    }

    bool ActiveIsOneOf(std::initializer_list<XWindow> windows) {
        return WaitUntil([&] {
            std::optional<XWindow> active = X().ActiveWindow();
            return active && std::find(windows.begin(), windows.end(), *active) != windows.end();
        });
    }

    // The root's child (a window manager's frame, or the window itself) that holds w.
    XWindow TopOf(XWindow w) {
        for (XWindow at = w;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(X().Raw(), at, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root)
                return at;
            at = parent;
        }
    }

    // Bottom to top, as the X server stacks them: where each window's top is.
    bool StackedAbove(XWindow upper, XWindow lower) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XSync(X().Raw(), False);
        if (!XQueryTree(X().Raw(), X().Root(), &root, &parent, &children, &count))
            return false;
        std::vector<Window> order(children, children + count);
        if (children)
            XFree(children);
        auto up = std::find(order.begin(), order.end(), TopOf(upper));
        auto low = std::find(order.begin(), order.end(), TopOf(lower));
        return up != order.end() && low != order.end() && up > low;
    }

    // Shown, active, over the other program's window, and the fore window over the back.
    void ExpectLauncherForward() {
        EXPECT_TRUE(WaitForLauncherShown()) << DescribeWindows();
        EXPECT_FALSE(Has(X().NetWmState(Back()), "_NET_WM_STATE_HIDDEN"));
        EXPECT_TRUE(ActiveIsOneOf({Back(), Fore()}))
            << "active window " << X().ActiveWindow().value_or(0) << "; windows:\n"
            << DescribeWindows();
        EXPECT_TRUE(WaitUntil([&] { return StackedAbove(Fore(), Back()); }))
            << "the back window hides the fore window";
        if (m_other) {
            EXPECT_TRUE(WaitUntil([&] { return StackedAbove(Back(), m_other); }))
                << "the launcher stays under the other program's window";
        }
    }

    XWindow m_other = 0;
    // What the last second start said on stdout.
    std::string m_secondSaid;
};

class SingleInstance : public SecondStart, public testing::WithParamInterface<BusCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSession());
        if (GetParam().bus) {
            m_bus = std::make_unique<SessionBus>(Dirs().RuntimeDir(), AppEnvironment());
            m_extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = m_bus->Address();
        }
        ASSERT_NO_FATAL_FAILURE(LaunchWithForeOverBack("/client_login.html"));
        if (m_bus) {
            EXPECT_TRUE(m_bus->HasOwner(kApplicationId))
                << "the running copy has no name on the bus";
        }
    }

    std::unique_ptr<SessionBus> m_bus;
};

TEST_P(SingleInstance, SecondStartBringsTheLauncherForward) {
    ASSERT_NO_FATAL_FAILURE(SwitchToAnotherWindow());
    int from = LastSeq() + 1;
    Rect before = GeometryOf(Back());
    ASSERT_NO_FATAL_FAILURE(StartSecondCopy());
    ExpectLauncherForward();
    // Undisturbed: where it was, on the page it had, and it still answers the player.
    EXPECT_EQ(GeometryOf(Back()), before);
    EXPECT_TRUE(ReportsOf("/client_login.html", from).empty()) << "the login page loaded again:\n"
                                                               << Describe(ReportsOf("", from));
    SaveScreenshot(X(), "brought-forward");
    CloseWithButtonAndExpectCleanExit();
}

TEST_P(SingleInstance, SecondStartRestoresTheMinimizedLauncher) {
    Point minimize = OnSkin(CentreOf(kMinimizeRect));
    X().MovePointer(minimize.x, minimize.y);
    X().MovePointer(minimize.x + 1, minimize.y);
    X().Click(minimize.x + 1, minimize.y);
    ASSERT_TRUE(WaitUntil([&] { return Has(X().NetWmState(Back()), "_NET_WM_STATE_HIDDEN"); }))
        << "the minimize button did not iconify the launcher";
    ASSERT_TRUE(WaitUntil([&] { return !X().Viewable(Fore()); }));
    ASSERT_NO_FATAL_FAILURE(StartSecondCopy());
    ExpectLauncherForward();
    CloseWithButtonAndExpectCleanExit();
}

TEST_P(SingleInstance, SecondStartDuringAGameBringsTheGameWindowForward) {
    SignIn("player", "secret");
    std::optional<XWindow> game = WaitForGameWindow();
    ASSERT_TRUE(game);
    EXPECT_EQ(X().Title(*game), kGameTitle);
    // The launcher's browser went to the game address too: count from when both have.
    ASSERT_TRUE(WaitUntil([&] { return Demo().GetCount("/play") >= 2; }, 15s));
    int loads = Demo().GetCount("/play");
    ASSERT_FALSE(WaitUntil([&] { return Demo().GetCount("/play") != loads; }, 2s));
    loads = Demo().GetCount("/play");
    // Minimized, as a taskbar does it.
    X().Iconify(*game);
    XSync(X().Raw(), False);
    ASSERT_TRUE(WaitUntil([&] { return !X().Viewable(*game); })) << "the game window stays";
    ASSERT_NO_FATAL_FAILURE(StartSecondCopy());
    EXPECT_TRUE(WaitUntil([&] { return X().Viewable(*game); })) << DescribeWindows();
    EXPECT_TRUE(ActiveIsOneOf({*game})) << "active window " << X().ActiveWindow().value_or(0);
    EXPECT_FALSE(X().Viewable(Back()) || X().Viewable(Fore())) << "the launcher came back";
    EXPECT_FALSE(WaitUntil([&] { return Demo().GetCount("/play") != loads; }, 2s))
        << "the game page loaded again";
    SaveScreenshot(X(), "game-forward");
}

// Killed outright, the first copy leaves nothing that keeps the next start from running,
// and that one in turn is found by the start after it.
TEST_P(SingleInstance, AKilledCopyDoesNotBlockTheNextStart) {
    ASSERT_EQ(kill(App().Pid(), SIGKILL), 0);
    ASSERT_TRUE(App().WaitForExit(10s));
    ASSERT_NO_FATAL_FAILURE(LaunchWithForeOverBack("/client_login.html"));
    ASSERT_NO_FATAL_FAILURE(SwitchToAnotherWindow());
    ASSERT_NO_FATAL_FAILURE(StartSecondCopy());
    ExpectLauncherForward();
    CloseWithButtonAndExpectCleanExit();
}

// A running copy that is stopped (hung) cannot answer: the second start still ends, with a
// word on what to do where it cannot hand over, and the first copy carries on once it
// runs again (without a bus the request waits for it at the X server).
TEST_P(SingleInstance, ASecondStartDoesNotHangOnAStoppedCopy) {
    ASSERT_NO_FATAL_FAILURE(SwitchToAnotherWindow());
    ASSERT_EQ(kill(App().Pid(), SIGSTOP), 0);
    Process second({VEILPANE_BINARY}, AppEnvironment());
    // Well below GDBus's own 25 s.
    std::optional<int> code = second.WaitForExit(10s);
    kill(App().Pid(), SIGCONT);
    ASSERT_TRUE(code.has_value()) << "the second start does not answer within 10 s";
    if (GetParam().bus) {
        EXPECT_EQ(*code, 1);
        std::string err = second.Stderr();
        EXPECT_NE(err.find("does not answer"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
        EXPECT_EQ(*code, 0) << second.Stderr();
        ExpectLauncherForward();
    }
    EXPECT_TRUE(App().Running());
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Buses, SingleInstance,
                         testing::Values(BusCase{"WithSessionBus", true},
                                         BusCase{"WithoutSessionBus", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Over the session bus the running copy is found from another display too (the same
// user's second X session): it comes forward where it is.
class SingleInstanceOnBus : public SingleInstance {};

TEST_P(SingleInstanceOnBus, SecondStartOnAnotherDisplayFindsTheRunningCopy) {
    ASSERT_NO_FATAL_FAILURE(SwitchToAnotherWindow());
    XSession otherDisplay;
    ASSERT_NO_FATAL_FAILURE(StartSecondCopy({{"DISPLAY", otherDisplay.DisplayName()}}));
    ExpectLauncherForward();
    EXPECT_TRUE(otherDisplay.X().ClientWindows().empty()) << "a window opened on the other display";
    // The player at the other display is told where the window is.
    EXPECT_NE(m_secondSaid.find("on display " + m_session->DisplayName()), std::string::npos)
        << m_secondSaid;
}

INSTANTIATE_TEST_SUITE_P(Buses, SingleInstanceOnBus,
                         testing::Values(BusCase{"WithSessionBus", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy started without a session bus (from a bare terminal, say) is found by a start
// that has one.
class SingleInstanceOffBus : public SingleInstance {};

TEST_P(SingleInstanceOffBus, AStartOnABusFindsACopyStartedWithoutOne) {
    ASSERT_NO_FATAL_FAILURE(SwitchToAnotherWindow());
    SessionBus bus(Dirs().RuntimeDir(), AppEnvironment());
    ASSERT_NO_FATAL_FAILURE(StartSecondCopy({{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}}));
    ExpectLauncherForward();
}

INSTANTIATE_TEST_SUITE_P(Buses, SingleInstanceOffBus,
                         testing::Values(BusCase{"WithoutSessionBus", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two starts at the same moment (a double click on the menu entry): one runs, the
// other ends with 0.
class StartsAtOnce : public SecondStart, public testing::WithParamInterface<BusCase> {};

TEST_P(StartsAtOnce, LeaveExactlyOneRunning) {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    std::unique_ptr<SessionBus> bus;
    if (GetParam().bus) {
        bus = std::make_unique<SessionBus>(Dirs().RuntimeDir(), AppEnvironment());
        m_extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = bus->Address();
    }
    auto first =
        std::make_unique<Process>(std::vector<std::string>{VEILPANE_BINARY}, AppEnvironment());
    auto second =
        std::make_unique<Process>(std::vector<std::string>{VEILPANE_BINARY}, AppEnvironment());
    ASSERT_TRUE(WaitUntil([&] { return !first->Running() || !second->Running(); }, 30s))
        << "both are still running";
    Process& ended = first->Running() ? *second : *first;
    EXPECT_EQ(ended.ExitCode(), 0) << ended.Stderr();
    m_app = std::move(first->Running() ? first : second);
    EXPECT_FALSE(WaitUntil([&] { return !m_app->Running(); }, 3s)) << "neither runs";
    ASSERT_NO_FATAL_FAILURE(FindLauncher());
    X().RequestClose(Back());
    ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Buses, StartsAtOnce,
                         testing::Values(BusCase{"WithSessionBus", true},
                                         BusCase{"WithoutSessionBus", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Window managers differ in what they raise and focus on a program's request. (Weston's
// headless XWayland has no input, hence no focus to hand to anyone.)
struct ManagerCase {
    const char* name;
    WindowManager manager;
};

void PrintTo(const ManagerCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondStartUnder : public SecondStart, public testing::WithParamInterface<ManagerCase> {};

TEST_P(SecondStartUnder, TheLauncherComesForward) {
    ASSERT_NO_FATAL_FAILURE(StartSession({.windowManager = true, .manager = GetParam().manager}));
    ASSERT_NO_FATAL_FAILURE(LaunchWithForeOverBack("/client_login.html"));
    ASSERT_NO_FATAL_FAILURE(SwitchToAnotherWindow());
    ASSERT_NO_FATAL_FAILURE(StartSecondCopy());
    ExpectLauncherForward();
}

INSTANTIATE_TEST_SUITE_P(Managers, SecondStartUnder,
                         testing::Values(ManagerCase{"Openbox", WindowManager::Openbox},
                                         ManagerCase{"Xfwm4", WindowManager::Xfwm4}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::desktop
