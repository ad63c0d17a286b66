#include "platform/gtk/placement.h"
#include "platform/gtk/canvas.h"
#include "platform/gtk/layered.h"
#include "platform/gtk/monitor.h"
#include "platform/gtk/pointer.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <deque>

struct Placement {
    ~Placement() {
        if (checkTimer)
            g_source_remove(checkTimer);
    }

    struct Request {
        int a, b;
        gint64 time;
    };
    using Requests = std::deque<Request>;
    // The position or the size: what the program asked for that the window manager has
    // not yet confirmed, so that its configure events are not taken for user changes, and
    // what the window manager last said.
    struct Track {
        Requests requests;
        int confirmedA, confirmedB;
    };
    Track position{{}, -100000, -100000};
    Track size{{}, -1, -1};
    // A window that was just shown must be put back where the program placed it.
    bool awaitingPlacement = false;
    // Pending: a look at where the window really is once the program's requests settle.
    guint checkTimer = 0;
    // Shown as Windows shows a window it activates: it takes the focus once on screen.
    bool activateOnMap = false;

    bool mapped = false;
    bool minimized = false;
    bool maximized = false;
    bool ownedMinimized = false; // minimized while owned: hidden until the owner returns
    bool fullScreen = false;     // placed over a whole monitor without a frame
};

void ConcernDeleter::operator()(Placement* placement) const {
    delete placement;
}

namespace vp {
namespace {

// A request older than this is no longer waited for.
constexpr gint64 kPendingLifetimeUs = 1000 * 1000;
// How long after the program's last move of a window it looks where the window went.
constexpr guint kPositionCheckMs = 300;

void Remember(Placement::Requests& requests, int a, int b) {
    requests.push_back({a, b, g_get_monotonic_time()});
    if (requests.size() > 64)
        requests.pop_front();
}

// True when (a, b) is the answer to a request still in flight; forgets it and older ones.
bool Confirm(Placement::Requests& requests, int a, int b) {
    gint64 now = g_get_monotonic_time();
    while (!requests.empty() && now - requests.front().time > kPendingLifetimeUs)
        requests.pop_front();
    auto it = std::find_if(requests.begin(), requests.end(),
                           [&](const Placement::Request& r) { return r.a == a && r.b == b; });
    if (it == requests.end())
        return false;
    requests.erase(requests.begin(), it + 1);
    return true;
}

// True when the window manager's (a, b) is news to the program: not what the manager said
// last, not the answer to a request in flight, and not what the program has already.
bool IsChange(Placement::Track& track, int a, int b, int programA, int programB) {
    bool changed = a != track.confirmedA || b != track.confirmedB;
    track.confirmedA = a;
    track.confirmedB = b;
    if (!changed || Confirm(track.requests, a, b) || (a == programA && b == programB))
        return false;
    track.requests.clear();
    return true;
}

UINT SizeType(const WindowImpl* impl) {
    if (IsMinimized(impl))
        return SIZE_MINIMIZED;
    return impl->placement && impl->placement->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

gboolean OnPositionCheck(gpointer data);

// Asks the window manager to put the window at (x, y), and looks later where it went.
void RequestPosition(WindowImpl* impl, int x, int y) {
    Placement& place = *impl->placement;
    Remember(place.position.requests, x, y);
    gtk_window_move(GTK_WINDOW(impl->widget), x, y);
    if (place.checkTimer)
        g_source_remove(place.checkTimer);
    place.checkTimer = g_timeout_add(kPositionCheckMs, OnPositionCheck, impl);
}

void TakePosition(WindowImpl* impl, int x, int y) {
    Placement& place = *impl->placement;
    if (place.awaitingPlacement) {
        place.awaitingPlacement = false;
        bool requested = Confirm(place.position.requests, x, y);
        if (!requested && (x != impl->x || y != impl->y) && !place.maximized) {
            // Window managers may place a shown window anywhere (xfwm4 pushes one larger
            // than the screen onto it); it belongs where the program put it.
            RequestPosition(impl, impl->x, impl->y);
            return;
        }
        if (requested) {
            place.position.confirmedA = x;
            place.position.confirmedB = y;
            return;
        }
    }
    if (!IsChange(place.position, x, y, impl->x, impl->y))
        return;
    impl->x = x;
    impl->y = y;
    impl->Send(WM_MOVE, 0, MAKELPARAM(impl->x, impl->y));
}

// The window manager may leave a window where it was, or put it elsewhere, without a
// word (openbox answers a move it refuses with nothing). Once the program's requests
// have settled, the window is where X has it, so that what follows it follows it there.
void TakeRealPosition(WindowImpl* impl) {
    Placement& place = *impl->placement;
    GdkWindow* window = impl->Gdk();
    if (!window || !place.mapped || place.minimized || place.maximized || place.fullScreen)
        return;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    // A window just shown that heard nothing of its window manager yet: this is its place.
    if (place.awaitingPlacement) {
        TakePosition(impl, x, y);
        return;
    }
    if (x == impl->x && y == impl->y)
        return;
    place.position.requests.clear();
    place.position.confirmedA = x;
    place.position.confirmedB = y;
    impl->x = x;
    impl->y = y;
    impl->Send(WM_MOVE, 0, MAKELPARAM(impl->x, impl->y));
}

gboolean OnPositionCheck(gpointer data) {
    auto* impl = static_cast<WindowImpl*>(data);
    impl->placement->checkTimer = 0;
    if (IsLive(impl))
        TakeRealPosition(impl);
    return G_SOURCE_REMOVE;
}

void TakeSize(WindowImpl* impl, int cx, int cy) {
    if (!IsChange(impl->placement->size, cx, cy, impl->cx, impl->cy))
        return;
    impl->cx = cx;
    impl->cy = cy;
    impl->Send(WM_SIZE, SizeType(impl), MAKELPARAM(impl->cx, impl->cy));
}

void TakeConfigure(WindowImpl* impl, const GdkEventConfigure* event) {
    // Under a window manager only its own (synthetic) notices carry the position: the
    // server's, sent while a window is put into its frame, can say 0,0.
    if (event->send_event || !IsWindowManagerRunning())
        TakePosition(impl, event->x, event->y);
    if (IsLive(impl))
        TakeSize(impl, event->width, event->height);
}

void TakeMinimized(WindowImpl* impl, bool minimized) {
    impl->placement->minimized = minimized;
    if (!minimized) {
        for (WindowImpl* owned : impl->owned)
            owned->placement->ownedMinimized = false;
    }
    for (WindowImpl* owned : std::vector<WindowImpl*>(impl->owned))
        UpdateMapping(owned);
    if (minimized)
        impl->Send(WM_SIZE, SIZE_MINIMIZED, 0);
    else
        impl->Send(WM_SIZE, SizeType(impl), MAKELPARAM(impl->cx, impl->cy));
}

void TakeWindowState(WindowImpl* impl, const GdkEventWindowState* event) {
    Placement& place = *impl->placement;
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
        place.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // Full screen ended elsewhere: by the page leaving its own, or the window manager.
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
        !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN))
        place.fullScreen = false;
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        return;
    bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // GDK drops the iconified state of a window it hides, but the window is still
    // minimized: shown again, GTK maps it iconified.
    if (minimized == place.minimized || !gtk_widget_get_visible(impl->widget))
        return;
    TakeMinimized(impl, minimized);
}

// The show commands with which Windows activates the window it shows.
bool Activates(int command) {
    return command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
           command == SW_RESTORE;
}

// An owned window shown with its owner is the one shown last, and so the one Windows
// leaves active.
bool OwnedTakesActivation(const WindowImpl* impl) {
    return std::any_of(impl->owned.begin(), impl->owned.end(), [](const WindowImpl* owned) {
        return (owned->style & WS_VISIBLE) && owned->placement->activateOnMap;
    });
}

// A control that handles its keys itself (the browser) takes the focus of a window that
// comes up active, as the WebBrowser control takes it for its page on Windows; the page's
// own rules then choose the field.
void FocusControlWithKeysOfItsOwn(WindowImpl* impl) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(impl->widget));
    WindowImpl* focused = focus ? ImplFromWidget(focus) : nullptr;
    if (focused && focused != impl && focused->nativeControl)
        return;
    for (WindowImpl* child : impl->children) {
        if (child->nativeControl && (child->style & WS_TABSTOP) && (child->style & WS_VISIBLE) &&
            !(child->style & WS_DISABLED)) {
            gtk_widget_grab_focus(child->widget);
            return;
        }
    }
}

// Once on screen, a window shown as Windows activates it asks the window manager for the
// focus, which the window manager's own rules may still refuse. Without a window manager
// the keys go where the pointer is, and a press on the skin must keep them there.
void ActivateOnceMapped(WindowImpl* impl) {
    Placement& place = *impl->placement;
    if (!place.activateOnMap)
        return;
    place.activateOnMap = false;
    if (place.minimized || (impl->style & WS_DISABLED) || OwnedTakesActivation(impl) ||
        !IsWindowManagerRunning())
        return;
    if (impl->owner)
        impl->owner->placement->activateOnMap = false;
    FocusControlWithKeysOfItsOwn(impl);
    gtk_window_present_with_time(GTK_WINDOW(impl->widget), gdk_x11_get_server_time(impl->Gdk()));
}

void TakeMapped(WindowImpl* impl, bool mapped) {
    impl->placement->mapped = mapped;
    if (!mapped) {
        EndMoveLoop(impl);
        return;
    }
    UpdateShapes(impl);
    // A window manager may restore a window before GTK ever saw it minimized: once it
    // is on screen, so are the windows it owns.
    if (!impl->placement->minimized) {
        for (WindowImpl* owned : std::vector<WindowImpl*>(impl->owned)) {
            owned->placement->ownedMinimized = false;
            UpdateMapping(owned);
        }
    }
    RaiseOwned(impl);
    ActivateOnceMapped(impl);
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, WindowImpl* impl) {
    TakeConfigure(impl, event);
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, WindowImpl* impl) {
    TakeWindowState(impl, event);
    return FALSE;
}

gboolean OnMap(GtkWidget*, GdkEvent*, WindowImpl* impl) {
    TakeMapped(impl, true);
    return FALSE;
}

gboolean OnUnmap(GtkWidget*, GdkEvent*, WindowImpl* impl) {
    TakeMapped(impl, false);
    return FALSE;
}

void LeaveFullScreen(WindowImpl* impl) {
    if (!impl->placement->fullScreen)
        return;
    impl->placement->fullScreen = false;
    gtk_window_unfullscreen(GTK_WINDOW(impl->widget));
}

// A top-level without a frame placed over a whole monitor is full screen there, as the
// window manager knows it; false otherwise, and a full-screen window leaves it.
bool PlaceFullScreen(WindowImpl* impl, int x, int y, int cx, int cy, UINT flags) {
    // Restacking alone changes nothing.
    if ((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE))
        return false;
    bool framed = (impl->style & WS_CAPTION) == WS_CAPTION;
    bool layered = (impl->exStyle & WS_EX_LAYERED) != 0;
    // Without a window manager, covering the monitor is all there is to it.
    if (!framed && !layered && !(flags & (SWP_NOMOVE | SWP_NOSIZE)) && IsWindowManagerRunning()) {
        GdkDisplay* display = gtk_widget_get_display(impl->widget);
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkRectangle area;
            gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
            if (area.x == x && area.y == y && area.width == cx && area.height == cy) {
                impl->placement->fullScreen = true;
                gtk_window_fullscreen_on_monitor(GTK_WINDOW(impl->widget),
                                                 gtk_widget_get_screen(impl->widget), i);
                return true;
            }
        }
    }
    LeaveFullScreen(impl);
    return false;
}

void Maximize(WindowImpl* impl) {
    if (IsWindowManagerRunning()) {
        gtk_window_maximize(GTK_WINDOW(impl->widget));
        return;
    }
    // Nothing maximizes without a window manager: take the work area ourselves.
    GdkRectangle area = WorkArea();
    impl->placement->maximized = true;
    SetGeometry(impl, area.x, area.y, area.width, area.height, SWP_NOZORDER);
}

void Minimize(WindowImpl* impl) {
    // Without a window manager nothing could bring a minimized window back.
    if (!IsWindowManagerRunning())
        return;
    EndMoveLoop(impl);
    if (impl->owner) {
        impl->placement->ownedMinimized = true;
        UpdateMapping(impl);
        return;
    }
    gtk_window_iconify(GTK_WINDOW(impl->widget));
}

void ShowChild(WindowImpl* impl, int command) {
    if (command == SW_HIDE)
        impl->style &= ~WS_VISIBLE;
    else
        impl->style |= WS_VISIBLE;
    gtk_widget_set_visible(impl->widget, command != SW_HIDE);
    UpdateShapes(impl->TopLevel());
}

} // namespace

void ConnectPlacement(WindowImpl* impl) {
    impl->placement.reset(new Placement);
    Signals& signals = impl->signals;
    signals.Connect(impl->widget, "configure-event", G_CALLBACK(OnConfigure));
    signals.Connect(impl->widget, "window-state-event", G_CALLBACK(OnWindowState));
    signals.Connect(impl->widget, "map-event", G_CALLBACK(OnMap), G_CONNECT_AFTER);
    signals.Connect(impl->widget, "unmap-event", G_CALLBACK(OnUnmap));
}

bool IsMapped(const WindowImpl* impl) {
    return impl->placement && impl->placement->mapped;
}

bool IsMinimized(const WindowImpl* impl) {
    return impl->placement && impl->placement->minimized;
}

void RaiseOwned(WindowImpl* impl) {
    for (WindowImpl* owned : impl->owned) {
        if (IsMapped(owned) && owned->Gdk())
            gdk_window_raise(owned->Gdk());
    }
}

void SetGeometry(WindowImpl* impl, int x, int y, int cx, int cy, UINT flags) {
    if (impl->topLevel && PlaceFullScreen(impl, x, y, cx, cy, flags))
        return;
    bool moved = !(flags & SWP_NOMOVE) && (x != impl->x || y != impl->y);
    bool sized = !(flags & SWP_NOSIZE) && (cx != impl->cx || cy != impl->cy);
    if (moved) {
        impl->x = x;
        impl->y = y;
    }
    if (sized) {
        impl->cx = std::max(cx, 1);
        impl->cy = std::max(cy, 1);
    }
    if (impl->topLevel) {
        GtkWindow* window = GTK_WINDOW(impl->widget);
        if (moved)
            RequestPosition(impl, impl->x, impl->y);
        if (sized) {
            Remember(impl->placement->size.requests, impl->cx, impl->cy);
            gtk_window_resize(window, impl->cx, impl->cy);
        }
        if (!(flags & SWP_NOZORDER) && impl->Gdk())
            gdk_window_raise(impl->Gdk());
    } else {
        if (moved)
            canvas_move(impl->parent->canvas, impl->widget, impl->x, impl->y);
        if (sized)
            gtk_widget_set_size_request(impl->widget, impl->cx, impl->cy);
    }
    if (flags & SWP_SHOWWINDOW)
        Show(impl, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        Show(impl, SW_HIDE);
    if (moved)
        impl->Send(WM_MOVE, 0, MAKELPARAM(impl->x, impl->y));
    if (sized && IsLive(impl))
        impl->Send(WM_SIZE, SizeType(impl), MAKELPARAM(impl->cx, impl->cy));
    if (!impl->topLevel && (moved || sized) && IsLive(impl))
        UpdateShapes(impl->TopLevel());
}

void UpdateMapping(WindowImpl* impl) {
    Placement& place = *impl->placement;
    // An owned window maps after its owner: a window manager keeps a window above its
    // owner only when it already manages the owner as it maps it. It need not wait for
    // the owner to be on screen, as the owner's first frame need not wait for it.
    bool shown =
        (impl->style & WS_VISIBLE) && !place.ownedMinimized && !impl->destroying &&
        !(impl->owner && (IsMinimized(impl->owner) || !gtk_widget_get_mapped(impl->owner->widget)));
    GtkWidget* widget = impl->widget;
    if (!shown)
        EndMoveLoop(impl);
    if (shown && !gtk_widget_get_visible(widget)) {
        // GTK forgets where a hidden window was.
        RequestPosition(impl, impl->x, impl->y);
        gtk_window_resize(GTK_WINDOW(widget), impl->cx, impl->cy);
        place.awaitingPlacement = IsWindowManagerRunning();
        gtk_widget_show(widget);
        // The window manager takes this map while the owned windows are made.
        if (!impl->owned.empty())
            gdk_display_flush(gtk_widget_get_display(widget));
    } else if (!shown && gtk_widget_get_visible(widget)) {
        gtk_widget_hide(widget);
    }
    for (WindowImpl* owned : std::vector<WindowImpl*>(impl->owned))
        UpdateMapping(owned);
}

void Show(WindowImpl* impl, int command) {
    if (!impl->topLevel) {
        ShowChild(impl, command);
        return;
    }
    if (command == SW_HIDE)
        impl->placement->activateOnMap = false;
    else if (Activates(command) && !gtk_widget_get_visible(impl->widget))
        impl->placement->activateOnMap = true;
    switch (command) {
    case SW_HIDE:
        impl->style &= ~WS_VISIBLE;
        UpdateMapping(impl);
        return;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        if (command == SW_SHOWMINIMIZED)
            impl->style |= WS_VISIBLE;
        UpdateMapping(impl);
        Minimize(impl);
        return;
    case SW_SHOWMAXIMIZED:
        impl->style |= WS_VISIBLE;
        LeaveFullScreen(impl);
        Maximize(impl);
        UpdateMapping(impl);
        return;
    case SW_RESTORE: {
        impl->style |= WS_VISIBLE;
        impl->placement->ownedMinimized = false;
        bool hiddenMinimized = IsMinimized(impl) && !gtk_widget_get_visible(impl->widget);
        LeaveFullScreen(impl);
        if (IsMinimized(impl))
            gtk_window_deiconify(GTK_WINDOW(impl->widget));
        UpdateMapping(impl);
        // Nothing tells a window that was hidden while minimized that it is back.
        if (hiddenMinimized && IsLive(impl))
            TakeMinimized(impl, false);
        return;
    }
    default:
        impl->style |= WS_VISIBLE;
        UpdateMapping(impl);
        return;
    }
}

} // namespace vp
