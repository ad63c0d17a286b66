// The portable half of windows: runtime classes, the message-map and event-table
// walks, who a window is, and the CWnd calls that are the same on every backend.
#include "platform/window.h"
#include "platform/window_identity.h"

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const CWnd CWnd::wndTop;

namespace {

LRESULT Dispatch(CWnd* wnd, const MSG& msg) {
    for (const MessageMap* map = wnd->GetMessageMap(); map;
         map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->call; ++e) {
            if (e->message != msg.message)
                continue;
            if (msg.message == WM_COMMAND &&
                (e->id != LOWORD(msg.wParam) || e->code != HIWORD(msg.wParam)))
                continue;
            return e->call(wnd, msg.wParam, msg.lParam);
        }
    }
    return wnd->DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

} // namespace

const CRuntimeClass CCmdTarget::classCCmdTarget = {"CCmdTarget", nullptr};

const CRuntimeClass* CCmdTarget::GetRuntimeClass() const {
    return &classCCmdTarget;
}

bool CCmdTarget::IsKindOf(const CRuntimeClass* runtimeClass) const {
    for (const CRuntimeClass* c = GetRuntimeClass(); c; c = c->m_pBaseClass) {
        if (c == runtimeClass)
            return true;
    }
    return false;
}

const MessageMap* CCmdTarget::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const EventSinkMap* CCmdTarget::GetThisEventSinkMap() {
    static const EventSinkEntry entries[] = {{0, 0, nullptr}};
    static const EventSinkMap map = {nullptr, entries};
    return &map;
}

bool CCmdTarget::OnEvent(UINT controlId, DISPID dispid, DISPPARAMS* params) {
    for (const EventSinkMap* map = GetEventSinkMap(); map;
         map = map->base ? map->base() : nullptr) {
        for (const EventSinkEntry* e = map->entries; e->call; ++e) {
            if (e->controlId == controlId && e->dispid == dispid) {
                e->call(this, params);
                return true;
            }
        }
    }
    return false;
}

CWnd::~CWnd() {
    if (m_hWnd)
        DestroyWindow();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{m_hWnd, message, wParam, lParam, 0};
    const MSG* previous = m_pCurrentMsg;
    m_pCurrentMsg = &msg;
    LRESULT result = Dispatch(this, msg);
    m_pCurrentMsg = previous;
    return result;
}

LRESULT CWnd::Default() {
    if (!m_pCurrentMsg)
        return 0;
    return DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    return hwnd ? vp::Identity(hwnd).wnd : nullptr;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!hwnd || m_hWnd)
        return FALSE;
    WindowIdentity& identity = vp::Identity(hwnd);
    CWnd* previous = identity.wnd;
    m_hWnd = hwnd;
    identity.wnd = this;
    // Ours served the control until now; a member object serves it from here on.
    if (previous && previous == identity.defaultWnd) {
        previous->m_hWnd = nullptr;
        delete previous;
        identity.defaultWnd = nullptr;
    }
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* item = parent ? parent->GetDlgItem(id) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

CWnd* CWnd::GetDlgItem(UINT id) const {
    if (!m_hWnd)
        return nullptr;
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

IDispatch* CWnd::GetControlDispatch() const {
    return m_hWnd ? vp::Identity(m_hWnd).control : nullptr;
}

BOOL CWnd::CreateControl(const char* classId, const char16_t*, DWORD style, const RECT& rect,
                         CWnd* parent, UINT id) {
    if (m_hWnd || !parent || !parent->m_hWnd || !vp::IsControlContainerEnabled())
        return FALSE;
    HWND control = vp::CreateActiveXControl(parent->m_hWnd, id, classId, rect.left, rect.top,
                                            rect.right - rect.left, rect.bottom - rect.top, style);
    return control ? SubclassWindow(control) : FALSE;
}

void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
    SetWindowPos(nullptr, x, y, cx, cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CWnd::Invalidate(BOOL erase) {
    InvalidateRect(nullptr, erase);
}

LRESULT WindowIdentity::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return wnd ? wnd->WindowProc(message, wParam, lParam) : 0;
}

namespace vp {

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
        if (identity.id == UINT(wParam) && identity.wnd &&
            identity.wnd->OnChildNotify(message, wParam, lParam, &answer)) {
            *result = answer;
            return true;
        }
    }
    return false;
}

} // namespace vp
