/*
 * Drags a top-level with the pointer and keeps the hover and leave requests of a window. Both keep
 * their state in one Pointer record per window, made on first need. A drag runs from
 * BeginMoveLoop, which notes the starting point and grabs the pointer, through
 * HandleMoveLoopEvent, which moves the window, to EndMoveLoop. Tracking is armed by
 * _TrackMouseEvent; PointerRested then restarts the wait, and OnHover or PointerLeft uses the
 * request up, so the window must ask again for the next notice.
 */
#include "platform/gtk/pointer.h"
#include "platform/gtk/input.h"
#include "platform/gtk/placement.h"

struct Pointer {
    ~Pointer();
    void EndTracking();

    // The move loop: where the press was, and where the window was then.
    bool moving = false;
    double startRootX = 0, startRootY = 0;
    int startX = 0, startY = 0;

    // TrackMouseEvent's requests.
    DWORD trackFlags = 0;
    DWORD hoverTime = 0;
    // GLib source id, 0 while no wait runs. It must be zeroed whenever the source ends, or a later
    // g_source_remove would get an id that is gone.
    guint hoverTimer = 0;
    bool inside = false;
};

Pointer::~Pointer() {
    EndTracking();
    // The record can go in the middle of a drag, and the grab would otherwise outlast it.
    if (moving)
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
}

void Pointer::EndTracking() {
    trackFlags = 0;
    if (hoverTimer)
        g_source_remove(hoverTimer);
    hoverTimer = 0;
}

void ConcernDeleter::operator()(Pointer* pointer) const {
    delete pointer;
}

namespace vp {
namespace {

constexpr DWORD kDefaultHoverMs = 400;

Pointer& PointerOf(WindowImpl* impl) {
    if (!impl->pointer)
        impl->pointer.reset(new Pointer);
    return *impl->pointer;
}

struct Hover {
    WindowImpl* impl;
    int x, y;
};

// The pointer stayed: the window hears of it once.
gboolean OnHover(gpointer data) {
    auto* hover = static_cast<Hover*>(data);
    Pointer& pointer = *hover->impl->pointer;
    // Zeroed and disarmed before delivery: the handler may ask for hover again, and the new timer
    // and flag must survive. It may also destroy the window, so nothing here uses the record
    // afterwards.
    pointer.hoverTimer = 0;
    pointer.trackFlags &= ~TME_HOVER;
    MSG msg{hover->impl, WM_MOUSEHOVER, 0, MAKELPARAM(hover->x, hover->y),
            DWORD(g_get_monotonic_time() / 1000)};
    Deliver(msg);
    return G_SOURCE_REMOVE;
}

// The timer goes with the window's pointer record, so it never fires for a window that went.
void RestartHoverTimer(WindowImpl* impl, int x, int y) {
    Pointer& pointer = PointerOf(impl);
    if (pointer.hoverTimer)
        g_source_remove(pointer.hoverTimer);
    pointer.hoverTimer =
        g_timeout_add_full(G_PRIORITY_DEFAULT, pointer.hoverTime, OnHover, new Hover{impl, x, y},
                           [](gpointer data) { delete static_cast<Hover*>(data); });
}

} // namespace

void BeginMoveLoop(WindowImpl* impl) {
    GdkWindow* window = impl->Gdk();
    if (!window || !IsMapped(impl) || IsMoving(impl))
        return;
    Pointer& pointer = PointerOf(impl);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    // The drag starts where the press was, however late the move loop begins.
    GdkEvent* press = gtk_get_current_event();
    if (press && press->type == GDK_BUTTON_PRESS) {
        pointer.startRootX = press->button.x_root;
        pointer.startRootY = press->button.y_root;
    } else {
        gdk_device_get_position_double(gdk_seat_get_pointer(seat), nullptr, &pointer.startRootX,
                                       &pointer.startRootY);
    }
    if (press)
        gdk_event_free(press);
    pointer.startX = impl->x;
    pointer.startY = impl->y;
    GdkGrabStatus status = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE,
                                         nullptr, nullptr, nullptr, nullptr);
    // When the grab fails, moving stays false and events are treated as outside a drag.
    pointer.moving = status == GDK_GRAB_SUCCESS;
}

bool IsMoving(const WindowImpl* impl) {
    return impl->pointer && impl->pointer->moving;
}

bool HandleMoveLoopEvent(WindowImpl* impl, const GdkEvent* event) {
    if (!IsMoving(impl))
        return false;
    const Pointer& pointer = *impl->pointer;
    if (event->type == GDK_MOTION_NOTIFY) {
        // Measured from the start of the drag, not from the last event, so dropped fractions do
        // not add up: with startX 100 and a press at 500.0, motion to 530.6 gives 100 + 30 = 130.
        int x = pointer.startX + int(event->motion.x_root - pointer.startRootX);
        int y = pointer.startY + int(event->motion.y_root - pointer.startRootY);
        SetGeometry(impl, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    if (event->type == GDK_BUTTON_RELEASE) {
        EndMoveLoop(impl);
        return true;
    }
    // Further presses during the drag are swallowed; other events are reported as not taken.
    return event->type == GDK_BUTTON_PRESS;
}

// Also when the window goes off screen: X drops the grab then, and the release that
// would end the loop goes elsewhere.
void EndMoveLoop(WindowImpl* impl) {
    if (!IsMoving(impl))
        return;
    impl->pointer->moving = false;
    gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
}

void PointerEntered(WindowImpl* impl) {
    PointerOf(impl).inside = true;
}

void PointerRested(WindowImpl* impl, int x, int y) {
    if (impl->pointer && (impl->pointer->trackFlags & TME_HOVER))
        RestartHoverTimer(impl, x, y);
}

bool PointerLeft(WindowImpl* impl) {
    if (!impl->pointer)
        return false;
    Pointer& pointer = *impl->pointer;
    pointer.inside = false;
    if (!(pointer.trackFlags & TME_LEAVE))
        return false;
    pointer.EndTracking();
    return true;
}

} // namespace vp

BOOL _TrackMouseEvent(TRACKMOUSEEVENT* request) {
    WindowImpl* impl = request ? request->hwndTrack : nullptr;
    if (!vp::IsLive(impl) || request->cbSize != sizeof(TRACKMOUSEEVENT))
        return FALSE;
    Pointer& pointer = vp::PointerOf(impl);
    // Flags add up over calls, so asking for hover keeps an earlier request for leave.
    pointer.trackFlags |= request->dwFlags & (TME_HOVER | TME_LEAVE);
    pointer.hoverTime =
        request->dwHoverTime == 0xFFFFFFFF ? vp::kDefaultHoverMs : request->dwHoverTime;
    // A pointer already outside will not leave again, so the notice is posted now. This also drops
    // a hover request, new or earlier.
    if ((request->dwFlags & TME_LEAVE) && !pointer.inside) {
        pointer.EndTracking();
        PostMessage(impl, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    if (request->dwFlags & TME_HOVER)
        vp::RestartHoverTimer(impl, 0, 0);
    return TRUE;
}
