// Who a window is, the same on every backend: the object bound to a handle, a dialog's
// controls by id, a member object taking a control over, and hosted controls.
#include "platform/window_identity.h"

// Returns the bound object itself and makes no temporary one, so the result can be null even for a
// valid handle that has no object.
CWnd* CWnd::FromHandle(HWND hwnd) {
    return hwnd ? vp::Identity(hwnd).wnd : nullptr;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // An object serves one window at most, so a second binding is refused rather than replacing
    // the first.
    if (!hwnd || m_hWnd)
        return FALSE;
    WindowIdentity& identity = vp::Identity(hwnd);
    CWnd* previous = identity.wnd;
    m_hWnd = hwnd;
    identity.wnd = this;
    // Ours served the control until now; a member object serves it from here on.
    if (previous && previous == identity.defaultWnd) {
        // The handle is cleared before the delete so that the destructor runs on an object no
        // longer tied to the live window. A previous object that is not the default one belongs to
        // someone else and is not deleted.
        previous->m_hWnd = nullptr;
        delete previous;
        identity.defaultWnd = nullptr;
    }
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* item = parent ? parent->GetDlgItem(id) : nullptr;
    // The handle is passed by value, which matters because SubclassWindow may delete item.
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

CWnd* CWnd::GetDlgItem(UINT id) const {
    if (!m_hWnd)
        return nullptr;
    // Looks at direct children only; with duplicate ids the one added first wins.
    for (HWND child : vp::Identity(m_hWnd).children) {
        const WindowIdentity& identity = vp::Identity(child);
        if (identity.id == id)
            return identity.wnd;
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd ? int(vp::Identity(m_hWnd).id) : 0;
}

// Hands out the stored pointer without adding a reference for the caller.
IDispatch* CWnd::GetControlDispatch() const {
    return m_hWnd ? vp::Identity(m_hWnd).control : nullptr;
}

BOOL CWnd::CreateControl(const char* classId, const char16_t*, DWORD style, const RECT& rect,
                         CWnd* parent, UINT id) {
    if (m_hWnd || !parent || !parent->m_hWnd || !vp::IsControlContainerEnabled())
        return FALSE;
    // Turns edges into a size: left 10 and right 110 give a width of 100.
    HWND control = vp::CreateActiveXControl(parent->m_hWnd, id, classId, rect.left, rect.top,
                                            rect.right - rect.left, rect.bottom - rect.top, style);
    return control ? SubclassWindow(control) : FALSE;
}

LRESULT WindowIdentity::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return wnd ? wnd->WindowProc(message, wParam, lParam) : 0;
}

namespace vp {

// The default object must come from new, since SubclassWindow deletes it when a member object
// takes over.
void AddToParent(HWND child, HWND parent, CWnd* defaultWnd, UINT id) {
    WindowIdentity& identity = Identity(child);
    identity.wnd = defaultWnd;
    identity.defaultWnd = defaultWnd;
    identity.id = id;
    identity.parent = parent;
    defaultWnd->m_hWnd = child;
    Identity(parent).children.push_back(child);
}

bool NotifyChild(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    for (HWND child : Identity(parent).children) {
        const WindowIdentity& identity = Identity(child);
        LRESULT answer = 0;
        // A child that declines does not end the search, and *result is written only when one
        // accepts.
        if (identity.id == UINT(wParam) && identity.wnd &&
            identity.wnd->OnChildNotify(message, wParam, lParam, &answer)) {
            *result = answer;
            return true;
        }
    }
    return false;
}

} // namespace vp
