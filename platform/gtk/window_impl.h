// What stands behind a window handle. Only the layer's GTK sources include this.
#pragma once

#include "platform/gtk/signals.h"
#include "platform/window.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class CDialog;
struct DialogTemplate;

// What a concern keeps of a window, defined and used in that concern's file alone: made
// when the window first needs it and gone with the window.
struct Pointer;    // pointer.cpp
struct PushButton; // button.cpp
struct Timers;     // timer.cpp
struct ConcernDeleter {
    void operator()(Pointer* pointer) const;
    void operator()(PushButton* button) const;
    void operator()(Timers* timers) const;
};
template <typename State> using Concern = std::unique_ptr<State, ConcernDeleter>;

struct WindowImpl {
    // The object that receives this window's messages.
    CWnd* wnd = nullptr;
    // A control that no member object took over is served by one of ours.
    CWnd* defaultWnd = nullptr;

    GtkWidget* widget = nullptr; // GtkWindow for a top-level, the control's widget otherwise
    GtkWidget* canvas = nullptr; // a top-level's container of child controls
    WindowImpl* parent = nullptr;
    WindowImpl* owner = nullptr;
    std::vector<WindowImpl*> children;
    std::vector<WindowImpl*> owned;

    UINT id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    CString text;
    bool topLevel = false;
    bool nativeControl = false;   // GTK and WebKit handle its input (the browser)
    IDispatch* control = nullptr; // a hosted control's dispatch interface
    bool wantsTab = false;

    // Geometry as the program sees it: screen coordinates for a top-level (its
    // client area; undecorated windows have no frame), parent coordinates otherwise.
    int x = 0, y = 0, cx = 0, cy = 0;
    bool minimized = false;
    bool maximized = false;
    bool ownedMinimized = false; // minimized while owned: hidden until the owner returns
    bool fullScreen = false;     // placed over a whole monitor without a frame
    bool mapped = false;
    bool destroying = false;

    // Layered windows.
    cairo_surface_t* layeredSurface = nullptr;
    bool colorKeyed = false;
    COLORREF colorKey = 0;

    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;

    // Where the window manager last put the window, and whether a window that was
    // just shown must be put back where the program placed it.
    int confirmedX = -100000, confirmedY = -100000, confirmedCx = -1, confirmedCy = -1;
    bool awaitingPlacement = false;

    // Positions and sizes the program asked for that the window manager has not yet
    // confirmed, so that their configure events are not taken for user changes.
    struct Pending {
        int a, b;
        gint64 time;
    };
    std::deque<Pending> pendingPositions;
    std::deque<Pending> pendingSizes;

    // Everything connected for this window, with the window as its data.
    vp::Signals signals{this};

    Concern<Pointer> pointer;
    Concern<PushButton> button; // push buttons alone
    Concern<Timers> timers;

    WindowImpl* TopLevel();
    GdkWindow* Gdk() const { return widget ? gtk_widget_get_window(widget) : nullptr; }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
};

namespace vp {

WindowImpl* ImplFromWidget(GtkWidget* widget);

// Top-levels.
WindowImpl* CreateTopLevel(CWnd* wnd, const DialogTemplate& dialog, WindowImpl* owner);
void DestroyWindow(WindowImpl* impl);
void SetGeometry(WindowImpl* impl, int x, int y, int cx, int cy, UINT flags);
void UpdateMapping(WindowImpl* impl);
void Show(WindowImpl* impl, int command);
void ApplyStyles(WindowImpl* impl);
bool IsWindowManagerRunning();
GdkRectangle WorkArea();
// Full screen on the monitor the placement covers, when it is one; false otherwise, and
// a full-screen window leaves it.
bool PlaceFullScreen(WindowImpl* impl, int x, int y, int cx, int cy, UINT flags);
void LeaveFullScreen(WindowImpl* impl);

// Pixels per program pixel: the desktop's integer window scale. The program works in
// pixels of its 1x pictures throughout; the layer draws them at this scale.
int DesktopScale();
// When these are the bytes of one of our PNG resources drawn also at this scale, replaces
// them with that drawing.
bool UseScaledPicture(std::vector<unsigned char>& bytes, int scale);

// Shapes of layered windows.
void UpdateShapes(WindowImpl* impl);
void PaintTopLevel(WindowImpl* impl, cairo_t* cr);
void EraseDialogBackground(WindowImpl* impl, HDC dc);
// WM_ERASEBKGND, then WM_PAINT, onto a GTK drawing step.
void SendPaint(WindowImpl* impl, cairo_t* cr);

// A new control of the dialog, served by defaultWnd until a member object takes it over.
WindowImpl* AddChild(WindowImpl* dialog, CWnd* defaultWnd, GtkWidget* widget, UINT id, DWORD style,
                     int x, int y, int cx, int cy);

// Modal loops and the application.
void RunModalLoop(CDialog* dialog, struct _GMainLoop* loop);
bool IsQuitting();
void OnWindowDestroyed(WindowImpl* impl);
bool IsLive(const WindowImpl* impl);
void RegisterLive(WindowImpl* impl);
// This start's exit code when another copy runs (it was asked to come forward).
std::optional<int> HandOverToRunningCopy();
// The main window (the launcher, or the game window during a game) comes forward.
void BringMainWindowForward();

// Drawing onto a GTK drawing step.
HDC CreatePaintDC(cairo_t* cr);
void DeletePaintDC(HDC dc);
cairo_t* CairoOf(HDC dc);
bool BrushColor(HBRUSH brush, COLORREF* color);
GdkPixbuf* PixbufOf(HICON icon);

} // namespace vp

namespace vp {
// Hosted controls (the browser). Null when the control cannot be created.
bool IsControlContainerEnabled();
WindowImpl* CreateActiveXControl(WindowImpl* dialog, UINT id, const char* classId, int x, int y,
                                 int cx, int cy, DWORD style);
// The browser engine is opened after this window's first frame (or once it goes without
// one), so that loading it never delays what the player sees first. Controls made
// before are placeholders that become views then, with what they were asked meanwhile.
void OpenBrowserAfterFirstFrameOf(WindowImpl* topLevel);
// A top-level drew a frame, or is going.
void OnTopLevelFrame(WindowImpl* topLevel);
} // namespace vp
