// What stands behind a window handle on Windows: the native window and the object that
// receives its messages. Only the layer's Windows sources include this.
#pragma once

#include "platform/win32/bridge.h"
#include "platform/window.h"

#include <vector>

class CDialog;

struct WindowImpl {
    // The object that receives this window's messages.
    CWnd* wnd = nullptr;
    // A control that no member object took over is served by one of ours.
    CWnd* defaultWnd = nullptr;
    void* native = nullptr;
    WindowImpl* parent = nullptr;
    std::vector<WindowImpl*> children;
    UINT id = 0;
    bool pushButton = false;
    IDispatch* control = nullptr; // a hosted control's dispatch interface
    // The hosted control's own object, released with the window.
    void (*releaseControl)(WindowImpl* impl) = nullptr;
    void* controlSite = nullptr;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;

    // The native message being handled and the parameters the program was given for it,
    // so that default processing gets the native ones back.
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::uintptr_t nativeWParam;
        std::intptr_t nativeLParam;
    };
    std::vector<Current> current;

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
};

struct DeviceContext {
    void* native = nullptr;
    WindowImpl* window = nullptr; // the window of a GetDC
    bool owned = false;           // made by CreateCompatibleDC
    CDC cdc;
};

struct GdiObject {
    void* native = nullptr;
    bool owned = false;
};

struct IconImpl {
    void* native = nullptr;
};

namespace vp {

// The layer's objects for native handles that the program is handed.
HGDIOBJ WrapObject(void* native);
WindowImpl* Adopt(WindowImpl* parent, CWnd* defaultWnd, void* native, UINT id);

// Hosted controls (the browser): a window at this place in the dialog, or null.
bool IsControlContainerEnabled();
WindowImpl* CreateActiveXControl(WindowImpl* dialog, UINT id, const char* classId, int x, int y,
                                 int cx, int cy, DWORD style);

// The application.
void OnWindowDestroyed(WindowImpl* impl);
bool IsQuitting();
// Runs the dialog's own message loop until it ends or the application quits.
void RunModalLoop(CDialog* dialog);
void EndModalLoop(CDialog* dialog);

} // namespace vp
