/*
 * Works out which of four frames of a button picture shows at a given place in a picture of the
 * screen. Strip unpacks a PNG whose frames lie side by side. CompareFrame rebuilds each expected
 * pixel from root colour, skin and frame, and counts those that differ; ShownFrame tries the
 * frames until one has no mismatch.
 */
#include "buttons_fore/strip.h"

#include "support/x_session.h"

#include <cairo.h>

#include <algorithm>
#include <sstream>

namespace vptest {

Strip::Strip(const std::string& file) {
    std::string path = std::string(VEILPANE_SOURCE_DIR) + "/res/png/" + file;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        m_width = cairo_image_surface_get_width(surface);
        m_height = cairo_image_surface_get_height(surface);
        m_alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        m_argb.resize(size_t(m_width) * size_t(m_height));
        for (int y = 0; y < m_height; ++y) {
            // Rows are found by cairo's stride, which may include padding, while m_argb is packed.
            // Without an alpha channel the top byte is undefined, so it is set to opaque.
            auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < m_width; ++x)
                m_argb[size_t(y) * size_t(m_width) + size_t(x)] =
                    m_alpha ? row[x] : (row[x] | 0xFF000000u);
        }
    }
    cairo_surface_destroy(surface);
}

uint32_t Strip::At(int frame, int x, int y) const {
    // Frames count from 1: with a FrameWidth of 20, x 3 of frame 2 is column 23.
    int column = (frame - 1) * FrameWidth() + x;
    return m_argb[size_t(y) * size_t(m_width) + size_t(column)];
}

uint32_t Over(uint32_t argb, uint32_t below) {
    unsigned alpha = argb >> 24;
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        unsigned source = (argb >> shift) & 0xFF;
        unsigned under = (below >> shift) & 0xFF;
        // The source is premultiplied, as cairo stores it, so only the colour below is scaled.
        // Alpha 128 with source 64 over 200 gives 64 + 100 = 164. The cap keeps one channel from
        // carrying into the next.
        out |= std::min(source + (under * (255u - alpha) + 127) / 255, 255u) << shift;
    }
    return out;
}

FrameCheck CompareFrame(const Picture& screen, int backX, int backY, const ButtonPlace& place,
                        int frame) {
    FrameCheck check;
    std::ostringstream first;
    const Strip& strip = *place.strip;
    for (int y = 0; y < strip.Height(); ++y) {
        for (int x = 0; x < strip.FrameWidth(); ++x) {
            int sx = place.skinX + x, sy = place.skinY + y;
            int px = backX + sx, py = backY + sy;
            if (px < 0 || py < 0 || px >= screen.width || py >= screen.height) {
                ++check.mismatches;
                continue;
            }
            uint32_t beneath = SkinImage::Over(Skin().At(sx, sy), XSession::kRootColour);
            uint32_t expected = Over(strip.At(frame, x, y), beneath);
            uint32_t actual = screen.At(px, py);
            if (ColourDistance(expected, actual) <= kColourTolerance)
                continue;
            // Only the first four mismatches can add text; pixels off the screen use up that
            // allowance too.
            if (check.mismatches++ < 4)
                first << " (" << x << "," << y << ") expected " << ColourToString(expected)
                      << " screen " << ColourToString(actual);
        }
    }
    check.first = first.str();
    return check;
}

int ShownFrame(const Picture& screen, int backX, int backY, const ButtonPlace& place) {
    // The lowest matching frame wins, and 0 is free to mean that none matched.
    for (int frame = 1; frame <= 4; ++frame) {
        if (CompareFrame(screen, backX, backY, place, frame).mismatches == 0)
            return frame;
    }
    return 0;
}

const SkinImage& Skin() {
    static const SkinImage skin;
    return skin;
}

const Strip& MinimizeStrip() {
    static const Strip strip("minimize.png");
    return strip;
}

const Strip& CloseStrip() {
    static const Strip strip("close.png");
    return strip;
}

} // namespace vptest
