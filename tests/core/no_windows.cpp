#include "tests/core/no_windows.h"

#include "platform/app.h"
#include "platform/dialog.h"

#include <cstdlib>

IDispatch* core_test::hostedControl = nullptr;
int core_test::blocksFreed = 0;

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
BOOL CWnd::ShowWindow(int) {
    return FALSE;
}
BOOL CWnd::EnableWindow(BOOL) {
    return FALSE;
}
BOOL CWnd::IsWindowEnabled() const {
    return FALSE;
}
int CWinApp::ExitInstance() {
    return 0;
}
IDispatch* CWnd::GetControlDispatch() const {
    return core_test::hostedControl;
}

bool CDialog::CreateFromTemplate(CWnd*, bool) {
    return false;
}
bool CDialog::CanRunModalLoop() {
    return false;
}
void CDialog::RunModalLoop() {}
void CDialog::EndModalLoop() {}
BOOL CDialog::PreTranslateMessage(MSG*) {
    return FALSE;
}

struct GlobalBlock {
    void* data;
    std::size_t size;
};

HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
    return new GlobalBlock{std::calloc(bytes ? bytes : 1, 1), bytes};
}
void* GlobalLock(HGLOBAL block) {
    return block ? block->data : nullptr;
}
BOOL GlobalUnlock(HGLOBAL block) {
    return block != nullptr;
}
std::size_t GlobalSize(HGLOBAL block) {
    return block ? block->size : 0;
}
HGLOBAL GlobalFree(HGLOBAL block) {
    if (block) {
        std::free(block->data);
        delete block;
        ++core_test::blocksFreed;
    }
    return nullptr;
}
