/*
 * The whole program runs inside InitInstance: it readies the common controls and GDI+, then shows
 * one modal dialog as the main window. When that closes, no message loop is needed. ExitInstance
 * shuts GDI+ down with the token that start-up stored.
 */
#include "app/veilpane_app.h"

#include "launcher/demo_back_dialog.h"
#include "platform/gdiplus.h"

CVeilpaneApp theApp;

namespace {
Gdiplus::ULONG_PTR g_gdiplusToken = 0;
}

BEGIN_MESSAGE_MAP(CVeilpaneApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CVeilpaneApp::CVeilpaneApp() {
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

BOOL CVeilpaneApp::InitInstance() {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    auto* shellManager = new CShellManager;
    SetRegistryKey(u"Local AppWizard-Generated Applications");

    // Image decoding must run before the back window decodes its skin.
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);
    {
        // This inner scope makes the dialog's destructor run before InitInstance returns, while
        // GDI+ is still up.
        CDemoBackDialog backDialog;
        backDialog.m_pApp = this;
        m_pMainWnd = &backDialog;
        backDialog.DoModal();
        delete shellManager;
    }
    return FALSE;
}

int CVeilpaneApp::ExitInstance() {
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    return CWinApp::ExitInstance();
}
