// What screen readers see of our windows: push buttons with a name and a press
// action, and windows named by their text.
#pragma once

#include <gtk/gtk.h>

struct WindowImpl;

namespace vp {
// The widget behind a push button: a drawing area that reads as a button.
GtkWidget* button_area_new();
// The window's text as its accessible name; a top-level without text (the launcher's
// fore window) goes by its owner's, and so do the windows it owns.
void UpdateAccessibleName(WindowImpl* impl);
} // namespace vp
