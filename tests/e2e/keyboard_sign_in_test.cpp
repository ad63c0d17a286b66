// Keyboard first: once the launcher is up, the sign-in page has the keys without a click,
// so that a player types the account name, Tab, the password and Enter and is in the
// game; under openbox and xfwm4, and when another program had the focus at the start.
#include "e2e/fixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vptest::e2e {
namespace {

struct KeyboardCase {
    const char* name;
    WindowManager manager;
    bool anotherWindowFocused;
};

void PrintTo(const KeyboardCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyboardSignIn : public Veilpane, public testing::WithParamInterface<KeyboardCase> {
protected:
    // A window of another program has the focus, and the player has just typed in it (the
    // Enter that started Veilpane from a terminal, say).
    void FocusAnotherWindow() {
        Display* d = X().Raw();
        XWindow other = XCreateSimpleWindow(d, X().Root(), 100, 100, 400, 300, 0, 0, 0xffffff);
        XStoreName(d, other, "another program");
        XSelectInput(d, other, KeyPressMask | KeyReleaseMask);
        XMapWindow(d, other);
        XSync(d, False);
        ASSERT_TRUE(WaitUntil([&] {
            Activate(other);
            return X().ActiveWindow() == other;
        })) << "the window manager did not activate another window";
        ASSERT_TRUE(WaitForInputFocus(other));
        X().Key(XK_Return);
    }

    // One key, once the sign-in page has reported the release of the one before.
    void Type(XKeySym key, const std::string& name) {
        ASSERT_TRUE(TypeIntoLoginPage(key, {}, name))
            << "the sign-in page did not get " << name << "; what it reported:\n"
            << Describe(ReportsOf("/client_login.html"));
    }

    void TypeWord(const std::string& word) {
        for (char c : word)
            ASSERT_NO_FATAL_FAILURE(Type(XStringToKeysym(std::string(1, c).c_str()), {c}));
    }
};

TEST_P(KeyboardSignIn, TheSignInPageHasTheKeysOnceTheLauncherIsUp) {
    const KeyboardCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        StartSession({.windowManager = true, .compositor = true, .manager = c.manager}));
    if (c.anotherWindowFocused) {
        ASSERT_NO_FATAL_FAILURE(FocusAnotherWindow());
    }
    int from = LastSeq() + 1;
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitForReport(
        "/client_login.html", [](const Report& r) { return r.type == "load"; }, from))
        << "the sign-in page did not load; stderr:\n"
        << App().Stderr();
    // Nothing is clicked: the fore window comes up with the keys.
    EXPECT_TRUE(WaitForInputFocus(Fore()))
        << "the keys do not go to the fore window; the active window is "
        << X().ActiveWindow().value_or(0) << ", the launcher's windows:\n"
        << DescribeWindows();

    ASSERT_NO_FATAL_FAILURE(TypeWord("carol"));
    ASSERT_NO_FATAL_FAILURE(Type(XK_Tab, "Tab"));
    ASSERT_NO_FATAL_FAILURE(TypeWord("secret"));
    int loads = Loads("/play");
    X().Key(XK_Return);
    // The platform signs in only with a name and a password: the Tab went to the page.
    auto game = WaitForGameWindow(25s);
    ASSERT_TRUE(game) << "Enter did not sign in; the sign-in page reported:\n"
                      << Describe(ReportsOf("/client_login.html", from));
    EXPECT_EQ(X().Title(*game), kGameTitle);
    EXPECT_TRUE(WaitForLoads("/play", loads + 1)) << "the game page did not load";

    X().RequestClose(*game);
    ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back after the game";
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyboardSignIn,
                         testing::Values(KeyboardCase{"Openbox", WindowManager::Openbox, false},
                                         KeyboardCase{"OpenboxAfterAnotherWindowHadTheFocus",
                                                      WindowManager::Openbox, true},
                                         KeyboardCase{"Xfwm4", WindowManager::Xfwm4, false},
                                         KeyboardCase{"Xfwm4AfterAnotherWindowHadTheFocus",
                                                      WindowManager::Xfwm4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::e2e
