// The desktop misbehaving under the program: a restore that follows the minimize at
// once, and the X server going away.
#include "faults/launcher_run.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace vptest::faults {
namespace {

int QuietIOError(Display*) {
    return 0;
}
void KeepRunning(Display*, void*) {}

// A program this test process started: its only child of that name.
std::optional<pid_t> ChildOfThisTest(const std::string& program) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = ReadFile(entry.path() / "stat");
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = '?';
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == getpid() && stat.substr(open + 1, close - open - 1) == program)
            return pid_t(std::stol(name));
    }
    return std::nullopt;
}

// A desktop without a session bus: the program runs without one, and starts none that
// would outlive it (the test counts what is left when it ends).
TEST_F(LauncherRun, WithoutASessionBusStartsNone) {
    m_extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    m_extraEnvironment["NO_AT_BRIDGE"] = std::nullopt;
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/client_login.html", 1));
    EXPECT_FALSE(ChildOfThisTest("dbus-daemon")) << "a session bus was started";
    CloseWithButtonAndExpectCleanExit();
}

// The player minimizes the launcher and at once restores it from the taskbar while
// the window manager and the program are busy for a moment: the window manager then
// carries out both requests in one go, and the program finds its window restored
// before it ever saw it iconified.
class Desktop : public LauncherRun {};

TEST_F(Desktop, MinimizedAndRestoredInOneGoBringsBothWindowsBack) {
    Launch("/test/status?code=500");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the minimize button takes no press";
    auto windowManager = ChildOfThisTest("openbox");
    ASSERT_TRUE(windowManager) << "cannot find the session's openbox";
    // The press goes through the window manager's click-to-focus grab, so it is made
    // before the window manager stops; the button acts on the release.
    Point button = OnSkin(CentreOf(kMinimizeRect));
    X().MovePointer(button.x, button.y);
    X().PressButton();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(kill(*windowManager, SIGSTOP), 0);
    X().ReleaseButton();
    // The program hides its fore window itself, then asks for the iconify; it then
    // sleeps (a busy moment of its own) until the window manager has done both.
    bool foreHidden = WaitUntil([&] { return !X().Viewable(Fore()); });
    std::this_thread::sleep_for(300ms);
    kill(App().Pid(), SIGSTOP);
    Display* display = X().Raw();
    XSelectInput(display, Back(), StructureNotifyMask);
    Activate(Back());
    kill(*windowManager, SIGCONT);
    // Both done: the back window was unmapped and mapped again.
    bool unmapped = false, mapped = false;
    WaitUntil([&] {
        XEvent event;
        XSync(display, False);
        unmapped = unmapped || XCheckTypedWindowEvent(display, Back(), UnmapNotify, &event);
        mapped = unmapped && XCheckTypedWindowEvent(display, Back(), MapNotify, &event);
        return mapped;
    });
    XSelectInput(display, Back(), NoEventMask);
    bool backBack = mapped && X().Viewable(Back());
    kill(App().Pid(), SIGCONT);
    ASSERT_TRUE(foreHidden) << "the minimize button did not hide the fore window";
    ASSERT_TRUE(backBack) << "the launcher did not come back";
    if (!WaitUntilRestored()) {
        SaveScreenshot(X(), "without-fore-window");
        ADD_FAILURE() << "the launcher came back without its fore window (no login page, no "
                         "buttons): fore viewable "
                      << X().Viewable(Fore()) << ". The fore window is shown again only when "
                      << "GTK reports the back window leaving the iconified state, and GTK "
                      << "reports no iconified state at all when the restore came first.";
        X().RequestClose(Back());
        ExpectCleanExit();
        return;
    }
    DragBothWindows(60, 40);
    CloseWithButtonAndExpectCleanExit();
}

// ---------------------------------------------------------------------------
// The X server going away.

struct XServerCase {
    const char* name;
    bool inGame;
};

void PrintTo(const XServerCase& c, std::ostream* os) {
    *os << c.name;
}

class XServerGone : public LauncherRun, public testing::WithParamInterface<XServerCase> {};

TEST_P(XServerGone, ProgramExitsWithAMessageAndLeavesNoProcess) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    if (GetParam().inGame) {
        FillSignInForm("alice", "secret");
        X().Key(XK_Return);
        ASSERT_TRUE(WaitForGameWindow()) << "no game window; stderr:\n" << App().Stderr();
        ASSERT_TRUE(WaitForLoads("/play", 1));
    }
    SaveScreenshot(X(), "before");
    auto server = ChildOfThisTest("Xvfb");
    ASSERT_TRUE(server) << "cannot find the session's Xvfb";
    // This test's own connection must outlive the server too.
    XSetIOErrorHandler(QuietIOError);
    XSetIOErrorExitHandler(X().Raw(), KeepRunning, nullptr);
    m_displayGone = true;
    ASSERT_EQ(kill(*server, SIGKILL), 0);

    auto code = App().WaitForExit(10s);
    ASSERT_TRUE(code) << "the program is still running 10 s after its X server went away";
    EXPECT_NE(*code, 128 + SIGSEGV) << "the program crashed; stderr:\n" << App().Stderr();
    EXPECT_NE(*code, 128 + SIGABRT) << "the program aborted; stderr:\n" << App().Stderr();
    EXPECT_LT(*code, 128) << "a signal ended the program; stderr:\n" << App().Stderr();
    EXPECT_NE(*code, 0) << "losing the display is no normal end";
    std::string err = App().Stderr();
    RecordProperty("stderr", err);
    EXPECT_NE(err.find("display"), std::string::npos)
        << "no message about the lost display on stderr:\n"
        << err;
    std::vector<pid_t> left = App().WaitForNoDescendants(20s);
    EXPECT_TRUE(left.empty()) << "left behind:\n" << DescribeProcesses(left);
}

INSTANTIATE_TEST_SUITE_P(States, XServerGone,
                         testing::Values(XServerCase{"WhileTheLauncherShows", false},
                                         XServerCase{"WhileTheGameWindowShows", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
