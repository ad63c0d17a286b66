// Painting top-levels: layered windows' per-pixel alpha pictures and colour keys, and the
// input and bounding shapes that make their transparent parts let the mouse (and, without
// a compositor, the eye) through.
#pragma once

#include "platform/gtk/window_impl.h"

namespace vp {

void UpdateShapes(WindowImpl* topLevel);
void PaintTopLevel(WindowImpl* topLevel, cairo_t* cr);
// WM_ERASEBKGND, then WM_PAINT, onto a GTK drawing step.
void SendPaint(WindowImpl* impl, cairo_t* cr);
// Fills the dialog background with the brush it asks for; the key colour is transparent.
void EraseDialogBackground(WindowImpl* impl, HDC dc);
bool IsColorKeyed(const WindowImpl* impl);

} // namespace vp
