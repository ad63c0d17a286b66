// Screens the launcher does not fit, and scaled ones, under openbox and xfwm4: the fore
// window lies exactly over the back window wherever the window manager put it, the
// launcher's right edge and top go to the work area's where it is too large for it, the
// sign-in page and both buttons are on screen and work, and a drag keeps the two together.
#include "e2e/fixture.h"
#include "support/skin.h"

#include <thread>

namespace vptest::desktop {
namespace {

using namespace e2e;

struct ScreenCase {
    const char* name;
    WindowManager manager;
    int width, height, scale;
    int panelHeight = 0; // a panel across the top, which the work area leaves out
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

class SmallScreen : public Veilpane, public testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override {
        const ScreenCase& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(StartSession({.windowManager = true,
                                              .compositor = true,
                                              .manager = c.manager,
                                              .width = c.width,
                                              .height = c.height,
                                              .scale = c.scale}));
        if (c.panelHeight > 0) {
            X().CreateTopPanel(c.panelHeight);
            ASSERT_TRUE(WaitUntil([&] { return X().WorkArea().y == c.panelHeight; }))
                << "the window manager did not reserve the panel: " << ToString(X().WorkArea());
        }
        int from = LastSeq() + 1;
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_TRUE(WaitForReport(
            "/client_login.html", [](const Report& r) { return r.type == "load"; }, from))
            << "the sign-in page did not load; stderr:\n"
            << App().Stderr();
    }

    // A part of the skin (in skin pixels) where the screen shows it now.
    Rect OnScreen(const Rect& skin) {
        Point at = OnSkin({skin.x, skin.y});
        return {at.x, at.y, skin.width * Scale(), skin.height * Scale()};
    }

    // The fore window is exactly over the back window, and stays so once the window
    // manager is done with them.
    void ExpectPairExact(const std::string& when) {
        bool exact = ForeOverBack(5s);
        if (exact) {
            std::this_thread::sleep_for(700ms);
            exact = GeometryOf(Fore()) == GeometryOf(Back());
        }
        EXPECT_TRUE(exact) << when << ": the back window is at " << ToString(GeometryOf(Back()))
                           << ", the fore window at " << ToString(GeometryOf(Fore()));
    }

    // Where the back window belongs in the work area: centred along a side it fits,
    // else with its right edge at the work area's right edge and its top at the top.
    void ExpectPlacedForItsControls(const std::string& when) {
        Rect area = X().WorkArea(), back = GeometryOf(Back());
        const int s = Scale();
        if (back.width > area.width) {
            EXPECT_NEAR(back.x + back.width, area.x + area.width, s)
                << when << ": the launcher at " << ToString(back) << " in the work area "
                << ToString(area) << " does not end at its right edge";
        } else {
            EXPECT_NEAR(back.x - area.x, (area.width - back.width) / 2, s)
                << when << ": " << ToString(back) << " is not centred in " << ToString(area);
        }
        if (back.height > area.height) {
            EXPECT_NEAR(back.y, area.y, s) << when << ": the launcher at " << ToString(back)
                                           << " does not start at the top of " << ToString(area);
        } else {
            EXPECT_NEAR(back.y - area.y, (area.height - back.height) / 2, s)
                << when << ": " << ToString(back) << " is not centred in " << ToString(area);
        }
        for (const auto& [part, name] : {std::pair{kBrowserRect, "the sign-in page"},
                                         std::pair{kMinimizeRect, "the minimize button"},
                                         std::pair{kCloseRect, "the close button"}}) {
            EXPECT_TRUE(Inside(OnScreen(part), area))
                << when << ": " << name << " is at " << ToString(OnScreen(part))
                << ", not inside the work area " << ToString(area);
        }
    }

    // An opaque point of the skin, away from the controls, from which a drag by (dx, dy)
    // stays on screen.
    Point DragHandleOnScreen(int dx, int dy) {
        Rect area = X().WorkArea();
        constexpr int kMargin = 20;
        for (const SkinPixel& p : Skin().Sample([](uint8_t a) { return a == 255; }, 200)) {
            Point at = OnSkin({p.x, p.y});
            if (Inside({at.x - kMargin, at.y - kMargin, 2 * kMargin + dx, 2 * kMargin + dy}, area))
                return {p.x, p.y};
        }
        ADD_FAILURE() << "no part of the skin to drag by is on screen";
        return DragHandle();
    }
};

TEST_P(SmallScreen, KeepsThePairExactAndItsControlsOnScreenAndWorking) {
    ExpectPairExact("at start");
    ExpectPlacedForItsControls("at start");
    Rect start = GeometryOf(Back());
    SaveScreenshot(X(), "launcher");

    // The page: a sign-in by real input opens the game; closing it brings the launcher
    // back, whole, where it was.
    auto game = SignInWithTheButton();
    ASSERT_TRUE(game);
    X().RequestClose(*game);
    ASSERT_TRUE(WaitForLauncherShown()) << "the launcher did not come back after the game";
    ExpectPairExact("after the game");
    EXPECT_TRUE(WaitUntil([&] { return GeometryOf(Back()) == start; }))
        << "the launcher came back at " << ToString(GeometryOf(Back())) << ", not at "
        << ToString(start);

    // The minimize button, and the launcher brought back from the taskbar.
    Point minimize = OnSkin(CentreOf(kMinimizeRect));
    X().Click(minimize.x, minimize.y);
    ASSERT_TRUE(WaitUntil([&] { return LauncherHidden(); }))
        << "the minimize button did not minimize the launcher";
    Activate(Back());
    ASSERT_TRUE(WaitUntilRestored()) << "the launcher did not come back; windows:\n"
                                     << DescribeWindows();
    ExpectPairExact("after a restore");
    EXPECT_TRUE(WaitUntil([&] { return GeometryOf(Back()) == start; }))
        << "the launcher was restored at " << ToString(GeometryOf(Back())) << ", not at "
        << ToString(start);

    // A drag by the skin: both windows follow the pointer at every step (of a sixth of
    // the way, a whole number of skin pixels).
    const int dx = 48 * Scale(), dy = 36 * Scale();
    Drag(DragHandleOnScreen(dx, dy), dx, dy);
    ExpectPairExact("after a drag");

    // The close button, wherever the drag left it, ends the program.
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SmallScreen,
    testing::Values(ScreenCase{"OpenboxAt1024x768", WindowManager::Openbox, 1024, 768, 1},
                    ScreenCase{"Xfwm4At1024x768", WindowManager::Xfwm4, 1024, 768, 1},
                    ScreenCase{"OpenboxAt1280x720", WindowManager::Openbox, 1280, 720, 1},
                    ScreenCase{"Xfwm4At1280x720", WindowManager::Xfwm4, 1280, 720, 1},
                    ScreenCase{"OpenboxAt1280x800", WindowManager::Openbox, 1280, 800, 1},
                    ScreenCase{"OpenboxAt1366x768", WindowManager::Openbox, 1366, 768, 1},
                    ScreenCase{"Xfwm4At1366x768", WindowManager::Xfwm4, 1366, 768, 1},
                    // The work area below a panel is lower than the launcher.
                    ScreenCase{"OpenboxAt1366x768WithAPanel", WindowManager::Openbox, 1366, 768, 1,
                               100},
                    ScreenCase{"OpenboxAt1920x1080Scale2", WindowManager::Openbox, 1920, 1080, 2},
                    ScreenCase{"Xfwm4At1920x1080Scale2", WindowManager::Xfwm4, 1920, 1080, 2},
                    // A 2560 x 1440 laptop at 200 %: 1280 x 720 in skin pixels.
                    ScreenCase{"OpenboxAt2560x1440Scale2", WindowManager::Openbox, 2560, 1440, 2},
                    ScreenCase{"Xfwm4At2560x1440Scale2", WindowManager::Xfwm4, 2560, 1440, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::desktop
