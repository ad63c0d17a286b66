// The push button control behind dialog buttons.
#include "platform/button.h"
#include "platform/gtk/accessible.h"
#include "platform/gtk/canvas.h"
#include "platform/gtk/window_impl.h"

namespace vp {
namespace {

gboolean OnButtonDraw(GtkWidget*, cairo_t* cr, WindowImpl* impl) {
    SendPaint(impl, cr);
    return TRUE;
}

bool Inside(WindowImpl* impl, LPARAM point) {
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
    bool down = impl->buttonPressed && impl->buttonPressedInside;
    double shade = (impl->style & WS_DISABLED) ? 0.85 : down ? 0.7 : 0.9;
    cairo_set_source_rgb(cr, shade, shade, shade);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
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
    impl->pushButton = true;
    impl->text = text;
    UpdateAccessibleName(impl);
    impl->signals.Connect(impl->widget, "draw", G_CALLBACK(OnButtonDraw));
    ConnectInput(impl);
    return impl;
}

WindowImpl* AddChild(WindowImpl* dialog, CWnd* defaultWnd, GtkWidget* widget, UINT id, DWORD style,
                     int x, int y, int cx, int cy) {
    auto* child = new WindowImpl;
    child->defaultWnd = defaultWnd;
    child->wnd = defaultWnd;
    defaultWnd->m_hWnd = child;
    child->widget = widget;
    child->id = id;
    child->style = style;
    child->x = x;
    child->y = y;
    child->cx = cx;
    child->cy = cy;
    gtk_widget_set_size_request(widget, cx, cy);
    RegisterLive(child);
    child->parent = dialog;
    dialog->children.push_back(child);
    g_object_ref_sink(child->widget);
    g_object_set_data(G_OBJECT(child->widget), "vp-window", child);
    canvas_put(dialog->canvas, child->widget, child->x, child->y);
    gtk_widget_set_visible(child->widget, (child->style & WS_VISIBLE) != 0);
    return child;
}

void ButtonDefault(WindowImpl* impl, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        impl->buttonPressed = true;
        impl->buttonPressedInside = true;
        if (impl->wnd)
            impl->wnd->SetFocus();
        gtk_widget_queue_draw(impl->widget);
        return;
    case WM_MOUSEMOVE:
        if (impl->buttonPressed && Inside(impl, lParam) != impl->buttonPressedInside) {
            impl->buttonPressedInside = !impl->buttonPressedInside;
            gtk_widget_queue_draw(impl->widget);
        }
        return;
    case WM_LBUTTONUP: {
        if (!impl->buttonPressed)
            return;
        impl->buttonPressed = false;
        gtk_widget_queue_draw(impl->widget);
        if (Inside(impl, lParam))
            Click(impl);
        return;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !impl->buttonPressed) {
            impl->buttonPressed = true;
            impl->buttonPressedInside = true;
            gtk_widget_queue_draw(impl->widget);
        }
        return;
    case WM_KEYUP:
        if (wParam == VK_SPACE && impl->buttonPressed) {
            impl->buttonPressed = false;
            gtk_widget_queue_draw(impl->widget);
            Click(impl);
        }
        return;
    case BM_CLICK:
        if (!(impl->style & WS_DISABLED))
            Click(impl);
        return;
    case WM_PAINT: {
        if (!impl->paintDC)
            return;
        if ((impl->style & BS_TYPEMASK) != BS_OWNERDRAW || !impl->parent) {
            PaintPlain(impl, CairoOf(impl->paintDC));
            return;
        }
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = impl->id;
        item.itemAction = ODA_DRAWENTIRE;
        if (impl->buttonPressed && impl->buttonPressedInside)
            item.itemState |= ODS_SELECTED;
        if (impl->style & WS_DISABLED)
            item.itemState |= ODS_DISABLED;
        if (gtk_widget_has_focus(impl->widget))
            item.itemState |= ODS_FOCUS;
        item.hwndItem = impl;
        item.hDC = impl->paintDC;
        item.rcItem = RECT{0, 0, impl->cx, impl->cy};
        impl->parent->Send(WM_DRAWITEM, impl->id, reinterpret_cast<LPARAM>(&item));
        return;
    }
    default:
        return;
    }
}

} // namespace vp

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (result)
        *result = TRUE;
    return TRUE;
}
