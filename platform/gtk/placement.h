// Where top-levels are and how they stand: the program's placements against the window
// manager's, showing and hiding with their owner, minimized, maximized and full screen.
#pragma once

#include "platform/gtk/window_impl.h"

namespace vp {

// Follows the window manager's notices about a new top-level.
void ConnectPlacement(WindowImpl* topLevel);
void SetGeometry(WindowImpl* impl, int x, int y, int cx, int cy, UINT flags);
void Show(WindowImpl* impl, int command);
// On screen or off as its style, its minimizing and its owner have it; so are the windows
// it owns.
void UpdateMapping(WindowImpl* topLevel);
bool IsMapped(const WindowImpl* impl);
bool IsMinimized(const WindowImpl* impl);
// Owned windows stay above their owner, whichever was shown or raised first.
void RaiseOwned(WindowImpl* topLevel);

} // namespace vp
