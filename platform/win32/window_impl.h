// What stands behind a window handle on Windows: who the window is (the core's part) and
// the native window. Only the layer's Windows sources include this.
#pragma once

#include "platform/win32/bridge.h"
#include "platform/window_identity.h"

#include <vector>

class CDialog;

struct WindowImpl : WindowIdentity {
    void* native = nullptr;
    bool pushButton = false;
    // The hosted control's own object, released as the window goes.
    struct HostedControl* hosted = nullptr;
    // A colour-keyed window shows only its visible controls.
    bool clipToControls = false;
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

// The application.
void OnWindowDestroyed(WindowImpl* impl);
bool IsQuitting();
// Runs the dialog's own message loop until it ends or the application quits.
void RunModalLoop(CDialog* dialog);
void EndModalLoop(CDialog* dialog);

// A hosted control: closed as its window is destroyed, and the timers it set.
void ReleaseHostedControl(WindowImpl* impl);
bool OnHostedControlTimer(WindowImpl* impl, UINT_PTR id);
// Offers a key to the hosted control of this window, if it has one.
bool TranslateHostedKey(WindowImpl* impl, const native::Msg& msg);

} // namespace vp
