// Monitors, and full screen: a top-level without a frame placed over a whole monitor
// is full screen there, as the window manager knows it.
#include "platform/gtk/window_impl.h"

namespace {

GdkMonitor* MonitorOf(HMONITOR monitor) {
    return reinterpret_cast<GdkMonitor*>(monitor);
}

RECT RectOf(const GdkRectangle& r) {
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

} // namespace

namespace vp {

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
                impl->fullScreen = true;
                gtk_window_fullscreen_on_monitor(GTK_WINDOW(impl->widget),
                                                 gtk_widget_get_screen(impl->widget), i);
                return true;
            }
        }
    }
    LeaveFullScreen(impl);
    return false;
}

void LeaveFullScreen(WindowImpl* impl) {
    if (!impl->fullScreen)
        return;
    impl->fullScreen = false;
    gtk_window_unfullscreen(GTK_WINDOW(impl->widget));
}

} // namespace vp

HMONITOR MonitorFromWindow(HWND hwnd, DWORD) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    GdkWindow* window = vp::IsLive(hwnd) ? hwnd->TopLevel()->Gdk() : nullptr;
    GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    return reinterpret_cast<HMONITOR>(monitor);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    if (!monitor || !info || info->cbSize != sizeof(MONITORINFO))
        return FALSE;
    GdkRectangle area, work;
    gdk_monitor_get_geometry(MonitorOf(monitor), &area);
    gdk_monitor_get_workarea(MonitorOf(monitor), &work);
    info->rcMonitor = RectOf(area);
    info->rcWork = RectOf(work);
    info->dwFlags = gdk_monitor_is_primary(MonitorOf(monitor)) ? 1 : 0;
    return TRUE;
}
