// Screen readers' view of our push buttons and windows.
#include "platform/gtk/accessible.h"
#include "platform/gtk/window_impl.h"

#include <gtk/gtk-a11y.h>

namespace {

// The parent comes first in each of these structures, because GObject treats a pointer to the
// whole as a pointer to its parent.
struct VpButtonArea {
    GtkDrawingArea parent;
};
struct VpButtonAreaClass {
    GtkDrawingAreaClass parent_class;
};

struct VpButtonAccessible {
    GtkWidgetAccessible parent;
};
struct VpButtonAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

void vp_button_accessible_action_init(AtkActionIface* iface);

// Defines vp_button_accessible_get_type and vp_button_accessible_parent_class, both used below,
// and adds the action interface to the type.
G_DEFINE_TYPE_WITH_CODE(VpButtonAccessible, vp_button_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vp_button_accessible_action_init))

void vp_button_accessible_initialize(AtkObject* object, gpointer data) {
    // The parent's part runs first, so that the role set after it stands.
    ATK_OBJECT_CLASS(vp_button_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_PUSH_BUTTON;
}

void vp_button_accessible_class_init(VpButtonAccessibleClass* klass) {
    ATK_OBJECT_CLASS(klass)->initialize = vp_button_accessible_initialize;
}

// Nothing to set up, but G_DEFINE_TYPE_WITH_CODE refers to this function by name.
void vp_button_accessible_init(VpButtonAccessible*) {}

gint vp_button_accessible_get_n_actions(AtkAction*) {
    return 1;
}

const gchar* vp_button_accessible_get_action_name(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}

// The press a screen reader asks for is a click, as BM_CLICK makes one: posted, so that
// the reader has its answer before the program acts (a close may end it).
gboolean vp_button_accessible_do_action(AtkAction* action, gint index) {
    // Null once the widget is gone, as a screen reader may hold the accessible object longer than
    // the widget lives.
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    WindowImpl* impl = widget ? vp::ImplFromWidget(widget) : nullptr;
    // A disabled button refuses the press, and FALSE tells the reader so.
    if (index != 0 || !impl || !gtk_widget_is_sensitive(widget))
        return FALSE;
    return PostMessage(impl, BM_CLICK, 0, 0);
}

void vp_button_accessible_action_init(AtkActionIface* iface) {
    iface->get_n_actions = vp_button_accessible_get_n_actions;
    iface->get_name = vp_button_accessible_get_action_name;
    iface->do_action = vp_button_accessible_do_action;
}

G_DEFINE_TYPE(VpButtonArea, vp_button_area, GTK_TYPE_DRAWING_AREA)

void vp_button_area_class_init(VpButtonAreaClass* klass) {
    // Connects the two types: GTK creates the accessible object of such an area from this one,
    // which brings the button role and the click action.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), vp_button_accessible_get_type());
}

void vp_button_area_init(VpButtonArea*) {}

} // namespace

namespace vp {

// The new widget has a floating reference, which the container it is put into takes over.
GtkWidget* button_area_new() {
    return GTK_WIDGET(g_object_new(vp_button_area_get_type(), nullptr));
}

void UpdateAccessibleName(WindowImpl* impl) {
    CString text = impl->text;
    if (impl->topLevel && text.IsEmpty() && impl->owner)
        text = impl->owner->text;
    atk_object_set_name(gtk_widget_get_accessible(impl->widget), text.ToUtf8().c_str());
    // Owned windows without text borrow this one's, so a change here must reach them. Those with
    // text of their own do not depend on it and are skipped.
    for (WindowImpl* owned : impl->owned) {
        if (owned->text.IsEmpty())
            UpdateAccessibleName(owned);
    }
}

} // namespace vp
