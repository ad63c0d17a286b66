// The launcher as a player meets it: the real binary, its login page, its buttons, its
// skin and its settings.
#include "e2e/fixture.h"
#include "support/skin.h"
#include "support/strip.h"

#include <X11/keysym.h>

#include <sstream>
#include <thread>

namespace vptest::e2e {
namespace {

// What the screen shows for a skin pixel with nothing of the fore window over it.
uint32_t SkinOnScreen(int x, int y) {
    return SkinImage::Over(Skin().At(x, y), XSession::kRootColour);
}

class Launcher : public Veilpane {};

// Launches one after another in one session: the fore window, with the login page and
// the buttons, must land over the back window every time.
TEST_F(Launcher, OpensWithTheForeWindowExactlyOverTheBackEveryTime) {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    constexpr int kLaunches = 20;
    for (int i = 1; i <= kLaunches; ++i) {
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_TRUE(
            WaitForReport("/client_login.html", [](const Report& r) { return r.type == "load"; }));
        if (!ForeOverBack(5s)) {
            SaveScreenshot(X(), "launch-" + std::to_string(i));
            FAIL() << "launch " << i << " of " << kLaunches
                   << ": the fore window did not open over the back window, so the login "
                      "page and the buttons are away from the skin; the windows:\n"
                   << DescribeWindows();
        }
        X().RequestClose(Back());
        ASSERT_NO_FATAL_FAILURE(ExpectCleanExit());
        Demo().ClearReports();
    }
}

// ----------------------------------------------------------------------------
// The login browser's place, and what the launcher strips from the page.

struct DesktopCase {
    const char* name;
    bool compositor;
};

void PrintTo(const DesktopCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherBrowser : public Veilpane, public testing::WithParamInterface<DesktopCase> {};

// A tall page with a red body border and default scroll bars: only the launcher's
// changes to the page keep them off screen.
TEST_P(LauncherBrowser, CoversExactlyItsRectWithoutScrollBarOrBorder) {
    ASSERT_TRUE(Skin().Loaded());
    StartSession({.windowManager = true, .compositor = GetParam().compositor});
    Dirs().SetLoginUrl(Demo().Url("/test/tall.html"));
    ASSERT_NO_FATAL_FAILURE(LaunchWithForeOverBack("/test/tall.html"));
    Rect g = GeometryOf(Back());
    const Rect& b = kBrowserRect;

    struct Finding {
        std::string what;
        int x, y;
        uint32_t colour;
    };
    auto inspect = [&](const Picture& screen) {
        std::vector<Finding> wrong;
        auto at = [&](int x, int y) { return screen.At(g.x + x, g.y + y); };
        auto light = [](uint32_t c) {
            return ((c >> 16) & 0xFF) >= 0xB0 && ((c >> 8) & 0xFF) >= 0xB0 && (c & 0xFF) >= 0xB0;
        };
        // The page's first and last rows and columns are the browser's; one pixel
        // further out is the skin.
        for (int y = b.y + 10; y < b.y + b.height - 10; y += 37) {
            for (int x : {b.x, b.x + b.width - 1})
                if (!light(at(x, y)))
                    wrong.push_back({"no page at the browser's edge", x, y, at(x, y)});
            for (int x : {b.x - 1, b.x + b.width})
                if (ColourDistance(at(x, y), SkinOnScreen(x, y)) > 3)
                    wrong.push_back({"no skin just outside the browser", x, y, at(x, y)});
        }
        for (int x = b.x + 10; x < b.x + b.width - 10; x += 53) {
            for (int y : {b.y, b.y + b.height - 1})
                if (!light(at(x, y)))
                    wrong.push_back({"no page at the browser's edge", x, y, at(x, y)});
            for (int y : {b.y - 1, b.y + b.height})
                if (ColourDistance(at(x, y), SkinOnScreen(x, y)) > 3)
                    wrong.push_back({"no skin just outside the browser", x, y, at(x, y)});
        }
        for (int y = b.y; y < b.y + b.height; ++y) {
            for (int x = b.x; x < b.x + b.width; ++x) {
                uint32_t c = at(x, y);
                if (((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90) {
                    wrong.push_back({"red of the body border", x, y, c});
                    y = b.y + b.height;
                    break;
                }
            }
        }
        // The page's background changes only from top to bottom: a scroll bar shows as
        // right-hand columns unlike the rest of their row. The text is at the top left.
        for (int y = b.y + 60; y < b.y + b.height; y += 5) {
            uint32_t row = at(b.x + 400, y);
            for (int x = b.x + b.width - 20; x < b.x + b.width; ++x)
                if (ColourDistance(at(x, y), row) > 6) {
                    wrong.push_back({"a scroll bar at the right", x, y, at(x, y)});
                    y = b.y + b.height;
                    break;
                }
        }
        return wrong;
    };

    Picture screen;
    std::vector<Finding> wrong;
    WaitUntil([&] {
        screen = X().Capture();
        wrong = inspect(screen);
        return wrong.empty();
    });
    SaveScreenshot(X());
    std::ostringstream text;
    for (size_t i = 0; i < wrong.size() && i < 12; ++i)
        text << "  " << wrong[i].what << " at skin " << wrong[i].x << "," << wrong[i].y << ": "
             << ColourToString(wrong[i].colour) << "\n";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " findings:\n" << text.str();
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Desktops, LauncherBrowser,
                         testing::Values(DesktopCase{"Composited", true},
                                         DesktopCase{"NotComposited", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// The buttons: their place, their frames and what they do.

struct ButtonCase {
    const char* name;
    Rect rect;
    const char* strip;
};

void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherButton : public Veilpane, public testing::WithParamInterface<ButtonCase> {
protected:
    // Waits for the strip frame (1 to 4) exactly at the button's place.
    void ExpectFrame(int expected, const char* when) {
        const ButtonCase& c = GetParam();
        Strip strip(c.strip);
        Point origin = OnSkin({c.rect.x, c.rect.y});
        Picture screen;
        int shown = 0;
        WaitUntil([&] {
            screen = X().Capture();
            shown = ShownOpaqueFrame(screen, origin.x, origin.y, strip);
            return shown == expected;
        });
        if (shown != expected) {
            SaveScreenshot(X(), when);
            ADD_FAILURE() << when << ": expected frame " << expected << " at " << ToString(c.rect)
                          << ", the screen shows "
                          << (shown == 0 ? std::string("no frame of the strip")
                                         : "frame " + std::to_string(shown));
        }
    }

    // Pointer away, over the button, pressed on it: normal, hover and pressed frames
    // exactly at the button's place. Leaves the button held.
    void HoverAndPress() {
        const ButtonCase& c = GetParam();
        Strip strip(c.strip);
        ASSERT_EQ(strip.FrameWidth(), c.rect.width) << c.strip;
        ASSERT_EQ(strip.Height(), c.rect.height) << c.strip;
        Point away = OnSkin({c.rect.x - 40, c.rect.y + 200});
        X().MovePointer(away.x, away.y);
        ExpectFrame(1, "pointer-away");
        Point centre = OnSkin(CentreOf(c.rect));
        X().MovePointer(centre.x, centre.y);
        X().MovePointer(centre.x + 1, centre.y);
        ExpectFrame(2, "hover");
        X().PressButton();
        ExpectFrame(3, "pressed");
        SaveScreenshot(X(), "pressed");
    }
};

TEST_P(LauncherButton, ShowsItsFramesAndActsOnRelease) {
    ASSERT_NO_FATAL_FAILURE(StartAtLoginPage());
    ASSERT_NO_FATAL_FAILURE(HoverAndPress());
    X().ReleaseButton();
    if (GetParam().rect == kCloseRect) {
        ExpectCleanExit();
        return;
    }

    // Minimize: both windows go, the back one as iconified.
    ASSERT_TRUE(WaitUntil([&] { return !X().Viewable(Back()) && !X().Viewable(Fore()); }))
        << "back mapped " << X().Viewable(Back()) << ", fore mapped " << X().Viewable(Fore());
    EXPECT_TRUE(WaitUntil([&] { return Has(X().NetWmState(Back()), "_NET_WM_STATE_HIDDEN"); }))
        << "back window state " << Describe(X().NetWmState(Back()));
    EXPECT_TRUE(App().Running());

    // Restored as a taskbar does it: the fore window comes back exactly over the back one.
    Activate(Back());
    EXPECT_TRUE(WaitForLauncherShown())
        << "back " << ToString(GeometryOf(Back())) << " mapped " << X().Viewable(Back())
        << ", fore " << ToString(GeometryOf(Fore())) << " mapped " << X().Viewable(Fore());
    EXPECT_FALSE(Has(X().NetWmState(Back()), "_NET_WM_STATE_HIDDEN"));
    // And on top of it: the button shows its own frame again, not the skin below.
    Strip strip(GetParam().strip);
    Point origin = OnSkin({GetParam().rect.x, GetParam().rect.y});
    EXPECT_TRUE(WaitUntil([&] {
        return ShownOpaqueFrame(X().Capture(), origin.x, origin.y, strip) > 0;
    })) << "no button frame where the minimize button should be after the restore";
    SaveScreenshot(X(), "restored");
    CloseWithButtonAndExpectCleanExit();
}

// A pen, a remote desktop or a warp sends one motion and then nothing while the pointer
// rests on the button, wherever the pointer was before.
TEST_P(LauncherButton, ShowsItsHoverFrameAfterOneMotionOntoIt) {
    ASSERT_NO_FATAL_FAILURE(StartAtLoginPage());
    Rect back = GeometryOf(Back());
    struct Start {
        const char* name;
        Point at;
    };
    const Start starts[] = {
        {"outside-the-window", {back.x / 2, back.y / 2}},
        {"on-the-login-page", OnLoginPage({400, 300})},
        {"on-the-skin", OnSkin({300, 400})},
    };
    Point centre = OnSkin(CentreOf(GetParam().rect));
    for (const Start& start : starts) {
        SCOPED_TRACE(std::string("from the pointer ") + start.name);
        X().MovePointer(start.at.x, start.at.y);
        ExpectFrame(1, start.name);
        X().MovePointer(centre.x, centre.y);
        ExpectFrame(2, (std::string("hover-after-one-motion-from-") + start.name).c_str());
    }
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Buttons, LauncherButton,
                         testing::Values(ButtonCase{"Minimize", kMinimizeRect, "minimize.png"},
                                         ButtonCase{"Close", kCloseRect, "close.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// Keys typed into the login page.

TEST_F(Launcher, TypedKeysIncludingEnterAndEscapeReachTheLoginPage) {
    ASSERT_NO_FATAL_FAILURE(StartAtLoginPage());
    int from = LastSeq() + 1;
    FocusLoginField(kNameField);
    TypeText("hello");
    for (const char* key : {"h", "e", "l", "o"})
        EXPECT_TRUE(WaitForKeyDown("/client_login.html", key, from))
            << "no keydown " << key << "; reports:\n"
            << Describe(ReportsOf("", from));

    // Escape would cancel and Enter confirm a dialog: here both belong to the page.
    X().Key(XK_Escape);
    EXPECT_TRUE(WaitForKeyDown("/client_login.html", "Escape", from))
        << Describe(ReportsOf("", from));
    X().Key(XK_Return);
    EXPECT_TRUE(WaitForKeyDown("/client_login.html", "Enter", from))
        << Describe(ReportsOf("", from));

    // Nothing closes later either.
    EXPECT_FALSE(WaitUntil([&] { return !App().Running(); }, 3s)) << "the launcher ended; stderr:\n"
                                                                  << App().Stderr();
    EXPECT_TRUE(X().Viewable(Back()) && X().Viewable(Fore()));
    SaveScreenshot(X());
    CloseWithButtonAndExpectCleanExit();
}

// ----------------------------------------------------------------------------
// Dragging by the skin.

TEST_F(Launcher, PressOnTheSkinDragsBothWindowsTogetherLive) {
    ASSERT_TRUE(Skin().Loaded());
    ASSERT_NO_FATAL_FAILURE(StartAtLoginPage());
    auto opaque = Skin().Sample([](uint8_t a) { return a == 255; }, 9);
    ASSERT_FALSE(opaque.empty());
    const SkinPixel& at = opaque[opaque.size() / 2];
    Drag({at.x, at.y}, -180, 110);
    SaveScreenshot(X(), "dragged");
    // The browser came along: it still takes keys.
    int seq = LastSeq() + 1;
    FocusLoginField(kNameField);
    TypeText("q");
    EXPECT_TRUE(WaitForKeyDown("/client_login.html", "q", seq)) << Describe(ReportsOf("", seq));
    CloseWithButtonAndExpectCleanExit();
}

} // namespace
} // namespace vptest::e2e
