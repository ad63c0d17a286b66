// Desktops with a larger text DPI or a window scale: the launcher covers the skin at the
// desktop's scale, its outline stays exact to the pixel, the pages keep the CSS sizes
// they were laid out for, and a player signs in as on any other desktop.
#include "e2e/fixture.h"
#include "support/skin.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <algorithm>

namespace vptest::e2e {
namespace {

// Which pixels of the window take the pointer (ShapeInput) or show (ShapeBounding), as X
// has them.
std::vector<bool> Shape(XClient& x, XWindow w, int kind, int width, int height) {
    std::vector<bool> inside(size_t(width) * size_t(height), false);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(x.Raw(), w, kind, &count, &ordering);
    for (int i = 0; i < count; ++i) {
        for (int py = std::max(0, int(rects[i].y));
             py < std::min(height, rects[i].y + int(rects[i].height)); ++py)
            for (int px = std::max(0, int(rects[i].x));
                 px < std::min(width, rects[i].x + int(rects[i].width)); ++px)
                inside[size_t(py) * size_t(width) + size_t(px)] = true;
    }
    if (rects)
        XFree(rects);
    return inside;
}

// The first pixel where the shape and what it should be differ, for failure messages.
std::string FirstDifference(const std::vector<bool>& shape,
                            const std::function<bool(int, int)>& expected, int width, int height,
                            int* count) {
    std::string first;
    *count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shape[size_t(y) * size_t(width) + size_t(x)] != expected(x, y) && ++*count == 1)
                first = std::to_string(x) + "," + std::to_string(y);
    return first;
}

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
    auto game = SignInWithTheButton();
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
    // The player's zoom comes on top: one step in lays the page out 110 % larger.
    ASSERT_TRUE(WaitUntil([&] { return X().ActiveWindow() == *game; }));
    X().Key(XK_equal, {XK_Control_L});
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const Report& r : ReportsOf("/play", from))
                if (r.type == "load" || r.type == "resize")
                    fitted = r;
            return std::abs(std::atoi(fitted->Get("innerWidth").c_str()) - client.width / 1.1) <=
                   1.5;
        },
        15s, 100ms))
        << "after Ctrl+= the page reported:\n"
        << Describe(ReportsOf("/play", from));
    X().RequestClose(*game);
    ASSERT_TRUE(WaitForLauncherShown());
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Desktops, TextDpi, testing::Values(96, 144, 192),
                         [](const auto& info) { return "XftDpi" + std::to_string(info.param); });

} // namespace
} // namespace vptest::e2e

namespace vptest::e2e {
namespace {

struct DesktopCase {
    const char* name;
    int width, height, scale, xftDpi;
    bool scaleInXSettings = false;
    bool compositor = true;
};

void PrintTo(const DesktopCase& c, std::ostream* os) {
    *os << c.name;
}

// Whether a page's size in CSS pixels covers this many screen pixels at the scale, give
// or take the one screen pixel that an odd size leaves over.
bool Covers(const std::string& css, int pixels, int scale) {
    return !css.empty() && std::abs(std::stoi(css) * scale - pixels) < scale;
}

class ScaledDesktop : public Veilpane, public testing::WithParamInterface<DesktopCase> {
protected:
    void Start() {
        const DesktopCase& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(StartAtLoginPage({.windowManager = true,
                                                  .compositor = c.compositor,
                                                  .width = c.width,
                                                  .height = c.height,
                                                  .xftDpi = c.xftDpi,
                                                  .scale = c.scale,
                                                  .scaleInXSettings = c.scaleInXSettings}));
    }
    // The skin as drawn for this scale.
    SkinImage Skin() const {
        std::string path = std::string(VEILPANE_SOURCE_DIR) + "/res/png/skin";
        if (Scale() != 1)
            path.append("@").append(std::to_string(Scale())).append("x");
        return SkinImage(path + ".png");
    }
    // Whether the back window moves when the skin is pressed there and dragged.
    bool DragMoves(Point at, int dx, int dy) {
        Rect start = GeometryOf(Back());
        X().MovePointer(at.x, at.y);
        X().PressButton();
        for (int i = 1; i <= 4; ++i)
            X().MovePointer(at.x + dx * i / 4, at.y + dy * i / 4);
        Rect moved{start.x + dx, start.y + dy, start.width, start.height};
        bool moves = WaitUntil([&] { return GeometryOf(Back()) == moved; }, 3s);
        X().ReleaseButton();
        EXPECT_TRUE(WaitUntil([&] { return X().PointerFree(); }))
            << "the launcher kept the pointer after the release";
        EXPECT_TRUE(moves || GeometryOf(Back()) == start)
            << "a drag from " << at.x << "," << at.y << " by " << dx << "," << dy
            << " left the launcher at " << ToString(GeometryOf(Back())) << " from "
            << ToString(start);
        return moves;
    }
};

TEST_P(ScaledDesktop, LauncherCoversTheSkinAtTheScaleAndPagesLayOutAsAtScaleOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const int s = Scale();
    Rect back = GeometryOf(Back()), area = X().WorkArea();
    EXPECT_EQ(back.width, kSkinWidth * s);
    EXPECT_EQ(back.height, kSkinHeight * s);
    EXPECT_NEAR(back.x - area.x, (area.width - back.width) / 2, s) << ToString(back);
    EXPECT_NEAR(back.y - area.y, (area.height - back.height) / 2, s) << ToString(back);
    EXPECT_EQ(GeometryOf(Fore()), back);
    // The taskbar's icon: at any scale the largest a window's icon property can hold.
    std::vector<IconSize> icons = X().Icons(Back());
    EXPECT_TRUE(std::any_of(icons.begin(), icons.end(),
                            [](const IconSize& i) { return i.width == 256 && i.height == 256; }))
        << icons.size() << " icons, the first " << (icons.empty() ? 0 : icons[0].width) << " wide";

    auto load =
        WaitForReport("/client_login.html", [](const Report& r) { return r.type == "load"; });
    ASSERT_TRUE(load);
    EXPECT_EQ(load->Get("innerWidth"), "540");
    EXPECT_EQ(load->Get("innerHeight"), "360");
    EXPECT_EQ(load->Get("devicePixelRatio"), std::to_string(s));

    // The back window takes the pointer exactly where its picture has any alpha, and the
    // fore window exactly over its controls; without a compositor they show only there.
    SkinImage skin = Skin();
    ASSERT_EQ(skin.Width(), back.width);
    auto onSkin = [&](int x, int y) { return skin.At(x, y).alpha > 0; };
    auto onControl = [&](int x, int y) {
        for (const Rect& r : {kBrowserRect, kMinimizeRect, kCloseRect})
            if (x >= r.x * s && x < (r.x + r.width) * s && y >= r.y * s && y < (r.y + r.height) * s)
                return true;
        return false;
    };
    std::vector<std::pair<int, const char*>> kinds = {{ShapeInput, "input"}};
    if (!GetParam().compositor)
        kinds.push_back({ShapeBounding, "bounding"});
    for (auto [kind, kindName] : kinds) {
        int wrong = 0;
        std::string first = FirstDifference(Shape(X(), Back(), kind, back.width, back.height),
                                            onSkin, back.width, back.height, &wrong);
        EXPECT_EQ(wrong, 0) << "pixels of the back window's " << kindName
                            << " shape differ from the skin's alpha, the first at " << first;
        first = FirstDifference(Shape(X(), Fore(), kind, back.width, back.height), onControl,
                                back.width, back.height, &wrong);
        EXPECT_EQ(wrong, 0) << "pixels of the fore window's " << kindName
                            << " shape differ from its controls, the first at " << first;
    }

    // A player signs in by real input; the game fills the work area at the desktop's scale.
    int from = LastSeq() + 1;
    auto game = SignInWithTheButton();
    ASSERT_TRUE(game);
    std::optional<Report> fitted;
    Rect client;
    EXPECT_TRUE(WaitUntil(
        [&] {
            client = GeometryOf(*game);
            auto state = X().NetWmState(*game);
            fitted.reset();
            for (const Report& r : ReportsOf("/play", from))
                if (r.type == "load" || r.type == "resize")
                    fitted = r;
            return Has(state, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                   Has(state, "_NET_WM_STATE_MAXIMIZED_HORZ") && client.width == area.width &&
                   fitted && Covers(fitted->Get("innerWidth"), client.width, s) &&
                   Covers(fitted->Get("innerHeight"), client.height, s) &&
                   fitted->Get("devicePixelRatio") == std::to_string(s);
        },
        15s, 100ms))
        << "the game window is " << ToString(client) << " in the work area " << ToString(area)
        << "; the page reported:\n"
        << Describe(ReportsOf("/play", from));
    // Drawn: the game's dark playfield over most of the window.
    int dark = 0, total = 0;
    WaitUntil([&] {
        Picture screen = X().Capture();
        dark = total = 0;
        for (int y = client.y + 60 * s; y < client.y + client.height - 60 * s; y += 23 * s)
            for (int x = client.x + 20 * s; x < client.x + client.width - 20 * s;
                 x += 31 * s, ++total) {
                uint32_t c = screen.At(x, y);
                dark += ((c >> 16) & 0xFF) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50;
            }
        return dark * 10 >= total * 9;
    });
    EXPECT_GE(dark * 10, total * 9) << dark << " of " << total << " sampled pixels are dark";
    SaveScreenshot(X(), "game");
    X().RequestClose(*game);
    ASSERT_TRUE(WaitForLauncherShown());
    CloseWithButtonAndExpectCleanExit();
}

TEST_P(ScaledDesktop, MinimizeButtonAndPressesThatFollowTheSkinsOutlinePixelForPixel) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const int s = Scale();
    Point minimize = OnSkin(CentreOf(kMinimizeRect));
    X().Click(minimize.x, minimize.y);
    EXPECT_TRUE(WaitUntil([&] { return !X().Viewable(Back()) && !X().Viewable(Fore()); }))
        << "the minimize button did not minimize the launcher";
    Activate(Back());
    ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back";

    // Down a column of the skin's art, left of the controls: the last transparent pixel
    // above it and the first pixel with any alpha below.
    SkinImage skin = Skin();
    int column = 100 * s;
    while (column < 500 * s && skin.At(column, 0).alpha > 0)
        ++column;
    int edge = 0;
    while (edge < skin.Height() && skin.At(column, edge).alpha == 0)
        ++edge;
    ASSERT_TRUE(column < 500 * s && edge < skin.Height()) << "no edge found in the skin";
    Point top = OnSkin({0, 0});
    Point outside{top.x + column, top.y + edge - 1}, inside{top.x + column, top.y + edge};
    EXPECT_FALSE(DragMoves(outside, 60, 40))
        << "a press on a transparent pixel at " << column << "," << edge - 1
        << " of the skin dragged the launcher";
    EXPECT_TRUE(DragMoves(inside, 60, 40))
        << "a press on the skin's edge pixel at " << column << "," << edge << " (alpha "
        << int(skin.At(column, edge).alpha) << ") did not drag the launcher";
    EXPECT_TRUE(WaitUntil([&] { return GeometryOf(Fore()) == GeometryOf(Back()); }));
    X().RequestClose(Back());
    ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ScaledDesktop,
    testing::Values(DesktopCase{"FullHdScale1", 1920, 1080, 1, 0},
                    DesktopCase{"UhdScale2", 3840, 2160, 2, 0},
                    // The doubled text DPI in the resources too.
                    DesktopCase{"UhdScale2XftDpi192", 3840, 2160, 2, 192},
                    // The monitor's scale as a desktop's settings
                    // daemon reports it.
                    DesktopCase{"UhdScale2FromDesktopSettings", 3840, 2160, 2, 192, true},
                    DesktopCase{"UhdScale2NoCompositor", 3840, 2160, 2, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::e2e
