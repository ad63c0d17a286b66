// The launcher's two windows as one: minimized when the sign-in is answered, dragged
// across the hand-off, and clicked, activated and restored under different window
// managers. The fore window must stay exactly over the back window, above it.
#include "faults/launcher_run.h"

#include "support/skin.h"

#include <thread>

namespace vptest::faults {
namespace {

constexpr uint32_t kPageColour = 0xff00ff; // the test pages' background

// What a player sees of the pair: the page exactly where the skin's panel frames it,
// with the skin around it. Empty when it does not look so; else how it failed.
std::string PairSeenWhole(const Picture& screen) {
    Rect page{screen.width, screen.height, 0, 0};
    int right = -1, bottom = -1, count = 0;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (ColourDistance(screen.At(x, y), kPageColour) > 8)
                continue;
            ++count;
            page.x = std::min(page.x, x);
            page.y = std::min(page.y, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    page.width = right - page.x + 1;
    page.height = bottom - page.y + 1;
    if (count == 0)
        return "the page is not on screen";
    if (page.width != kBrowserRect.width || page.height != kBrowserRect.height ||
        count < page.width * page.height * 98 / 100)
        return "the page shows as " + ToString(page) + " with " + std::to_string(count) +
               " of its pixels, not as one " + std::to_string(kBrowserRect.width) + " x " +
               std::to_string(kBrowserRect.height) + " rectangle";
    int originX = page.x - kBrowserRect.x, originY = page.y - kBrowserRect.y;
    auto points = Skin().Sample([](uint8_t a) { return a == 255; }, 40);
    int matching = 0;
    for (const SkinPixel& p : points) {
        int x = originX + p.x, y = originY + p.y;
        bool inside = x >= 0 && y >= 0 && x < screen.width && y < screen.height;
        matching += inside && ColourDistance(screen.At(x, y), p.premultiplied) <= 8;
    }
    if (matching < int(points.size()) * 9 / 10)
        return "the skin is not around the page: " + std::to_string(matching) + " of " +
               std::to_string(points.size()) + " skin pixels are where the page says it is";
    return "";
}

class Pair : public LauncherRun {
protected:
    // Both windows shown, the fore over the back, and the page framed by the skin.
    void ExpectSeenWhole(const std::string& when) {
        std::string why;
        Picture screen;
        bool whole = WaitUntil(
            [&] {
                screen = m_session->Capture();
                return (why = PairSeenWhole(screen)).empty();
            },
            5s, 100ms);
        screen.SavePng(ShotPath(when));
        EXPECT_TRUE(whole) << when << ": " << why;
    }

    // Lets the window manager act on what it was just asked; nothing is waited for.
    static void Settle() { std::this_thread::sleep_for(500ms); }

    void TypeIntoPage(const std::string& page) {
        Point inside = OnLoginPage({kBrowserRect.width / 2, kBrowserRect.height / 2});
        std::map<std::string, std::string> mousedown{{"type", "mousedown"}, {"page", page}};
        int clicks = Demo().CountReports(mousedown);
        X().Click(inside.x, inside.y);
        // Keys may overtake the click on its way to the page; a player sees the click land.
        EXPECT_TRUE(WaitUntil([&] {
            return Demo().CountReports(mousedown) > clicks && X().ActiveWindow() == Fore();
        })) << "the click into the page did not give it the keyboard: the page saw "
            << Demo().CountReports(mousedown) - clicks << " clicks, the active window is "
            << (X().ActiveWindow() == Fore() ? "the fore window" : "not the fore window");
        std::map<std::string, std::string> keyup{{"type", "keyup"}, {"page", page}};
        int before = Demo().CountReports(keyup);
        TypeText("pair");
        EXPECT_TRUE(WaitUntil([&] { return Demo().CountReports(keyup) >= before + 4; }, 10s, 50ms))
            << "typing did not reach the page: " << Demo().CountReports(keyup) - before
            << " of 4 keys";
    }
};

// ---------------------------------------------------------------------------
// The sign-in answered while the launcher is minimized.

TEST_F(Pair, SignInAnsweredWhileMinimizedKeepsTheLauncherAwayUntilTheGameCloses) {
    Launch("/test/later.html?ms=4000");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/test/later.html", 1));
    Point minimize = OnSkin(CentreOf(kMinimizeRect));
    X().Click(minimize.x, minimize.y);
    ASSERT_TRUE(WaitUntil([&] { return LauncherHidden(); }))
        << "the minimize button did not hide the launcher";

    auto game = WaitForGameWindow();
    ASSERT_TRUE(game) << "the late sign-in opened no game; stderr:\n" << App().Stderr();
    ASSERT_TRUE(WaitForLoads("/play", 1));
    bool launcherShown =
        WaitUntil([&] { return X().Viewable(Back()) || X().Viewable(Fore()); }, 2s, 50ms);
    SaveScreenshot(X(), "game");
    EXPECT_FALSE(launcherShown) << "a launcher window shows during the game: back "
                                << X().Viewable(Back()) << ", fore " << X().Viewable(Fore());

    X().RequestClose(*game);
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
        << "closing the game did not bring the launcher back whole: back " << X().Viewable(Back())
        << ", fore " << X().Viewable(Fore()) << "; running " << App().Running();
    ExpectSeenWhole("after-the-game");
    DragBothWindows(60, 40);
    MinimizeAndRestore();
    CloseWithButtonAndExpectCleanExit();
}

// ---------------------------------------------------------------------------
// A press on the skin still held while the launcher goes away: the game takes over,
// or the taskbar minimizes it. The release then comes while nothing of the launcher
// is on screen.

enum class WhileHeld { HandOff, MinimizedFromTheTaskbar };

struct HeldCase {
    const char* name;
    const char* loginPath;
    WhileHeld what;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class DragHeld : public Pair, public testing::WithParamInterface<HeldCase> {};

TEST_P(DragHeld, LetsGoOfTheLauncherOnceItIsBack) {
    const HeldCase& c = GetParam();
    Launch(c.loginPath);
    ASSERT_FALSE(HasFatalFailure());
    std::string page = std::string(c.loginPath).substr(0, std::string(c.loginPath).find('?'));
    ASSERT_TRUE(WaitForLoads(page, 1));
    Point handle = OnSkin(DragHandle());
    X().MovePointer(handle.x, handle.y);
    X().PressButton();
    if (c.what == WhileHeld::HandOff) {
        auto game = WaitForGameWindow();
        bool loaded = game && WaitForLoads("/play", 1);
        X().ReleaseButton();
        ASSERT_TRUE(game) << "the late sign-in opened no game; stderr:\n" << App().Stderr();
        ASSERT_TRUE(loaded) << "the game page did not load";
        X().RequestClose(*game);
        ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }))
            << "closing the game did not bring the launcher back";
    } else {
        // The move loop has begun once the program holds the pointer.
        std::this_thread::sleep_for(300ms);
        X().SendRootMessage(Back(), "WM_CHANGE_STATE", {3}); // 3: iconic
        bool hidden = WaitUntil([&] { return LauncherHidden(); });
        X().ReleaseButton();
        ASSERT_TRUE(hidden) << "the taskbar's minimize did not hide the launcher";
        std::this_thread::sleep_for(700ms);
        Activate(Back());
        ASSERT_TRUE(WaitUntilRestored()) << "activating the launcher did not bring it back";
    }

    // The pointer crosses the skin with no button held.
    Rect before = GeometryOf(Back());
    Point from = OnSkin(DragHandle());
    bool moved = false;
    for (int step = 0; step <= 3 && !moved; ++step) {
        X().MovePointer(from.x + 40 * step, from.y + 25 * step);
        moved = WaitUntil([&] { return !(GeometryOf(Back()) == before); }, 700ms);
    }
    EXPECT_FALSE(moved) << "the launcher follows the pointer with no button held: it was "
                        << ToString(before) << ", it is " << ToString(GeometryOf(Back()));
    if (moved) {
        // The stuck loop ends with the next click, as a player would find out.
        X().Click(from.x, from.y);
        ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }));
    }
    DragBothWindows(60, 40);
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Moments, DragHeld,
                         testing::Values(HeldCase{"AcrossTheHandOff", "/test/later.html?ms=3000",
                                                  WhileHeld::HandOff},
                                         HeldCase{"WhileTheTaskbarMinimizes", "/test/colors.html",
                                                  WhileHeld::MinimizedFromTheTaskbar}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Under each window manager: a map, a plain click on the skin, an activation and a
// restore leave the fore window exactly over the back window, and the page takes keys.

struct ManagerCase {
    const char* name;
    WindowManager manager;
};

void PrintTo(const ManagerCase& c, std::ostream* os) {
    *os << c.name;
}

class PairUnder : public Pair, public testing::WithParamInterface<ManagerCase> {
protected:
    XSessionOptions SessionOptions() const override {
        bool weston = GetParam().manager == WindowManager::Weston;
        return {.windowManager = true, .compositor = !weston, .manager = GetParam().manager};
    }
};

TEST_P(PairUnder, ClickActivationAndRestoreKeepTheForeWindowOverTheBack) {
    Launch("/test/colors.html");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/test/colors.html", 1));
    ExpectSeenWhole("mapped");
    if (!m_session->HasInput()) {
        // Weston's headless XWayland takes no input; what it shows after the map is
        // what its placement did.
        App().Kill();
        return;
    }

    Point handle = OnSkin(DragHandle());
    X().Click(handle.x, handle.y);
    Settle();
    ExpectSeenWhole("after-a-click-on-the-skin");
    TypeIntoPage("/test/colors.html");

    Activate(Back());
    Settle();
    ExpectSeenWhole("after-activating-the-back-window");

    MinimizeAndRestore();
    Settle();
    ExpectSeenWhole("after-a-restore");
    TypeIntoPage("/test/colors.html");
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Managers, PairUnder,
                         testing::Values(ManagerCase{"Openbox", WindowManager::Openbox},
                                         ManagerCase{"Xfwm4", WindowManager::Xfwm4},
                                         ManagerCase{"WestonXWayland", WindowManager::Weston}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
