// Resources by number and the image formats they decode to, the way the back window
// and the buttons load them: bytes copied into a global block, a stream over it, an Image.
#include "platform/com.h"
#include "platform/gdiplus.h"
#include "platform/gtk/image_impl.h"
#include "platform/resources.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <memory>

namespace {

// The bytes of a resource as a stream, or null when it is missing.
IStream* OpenResource(UINT id, const char16_t* type) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC resource = FindResource(module, MAKEINTRESOURCE(id), type);
    if (!resource)
        return nullptr;
    DWORD size = SizeofResource(module, resource);
    const void* bytes = LockResource(LoadResource(module, resource));
    // The stream needs a global block it can own, so the resource's bytes are copied into one.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last Release. The caller owns the
    // returned reference and must release it.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)))
        return nullptr;
    return stream;
}

// Starts GDI+ before each test and shuts it down after. Images are locals of the test bodies, so
// they are gone before TearDown runs, as GDI+ requires.
class Resources : public testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    Gdiplus::ULONG_PTR m_token = 0;
};

// Checks the raw bytes first and the decoded image second, so a failure shows whether the resource
// or the decoder is at fault. A failed ASSERT ends the whole test, skipping the cases left.
TEST_F(Resources, PicturesDecodeAtTheirSizesAndFormats) {
    struct Case {
        UINT id;
        const char16_t* type;
        UINT width, height;
        bool alpha;
    };
    const Case cases[] = {
        {IDR_PNG_BACKGROUND, u"PNG", 1348, 682, true},
        {IDR_PNG_MINIMIZE, u"PNG", 108, 25, true},
        {IDR_PNG_CLOSE, u"PNG", 88, 25, false},
        {IDI_APP_ICON, u"ICON", 256, 256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HRSRC resource = FindResource(AfxGetResourceHandle(), MAKEINTRESOURCE(c.id), c.type);
        ASSERT_NE(resource, nullptr);
        // More than 8 bytes, so the signature comparison below stays inside the resource.
        ASSERT_GT(SizeofResource(AfxGetResourceHandle(), resource), 8u);
        const void* bytes = LockResource(LoadResource(AfxGetResourceHandle(), resource));
        ASSERT_NE(bytes, nullptr);
        // Holds for the icon as well: its resource is PNG data, not an ICO file.
        EXPECT_EQ(std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8), 0);

        IStream* stream = OpenResource(c.id, c.type);
        ASSERT_NE(stream, nullptr);
        auto image = std::make_unique<Gdiplus::Image>(stream, FALSE);
        // The image keeps its own reference; the block goes with the last one.
        stream->Release();
        ASSERT_EQ(image->GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        EXPECT_EQ(image->HasAlpha(), c.alpha);
    }
}

TEST_F(Resources, SkinCornersAreFullyTransparent) {
    IStream* stream = OpenResource(IDR_PNG_BACKGROUND, u"PNG");
    ASSERT_NE(stream, nullptr);
    Gdiplus::Image image(stream, FALSE);
    stream->Release();
    ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
    cairo_surface_t* surface = image.Impl()->Surface();
    // Cairo requires a flush before a surface's pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // The last column and row of the 1348 by 682 picture are 1347 and 681.
    for (auto [x, y] : {std::pair{0, 0}, {1347, 0}, {0, 681}, {1347, 681}}) {
        // Rows are stride bytes apart, which may be more than width times 4, and a pixel takes 4
        // bytes: x = 1347 starts 5388 bytes into its row. The top byte of the 32-bit value is
        // alpha.
        auto argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        EXPECT_EQ(argb >> 24, 0u) << x << "," << y;
    }
}

// A resource is found only when module, number and type all fit: the background's number exists as
// PNG, but asking for it as ICON or without a type gives null.
TEST_F(Resources, MissingOnesAreNull) {
    HINSTANCE module = AfxGetResourceHandle();
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(134), u"PNG"), nullptr);
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(IDR_PNG_BACKGROUND), u"ICON"), nullptr);
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(IDR_PNG_BACKGROUND), nullptr), nullptr);
    // A name that is text, not a number, is not one of ours.
    EXPECT_EQ(FindResource(module, u"SKIN", u"PNG"), nullptr);
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(IDR_PNG_BACKGROUND), u"PNG"), nullptr);
    // A failed lookup can be passed on: the size is 0 and the data null.
    EXPECT_EQ(SizeofResource(module, nullptr), 0u);
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST_F(Resources, BadStreamsGiveAStatusNotAPicture) {
    // 64 zero bytes have no image signature. Creating the stream still succeeds, as the contents
    // are first looked at when the Image is made.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 64);
    std::memset(GlobalLock(block), 0, 64);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    Gdiplus::Image garbage(stream, FALSE);
    stream->Release();
    EXPECT_EQ(garbage.GetLastStatus(), Gdiplus::UnknownImageFormat);
    EXPECT_EQ(garbage.GetWidth(), 0u);
    EXPECT_FALSE(garbage.HasAlpha());

    // A missing stream is told apart from unreadable data by its own status.
    Gdiplus::Image none(nullptr, FALSE);
    EXPECT_EQ(none.GetLastStatus(), Gdiplus::InvalidParameter);
}

// Deliberately not a Resources test: nothing has started image decoding here.
TEST(ImageDecoding, WithoutStartupReportsNotInitialized) {
    // Finding the resource and making the stream work without GDI+; only the Image needs it. The
    // result does not depend on test order, since each Resources test shuts GDI+ down again.
    IStream* stream = OpenResource(IDR_PNG_BACKGROUND, u"PNG");
    ASSERT_NE(stream, nullptr);
    Gdiplus::Image image(stream, FALSE);
    stream->Release();
    EXPECT_EQ(image.GetLastStatus(), Gdiplus::GdiplusNotInitialized);
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
}

} // namespace
