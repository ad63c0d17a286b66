/*
 * Defines the backend functions that the portable core calls, for a program without windows.
 * Window and dialog calls do nothing or report failure, while CreateActiveXControl builds a record
 * the tests can inspect, as far as the core_test switches allow. Those switches and the recorded
 * results are shared by the whole process, so a test sets them before it calls the core and must
 * reset them or compare with an earlier value. Memory blocks come from the heap, and each one
 * freed is counted.
 */
#include "tests/core/no_windows.h"

#include "platform/app.h"
#include "platform/dialog.h"

#include <cstdlib>

bool core_test::controlContainer = false;
bool core_test::controlsCanBeMade = true;
std::vector<std::unique_ptr<WindowImpl>> core_test::controls;
IDispatch* core_test::controlDispatch = nullptr;
int core_test::blocksFreed = 0;
std::vector<int> core_test::quits;

// A handle is the address of its record, so this is a plain dereference and hwnd must not be null.
WindowIdentity& vp::Identity(HWND hwnd) {
    return *hwnd;
}

bool vp::IsControlContainerEnabled() {
    return core_test::controlContainer;
}

void vp::RegisterForRestart() {}

HWND vp::CreateActiveXControl(HWND dialog, UINT id, const char* classId, int x, int y, int cx,
                              int cy, DWORD style) {
    if (!core_test::controlsCanBeMade)
        return nullptr;
    // The list owns the record through a pointer, so the address handed out as the window handle
    // stays the same when the list grows.
    auto& control = core_test::controls.emplace_back(std::make_unique<WindowImpl>());
    // The new CWnd serves the control until another object takes the window over.
    AddToParent(control.get(), dialog, new CWnd, id);
    control->control = core_test::controlDispatch;
    control->classId = classId;
    // The caller gives a position and a size, the record keeps edges: 10, 20 with 100 by 200
    // becomes 10, 20, 110, 220.
    control->place = RECT{x, y, x + cx, y + cy};
    control->style = style;
    return control.get();
}

void AfxPostQuitMessage(int exitCode) {
    core_test::quits.push_back(exitCode);
}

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

bool CDialog::CreateFromTemplate(const DialogTemplate&, CWnd*, bool) {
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
    // An empty request still gets one byte, so locking it yields an address, while the recorded
    // size stays 0. The contents start zeroed, and the flags make no difference.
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
    // Freeing null is allowed and is not counted.
    if (block) {
        std::free(block->data);
        delete block;
        ++core_test::blocksFreed;
    }
    return nullptr;
}
