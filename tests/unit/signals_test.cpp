// What a window or control connected goes with it, from every object it was connected on,
// and only what it connected.
#include "platform/gtk/signals.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

struct Listener {
    int calls = 0;
    vp::Signals signals{this};
};

void Count(GSimpleAction*, GVariant*, gpointer data) {
    ++static_cast<Listener*>(data)->calls;
}

void Activate(GSimpleAction* action) {
    g_action_activate(G_ACTION(action), nullptr);
}

TEST(Signals, GoWithTheirListenerFromEveryInstanceAndLeaveOthersConnected) {
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    GSimpleAction* first = g_simple_action_new("first", nullptr);
    GSimpleAction* second = g_simple_action_new("second", nullptr);
    Listener stays;
    stays.signals.Connect(first, "activate", G_CALLBACK(Count));
    {
        Listener goes;
        goes.signals.Connect(first, "activate", G_CALLBACK(Count));
        goes.signals.Connect(first, "activate", G_CALLBACK(Count), G_CONNECT_AFTER);
        goes.signals.Connect(second, "activate", G_CALLBACK(Count));
        Activate(first);
        Activate(second);
        EXPECT_EQ(goes.calls, 3);
        goes.signals.DisconnectAll();
        Activate(first);
        Activate(second);
        EXPECT_EQ(goes.calls, 3);
        // Connected again after a disconnection, and gone again with the listener.
        goes.signals.Connect(second, "activate", G_CALLBACK(Count));
        Activate(second);
        EXPECT_EQ(goes.calls, 4);
    }
    Activate(first);
    Activate(second);
    EXPECT_EQ(stays.calls, 3);
    g_object_unref(first);
    g_object_unref(second);
}

// A widget is destroyed with its window, often before the window's own record goes.
TEST(Signals, AnInstanceThatWentFirstIsForgotten) {
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    Listener listener;
    GSimpleAction* gone = g_simple_action_new("gone", nullptr);
    GSimpleAction* kept = g_simple_action_new("kept", nullptr);
    listener.signals.Connect(gone, "activate", G_CALLBACK(Count));
    listener.signals.Connect(kept, "activate", G_CALLBACK(Count));
    g_object_unref(gone);
    listener.signals.DisconnectAll();
    Activate(kept);
    EXPECT_EQ(listener.calls, 0);
    g_object_unref(kept);
}

} // namespace
