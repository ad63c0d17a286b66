// The CWnd calls that read or change what the GTK backend keeps of a window.
#include "platform/gtk/accessible.h"
#include "platform/gtk/monitor.h"
#include "platform/gtk/placement.h"
#include "platform/gtk/window_impl.h"

// Answers window calls from the WindowImpl record behind m_hWnd and passes on what the desktop
// must show. Setters change the record's style bits or text and then have GTK or the vp functions
// apply them, while geometry and showing go straight to vp. Getters for style, rectangle and
// visibility read the record without asking GTK. A CWnd without a handle gets a plain answer such
// as FALSE, null or an empty rectangle; Identity has no such check and needs a handle that is not
// null.
WindowIdentity& vp::Identity(HWND hwnd) {
    return *hwnd;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    vp::DestroyWindow(m_hWnd);
    return TRUE;
}

DWORD CWnd::GetStyle() const {
    return m_hWnd ? m_hWnd->style : 0;
}
DWORD CWnd::GetExStyle() const {
    return m_hWnd ? m_hWnd->exStyle : 0;
}

// Bits are removed before others are added, so a bit named in both ends up set. The third argument
// is ignored.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    if (!m_hWnd)
        return FALSE;
    m_hWnd->style = (m_hWnd->style & ~remove) | add;
    vp::ApplyStyles(m_hWnd);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    if (!m_hWnd)
        return FALSE;
    m_hWnd->exStyle = (m_hWnd->exStyle & ~remove) | add;
    vp::ApplyStyles(m_hWnd);
    return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd)
        return FALSE;
    // Only whether insertAfter is null counts, as the window itself is not passed on. Null keeps
    // the stacking order, unlike in Win32, where it means the top.
    if (!insertAfter)
        flags |= SWP_NOZORDER;
    vp::SetGeometry(m_hWnd, x, y, cx, cy, flags);
    return TRUE;
}

BOOL CWnd::ShowWindow(int command) {
    if (!m_hWnd)
        return FALSE;
    // Read before Show, which may change the bit: the result tells whether the window was visible,
    // not whether the call worked.
    BOOL wasVisible = (m_hWnd->style & WS_VISIBLE) != 0;
    vp::Show(m_hWnd, command);
    return wasVisible;
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (!m_hWnd) {
        *rect = RECT{};
        return;
    }
    int x = m_hWnd->x, y = m_hWnd->y;
    // A child's position is relative to its parent, so the offsets add up: a child at 10, 20 in a
    // top-level at 100, 50 starts at 110, 70. Owners are not parents and add nothing.
    for (WindowImpl* p = m_hWnd->parent; p; p = p->parent) {
        x += p->x;
        y += p->y;
    }
    *rect = RECT{x, y, x + m_hWnd->cx, y + m_hWnd->cy};
}

void CWnd::GetClientRect(RECT* rect) const {
    *rect = m_hWnd ? RECT{0, 0, m_hWnd->cx, m_hWnd->cy} : RECT{};
}

// Undecorated windows have no frame: the window's rectangle is its client area.
void CWnd::ScreenToClient(RECT* rect) const {
    RECT own;
    GetWindowRect(&own);
    rect->left -= own.left;
    rect->right -= own.left;
    rect->top -= own.top;
    rect->bottom -= own.top;
}

void CWnd::CenterWindow(CWnd*) {
    if (!m_hWnd)
        return;
    GdkRectangle area = vp::WorkArea();
    // Half of the space left over goes on each side: an area 1920 wide from 0 and a window 400
    // wide give 760. A window larger than the area sticks out evenly on both sides. The zero size
    // below is ignored because of SWP_NOSIZE.
    int x = area.x + (area.width - m_hWnd->cx) / 2;
    int y = area.y + (area.height - m_hWnd->cy) / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::IsWindowVisible() const {
    // One hidden ancestor is enough to make the window invisible, even when its own bit is set.
    for (WindowImpl* p = m_hWnd; p; p = p->parent) {
        if (!(p->style & WS_VISIBLE))
            return FALSE;
    }
    return m_hWnd != nullptr;
}

BOOL CWnd::IsIconic() const {
    return m_hWnd && vp::IsMinimized(m_hWnd);
}
void CWnd::SetWindowText(const char16_t* text) {
    if (!m_hWnd)
        return;
    m_hWnd->text = CString(text);
    if (m_hWnd->topLevel)
        gtk_window_set_title(GTK_WINDOW(m_hWnd->widget), m_hWnd->text.ToUtf8().c_str());
    vp::UpdateAccessibleName(m_hWnd);
}

CWnd* CWnd::GetParent() const {
    if (!m_hWnd)
        return nullptr;
    // A child answers with its parent; a window without one answers with its owner, if it has any.
    WindowImpl* p = m_hWnd->parent ? m_hWnd->parent : m_hWnd->owner;
    return p ? p->wnd : nullptr;
}

void CWnd::InvalidateRect(const RECT* rect, BOOL) {
    if (!m_hWnd || !m_hWnd->widget)
        return;
    if (!rect) {
        gtk_widget_queue_draw(m_hWnd->widget);
        return;
    }
    // GTK takes a width and height where RECT has edges: 10, 10, 60, 30 becomes an area of 50 by
    // 20 at 10, 10.
    gtk_widget_queue_draw_area(m_hWnd->widget, rect->left, rect->top, rect->right - rect->left,
                               rect->bottom - rect->top);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_hWnd)
        return FALSE;
    BOOL wasDisabled = (m_hWnd->style & WS_DISABLED) != 0;
    // Enabling changes something only if the window was disabled, and the reverse, so equal values
    // mean a change. The cast turns any nonzero enable into true before comparing.
    bool changed = wasDisabled == bool(enable);
    if (enable)
        m_hWnd->style &= ~WS_DISABLED;
    else
        m_hWnd->style |= WS_DISABLED;
    if (changed) {
        // Sent after the bit is set, so a handler that calls IsWindowEnabled sees the new state. A
        // call that changes nothing sends no message.
        SendMessage(WM_ENABLE, enable);
        if (!m_hWnd->topLevel)
            gtk_widget_queue_draw(m_hWnd->widget);
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd && !(m_hWnd->style & WS_DISABLED);
}

CWnd* CWnd::SetFocus() {
    // Taken first, since the calls below move the focus.
    CWnd* previous = GetFocus();
    if (!m_hWnd)
        return previous;
    WindowImpl* top = m_hWnd->TopLevel();
    GtkWindow* window = GTK_WINDOW(top->widget);
    // A top-level takes the focus by having no focused widget; GetFocus then falls back to the
    // window itself.
    if (m_hWnd->topLevel)
        gtk_window_set_focus(window, nullptr);
    else
        gtk_widget_grab_focus(m_hWnd->widget);
    // Presenting would also show a window that is still hidden, so only a mapped one is brought
    // forward.
    if (vp::IsMapped(top))
        gtk_window_present(window);
    return previous;
}

// Looks only at this program's own windows, so the result is null while another program has the
// focus.
CWnd* CWnd::GetFocus() {
    GList* toplevels = gtk_window_list_toplevels();
    CWnd* focus = nullptr;
    for (GList* l = toplevels; l && !focus; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        if (!gtk_window_has_toplevel_focus(window))
            continue;
        GtkWidget* widget = gtk_window_get_focus(window);
        WindowImpl* impl = vp::ImplFromWidget(widget ? widget : GTK_WIDGET(window));
        focus = impl ? impl->wnd : nullptr;
    }
    // The list belongs to the caller but the windows in it do not, so only the list is freed.
    g_list_free(toplevels);
    return focus;
}

WindowImpl* WindowImpl::TopLevel() {
    WindowImpl* p = this;
    while (p->parent)
        p = p->parent;
    return p;
}
