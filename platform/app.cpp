// The application object: what every backend shares of it.
#include "platform/app.h"

namespace {

CWinApp* g_app = nullptr;

} // namespace

CWinApp::CWinApp(const char16_t*) {
    g_app = this;
}

CWinApp::~CWinApp() {
    // Only the registered object clears the pointer, so destroying an earlier one leaves a later
    // one in place.
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() {
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART)
        vp::RegisterForRestart();
    return TRUE;
}

void CWinApp::SetRegistryKey(const char16_t*) {}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() {
    return g_app;
}

void vp::ReleaseMainWindowRole(CWnd* wnd) {
    CWinApp* app = AfxGetApp();
    // A window that has already passed the role on, as a game window does in ReturnToLauncher, can
    // be destroyed without quitting.
    if (app && wnd && app->m_pMainWnd == wnd) {
        app->m_pMainWnd = nullptr;
        AfxPostQuitMessage(0);
    }
}
