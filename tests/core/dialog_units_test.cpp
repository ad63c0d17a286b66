// Dialog templates keep dialog units; the layer turns them into pixels with fixed base
// units (6 x 13 pixels per 4 x 8 units), rounding to the nearest pixel as MulDiv does.
#include "platform/dialog.h"
#include "platform/resources.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(DialogUnits, BecomeRoundedPixels) {
    struct Case {
        int cx, cy, width, height;
    };
    const Case cases[] = {
        {0, 0, 0, 0},          {1, 1, 2, 2}, // 1.5 and 1.625 round up
        {2, 2, 3, 3},          {4, 4, 6, 7}, // 3.25 rounds down, 6.5 up
        {694, 411, 1041, 668},               // the back window
        {801, 508, 1202, 826},               // the fore window: 1201.5 and 825.5
        {317, 183, 476, 297},                // the game window
        {520, 289, 780, 470},                // the login browser
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy << " units");
        EXPECT_EQ(DialogUnitsToPixelsX(c.cx), c.width);
        EXPECT_EQ(DialogUnitsToPixelsY(c.cy), c.height);
    }
}

// What the program needs of its templates: the browsers hosted where its wrappers bind
// them and the buttons it draws, in the order Tab walks them, each inside its window
// once the dialog units are pixels. Sizes, captions and styles beyond these are the
// windows' own business at start: the launcher's take the skin's size and place the
// fore window's controls on it, the game window fills the screen.
TEST(DialogTemplates, HostTheBrowsersAndButtonsInTabOrderInsideTheirWindows) {
    // The class the platform's browser control is made for.
    constexpr std::string_view kBrowser = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
    struct Control {
        UINT id;
        ControlKind kind;
    };
    struct Case {
        UINT id;
        std::vector<Control> tabOrder;
    };
    const Case cases[] = {
        {IDD_BACK, {}},
        {IDD_FORE,
         {{IDC_BTN_CLOSE, ControlKind::PushButton},
          {IDC_EXPLORER_LOGIN, ControlKind::ActiveX},
          {IDC_BTN_MINIMIZE, ControlKind::PushButton}}},
        {IDD_GAME, {{IDC_EXPLORER_GAME, ControlKind::ActiveX}}},
    };
    for (const Case& e : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << e.id);
        const DialogTemplate* t = FindDialogTemplate(e.id);
        ASSERT_NE(t, nullptr);
        const int width = DialogUnitsToPixelsX(t->cx), height = DialogUnitsToPixelsY(t->cy);
        ASSERT_EQ(t->controls.size(), e.tabOrder.size());
        for (size_t i = 0; i < e.tabOrder.size(); ++i) {
            const DialogControlTemplate& c = t->controls[i];
            SCOPED_TRACE(testing::Message() << "control " << i << ", " << c.id);
            EXPECT_EQ(c.id, e.tabOrder[i].id);
            EXPECT_EQ(c.kind, e.tabOrder[i].kind);
            constexpr DWORD kTabStop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
            EXPECT_EQ(c.style & kTabStop, kTabStop) << "Tab does not stop at it";
            if (c.kind == ControlKind::ActiveX) {
                EXPECT_EQ(std::string_view(c.classId ? c.classId : ""), kBrowser);
            }
            const int x = DialogUnitsToPixelsX(c.x), y = DialogUnitsToPixelsY(c.y);
            EXPECT_TRUE(x >= 0 && y >= 0 && x + DialogUnitsToPixelsX(c.cx) <= width &&
                        y + DialogUnitsToPixelsY(c.cy) <= height)
                << "at " << x << "," << y << " " << DialogUnitsToPixelsX(c.cx) << " x "
                << DialogUnitsToPixelsY(c.cy) << " pixels, outside its " << width << " x " << height
                << " window";
        }
    }
}

TEST(DialogTemplates, UnknownNumberHasNoTemplate) {
    EXPECT_EQ(FindDialogTemplate(131), nullptr);
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
}

// A dialog whose template is missing makes no window and says which one, once.
TEST(DialogTemplates, AMissingOneIsNamedAndMakesNoWindow) {
    CDialog dialog(131, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dialog.Create(131, nullptr));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "veilpane: dialog template 131 is missing from the build\n");
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

} // namespace
