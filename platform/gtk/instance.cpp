// One running copy: a second start brings the running copy's window forward and ends
// before it touches the data folder the two would share.
#include "platform/gtk/application.h"
#include "platform/gtk/window_impl.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace vp {
namespace {

constexpr const char* kApplicationId = "net.orlandel.Veilpane";
constexpr const char* kObjectPath = "/net/orlandel/Veilpane";
// A running copy answers at once; one that has not answered by then is hung (stopped,
// or stuck), and waiting GDBus's own 25 s for it helps nobody.
constexpr int kAnswerTimeoutMs = 3000;

GApplication* g_application = nullptr;
// The application's, for the life of the process.
Signals g_applicationSignals{nullptr};
Window g_selectionWindow = 0;
Atom g_activateAtom = 0;

void OnActivate(GApplication*, gpointer) {
    BringMainWindowForward();
}

GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type != ClientMessage || event->xclient.window != g_selectionWindow ||
        event->xclient.message_type != g_activateAtom)
        return GDK_FILTER_CONTINUE;
    BringMainWindowForward();
    return GDK_FILTER_REMOVE;
}

int NoAnswer(GError* error) {
    std::fprintf(stderr,
                 "veilpane: Veilpane is already running but does not answer (%s); close or "
                 "end it, then start Veilpane again\n",
                 error->message);
    g_error_free(error);
    return 1;
}

// The process that holds the application's name on the bus, or 0 when none does.
guint32 RunningCopy(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", kApplicationId), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, nullptr, nullptr);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    return pid;
}

// The X display a process was started on, from its environment.
std::string DisplayOf(guint32 pid) {
    gchar* contents = nullptr;
    gsize length = 0;
    std::string display;
    if (g_file_get_contents(("/proc/" + std::to_string(pid) + "/environ").c_str(), &contents,
                            &length, nullptr)) {
        for (gsize at = 0; at < length; at += std::strlen(contents + at) + 1) {
            if (g_str_has_prefix(contents + at, "DISPLAY="))
                display = contents + at + 8;
        }
        g_free(contents);
    }
    return display;
}

// Where the running copy shows its window: on another display, it is named.
std::string g_where = "; showing its window";

// The desktop's own way, a unique name on the session bus. Without a bus this start
// simply goes on; the X selection below still finds a running copy.
std::optional<int> CheckSessionBus() {
    g_application = g_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
    g_applicationSignals.Connect(g_application, "activate", G_CALLBACK(OnActivate));
    GError* error = nullptr;
    // Registering asks a running copy what it offers, with GDBus's 25 s to answer: a
    // copy that is stopped is found first, by a call of our own with a shorter wait.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        guint32 pid = RunningCopy(bus);
        GVariant* pong = pid ? g_dbus_connection_call_sync(bus, kApplicationId, kObjectPath,
                                                           "org.freedesktop.DBus.Peer", "Ping",
                                                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                           kAnswerTimeoutMs, nullptr, &error)
                             : nullptr;
        g_object_unref(bus);
        if (pid && !pong)
            return NoAnswer(error);
        if (pong)
            g_variant_unref(pong);
        std::string display = pid ? DisplayOf(pid) : "";
        const char* here = gdk_display_get_name(gdk_display_get_default());
        if (!display.empty() && display != here)
            g_where = " on display " + display + " (process " + std::to_string(pid) + "), not on " +
                      here + "; showing its window there";
    }
    bool registered = g_application_register(g_application, nullptr, &error);
    // A copy that stopped answering just now makes it time out.
    if (!registered && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return NoAnswer(error);
    if (!registered) {
        std::fprintf(stderr, "veilpane: cannot register on the session bus (%s); going on\n",
                     error->message);
        g_clear_error(&error);
        return std::nullopt;
    }
    if (!g_application_get_is_remote(g_application))
        return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        g_application_get_dbus_connection(g_application), kApplicationId, kObjectPath,
        "org.freedesktop.Application", "Activate", g_variant_new("(a{sv})", nullptr), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, nullptr, &error);
    if (!reply)
        return NoAnswer(error);
    g_variant_unref(reply);
    return 0;
}

// For desktops without a session bus (and copies started without one): a selection
// owned per user on this display. The X server drops it with its owner's connection,
// so a copy that was killed leaves nothing behind.
std::optional<int> CheckDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    std::string name = "_VEILPANE_RUNNING_U" + std::to_string(getuid());
    Atom selection = XInternAtom(x, name.c_str(), False);
    g_activateAtom = XInternAtom(x, "_VEILPANE_ACTIVATE", False);
    g_selectionWindow = XCreateWindow(x, DefaultRootWindow(x), -1, -1, 1, 1, 0, 0, InputOnly,
                                      CopyFromParent, 0, nullptr);
    // Two attempts: an owner that quits just as it is asked leaves the selection free.
    for (int attempt = 0; attempt < 2; ++attempt) {
        gdk_x11_display_error_trap_push(display);
        // Looking for an owner and becoming it is one step for the server.
        XGrabServer(x);
        Window owner = XGetSelectionOwner(x, selection);
        if (!owner)
            XSetSelectionOwner(x, selection, g_selectionWindow, CurrentTime);
        XUngrabServer(x);
        if (owner) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = owner;
            event.xclient.message_type = g_activateAtom;
            event.xclient.format = 32;
            XSendEvent(x, owner, False, NoEventMask, &event);
        }
        XSync(x, False);
        bool ownerGone = gdk_x11_display_error_trap_pop(display) != 0;
        if (!owner) {
            gdk_window_add_filter(nullptr, OnXEvent, nullptr);
            return std::nullopt;
        }
        if (!ownerGone) {
            XDestroyWindow(x, g_selectionWindow);
            XSync(x, False);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<int> HandOverToRunningCopy() {
    std::optional<int> exitCode = CheckSessionBus();
    if (!exitCode)
        exitCode = CheckDisplay();
    if (exitCode == 0)
        std::printf("veilpane: Veilpane is already running%s\n", g_where.c_str());
    // This start shows no window of its own: the desktop's launch feedback ends here.
    if (exitCode)
        gdk_notify_startup_complete();
    return exitCode;
}

} // namespace vp
