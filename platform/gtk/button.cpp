// The push button control behind dialog buttons.
#include "platform/button.h"
#include "platform/gtk/accessible.h"
#include "platform/gtk/button.h"
#include "platform/gtk/drawing.h"
#include "platform/gtk/input.h"
#include "platform/gtk/layered.h"

// A push button held down, by the mouse or the space bar.
struct PushButton {
    // True from a mouse or space press until its release; pressedInside counts only while this is
    // true.
    bool pressed = false;
    bool pressedInside = false;
};

// Defined here, where PushButton is a complete type: deleting it through a mere forward
// declaration would be undefined.
void ConcernDeleter::operator()(PushButton* button) const {
    delete button;
}

namespace vp {
namespace {

gboolean OnButtonDraw(GtkWidget*, cairo_t* cr, WindowImpl* impl) {
    // The look is settled by whoever handles the paint message; TRUE then ends the signal, so that
    // GTK's own drawing does not follow.
    SendPaint(impl, cr);
    return TRUE;
}

bool Inside(WindowImpl* impl, LPARAM point) {
    // The coordinates are signed: a drag past the left or top edge gives negative values. A button
    // 80 wide takes x from 0 to 79.
    int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
    return x >= 0 && y >= 0 && x < impl->cx && y < impl->cy;
}

void Click(WindowImpl* impl) {
    if (impl->parent)
        impl->parent->Send(WM_COMMAND, MAKEWPARAM(WORD(impl->id), BN_CLICKED),
                           reinterpret_cast<LPARAM>(impl));
}

// The look of a button that nobody draws itself.
void PaintPlain(WindowImpl* impl, cairo_t* cr) {
    bool down = impl->button->pressed && impl->button->pressedInside;
    // Disabled wins over pressed, so a disabled button looks the same whether or not it is held.
    double shade = (impl->style & WS_DISABLED) ? 0.85 : down ? 0.7 : 0.9;
    cairo_set_source_rgb(cr, shade, shade, shade);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    // The half pixel puts the one-pixel line on whole pixels instead of blurring it over two: at
    // 80 wide it runs from 0.5 to 79.5.
    cairo_rectangle(cr, 0.5, 0.5, impl->cx - 1, impl->cy - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

} // namespace

WindowImpl* CreateButton(WindowImpl* dialog, UINT id, const CString& text, int x, int y, int cx,
                         int cy, DWORD style) {
    GtkWidget* widget = button_area_new();
    gtk_widget_set_can_focus(widget, (style & WS_TABSTOP) != 0);
    WindowImpl* impl = AddChild(dialog, new CButton, widget, id, style, x, y, cx, cy);
    // Marks the control as a push button for IsPushButton; it must exist before input or drawing
    // arrives, as ButtonDefault dereferences it unchecked.
    impl->button.reset(new PushButton);
    impl->text = text;
    UpdateAccessibleName(impl);
    impl->signals.Connect(impl->widget, "draw", G_CALLBACK(OnButtonDraw));
    ConnectInput(impl);
    return impl;
}

bool IsPushButton(const WindowImpl* impl) {
    return impl->button != nullptr;
}

void ButtonDefault(WindowImpl* impl, UINT message, WPARAM wParam, LPARAM lParam) {
    PushButton& button = *impl->button;
    switch (message) {
    case WM_LBUTTONDOWN:
        button.pressed = true;
        button.pressedInside = true;
        if (impl->wnd)
            impl->wnd->SetFocus();
        gtk_widget_queue_draw(impl->widget);
        return;
    case WM_MOUSEMOVE:
        // Repaints only when the pointer crosses the edge; dragging back in shows the button
        // pressed again.
        if (button.pressed && Inside(impl, lParam) != button.pressedInside) {
            button.pressedInside = !button.pressedInside;
            gtk_widget_queue_draw(impl->widget);
        }
        return;
    case WM_LBUTTONUP: {
        // A release whose press began elsewhere is no click.
        if (!button.pressed)
            return;
        button.pressed = false;
        gtk_widget_queue_draw(impl->widget);
        // The click goes last: the pressed state is already cleared when the parent's handler
        // runs, and impl is not touched afterwards.
        if (Inside(impl, lParam))
            Click(impl);
        return;
    }
    case WM_KEYDOWN:
        // A held key repeats; only its first message starts a press.
        if (wParam == VK_SPACE && !button.pressed) {
            button.pressed = true;
            button.pressedInside = true;
            gtk_widget_queue_draw(impl->widget);
        }
        return;
    case WM_KEYUP:
        if (wParam == VK_SPACE && button.pressed) {
            button.pressed = false;
            gtk_widget_queue_draw(impl->widget);
            Click(impl);
        }
        return;
    case BM_CLICK:
        if (!(impl->style & WS_DISABLED))
            Click(impl);
        return;
    case WM_PAINT: {
        // Into the drawing step's DC, as common controls take it.
        auto dc = reinterpret_cast<HDC>(wParam);
        if (!dc)
            return;
        // The button type is a value within the mask, not a single flag, so it is compared whole.
        if ((impl->style & BS_TYPEMASK) != BS_OWNERDRAW || !impl->parent) {
            PaintPlain(impl, CairoOf(dc));
            return;
        }
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = impl->id;
        item.itemAction = ODA_DRAWENTIRE;
        if (button.pressed && button.pressedInside)
            item.itemState |= ODS_SELECTED;
        if (impl->style & WS_DISABLED)
            item.itemState |= ODS_DISABLED;
        if (gtk_widget_has_focus(impl->widget))
            item.itemState |= ODS_FOCUS;
        item.hwndItem = impl;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, impl->cx, impl->cy};
        // The item lives on this stack frame, so the parent may use the pointer only during the
        // call.
        impl->parent->Send(WM_DRAWITEM, impl->id, reinterpret_cast<LPARAM>(&item));
        return;
    }
    default:
        return;
    }
}

} // namespace vp
