// The game page runs only in the game window: never in the hidden launcher, however the
// sign-in page leads to it, and the launcher comes back on its sign-in page after every
// game, also when a second game address was turned away meanwhile.
#include "e2e/fixture.h"

#include <ostream>

namespace vptest::e2e {
namespace {

constexpr const char* kGamePage = "/test/handoff_game.html";
constexpr const char* kSignInPage = "/test/handoff_login.html";
// The test sign-in page's background, #e08a1e.
constexpr uint32_t kSignInColour = 0xe08a1e;

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d < -12 || d > 12)
            return false;
    }
    return true;
}

class HandOff : public Veilpane {
protected:
    void StartOn(const std::string& signIn) {
        ASSERT_NO_FATAL_FAILURE(VeilpaneRun::StartSession());
        Dirs().SetLoginUrl(Demo().Url(signIn));
        m_signInPath = signIn.substr(0, signIn.find('?'));
        ASSERT_NO_FATAL_FAILURE(Launch());
    }

    std::vector<Report> Runs(int fromSeq = 0) {
        std::vector<Report> runs;
        for (const Report& r : ReportsOf(kGamePage, fromSeq))
            if (r.type == "run")
                runs.push_back(r);
        return runs;
    }

    // Waits until the launcher shows the sign-in page, as loaded since seq.
    void ExpectSignInPageShown(int fromSeq) {
        ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back";
        EXPECT_TRUE(WaitForReport(
            m_signInPath, [](const Report& r) { return r.type == "load"; }, fromSeq))
            << "the launcher did not load its sign-in page again; reports:\n"
            << Describe(ReportsOf("", fromSeq));
        Point middle = OnLoginPage({270, 180});
        uint32_t shown = 0;
        EXPECT_TRUE(WaitUntil([&] {
            shown = X().Pixel(middle.x, middle.y);
            return Near(shown, kSignInColour);
        })) << "the launcher's page shows "
            << std::hex << shown << ", not the sign-in page";
    }

    // A click on the sign-in page, or nothing when it goes on by itself: the game window
    // that comes, once its page has run there.
    std::optional<XWindow> Play(bool click) {
        int from = LastSeq() + 1;
        if (click) {
            Point middle = OnLoginPage({270, 180});
            X().Click(middle.x, middle.y);
        }
        auto game = WaitForGameWindow(25s);
        if (!game)
            return std::nullopt;
        EXPECT_TRUE(WaitUntil([&] { return !Runs(from).empty(); }, 20s))
            << "the game page never ran in the game window; reports:\n"
            << Describe(ReportsOf("", from));
        return game;
    }

    std::string m_signInPath;
};

struct SignInCase {
    const char* name;
    const char* address;
    // The sign-in address answers with the game address at first.
    bool straightToGame;
};

void PrintTo(const SignInCase& c, std::ostream* os) {
    *os << c.name;
}

class HandOffWays : public HandOff, public testing::WithParamInterface<SignInCase> {};

// Each run of the game page's scripts is reported before anything could stop it, with
// the size of its view: the launcher's 540 x 360 must never show up.
TEST_P(HandOffWays, TheGamePageRunsOnlyInTheGameWindowAndTheLauncherComesBackOnItsSignIn) {
    constexpr int kGames = 4;
    ASSERT_NO_FATAL_FAILURE(StartOn(GetParam().address));
    if (!GetParam().straightToGame) {
        ASSERT_TRUE(WaitForReport(m_signInPath, [](const Report& r) { return r.type == "load"; }))
            << "the sign-in page did not load; stderr:\n"
            << App().Stderr();
    }
    for (int round = 0; round < kGames; ++round) {
        SCOPED_TRACE("game " + std::to_string(round + 1));
        ASSERT_TRUE(ForeOverBack(5s));
        int from = LastSeq() + 1;
        auto game = Play(round > 0 || !GetParam().straightToGame);
        ASSERT_TRUE(game);
        Rect client = GeometryOf(*game);
        for (const Report& run : Runs(from)) {
            EXPECT_EQ(run.Get("innerWidth"), std::to_string(client.width))
                << "the game page ran in a view " << run.Get("innerWidth") << " x "
                << run.Get("innerHeight") << " wide, not in the game window (" << ToString(client)
                << ")";
        }
        if (round == 0)
            SaveScreenshot(X(), "game");
        int closed = LastSeq() + 1;
        X().RequestClose(*game);
        ASSERT_NO_FATAL_FAILURE(ExpectSignInPageShown(closed));
        EXPECT_TRUE(Runs(closed).empty()) << "the game page ran again after the game closed:\n"
                                          << Describe(Runs(closed));
    }
    SaveScreenshot(X(), "launcher-after");
    EXPECT_EQ(int(Runs().size()), kGames) << "runs of the game page:\n" << Describe(Runs());
    EXPECT_TRUE(GameWindows().empty());
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    , HandOffWays,
    testing::Values(SignInCase{"Link", kSignInPage, false},
                    SignInCase{"LocationReplace", "/test/handoff_login.html?how=replace", false},
                    SignInCase{"RedirectForARememberedPlayer", "/test/handoff_once", true}),
    [](const testing::TestParamInfo<SignInCase>& info) { return std::string(info.param.name); });

// A game is open when the hidden launcher's sign-in page goes on to another game address:
// no second game, that page runs nowhere, and the launcher comes back on its sign-in page.
TEST_F(HandOff, ASecondGameAddressWhileAGameIsOpenIsTurnedAwayAndNeverShown) {
    ASSERT_NO_FATAL_FAILURE(StartOn("/test/handoff_login.html?how=twice"));
    ASSERT_TRUE(WaitForReport(m_signInPath, [](const Report& r) { return r.type == "load"; }));
    int from = LastSeq() + 1;
    auto game = Play(true);
    ASSERT_TRUE(game);
    // The page goes on three seconds after the click: it has, once the program says it
    // turned the address away or the address ran somewhere.
    auto again = [&] {
        for (const Report& run : Runs(from))
            if (run.Get("address").find("username=again") != std::string::npos)
                return true;
        return App().Stderr().find("while a game is open") != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(again, 20s)) << "the sign-in page never went on; reports:\n"
                                       << Describe(ReportsOf("", from));
    EXPECT_EQ(GameWindows(), std::vector<XWindow>{*game});
    int closed = LastSeq() + 1;
    X().RequestClose(*game);
    ASSERT_NO_FATAL_FAILURE(ExpectSignInPageShown(closed));
    SaveScreenshot(X(), "launcher-after");
    std::vector<Report> runs = Runs(from);
    ASSERT_EQ(runs.size(), 1u) << "runs of the game page:\n" << Describe(runs);
    EXPECT_EQ(runs[0].Get("address").find("username=again"), std::string::npos);
    EXPECT_TRUE(GameWindows().empty());
    CloseWithButtonAndExpectCleanExit();
}

} // namespace
} // namespace vptest::e2e
