// The window the game is played in: full-screen, filled by its own browser on the
// game address. It holds the main-window role while it is open.
#pragma once

#include "controls/explorer.h"
#include "platform/app.h"
#include "platform/dialog.h"

class DlgGame : public CDialog {
    DECLARE_DYNAMIC(DlgGame)

public:
    DlgGame();
    ~DlgGame() override;

    // Called before the window exists: pauses, then takes the title's label from url.
    void SetGameUrl(const CString& url);

    CString m_strUrl;
    CString m_strHostLabel;
    CExplorer m_browser;
    CWinApp* m_pApp = nullptr;
    CWnd* m_pBackWnd = nullptr;
    bool m_bInited = false;
    HICON m_hIcon = nullptr;

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    // F5 refreshes, right clicks are swallowed, Enter and Escape stay with the page.
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    // The pause after F5 is over: the page reloads.
    void OnTimer(UINT_PTR id);
    // However the window ends, the launcher comes back.
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void ReturnToLauncher();
    // One refresh per press, after a pause; presses and repeats meanwhile join it.
    void RequestRefresh(LPARAM keyFlags);
    // The window's own keys (F11, Ctrl+R, the zoom keys); false for any other key.
    bool OnWindowKey(UINT message, WPARAM key, LPARAM keyFlags);
    // Full screen on the window's monitor, without a frame, or back to maximized.
    void ToggleFullScreen();
    // A step in (direction 1), out (-1) or back to 100 % (0), remembered for the host.
    void Zoom(int direction);
    void ApplyZoom();
    bool m_bReturned = false;
    bool m_bRefreshPending = false;
    CString m_strHost;
    int m_nZoom = 100;
};
