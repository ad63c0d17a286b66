// Default processing of the GTK backend for a window object that has no window.
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageMap, PlainWindowObjectWithoutAWindowAnswersZero) {
    CWnd wnd;
    ASSERT_EQ(wnd.GetSafeHwnd(), nullptr);
    for (UINT message : {WM_MOVE, WM_CLOSE, WM_SYSCOMMAND, WM_COMMAND, WM_SETICON, WM_USER})
        EXPECT_EQ(wnd.WindowProc(message, 1, 2), 0) << message;
    EXPECT_EQ(wnd.Default(), 0);
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
}

} // namespace
