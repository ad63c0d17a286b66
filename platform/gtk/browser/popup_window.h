// A game page's own new windows (a shop, a payment): plain windows over the game window
// that share the web context, so that they see the player's sign-in. They are the
// engine's alone: nothing they do reaches the program.
#pragma once

#include <webkit2/webkit2.h>

namespace vp::browser {

// The view for the new window a page in opener asks for, or null when it may have none
// (an address that is not a web page, or beyond the limit of new windows). Its window
// shows once WebKit has the page ready, and goes with the opener's window.
GtkWidget* OpenPopup(WebKitWebView* opener, WebKitNavigationAction* action);

} // namespace vp::browser
