// Window timers over GLib timeouts: each tick becomes WM_TIMER to the window.
#include "platform/gtk/window_impl.h"

namespace {

struct Tick {
    WindowImpl* impl;
    UINT_PTR id;
};

gboolean OnTick(gpointer data) {
    auto* tick = static_cast<Tick*>(data);
    tick->impl->Send(WM_TIMER, tick->id, 0);
    return G_SOURCE_CONTINUE;
}

} // namespace

namespace vp {

void KillTimers(WindowImpl* impl) {
    for (auto [id, source] : impl->timers)
        g_source_remove(source);
    impl->timers.clear();
}

} // namespace vp

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, std::nullptr_t) {
    if (!vp::IsLive(m_hWnd) || m_hWnd->destroying)
        return 0;
    KillTimer(id);
    m_hWnd->timers[id] =
        g_timeout_add_full(G_PRIORITY_DEFAULT, elapse, OnTick, new Tick{m_hWnd, id},
                           [](gpointer data) { delete static_cast<Tick*>(data); });
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    if (!m_hWnd)
        return FALSE;
    auto timer = m_hWnd->timers.find(id);
    if (timer == m_hWnd->timers.end())
        return FALSE;
    g_source_remove(timer->second);
    m_hWnd->timers.erase(timer);
    return TRUE;
}
