// The launcher's translucent skin, 1348 x 682 units.
#pragma once

#include "res/art/drawing.h"

namespace art {

// The header bar behind the window buttons. Its fill is flat so that the close strip,
// which has no alpha channel, can match it exactly.
constexpr std::uint32_t kBarColour = 0x241c38;

Surface DrawSkin();

} // namespace art
