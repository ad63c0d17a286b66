// GDI over cairo: device contexts are cairo contexts, bitmaps are image surfaces.
#include "platform/gtk/drawing.h"
#include "platform/gtk/monitor.h"
#include "platform/gtk/window_impl.h"

// A bitmap owns its surface; a brush has none and uses only the colour.
struct GdiObject {
    enum class Kind { Bitmap, Brush } kind;
    cairo_surface_t* surface = nullptr;
    COLORREF color = 0;
};

// Comes in three forms: a paint DC borrows its cairo context, a memory DC owns one for the
// selected bitmap, and a screen DC has none, so drawing on it fails.
struct DeviceContext {
    CDC object;
    cairo_t* cr = nullptr;
    bool ownsContext = false;
    bool memory = false;
    HBITMAP selected = nullptr;
    HBITMAP placeholder = nullptr; // what a new memory DC holds before a bitmap is selected
};

namespace vp {

// The context stays the caller's: DeletePaintDC leaves it alone, and it must outlast the DC.
HDC CreatePaintDC(cairo_t* cr) {
    auto* dc = new DeviceContext;
    dc->object.m_hDC = dc;
    dc->cr = cr;
    return dc;
}

void DeletePaintDC(HDC dc) {
    delete dc;
}

cairo_t* CairoOf(HDC dc) {
    return dc ? dc->cr : nullptr;
}

bool BrushColor(HBRUSH brush, COLORREF* color) {
    if (!brush || brush->kind != GdiObject::Kind::Brush)
        return false;
    *color = brush->color;
    return true;
}

} // namespace vp

// The CDC is a part of the DC, so the pointer is good only until the DC is deleted.
CDC* CDC::FromHandle(HDC dc) {
    return dc ? &dc->object : nullptr;
}

HDC GetDC(WindowImpl*) {
    // Drawing goes through memory DCs and UpdateLayeredWindow; the screen DC only
    // stands for compatibility.
    auto* dc = new DeviceContext;
    dc->object.m_hDC = dc;
    return dc;
}

int ReleaseDC(WindowImpl*, HDC dc) {
    delete dc;
    return 1;
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new DeviceContext;
    dc->object.m_hDC = dc;
    dc->memory = true;
    dc->placeholder = new GdiObject{GdiObject::Kind::Bitmap,
                                    cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)};
    // Needs the memory flag set above, or SelectObject refuses. The first bitmap the program
    // selects then gets the placeholder back as the previous one, which it can select again when
    // done.
    SelectObject(dc, dc->placeholder);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    if (!dc)
        return FALSE;
    if (dc->cr && dc->ownsContext)
        cairo_destroy(dc->cr);
    // Only the placeholder goes with the DC; a bitmap the program selected remains for the program
    // to delete.
    if (dc->placeholder)
        DeleteObject(dc->placeholder);
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB)
        return nullptr;
    int width = info->bmiHeader.biWidth;
    int height =
        info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    if (width <= 0 || height <= 0)
        return nullptr;
    // Scaled desktops: the bitmap keeps its size in program pixels and holds the pixels
    // the window will show.
    int scale = vp::DesktopScale();
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Drawing keeps to program pixels: at scale 2 a 300 by 200 bitmap has 600 by 400 real ones,
    // and those are what the bits pointer addresses.
    cairo_surface_set_device_scale(surface, scale, scale);
    // The memory belongs to the surface: the program must neither free it nor use it once the
    // bitmap is deleted.
    if (bits)
        *bits = cairo_image_surface_get_data(surface);
    return new GdiObject{GdiObject::Kind::Bitmap, surface};
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object || object->kind != GdiObject::Kind::Bitmap || !dc->memory)
        return nullptr;
    HBITMAP previous = dc->selected;
    if (dc->cr && dc->ownsContext)
        cairo_destroy(dc->cr);
    // The program may have written through the bits pointer, which cairo cannot notice; this makes
    // it drop whatever it remembers of the old pixels.
    cairo_surface_mark_dirty(object->surface);
    dc->cr = cairo_create(object->surface);
    dc->ownsContext = true;
    dc->selected = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object)
        return FALSE;
    if (object->surface)
        cairo_surface_destroy(object->surface);
    delete object;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return new GdiObject{GdiObject::Kind::Brush, nullptr, color};
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    COLORREF color;
    cairo_t* cr = vp::CairoOf(dc);
    if (!cr || !rect || !vp::BrushColor(brush, &color))
        return 0;
    cairo_save(cr);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
    // The right and bottom edges are exclusive: left 10 and right 30 fill 20 columns, 10 to 29.
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
    cairo_restore(cr);
    return 1;
}
