// Image decoding and drawing with the GDI+ calls the program uses.
#pragma once

#include "platform/com.h"
#include "platform/gdi.h"

#include <memory>

namespace Gdiplus {

// What stands behind an image and a drawing: the backend's own.
struct ImageImpl;
struct GraphicsImpl;

using INT = int;
using UINT = unsigned int;
using ULONG_PTR = std::uintptr_t;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    UnknownImageFormat = 13,
    GdiplusNotInitialized = 18
};
enum Unit { UnitPixel = 2 };
enum SmoothingMode {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};

struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {};

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
};

class Image {
public:
    // Decodes a PNG from the stream, on a thread of its own until the picture is first
    // asked about; keeps a reference to the stream while it lives.
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Status GetLastStatus() const;
    UINT GetWidth() const;
    UINT GetHeight() const;
    // True when the decoded picture has an alpha channel.
    bool HasAlpha() const;
    ImageImpl* Impl() const { return m_impl.get(); }

private:
    std::unique_ptr<ImageImpl> m_impl;
};

class Graphics {
public:
    explicit Graphics(HDC dc);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status SetSmoothingMode(SmoothingMode mode);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height) {
        if (!image)
            return InvalidParameter;
        return DrawImage(image, Rect{x, y, width, height}, 0, 0, INT(image->GetWidth()),
                         INT(image->GetHeight()), UnitPixel);
    }
    Status DrawImage(Image* image, const Rect& destination, INT srcX, INT srcY, INT srcWidth,
                     INT srcHeight, Unit unit, const void* attributes = nullptr);

private:
    std::unique_ptr<GraphicsImpl> m_impl;
};

} // namespace Gdiplus
