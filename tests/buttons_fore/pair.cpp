#include "buttons_fore/pair.h"

#include "platform/app.h"
#include "platform/gdiplus.h"
#include "support/skin.h"
#include "support/wait.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

namespace vptest {
namespace {

std::unique_ptr<XSession> g_session;
Display* g_testDisplay = nullptr;
XErrorHandler g_gdkErrorHandler = nullptr;

// Xlib's error handler is one per process: the test's connection looks at windows that
// come and go, and its errors must not reach GDK, which would end the process.
int OnXError(Display* display, XErrorEvent* error) {
    if (display == g_testDisplay || !g_gdkErrorHandler)
        return 0;
    return g_gdkErrorHandler(display, error);
}

void StartDesktop() {
    // Two threads use Xlib, each with a connection of its own.
    XInitThreads();
    g_session =
        std::make_unique<XSession>(XSessionOptions{.windowManager = true, .compositor = true});
    g_testDisplay = g_session->X().Raw();
    setenv("DISPLAY", g_session->DisplayName().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GDK_BACKEND");
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veilpane-test-bus", 1);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        throw std::runtime_error("GTK cannot open " + g_session->DisplayName());
    // As the program runs: physical pixels.
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
    g_gdkErrorHandler = XSetErrorHandler(OnXError);

    Gdiplus::ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    AfxEnableControlContainer();
}

} // namespace

XSession& Desktop() {
    if (!g_session)
        StartDesktop();
    return *g_session;
}

void CloseDesktop() {
    g_session.reset();
}

void RunOnMain(std::function<void()> fn) {
    struct Call {
        std::function<void()> fn;
        std::promise<void> done;
    };
    auto call = std::make_shared<Call>();
    call->fn = std::move(fn);
    std::future<void> done = call->done.get_future();
    // An idle source always runs on the thread that runs the default context's loop.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& c = *static_cast<std::shared_ptr<Call>*>(data);
            c->fn();
            c->done.set_value();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Call>(call),
        [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
    if (done.wait_for(20s) != std::future_status::ready)
        ADD_FAILURE() << "the main thread did not run a call within 20 s";
}

namespace {

constexpr long kFromPager = 2;

} // namespace

void Iconify(XClient& x, XWindow w) {
    XIconifyWindow(x.Raw(), w, DefaultScreen(x.Raw()));
    XSync(x.Raw(), False);
}

void Activate(XClient& x, XWindow w) {
    x.SendRootMessage(w, "_NET_ACTIVE_WINDOW", {kFromPager, CurrentTime, 0});
}

void MoveByWindowManager(XClient& x, XWindow w, int left, int top) {
    constexpr long kStaticGravity = 10, kX = 1 << 8, kY = 1 << 9;
    x.SendRootMessage(w, "_NET_MOVERESIZE_WINDOW",
                      {kStaticGravity | kX | kY | (kFromPager << 12), left, top, 0, 0});
}

XWindow TransientFor(XClient& x, XWindow w) {
    Window owner = 0;
    return XGetTransientForHint(x.Raw(), w, &owner) ? owner : 0;
}

std::intptr_t PairTest::RunPair(const std::function<void()>& script, FixtureOptions options) {
    Desktop();
    m_back = std::make_unique<FixtureBack>(options);
    m_result = kStillRunning;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        if (FindWindows())
            script();
        if (!Ended())
            RunOnMain([this] {
                if (m_back->m_hWnd)
                    m_back->EndDialog(IDCANCEL);
            });
        done = true;
        g_idle_add([](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    });
    m_result = m_back->DoModal();
    // The script may still call in, and needs its calls answered.
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    driver.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return m_result;
}

bool PairTest::FindWindows() {
    pid_t pid = getpid();
    auto back = X().WaitForWindow(
        [&](XWindow w) {
            return X().Pid(w) == pid && X().Title(w) == "Orlandel" && X().Viewable(w);
        },
        20s);
    if (!back) {
        ADD_FAILURE() << "the back window did not appear";
        return false;
    }
    auto fore = X().WaitForWindow(
        [&](XWindow w) { return X().Pid(w) == pid && w != *back && X().Viewable(w); }, 20s);
    if (!fore) {
        ADD_FAILURE() << "the fore window did not appear";
        return false;
    }
    m_backWindow = *back;
    m_foreWindow = *fore;
    if (!m_settle)
        return true;
    // The window manager's placement first: its configure events are still arriving
    // for a moment after the windows map.
    Rect last;
    auto stableSince = std::chrono::steady_clock::now();
    WaitUntil([&] {
        Rect now = BackRect();
        if (!(now == last) || !(ForeRect() == now)) {
            last = now;
            stableSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - stableSince > 300ms;
    });
    // Start-up placement has a test of its own; the others begin from a move of the
    // program's, so that they test what they are about.
    Rect settled{kSettledX, kSettledY, SkinImage::kWidth, SkinImage::kHeight};
    OnMain([&] {
        m_back->SetWindowPos(nullptr, settled.x, settled.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
    if (!WaitForCover(&settled)) {
        ADD_FAILURE() << "after a move to " << ToString(settled)
                      << " the fore window does not cover the back: " << DescribePair();
        return false;
    }
    return true;
}

Rect PairTest::BackRect() {
    return X().Geometry(m_backWindow).value_or(Rect{});
}
Rect PairTest::ForeRect() {
    return X().Geometry(m_foreWindow).value_or(Rect{});
}

std::string PairTest::DescribePair() {
    // Where the program believes its windows are, next to where X has them.
    RECT back{}, fore{};
    OnMain([&] {
        m_back->GetWindowRect(&back);
        if (FixtureFore* f = m_back->Fore())
            f->GetWindowRect(&fore);
    });
    auto rect = [](const RECT& r) {
        return ToString(Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
    };
    return "back " + ToString(BackRect()) + (X().Viewable(m_backWindow) ? "" : " (not viewable)") +
           ", fore " + ToString(ForeRect()) +
           (X().Viewable(m_foreWindow) ? "" : " (not viewable)") +
           "; the program has the back at " + rect(back) + ", the fore at " + rect(fore);
}

bool PairTest::WaitForCover(const Rect* expected) {
    return WaitUntil([&] {
        Rect back = BackRect();
        return (!expected || back == *expected) && back.width > 0 && ForeRect() == back &&
               X().Viewable(m_backWindow) && X().Viewable(m_foreWindow);
    });
}

} // namespace vptest
