#include "skin/fore_dialog_base.h"

IMPLEMENT_DYNAMIC(CForeDialogBase, CDialog)

CForeDialogBase::CForeDialogBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CForeDialogBase::~CForeDialogBase() {
    if (m_hWnd)
        DestroyWindow();
}

BEGIN_MESSAGE_MAP(CForeDialogBase, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CForeDialogBase::CreateOverParent() {
    if (!Create(m_nIDTemplate, m_pParentWnd))
        return FALSE;
    RECT rect{};
    if (m_pParentWnd)
        m_pParentWnd->GetWindowRect(&rect);
    SetWindowPos(&wndTop, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_SHOWWINDOW);
    return TRUE;
}

BOOL CForeDialogBase::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyle(WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME, WS_POPUP);
    ModifyStyleEx(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME, WS_EX_LAYERED);
    SetLayeredWindowAttributes(m_crKey, 0, LWA_COLORKEY);
    return TRUE;
}

HBRUSH CForeDialogBase::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    if (kind == CTLCOLOR_DLG) {
        if (!m_brushKey.GetSafeHandle())
            m_brushKey.CreateSolidBrush(m_crKey);
        return m_brushKey;
    }
    return CDialog::OnCtlColor(dc, wnd, kind);
}

// The launcher closes with its fore window: the back window first.
void CForeDialogBase::OnOK() {
    if (GetParent())
        GetParent()->SendMessage(WM_CLOSE);
    CDialog::OnOK();
}

void CForeDialogBase::OnCancel() {
    if (GetParent())
        GetParent()->SendMessage(WM_CLOSE);
    CDialog::OnCancel();
}
