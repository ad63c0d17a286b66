// Dialog templates keep dialog units; the layer turns them into pixels with fixed base
// units (6 x 13 pixels per 4 x 8 units), rounding to the nearest pixel as MulDiv does.
#include "platform/resources.h"
#include "res/resource.h"

#include <gtest/gtest.h>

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

struct ExpectedControl {
    UINT id;
    ControlKind kind;
    short x, y, cx, cy;
};

struct ExpectedTemplate {
    UINT id;
    short cx, cy;
    const char16_t* caption;
    DWORD style, exStyle;
    std::vector<ExpectedControl> controls;
};

TEST(DialogTemplates, AreRegisteredWithTheirControlsInPlace) {
    const ExpectedTemplate expected[] = {
        {IDD_BACK, 694, 411, u"Veilpane", 0x80C000C8, 0, {}},
        {IDD_FORE,
         801,
         508,
         u"",
         0x80C800C8,
         0x00080000,
         {{1002, ControlKind::PushButton, 753, 68, 41, 29},
          {1028, ControlKind::ActiveX, 7, 75, 520, 289},
          {1003, ControlKind::PushButton, 458, 67, 39, 27}}},
        {IDD_GAME,
         317,
         183,
         u"Dialog",
         0x80CF0048,
         0,
         {{1032, ControlKind::ActiveX, 0, 0, 310, 176}}},
    };
    for (const ExpectedTemplate& e : expected) {
        SCOPED_TRACE(e.id);
        const DialogTemplate* t = FindDialogTemplate(e.id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->cx, e.cx);
        EXPECT_EQ(t->cy, e.cy);
        EXPECT_TRUE(std::u16string_view(t->caption) == e.caption);
        EXPECT_EQ(t->style, e.style);
        EXPECT_EQ(t->exStyle, e.exStyle);
        EXPECT_TRUE(std::u16string_view(t->font) == u"MS Shell Dlg");
        EXPECT_EQ(t->pointSize, 8);
        ASSERT_EQ(t->controls.size(), e.controls.size());
        for (size_t i = 0; i < e.controls.size(); ++i) {
            const DialogControlTemplate& c = t->controls[i];
            const ExpectedControl& want = e.controls[i];
            SCOPED_TRACE(want.id);
            EXPECT_EQ(c.id, want.id);
            EXPECT_EQ(c.kind, want.kind);
            EXPECT_EQ(c.x, want.x);
            EXPECT_EQ(c.y, want.y);
            EXPECT_EQ(c.cx, want.cx);
            EXPECT_EQ(c.cy, want.cy);
            EXPECT_EQ(c.style, DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
            if (c.kind == ControlKind::ActiveX) {
                EXPECT_STREQ(c.classId, "{8856F961-340A-11D0-A96B-00C04FD705A2}");
            }
        }
    }
}

TEST(DialogTemplates, UnknownNumberHasNoTemplate) {
    EXPECT_EQ(FindDialogTemplate(131), nullptr);
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
}

} // namespace
