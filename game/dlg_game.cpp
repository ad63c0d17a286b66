/*
 * Runs one game window from its first layout to the launcher's return. SetGameUrl has to come
 * before the window exists, because OnInitDialog takes the title, the zoom key and the first
 * navigation from what it stored. From then on PreTranslateMessage looks at keys ahead of the page
 * and turns some of them into a delayed reload, a zoom step or a full-screen switch. Closing, OK,
 * Cancel and destruction all pass through ReturnToLauncher, which acts once and hands the
 * main-window role back.
 */
#include "game/dlg_game.h"

#include "game/game_address.h"
#include "res/resource.h"
#include "skin/back_switch.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshPauseMs = 1000;
// Page zoom in percent, as browsers step it.
constexpr int kZoomSteps[] = {30, 50, 67, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
constexpr const char16_t* kZoomSection = u"zoom";
} // namespace

IMPLEMENT_DYNAMIC(DlgGame, CDialog)

DlgGame::DlgGame() : CDialog(IDD_GAME, nullptr) {
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_APP_ICON) : nullptr;
}

DlgGame::~DlgGame() {
    // The window has to go while this class's members and overrides still exist; after this body
    // the object is only a CDialog and OnDestroy could no longer run on it.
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
    m_strHost = HostOf(m_strUrl);
    if (AfxGetApp() && !m_strHost.IsEmpty()) {
        // Zoom writes under this same host key. An unknown host yields 100, the value m_nZoom
        // starts with, so nothing needs applying.
        int zoom = int(AfxGetApp()->GetProfileInt(kZoomSection, m_strHost, 100));
        // A value edited out of range is not one we wrote.
        if (zoom >= kZoomSteps[0] && zoom <= std::end(kZoomSteps)[-1] && zoom != 100) {
            m_nZoom = zoom;
            ApplyZoom();
        }
    }
    m_browser.Navigate(m_strUrl, nullptr, nullptr, nullptr, nullptr);
    // Set before ShowWindow, so that the size that comes from maximizing gets past the guard in
    // OnSize and reaches the browser.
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
    // KF_REPEAT marks the key-down messages of a held key. Presses at 0 and 400 ms lead to one
    // reload, about 1000 ms after the first.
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
    // A window timer fires again and again until it is killed; left running, it would reload the
    // page every second.
    KillTimer(kRefreshTimer);
    m_bRefreshPending = false;
    m_browser.Refresh();
}

bool DlgGame::OnWindowKey(UINT message, WPARAM key, LPARAM keyFlags) {
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool repeat = (HIWORD(keyFlags) & KF_REPEAT) != 0;
    bool down = message == WM_KEYDOWN;
    // Only the first key-down acts, but repeats and the release are claimed as well, so the page
    // never sees part of an F11 press.
    if (key == VK_F11 && !control) {
        if (down && !repeat)
            ToggleFullScreen();
        return true;
    }
    if (!control)
        return false;
    switch (key) {
    case 'R':
        if (down)
            RequestRefresh(keyFlags);
        return true;
    case VK_OEM_PLUS:
    case VK_ADD:
        if (down)
            Zoom(1);
        return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        if (down)
            Zoom(-1);
        return true;
    case '0':
    case VK_NUMPAD0:
        if (down)
            Zoom(0);
        return true;
    default:
        return false;
    }
}

void DlgGame::ToggleFullScreen() {
    // The caption style itself records the mode, so there is no separate flag to keep in step:
    // with a caption the window goes full screen, without one it goes back.
    if (GetStyle() & WS_CAPTION) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (!GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        const RECT& r = monitor.rcMonitor;
        ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
        // SWP_FRAMECHANGED makes the window recalculate its frame; a style change alone does not
        // redraw it.
        SetWindowPos(&wndTop, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
        return;
    }
    ModifyStyle(0, WS_CAPTION | WS_THICKFRAME);
    ShowWindow(SW_SHOWMAXIMIZED);
}

void DlgGame::Zoom(int direction) {
    int zoom = 100;
    if (direction > 0) {
        // Finds the first step above the current zoom: 100 gives 110, and a remembered 105 also
        // gives 110. At 300 there is none, so the zoom stays and nothing is written.
        const int* next = std::upper_bound(std::begin(kZoomSteps), std::end(kZoomSteps), m_nZoom);
        zoom = next == std::end(kZoomSteps) ? m_nZoom : *next;
    } else if (direction < 0) {
        // Finds the first step not below the current zoom and takes the one before it: 100 gives
        // 90, 105 gives 100, and 30 stays.
        const int* next = std::lower_bound(std::begin(kZoomSteps), std::end(kZoomSteps), m_nZoom);
        zoom = next == std::begin(kZoomSteps) ? m_nZoom : next[-1];
    }
    if (zoom == m_nZoom)
        return;
    m_nZoom = zoom;
    ApplyZoom();
    if (AfxGetApp() && !m_strHost.IsEmpty())
        AfxGetApp()->WriteProfileInt(kZoomSection, m_strHost, m_nZoom);
}

void DlgGame::ApplyZoom() {
    VARIANT zoom;
    zoom.vt = VT_I4;
    zoom.lVal = m_nZoom;
    m_browser.ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

void DlgGame::ReturnToLauncher() {
    if (m_bReturned || !m_pBackWnd)
        return;
    // Set before the message goes out, so that a call arriving while it is handled, or later from
    // OnDestroy, does nothing.
    m_bReturned = true;
    // The role has to leave this window before its destruction is over, because
    // ReleaseMainWindowRole quits the application when the main window goes.
    if (m_pApp)
        m_pApp->m_pMainWnd = m_pBackWnd;
    m_pBackWnd->SendMessage(WM_BACKSWITCH, BACKSWITCH_SHOW, 0);
}

void DlgGame::OnClose() {
    // The page may save the game, or ask the player to stay, as a browser tab would.
    if (!m_browser.MayClose())
        return;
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
    // CDialog would treat these keys as OK and Cancel and end the game; FALSE lets them travel on
    // to the page.
    if (key && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return FALSE;
    if (key && OnWindowKey(msg->message, msg->wParam, msg->lParam))
        return TRUE;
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
