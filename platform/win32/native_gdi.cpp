// Device contexts, bitmaps, brushes and GDI+ over the real ones.
#include "platform/win32/bridge.h"

#include <windows.h>

#include <gdiplus.h>
#include <shlwapi.h>

namespace native {

// Wraps GDI and GDI+ calls so that the layer above sees plain pointers and integers in place of
// Windows types. Handles are cast, not owned or tracked: each one made here must come back to its
// matching release function. GDI+ is used through its flat functions, whose raw objects pass as
// void pointers and whose status values travel as int. GdiplusStart must succeed before pictures
// or graphics are made.
void* GetDC(void* window) {
    return ::GetDC(static_cast<HWND>(window));
}

void ReleaseDC(void* window, void* dc) {
    ::ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(dc));
}

void* CreateCompatibleDC(void* dc) {
    return ::CreateCompatibleDC(static_cast<HDC>(dc));
}

void DeleteDC(void* dc) {
    ::DeleteDC(static_cast<HDC>(dc));
}

void* CreateDib(void* dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The sign is passed on and matters: a positive height stores the bottom row first, a negative
    // one the top row.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(static_cast<HDC>(dc), &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

void* SelectObject(void* dc, void* object) {
    return ::SelectObject(static_cast<HDC>(dc), static_cast<HGDIOBJ>(object));
}

void DeleteObject(void* object) {
    ::DeleteObject(static_cast<HGDIOBJ>(object));
}

void* CreateBrush(std::uint32_t color) {
    return CreateSolidBrush(color);
}

void FillRect(void* dc, Rect rect, void* brush) {
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    ::FillRect(static_cast<HDC>(dc), &r, static_cast<HBRUSH>(brush));
}

int GdiplusStart(std::uintptr_t* token) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR t = 0;
    int status = Gdiplus::GdiplusStartup(&t, &input, nullptr);
    *token = t;
    return status;
}

void GdiplusStop(std::uintptr_t token) {
    Gdiplus::GdiplusShutdown(token);
}

void* DecodePicture(const unsigned char* bytes, std::size_t size, int* status) {
    // The stream takes its own copy of the bytes, so the caller's buffer may go afterwards.
    IStream* stream = SHCreateMemStream(bytes, UINT(size));
    if (!stream) {
        *status = Gdiplus::OutOfMemory;
        return nullptr;
    }
    Gdiplus::GpBitmap* bitmap = nullptr;
    *status = Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap);
    // The bitmap holds its own reference to the stream for as long as it needs it.
    stream->Release();
    // Success without a bitmap counts as failure too. Other errors, such as OutOfMemory, keep
    // their own status.
    if (*status != Gdiplus::Ok || !bitmap) {
        // GDI+ answers an undecodable stream with a generic failure.
        if (*status == Gdiplus::Ok || *status == Gdiplus::GenericError ||
            *status == Gdiplus::InvalidParameter)
            *status = Gdiplus::UnknownImageFormat;
        return nullptr;
    }
    return bitmap;
}

void PictureInfo(void* picture, unsigned* width, unsigned* height, bool* alpha) {
    auto* image = static_cast<Gdiplus::GpImage*>(picture);
    // Zero to start with, so a query that fails reports a size of 0 and no alpha.
    UINT w = 0, h = 0;
    Gdiplus::PixelFormat format = 0;
    Gdiplus::DllExports::GdipGetImageWidth(image, &w);
    Gdiplus::DllExports::GdipGetImageHeight(image, &h);
    // The pixel format carries its properties as flags: PixelFormat32bppARGB has the alpha flag
    // set, PixelFormat24bppRGB does not.
    Gdiplus::DllExports::GdipGetImagePixelFormat(image, &format);
    *width = w;
    *height = h;
    *alpha = (format & PixelFormatAlpha) != 0;
}

void FreePicture(void* picture) {
    if (picture)
        Gdiplus::DllExports::GdipDisposeImage(static_cast<Gdiplus::GpImage*>(picture));
}

void* GraphicsOf(void* dc) {
    Gdiplus::GpGraphics* graphics = nullptr;
    if (Gdiplus::DllExports::GdipCreateFromHDC(static_cast<HDC>(dc), &graphics) != Gdiplus::Ok)
        return nullptr;
    // The program draws its pictures at their own size: pixel for pixel.
    Gdiplus::DllExports::GdipSetInterpolationMode(graphics,
                                                  Gdiplus::InterpolationModeNearestNeighbor);
    // Puts the sampling point at the centre of the pixel. With nearest neighbour and the default
    // offset, enlarged pictures would come out shifted by half a source pixel.
    Gdiplus::DllExports::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
    return graphics;
}

void FreeGraphics(void* graphics) {
    if (graphics)
        Gdiplus::DllExports::GdipDeleteGraphics(static_cast<Gdiplus::GpGraphics*>(graphics));
}

int SetSmoothing(void* graphics, int mode) {
    return Gdiplus::DllExports::GdipSetSmoothingMode(static_cast<Gdiplus::GpGraphics*>(graphics),
                                                     Gdiplus::SmoothingMode(mode));
}

int DrawPicture(void* graphics, void* picture, int x, int y, int cx, int cy, int srcX, int srcY,
                int srcCx, int srcCy) {
    // The source rectangle is measured in pixels, and the destination is given in the units of the
    // graphics object. If the two sizes differ, the picture is scaled with the mode set in
    // GraphicsOf. The nulls stand for no attributes and no abort callback.
    return Gdiplus::DllExports::GdipDrawImageRectRectI(
        static_cast<Gdiplus::GpGraphics*>(graphics), static_cast<Gdiplus::GpImage*>(picture), x, y,
        cx, cy, srcX, srcY, srcCx, srcCy, Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
}

} // namespace native
