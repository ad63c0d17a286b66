// Top-level windows on GtkWindow: creation, geometry, showing, minimizing, destruction.
#include "platform/gtk/accessible.h"
#include "platform/gtk/canvas.h"
#include "platform/gtk/input.h"
#include "platform/gtk/pointer.h"
#include "platform/gtk/window_impl.h"
#include "platform/resources.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace vp {
namespace {

std::unordered_set<const WindowImpl*> g_live;

// A request older than this is no longer waited for.
constexpr gint64 kPendingLifetimeUs = 1000 * 1000;

void Remember(std::deque<WindowImpl::Pending>& pending, int a, int b) {
    pending.push_back({a, b, g_get_monotonic_time()});
    if (pending.size() > 64)
        pending.pop_front();
}

// True when (a, b) is the answer to a request still in flight; forgets it and older ones.
bool Confirm(std::deque<WindowImpl::Pending>& pending, int a, int b) {
    gint64 now = g_get_monotonic_time();
    while (!pending.empty() && now - pending.front().time > kPendingLifetimeUs)
        pending.pop_front();
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const WindowImpl::Pending& p) { return p.a == a && p.b == b; });
    if (it == pending.end())
        return false;
    pending.erase(pending.begin(), it + 1);
    return true;
}

UINT SizeType(const WindowImpl* impl) {
    if (impl->minimized)
        return SIZE_MINIMIZED;
    return impl->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, WindowImpl* impl) {
    impl->Send(WM_CLOSE);
    return TRUE;
}

void TakePosition(WindowImpl* impl, int x, int y) {
    if (impl->awaitingPlacement) {
        impl->awaitingPlacement = false;
        bool requested = Confirm(impl->pendingPositions, x, y);
        if (!requested && (x != impl->x || y != impl->y) && !impl->maximized) {
            // Window managers may place a re-shown window anywhere; it belongs where it was.
            Remember(impl->pendingPositions, impl->x, impl->y);
            gtk_window_move(GTK_WINDOW(impl->widget), impl->x, impl->y);
            return;
        }
        if (requested) {
            impl->confirmedX = x;
            impl->confirmedY = y;
            return;
        }
    }
    bool moved = x != impl->confirmedX || y != impl->confirmedY;
    impl->confirmedX = x;
    impl->confirmedY = y;
    if (!moved || Confirm(impl->pendingPositions, x, y) || (x == impl->x && y == impl->y))
        return;
    impl->pendingPositions.clear();
    impl->x = x;
    impl->y = y;
    impl->Send(WM_MOVE, 0, MAKELPARAM(impl->x, impl->y));
}

void TakeSize(WindowImpl* impl, int cx, int cy) {
    bool sized = cx != impl->confirmedCx || cy != impl->confirmedCy;
    impl->confirmedCx = cx;
    impl->confirmedCy = cy;
    if (!sized || Confirm(impl->pendingSizes, cx, cy) || (cx == impl->cx && cy == impl->cy))
        return;
    impl->pendingSizes.clear();
    impl->cx = cx;
    impl->cy = cy;
    impl->Send(WM_SIZE, SizeType(impl), MAKELPARAM(impl->cx, impl->cy));
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, WindowImpl* impl) {
    // Under a window manager only its own (synthetic) notices carry the position: the
    // server's, sent while a window is put into its frame, can say 0,0.
    if (event->send_event || !IsWindowManagerRunning())
        TakePosition(impl, event->x, event->y);
    if (IsLive(impl))
        TakeSize(impl, event->width, event->height);
    return FALSE;
}

void TakeMinimized(WindowImpl* impl, bool minimized) {
    impl->minimized = minimized;
    if (!minimized) {
        for (WindowImpl* owned : impl->owned)
            owned->ownedMinimized = false;
    }
    for (WindowImpl* owned : std::vector<WindowImpl*>(impl->owned))
        UpdateMapping(owned);
    if (minimized)
        impl->Send(WM_SIZE, SIZE_MINIMIZED, 0);
    else
        impl->Send(WM_SIZE, SizeType(impl), MAKELPARAM(impl->cx, impl->cy));
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, WindowImpl* impl) {
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
        impl->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // Full screen ended elsewhere: by the page leaving its own, or the window manager.
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
        !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN))
        impl->fullScreen = false;
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        return FALSE;
    bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // GDK drops the iconified state of a window it hides, but the window is still
    // minimized: shown again, GTK maps it iconified.
    if (minimized == impl->minimized || !gtk_widget_get_visible(impl->widget))
        return FALSE;
    TakeMinimized(impl, minimized);
    return FALSE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, WindowImpl* impl) {
    PaintTopLevel(impl, cr);
    return FALSE;
}

gboolean OnMap(GtkWidget*, GdkEvent*, WindowImpl* impl) {
    impl->mapped = true;
    UpdateShapes(impl);
    // A window manager may restore a window before GTK ever saw it minimized: once it
    // is on screen, so are the windows it owns.
    if (!impl->minimized) {
        for (WindowImpl* owned : std::vector<WindowImpl*>(impl->owned)) {
            owned->ownedMinimized = false;
            UpdateMapping(owned);
        }
    }
    // Owned windows stay above their owner, whichever was shown first.
    for (WindowImpl* owned : impl->owned) {
        if (owned->mapped && owned->Gdk())
            gdk_window_raise(owned->Gdk());
    }
    return FALSE;
}

gboolean OnUnmap(GtkWidget*, GdkEvent*, WindowImpl* impl) {
    impl->mapped = false;
    EndMoveLoop(impl);
    return FALSE;
}

void OnCompositedChanged(GdkScreen*, WindowImpl* impl) {
    UpdateShapes(impl);
    gtk_widget_queue_draw(impl->widget);
}

void SetRgbaVisual(GtkWidget* widget) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (visual)
        gtk_widget_set_visual(widget, visual);
    gtk_widget_set_app_paintable(widget, TRUE);
}

} // namespace

bool IsLive(const WindowImpl* impl) {
    return impl && g_live.count(impl) != 0;
}

void RegisterLive(WindowImpl* impl) {
    g_live.insert(impl);
}

WindowImpl* ImplFromWidget(GtkWidget* widget) {
    for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w)) {
        auto* impl = static_cast<WindowImpl*>(g_object_get_data(G_OBJECT(w), "vp-window"));
        if (impl && IsLive(impl))
            return impl;
    }
    return nullptr;
}

WindowImpl* CreateTopLevel(CWnd* wnd, const DialogTemplate& dialog, WindowImpl* owner) {
    auto* impl = new WindowImpl;
    g_live.insert(impl);
    impl->wnd = wnd;
    wnd->m_hWnd = impl;
    impl->topLevel = true;
    impl->style = dialog.style;
    impl->exStyle = dialog.exStyle;
    impl->text = CString(dialog.caption);
    impl->cx = DialogUnitsToPixelsX(dialog.cx);
    impl->cy = DialogUnitsToPixelsY(dialog.cy);
    impl->owner = owner;
    if (owner)
        owner->owned.push_back(impl);

    impl->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(impl->widget);
    g_object_set_data(G_OBJECT(impl->widget), "vp-window", impl);
    gtk_window_set_title(GTK_WINDOW(impl->widget), impl->text.ToUtf8().c_str());
    UpdateAccessibleName(impl);
    gtk_window_set_default_size(GTK_WINDOW(impl->widget), impl->cx, impl->cy);
    impl->canvas = canvas_new();
    gtk_container_add(GTK_CONTAINER(impl->widget), impl->canvas);
    gtk_widget_show(impl->canvas);
    if (owner)
        gtk_window_set_transient_for(GTK_WINDOW(impl->widget), GTK_WINDOW(owner->widget));
    ApplyStyles(impl);

    Signals& signals = impl->signals;
    signals.Connect(impl->widget, "delete-event", G_CALLBACK(OnDelete));
    signals.Connect(impl->widget, "configure-event", G_CALLBACK(OnConfigure));
    signals.Connect(impl->widget, "window-state-event", G_CALLBACK(OnWindowState));
    signals.Connect(impl->widget, "draw", G_CALLBACK(OnDraw));
    signals.Connect(impl->widget, "map-event", G_CALLBACK(OnMap), G_CONNECT_AFTER);
    signals.Connect(impl->widget, "unmap-event", G_CALLBACK(OnUnmap));
    signals.Connect(gtk_widget_get_screen(impl->widget), "composited-changed",
                    G_CALLBACK(OnCompositedChanged));
    ConnectInput(impl);
    return impl;
}

void ApplyStyles(WindowImpl* impl) {
    if (!impl->topLevel) {
        gtk_widget_set_sensitive(impl->widget, TRUE);
        return;
    }
    GtkWindow* window = GTK_WINDOW(impl->widget);
    gtk_window_set_decorated(window, (impl->style & WS_CAPTION) == WS_CAPTION);
    bool noTaskbar = impl->owner != nullptr;
    gtk_window_set_skip_taskbar_hint(window, noTaskbar);
    gtk_window_set_skip_pager_hint(window, noTaskbar);
    // An owned window without a caption is a tool window of its owner: weston's X
    // window manager then keeps it at its place over the owner and moves it with the
    // owner, where it places an ordinary owned window on its own.
    bool toolWindow = impl->owner && !(impl->style & WS_CAPTION);
    gtk_window_set_type_hint(window, toolWindow ? GDK_WINDOW_TYPE_HINT_UTILITY
                                                : GDK_WINDOW_TYPE_HINT_NORMAL);
    if ((impl->exStyle & WS_EX_LAYERED) && !gtk_widget_get_realized(impl->widget))
        SetRgbaVisual(impl->widget);
}

bool IsWindowManagerRunning() {
    GdkScreen* screen = gdk_screen_get_default();
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(
               screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

GdkRectangle WorkArea() {
    GdkRectangle area{0, 0, 1024, 768};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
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
        if (moved) {
            Remember(impl->pendingPositions, impl->x, impl->y);
            gtk_window_move(window, impl->x, impl->y);
        }
        if (sized) {
            Remember(impl->pendingSizes, impl->cx, impl->cy);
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
        Show(impl, SW_SHOWNA);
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
    // An owned window waits for its owner to be on screen: a window manager keeps a
    // window above its owner only when it already manages the owner as it maps it.
    bool shown = (impl->style & WS_VISIBLE) && !impl->ownedMinimized && !impl->destroying &&
                 !(impl->owner && (impl->owner->minimized || !impl->owner->mapped));
    GtkWidget* widget = impl->widget;
    if (!shown)
        EndMoveLoop(impl);
    if (shown && !gtk_widget_get_visible(widget)) {
        // GTK forgets where a hidden window was.
        Remember(impl->pendingPositions, impl->x, impl->y);
        gtk_window_move(GTK_WINDOW(widget), impl->x, impl->y);
        gtk_window_resize(GTK_WINDOW(widget), impl->cx, impl->cy);
        impl->awaitingPlacement = IsWindowManagerRunning();
        gtk_widget_show(widget);
    } else if (!shown && gtk_widget_get_visible(widget)) {
        gtk_widget_hide(widget);
    }
    for (WindowImpl* owned : std::vector<WindowImpl*>(impl->owned))
        UpdateMapping(owned);
}

namespace {

void Maximize(WindowImpl* impl) {
    if (IsWindowManagerRunning()) {
        gtk_window_maximize(GTK_WINDOW(impl->widget));
        return;
    }
    // Nothing maximizes without a window manager: take the work area ourselves.
    GdkRectangle area = WorkArea();
    impl->maximized = true;
    SetGeometry(impl, area.x, area.y, area.width, area.height, SWP_NOZORDER);
}

void Minimize(WindowImpl* impl) {
    // Without a window manager nothing could bring a minimized window back.
    if (!IsWindowManagerRunning())
        return;
    EndMoveLoop(impl);
    if (impl->owner) {
        impl->ownedMinimized = true;
        UpdateMapping(impl);
        return;
    }
    gtk_window_iconify(GTK_WINDOW(impl->widget));
}

} // namespace

void Show(WindowImpl* impl, int command) {
    if (!impl->topLevel) {
        if (command == SW_HIDE)
            impl->style &= ~WS_VISIBLE;
        else
            impl->style |= WS_VISIBLE;
        gtk_widget_set_visible(impl->widget, command != SW_HIDE);
        UpdateShapes(impl->TopLevel());
        return;
    }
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
        impl->ownedMinimized = false;
        bool hiddenMinimized = impl->minimized && !gtk_widget_get_visible(impl->widget);
        LeaveFullScreen(impl);
        if (impl->minimized)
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

void DestroyWindow(WindowImpl* impl) {
    if (!IsLive(impl) || impl->destroying)
        return;
    impl->destroying = true;
    for (WindowImpl* owned : std::vector<WindowImpl*>(impl->owned))
        DestroyWindow(owned);
    impl->Send(WM_DESTROY);
    for (WindowImpl* child : std::vector<WindowImpl*>(impl->children))
        DestroyWindow(child);
    // With them go its timers, its hover wait and a move loop's grab of the pointer.
    impl->timers.reset();
    impl->pointer.reset();
    impl->Send(WM_NCDESTROY);
    if (impl->topLevel)
        OnTopLevelFrame(impl);
    g_live.erase(impl);

    impl->signals.DisconnectAll();
    if (impl->owner) {
        auto& list = impl->owner->owned;
        list.erase(std::remove(list.begin(), list.end(), impl), list.end());
    }
    if (impl->parent) {
        auto& list = impl->parent->children;
        list.erase(std::remove(list.begin(), list.end(), impl), list.end());
    }
    g_object_set_data(G_OBJECT(impl->widget), "vp-window", nullptr);
    if (impl->topLevel || (impl->parent && !impl->parent->destroying))
        gtk_widget_destroy(impl->widget);
    g_object_unref(impl->widget);
    if (impl->layeredSurface)
        cairo_surface_destroy(impl->layeredSurface);

    CWnd* wnd = impl->wnd;
    if (wnd)
        wnd->m_hWnd = nullptr;
    OnWindowDestroyed(impl);
    if (impl->defaultWnd)
        delete impl->defaultWnd;
    // Callers up the stack may still hold the handle; it is freed once they are done.
    g_idle_add(
        [](gpointer data) -> gboolean {
            delete static_cast<WindowImpl*>(data);
            return G_SOURCE_REMOVE;
        },
        impl);
}

} // namespace vp
