/*
 * Connects handlers under one data pointer and holds one weak reference per instance, so that
 * disconnecting reaches just the instances still alive.
 */
#include "platform/gtk/signals.h"

#include <algorithm>

namespace vp {

void Signals::Connect(gpointer instance, const char* signal, GCallback callback,
                      GConnectFlags flags) {
    g_signal_connect_data(instance, signal, callback, m_data, nullptr, flags);
    auto* object = G_OBJECT(instance);
    if (std::find(m_instances.begin(), m_instances.end(), object) != m_instances.end())
        return;
    // Taken once per instance, since DisconnectAll gives back just one; one left over would call
    // OnInstanceGone on a Signals that is gone.
    g_object_weak_ref(object, OnInstanceGone, this);
    m_instances.push_back(object);
}

void Signals::DisconnectAll() {
    for (GObject* object : m_instances) {
        g_signal_handlers_disconnect_by_data(object, m_data);
        g_object_weak_unref(object, OnInstanceGone, this);
    }
    m_instances.clear();
}

// Its handlers went with it.
void Signals::OnInstanceGone(gpointer self, GObject* instance) {
    auto& instances = static_cast<Signals*>(self)->m_instances;
    instances.erase(std::remove(instances.begin(), instances.end(), instance), instances.end());
}

} // namespace vp
