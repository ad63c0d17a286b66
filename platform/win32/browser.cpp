// The hosted browser control.
#include "platform/win32/window_impl.h"

namespace vp {

WindowImpl* CreateActiveXControl(WindowImpl* dialog, UINT id, const char*, int x, int y, int cx,
                                 int cy, DWORD style) {
    WindowImpl* impl = Adopt(dialog, new CWnd, nullptr, id);
    void* window = native::CreateHostWindow(dialog->native, id, x, y, cx, cy, style, impl);
    if (!window) {
        std::erase(dialog->children, impl);
        impl->wnd->m_hWnd = nullptr;
        delete impl->defaultWnd;
        delete impl;
        return nullptr;
    }
    impl->native = window;
    return impl;
}

} // namespace vp

IDispatch* CWnd::GetControlDispatch() const {
    return m_hWnd ? m_hWnd->control : nullptr;
}

BOOL CWnd::CreateControl(const char* classId, const char16_t*, DWORD style, const RECT& rect,
                         CWnd* parent, UINT id) {
    if (m_hWnd || !parent || !parent->m_hWnd || !vp::IsControlContainerEnabled())
        return FALSE;
    WindowImpl* impl =
        vp::CreateActiveXControl(parent->m_hWnd, id, classId, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, style);
    if (!impl)
        return FALSE;
    return SubclassWindow(impl);
}
