// The game window's own keys as a player presses them: F5 taps, fast series and a held
// F5, each counted as reloads the demo platform served, and the window kept answering
// while a refresh waits.
#include "e2e/fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vptest::e2e {
namespace {

// A key held down through XTest, let go however the test ends.
class HeldKey {
public:
    HeldKey(XClient& x, XKeySym key) : m_x(x), m_code(XKeysymToKeycode(x.Raw(), key)) {
        XTestFakeKeyEvent(m_x.Raw(), m_code, True, CurrentTime);
        XSync(m_x.Raw(), False);
    }
    ~HeldKey() {
        XTestFakeKeyEvent(m_x.Raw(), m_code, False, CurrentTime);
        XSync(m_x.Raw(), False);
    }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    XClient& m_x;
    unsigned m_code;
};

class GameKeys : public Veilpane {
protected:
    // Signs in and waits until the game page has loaded in the game window, has the
    // focus and nothing else fetches it. Sets m_loadsBefore and m_from.
    std::optional<XWindow> StartGame() {
        StartAtLoginPage();
        if (HasFatalFailure())
            return std::nullopt;
        return EnterGame();
    }

    // Signs in on the launcher that is shown and waits for the game as StartGame does.
    std::optional<XWindow> EnterGame() {
        int from = LastSeq() + 1;
        SignIn("alice", "secret");
        auto game = WaitForGameWindow();
        if (!game)
            return std::nullopt;
        EXPECT_EQ(X().Title(*game), kGameTitle);
        EXPECT_TRUE(WaitForReport(
            "/play", [](const Report& r) { return r.type == "load"; }, from, 20s))
            << "the game page did not load";
        EXPECT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *game; }))
            << "the game window did not get the focus";
        // The launcher's browser was on the game address too: count from when all is quiet.
        m_loadsBefore = Demo().GetCount("/play");
        while (WaitUntil([&] { return Demo().GetCount("/play") != m_loadsBefore; }, 2s))
            m_loadsBefore = Demo().GetCount("/play");
        m_from = LastSeq() + 1;
        m_loadFrom = from;
        return game;
    }

    int Reloads() { return Demo().GetCount("/play") - m_loadsBefore; }

    int LoadReports() {
        int loads = 0;
        for (const Report& r : ReportsOf("/play", m_from))
            loads += r.type == "load";
        return loads;
    }

    int KeyDowns(const std::string& key) {
        int downs = 0;
        for (const Report& r : ReportsOf("/play", m_from))
            downs += r.type == "keydown" && r.Get("key") == key;
        return downs;
    }

    // Waits for at least least reloads, then makes sure no more than most follow; each
    // one served must have loaded in the page.
    void ExpectReloads(int least, int most) {
        EXPECT_TRUE(WaitUntil([&] { return Reloads() >= least; }, 20s))
            << Reloads() << " reloads reached the platform; reports:\n"
            << Describe(ReportsOf("/play", m_from));
        EXPECT_FALSE(WaitUntil([&] { return Reloads() > most; }, 4s))
            << Reloads() << " reloads, at most " << most << " wanted";
        EXPECT_TRUE(WaitUntil([&] { return LoadReports() == Reloads(); }, 15s))
            << Reloads() << " reloads served, " << LoadReports() << " loaded in the page";
    }

    // The page's latest size report since the test's start (load, resize or full screen).
    std::optional<Report> LatestSize() {
        std::optional<Report> latest;
        for (const Report& r : ReportsOf("/play", m_loadFrom))
            if (r.Get("innerWidth") != "")
                latest = r;
        return latest;
    }

    void EndFromGame(XWindow game) {
        X().RequestClose(game);
        ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back";
        CloseWithButtonAndExpectCleanExit();
    }

    int m_loadsBefore = 0;
    int m_from = 0;
    int m_loadFrom = 0;
};

// ----------------------------------------------------------------------------
// F5: one refresh per press, whatever the player does with the key meanwhile.

struct F5Case {
    const char* name;
    void (*press)(XClient& x);
    int leastReloads, mostReloads;
    // F5 key-downs the page must have seen: the X server's auto-repeat of a held key.
    int leastKeyDowns = 1;
};

void PrintTo(const F5Case& c, std::ostream* os) {
    *os << c.name;
}

class GameF5 : public GameKeys, public testing::WithParamInterface<F5Case> {};

TEST_P(GameF5, ReloadsOnceForEachPressThatNoRefreshWasWaitingFor) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    GetParam().press(X());
    EXPECT_TRUE(WaitUntil([&] { return KeyDowns("F5") >= GetParam().leastKeyDowns; }))
        << KeyDowns("F5") << " F5 key-downs reached the page";
    ExpectReloads(GetParam().leastReloads, GetParam().mostReloads);
    EXPECT_EQ(KeyDowns("r") + KeyDowns("R"), 0) << "Ctrl+R reached the page";
    EXPECT_TRUE(X().Viewable(*game)) << "the game window went";
    EndFromGame(*game);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, GameF5,
    testing::Values(F5Case{"OneTap", [](XClient& x) { x.Key(XK_F5); }, 1, 1},
                    F5Case{"TwoTaps150msApart",
                           [](XClient& x) {
                               x.Key(XK_F5);
                               std::this_thread::sleep_for(150ms);
                               x.Key(XK_F5);
                           },
                           1, 1},
                    F5Case{"FiftyTaps20msApart",
                           [](XClient& x) {
                               for (int i = 0; i < 50; ++i) {
                                   x.Key(XK_F5);
                                   std::this_thread::sleep_for(20ms);
                               }
                           },
                           1, 2},
                    F5Case{"HeldTwoSeconds",
                           [](XClient& x) {
                               XKeyboardState keyboard;
                               XGetKeyboardControl(x.Raw(), &keyboard);
                               if (keyboard.global_auto_repeat != AutoRepeatModeOn) {
                                   XKeyboardControl on{};
                                   on.auto_repeat_mode = AutoRepeatModeOn;
                                   XChangeKeyboardControl(x.Raw(), KBAutoRepeatMode, &on);
                               }
                               HeldKey held(x, XK_F5);
                               std::this_thread::sleep_for(2s);
                           },
                           1, 1, 3},
                    F5Case{"CtrlR", [](XClient& x) { x.Key(XK_r, {XK_Control_L}); }, 1, 1, 0},
                    // Both keys ask for the same refresh.
                    F5Case{"F5ThenCtrlRWhileItWaits",
                           [](XClient& x) {
                               x.Key(XK_F5);
                               std::this_thread::sleep_for(150ms);
                               x.Key(XK_r, {XK_Control_L});
                           },
                           1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// While a refresh waits, the window answers at once.

TEST_F(GameKeys, AKeyPressedWhileARefreshWaitsReachesThePageBeforeTheReload) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    X().Key(XK_F5);
    X().Key(XK_a);
    // The reports first, the count after: a key reported while nothing was reloaded yet
    // came before the reload.
    int reloadsWhenSeen = -1;
    ASSERT_TRUE(WaitUntil([&] {
        bool seen = KeyDowns("a") > 0;
        reloadsWhenSeen = Reloads();
        return seen;
    })) << "the key never reached the page: "
        << Describe(ReportsOf("/play", m_from));
    EXPECT_EQ(reloadsWhenSeen, 0) << "the key reached the page only after the reload";
    ExpectReloads(1, 1);
    EndFromGame(*game);
}

TEST_F(GameKeys, ACloseWhileARefreshWaitsEndsTheGameAndNothingReloads) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    // An impatient player: a burst of taps, then the window manager's close button, all
    // well within the pause.
    for (int i = 0; i < 20; ++i) {
        X().Key(XK_F5);
        std::this_thread::sleep_for(10ms);
    }
    X().RequestClose(*game);
    int reloadsWhenGone = -1;
    ASSERT_TRUE(WaitUntil([&] {
        bool gone = !X().Viewable(*game);
        reloadsWhenGone = Reloads();
        return gone;
    })) << "the game window stayed";
    EXPECT_EQ(reloadsWhenGone, 0) << "the game window went only after the reload";
    ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back";
    EXPECT_FALSE(WaitUntil([&] { return Reloads() > 0; }, 3s))
        << "the closed game window still reloaded its page";
    CloseWithButtonAndExpectCleanExit();
}

// ----------------------------------------------------------------------------
// F11: full screen and back; the page's own full screen still works.

bool FullScreen(XClient& x, XWindow w) {
    return Has(x.NetWmState(w), "_NET_WM_STATE_FULLSCREEN");
}

bool Maximized(XClient& x, XWindow w) {
    std::vector<std::string> state = x.NetWmState(w);
    return Has(state, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           Has(state, "_NET_WM_STATE_MAXIMIZED_HORZ") && !Has(state, "_NET_WM_STATE_FULLSCREEN");
}

TEST_F(GameKeys, F11TogglesFullScreenOverTheWholeMonitorAndBackToMaximized) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    Rect maximized = GeometryOf(*game);
    Rect screen = X().ScreenRect();
    for (int round = 0; round < 2; ++round) {
        X().Key(XK_F11);
        EXPECT_TRUE(WaitUntil([&] {
            auto size = LatestSize();
            return FullScreen(X(), *game) && GeometryOf(*game) == screen && size &&
                   size->Get("innerWidth") == std::to_string(screen.width) &&
                   size->Get("innerHeight") == std::to_string(screen.height);
        })) << "state "
            << Describe(X().NetWmState(*game)) << ", window " << ToString(GeometryOf(*game))
            << ", page " << Describe(ReportsOf("/play", m_from));
        // The game is drawn to the monitor's last row: its background, never black.
        EXPECT_TRUE(WaitUntil([&] {
            return X().Pixel(screen.width / 2, screen.height - 2) != 0 &&
                   X().Pixel(screen.width / 2, 1) != 0;
        })) << "bottom "
            << ColourToString(X().Pixel(screen.width / 2, screen.height - 2)) << ", top "
            << ColourToString(X().Pixel(screen.width / 2, 1));
        if (round == 0)
            SaveScreenshot(X(), "game-full-screen");

        X().Key(XK_F11);
        EXPECT_TRUE(WaitUntil([&] {
            auto size = LatestSize();
            return Maximized(X(), *game) && GeometryOf(*game) == maximized && size &&
                   size->Get("innerWidth") == std::to_string(maximized.width) &&
                   size->Get("innerHeight") == std::to_string(maximized.height);
        })) << "state "
            << Describe(X().NetWmState(*game)) << ", window " << ToString(GeometryOf(*game))
            << " rather than " << ToString(maximized);
    }
    EXPECT_EQ(KeyDowns("F11"), 0) << "F11 reached the page";
    // Other keys still go to the game.
    X().Key(XK_Left);
    EXPECT_TRUE(WaitForKeyDown("/play", "ArrowLeft", m_from));
    EndFromGame(*game);
}

TEST_F(GameKeys, ThePagesOwnFullScreenWorksFromTheMaximizedWindowAndFromF11) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    Rect maximized = GeometryOf(*game);
    Rect screen = X().ScreenRect();
    int from = m_from;
    // F on the game page asks for the page's full screen, or ends it.
    auto togglePageFullScreen = [&](const char* expected) {
        X().Key(XK_f);
        auto report = WaitForReport(
            "/play",
            [&](const Report& r) {
                return r.type == "fullscreenchange" && r.Get("fullscreen") == expected;
            },
            from);
        EXPECT_TRUE(report) << "document.fullscreenElement did not become " << expected << ":\n"
                            << Describe(ReportsOf("/play", from));
        from = LastSeq() + 1;
    };
    auto state = [&] {
        return Describe(X().NetWmState(*game)) + ", window " + ToString(GeometryOf(*game));
    };

    togglePageFullScreen("yes");
    EXPECT_TRUE(WaitUntil([&] { return FullScreen(X(), *game) && GeometryOf(*game) == screen; }))
        << state();
    togglePageFullScreen("no");
    EXPECT_TRUE(WaitUntil([&] { return Maximized(X(), *game) && GeometryOf(*game) == maximized; }))
        << state();

    // The window's full screen outlasts the page's.
    X().Key(XK_F11);
    ASSERT_TRUE(WaitUntil([&] {
        auto size = LatestSize();
        return FullScreen(X(), *game) && GeometryOf(*game) == screen && size &&
               size->Get("innerHeight") == std::to_string(screen.height);
    })) << state();
    togglePageFullScreen("yes");
    togglePageFullScreen("no");
    EXPECT_FALSE(WaitUntil([&] { return !FullScreen(X(), *game); }, 2s)) << state();
    X().Key(XK_F11);
    EXPECT_TRUE(WaitUntil([&] { return Maximized(X(), *game) && GeometryOf(*game) == maximized; }))
        << state();
    EndFromGame(*game);
}

// The page took the screen by itself: one F11 gives the window back, as in a browser.
TEST_F(GameKeys, OneF11EndsThePagesOwnFullScreen) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    Rect maximized = GeometryOf(*game);
    X().Key(XK_f);
    ASSERT_TRUE(WaitForReport(
        "/play",
        [](const Report& r) {
            return r.type == "fullscreenchange" && r.Get("fullscreen") == "yes";
        },
        m_from));
    ASSERT_TRUE(WaitUntil([&] { return FullScreen(X(), *game); }));
    int from = LastSeq() + 1;
    X().Key(XK_F11);
    EXPECT_TRUE(WaitForReport(
        "/play",
        [](const Report& r) { return r.type == "fullscreenchange" && r.Get("fullscreen") == "no"; },
        from))
        << Describe(ReportsOf("/play", from));
    EXPECT_TRUE(WaitUntil([&] { return Maximized(X(), *game) && GeometryOf(*game) == maximized; }))
        << Describe(X().NetWmState(*game)) << ", window " << ToString(GeometryOf(*game));
    EXPECT_EQ(KeyDowns("F11"), 0) << "F11 reached the page";
    EndFromGame(*game);
}

// ----------------------------------------------------------------------------
// Zoom: Ctrl+plus, Ctrl+minus and Ctrl+0, in steps, remembered for the host.

std::filesystem::path StateFile(const UserDirs& dirs) {
    return dirs.DataHome() / "veilpane" / "state.conf";
}

class GameZoom : public GameKeys {
protected:
    // Waits until the page lays out at this zoom: its CSS width is the window's divided
    // by the zoom.
    bool WaitForZoom(XWindow game, int percent) {
        double zoom = percent / 100.0;
        int width = GeometryOf(game).width;
        std::optional<Report> size;
        bool ok = WaitUntil([&] {
            size = LatestSize();
            if (!size)
                return false;
            int inner = std::atoi(size->Get("innerWidth").c_str());
            return std::abs(inner - width / zoom) <= 1.5;
        });
        EXPECT_TRUE(ok) << "at " << percent << " %, the page reports "
                        << (size ? size->Get("innerWidth") + " CSS pixels wide, ratio " +
                                       size->Get("devicePixelRatio")
                                 : "nothing")
                        << " in a window " << width << " pixels wide";
        return ok;
    }
};

TEST_F(GameZoom, StepsInAndOutAndBackTo100AndTheHostKeepsItsZoomAcrossRuns) {
    auto game = StartGame();
    ASSERT_TRUE(game);
    ASSERT_TRUE(WaitForZoom(*game, 100));
    struct Step {
        XKeySym key;
        int percent;
    };
    for (Step step :
         {Step{XK_equal, 110}, Step{XK_KP_Add, 125}, Step{XK_plus, 150}, Step{XK_minus, 125},
          Step{XK_KP_Subtract, 110}, Step{XK_0, 100}, Step{XK_equal, 110}, Step{XK_equal, 125}}) {
        std::vector<XKeySym> modifiers{XK_Control_L};
        if (step.key == XK_plus)
            modifiers.push_back(XK_Shift_L);
        X().Key(step.key, modifiers);
        ASSERT_TRUE(WaitForZoom(*game, step.percent)) << "after key " << step.key;
    }
    for (const char* key : {"=", "+", "-", "0"})
        EXPECT_EQ(KeyDowns(key), 0) << "Ctrl+" << key << " reached the page";
    EXPECT_NE(ReadFile(StateFile(Dirs())).find("s1.localhost=125"), std::string::npos)
        << ReadFile(StateFile(Dirs()));
    // Other keys still go to the game.
    X().Key(XK_Up);
    EXPECT_TRUE(WaitForKeyDown("/play", "ArrowUp", m_from));

    X().RequestClose(*game);
    ASSERT_TRUE(WaitForLauncherShown());
    CloseWithButtonAndExpectCleanExit();
    ASSERT_NO_FATAL_FAILURE(LaunchWithForeOverBack("/client_login.html"));
    game = EnterGame();
    ASSERT_TRUE(game);
    EXPECT_TRUE(WaitForZoom(*game, 125)) << "the zoom was not remembered";
    EndFromGame(*game);
}

TEST_F(GameZoom, ACorruptStateFileIsIgnoredWithOneLineAndWrittenAnew) {
    StartSession();
    std::filesystem::create_directories(StateFile(Dirs()).parent_path());
    std::ofstream(StateFile(Dirs())) << "[zoom\ns1.localhost=\x01\xff\n";
    ASSERT_NO_FATAL_FAILURE(LaunchWithForeOverBack("/client_login.html"));
    auto game = EnterGame();
    ASSERT_TRUE(game);
    EXPECT_TRUE(WaitForZoom(*game, 100));
    EXPECT_EQ(CountLines(App().Stderr(), "state.conf"), 1) << App().Stderr();

    X().Key(XK_equal, {XK_Control_L});
    EXPECT_TRUE(WaitForZoom(*game, 110));
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(StateFile(Dirs())) == "[zoom]\ns1.localhost=110\n";
    })) << ReadFile(StateFile(Dirs()));
    // Written whole in one step: nothing half-written is left beside it.
    int files = 0;
    for ([[maybe_unused]] auto& entry :
         std::filesystem::directory_iterator(StateFile(Dirs()).parent_path()))
        files += entry.path().filename().string().rfind("state.conf", 0) == 0;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(CountLines(App().Stderr(), "state.conf"), 1) << App().Stderr();
    EndFromGame(*game);
}

} // namespace
} // namespace vptest::e2e
