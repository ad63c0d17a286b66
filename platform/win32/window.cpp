// Windows over native ones: every native message goes to the object's WindowProc, and
// default processing back to the native procedure. The rest of CWnd is the core's.
#include "platform/button.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/win32/window_impl.h"

#include <cstdio>
#include <map>

namespace {

// Ties each CWnd to a native window through a WindowImpl, which the native side hands back with
// every message. OnMessage turns native handles in the parameters into the program's objects,
// notes both forms on the window's current stack and calls WindowProc. What the program leaves to
// DefWindowProc goes back to the native procedure with the native form taken from that stack.
// WM_NCDESTROY deletes the WindowImpl and clears the CWnd's m_hWnd, which is why calls that need a
// window test it first. The free functions at the end pass painting, keyboard, monitor and system
// calls to the bridge.
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;

// These three messages share one shape: a device context in wParam, a control in lParam and a
// brush as the result. They are therefore converted alike throughout.
bool IsCtlColor(UINT message) {
    return message == WM_CTLCOLORDLG || message == WM_CTLCOLORBTN || message == WM_CTLCOLORSTATIC;
}

WindowImpl* LayerWindow(void* native) {
    return native ? static_cast<WindowImpl*>(native::LayerOf(native)) : nullptr;
}

void* NativeOf(HWND hwnd) {
    return hwnd ? hwnd->native : nullptr;
}

// What the program's parameters are natively, for messages that carry handles.
void ToNative(UINT message, WPARAM* wParam, LPARAM* lParam) {
    if (message == WM_COMMAND)
        *lParam = reinterpret_cast<LPARAM>(NativeOf(reinterpret_cast<HWND>(*lParam)));
    if (message == WM_ERASEBKGND || IsCtlColor(message)) {
        auto dc = reinterpret_cast<HDC>(*wParam);
        *wParam = reinterpret_cast<WPARAM>(dc ? dc->native : nullptr);
    }
    if (IsCtlColor(message))
        *lParam = reinterpret_cast<LPARAM>(NativeOf(reinterpret_cast<HWND>(*lParam)));
}

} // namespace

// An HWND is a pointer to a WindowImpl, which derives from WindowIdentity. It must not be null
// here.
WindowIdentity& vp::Identity(HWND hwnd) {
    return *hwnd;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowImpl* impl = m_hWnd;
    if (!impl)
        return 0;
    switch (message) {
    case WM_DRAWITEM: {
        // Owner-drawn controls draw themselves.
        LRESULT result = 0;
        // Only when no control takes the message does it go on to the native procedure.
        if (vp::NotifyChild(impl, message, wParam, lParam, &result))
            return result;
        break;
    }
    case WM_SETICON: {
        auto icon = reinterpret_cast<HICON>(lParam);
        // The slot keeps the program's own handle because the native call would return a native
        // icon, which is no HICON to the program. Any wParam other than ICON_BIG uses the small
        // slot.
        HICON& slot = wParam == ICON_BIG ? impl->iconBig : impl->iconSmall;
        HICON previous = slot;
        slot = icon;
        native::DefaultProc(impl->native, message, wParam,
                            reinterpret_cast<std::intptr_t>(icon ? icon->native : nullptr));
        return reinterpret_cast<LRESULT>(previous);
    }
    default:
        break;
    }
    std::uintptr_t w = wParam;
    std::intptr_t l = lParam;
    // Parameters equal to those the program was given for the message in hand are swapped for the
    // native originals. WM_CREATE and WM_DRAWITEM depend on this: their lParam points to a
    // structure in the program's layout, which the native procedure cannot read. Only the
    // innermost message is compared; one with changed parameters, or one the program sent itself,
    // is converted by ToNative.
    if (!impl->current.empty() && impl->current.back().message == message &&
        impl->current.back().wParam == wParam && impl->current.back().lParam == lParam) {
        w = impl->current.back().nativeWParam;
        l = impl->current.back().nativeLParam;
    } else {
        ToNative(message, &wParam, &lParam);
        w = wParam, l = lParam;
    }
    LRESULT result = native::DefaultProc(impl->native, message, w, l);
    // The native brush is wrapped so that the caller gets an HBRUSH of the program's kind;
    // OnMessage unwraps it on the way out.
    if (IsCtlColor(message))
        return reinterpret_cast<LRESULT>(vp::WrapObject(reinterpret_cast<void*>(result)));
    return result;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    // WM_NCDESTROY is sent before this call returns, so the WindowImpl is deleted and m_hWnd is
    // null by then. Nothing after it may use either.
    native::DestroyWindow(m_hWnd->native);
    return TRUE;
}

DWORD CWnd::GetStyle() const {
    return m_hWnd ? native::GetLong(m_hWnd->native, GWL_STYLE) : 0;
}

DWORD CWnd::GetExStyle() const {
    return m_hWnd ? native::GetLong(m_hWnd->native, GWL_EXSTYLE) : 0;
}

namespace {

// Bits are removed before others are added, so a bit in both ends up set: style 5 with remove 1
// and add 3 gives 4, then 7. The result is FALSE when there is no window or the style stays the
// same.
BOOL Modify(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    if (!hwnd)
        return FALSE;
    DWORD style = native::GetLong(hwnd->native, index);
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    native::SetLong(hwnd->native, index, changed);
    // The caller's flags, such as a changed frame, take effect only through a SetWindowPos call.
    // The added ones keep size, place, order and activation as they are.
    if (flags)
        native::SetWindowPos(hwnd->native, false, 0, 0, 0, 0,
                             flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return Modify(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return Modify(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

// The bridge learns only whether insertAfter was given, not which window it is. Null keeps the
// stacking order even if the caller did not ask for that.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd)
        return FALSE;
    if (!insertAfter)
        flags |= SWP_NOZORDER;
    return native::SetWindowPos(m_hWnd->native, insertAfter != nullptr, x, y, cx, cy, flags);
}

BOOL CWnd::ShowWindow(int command) {
    return m_hWnd && native::ShowWindow(m_hWnd->native, command);
}

// The rect is written even when there is no window, and GetClientRect does the same.
void CWnd::GetWindowRect(RECT* rect) const {
    native::Rect r = m_hWnd ? native::WindowRect(m_hWnd->native) : native::Rect{};
    *rect = RECT{r.left, r.top, r.right, r.bottom};
}

void CWnd::GetClientRect(RECT* rect) const {
    native::Rect r = m_hWnd ? native::ClientRect(m_hWnd->native) : native::Rect{};
    *rect = RECT{r.left, r.top, r.right, r.bottom};
}

void CWnd::ScreenToClient(RECT* rect) const {
    if (!m_hWnd)
        return;
    native::Rect r = native::MapRect(
        nullptr, m_hWnd->native, native::Rect{rect->left, rect->top, rect->right, rect->bottom});
    *rect = RECT{r.left, r.top, r.right, r.bottom};
}

// Centres in the work area and ignores the window passed in. In an area from 0 to 1920 a window
// 400 wide gets x = 760; one 2000 wide gets -40 and sticks out equally on both sides.
void CWnd::CenterWindow(CWnd*) {
    if (!m_hWnd)
        return;
    native::Rect area = native::WorkArea();
    native::Rect own = native::WindowRect(m_hWnd->native);
    int x = area.left + (area.right - area.left - (own.right - own.left)) / 2;
    int y = area.top + (area.bottom - area.top - (own.bottom - own.top)) / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::IsWindowVisible() const {
    return m_hWnd && native::IsVisible(m_hWnd->native);
}

BOOL CWnd::IsIconic() const {
    return m_hWnd && native::IsIconic(m_hWnd->native);
}

void CWnd::SetWindowText(const char16_t* text) {
    if (m_hWnd)
        native::SetText(m_hWnd->native, text ? text : u"");
}

CWnd* CWnd::GetParent() const {
    if (!m_hWnd)
        return nullptr;
    WindowImpl* parent = LayerWindow(native::GetParent(m_hWnd->native));
    return parent ? parent->wnd : nullptr;
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    if (!m_hWnd)
        return;
    native::Rect r{};
    if (rect)
        r = native::Rect{rect->left, rect->top, rect->right, rect->bottom};
    // A null rect means the whole client area, so it has to go on as null and not as the empty r.
    native::Invalidate(m_hWnd->native, rect ? &r : nullptr, erase != FALSE);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return m_hWnd && native::Enable(m_hWnd->native, enable != FALSE);
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd && native::IsEnabled(m_hWnd->native);
}

CWnd* CWnd::SetFocus() {
    // Without a window the focus stays where it is, and its present holder is returned.
    if (!m_hWnd)
        return GetFocus();
    WindowImpl* previous = LayerWindow(native::SetFocus(m_hWnd->native));
    return previous ? previous->wnd : nullptr;
}

// A window that is not ours, such as the browser's own, is one object of no class: none
// of the program's.
CWnd* CWnd::GetFocus() {
    static CWnd foreign;
    void* focus = native::GetFocus();
    if (!focus)
        return nullptr;
    auto* impl = static_cast<WindowImpl*>(native::LayerOfWindow(focus));
    // The foreign object has no m_hWnd, so calls made through it find no window and leave the
    // other program part's window alone.
    return impl ? impl->wnd : &foreign;
}

// A colour key would also key out a page's pixels of that colour and leave the key's
// colour in the half-transparent edges of the buttons: the window's shape is its visible
// controls instead, and its buttons are drawn over the skin beneath.
BOOL CWnd::SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags) {
    if (!m_hWnd)
        return FALSE;
    // Only the colour key on its own takes the path below; alpha, or both flags together, goes to
    // the native call.
    if (flags != LWA_COLORKEY)
        return native::SetLayeredAttributes(m_hWnd->native, key, alpha, flags);
    // From here on OnMessage cuts the shape anew whenever a child's position changes and draws the
    // skin under owner-drawn controls. The ClipToChildren call below makes the first shape.
    m_hWnd->clipToControls = true;
    native::SetLong(m_hWnd->native, GWL_EXSTYLE,
                    native::GetLong(m_hWnd->native, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    native::ClipToChildren(m_hWnd->native);
    return TRUE;
}

// Returns the id on success and 0 on failure, so a timer with the id 0 could not be told from a
// failed one.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, std::nullptr_t) {
    return m_hWnd && native::SetTimer(m_hWnd->native, id, elapse) ? id : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return m_hWnd && native::KillTimer(m_hWnd->native, id);
}

namespace vp {

// Takes over a native window that already exists. The record is filled in before Subclass, because
// messages reach OnMessage with it from then on. Destroyed later deletes both the record and
// defaultWnd.
WindowImpl* Adopt(WindowImpl* parent, CWnd* defaultWnd, void* nativeWindow, UINT id) {
    auto* impl = new WindowImpl;
    impl->native = nativeWindow;
    AddToParent(impl, parent, defaultWnd, id);
    native::Subclass(nativeWindow, impl);
    return impl;
}

} // namespace vp

namespace {

// A dialog's controls are made from its template before the program's OnInitDialog.
LRESULT InitDialog(WindowImpl* impl) {
    // The cast is not checked: whatever receives WM_INITDIALOG must be a CDialog.
    auto* dialog = static_cast<CDialog*>(impl->wnd);
    const DialogTemplate* found = FindDialogTemplate(dialog->GetTemplateId());
    if (found) {
        for (const DialogControlTemplate& control : found->controls) {
            if (control.kind == ControlKind::PushButton) {
                // A push button already exists natively and only needs an object and a record. One
                // that the native dialog lacks is passed over.
                if (void* item = native::DialogItem(impl->native, control.id))
                    vp::Adopt(impl, new CButton, item, control.id)->pushButton = true;
                continue;
            }
            // The template's dialog units become pixels here. The control is then created with a
            // width and a height, hence the differences below.
            native::Rect r =
                native::DialogRect(impl->native, control.x, control.y, control.cx, control.cy);
            // Neither failure stops the dialog: it is reported, and the loop goes on to the next
            // control.
            if (!vp::IsControlContainerEnabled())
                std::fprintf(stderr,
                             "veilpane: dialog %u hosts a browser control, but the control "
                             "container was not enabled\n",
                             dialog->GetTemplateId());
            else if (!vp::CreateActiveXControl(impl, control.id, control.classId, r.left, r.top,
                                               r.right - r.left, r.bottom - r.top, control.style))
                std::fprintf(stderr,
                             "veilpane: dialog %u could not create its browser control; "
                             "the window shows without it\n",
                             dialog->GetTemplateId());
        }
    }
    // The answer goes back as the result of WM_INITDIALOG, where TRUE lets the system set the
    // focus to the first control.
    return dialog->OnInitDialog();
}

// Undoes the ties of a window that is gone, then frees its record. The callbacks come first, while
// the record is still whole.
void Destroyed(WindowImpl* impl) {
    vp::OnWindowDestroyed(impl);
    // WM_DESTROY has usually made this call already, so it has to bear being repeated.
    vp::ReleaseHostedControl(impl);
    // The record leaves its parent's list and its children forget it before it is deleted, or both
    // would keep a pointer to freed memory.
    if (impl->parent) {
        auto& siblings = impl->parent->children;
        std::erase(siblings, impl);
    }
    for (WindowImpl* child : impl->children)
        child->parent = nullptr;
    // This must precede the delete below: if wnd is the defaultWnd, its destructor would otherwise
    // find a handle and try to destroy the window a second time.
    if (impl->wnd)
        impl->wnd->m_hWnd = nullptr;
    delete impl->defaultWnd;
    delete impl;
}

} // namespace

// True means that the message was dealt with here, false leaves it to the caller. Destruction and
// the hosted control's timers are handled before the program sees anything.
bool native::OnMessage(void* layer, void* window, unsigned message, std::uintptr_t wParam,
                       std::intptr_t lParam, std::intptr_t* result) {
    auto* impl = static_cast<WindowImpl*>(layer);
    // A dialog's first messages arrive before its creation returns the handle.
    if (!impl->native)
        impl->native = window;
    // The last native processing still needs impl->native, so it comes before Destroyed.
    // Afterwards impl is freed, hence the immediate return.
    if (message == WM_NCDESTROY) {
        *result = native::DefaultProc(impl->native, message, wParam, lParam);
        Destroyed(impl);
        return true;
    }
    // A hosted control is closed while its own window, our window's child, still stands.
    if (message == WM_DESTROY)
        vp::ReleaseHostedControl(impl);
    if (message == WM_TIMER && vp::OnHostedControlTimer(impl, wParam))
        return true;
    // A child that moves, appears or hides changes the shape of a clipped parent. The message then
    // goes on as usual.
    if (message == WM_WINDOWPOSCHANGED && impl->parent && impl->parent->clipToControls)
        native::ClipToChildren(impl->parent->native);
    // A WM_SETICON arriving here carries a native icon, which DefWindowProc would mistake for an
    // HICON of the program's.
    if (!impl->wnd || message == WM_SETICON)
        return false;
    if (message == WM_INITDIALOG) {
        *result = InitDialog(impl);
        return true;
    }
    // These stay native unless the message carries a handle or a structure. They may then point to
    // the locals below, so the program must not keep such a pointer after its handler returns.
    WPARAM w = wParam;
    LPARAM l = lParam;
    CREATESTRUCT create;
    DRAWITEMSTRUCT item;
    // The device context the message carries, for as long as the message is handled.
    DeviceContext dc;
    dc.cdc.m_hDC = &dc;
    if (message == WM_CREATE) {
        native::CreateInfo c = native::ReadCreate(lParam);
        create = CREATESTRUCT{c.x, c.y, c.cx, c.cy, c.style, c.exStyle};
        l = reinterpret_cast<LPARAM>(&create);
    } else if (message == WM_DRAWITEM) {
        native::DrawItemInfo d = native::ReadDrawItem(lParam);
        item.CtlType = d.ctlType;
        item.CtlID = d.ctlId;
        item.itemID = d.itemId;
        item.itemAction = d.itemAction;
        item.itemState = d.itemState;
        item.hwndItem = LayerWindow(d.item);
        dc.native = d.dc;
        item.hDC = &dc;
        item.rcItem = RECT{d.left, d.top, d.right, d.bottom};
        // The skin has to be painted before WindowProc runs, as the control's own drawing goes on
        // top of it.
        if (impl->clipToControls)
            native::DrawOwnerPictureUnder(d.item, d.dc,
                                          native::Rect{d.left, d.top, d.right, d.bottom});
        l = reinterpret_cast<LPARAM>(&item);
    } else if (message == WM_COMMAND) {
        // A command from a menu or an accelerator has no control, and its null stays null.
        l = reinterpret_cast<LPARAM>(LayerWindow(reinterpret_cast<void*>(lParam)));
    } else if (message == WM_ERASEBKGND || IsCtlColor(message)) {
        dc.native = reinterpret_cast<void*>(wParam);
        w = reinterpret_cast<WPARAM>(wParam ? &dc : nullptr);
        if (IsCtlColor(message))
            l = reinterpret_cast<LPARAM>(LayerWindow(reinterpret_cast<void*>(lParam)));
    }
    // A stack is needed because a handler can cause further messages to the same window before it
    // returns. DefWindowProc looks at the last entry, which belongs to the innermost message.
    impl->current.push_back(WindowImpl::Current{message, w, l, wParam, lParam});
    CWnd* wnd = impl->wnd;
    LRESULT r = wnd->WindowProc(message, w, l);
    // The window may be gone now; its record with it.
    if (wnd->m_hWnd == impl)
        impl->current.pop_back();
    if (IsCtlColor(message)) {
        // The program answers with its own brush object, while the system expects the native
        // handle in it.
        auto brush = reinterpret_cast<HBRUSH>(r);
        r = reinterpret_cast<LRESULT>(brush ? brush->native : nullptr);
    }
    *result = r;
    return true;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return hwnd ? hwnd->Send(message, wParam, lParam) : 0;
}

// The parameters are queued unconverted and come back through OnMessage, which takes any handles
// in them for native ones. Post only messages that carry none of the program's handles.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return hwnd && native::Post(hwnd->native, message, wParam, lParam);
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC screenDC, POINT* destination, SIZE* size, HDC sourceDC,
                         POINT* sourcePoint, COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
    if (!hwnd)
        return FALSE;
    int dst[2] = {destination ? destination->x : 0, destination ? destination->y : 0};
    int sz[2] = {size ? size->cx : 0, size ? size->cy : 0};
    int src[2] = {sourcePoint ? sourcePoint->x : 0, sourcePoint ? sourcePoint->y : 0};
    std::uint32_t b = 0;
    // Packs the four bytes in the order of the native structure, lowest first: operation 0, flags
    // 0, alpha 255 and format 1 give 0x01FF0000.
    if (blend)
        b = std::uint32_t(blend->BlendOp) | std::uint32_t(blend->BlendFlags) << 8 |
            std::uint32_t(blend->SourceConstantAlpha) << 16 |
            std::uint32_t(blend->AlphaFormat) << 24;
    // A missing point or size goes on as null, not as zeros: a null destination leaves the window
    // in place, while 0, 0 would move it to the corner of the screen.
    return native::UpdateLayered(hwnd->native, screenDC ? screenDC->native : nullptr,
                                 destination ? dst : nullptr, size ? sz : nullptr,
                                 sourceDC ? sourceDC->native : nullptr, sourcePoint ? src : nullptr,
                                 key, b, flags);
}

BOOL _TrackMouseEvent(TRACKMOUSEEVENT* request) {
    if (!request || !request->hwndTrack)
        return FALSE;
    return native::TrackMouse(request->hwndTrack->native, request->dwFlags, request->dwHoverTime);
}

int GetSystemMetrics(int index) {
    return native::SystemMetric(index);
}

// Only the work area can be asked for; any other action fails and leaves value untouched.
BOOL SystemParametersInfoW(UINT action, UINT, void* value, UINT) {
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    native::Rect r = native::WorkArea();
    *static_cast<RECT*>(value) = RECT{r.left, r.top, r.right, r.bottom};
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    native::Sleep(milliseconds);
}

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t) {
    native::KeybdEvent(virtualKey, scanCode, flags);
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
    return native::MapKey(code, mapType);
}

SHORT GetKeyState(int virtualKey) {
    return native::KeyState(virtualKey);
}

struct MonitorImpl {
    void* window;
};

// The handle stands for the window, so GetMonitorInfoW reports the monitor the window is on at
// that later time. Map entries do not move, which keeps handed-out handles valid. A null window
// has an entry of its own.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD) {
    // The monitor is found when its information is asked for.
    static std::map<void*, MonitorImpl> monitors;
    void* key = hwnd ? hwnd->native : nullptr;
    MonitorImpl& m = monitors[key];
    m.window = key;
    return &m;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    native::Rect m{}, w{};
    if (!monitor || !info || !native::MonitorOf(monitor->window, &m, &w))
        return FALSE;
    info->rcMonitor = RECT{m.left, m.top, m.right, m.bottom};
    info->rcWork = RECT{w.left, w.top, w.right, w.bottom};
    return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
    // A structure of another size is refused before its classes are read.
    return controls && controls->dwSize == sizeof(INITCOMMONCONTROLSEX) &&
           native::InitCommonControls(controls->dwICC);
}
