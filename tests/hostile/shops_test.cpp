// A game's shop and payment windows: the program's own windows over the game window,
// signed in as the game is, within the limit of new windows, and gone with the game.
#include "hostile/hostile_run.h"

#include <thread>

namespace vptest::hostile {
namespace {

constexpr const char* kShopTitle = "Veilpane test shop";

class Shops : public HostileRun {
protected:
    // The game page signed in as alice, shown and focused.
    void OpenGame() {
        m_game = OpenGameOn("/test/shop_signin?username=alice");
        ASSERT_TRUE(m_game);
        ASSERT_TRUE(WaitForLoads("/test/shop_game.html", 1));
        ASSERT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *m_game; }))
            << "the game window did not get the focus";
    }
    // Near the outer corner of one of the game page's four buttons, away from the
    // shops in the middle of the screen.
    void ClickGame(int column, int row) {
        Rect g = GeometryOf(*m_game);
        X().Click(g.x + g.width * (column ? 9 : 1) / 10, g.y + g.height * (row ? 9 : 1) / 10);
    }
    std::vector<XWindow> ShopWindows() {
        std::vector<XWindow> shops;
        for (XWindow w : X().WindowsOf(App().Pid())) {
            if (X().Title(w) == kShopTitle && X().Viewable(w))
                shops.push_back(w);
        }
        return shops;
    }

    std::optional<XWindow> m_game;
};

struct ShopCase {
    const char* how;
    int column, row;
};

void PrintTo(const ShopCase& c, std::ostream* os) {
    *os << c.how;
}

class ShopOpens : public Shops, public testing::WithParamInterface<ShopCase> {};

// At the click, 1.5 s after it, or blank under a name and sent on: the game gets a
// window it can use, the shop opens over the full-screen game with the focus and sees
// the player's sign-in, nothing goes to the default browser, and window.close() closes
// the shop alone.
TEST_P(ShopOpens, OverTheGameSignedInAndClosesItself) {
    const ShopCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenGame());
    ClickGame(c.column, c.row);
    auto opened =
        WaitForReport("/test/shop_game.html", [&](const Report& r) { return r.type == "opened"; });
    ASSERT_TRUE(opened) << "the page never got an answer; stderr:\n" << App().Stderr();
    EXPECT_EQ(opened->Get("got"), "true") << "window.open gave no window";
    EXPECT_EQ(opened->Get("focused"), "true") << "the window it gave could not be focused";
    auto shop = WaitForReport("/test/shop_item", [&](const Report& r) {
        return r.type == "shop" && r.Get("via") == c.how;
    });
    ASSERT_TRUE(shop) << "the shop never loaded; stderr:\n" << App().Stderr();
    EXPECT_EQ(shop->Get("player"), "alice") << "the shop does not see the sign-in";
    EXPECT_EQ(shop->Get("opener"), "true");

    ASSERT_TRUE(WaitUntil([&] { return ShopWindows().size() == 1; }))
        << "no shop window shown; windows:\n"
        << DescribeWindows();
    XWindow window = ShopWindows()[0];
    EXPECT_EQ(X().TransientFor(window), m_game);
    EXPECT_TRUE(WaitUntil([&] { return X().ActiveWindow() == window; }))
        << "the shop window does not have the focus";
    Rect area = X().WorkArea();
    Rect at = GeometryOf(window);
    EXPECT_EQ(at.width, std::min(1000 * Scale(), area.width));
    EXPECT_EQ(at.height, std::min(700 * Scale(), area.height));
    // Above the full-screen game: what is on screen in its middle is the shop's.
    Picture screen = SaveScreenshot(X(), std::string("shop-") + c.how);
    EXPECT_EQ(screen.At(at.x + at.width / 2, at.y + at.height / 2), 0xf0c020u)
        << "the shop is not what shows";
    EXPECT_TRUE(Opened().empty()) << ReadFile(m_openedLog);

    X().Click(at.x + at.width / 2, at.y + at.height / 2);
    EXPECT_TRUE(WaitUntil([&] { return ShopWindows().empty(); }))
        << "window.close() left the shop open";
    EXPECT_TRUE(X().Viewable(*m_game));
    EXPECT_EQ(Loads("/test/shop_game.html"), 1) << "the game page was reloaded";
    X().RequestClose(*m_game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << DescribeWindows();
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Ways, ShopOpens,
                         testing::Values(ShopCase{"open", 0, 0}, ShopCase{"later", 1, 0},
                                         ShopCase{"named", 0, 1}),
                         [](const auto& info) { return std::string(info.param.how); });

// A hundred window.open() a click: one window per click, four a minute in all, one line
// per burst; closing the game window takes every shop with it.
TEST_F(Shops, AWindowPerClickAFewAMinuteAndTheyGoWithTheGame) {
    ASSERT_NO_FATAL_FAILURE(OpenGame());
    constexpr int kClicks = 5;
    for (int click = 1; click <= kClicks; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        int seq = LastSeq();
        ClickGame(1, 1);
        auto looped = WaitForReport(
            "/test/shop_game.html", [&](const Report& r) { return r.type == "looped"; }, seq);
        ASSERT_TRUE(looped) << "the page did not see the click";
        size_t expected = std::min(click, 4);
        EXPECT_EQ(looped->Get("got"), click <= 4 ? "1" : "0");
        EXPECT_TRUE(WaitUntil([&] { return ShopWindows().size() >= expected; }))
            << DescribeWindows();
        // Whatever else the click would start has had its time.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(ShopWindows().size(), expected) << DescribeWindows();
    }
    SaveScreenshot(X(), "shops");
    std::string err = App().Stderr();
    int lines = CountLines(err, "ignored the new window");
    EXPECT_GE(lines, 1) << err;
    EXPECT_LE(lines, kClicks) << err;
    EXPECT_TRUE(Opened().empty()) << ReadFile(m_openedLog);

    X().RequestClose(*m_game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); })) << DescribeWindows();
    EXPECT_TRUE(ShopWindows().empty()) << "shops outlived the game:\n" << DescribeWindows();
    EXPECT_EQ(X().WindowsOf(App().Pid()).size(), 2u) << DescribeWindows();
    CloseWithButtonAndExpectCleanExit();
}

} // namespace
} // namespace vptest::hostile
