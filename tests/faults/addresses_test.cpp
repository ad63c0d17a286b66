// The game address rule end to end, for the few cases that need a real browser:
// where "username" sits in what the browser reports as the address.
#include "faults/launcher_run.h"

namespace vptest::faults {
namespace {

struct AddressCase {
    const char* name;
    // The login page setting: a path on the demo platform, or a whole address.
    const char* login;
    // The game window's title when the launcher hands off; empty when it must not.
    const char* gameTitle;
    // A load report the game window's page makes.
    std::map<std::string, std::string> gameLoad;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginAddress : public LauncherRun, public testing::WithParamInterface<AddressCase> {};

TEST_P(LoginAddress, HandsOffExactlyWhenTheReportedAddressHasUsername) {
    const AddressCase& c = GetParam();
    bool handsOff = *c.gameTitle != '\0';
    std::optional<DefaultPlatform> fallback;
    if (!handsOff)
        fallback.emplace();
    Launch(c.login);
    ASSERT_FALSE(HasFatalFailure());
    if (handsOff) {
        auto game = WaitForGameWindow();
        ASSERT_TRUE(game) << "no game window for " << c.login << "; stderr:\n" << App().Stderr();
        EXPECT_EQ(X().Title(*game), c.gameTitle);
        EXPECT_TRUE(WaitUntil([&] { return Demo().CountReports(c.gameLoad) >= 1; }))
            << "the game window did not load its page";
        EXPECT_TRUE(LauncherHidden());
        SaveScreenshot(X(), "game");
        X().RequestClose(*game);
        ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
            << "closing the game window did not bring the launcher back";
        // A sign-in page whose frame is the game loads again, frame and all: the game
        // stays closed.
        if (std::string(c.login) == "/test/frame.html") {
            ASSERT_TRUE(WaitForLoads("/test/frame.html", 2)) << App().Stderr();
            EXPECT_FALSE(WaitUntil([&] { return !GameWindows().empty(); }, 3s))
                << "the game window opened again by itself";
        }
    } else {
        // The refused address gives way to the default login page; once that has been
        // asked for, a hand-off would have begun.
        if (fallback->Observable()) {
            EXPECT_TRUE(WaitUntil([&] { return fallback->LoginPageOpened(); }, 20s, 100ms))
                << "the launcher did not open the default login page";
        }
        EXPECT_TRUE(LauncherShown()) << "the launcher hid";
        EXPECT_TRUE(GameWindows().empty()) << "a game window opened for " << c.login;
        SaveScreenshot(X(), "launcher");
    }
    CloseWithButtonAndExpectCleanExit();
    // Without the default page's request there was no moment after which a hand-off
    // would have begun: the checks above may have come too early to see one.
    if (fallback && !fallback->Observable())
        GTEST_SKIP() << "not waited for the default login page: " << fallback->WhyNot();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LoginAddress,
    testing::Values(
        // The fragment is part of the address the browser reports.
        AddressCase{"UsernameInTheFragment",
                    "/test/inner.html#username",
                    "Orlandel 127 (F5刷新页面)",
                    {{"type", "load"}, {"page", "/test/inner.html"}, {"framed", "false"}}},
        // A frame's own address counts: the game window opens on the frame's page.
        AddressCase{"UsernameOnlyInAFramesAddress",
                    "/test/frame.html",
                    "Orlandel 127 (F5刷新页面)",
                    {{"type", "load"},
                     {"page", "/test/inner.html"},
                     {"search", "?username=frameuser"},
                     {"framed", "false"}}},
        // Not web addresses: refused as login pages, and never a game.
        AddressCase{"AboutBlankWithUsernameInTheFragment", "about:blank#username", "", {}},
        AddressCase{
            "DataAddressWithUsernameInTheFragment", "data:text/html,<p>hi</p>#username", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
