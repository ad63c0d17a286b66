// The painting under the skin's arch: a moonlit range of mountains with a castle on its
// crag, and the game's title over the foreground hills.
#pragma once

#include "res/art/drawing.h"

namespace art {

// Paints edge to edge from the skin's left to just past the artwork's right edge; the
// skin's outline cuts it.
void DrawArtwork(cairo_t* cr);

} // namespace art
