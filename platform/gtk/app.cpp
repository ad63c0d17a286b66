// The framework entry, the application object, modal loops and the message queue.
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/gtk/application.h"
#include "platform/gtk/browser_libraries.h"
#include "platform/gtk/monitor.h"
#include "platform/gtk/placement.h"
#include "platform/gtk/window_impl.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <signal.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool g_quitting = false;
int g_exitCode = 0;
bool g_controlContainer = false;
std::vector<GMainLoop*> g_loops;

// Nothing can be shown any more; the browser processes end with their connection to us.
int OnDisplayLost(Display* display) {
    std::fprintf(stderr, "veilpane: lost the connection to the X display %s; exiting\n",
                 display ? DisplayString(display) : "");
    _exit(1);
}

// The session ends the program (logging out, Ctrl+C where it was started): as a close,
// at any moment of start-up, whether the pages have started or not.
gboolean OnTerminationSignal(gpointer signal) {
    AfxPostQuitMessage(128 + GPOINTER_TO_INT(signal));
    return G_SOURCE_CONTINUE;
}

// With GTK's own options, as its option group describes them (from their heading on).
void PrintUsage() {
    GOptionContext* context = g_option_context_new(nullptr);
    GOptionGroup* gtk = gtk_get_option_group(FALSE);
    g_option_context_add_group(context, gtk);
    char* help = g_option_context_get_help(context, FALSE, gtk);
    const char* toolkit = std::strstr(help, "GTK+ Options");
    std::printf("Usage: veilpane [OPTION...]\n"
                "Shows the Orlandel launcher; the game opens once you have signed in.\n\n"
                "  -h, --help     Show this help and exit\n"
                "  --version      Show the version and exit\n\n"
                "%s",
                toolkit ? toolkit : help);
    g_free(help);
    g_option_context_free(context);
}

// What is left once GTK has taken its options is no argument of ours.
void WarnOfIgnoredArguments(int argc, char** argv) {
    if (argc < 2)
        return;
    std::string ignored;
    for (int i = 1; i < argc; ++i)
        ignored += std::string(i > 1 ? " " : "") + argv[i];
    std::fprintf(stderr,
                 "veilpane: ignoring %s; it takes no arguments besides GTK's options "
                 "(veilpane --help lists them)\n",
                 ignored.c_str());
}

} // namespace

int CWinApp::ExitInstance() {
    return g_exitCode;
}

BOOL AfxEnableControlContainer() {
    g_controlContainer = true;
    return TRUE;
}

void AfxPostQuitMessage(int exitCode) {
    if (!g_quitting)
        g_exitCode = exitCode;
    g_quitting = true;
    for (auto it = g_loops.rbegin(); it != g_loops.rend(); ++it)
        g_main_loop_quit(*it);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
    return controls && controls->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

namespace vp {

bool IsControlContainerEnabled() {
    return g_controlContainer;
}

bool IsQuitting() {
    return g_quitting;
}

void OnWindowDestroyed(WindowImpl* impl) {
    ReleaseMainWindowRole(impl->wnd);
}

// The desktops have no service that restarts a program that crashed.
void RegisterForRestart() {}

void BringMainWindowForward() {
    CWinApp* app = AfxGetApp();
    WindowImpl* impl = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    // A main window the program keeps hidden (during the hand-off) stays hidden.
    if (!IsLive(impl) || !impl->topLevel || !(impl->style & WS_VISIBLE) || !impl->Gdk())
        return;
    if (IsMinimized(impl))
        Show(impl, SW_RESTORE);
    gtk_window_present_with_time(GTK_WINDOW(impl->widget), gdk_x11_get_server_time(impl->Gdk()));
    // Window managers raise the main window alone.
    RaiseOwned(impl);
}

void RunModalLoop(CDialog* dialog, GMainLoop* loop) {
    if (g_quitting)
        return;
    g_loops.push_back(loop);
    // The dialog shows itself once everything queued before it has run.
    struct FirstIdle {
        CDialog* dialog;
        HWND hwnd;
    };
    auto* first = new FirstIdle{dialog, dialog->m_hWnd};
    guint idle = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            auto* f = static_cast<FirstIdle*>(data);
            if (IsLive(f->hwnd) && !(f->hwnd->style & WS_VISIBLE))
                f->dialog->ShowWindow(SW_SHOWNORMAL);
            return G_SOURCE_REMOVE;
        },
        first, [](gpointer data) { delete static_cast<FirstIdle*>(data); });
    g_main_loop_run(loop);
    if (GSource* pending = g_main_context_find_source_by_id(nullptr, idle))
        g_source_destroy(pending);
    g_loops.pop_back();
}

} // namespace vp

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return vp::IsLive(hwnd) ? hwnd->Send(message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!vp::IsLive(hwnd))
        return FALSE;
    auto* msg = new MSG{hwnd, message, wParam, lParam, 0};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* m = static_cast<MSG*>(data);
            if (vp::IsLive(m->hwnd))
                m->hwnd->Send(m->message, m->wParam, m->lParam);
            return G_SOURCE_REMOVE;
        },
        msg, [](gpointer data) { delete static_cast<MSG*>(data); });
    return TRUE;
}

int GetSystemMetrics(int index) {
    GdkRectangle area = vp::WorkArea();
    GdkScreen* screen = gdk_screen_get_default();
    switch (index) {
    // In program pixels, as everything the program places.
    case SM_CXSCREEN:
        return screen ? WidthOfScreen(gdk_x11_screen_get_xscreen(screen)) / vp::DesktopScale()
                      : area.width;
    case SM_CYSCREEN:
        return screen ? HeightOfScreen(gdk_x11_screen_get_xscreen(screen)) / vp::DesktopScale()
                      : area.height;
    case SM_CXFULLSCREEN:
        return area.width;
    case SM_CYFULLSCREEN:
        return area.height;
    default:
        return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* value, UINT) {
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    GdkRectangle area = vp::WorkArea();
    *static_cast<RECT*>(value) = RECT{area.x, area.y, area.x + area.width, area.y + area.height};
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    // What was asked of the X server before the pause happens before it.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    g_usleep(gulong(milliseconds) * 1000);
}

namespace {

// Without a session bus GLib, on X11, starts one of its own (autolaunch) that outlives the
// program: the bus is looked for only where the session would have it.
void StayWithoutABusWhereThereIsNone() {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        return;
    gchar* bus = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    gchar* escaped = g_dbus_address_escape_value(bus);
    gchar* address = g_strconcat("unix:path=", escaped, nullptr);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address, TRUE);
    g_free(address);
    g_free(escaped);
    g_free(bus);
}

} // namespace

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "veilpane: no application object\n");
        return 1;
    }
    // Answered without a display, and before anything starts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("veilpane %s\n", VEILPANE_VERSION);
            return 0;
        }
    }
    StayWithoutABusWhereThereIsNone();
    // The windows are placed at absolute positions, which only X11 allows.
    if (!std::getenv("GDK_BACKEND"))
        gdk_set_allowed_backends("x11");
    g_set_prgname("veilpane");
    if (!gtk_init_check(&argc, &argv) || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        const char* display = std::getenv("DISPLAY");
        if (display && !*display)
            display = nullptr;
        std::fprintf(stderr,
                     "veilpane: cannot open the X display%s%s; start it from an X11 or "
                     "XWayland desktop session, or set DISPLAY to a running X server\n",
                     display ? " " : "", display ? display : " (DISPLAY is not set)");
        return 1;
    }
    XSetIOErrorHandler(OnDisplayLost);
    WarnOfIgnoredArguments(argc, argv);
    if (std::optional<int> exitCode = vp::HandOverToRunningCopy())
        return *exitCode;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal, OnTerminationSignal, GINT_TO_POINTER(signal));
    if (app->InitInstance()) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        if (!g_quitting) {
            g_loops.push_back(loop);
            g_main_loop_run(loop);
            g_loops.pop_back();
        }
        g_main_loop_unref(loop);
    }
    // Not torn down while libraries are still loading beside it.
    vp::FinishLoadingEngineLibraries();
    return app->ExitInstance();
}
