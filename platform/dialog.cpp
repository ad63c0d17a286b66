// Dialogs: what every backend shares of them: running one modally, the data exchange
// and the OK and Cancel that end them.
#include "platform/dialog.h"
#include "platform/app.h"
#include "platform/resources.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    // The parts of a derived dialog are already destroyed here, so none of its overrides run while
    // the window goes.
    if (m_hWnd)
        CWnd::DestroyWindow();
}

bool CDialog::CreateFromTemplate(CWnd* owner, bool modal) {
    const DialogTemplate* dialog = FindDialogTemplate(m_nIDTemplate);
    if (!dialog) {
        std::fprintf(stderr, "veilpane: dialog template %u is missing from the build\n",
                     m_nIDTemplate);
        return false;
    }
    return CreateFromTemplate(*dialog, owner, modal);
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    // Without a parent here, the one given to the constructor stays.
    if (parent)
        m_pParentWnd = parent;
    return CreateFromTemplate(m_pParentWnd, false);
}

// The owner (or the main window) takes no input while the dialog runs, and gets it back
// after, unless it went meanwhile.
std::intptr_t CDialog::DoModal() {
    if (!CanRunModalLoop())
        return -1;
    CWnd* owner = m_pParentWnd;
    if (!owner) {
        CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
        if (main && main != this && main->m_hWnd)
            owner = main;
    }
    // Remembered so that an owner which was already disabled, perhaps by another dialog, is not
    // enabled by this one ending.
    bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled)
        owner->EnableWindow(FALSE);
    // Clears the result of an earlier run; -1 is also what the caller gets when creation fails or
    // the loop ends without EndDialog.
    m_nModalResult = -1;
    if (CreateFromTemplate(owner, true))
        RunModalLoop();
    // The owner's window may have gone during the loop, but its object is still read here and must
    // outlive the call.
    if (ownerWasEnabled && owner->m_hWnd)
        owner->EnableWindow(TRUE);
    // EndDialog only stops the loop of a modal dialog; its window is destroyed here.
    if (m_hWnd)
        DestroyWindow();
    m_bModal = false;
    return m_nModalResult;
}

// The result is stored before the loop ends, since DoModal returns it. A modeless dialog is only
// hidden: its window lives on until somebody destroys it.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    if (m_bModal) {
        EndModalLoop();
        return;
    }
    ShowWindow(SW_HIDE);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // Sent as a command rather than calling OnCancel, so closing the window takes the same
        // path as pressing Cancel.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK)
            OnOK();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL)
            OnCancel();
        return 0;
    case WM_DESTROY:
        // A dialog destroyed from outside its loop still ends the loop.
        EndModalLoop();
        return CWnd::DefWindowProc(message, wParam, lParam);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    // The first exchange, which attaches the member objects that DoDataExchange names through
    // DDX_Control.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // Reads the controls while they still exist, before the dialog ends.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
    // Each UpdateData, in either direction, comes through here again, so a control that is already
    // attached is left as it is.
    if (control.m_hWnd || !exchange->m_pDlgWnd)
        return;
    control.SubclassDlgItem(UINT(id), exchange->m_pDlgWnd);
}
