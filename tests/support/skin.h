// The launcher's skin as the tests know it: decoded from res/png/skin.png, with the
// places that the fore window's controls cover kept out of samples.
#pragma once

#include "support/launcher_layout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vptest {

struct SkinPixel {
    int x = 0, y = 0;
    uint8_t alpha = 0;
    uint32_t premultiplied = 0; // 0xRRGGBB, as cairo keeps it
};

// A PNG's pixels as 0xAARRGGBB (premultiplied, as cairo keeps them; opaque where the
// file has no alpha). Empty when the file cannot be read.
struct PngPixels {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint32_t> argb;
};
PngPixels ReadPng(const std::string& path);

class SkinImage {
public:
    static constexpr int kWidth = kSkinWidth;
    static constexpr int kHeight = kSkinHeight;

    explicit SkinImage(const std::string& path = std::string(VEILPANE_SOURCE_DIR) +
                                                 "/res/png/skin.png");
    bool Loaded() const { return m_width > 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    SkinPixel At(int x, int y) const;

    // True inside the login browser and the two buttons, with a margin: what is there
    // belongs to the fore window.
    static bool CoveredByControls(int x, int y);

    // Up to count pixels spread over the skin, outside the controls, whose 5 x 5
    // neighbourhood all passes the test (so that an off-by-one shows as a failure
    // of the program, not of the sample).
    std::vector<SkinPixel> Sample(const std::function<bool(uint8_t alpha)>& test,
                                  size_t count) const;

    // What the screen shows for this pixel over a background colour.
    static uint32_t Over(const SkinPixel& pixel, uint32_t background);

private:
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_argb; // premultiplied, as cairo decodes it
};

// The program's skin, read once.
const SkinImage& Skin();

// The skin is on screen with its top-left corner there, painted and shaped: a few
// opaque points show it, transparent ones the desktop's root colour.
bool SkinOnScreen(const XClient& x, Point origin);

} // namespace vptest
