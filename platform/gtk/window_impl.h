// What stands behind a window handle: who the window is and where it sits in the window
// tree (the core's part), its widgets, style and geometry, and what it is connected to.
// Each concern of the backend keeps the rest of what it needs of a window in a record of
// its own. Only the layer's GTK sources include this.
#pragma once

#include "platform/gtk/signals.h"
#include "platform/window_identity.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

struct DialogTemplate;

// What a concern keeps of a window, defined and used in that concern's file alone: made
// when the window first needs it and gone with the window.
struct Placement;  // placement.cpp
struct Pointer;    // pointer.cpp
struct Layered;    // layered.cpp
struct PushButton; // button.cpp
struct Timers;     // timer.cpp
struct ConcernDeleter {
    void operator()(Placement* placement) const;
    void operator()(Pointer* pointer) const;
    void operator()(Layered* layered) const;
    void operator()(PushButton* button) const;
    void operator()(Timers* timers) const;
};
template <typename State> using Concern = std::unique_ptr<State, ConcernDeleter>;

struct WindowImpl : WindowIdentity {
    // What the desktop shows of it.
    CString text;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    bool destroying = false;

    GtkWidget* widget = nullptr; // GtkWindow for a top-level, the control's widget otherwise
    GtkWidget* canvas = nullptr; // a top-level's container of child controls
    WindowImpl* owner = nullptr;
    std::vector<WindowImpl*> owned;

    DWORD style = 0;
    DWORD exStyle = 0;
    bool topLevel = false;
    bool nativeControl = false; // GTK and WebKit handle its input (the browser)
    bool wantsTab = false;

    // Geometry as the program sees it: screen coordinates for a top-level (its
    // client area; undecorated windows have no frame), parent coordinates otherwise.
    int x = 0, y = 0, cx = 0, cy = 0;

    // Everything connected for this window, with the window as its data.
    vp::Signals signals{this};

    Concern<Placement> placement; // top-levels alone
    Concern<Pointer> pointer;
    Concern<Layered> layered;
    Concern<PushButton> button; // push buttons alone
    Concern<Timers> timers;

    WindowImpl* TopLevel();
    GdkWindow* Gdk() const { return widget ? gtk_widget_get_window(widget) : nullptr; }
};

namespace vp {

// Windows that are still there: a handle may outlive its window, and a callback its widget.
bool IsLive(const WindowImpl* impl);
WindowImpl* ImplFromWidget(GtkWidget* widget);

WindowImpl* CreateTopLevel(CWnd* wnd, const DialogTemplate& dialog, WindowImpl* owner);
// A new control of the dialog, served by defaultWnd until a member object takes it over.
WindowImpl* AddChild(WindowImpl* dialog, CWnd* defaultWnd, GtkWidget* widget, UINT id, DWORD style,
                     int x, int y, int cx, int cy);
void ApplyStyles(WindowImpl* impl);
void DestroyWindow(WindowImpl* impl);

} // namespace vp

namespace vp {
// The browser engine is opened, and this window's browser controls become views, after
// its first frame (or once it goes without one): neither loading the engine nor a page
// delays what the player sees first. Controls made before are placeholders that become
// views then, with what they were asked meanwhile.
void OpenBrowserAfterFirstFrameOf(WindowImpl* topLevel);
// A top-level drew a frame, or is going.
void OnTopLevelFrame(WindowImpl* topLevel);
} // namespace vp
