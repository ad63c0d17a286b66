// The desktop as GDK reports it, and the monitors the program asks about.
#include "platform/gtk/monitor.h"
#include "platform/gtk/window_impl.h"

#include <gdk/gdkx.h>

#include <algorithm>

namespace {

// An HMONITOR here is the GdkMonitor pointer itself, cast by MonitorFromWindow. No reference is
// taken, so the caller has nothing to release.
GdkMonitor* MonitorOf(HMONITOR monitor) {
    return reinterpret_cast<GdkMonitor*>(monitor);
}

// Right and bottom lie just outside: x 1920 with width 1280 gives right 3200.
RECT RectOf(const GdkRectangle& r) {
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

} // namespace

namespace vp {

// Judged by whether maximizing is among the hints the window manager announces. The screen's type
// is tested first, as the second call is for X11 screens only.
bool IsWindowManagerRunning() {
    GdkScreen* screen = gdk_screen_get_default();
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(
               screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// The preset size is the answer when there is no display or monitor. A desktop may name no primary
// monitor; the first one then serves.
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

// At least 1, so callers can multiply by it unchecked.
int DesktopScale() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_monitor(display, 0) : nullptr;
    return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

} // namespace vp

// A child is looked up through its top-level. A window that is gone or has no GdkWindow yet gets
// the primary monitor, or else the first.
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
    // The size must match exactly, so the caller has to set cbSize beforehand; otherwise nothing
    // is written.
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
