// Input becomes messages: each GTK event is offered to PreTranslateMessage of its
// window and that window's parents, and dispatched if nobody takes it.
#include "platform/gtk/input.h"
#include "platform/gtk/pointer.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <array>
#include <set>

namespace vp {
namespace {

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;

WPARAM MouseFlags(guint state) {
    WPARAM flags = 0;
    if (state & GDK_BUTTON1_MASK)
        flags |= MK_LBUTTON;
    if (state & GDK_BUTTON3_MASK)
        flags |= MK_RBUTTON;
    return flags;
}

bool InputAllowed(WindowImpl* impl) {
    for (WindowImpl* w = impl; w; w = w->parent) {
        if (w->style & WS_DISABLED)
            return false;
    }
    return true;
}

// The event belongs to this widget, not to a child with a window of its own.
bool OwnEvent(WindowImpl* impl, GdkWindow* window) {
    return !impl->topLevel || window == impl->Gdk();
}

// Windows learn of the pointer from WM_MOUSEMOVE alone, entering included.
void PointerAt(WindowImpl* impl, int x, int y, guint state, guint32 time) {
    PointerEntered(impl);
    MSG msg{impl, WM_MOUSEMOVE, MouseFlags(state), MAKELPARAM(x, y), time};
    Deliver(msg);
    if (IsLive(impl))
        PointerRested(impl, x, y);
}

// Right presses taken before WebKit saw them: their double and triple presses go too.
bool g_rightPressTaken = false;

gboolean TakeButton(WindowImpl* impl, GdkEventButton* event) {
    if (!OwnEvent(impl, event->window))
        return FALSE;
    if (HandleMoveLoopEvent(impl->TopLevel(), reinterpret_cast<GdkEvent*>(event)))
        return TRUE;
    if (!InputAllowed(impl))
        return TRUE;
    if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
        // Each press already arrived as its own press.
        if (impl->nativeControl)
            return event->button == 3 && g_rightPressTaken;
        return TRUE;
    }
    bool press = event->type == GDK_BUTTON_PRESS;
    UINT message = 0;
    if (event->button == 1)
        message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (event->button == 3)
        message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    if (!message)
        return !impl->nativeControl;
    MSG msg{impl, message, MouseFlags(event->state), MAKELPARAM(int(event->x), int(event->y)),
            event->time};
    Delivery delivery = Deliver(msg);
    bool taken = delivery == Delivery::Taken;
    if (event->button == 3 && (press || !taken))
        g_rightPressTaken = press && taken;
    // The browser handles its clicks as well.
    return delivery != Delivery::Dispatched || !impl->nativeControl;
}

gboolean TakeMotion(WindowImpl* impl, GdkEventMotion* event) {
    if (HandleMoveLoopEvent(impl->TopLevel(), reinterpret_cast<GdkEvent*>(event)))
        return TRUE;
    if (impl->nativeControl || !OwnEvent(impl, event->window) || !InputAllowed(impl))
        return FALSE;
    PointerAt(impl, int(event->x), int(event->y), event->state, event->time);
    return TRUE;
}

gboolean TakeCrossing(WindowImpl* impl, GdkEventCrossing* event) {
    if (impl->nativeControl || !OwnEvent(impl, event->window) ||
        event->detail == GDK_NOTIFY_INFERIOR)
        return FALSE;
    if (event->type == GDK_ENTER_NOTIFY) {
        // GDK moves the pointer from one child to another with crossings alone: the
        // motion that did it never arrives, and with a single motion none follows.
        if (InputAllowed(impl) && !IsMoving(impl->TopLevel()))
            PointerAt(impl, int(event->x), int(event->y), event->state, event->time);
        else
            PointerEntered(impl);
        return FALSE;
    }
    if (PointerLeft(impl)) {
        MSG msg{impl, WM_MOUSELEAVE, 0, 0, event->time};
        Deliver(msg);
    }
    return FALSE;
}

UINT VirtualKey(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return '0' + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return 0x70 + (keyval - GDK_KEY_F1);
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return VK_RETURN;
    case GDK_KEY_Escape:
        return VK_ESCAPE;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return VK_TAB;
    case GDK_KEY_space:
        return VK_SPACE;
    case GDK_KEY_BackSpace:
        return VK_BACK;
    case GDK_KEY_Left:
        return VK_LEFT;
    case GDK_KEY_Right:
        return VK_RIGHT;
    case GDK_KEY_Up:
        return VK_UP;
    case GDK_KEY_Down:
        return VK_DOWN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
        return VK_MENU;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
        return VK_OEM_PLUS;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
        return VK_OEM_MINUS;
    case GDK_KEY_KP_Add:
        return VK_ADD;
    case GDK_KEY_KP_Subtract:
        return VK_SUBTRACT;
    case GDK_KEY_KP_0:
        return VK_NUMPAD0;
    default:
        return 0;
    }
}

// WebKit hands keys the page did not use back to the window: the same event again,
// later, perhaps after keys typed since (the page answers when it gets to them).
// Pre-translation must see each key once, so the guard remembers recent keys.
class KeyHandBackGuard {
public:
    // True when this very event was seen before.
    bool IsHandBack(const GdkEventKey* event) {
        if (event->send_event)
            return false;
        SeenKey key{event->type, event->time, event->hardware_keycode, event->window};
        if (std::find(m_seen.begin(), m_seen.end(), key) != m_seen.end())
            return true;
        m_seen[m_next] = key;
        m_next = (m_next + 1) % m_seen.size();
        return false;
    }

private:
    struct SeenKey {
        GdkEventType type = GDK_NOTHING;
        guint32 time = 0;
        guint16 keycode = 0;
        GdkWindow* window = nullptr;
        bool operator==(const SeenKey&) const = default;
    };
    // More than the keys a busy page can keep waiting.
    std::array<SeenKey, 128> m_seen{};
    size_t m_next = 0;
};
KeyHandBackGuard g_keyHandBack;

// Keys held down, so that the window system's auto-repeat presses are told apart.
std::set<guint16> g_heldKeys;

// A press of a key that is already down is an auto-repeat; a release lets it go.
bool IsAutoRepeat(const GdkEventKey* event) {
    if (event->type != GDK_KEY_PRESS) {
        g_heldKeys.erase(event->hardware_keycode);
        return false;
    }
    return !g_heldKeys.insert(event->hardware_keycode).second;
}

gboolean TakeKey(WindowImpl* impl, GdkEventKey* event) {
    bool repeat = IsAutoRepeat(event);
    if (!InputAllowed(impl))
        return TRUE;
    UINT vk = VirtualKey(event->keyval);
    if (!vk)
        return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(impl->widget));
    WindowImpl* target = focus ? ImplFromWidget(focus) : impl;
    if (!target)
        target = impl;
    bool alt = (event->state & GDK_MOD1_MASK) != 0;
    bool press = event->type == GDK_KEY_PRESS;
    UINT message = alt ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
    LPARAM flags = 1 | (LPARAM(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16);
    if (!press)
        flags |= LPARAM(0xC0000000u);
    else if (repeat)
        flags |= LPARAM(KF_REPEAT) << 16;
    MSG msg{target, message, vk, flags, event->time};
    // GTK hands a top-level's keys on to its focus widget; the browser handles its own as well.
    return Deliver(msg) != Delivery::Dispatched || (!target->nativeControl && !target->topLevel);
}

// The callbacks only forward, and only for a window that is still there.
gboolean OnButton(GtkWidget*, GdkEventButton* event, WindowImpl* impl) {
    return IsLive(impl) && TakeButton(impl, event);
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, WindowImpl* impl) {
    return IsLive(impl) && TakeMotion(impl, event);
}

gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, WindowImpl* impl) {
    return IsLive(impl) && TakeCrossing(impl, event);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, WindowImpl* impl) {
    return IsLive(impl) && !g_keyHandBack.IsHandBack(event) && TakeKey(impl, event);
}

// Releases that come while another program has the focus never reach us.
gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, WindowImpl*) {
    g_heldKeys.clear();
    return FALSE;
}

} // namespace

void ConnectInput(WindowImpl* impl) {
    GtkWidget* widget = impl->widget;
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                      GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK);
    Signals& signals = impl->signals;
    signals.Connect(widget, "button-press-event", G_CALLBACK(OnButton));
    signals.Connect(widget, "button-release-event", G_CALLBACK(OnButton));
    signals.Connect(widget, "motion-notify-event", G_CALLBACK(OnMotion));
    signals.Connect(widget, "enter-notify-event", G_CALLBACK(OnCrossing));
    signals.Connect(widget, "leave-notify-event", G_CALLBACK(OnCrossing));
    if (impl->topLevel) {
        signals.Connect(widget, "key-press-event", G_CALLBACK(OnKey));
        signals.Connect(widget, "key-release-event", G_CALLBACK(OnKey));
        signals.Connect(widget, "focus-out-event", G_CALLBACK(OnFocusOut));
    }
}

Delivery Deliver(MSG& msg) {
    for (WindowImpl* w = msg.hwnd; IsLive(w) && w->wnd; w = w->parent) {
        if (w->wnd->PreTranslateMessage(&msg))
            return Delivery::Taken;
    }
    if (!IsLive(msg.hwnd))
        return Delivery::Gone;
    msg.hwnd->Send(msg.message, msg.wParam, msg.lParam);
    return IsLive(msg.hwnd) ? Delivery::Dispatched : Delivery::Gone;
}

} // namespace vp

SHORT GetKeyState(int virtualKey) {
    GdkModifierType state;
    if (!gtk_get_current_event_state(&state))
        return 0;
    guint mask = virtualKey == int(VK_CONTROL) ? GDK_CONTROL_MASK
                 : virtualKey == int(VK_SHIFT) ? GDK_SHIFT_MASK
                 : virtualKey == int(VK_MENU)  ? GDK_MOD1_MASK
                                               : 0;
    return (state & mask) ? SHORT(0x8000) : 0;
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
    if (mapType != MAPVK_VK_TO_VSC)
        return 0;
    switch (code) {
    case VK_ESCAPE:
        return 0x01;
    case VK_BACK:
        return 0x0E;
    case VK_TAB:
        return 0x0F;
    case VK_RETURN:
        return 0x1C;
    case VK_SPACE:
        return 0x39;
    case VK_F4:
        return 0x3E;
    case VK_F5:
        return 0x3F;
    default:
        return 0;
    }
}

void keybd_event(BYTE virtualKey, BYTE, DWORD flags, std::uintptr_t) {
    // Into our own event stream, never through the X server: a press without its
    // release would stay held there.
    guint keyval = virtualKey == VK_SPACE ? GDK_KEY_space : 0;
    if (!keyval)
        return;
    GtkWindow* target = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        if (gtk_widget_get_mapped(GTK_WIDGET(window)) &&
            (!target || gtk_window_has_toplevel_focus(window)))
            target = window;
    }
    g_list_free(toplevels);
    GdkWindow* window = target ? gtk_widget_get_window(GTK_WIDGET(target)) : nullptr;
    if (!window)
        return;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkEvent* event = gdk_event_new((flags & KEYEVENTF_KEYUP) ? GDK_KEY_RELEASE : GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = guint32(g_get_monotonic_time() / 1000);
    event->key.keyval = keyval;
    event->key.string = g_strdup(" ");
    event->key.length = 1;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
        event->key.group = guint8(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gdk_display_put_event(display, event);
    gdk_event_free(event);
}
