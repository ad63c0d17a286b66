#include "game/dlg_game.h"

#include "game/game_address.h"
#include "res/resource.h"
#include "skin/back_switch.h"

#include <cstdio>

namespace {
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshPauseMs = 1000;
} // namespace

IMPLEMENT_DYNAMIC(DlgGame, CDialog)

DlgGame::DlgGame() : CDialog(IDD_GAME, nullptr) {
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_APP_ICON) : nullptr;
}

DlgGame::~DlgGame() {
    if (m_hWnd)
        DestroyWindow();
}

void DlgGame::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_EXPLORER_GAME, m_browser);
}

BEGIN_MESSAGE_MAP(DlgGame, CDialog)
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void DlgGame::SetGameUrl(const CString& url) {
    m_strUrl = url;
    Sleep(1000);
    m_strHostLabel = HostLabelOf(m_strUrl, m_strHostLabel);
}

BOOL DlgGame::OnInitDialog() {
    CDialog::OnInitDialog();
    int cx = GetSystemMetrics(SM_CXFULLSCREEN);
    int cy = GetSystemMetrics(SM_CYFULLSCREEN);
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    MoveWindow(0, 0, cx, cy, TRUE);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    CString title;
    title.Format(u"Orlandel %s (F5刷新页面)", m_strHostLabel);
    SetWindowText(title);
    m_browser.put_Width(cx);
    m_browser.put_Height(workArea.bottom);
    m_browser.Navigate(m_strUrl, nullptr, nullptr, nullptr, nullptr);
    m_bInited = true;
    ShowWindow(SW_SHOWMAXIMIZED);
    return TRUE;
}

void DlgGame::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_bInited)
        return;
    m_browser.put_Width(cx);
    m_browser.put_Height(cy);
}

void DlgGame::RequestRefresh(LPARAM keyFlags) {
    if (m_bRefreshPending || (HIWORD(keyFlags) & KF_REPEAT))
        return;
    m_bRefreshPending = true;
    SetTimer(kRefreshTimer, kRefreshPauseMs, nullptr);
}

void DlgGame::OnTimer(UINT_PTR id) {
    if (id != kRefreshTimer) {
        CDialog::OnTimer(id);
        return;
    }
    KillTimer(kRefreshTimer);
    m_bRefreshPending = false;
    m_browser.Refresh();
}

void DlgGame::ReturnToLauncher() {
    if (m_bReturned || !m_pBackWnd)
        return;
    m_bReturned = true;
    if (m_pApp)
        m_pApp->m_pMainWnd = m_pBackWnd;
    m_pBackWnd->SendMessage(WM_BACKSWITCH, BACKSWITCH_SHOW, 0);
}

void DlgGame::OnClose() {
    ReturnToLauncher();
    CDialog::OnOK();
}

void DlgGame::OnOK() {
    ReturnToLauncher();
    CDialog::OnOK();
}

void DlgGame::OnCancel() {
    ReturnToLauncher();
    CDialog::OnCancel();
}

void DlgGame::OnDestroy() {
    if (!m_bInited)
        std::fprintf(stderr, "veilpane: the game window could not open its browser; back to "
                             "the launcher. Try signing in again.\n");
    ReturnToLauncher();
    CDialog::OnDestroy();
}

BOOL DlgGame::PreTranslateMessage(MSG* msg) {
    if (GetFocus() == this)
        return CDialog::PreTranslateMessage(msg);
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP;
    if (key && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return FALSE;
    // Once per press: the release passes through.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F5)
        RequestRefresh(msg->lParam);
    if (msg->message == WM_RBUTTONDOWN || msg->message == WM_RBUTTONUP) {
        BYTE scan = BYTE(MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC));
        keybd_event(VK_SPACE, scan, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_SPACE, scan, 0, 0);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}
