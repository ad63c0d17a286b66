// The application icon, in pixels and as SVG.
#pragma once

#include "res/art/drawing.h"

#include <filesystem>

namespace art {

// The icon drawn for `size` pixels square.
Surface DrawIcon(int size);
void WriteIconSvg(const std::filesystem::path& path);

} // namespace art
