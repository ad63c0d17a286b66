// The launcher's back window as a player meets it: the real binary under Xvfb, with
// openbox and xcompmgr where a test needs them, inspected through X and driven by XTest.
#include "support/skin.h"
#include "support/veilpane_run.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

namespace vptest {
namespace {

// One run of the launcher on an X server of its own, pointed at its own demo platform.
class LauncherTest : public VeilpaneRun {
protected:
    // Callers wrap this in ASSERT_NO_FATAL_FAILURE, since a failed ASSERT in a helper only leaves
    // the helper and the test would go on without a launcher. The order matters: the session, then
    // the panel, then the login address, and the launcher last, so that it starts in the
    // surroundings the test describes.
    void Start(XSessionOptions options, int panelHeight = 0) {
        ASSERT_NO_FATAL_FAILURE(StartSession(options));
        if (panelHeight > 0) {
            X().CreateTopPanel(panelHeight);
            // The reservation has to be in place before the launcher starts, or it could centre
            // itself on the whole screen. With a panel of 48 the work area must begin at y 48.
            // Only a window manager reserves the space, so a height above 0 needs one.
            ASSERT_TRUE(WaitUntil([&] { return X().WorkArea().y == panelHeight; }))
                << "the window manager did not reserve the panel: " << ToString(X().WorkArea());
        }
        m_dirs.SetLoginUrl(m_demo->Url("/client_login.html"));
        ASSERT_NO_FATAL_FAILURE(Launch());
        if (!WaitForSkinOnScreen()) {
            SaveScreenshot(X(), "not-ready");
            FAIL() << "the skin did not show on screen; the launcher's windows:\n"
                   << DescribeWindows();
        }
    }

    // Painted and shaped: a few opaque points show the skin, transparent ones the desktop.
    bool WaitForSkinOnScreen() {
        // The skin's corner is worked out again on each poll, so a window that is still being
        // placed is followed to where it ends up.
        return WaitUntil([&] { return SkinOnScreen(X(), OnSkin({0, 0})); });
    }

    // Asked from the server on each call: two calls may differ while the window moves, so a test
    // that needs one fixed place keeps a copy.
    Rect Geometry() { return GeometryOf(Back()); }

    // A fully opaque skin point well away from the edges and the controls.
    SkinPixel OpaquePoint() {
        // The middle of the sample is taken below: of nine points, the one at index 4.
        auto points = Skin().Sample([](uint8_t a) { return a == 255; }, 9);
        EXPECT_FALSE(points.empty()) << "the skin has no opaque area outside the controls";
        // The EXPECT above records the failure but does not return, so an empty sample must not be
        // indexed here.
        return points.empty() ? SkinPixel{} : points[points.size() / 2];
    }

    bool WaitForGeometry(const Rect& expected) {
        return WaitUntil([&] { return Geometry() == expected; });
    }
};

// ----------------------------------------------------------------------------
// Where the window is and what it says about itself.

struct PlacementCase {
    const char* name;
    bool windowManager;
    // Zero means no panel; a positive height goes with windowManager set, as Start waits for the
    // work area to shrink.
    int panelHeight;
    // GoogleTest finds this by argument lookup and shows the case by its name in messages, not as
    // a dump of its bytes.
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherPlacement : public LauncherTest, public testing::WithParamInterface<PlacementCase> {};

// The expected place is worked out from the work area the server reports, not from the screen. For
// a skin 682 high in a work area that starts at y 48 and is 952 high, the top is 48 + (952 - 682)
// / 2 = 183. Integer division drops the half pixel of an odd remainder, and the launcher has to
// round the same way.
TEST_P(LauncherPlacement, IsTheSkinsSizeCentredOnTheWorkArea) {
    ASSERT_NO_FATAL_FAILURE(
        Start({.windowManager = GetParam().windowManager}, GetParam().panelHeight));
    Rect area = X().WorkArea();
    Rect expected{area.x + (area.width - kSkinWidth) / 2, area.y + (area.height - kSkinHeight) / 2,
                  kSkinWidth, kSkinHeight};
    EXPECT_TRUE(WaitForGeometry(expected))
        << "expected " << ToString(expected) << " in the work area " << ToString(area)
        << ", the window is " << ToString(Geometry());
    EXPECT_TRUE(X().Viewable(Back()));
    // The fore window, which carries the controls, lies exactly over it.
    EXPECT_TRUE(WaitUntil([&] {
        // One visible window out of place fails the poll; hidden ones are not compared. The size
        // check after the loop keeps a back window on its own from passing.
        for (XWindow w : X().WindowsOf(App().Pid())) {
            if (X().Viewable(w) && X().Geometry(w) != Geometry())
                return false;
        }
        return X().WindowsOf(App().Pid()).size() >= 2;
    })) << "the launcher's windows are not over each other:\n"
        << DescribeWindows();
    SaveScreenshot(X());
}

// The last argument makes the case name the end of the test's name, as in
// Desktops/LauncherPlacement.IsTheSkinsSizeCentredOnTheWorkArea/Openbox. Names must therefore be
// unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Desktops, LauncherPlacement,
                         testing::Values(PlacementCase{"Openbox", true, 0},
                                         PlacementCase{"OpenboxWithPanel", true, 48},
                                         PlacementCase{"BareServer", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherTest, OnlyTheBackWindowShowsInTheTaskbarWithTitleClassAndIcon) {
    ASSERT_NO_FATAL_FAILURE(Start({.windowManager = true}));
    // The window manager writes _NET_WM_STATE once it manages a window; the fore window
    // is owned by the back window and stays out of the taskbar.
    std::vector<XWindow> inTaskbar;
    ASSERT_TRUE(WaitUntil([&] {
        // Without this, windows seen on an earlier poll would pile up and the count could never
        // come back to one.
        inTaskbar.clear();
        for (XWindow w : X().WindowsOf(App().Pid())) {
            std::vector<std::string> state = X().NetWmState(w);
            if (X().Viewable(w) &&
                std::count(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR") == 0)
                inTaskbar.push_back(w);
        }
        // Until the window manager has written its states, the fore window counts as well and the
        // list holds two, so the test waits for exactly the back window.
        return inTaskbar.size() == 1 && inTaskbar[0] == Back();
    })) << inTaskbar.size()
        << " windows of the launcher in the taskbar";
    EXPECT_EQ(X().Title(Back()), kLauncherTitle);
    // WM_CLASS holds two strings, the instance name and then the class name.
    EXPECT_EQ(X().WmClass(Back()), (std::vector<std::string>{"veilpane", "Veilpane"}));

    // Task switchers and title bars pick the size they show: each size once.
    std::vector<int> sizes;
    for (const IconSize& icon : X().Icons(Back())) {
        EXPECT_EQ(icon.width, icon.height);
        sizes.push_back(icon.width);
    }
    // Sorted so that the order of the icons in the property does not matter. A size given twice
    // still fails, as the list would then have five entries.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256})) << "the sizes in _NET_WM_ICON";

    std::vector<std::string> state = X().NetWmState(Back());
    for (const char* unwanted : {"_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"})
        EXPECT_EQ(std::count(state.begin(), state.end(), unwanted), 0)
            << unwanted << " in " << Describe(state);
}

// ----------------------------------------------------------------------------
// The skin's alpha on screen.

struct SkinCase {
    const char* name;
    bool compositor;
    friend void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherSkin : public LauncherTest, public testing::WithParamInterface<SkinCase> {};

struct Mismatches {
    int count = 0;
    std::ostringstream first;
    void Add(const SkinPixel& p, uint32_t expected, uint32_t actual) {
        // Every mismatch is counted but only the first eight are described: 300 wrong points give
        // a count of 300 and eight lines.
        if (count++ < 8)
            first << "  skin " << p.x << "," << p.y << " alpha " << int(p.alpha) << ": expected "
                  << ColourToString(expected) << ", screen " << ColourToString(actual) << "\n";
    }
};

// Translucent points are compared only with a compositor. Without one nothing blends the window
// with what lies below, so there is no single right colour to expect for them.
TEST_P(LauncherSkin, TransparentPointsShowTheDesktopAndOpaqueOnesTheSkin) {
    // The largest ColourDistance that still passes: 3 is accepted, 4 is a mismatch. It leaves room
    // for rounding.
    constexpr int kTolerance = 3;
    const bool composited = GetParam().compositor;
    ASSERT_NO_FATAL_FAILURE(Start({.windowManager = true, .compositor = composited}));
    // Confirms that the session is what the case claims, or the composited run could pass or fail
    // for the wrong reason.
    ASSERT_EQ(X().HasCompositor(), composited);
    Rect g = Geometry();

    auto transparent = Skin().Sample([](uint8_t a) { return a == 0; }, 300);
    auto opaque = Skin().Sample([](uint8_t a) { return a == 255; }, 300);
    auto translucent = Skin().Sample([](uint8_t a) { return a > 0 && a < 255; }, 100);
    // With no points the checks below would find no mismatches and pass, so each kind compared
    // needs at least 20.
    ASSERT_GE(transparent.size(), 20u) << "too few transparent skin points to sample";
    ASSERT_GE(opaque.size(), 20u) << "too few opaque skin points to sample";
    if (composited) {
        ASSERT_GE(translucent.size(), 20u) << "too few translucent skin points to sample";
    }

    // Adds the window's corner to each skin point to find its screen pixel, and compares that with
    // the colour the given function expects. Each call returns a fresh count, so the three checks
    // do not add up.
    auto check = [&](const Picture& screen, const std::vector<SkinPixel>& points,
                     const std::function<uint32_t(const SkinPixel&)>& expected) {
        auto m = std::make_shared<Mismatches>();
        for (const SkinPixel& p : points) {
            uint32_t actual = screen.At(g.x + p.x, g.y + p.y);
            if (ColourDistance(actual, expected(p)) > kTolerance)
                m->Add(p, expected(p), actual);
        }
        return m;
    };
    auto desktop = [](const SkinPixel&) { return XSession::kRootColour; };
    // At alpha 255 the premultiplied colour is the plain colour, so it can be compared with the
    // screen directly.
    auto skin = [](const SkinPixel& p) { return p.premultiplied; };
    auto blended = [](const SkinPixel& p) { return SkinImage::Over(p, XSession::kRootColour); };

    // One picture serves all the checks, so they judge the same moment.
    Picture screen = SaveScreenshot(X());

    auto wrong = check(screen, opaque, skin);
    EXPECT_EQ(wrong->count, 0) << wrong->count << " of " << opaque.size()
                               << " opaque points do not show the skin:\n"
                               << wrong->first.str();
    wrong = check(screen, transparent, desktop);
    EXPECT_EQ(wrong->count, 0) << wrong->count << " of " << transparent.size()
                               << " transparent points do not show the desktop:\n"
                               << wrong->first.str();
    if (composited) {
        wrong = check(screen, translucent, blended);
        EXPECT_EQ(wrong->count, 0) << wrong->count << " of " << translucent.size()
                                   << " translucent points are not blended with the desktop:\n"
                                   << wrong->first.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, LauncherSkin,
                         testing::Values(SkinCase{"Composited", true},
                                         SkinCase{"NotComposited", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// Dragging by the skin.

class LauncherDrag : public LauncherTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(LauncherDrag, PressOnTheSkinMovesTheWindowByExactlyTheDrag) {
    ASSERT_NO_FATAL_FAILURE(Start({.windowManager = GetParam().windowManager}));
    Rect start = Geometry();
    ASSERT_TRUE(WaitForGeometry(start));

    // A press where the skin is transparent reaches what lies below, not the launcher;
    // had it dragged the window, the next drag would start from the wrong place.
    auto transparent = Skin().Sample([](uint8_t a) { return a == 0; }, 9);
    // An empty sample would make the index below invalid, and the press on a transparent point
    // would go untested.
    ASSERT_FALSE(transparent.empty());
    Drag({transparent[transparent.size() / 2].x, transparent[transparent.size() / 2].y}, 100, 50,
         false);

    SkinPixel opaque = OpaquePoint();
    // Each drag starts where the last one left the window. After -150,90 and then 120,-40 it
    // stands at -30,50 from its first place.
    Drag({opaque.x, opaque.y}, -150, 90);

    // Faint pixels belong to the window too: any alpha above 0 takes the press.
    auto faint = Skin().Sample([](uint8_t a) { return a > 0 && a < 100; }, 9);
    // A skin without pixels of alpha 1 to 99 still gets its second drag, from the opaque point.
    if (!faint.empty())
        Drag({faint[faint.size() / 2].x, faint[faint.size() / 2].y}, 120, -40);
    else
        Drag({opaque.x, opaque.y}, 120, -40);
    SaveScreenshot(X());
}

INSTANTIATE_TEST_SUITE_P(Desktops, LauncherDrag,
                         testing::Values(PlacementCase{"Openbox", true, 0},
                                         PlacementCase{"BareServer", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------
// Closing, and starting without a display.

struct CloseCase {
    const char* name;
    bool windowManager;
    // Receives the X connection, the back window and the screen position of an opaque skin point;
    // each way of closing uses what it needs.
    std::function<void(XClient&, XWindow, Point)> close;
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherClose : public LauncherTest, public testing::WithParamInterface<CloseCase> {};

bool Focused(XClient& x, XWindow w) {
    // A bare server has no window manager to publish an active window, so there is nothing to wait
    // for and the answer is yes.
    return !x.HasWindowManager() || WaitUntil([&] { return x.ActiveWindow() == w; });
}

// The launcher has the focus: its back window, or the fore window over it, as at start.
bool LauncherFocused(XClient& x, XWindow back) {
    // No window may be active for a moment while the focus changes, so an empty answer is polled
    // again.
    return WaitUntil([&] {
        std::optional<XWindow> active = x.ActiveWindow();
        return active && (*active == back || x.TransientFor(*active) == back);
    });
}

TEST_P(LauncherClose, EndsTheProcessWithCodeZeroAndLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(Start({.windowManager = GetParam().windowManager}));
    // The login page is up, so the browser's helper processes run: their going is checked below.
    ASSERT_TRUE(WaitUntil([&] { return m_demo->GetCount("/client_login.html") > 0; }))
        << "the login page was never fetched";
    // Without a helper seen running first, the later check that none is left would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return !App().Descendants().empty(); }))
        << "the launcher started no helper processes";
    SaveScreenshot(X());
    SkinPixel opaque = OpaquePoint();
    GetParam().close(X(), Back(), OnSkin({opaque.x, opaque.y}));

    auto code = App().WaitForExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running after the close; stderr:\n" << App().Stderr();
    EXPECT_EQ(*code, 0) << App().Stderr();
    EXPECT_FALSE(X().FindByPid(App().Pid()).has_value());
    std::vector<pid_t> left = App().WaitForNoDescendants(10s);
    EXPECT_TRUE(left.empty()) << "left running:\n" << DescribeProcesses(left);
    std::string err = App().Stderr();
    // CRITICAL marks GLib's own complaints and "veilpane:" the launcher's; a normal close prints
    // neither.
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("veilpane:"), std::string::npos) << err;
}

void ClickAndFocus(XClient& x, XWindow w, Point p) {
    x.Click(p.x, p.y);
    EXPECT_TRUE(Focused(x, w)) << "a click on the skin did not focus the launcher";
}

INSTANTIATE_TEST_SUITE_P(Ways, LauncherClose,
                         testing::Values(CloseCase{"WindowManagerClose", true,
                                                   [](XClient& x, XWindow w, Point) {
                                                       x.RequestClose(w);
                                                   }},
                                         CloseCase{"AltF4WithOpenbox", true,
                                                   [](XClient& x, XWindow w, Point) {
                                                       EXPECT_TRUE(LauncherFocused(x, w));
                                                       x.Key(XK_F4, {XK_Alt_L});
                                                   }},
                                         CloseCase{"AltF4OnABareServer", false,
                                                   [](XClient& x, XWindow, Point p) {
                                                       // With no window manager to assign the focus, X by
                                                       // default sends keys to the window under the
                                                       // pointer, so the pointer goes over the skin first.
                                                       x.MovePointer(p.x, p.y);
                                                       x.Key(XK_F4, {XK_Alt_L});
                                                   }},
                                         CloseCase{"EscapeAfterAClickOnTheSkin", true,
                                                   [](XClient& x, XWindow w, Point p) {
                                                       ClickAndFocus(x, w, p);
                                                       x.Key(XK_Escape);
                                                   }},
                                         CloseCase{"EnterAfterAClickOnTheSkin", true,
                                                   [](XClient& x, XWindow w, Point p) {
                                                       ClickAndFocus(x, w, p);
                                                       x.Key(XK_Return);
                                                   }},
                                         CloseCase{"EscapeOnABareServer", false,
                                                   [](XClient& x, XWindow w, Point p) {
                                                       ClickAndFocus(x, w, p);
                                                       x.Key(XK_Escape);
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoDisplayCase {
    const char* name;
    // No value removes the variable from the environment, which differs from setting it to an
    // empty string.
    std::optional<std::string> display;
    const char* mentioned;
    friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }
};

class LauncherWithoutDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(LauncherWithoutDisplay, SaysSoInOneLineAndExitsWithCodeOne) {
    UserDirs dirs;
    // The Wayland and backend variables are removed so that GTK cannot find another display on the
    // machine running the tests. NO_AT_BRIDGE keeps the accessibility bridge from adding warnings
    // to stderr, where one line is expected, and the directories keep the user's own settings out.
    Environment env = {{"DISPLAY", GetParam().display},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"GDK_BACKEND", std::nullopt},
                       {"NO_AT_BRIDGE", "1"},
                       {"XDG_CONFIG_HOME", dirs.ConfigHome().string()},
                       {"XDG_RUNTIME_DIR", dirs.RuntimeDir().string()}};
    Process app({VEILPANE_BINARY}, env);
    auto code = app.WaitForExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running without a display";
    EXPECT_EQ(*code, 1);
    std::string err = app.Stderr();
    // Together with the next check this means one complete line: a second, unfinished line would
    // leave the count at 1 but not end in a newline.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    EXPECT_NE(err.find(GetParam().mentioned), std::string::npos) << err;
    EXPECT_TRUE(app.WaitForNoDescendants(10s).empty());
}

// An unreachable display must be named in the message; with none set, the message must name the
// variable.
INSTANTIATE_TEST_SUITE_P(Displays, LauncherWithoutDisplay,
                         testing::Values(NoDisplayCase{"Unreachable", ":99999", ":99999"},
                                         NoDisplayCase{"Unset", std::nullopt, "DISPLAY"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest
