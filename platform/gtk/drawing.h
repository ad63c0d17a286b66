// Drawing onto a GTK drawing step: device contexts over cairo, brushes, and our pictures
// and icons in GDK's terms.
#pragma once

#include "platform/gtk/window_impl.h"

#include <vector>

namespace vp {

HDC CreatePaintDC(cairo_t* cr);
void DeletePaintDC(HDC dc);
cairo_t* CairoOf(HDC dc);
bool BrushColor(HBRUSH brush, COLORREF* color);
// An icon's pictures, largest first.
const std::vector<GdkPixbuf*>& PicturesOf(HICON icon);
// When these are the bytes of one of our PNG resources drawn also at this scale, replaces
// them with that drawing.
bool UseScaledPicture(std::vector<unsigned char>& bytes, int scale);

} // namespace vp
