/*
 * Shows the sign-in browser and two buttons in a borderless window whose key colour is
 * see-through. OnInitDialog attaches the controls, places them and opens the sign-in address,
 * which it keeps in m_strLoginUrl. While a game runs the window is hidden by OnBackHide;
 * OnBackShow then loads the kept address again before showing it.
 */
#include "launcher/demo_fore_dialog.h"

#include "launcher/fore_layout.h"
#include "launcher/login_address.h"
#include "platform/app.h"
#include "res/resource.h"
#include "skin/back_switch.h"

IMPLEMENT_DYNAMIC(CDemoForeDialog, CForeDialogBase)

CDemoForeDialog::CDemoForeDialog(CWnd* parent) : CForeDialogBase(IDD_FORE, parent) {
    m_crKey = RGB(0, 255, 0);
}

CDemoForeDialog::~CDemoForeDialog() {
    // Done here rather than left to the base, while the browser and button members still exist.
    if (m_hWnd)
        DestroyWindow();
}

void CDemoForeDialog::DoDataExchange(CDataExchange* exchange) {
    CForeDialogBase::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_EXPLORER_LOGIN, m_browser);
    DDX_Control(exchange, IDC_BTN_MINIMIZE, m_btnMinimize);
    DDX_Control(exchange, IDC_BTN_CLOSE, m_btnClose);
}

BEGIN_MESSAGE_MAP(CDemoForeDialog, CForeDialogBase)
ON_BN_CLICKED(IDC_BTN_MINIMIZE, OnBnClickedMinimize)
ON_BN_CLICKED(IDC_BTN_CLOSE, CForeDialogBase::OnCancel)
END_MESSAGE_MAP()

BOOL CDemoForeDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyle(WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME, WS_POPUP);
    ModifyStyleEx(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME, WS_EX_LAYERED);
    // Pixels of exactly m_crKey are left out when the window is drawn. WS_EX_LAYERED must already
    // be set for this call to work, and the 0 is an alpha value that LWA_COLORKEY alone ignores.
    SetLayeredWindowAttributes(m_crKey, 0, LWA_COLORKEY);

    m_browser.put_Top(FORE_BROWSER_TOP);
    m_browser.put_Left(FORE_BROWSER_LEFT);
    m_browser.put_Width(FORE_BROWSER_WIDTH);
    m_browser.put_Height(FORE_BROWSER_HEIGHT);
    m_browser.put_Silent(TRUE);
    m_strLoginUrl = LoginPageAddress();
    m_browser.Navigate(m_strLoginUrl, nullptr, nullptr, nullptr, nullptr);

    m_btnMinimize.SetPngImage(IDR_PNG_MINIMIZE);
    m_btnClose.SetPngImage(IDR_PNG_CLOSE);
    CRect minimize, close;
    // Read only after SetPngImage, since the buttons take their size from a frame of their image
    // and MoveWindow below passes that size on.
    m_btnMinimize.GetClientRect(&minimize);
    m_btnClose.GetClientRect(&close);
    m_btnMinimize.MoveWindow(FORE_MINIMIZE_LEFT, FORE_MINIMIZE_TOP, minimize.Width(),
                             minimize.Height(), TRUE);
    m_btnClose.MoveWindow(FORE_CLOSE_LEFT, FORE_CLOSE_TOP, close.Width(), close.Height(), TRUE);
    return TRUE;
}

void CDemoForeDialog::OnBnClickedMinimize() {
    PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // The back window is a separate window and has to be told to minimize too.
    if (CWnd* main = AfxGetApp()->m_pMainWnd)
        main->SendMessage(WM_BACKSWITCH, BACKSWITCH_MINIMIZE, 0);
}

void CDemoForeDialog::OnBackHide() {
    m_browser.GoBack();
    ShowWindow(SW_HIDE);
}

// The sign-in page afresh: going back need not reach it (a sign-in address that sent
// the player straight on, a page that replaced itself), and the form is left empty.
void CDemoForeDialog::OnBackShow() {
    m_browser.ReturnToSignIn(m_strLoginUrl);
    ShowWindow(SW_SHOW);
}

BOOL CDemoForeDialog::PreTranslateMessage(MSG* msg) {
    if (GetFocus() != this && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return FALSE;
    return CDialog::PreTranslateMessage(msg);
}
