/*
 * Keeps a top-level's transparency in step between what is drawn and what the mouse can hit.
 * UpdateLayeredWindow stores a copied picture and SetLayeredWindowAttributes a key colour, both in
 * the window's Layered state; each then queues a redraw and calls UpdateShapes. On drawing,
 * PaintTopLevel puts down the picture if there is one and otherwise sends the erase and paint
 * messages, where EraseDialogBackground leaves the key colour clear. A picture takes precedence
 * over a colour key in both painting and shaping.
 */
#include "platform/gtk/layered.h"
#include "platform/gtk/drawing.h"
#include "platform/gtk/monitor.h"
#include "platform/gtk/placement.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <vector>

// What a layered window shows: its picture, or its dialog with the key colour see-through.
struct Layered {
    ~Layered() {
        if (picture)
            cairo_surface_destroy(picture);
    }
    cairo_surface_t* picture = nullptr;
    bool colorKeyed = false;
    COLORREF colorKey = 0;
};

// Defined where Layered is complete, so that the delete runs its destructor and frees the picture.
void ConcernDeleter::operator()(Layered* layered) const {
    delete layered;
}

namespace vp {
namespace {

// Creates the state on first use. Code that only asks goes through PictureOf or IsColorKeyed,
// which take a missing state as no picture and no key.
Layered& LayeredOf(WindowImpl* impl) {
    if (!impl->layered)
        impl->layered.reset(new Layered);
    return *impl->layered;
}

cairo_surface_t* PictureOf(const WindowImpl* impl) {
    return impl->layered ? impl->layered->picture : nullptr;
}

// The colour of the dialog's background that is see-through.
bool IsKeyColor(const WindowImpl* impl, COLORREF color) {
    // The order matters: IsColorKeyed also establishes that the layered state exists before its
    // key is read.
    return IsColorKeyed(impl) && color == impl->layered->colorKey;
}

// Every pixel with any opacity is inside.
cairo_region_t* RegionFromAlpha(cairo_surface_t* surface) {
    // Cairo may still hold drawing back; the pixels are read directly below, so it must be
    // finished first.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    bool hasAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    // Without an alpha channel the top byte means nothing, so the whole surface counts as inside.
    if (!hasAlpha) {
        cairo_rectangle_int_t all{0, 0, width, height};
        return cairo_region_create_rectangle(&all);
    }
    // The runs of each row, made a region at once: adding them one by one costs as many
    // passes over the region as there are runs, on the way to the first frame.
    std::vector<cairo_rectangle_int_t> runs;
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may exceed the width, so it is added before the cast to
        // pixels. Alpha is the top byte of each: a row with alphas 0, 255, 255, 0, 9 gives the
        // runs x=1 width 2 and x=4 width 1.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        int x = 0;
        while (x < width) {
            while (x < width && (row[x] >> 24) == 0)
                ++x;
            int start = x;
            while (x < width && (row[x] >> 24) != 0)
                ++x;
            if (x > start)
                runs.push_back({start, y, x - start, 1});
        }
    }
    return cairo_region_create_rectangles(runs.data(), int(runs.size()));
}

// Children are placed in program pixels and SetShape wants the window's own: at scale 2 a child at
// x 10, 50 wide, covers 20 to 120. Hidden children add nothing, so ShowChild has the shape made
// anew when one appears or goes.
cairo_region_t* RegionOfVisibleChildren(WindowImpl* impl, int scale) {
    cairo_region_t* region = cairo_region_create();
    for (WindowImpl* child : impl->children) {
        if (!(child->style & WS_VISIBLE))
            continue;
        cairo_rectangle_int_t r{child->x * scale, child->y * scale, child->cx * scale,
                                child->cy * scale};
        cairo_region_union_rectangle(region, &r);
    }
    return region;
}

// In the window's own pixels: GDK would take the region in program pixels and widen each
// to a block of the desktop's scale, so the outline would no longer follow the picture.
void SetShape(GdkWindow* window, int kind, cairo_region_t* region) {
    Display* display = GDK_WINDOW_XDISPLAY(window);
    Window xid = GDK_WINDOW_XID(window);
    // No region removes the shape and the window is whole again. An empty region is different: it
    // sets zero rectangles, and nothing of the window remains in that shape.
    if (!region) {
        XShapeCombineMask(display, xid, kind, 0, 0, 0, ShapeSet);
        return;
    }
    int count = cairo_region_num_rectangles(region);
    std::vector<XRectangle> rects(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        rects[size_t(i)] = XRectangle{short(r.x), short(r.y), ushort(r.width), ushort(r.height)};
    }
    // YXBanded promises the server rectangles sorted by row band and then by x, which is how a
    // cairo region hands them out.
    XShapeCombineRectangles(display, xid, kind, 0, 0, rects.data(), count, ShapeSet, YXBanded);
}

} // namespace

bool IsColorKeyed(const WindowImpl* impl) {
    return impl->layered && impl->layered->colorKeyed;
}

void UpdateShapes(WindowImpl* impl) {
    GdkWindow* window = impl->Gdk();
    // A window not on screen is skipped; TakeMapped calls this again once it is mapped.
    if (!impl->topLevel || !window || !IsMapped(impl))
        return;
    cairo_region_t* region = nullptr;
    if (cairo_surface_t* picture = PictureOf(impl))
        region = RegionFromAlpha(picture);
    else if (IsColorKeyed(impl))
        region = RegionOfVisibleChildren(impl, gdk_window_get_scale_factor(window));
    // A compositor blends the transparent parts itself, and cutting the outline would harden the
    // soft edges, so only input is shaped then. Without one the bounding shape has to cut them
    // away.
    bool composited = gdk_screen_is_composited(gtk_widget_get_screen(impl->widget));
    SetShape(window, ShapeInput, region);
    SetShape(window, ShapeBounding, composited ? nullptr : region);
    if (region)
        cairo_region_destroy(region);
}

void PaintTopLevel(WindowImpl* impl, cairo_t* cr) {
    OnTopLevelFrame(impl);
    if (cairo_surface_t* picture = PictureOf(impl)) {
        cairo_save(cr);
        // SOURCE replaces what is there, alpha included; the default operator would blend the
        // picture over it.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return;
    }
    SendPaint(impl, cr);
}

void SendPaint(WindowImpl* impl, cairo_t* cr) {
    HDC dc = CreatePaintDC(cr);
    impl->Send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
    // The erase handler may destroy the window, so it is checked before the second message. The DC
    // is deleted either way.
    if (IsLive(impl))
        impl->Send(WM_PAINT, reinterpret_cast<WPARAM>(dc));
    DeletePaintDC(dc);
}

void EraseDialogBackground(WindowImpl* impl, HDC dc) {
    auto brush = reinterpret_cast<HBRUSH>(
        impl->Send(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(impl)));
    // Stands as the background unless BrushColor puts the brush's colour in its place.
    COLORREF color = RGB(240, 240, 240);
    BrushColor(brush, &color);
    cairo_t* cr = CairoOf(dc);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    WindowImpl* owner = impl->owner;
    bool composited = gdk_screen_is_composited(gtk_widget_get_screen(impl->widget));
    cairo_surface_t* skin = owner ? PictureOf(owner) : nullptr;
    if (IsKeyColor(impl, color) && !composited && skin)
        // Nothing blends the controls' soft edges with the skin below: paint it here.
        cairo_set_source_surface(cr, skin, owner->x - impl->x, owner->y - impl->y);
    else if (IsKeyColor(impl, color))
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    else
        cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                             GetBValue(color) / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace vp

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* destination, SIZE* size, HDC sourceDC,
                         POINT* sourcePoint, COLORREF, BLENDFUNCTION*, DWORD flags) {
    if (!vp::IsLive(hwnd) || !hwnd->topLevel || !(hwnd->exStyle & WS_EX_LAYERED) || !size ||
        !(flags & ULW_ALPHA))
        return FALSE;
    cairo_t* source = sourceDC ? vp::CairoOf(sourceDC) : nullptr;
    if (!source)
        return FALSE;
    // As many pixels as the window covers on a scaled desktop.
    int scale = vp::DesktopScale();
    cairo_surface_t* picture =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size->cx * scale, size->cy * scale);
    // Drawing stays in program pixels while the surface holds real ones: 200 by 100 at scale 2 is
    // 400 by 200. RegionFromAlpha reads the real ones, as SetShape needs.
    cairo_surface_set_device_scale(picture, scale, scale);
    cairo_t* cr = cairo_create(picture);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    int sx = sourcePoint ? sourcePoint->x : 0, sy = sourcePoint ? sourcePoint->y : 0;
    cairo_set_source_surface(cr, cairo_get_target(source), -sx, -sy);
    cairo_paint(cr);
    cairo_destroy(cr);
    Layered& layered = vp::LayeredOf(hwnd);
    if (layered.picture)
        cairo_surface_destroy(layered.picture);
    // Stored before SetGeometry, whose WM_MOVE and WM_SIZE handlers run at once and may paint or
    // destroy the window; hence the check that follows it. Layered owns the picture from here on.
    layered.picture = picture;

    UINT geometry = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = destination ? destination->x : hwnd->x, y = destination ? destination->y : hwnd->y;
    vp::SetGeometry(hwnd, x, y, size->cx, size->cy, geometry);
    if (vp::IsLive(hwnd)) {
        gtk_widget_queue_draw(hwnd->widget);
        vp::UpdateShapes(hwnd);
    }
    return TRUE;
}

BOOL CWnd::SetLayeredWindowAttributes(COLORREF key, BYTE, DWORD flags) {
    if (!m_hWnd || !(m_hWnd->exStyle & WS_EX_LAYERED))
        return FALSE;
    Layered& layered = vp::LayeredOf(m_hWnd);
    // A call without LWA_COLORKEY ends the keying; the key stored beside it is then ignored.
    layered.colorKeyed = (flags & LWA_COLORKEY) != 0;
    layered.colorKey = key;
    gtk_widget_queue_draw(m_hWnd->widget);
    vp::UpdateShapes(m_hWnd);
    return TRUE;
}
