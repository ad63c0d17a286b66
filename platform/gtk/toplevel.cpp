// Windows come and go: top-levels on GtkWindow, the set of windows still there, and
// destruction, which takes a window's owned windows, children and connections with it.
#include "platform/gtk/accessible.h"
#include "platform/gtk/application.h"
#include "platform/gtk/canvas.h"
#include "platform/gtk/input.h"
#include "platform/gtk/layered.h"
#include "platform/gtk/placement.h"
#include "platform/gtk/pointer.h"
#include "platform/resources.h"

#include <algorithm>
#include <unordered_set>

namespace vp {
namespace {

std::unordered_set<const WindowImpl*> g_live;

gboolean OnDelete(GtkWidget*, GdkEvent*, WindowImpl* impl) {
    impl->Send(WM_CLOSE);
    return TRUE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, WindowImpl* impl) {
    PaintTopLevel(impl, cr);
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
    signals.Connect(impl->widget, "draw", G_CALLBACK(OnDraw));
    signals.Connect(gtk_widget_get_screen(impl->widget), "composited-changed",
                    G_CALLBACK(OnCompositedChanged));
    ConnectPlacement(impl);
    ConnectInput(impl);
    return impl;
}

WindowImpl* AddChild(WindowImpl* dialog, CWnd* defaultWnd, GtkWidget* widget, UINT id, DWORD style,
                     int x, int y, int cx, int cy) {
    auto* child = new WindowImpl;
    AddToParent(child, dialog, defaultWnd, id);
    child->widget = widget;
    child->style = style;
    child->x = x;
    child->y = y;
    child->cx = cx;
    child->cy = cy;
    gtk_widget_set_size_request(widget, cx, cy);
    g_live.insert(child);
    g_object_ref_sink(child->widget);
    g_object_set_data(G_OBJECT(child->widget), "vp-window", child);
    canvas_put(dialog->canvas, child->widget, child->x, child->y);
    gtk_widget_set_visible(child->widget, (child->style & WS_VISIBLE) != 0);
    return child;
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
    // The program places its layered windows to the pixel, one over the other. Told that
    // the user chose their place and size, window managers leave them as they are:
    // openbox otherwise pushes a window larger than the screen onto it and shrinks it,
    // while a window it owns stays where it was put.
    if (impl->exStyle & WS_EX_LAYERED) {
        GdkGeometry geometry{};
        gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                      GdkWindowHints(GDK_HINT_USER_POS | GDK_HINT_USER_SIZE));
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
    impl->layered.reset();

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
