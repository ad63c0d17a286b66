// Who a window is: the object bound to its handle, its control id, its place in the
// window tree and the control it hosts. Every backend's WindowImpl is a WindowIdentity,
// so the calls that read these are the core's alone (window_identity.cpp); the backends
// supply what follows from the toolkit. Only the layer's sources include this.
#pragma once

#include "platform/window.h"

#include <vector>

struct WindowIdentity {
    // The object that receives this window's messages.
    CWnd* wnd = nullptr;
    // A control that no member object took over is served by one of ours.
    CWnd* defaultWnd = nullptr;
    UINT id = 0;
    HWND parent = nullptr;
    std::vector<HWND> children;
    IDispatch* control = nullptr; // a hosted control's dispatch interface

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
};

namespace vp {

// The backend's: its WindowImpl seen as what it is to the core.
WindowIdentity& Identity(HWND hwnd);

// Binds a new control of parent to defaultWnd, which serves it until a member object
// takes it over.
void AddToParent(HWND child, HWND parent, CWnd* defaultWnd, UINT id);
// Offers a notification to the control of parent that wParam names (owner draw: the
// control draws itself): true, with its result, when it took it.
bool NotifyChild(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The backend's hosted controls (the browser): whether the program enabled them, and a
// control at this place in the dialog, or null when it cannot be made.
bool IsControlContainerEnabled();
HWND CreateActiveXControl(HWND dialog, UINT id, const char* classId, int x, int y, int cx, int cy,
                          DWORD style);

} // namespace vp
