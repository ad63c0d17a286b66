#include "tests/core/no_windows.h"

#include "platform/window.h"

IDispatch* core_test::hostedControl = nullptr;

LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
BOOL PostMessage(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}
BOOL CWnd::DestroyWindow() {
    return FALSE;
}
BOOL CWnd::SubclassWindow(HWND) {
    return FALSE;
}
CWnd* CWnd::GetDlgItem(UINT) const {
    return nullptr;
}
BOOL CWnd::SetWindowPos(const CWnd*, int, int, int, int, UINT) {
    return FALSE;
}
void CWnd::InvalidateRect(const RECT*, BOOL) {}
IDispatch* CWnd::GetControlDispatch() const {
    return core_test::hostedControl;
}
