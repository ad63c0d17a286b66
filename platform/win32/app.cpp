// The framework entry, the application object and the message loops.
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/win32/window_impl.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A running message loop: a modal dialog's, or the application's with no dialog.
struct ModalLoop {
    CDialog* dialog;
    bool ended;
};

namespace {

bool g_quitting = false;
int g_exitCode = 0;
bool g_controlContainer = false;

std::vector<ModalLoop*> g_loops;

// The native message that the windows are offered now, for the dialog manager.
const native::Msg* g_offered = nullptr;

// The windows from the target up to its top-level see the message first.
bool PreTranslate(const native::Msg& m) {
    auto* target = static_cast<WindowImpl*>(native::LayerOf(m.window));
    if (!target)
        return false;
    constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
    // A second right press is a press like the first: what takes those takes it too.
    UINT message = m.message == WM_RBUTTONDBLCLK ? UINT(WM_RBUTTONDOWN) : m.message;
    MSG msg{target, message, m.wParam, m.lParam, m.time};
    const native::Msg* previous = g_offered;
    g_offered = &m;
    bool handled = false;
    for (WindowImpl* w = target; w && !handled; w = w->parent) {
        if (w->wnd && w->wnd->PreTranslateMessage(&msg))
            handled = true;
    }
    g_offered = previous;
    return handled;
}

void RunLoop(ModalLoop* loop) {
    g_loops.push_back(loop);
    while (!g_quitting && !(loop && loop->ended)) {
        native::Msg msg;
        int exitCode = 0;
        if (!native::NextMessage(&msg, &exitCode)) {
            AfxPostQuitMessage(exitCode);
            break;
        }
        if (!PreTranslate(msg))
            native::Dispatch(msg);
    }
    g_loops.pop_back();
}

} // namespace

int CWinApp::ExitInstance() {
    return g_exitCode;
}

BOOL AfxEnableControlContainer() {
    g_controlContainer = native::InitOle();
    if (!g_controlContainer)
        std::fprintf(stderr, "veilpane: OLE could not start; the launcher shows no browser\n");
    return g_controlContainer;
}

void AfxPostQuitMessage(int exitCode) {
    if (!g_quitting)
        g_exitCode = exitCode;
    g_quitting = true;
    native::Wake();
}

// Keys are the dialog manager's: Enter, Escape and Tab as on every Windows dialog.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
    constexpr UINT WM_KEYFIRST = 0x0100, WM_KEYLAST = 0x0109;
    if (!m_hWnd || !g_offered || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    WindowImpl* top = msg->hwnd;
    while (top && top->parent)
        top = top->parent;
    if (top != m_hWnd)
        return FALSE;
    // A hosted control sees its keys before the dialog manager: Tab between a page's
    // fields, Enter in a form, copy and paste are its own.
    if (vp::TranslateHostedKey(msg->hwnd, *g_offered))
        return TRUE;
    return native::DialogKey(m_hWnd->native, *g_offered);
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
    for (ModalLoop* loop : g_loops) {
        if (loop && static_cast<CWnd*>(loop->dialog) == impl->wnd)
            EndModalLoop(loop->dialog);
    }
}

void RunModalLoop(CDialog* dialog) {
    ModalLoop loop{dialog, false};
    RunLoop(&loop);
}

void EndModalLoop(CDialog* dialog) {
    for (ModalLoop* loop : g_loops) {
        if (loop && loop->dialog == dialog && dialog) {
            loop->ended = true;
            native::Wake();
        }
    }
}

} // namespace vp

namespace {

// A second start brings the running copy forward and ends before it touches the log the
// two would share; nothing when this copy is the one that runs.
std::optional<int> HandOverToRunningCopy() {
    std::string why;
    switch (native::FindRunningCopy(&why)) {
    case native::RunningCopy::None:
        return std::nullopt;
    case native::RunningCopy::BroughtForward:
        std::printf("veilpane: Veilpane is already running; showing its window\n");
        return 0;
    case native::RunningCopy::NoWindow:
        std::fprintf(stderr, "veilpane: Veilpane is already running but shows no window; end it "
                             "in the Task Manager, then start Veilpane again\n");
        return 1;
    case native::RunningCopy::Unknown:
        break;
    }
    std::fprintf(stderr,
                 "veilpane: cannot tell whether Veilpane is already running (%s); "
                 "starting anyway\n",
                 why.c_str());
    return std::nullopt;
}

// A program without a console keeps what it says in a log.
void StartLog() {
    std::u16string folder = native::KnownFolder("LOCALAPPDATA");
    if (folder.empty())
        return;
    native::MakeFolder(folder + u"\\Veilpane");
    std::u16string log = folder + u"\\Veilpane\\veilpane.log";
    std::string path = native::Utf16ToUtf8(log), why;
    if (!native::TeeStandardError(log, &why))
        std::fprintf(stderr,
                     "veilpane: cannot open the log %s (%s); check that its folder can be "
                     "written to. Veilpane runs on without it\n",
                     path.c_str(), why.c_str());
    else if (!why.empty())
        std::fprintf(stderr,
                     "veilpane: cannot move the full log %s to %s.1 (%s); it grows on "
                     "until that works\n",
                     path.c_str(), path.c_str(), why.c_str());
}

} // namespace

void vp::RegisterForRestart() {
    native::RegisterForRestart();
}

int AfxWinMain(int, char**) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "veilpane: no application object\n");
        return 1;
    }
    if (std::optional<int> exitCode = HandOverToRunningCopy())
        return *exitCode;
    StartLog();
    // Before the first browser control is made, which reads it.
    std::string why;
    if (!native::UseCurrentBrowserMode(&why))
        std::fprintf(stderr,
                     "veilpane: cannot set the browser control's mode in %s; pages may "
                     "show in an old Internet Explorer mode until that value is 11001\n",
                     why.c_str());
    if (app->InitInstance())
        RunLoop(nullptr);
    int exitCode = app->ExitInstance();
    native::EndOle();
    native::EndTeeStandardError();
    return exitCode;
}
