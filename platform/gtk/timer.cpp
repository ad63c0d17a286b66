// Window timers over GLib timeouts: each tick becomes WM_TIMER to the window.
#include "platform/gtk/window_impl.h"

#include <map>

// SetTimer's timers of one window: GLib sources by timer id, removed with the window.
struct Timers {
    ~Timers() {
        for (auto [id, source] : sources)
            g_source_remove(source);
    }
    std::map<UINT_PTR, guint> sources;
};

void ConcernDeleter::operator()(Timers* timers) const {
    delete timers;
}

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

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, std::nullptr_t) {
    if (!vp::IsLive(m_hWnd) || m_hWnd->destroying)
        return 0;
    KillTimer(id);
    if (!m_hWnd->timers)
        m_hWnd->timers.reset(new Timers);
    m_hWnd->timers->sources[id] =
        g_timeout_add_full(G_PRIORITY_DEFAULT, elapse, OnTick, new Tick{m_hWnd, id},
                           [](gpointer data) { delete static_cast<Tick*>(data); });
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    if (!m_hWnd || !m_hWnd->timers)
        return FALSE;
    auto& sources = m_hWnd->timers->sources;
    auto timer = sources.find(id);
    if (timer == sources.end())
        return FALSE;
    g_source_remove(timer->second);
    sources.erase(timer);
    return TRUE;
}
