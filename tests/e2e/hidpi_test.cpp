// Desktops with a larger text DPI: the pages keep the CSS sizes they were laid out
// for, and a player signs in as on any other desktop.
#include "e2e/fixture.h"

#include <X11/keysym.h>

namespace vptest::e2e {
namespace {

class TextDpi : public Veilpane, public testing::WithParamInterface<int> {};

TEST_P(TextDpi, SignInPageKeepsItsCssSizeAndASignInByRealInputOpensTheGame) {
    ASSERT_NO_FATAL_FAILURE(
        StartAtLoginPage({.windowManager = true, .compositor = true, .xftDpi = GetParam()}));
    auto load =
        WaitForReport("/client_login.html", [](const Report& r) { return r.type == "load"; });
    ASSERT_TRUE(load);
    EXPECT_EQ(load->Get("innerWidth"), "540");
    EXPECT_EQ(load->Get("innerHeight"), "360");
    EXPECT_EQ(load->Get("devicePixelRatio"), "1");

    int from = LastSeq() + 1;
    FillLoginField(kNameField, "alice");
    FillLoginField(kPasswordField, "secret");
    SaveScreenshot(X(), "launcher");
    Point signIn = OnLoginPage(kSignInButton);
    X().Click(signIn.x, signIn.y);
    auto game = WaitForGameWindow(25s);
    ASSERT_TRUE(game) << "reports:\n" << Describe(ReportsOf("", from));
    // The game page too lays out in as many CSS pixels as its window has.
    std::optional<Report> fitted;
    Rect client;
    EXPECT_TRUE(WaitUntil(
        [&] {
            client = GeometryOf(*game);
            for (const Report& r : ReportsOf("/play", from))
                if (r.type == "load" || r.type == "resize")
                    fitted = r;
            return fitted && fitted->Get("innerWidth") == std::to_string(client.width) &&
                   fitted->Get("innerHeight") == std::to_string(client.height);
        },
        15s, 100ms))
        << "the game window's client area is " << ToString(client) << "; the page reported:\n"
        << Describe(ReportsOf("/play", from));
    X().RequestClose(*game);
    ASSERT_TRUE(WaitForLauncherShown());
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Desktops, TextDpi, testing::Values(96, 144, 192),
                         [](const auto& info) { return "XftDpi" + std::to_string(info.param); });

} // namespace
} // namespace vptest::e2e
