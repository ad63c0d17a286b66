#include "buttons_fore/pair.h"

#include "support/skin.h"
#include "support/wait.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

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
    if (!StartToolkit())
        throw std::runtime_error("GTK cannot open " + g_session->DisplayName());
    g_gdkErrorHandler = XSetErrorHandler(OnXError);
    StartImageDecoding();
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

namespace {

constexpr long kFromPager = 2;

} // namespace

void MoveByWindowManager(XClient& x, XWindow w, int left, int top) {
    constexpr long kStaticGravity = 10, kX = 1 << 8, kY = 1 << 9;
    x.SendRootMessage(w, "_NET_MOVERESIZE_WINDOW",
                      {kStaticGravity | kX | kY | (kFromPager << 12), left, top, 0, 0});
}

std::intptr_t PairTest::RunPair(const std::function<void()>& script, FixtureOptions options) {
    Desktop();
    m_back = std::make_unique<FixtureBack>(options);
    return m_run.Run(
        *m_back,
        [&] {
            if (FindWindows())
                script();
        },
        IDCANCEL);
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
