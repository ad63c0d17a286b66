// The container of a dialog's controls: children at pixel positions, and no
// minimum size of its own, so a window is never held larger than the program sets it.
#pragma once

#include <gtk/gtk.h>

namespace vp {
GtkWidget* canvas_new();
void canvas_put(GtkWidget* canvas, GtkWidget* child, int x, int y);
void canvas_move(GtkWidget* canvas, GtkWidget* child, int x, int y);
} // namespace vp
