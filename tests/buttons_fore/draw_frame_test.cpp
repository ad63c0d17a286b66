// CPngButton::DrawFrame without a display: which columns of a strip each state draws,
// for strips whose width is and is not a multiple of four. Each column of the synthetic
// strips has a colour of its own, so a wrong column or a stray one shows.
#include "controls/png_button.h"
#include "platform/com.h"
#include "platform/gdi.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Three rows are enough to show a vertical offset or a flipped image, while the widths under test
// carry the real cases.
constexpr int kHeight = 3;

// Red rises and green falls with x, so column 27 is 0xFF1BE440. Valid for x from 0 to 255; beyond
// that the shifted fields spill into their neighbours. Full alpha keeps premultiplied and straight
// values equal, and no column can equal the zero of a cleared canvas.
uint32_t ColumnColour(int x) {
    return 0xFF000000u | uint32_t(x) << 16 | uint32_t(255 - x) << 8 | 0x40;
}

std::vector<unsigned char> StripPng(int width) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, kHeight);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Cairo gives the stride in bytes; dividing by 4 turns it into pixels for indexing the
    // uint32_t rows.
    int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x)
            data[y * stride + x] = ColumnColour(x);
    // Cairo must be told that the pixels were written behind its back before it reads the surface
    // again.
    cairo_surface_mark_dirty(surface);
    std::vector<unsigned char> png;
    // Cairo delivers the PNG in pieces, so the callback appends each one to the vector passed as
    // closure. The lambda captures nothing, which lets it convert to a C function pointer.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), bytes, bytes + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// As the button loads its strips: a stream over a global block it deletes on release.
Gdiplus::Image* DecodeStrip(int width) {
    std::vector<unsigned char> png = StripPng(width);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, png.size());
    std::memcpy(GlobalLock(block), png.data(), png.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream)
        return nullptr;
    auto* image = new Gdiplus::Image(stream, FALSE);
    stream->Release();
    return image;
}

// Opens up the inherited m_pImage so a test can install a decoded strip directly. The tests never
// delete the image themselves.
class StripButton : public CPngButton {
public:
    void Take(Gdiplus::Image* image) { m_pImage = image; }
    Gdiplus::Image* Image() const { return m_pImage; }
};

// A cleared 32-bit memory bitmap as wide as the whole strip.
struct Canvas {
    explicit Canvas(int width) : width(width) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info;
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the bitmap top-down, so row 0 comes first in memory and At can
        // index with y * width. Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::memset(bits, 0, size_t(width) * kHeight * 4);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected into a DC, so the previous one goes back
        // first.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t At(int x, int y) const { return static_cast<const uint32_t*>(bits)[y * width + x]; }

    int width;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
};

class DrawFrame : public testing::TestWithParam<int> {
protected:
    // GDI+ must be running before an Image is created. Both the parameterised and the plain suite
    // use this fixture, so this runs once for each.
    static void SetUpTestSuite() {
        Gdiplus::ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
};

// The columns [from, to) of the strip each state draws, at the left of the canvas.
struct Span {
    int from, to;
};

// States count from 1 in strip order. For width 11, q is 2: the spans are [0, 2), [2, 4), [4, 6),
// and the disabled state takes [6, 11). For width 3, q is 0, so the first three are empty and
// disabled gets the whole strip.
Span Expected(int width, int state) {
    int q = width / 4;
    if (state == PNGBTN_DISABLED)
        return {3 * q, width};
    return {(state - 1) * q, state * q};
}

TEST_P(DrawFrame, EachStateDrawsItsQuarterAndTheLastFrameTakesTheRemainder) {
    const int width = GetParam();
    StripButton button;
    button.Take(DecodeStrip(width));
    ASSERT_NE(button.Image(), nullptr);
    ASSERT_EQ(button.Image()->GetLastStatus(), Gdiplus::Ok);
    ASSERT_EQ(int(button.Image()->GetWidth()), width);

    for (int state : {PNGBTN_NORMAL, PNGBTN_HOVER, PNGBTN_DOWN, PNGBTN_DISABLED}) {
        // A fresh canvas for each state keeps pixels of the previous one from hiding a missing or
        // stray column.
        Canvas canvas(width);
        // Success is expected even when the span is empty, as for the first three states at width
        // 3.
        EXPECT_TRUE(button.DrawFrame(CDC::FromHandle(canvas.dc), button.Image(), state));
        Span span = Expected(width, state);
        int drawn = span.to - span.from;
        int wrong = 0;
        std::string first;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t expected = x < drawn ? ColumnColour(span.from + x) : 0;
                // Counts every mismatch but describes only the first three, to keep the failure
                // message short.
                if (canvas.At(x, y) != expected && wrong++ < 3)
                    first += " x " + std::to_string(x) + ": " + std::to_string(canvas.At(x, y)) +
                             " for " + std::to_string(expected);
            }
        EXPECT_EQ(wrong, 0) << "strip " << width << " wide, state " << state
                            << ": expected columns " << span.from << " to " << span.to - 1
                            << " at the left, nothing after;" << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, DrawFrame,
                         // The launcher's strips; remainders 1, 2 and 3; too narrow for a quarter.
                         testing::Values(108, 88, 9, 10, 11, 3),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// A plain TEST_F on a parameterised fixture has no parameter, so GetParam must not be called here.
TEST_F(DrawFrame, UnknownStatesAndMissingImagesDrawNothing) {
    StripButton button;
    Canvas canvas(8);
    EXPECT_FALSE(button.DrawFrame(CDC::FromHandle(canvas.dc), nullptr, PNGBTN_NORMAL));
    button.Take(DecodeStrip(8));
    for (int state : {0, 5, -1})
        EXPECT_FALSE(button.DrawFrame(CDC::FromHandle(canvas.dc), button.Image(), state)) << state;
    // Null is tried again now that the button holds an image: the argument decides, with no
    // fallback to the stored strip.
    EXPECT_FALSE(button.DrawFrame(CDC::FromHandle(canvas.dc), nullptr, PNGBTN_NORMAL));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(canvas.At(x, 0), 0u) << "drew at column " << x;
}

} // namespace
