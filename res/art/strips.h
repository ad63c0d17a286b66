// The strips of the launcher's minimize and close buttons.
#pragma once

#include "res/art/drawing.h"

namespace art {

Surface DrawMinimizeStrip();
Surface DrawCloseStrip();

} // namespace art
