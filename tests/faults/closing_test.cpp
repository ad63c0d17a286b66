// Closing the launcher and the game window at awkward moments: the program ends only
// when the launcher closes, and never runs two games.
#include "faults/launcher_run.h"

#include <X11/keysym.h>

#include <thread>

namespace vptest::faults {
namespace {

// ---------------------------------------------------------------------------
// The launcher closed while its page loads, or closed twice.

enum class LauncherClose { Button, WindowManager, WindowManagerTwice, AltF4Twice };

// One way to close the launcher, paired with the page it is showing at that moment; each case runs
// as a test of its own.
struct LauncherCloseCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char* name;
    // Handed to Launch() whole, query included; the test cuts the query off before it looks up the
    // request count.
    const char* loginPath;
    LauncherClose how;
};

// GoogleTest finds this overload by the argument's type and prints the case by name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const LauncherCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosingLauncher : public LauncherRun,
                        public testing::WithParamInterface<LauncherCloseCase> {};

// Waits only until the login page has been asked for, not until it has loaded, so that a close can
// land in the middle of a slow load. Whichever way the case closes the launcher, the run must end
// in a clean exit.
TEST_P(ClosingLauncher, EndsTheProgramWithExitCodeZero) {
    const LauncherCloseCase& c = GetParam();
    Launch(c.loginPath);
    // A fatal failure inside Launch() returns only from Launch() itself, so the test has to stop
    // here on its own.
    ASSERT_FALSE(HasFatalFailure());
    // "/test/slow?ms=30000" becomes "/test/slow". Without a question mark find() gives npos, and
    // substr() then keeps the whole path.
    std::string path = std::string(c.loginPath).substr(0, std::string(c.loginPath).find('?'));
    ASSERT_TRUE(WaitUntil([&] { return Demo().GetCount(path) >= 1; }))
        << "the launcher never asked for " << path;
    SaveScreenshot(X(), "before-close");
    switch (c.how) {
    case LauncherClose::Button:
        CloseWithButtonAndExpectCleanExit();
        // The helper has already checked the exit, so the check after the switch is skipped.
        return;
    case LauncherClose::WindowManager:
        X().RequestClose(Back());
        break;
    case LauncherClose::WindowManagerTwice:
        X().RequestClose(Back());
        // Sent without waiting for the first to take effect: the second may find the launcher
        // already closing, and that must not spoil the exit.
        X().RequestClose(Back());
        break;
    case LauncherClose::AltF4Twice:
        // Keys go to the window with the focus, so Alt+F4 means nothing before the launcher has
        // it. Either of its two windows will do.
        ASSERT_TRUE(WaitUntil([&] {
            auto active = X().ActiveWindow();
            return active == Back() || active == Fore();
        })) << "the launcher never had the focus";
        X().Key(XK_F4, {XK_Alt_L});
        X().Key(XK_F4, {XK_Alt_L});
        break;
    }
    ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    States, ClosingLauncher,
    testing::Values(LauncherCloseCase{"CloseButtonWhileThePageLoads", "/test/slow?ms=30000",
                                      LauncherClose::Button},
                    LauncherCloseCase{"CloseRequestWhileThePageLoads", "/test/slow?ms=30000",
                                      LauncherClose::WindowManager},
                    LauncherCloseCase{"TwoCloseRequestsInARow", "/client_login.html",
                                      LauncherClose::WindowManagerTwice},
                    LauncherCloseCase{"AltF4TwiceInARow", "/client_login.html",
                                      LauncherClose::AltF4Twice}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The game window closed twice, or while its page reloads.

class GameRun : public LauncherRun {};

enum class GameClose { TwoRequests, RequestWhileReloading, AltF4Twice };

struct GameCloseCase {
    const char* name;
    GameClose how;
};

void PrintTo(const GameCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosingGame : public GameRun, public testing::WithParamInterface<GameCloseCase> {};

// The opposite rule to the launcher's: closing the game window, however often or awkwardly, must
// lead back to a working launcher and not end the program.
TEST_P(ClosingGame, BringsTheLauncherBackOnceAndTheProgramKeepsRunning) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    auto game = SignInToGame();
    ASSERT_TRUE(game);
    // The key cases below need the focus on the game window, or F5 and Alt+F4 would go elsewhere.
    ASSERT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *game; }))
        << "the game window did not get the focus";
    switch (GetParam().how) {
    case GameClose::TwoRequests:
        X().RequestClose(*game);
        X().RequestClose(*game);
        break;
    case GameClose::RequestWhileReloading:
        // F5 pauses the window a second, then reloads; the close request waits in the
        // queue meanwhile and arrives while the page reloads.
        X().Key(XK_F5);
        X().RequestClose(*game);
        break;
    case GameClose::AltF4Twice:
        X().Key(XK_F4, {XK_Alt_L});
        X().Key(XK_F4, {XK_Alt_L});
        break;
    }
    ExpectLauncherBackAndWorking();
}

INSTANTIATE_TEST_SUITE_P(States, ClosingGame,
                         testing::Values(GameCloseCase{"TwoCloseRequestsInARow",
                                                       GameClose::TwoRequests},
                                         GameCloseCase{"CloseRequestWhileReloadingAfterF5",
                                                       GameClose::RequestWhileReloading},
                                         GameCloseCase{"AltF4TwiceInARow", GameClose::AltF4Twice}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Close requests while nothing is shown: the second between the launcher hiding and
// the game window opening.

TEST_F(GameRun, CloseRequestsDuringTheHandOffPauseChangeNothing) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    FillSignInForm("alice", "secret");
    X().Key(XK_Return);
    // Polls every 5 ms, because the pause to be hit starts when the launcher hides and is short.
    ASSERT_TRUE(WaitUntil([&] { return LauncherHidden(); }, 20s, 5ms))
        << "the launcher did not hide after signing in";
    // Shows that the requests below really fall into the pause.
    EXPECT_TRUE(GameWindows().empty()) << "the game window came before the pause";
    X().RequestClose(Back());
    X().RequestClose(Fore());
    X().Key(XK_F4, {XK_Alt_L});
    SaveScreenshot(X(), "pause");

    // Had one of the requests closed the launcher, the program would have ended and no game window
    // would come.
    auto game = WaitForGameWindow();
    ASSERT_TRUE(game) << "no game window after the pause; stderr:\n" << App().Stderr();
    EXPECT_TRUE(LauncherHidden()) << "the launcher showed again with the game window";
    // With the page loaded, the close that follows is an ordinary one, and the launcher must come
    // back from it as usual.
    ASSERT_TRUE(WaitForLoads("/play", 1));
    SaveScreenshot(X(), "game");
    X().RequestClose(*game);
    ExpectLauncherBackAndWorking();
}

} // namespace
} // namespace vptest::faults
