// The launcher and the game window of the Windows build under Wine, with Wine's own
// browser control, which renders nothing (the hand-off is tried over the stand-in, in
// standin_test.cpp).
#include "wine/wine_fixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace vptest {
namespace {

namespace fs = std::filesystem;
constexpr const char* kGameProbe = kWineGameProbe;

TEST_F(WineLauncher, ShowsTheSkinCentredWithPerPixelAlphaAndTheForeWindowOverIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Rect area = X().WorkArea();
    Rect g = Geometry();
    EXPECT_NEAR(g.x, area.x + (area.width - SkinImage::kWidth) / 2, 1) << ToString(g);
    EXPECT_NEAR(g.y, area.y + (area.height - SkinImage::kHeight) / 2, 1) << ToString(g);
    // The skin is painted and the window centred before it shows: it never appears
    // elsewhere or at another size first.
    EXPECT_EQ(m_firstSeen, g) << "first shown at " << ToString(m_firstSeen);

    // The fore window lies exactly over the back window, above it, and only its
    // controls show: everywhere else its key colour lets the skin through (the skin
    // that Start saw on screen is all under it).
    std::vector<XWindow> stack = Stacking();
    ASSERT_EQ(stack.size(), 2u) << "the launcher has " << stack.size() << " windows";
    EXPECT_EQ(stack[0], m_back) << "the fore window is below the back window";
    EXPECT_EQ(X().Geometry(stack[1]), X().Geometry(m_back));
    for (const ButtonPlace& button : {kMinimize, kClose}) {
        FramePixel p = DistinctFramePixel(button);
        ASSERT_GE(p.x, 0) << button.picture;
        int x = g.x + button.x + p.x, y = g.y + button.y + p.y;
        EXPECT_TRUE(WaitForPixel(x, y, p.frames[0]))
            << button.picture
            << " does not show its first frame: " << ColourToString(X().Pixel(x, y));
    }
    Picture shot = SaveScreenshot(X());
    // Half-transparent edges are the skin blended over the desktop, pixel for pixel.
    auto partial = Skin().Sample([](uint8_t a) { return a > 40 && a < 215; }, 9);
    ASSERT_FALSE(partial.empty());
    for (const SkinPixel& p : partial) {
        uint32_t expected = SkinImage::Over(p, XSession::kRootColour);
        EXPECT_LE(ColourDistance(shot.At(g.x + p.x, g.y + p.y), expected), 4)
            << "at skin pixel " << p.x << "," << p.y << " (alpha " << int(p.alpha)
            << "): " << ColourToString(shot.At(g.x + p.x, g.y + p.y)) << ", expected "
            << ColourToString(expected);
    }

    // The icon drawn for Windows reaches the window manager too.
    EXPECT_FALSE(X().Icons(m_back).empty());
}

TEST_F(WineLauncher, APressOnTheSkinGoesThroughTheForeWindowAndDragsTheLauncher) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto points = Skin().Sample([](uint8_t a) { return a == 255; }, 9);
    ASSERT_FALSE(points.empty());
    Rect before = Geometry();
    SkinPixel p = points[points.size() / 2];
    X().MovePointer(before.x + p.x, before.y + p.y);
    X().PressButton();
    for (int step = 1; step <= 10; ++step) {
        X().MovePointer(before.x + p.x + 6 * step, before.y + p.y + 4 * step);
        std::this_thread::sleep_for(30ms);
    }
    X().ReleaseButton();
    Rect expected{before.x + 60, before.y + 40, before.width, before.height};
    EXPECT_TRUE(WaitUntil([&] { return Geometry() == expected; }))
        << "expected " << ToString(expected) << ", the window is " << ToString(Geometry());
    // The fore window follows.
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<XWindow> stack = Stacking();
        return stack.size() == 2 && X().Geometry(stack[1]) == expected;
    }));
}

TEST_F(WineLauncher, ButtonsShowHoverAndPressedFramesAndAReleaseOutsideIsNoClick) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Rect g = Geometry();
    FramePixel p = DistinctFramePixel(kClose);
    ASSERT_GE(p.x, 0);
    int x = g.x + kClose.x + p.x, y = g.y + kClose.y + p.y;
    X().MovePointer(x, y);
    EXPECT_TRUE(WaitForPixel(x, y, p.frames[1]))
        << "no hover frame: " << ColourToString(X().Pixel(x, y));
    X().PressButton();
    EXPECT_TRUE(WaitForPixel(x, y, p.frames[2]))
        << "no pressed frame: " << ColourToString(X().Pixel(x, y));
    // Let go elsewhere: no click, and the launcher stays.
    X().MovePointer(g.x + 300, g.y + 300);
    X().ReleaseButton();
    EXPECT_TRUE(WaitUntil([&] { return ColourDistance(X().Pixel(x, y), p.frames[2]) > 3; }, 5s))
        << "still pressed after the release";
    EXPECT_FALSE(m_app->WaitForExit(2s))
        << "a release outside the close button closed the launcher";
    SaveScreenshot(X());
}

TEST_F(WineLauncher, MinimizeButtonIconifiesTheLauncher) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Rect g = Geometry();
    X().Click(g.x + kMinimize.x + 10, g.y + kMinimize.y + 12);
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::string> state = X().NetWmState(m_back);
        return std::count(state.begin(), state.end(), "_NET_WM_STATE_HIDDEN") == 1;
    })) << "the launcher was not minimized";
    EXPECT_TRUE(Stacking().empty()) << "a window of the launcher still shows";
    EXPECT_TRUE(m_app->Running());
}

enum class CloseBy { Button, WindowManager, AltF4Twice };
struct CloseCase {
    const char* name;
    CloseBy how;
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class WineLauncherClosing : public WineLauncher, public testing::WithParamInterface<CloseCase> {};

TEST_P(WineLauncherClosing, EndsTheProgramWithExitCodeZero) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Rect g = Geometry();
    switch (GetParam().how) {
    case CloseBy::Button:
        X().Click(g.x + kClose.x + 12, g.y + kClose.y + 12);
        break;
    case CloseBy::WindowManager:
        X().RequestClose(m_back);
        break;
    case CloseBy::AltF4Twice:
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<XWindow> stack = Stacking();
            return std::find(stack.begin(), stack.end(), X().ActiveWindow()) != stack.end();
        })) << "the launcher never had the focus";
        X().Key(XK_F4, {XK_Alt_L});
        X().Key(XK_F4, {XK_Alt_L});
        break;
    }
    std::optional<int> code = m_app->WaitForExit(20s);
    ASSERT_TRUE(code) << "the launcher did not end; " << Stacking().size()
                      << " of its windows show; stderr:\n"
                      << m_app->Stderr();
    EXPECT_EQ(*code, 0) << m_app->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ways, WineLauncherClosing,
                         testing::Values(CloseCase{"CloseButton", CloseBy::Button},
                                         CloseCase{"WindowManagerRequest", CloseBy::WindowManager},
                                         CloseCase{"AltF4Twice", CloseBy::AltF4Twice}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineLauncher, ABadLoginAddressIsReportedOnStandardErrorAndInTheLog) {
    ASSERT_NO_FATAL_FAILURE(Start("ftp://example.com/login"));
    const std::string complaint = "login_url \"ftp://example.com/login\" is not an http or https";
    EXPECT_TRUE(WaitUntil([&] { return m_app->Stderr().find(complaint) != std::string::npos; }))
        << "stderr:\n"
        << m_app->Stderr();
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(LogFile()).find(complaint) != std::string::npos; }))
        << LogFile() << ":\n"
        << ReadFile(LogFile());
}

// The place a dialog's units give on a dialog whose font has these base units, as
// Windows rounds them.
int DialogUnits(int units, int base, int per) {
    return (units * base + per / 2) / per;
}

TEST_F(WineLauncher, TheBrowserIsMadeAtItsTemplatesPlaceAndAsksForTheLoginPage) {
    ASSERT_NO_FATAL_FAILURE(Start(std::nullopt, {{"VEILPANE_TRACE_CONTROLS", "1"}}));
    std::string login = m_demo->Url("/client_login.html");
    // BeforeNavigate2 (250) with the address, then the request itself.
    ASSERT_TRUE(
        WaitUntil([&] { return CountLines(m_app->Stderr(), "control 1028: event 250") > 0; }, 20s))
        << "no BeforeNavigate2 from the browser; stderr:\n"
        << m_app->Stderr();
    EXPECT_EQ(LinesWith(m_app->Stderr(), "control 1028: event 250")[0].find(login) !=
                  std::string::npos,
              true)
        << LinesWith(m_app->Stderr(), "control 1028: event 250")[0];
    EXPECT_TRUE(WaitUntil([&] { return m_demo->GetCount("/client_login.html") >= 1; }, 20s))
        << "the demo platform was not asked for the login page";

    // The template puts the browser at 7,75 520 x 289 dialog units of the fore window.
    std::vector<std::string> placed = LinesWith(m_app->Stderr(), "control 1028 at ");
    ASSERT_EQ(placed.size(), 1u) << m_app->Stderr();
    int x = 0, y = 0, cx = 0, cy = 0;
    ASSERT_EQ(std::sscanf(placed[0].c_str() + placed[0].find(" at ") + 4, "%d,%d %dx%d", &x, &y,
                          &cx, &cy),
              4)
        << placed[0];
    bool matches = false;
    for (int bx = 4; bx <= 16 && !matches; ++bx) {
        for (int by = 8; by <= 32 && !matches; ++by) {
            int left = DialogUnits(7, bx, 4), top = DialogUnits(75, by, 8);
            matches = x == left && y == top && cx == DialogUnits(7 + 520, bx, 4) - left &&
                      cy == DialogUnits(75 + 289, by, 8) - top;
        }
    }
    EXPECT_TRUE(matches) << placed[0] << " is no place of 7,75 520 x 289 dialog units";
}

// The game window on its own, opened by a direct call at an address, as the hand-off
// opens it.
class WineGameWindow : public WineLauncher {
protected:
    void StartGame(const std::string& url) {
        ASSERT_TRUE(fs::exists(kGameProbe)) << kGameProbe << " is missing: build it with "
                                            << "scripts/build-windows";
        m_session =
            std::make_unique<XSession>(XSessionOptions{.windowManager = true, .compositor = true});
        fs::remove(StateFile());
        m_app = std::make_unique<Process>(std::vector<std::string>{"wine", kGameProbe, url},
                                          AppEnvironment());
        auto window = X().WaitForWindow(
            [&](XWindow w) { return X().Title(w).rfind("Orlandel", 0) == 0 && X().Viewable(w); },
            60s);
        ASSERT_TRUE(window) << "no game window appeared; stderr:\n" << m_app->Stderr();
        m_back = *window;
    }

    std::string Zoom() {
        std::string state = ReadFile(StateFile());
        size_t at = state.find("s1.localhost=");
        return at == std::string::npos ? "" : state.substr(at, state.find('\n', at) - at);
    }
};

TEST_F(WineGameWindow, HasTheHostInItsTitleAndKeepsItsZoomAndFullScreenKeys) {
    ASSERT_NO_FATAL_FAILURE(StartGame("http://s1.localhost:47810/play?username=tester"));
    EXPECT_EQ(X().Title(m_back), "Orlandel s1 (F5刷新页面)");
    // Shown maximized over the work area.
    Rect area = X().WorkArea();
    EXPECT_TRUE(WaitUntil([&] {
        Rect g = Geometry();
        return g.x == area.x && g.width == area.width && g.y + g.height == area.y + area.height;
    })) << "the window is "
        << ToString(Geometry()) << " in the work area " << ToString(area);

    ASSERT_TRUE(WaitUntil([&] { return X().ActiveWindow() == m_back; }))
        << "the game window never got the keyboard";
    // Zoom keys step through the browsers' zoom levels and are remembered for the host.
    struct KeyCase {
        XKeySym key;
        const char* remembered;
    };
    for (const KeyCase& c :
         {KeyCase{XK_equal, "s1.localhost=110"}, KeyCase{XK_equal, "s1.localhost=125"},
          KeyCase{XK_minus, "s1.localhost=110"}, KeyCase{XK_0, "s1.localhost=100"}}) {
        X().Key(c.key, {XK_Control_L});
        EXPECT_TRUE(WaitUntil([&] { return Zoom() == c.remembered; }, 5s))
            << "expected " << c.remembered << ", state.conf has \"" << Zoom() << "\"";
    }

    // F11 puts it over the whole screen. (Under Wine a second F11 leaves it there: the
    // maximized window it was is maximized still. Only Windows can show the way back.)
    X().Key(XK_F11);
    EXPECT_TRUE(WaitUntil([&] { return Geometry() == X().ScreenRect(); }))
        << "not full screen: " << ToString(Geometry());

    // Closed by the window manager, it ends: back to a launcher that is not there.
    X().RequestClose(m_back);
    std::optional<int> code = m_app->WaitForExit(20s);
    ASSERT_TRUE(code) << "the game window did not close";
    EXPECT_EQ(*code, 0);
}

} // namespace
} // namespace vptest
