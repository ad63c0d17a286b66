// The launcher's button strips as the tests know them, decoded with cairo from the
// source tree, and what a frame of them looks like on screen. Frames are numbered 1 to 4
// as the program numbers its button states (normal, hover, pressed, disabled); 0 is none.
#pragma once

#include "support/skin.h"
#include "support/x_client.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vptest {

class Strip {
public:
    // A file of res/png.
    explicit Strip(const std::string& file);
    bool Loaded() const { return m_width > 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool HasAlpha() const { return m_alpha; }
    int FrameWidth() const { return m_width / 4; }
    // Premultiplied 0xAARRGGBB of a frame (1 to 4) at x, y of that frame.
    uint32_t At(int frame, int x, int y) const;

private:
    int m_width = 0, m_height = 0;
    bool m_alpha = false;
    std::vector<uint32_t> m_argb;
};

// A premultiplied pixel over an opaque colour (0xRRGGBB).
uint32_t Over(uint32_t argb, uint32_t below);

// Where a button is: its strip and its place in skin pixels.
struct ButtonPlace {
    const Strip* strip;
    int skinX, skinY;
};

struct FrameCheck {
    int mismatches = 0;
    std::string first; // the first few, for messages
};

constexpr int kColourTolerance = 3;

// Compares the button's rectangle on screen (the back window at backX, backY) with a
// frame composited over the skin and the desktop beneath it.
FrameCheck CompareFrame(const Picture& screen, int backX, int backY, const ButtonPlace& place,
                        int frame);
// The frame (1 to 4) that the screen shows exactly, or 0.
int ShownFrame(const Picture& screen, int backX, int backY, const ButtonPlace& place);
// The frame (1 to 4) that the screen shows with its top-left corner at x, y, judged on
// the pixels that every frame has fully opaque, whatever the desktop beneath; or 0.
int ShownOpaqueFrame(const Picture& screen, int x, int y, const Strip& strip);

const Strip& MinimizeStrip();
const Strip& CloseStrip();

} // namespace vptest
