// Closing the game window as a browser tab closes: the page's beforeunload runs (a game
// saves there), and a page asking to stay lets the player choose.
#include "faults/launcher_run.h"

#include <X11/keysym.h>

namespace vptest::faults {
namespace {

constexpr const char* kPage = "/test/game_close.html";

class GameClose : public LauncherRun {
protected:
    // The program started on the game's address in this mode, as a sign-in page that
    // goes straight on to the game: its game window with the page loaded, and what the
    // page had saved, in saved.
    std::optional<XWindow> StartGame(const std::string& mode, std::string* saved = nullptr) {
        int from = LastSeq() + 1;
        Launch(std::string(kPage) + "?username=alice&mode=" + mode);
        if (HasFatalFailure())
            return std::nullopt;
        auto game = WaitForGameWindow();
        if (!game)
            return std::nullopt;
        auto load = WaitForReport(
            kPage, [](const Report& r) { return r.type == "load"; }, from, 20s);
        EXPECT_TRUE(load) << "the game page did not load; reports:\n"
                          << Describe(ReportsOf(kPage, from));
        if (load && saved)
            *saved = load->Get("saved");
        // The player uses the page: WebKit asks to stay only on a page that was used.
        int clicks = LastSeq() + 1;
        Rect g = GeometryOf(*game);
        X().Click(g.x + g.width / 2, g.y + g.height / 2);
        EXPECT_TRUE(WaitForReport(
            kPage, [](const Report& r) { return r.type == "click"; }, clicks))
            << "the game page did not get the click";
        return game;
    }

    // A window of the program over the game window: the question to stay.
    std::optional<XWindow> WaitForQuestion(XWindow game) {
        std::optional<XWindow> question;
        WaitUntil([&] {
            for (XWindow w : MappedWindows())
                if (X().TransientFor(w) == game)
                    question = w;
            return question.has_value();
        });
        return question;
    }

    void ExpectLauncherBack() {
        EXPECT_TRUE(WaitUntil([&] { return LauncherReady(); }, 20s))
            << "the launcher did not come back; windows:\n"
            << DescribeWindows();
        EXPECT_TRUE(WaitUntil([&] { return GameWindows().empty(); }))
            << "the game window is still there";
    }
};

enum class CloseBy { WindowManager, AltF4 };

struct SaveCase {
    const char* name;
    CloseBy how;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SavingGame : public GameClose, public testing::WithParamInterface<SaveCase> {};

// What the game saved as its window closed is there when it starts again.
TEST_P(SavingGame, KeepsWhatBeforeUnloadSaved) {
    std::string saved = "unset";
    auto game = StartGame("save", &saved);
    ASSERT_TRUE(game);
    EXPECT_EQ(saved, "") << "a fresh profile had a save";
    if (GetParam().how == CloseBy::WindowManager) {
        X().RequestClose(*game);
    } else {
        ASSERT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *game; }))
            << "the game window never had the focus";
        X().Key(XK_F4, {XK_Alt_L});
    }
    ExpectLauncherBack();
    CloseWithButtonAndExpectCleanExit();
    ASSERT_FALSE(HasFailure());
    auto again = StartGame("save", &saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(saved, "progress-1") << "beforeunload did not run once as the game closed; stderr:\n"
                                   << App().Stderr();
    X().RequestClose(*again);
    ExpectLauncherBack();
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Closes, SavingGame,
                         testing::Values(SaveCase{"CloseRequest", CloseBy::WindowManager},
                                         SaveCase{"AltF4", CloseBy::AltF4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page that asks to stay: Escape stays, and the game goes on; a close request while
// the question is up changes nothing; Enter leaves. The page's handler ran each time.
TEST_F(GameClose, AsksThePlayerWhenThePageWantsToStay) {
    auto game = StartGame("stay");
    ASSERT_TRUE(game);
    X().RequestClose(*game);
    auto question = WaitForQuestion(*game);
    ASSERT_TRUE(question) << "no question came; windows:\n"
                          << DescribeWindows() << "stderr:\n"
                          << App().Stderr();
    SaveScreenshot(X(), "asked-to-stay");
    ASSERT_TRUE(WaitForInputFocus(*question));
    X().Key(XK_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !X().Viewable(*question); })) << "the question stayed";
    EXPECT_TRUE(X().Viewable(*game)) << "the game window closed though the player stayed";
    EXPECT_TRUE(LauncherHidden()) << "the launcher came back though the player stayed";

    X().RequestClose(*game);
    question = WaitForQuestion(*game);
    ASSERT_TRUE(question) << "the second close asked nothing";
    X().RequestClose(*game);
    ASSERT_TRUE(WaitForInputFocus(*question));
    X().Key(XK_Return);
    ExpectLauncherBack();
    CloseWithButtonAndExpectCleanExit();
    ASSERT_FALSE(HasFailure());
    std::string saved;
    auto again = StartGame("save", &saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(saved, "progress-2") << "beforeunload did not run at each close";
    X().RequestClose(*again);
    ExpectLauncherBack();
    CloseWithButtonAndExpectCleanExit();
}

} // namespace
} // namespace vptest::faults
