// The pointer over a window: the move loop of a drag by the skin, and the hover and leave
// notices TrackMouseEvent asks for.
#pragma once

#include "platform/gtk/window_impl.h"

namespace vp {

// The top-level follows the pointer until the button is let go.
void BeginMoveLoop(WindowImpl* topLevel);
void EndMoveLoop(WindowImpl* topLevel);
bool IsMoving(const WindowImpl* topLevel);
// True when the move loop takes the event.
bool HandleMoveLoopEvent(WindowImpl* topLevel, const GdkEvent* event);

// Before the window hears of the pointer, so that it can ask for the pointer's leaving.
void PointerEntered(WindowImpl* impl);
// After the window heard of the pointer at (x, y): the hover wait starts again there.
void PointerRested(WindowImpl* impl, int x, int y);
// True when the window asked to hear of it; it is then no longer tracked.
bool PointerLeft(WindowImpl* impl);

} // namespace vp
