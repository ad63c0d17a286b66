/*
 * Tells which of a button's four pictures the screen shows. A strip holds its frames side by side
 * in one PNG; CompareFrame composites one of them over skin and root colour and counts the pixels
 * that differ, and ShownFrame tries the frames in turn until one fits. ShownOpaqueFrame works
 * without knowing what lies beneath.
 */
#include "support/strip.h"

#include "support/skin.h"
#include "support/x_session.h"

#include <algorithm>
#include <sstream>

namespace vptest {

Strip::Strip(const std::string& file) {
    PngPixels png = ReadPng(std::string(VEILPANE_SOURCE_DIR) + "/res/png/" + file);
    m_width = png.width;
    m_height = png.height;
    m_alpha = png.alpha;
    m_argb = std::move(png.argb);
}

uint32_t Strip::At(int frame, int x, int y) const {
    // Frames count from 1: with frames 30 wide, x 4 of frame 3 is column 2 * 30 + 4 = 64 of the
    // strip.
    int column = (frame - 1) * FrameWidth() + x;
    return m_argb[size_t(y) * size_t(m_width) + size_t(column)];
}

uint32_t Over(uint32_t argb, uint32_t below) {
    unsigned alpha = argb >> 24;
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        unsigned source = (argb >> shift) & 0xFF;
        unsigned under = (below >> shift) & 0xFF;
        // With alpha 255 the second term is 127 / 255 = 0, so nothing of the colour below shows
        // through.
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
            // Pixels off the screen count as mismatches, so a button partly outside it does not
            // match any frame.
            if (px < 0 || py < 0 || px >= screen.width || py >= screen.height) {
                ++check.mismatches;
                continue;
            }
            // Assumes that the bare root lies under the back window; another window there would
            // show through and spoil the match.
            uint32_t beneath = SkinImage::Over(Skin().At(sx, sy), XSession::kRootColour);
            uint32_t expected = Over(strip.At(frame, x, y), beneath);
            uint32_t actual = screen.At(px, py);
            if (ColourDistance(expected, actual) <= kColourTolerance)
                continue;
            // The count rises for each differing pixel, but just the first four are described.
            if (check.mismatches++ < 4)
                first << " (" << x << "," << y << ") expected " << ColourToString(expected)
                      << " screen " << ColourToString(actual);
        }
    }
    check.first = first.str();
    return check;
}

int ShownFrame(const Picture& screen, int backX, int backY, const ButtonPlace& place) {
    // Where frames look alike within the tolerance, the lowest number wins.
    for (int frame = 1; frame <= 4; ++frame) {
        if (CompareFrame(screen, backX, backY, place, frame).mismatches == 0)
            return frame;
    }
    return 0;
}

int ShownOpaqueFrame(const Picture& screen, int x, int y, const Strip& strip) {
    for (int frame = 1; frame <= 4; ++frame) {
        bool fits = true;
        for (int sy = 0; sy < strip.Height() && fits; ++sy)
            for (int sx = 0; sx < strip.FrameWidth() && fits; ++sx) {
                // A pixel translucent in one frame is left out for all four, so each frame is
                // judged on the same pixels.
                bool opaque = true;
                for (int f = 1; f <= 4; ++f)
                    opaque = opaque && (strip.At(f, sx, sy) >> 24) == 0xFF;
                if (opaque)
                    fits = ColourDistance(screen.At(x + sx, y + sy),
                                          strip.At(frame, sx, sy) & 0xFFFFFF) <= kColourTolerance;
            }
        if (fits)
            return frame;
    }
    return 0;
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
