// Input: GTK's events become messages, and every input message takes one way to its window.
#pragma once

#include "platform/gtk/window_impl.h"

namespace vp {

void ConnectInput(WindowImpl* impl);

// What became of an input message.
enum class Delivery {
    Taken,      // a PreTranslateMessage took it
    Dispatched, // its window handled it and is still there
    Gone,       // its window went on the way
};
// Offers the message to PreTranslateMessage of its window and that window's parents, and
// dispatches it to its window unless one of them took it.
Delivery Deliver(MSG& msg);

} // namespace vp
