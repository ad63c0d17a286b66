// The application icon as a Windows .ico: every size in one file.
#pragma once

#include "res/art/drawing.h"

#include <filesystem>
#include <vector>

namespace art {

// Sizes up to 128 as 32-bit bitmaps with alpha, larger ones as PNG, as Windows reads them.
void WriteIco(const std::vector<cairo_surface_t*>& images, const std::filesystem::path& path);

} // namespace art
