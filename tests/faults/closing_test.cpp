// Closing the launcher and the game window at awkward moments, and signing in twice
// at once: the program ends only when the launcher closes, and never runs two games.
#include "faults/launcher_run.h"

#include <X11/keysym.h>

#include <thread>

namespace vptest::faults {
namespace {

// ---------------------------------------------------------------------------
// The launcher closed while its page loads, or closed twice.

enum class LauncherClose { Button, WindowManager, WindowManagerTwice, AltF4Twice };

struct LauncherCloseCase {
    const char* name;
    const char* loginPath;
    LauncherClose how;
};

void PrintTo(const LauncherCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosingLauncher : public LauncherRun,
                        public testing::WithParamInterface<LauncherCloseCase> {};

TEST_P(ClosingLauncher, EndsTheProgramWithExitCodeZero) {
    const LauncherCloseCase& c = GetParam();
    Launch(c.loginPath);
    ASSERT_FALSE(HasFatalFailure());
    std::string path = std::string(c.loginPath).substr(0, std::string(c.loginPath).find('?'));
    ASSERT_TRUE(WaitUntil([&] { return Demo().GetCount(path) >= 1; }))
        << "the launcher never asked for " << path;
    SaveScreenshot(X(), "before-close");
    switch (c.how) {
    case LauncherClose::Button:
        CloseWithButtonAndExpectExit();
        return;
    case LauncherClose::WindowManager:
        X().RequestClose(Back());
        break;
    case LauncherClose::WindowManagerTwice:
        X().RequestClose(Back());
        X().RequestClose(Back());
        break;
    case LauncherClose::AltF4Twice:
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

class GameRun : public LauncherRun {
protected:
    // From the login page to a shown game window whose page has loaded.
    std::optional<XWindow> SignInToGame(const std::string& name = "alice") {
        int loads = Loads("/play");
        FillSignInForm(name, "secret");
        X().Key(XK_Return);
        auto game = WaitForGameWindow();
        EXPECT_TRUE(game) << "no game window after signing in; stderr:\n" << App().Stderr();
        if (game) {
            EXPECT_TRUE(WaitForLoads("/play", loads + 1)) << "the game page did not load";
        }
        return game;
    }

    // The launcher is back on its own, working: it drags, a new sign-in opens exactly
    // one game window, closing that brings the launcher back, and the close button
    // ends the program.
    void ExpectLauncherBackAndWorking() {
        ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
            << "the launcher did not come back; stderr:\n"
            << App().Stderr();
        ASSERT_TRUE(App().Running()) << "the program ended; stderr:\n" << App().Stderr();
        EXPECT_TRUE(GameWindows().empty()) << "a game window is still there";
        SaveScreenshot(X(), "launcher-back");
        DragBothWindows(80, 50);
        ASSERT_TRUE(WaitForLoads("/client_login.html", 1));
        auto game = SignInToGame("bob");
        ASSERT_TRUE(game);
        EXPECT_EQ(GameWindows().size(), 1u);
        X().RequestClose(*game);
        ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
            << "closing the second game window did not bring the launcher back";
        CloseWithButtonAndExpectExit();
    }
};

enum class GameClose { TwoRequests, RequestWhileReloading, AltF4Twice };

struct GameCloseCase {
    const char* name;
    GameClose how;
};

void PrintTo(const GameCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosingGame : public GameRun, public testing::WithParamInterface<GameCloseCase> {};

TEST_P(ClosingGame, BringsTheLauncherBackOnceAndTheProgramKeepsRunning) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    auto game = SignInToGame();
    ASSERT_TRUE(game);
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
    ASSERT_TRUE(WaitUntil([&] { return LauncherHidden(); }, 20s, 5ms))
        << "the launcher did not hide after signing in";
    EXPECT_TRUE(GameWindows().empty()) << "the game window came before the pause";
    X().RequestClose(Back());
    X().RequestClose(Fore());
    X().Key(XK_F4, {XK_Alt_L});
    SaveScreenshot(X(), "pause");

    auto game = WaitForGameWindow();
    ASSERT_TRUE(game) << "no game window after the pause; stderr:\n" << App().Stderr();
    EXPECT_TRUE(LauncherHidden()) << "the launcher showed again with the game window";
    ASSERT_TRUE(WaitForLoads("/play", 1));
    SaveScreenshot(X(), "game");
    X().RequestClose(*game);
    ExpectLauncherBackAndWorking();
}

// ---------------------------------------------------------------------------
// Two sign-ins at once.

enum class Submit { EnterTwice, SignInClickedTwice };

struct SubmitCase {
    const char* name;
    Submit how;
};

void PrintTo(const SubmitCase& c, std::ostream* os) {
    *os << c.name;
}

class DoubleSignIn : public GameRun, public testing::WithParamInterface<SubmitCase> {};

TEST_P(DoubleSignIn, OpensExactlyOneGameWindow) {
    LaunchAtLoginPage();
    ASSERT_FALSE(HasFatalFailure());
    FillSignInForm("alice", "secret");
    if (GetParam().how == Submit::EnterTwice) {
        X().Key(XK_Return);
        X().Key(XK_Return);
    } else {
        Point button = OnLoginPage(kSignInButton);
        X().Click(button.x, button.y);
        X().Click(button.x, button.y);
    }
    auto game = WaitForGameWindow();
    ASSERT_TRUE(game) << "no game window after signing in; stderr:\n" << App().Stderr();
    ASSERT_TRUE(WaitForLoads("/play", 1));
    SaveScreenshot(X(), "game");
    EXPECT_EQ(GameWindows().size(), 1u) << "more than one game window";
    X().RequestClose(*game);
    // A second answer to the sign-in arriving late must not open a game now either.
    ExpectLauncherBackAndWorking();
}

INSTANTIATE_TEST_SUITE_P(Submissions, DoubleSignIn,
                         testing::Values(SubmitCase{"EnterTwice", Submit::EnterTwice},
                                         SubmitCase{"SignInClickedTwice",
                                                    Submit::SignInClickedTwice}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
