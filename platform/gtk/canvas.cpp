/*
 * Subclasses GtkFixed so that both preferred-size queries answer 1 pixel whatever the children
 * need, while placing and moving the children stays GtkFixed's own work.
 */
#include "platform/gtk/canvas.h"

namespace {

struct VpCanvas {
    GtkFixed parent;
};
struct VpCanvasClass {
    GtkFixedClass parent_class;
};

G_DEFINE_TYPE(VpCanvas, vp_canvas, GTK_TYPE_FIXED)

void vp_canvas_get_preferred_size(GtkWidget*, gint* minimum, gint* natural) {
    *minimum = 1;
    *natural = 1;
}

void vp_canvas_class_init(VpCanvasClass* klass) {
    GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
    // Without these two overrides GtkFixed would ask for enough room to hold its children, and the
    // window could not shrink below that.
    widget_class->get_preferred_width = vp_canvas_get_preferred_size;
    widget_class->get_preferred_height = vp_canvas_get_preferred_size;
}

void vp_canvas_init(VpCanvas*) {}

} // namespace

namespace vp {

GtkWidget* canvas_new() {
    return GTK_WIDGET(g_object_new(vp_canvas_get_type(), nullptr));
}

void canvas_put(GtkWidget* canvas, GtkWidget* child, int x, int y) {
    gtk_fixed_put(GTK_FIXED(canvas), child, x, y);
}

void canvas_move(GtkWidget* canvas, GtkWidget* child, int x, int y) {
    gtk_fixed_move(GTK_FIXED(canvas), child, x, y);
}

} // namespace vp
