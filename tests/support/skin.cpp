/*
 * Decodes PNG files through cairo into a flat array of premultiplied pixels and works out which
 * points of the skin a test can check on screen. Sample picks points away from the controls, and
 * SkinOnScreen compares up to nine opaque and nine transparent ones with the live display. The
 * skin is decoded once per process and those points are picked once. An unread file gives a 0 x 0
 * image, so Loaded has to be checked before At.
 */
#include "support/skin.h"
#include "support/x_session.h"

#include <cairo.h>

#include <algorithm>

namespace vptest {
namespace {

// Skin pixels of the fore window's controls: the login browser (and the pixel past
// its edges) and the two buttons.
constexpr Rect kControls[] = {
    {kBrowserRect.x, kBrowserRect.y, kBrowserRect.width + 1, kBrowserRect.height + 1},
    kMinimizeRect,
    kCloseRect};
// Added on each side of a control: one at x 100 that is 20 wide covers 97 to 122.
constexpr int kMargin = 3;

} // namespace

PngPixels ReadPng(const std::string& path) {
    PngPixels png;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        png.width = cairo_image_surface_get_width(surface);
        png.height = cairo_image_surface_get_height(surface);
        png.alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
        // Rows may be padded, so the stride in bytes leads from row to row, not width * 4.
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        png.argb.resize(size_t(png.width) * size_t(png.height));
        for (int y = 0; y < png.height; ++y) {
            auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < png.width; ++x)
                png.argb[size_t(y) * size_t(png.width) + size_t(x)] =
                    png.alpha ? row[x] : (row[x] | 0xFF000000u);
        }
    }
    cairo_surface_destroy(surface);
    return png;
}

SkinImage::SkinImage(const std::string& path) {
    PngPixels png = ReadPng(path);
    m_width = png.width;
    m_height = png.height;
    m_argb = std::move(png.argb);
}

SkinPixel SkinImage::At(int x, int y) const {
    // There is no bounds check: x and y have to lie inside the picture.
    uint32_t argb = m_argb[size_t(y) * size_t(m_width) + size_t(x)];
    return SkinPixel{x, y, uint8_t(argb >> 24), argb & 0xFFFFFF};
}

bool SkinImage::CoveredByControls(int x, int y) {
    for (const Rect& a : kControls) {
        if (x >= a.x - kMargin && x < a.x + a.width + kMargin && y >= a.y - kMargin &&
            y < a.y + a.height + kMargin)
            return true;
    }
    return false;
}

std::vector<SkinPixel> SkinImage::Sample(const std::function<bool(uint8_t)>& test,
                                         size_t count) const {
    std::vector<SkinPixel> candidates;
    // Grid points start at 2 and stop two short of the far edge, so the 5 x 5 neighbourhood stays
    // inside the picture.
    for (int y = 2; y + 2 < m_height; y += 3) {
        for (int x = 2; x + 2 < m_width; x += 3) {
            if (CoveredByControls(x, y))
                continue;
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy) {
                for (int dx = -2; dx <= 2 && all; ++dx)
                    all = test(At(x + dx, y + dy).alpha);
            }
            if (all)
                candidates.push_back(At(x, y));
        }
    }
    if (candidates.size() <= count)
        return candidates;
    std::vector<SkinPixel> picked;
    // Even steps through the candidates, which are in row order: of 90 with count 9, indices 0,
    // 10, 20 up to 80.
    for (size_t i = 0; i < count; ++i)
        picked.push_back(candidates[i * candidates.size() / count]);
    return picked;
}

uint32_t SkinImage::Over(const SkinPixel& pixel, uint32_t background) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        unsigned source = (pixel.premultiplied >> shift) & 0xFF;
        unsigned below = (background >> shift) & 0xFF;
        // The source is already multiplied by its alpha, so just the background is scaled, and 127
        // rounds to nearest. Alpha 128, source 64 over 200 gives 64 + (200 * 127 + 127) / 255 =
        // 164.
        unsigned value = source + (below * (255u - pixel.alpha) + 127) / 255;
        out |= std::min(value, 255u) << shift;
    }
    return out;
}

const SkinImage& Skin() {
    static const SkinImage skin;
    return skin;
}

bool SkinOnScreen(const XClient& x, Point origin) {
    static const auto opaque = Skin().Sample([](uint8_t a) { return a == 255; }, 9);
    static const auto transparent = Skin().Sample([](uint8_t a) { return a == 0; }, 9);
    for (const SkinPixel& p : opaque) {
        if (ColourDistance(x.Pixel(origin.x + p.x, origin.y + p.y), p.premultiplied) > 3)
            return false;
    }
    for (const SkinPixel& p : transparent) {
        if (x.Pixel(origin.x + p.x, origin.y + p.y) != XSession::kRootColour)
            return false;
    }
    return true;
}

} // namespace vptest
