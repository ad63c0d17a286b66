// The portable half of windows: runtime classes, the message-map and event-table
// walks, and the CWnd calls that are the same on every backend.
#include "platform/window.h"

// Takes a message from WindowProc through the message maps, from the most derived class to its
// bases, and calls the first entry that fits, or else the backend's DefWindowProc. Events of
// hosted controls walk their own chain of maps in the same way. The empty maps of CCmdTarget end
// both walks. m_pCurrentMsg holds the message in hand so that Default can pass it on unchanged.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const CWnd CWnd::wndTop;

namespace {

LRESULT Dispatch(CWnd* wnd, const MSG& msg) {
    for (const MessageMap* map = wnd->GetMessageMap(); map;
         map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->call; ++e) {
            if (e->message != msg.message)
                continue;
            // A command must also match the control id in the low word and the notification code
            // in the high word: 0x00030064 is code 3 from control 100.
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
    // An entry without a call ends a list, so this one holds nothing that could match.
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
                // Only the first match is called, so a derived class's entry hides the same one in
                // a base.
                e->call(this, params);
                return true;
            }
        }
    }
    return false;
}

CWnd::~CWnd() {
    // The derived part is already gone, so messages sent during this destruction reach only CWnd's
    // own handlers. A class that must see them has to destroy its window earlier.
    if (m_hWnd)
        DestroyWindow();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{m_hWnd, message, wParam, lParam, 0};
    // A handler can send this window another message. Without putting the previous one back,
    // Default would afterwards use a pointer to a msg that no longer exists.
    const MSG* previous = m_pCurrentMsg;
    m_pCurrentMsg = &msg;
    LRESULT result = Dispatch(this, msg);
    m_pCurrentMsg = previous;
    return result;
}

LRESULT CWnd::Default() {
    // Outside a message there is nothing to pass on.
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
