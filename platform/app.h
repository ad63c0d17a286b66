// The application object, the framework entry and the main-window role.
#pragma once

#include "platform/resources.h"
#include "platform/window.h"

constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

class CWinApp : public CCmdTarget {
public:
    // The one application object registers itself with the framework entry.
    explicit CWinApp(const char16_t* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    HICON LoadIcon(UINT id) const;
    // An installation setting: key in [section] of <program>/<program>.conf in the
    // user's, then the system's configuration folders.
    CString GetProfileString(const char16_t* section, const char16_t* entry,
                             const char16_t* defaultValue) const;
    // What the program remembers for the user between runs: key in [section] of
    // <program>/state.conf in the user's data folder, written at once.
    UINT GetProfileInt(const char16_t* section, const char16_t* entry, int defaultValue);
    BOOL WriteProfileInt(const char16_t* section, const char16_t* entry, int value);
    void SetRegistryKey(const char16_t* key);
    void OnHelp() {}

    // The window whose destruction quits the application.
    CWnd* m_pMainWnd = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
BOOL AfxEnableControlContainer();
// Ends every running modal loop, innermost first; the process then exits with code.
void AfxPostQuitMessage(int exitCode);

class CShellManager {};

// Runs the application object's start-up; the executable's main calls it.
int AfxWinMain(int argc, char** argv);

namespace vp {

// The backends', as a window is destroyed: the main window gives up its role, and the
// application quits.
void ReleaseMainWindowRole(CWnd* wnd);
// The backend's: the system starts the program again after a crash, a hang or an update.
void RegisterForRestart();

} // namespace vp
