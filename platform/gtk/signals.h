// The one way the layer listens to GObject signals. Each object of ours that listens (a
// window, a browser control, a page of our own) holds one Signals: everything it connects
// has that object as its data, and all of it is disconnected at once, by that data, from
// every instance still alive, when the object goes. No callback then runs for an object
// that is gone, and nothing connected is left behind.
#pragma once

#include <glib-object.h>

#include <vector>

namespace vp {

class Signals {
public:
    explicit Signals(gpointer data) : m_data(data) {}
    ~Signals() { DisconnectAll(); }
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // The callback gets this object's data as its last argument.
    void Connect(gpointer instance, const char* signal, GCallback callback,
                 GConnectFlags flags = GConnectFlags(0));
    void DisconnectAll();

private:
    static void OnInstanceGone(gpointer self, GObject* instance);

    gpointer m_data;
    // Each instance once, for as long as it lives.
    std::vector<GObject*> m_instances;
};

} // namespace vp
