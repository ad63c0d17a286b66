// The desktop: its monitors, work area and scale, and whether a window manager runs.
#pragma once

#include <gtk/gtk.h>

namespace vp {

bool IsWindowManagerRunning();
GdkRectangle WorkArea();
// Pixels per program pixel: the desktop's integer window scale. The program works in
// pixels of its 1x pictures throughout; the layer draws them at this scale.
int DesktopScale();

} // namespace vp
