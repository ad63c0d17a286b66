// What stands behind an image: the cairo surface its PNG decodes to, off the main thread.
#pragma once

#include "platform/gdiplus.h"

#include <cairo.h>

#include <thread>
#include <vector>

namespace Gdiplus {

struct ImageImpl {
    ~ImageImpl();
    // Both wait until the decoding has finished; the surface is null when it failed.
    Status GetStatus();
    cairo_surface_t* Surface();

    void Decode();

    IStream* stream = nullptr;
    std::vector<unsigned char> bytes;
    std::thread decoder;
    cairo_surface_t* surface = nullptr;
    Status status = GenericError;
    int scale = 1; // pixels of the decoded picture per pixel of its size
};

} // namespace Gdiplus
