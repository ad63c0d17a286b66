// The push button control behind dialog buttons: its presses, clicks and default look.
#pragma once

#include "platform/gtk/window_impl.h"

namespace vp {

WindowImpl* CreateButton(WindowImpl* dialog, UINT id, const CString& text, int x, int y, int cx,
                         int cy, DWORD style);
bool IsPushButton(const WindowImpl* impl);
// What a push button does with a message nobody handled.
void ButtonDefault(WindowImpl* impl, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace vp
