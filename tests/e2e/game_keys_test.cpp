// The game window's own keys as a player presses them: F5 taps, fast series and a held
// F5, each counted as reloads the demo platform served, and the window kept answering
// while a refresh waits.
#include "e2e/fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
        int from = LastSeq() + 1;
        SignIn("alice", "secret");
        auto game = WaitForGameWindow();
        if (!game)
            return std::nullopt;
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

    void EndFromGame(XWindow game) {
        X().RequestClose(game);
        ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back";
        CloseWithButtonAndExpectCleanExit();
    }

    int m_loadsBefore = 0;
    int m_from = 0;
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
    EXPECT_TRUE(X().Viewable(*game)) << "the game window went";
    EndFromGame(*game);
}

INSTANTIATE_TEST_SUITE_P(Presses, GameF5,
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
                                                    if (keyboard.global_auto_repeat !=
                                                        AutoRepeatModeOn) {
                                                        XKeyboardControl on{};
                                                        on.auto_repeat_mode = AutoRepeatModeOn;
                                                        XChangeKeyboardControl(
                                                            x.Raw(), KBAutoRepeatMode, &on);
                                                    }
                                                    HeldKey held(x, XK_F5);
                                                    std::this_thread::sleep_for(2s);
                                                },
                                                1, 1, 3}),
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

} // namespace
} // namespace vptest::e2e
