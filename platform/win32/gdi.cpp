// Device contexts, bitmaps and brushes: the layer's handles over native ones.
#include "platform/gdiplus.h"
#include "platform/win32/window_impl.h"

#include <map>

namespace vp {

// Handles the program is given but did not make live as long as the native ones; one
// layer object for each, so that the program can hand them back.
HDC WrapDC(void* nativeDC) {
    if (!nativeDC)
        return nullptr;
    static std::map<void*, DeviceContext> wrapped;
    DeviceContext& dc = wrapped[nativeDC];
    dc.native = nativeDC;
    dc.cdc.m_hDC = &dc;
    return &dc;
}

HGDIOBJ WrapObject(void* nativeObject) {
    if (!nativeObject)
        return nullptr;
    static std::map<void*, GdiObject> wrapped;
    GdiObject& object = wrapped[nativeObject];
    object.native = nativeObject;
    return &object;
}

} // namespace vp

CDC* CDC::FromHandle(HDC dc) {
    return dc ? &dc->cdc : nullptr;
}

HDC GetDC(WindowImpl* hwnd) {
    void* nativeDC = native::GetDC(hwnd ? hwnd->native : nullptr);
    if (!nativeDC)
        return nullptr;
    auto* dc = new DeviceContext{nativeDC, hwnd, false, {}};
    dc->cdc.m_hDC = dc;
    return dc;
}

int ReleaseDC(WindowImpl* hwnd, HDC dc) {
    if (!dc || dc->owned)
        return 0;
    native::ReleaseDC(hwnd ? hwnd->native : nullptr, dc->native);
    delete dc;
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    void* nativeDC = native::CreateCompatibleDC(dc ? dc->native : nullptr);
    if (!nativeDC)
        return nullptr;
    auto* created = new DeviceContext{nativeDC, nullptr, true, {}};
    created->cdc.m_hDC = created;
    return created;
}

BOOL DeleteDC(HDC dc) {
    if (!dc || !dc->owned)
        return FALSE;
    native::DeleteDC(dc->native);
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB)
        return nullptr;
    void* nativeBitmap = native::CreateDib(dc ? dc->native : nullptr, info->bmiHeader.biWidth,
                                           info->bmiHeader.biHeight, bits);
    return nativeBitmap ? new GdiObject{nativeBitmap, true} : nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object)
        return nullptr;
    return vp::WrapObject(native::SelectObject(dc->native, object->native));
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object || !object->owned)
        return FALSE;
    native::DeleteObject(object->native);
    delete object;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    void* brush = native::CreateBrush(color);
    return brush ? new GdiObject{brush, true} : nullptr;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!dc || !rect || !brush)
        return 0;
    native::FillRect(dc->native, native::Rect{rect->left, rect->top, rect->right, rect->bottom},
                     brush->native);
    return 1;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    if (m_hObject)
        return FALSE;
    m_hObject = ::CreateSolidBrush(color);
    return m_hObject != nullptr;
}

namespace Gdiplus {
namespace {

bool g_started = false;

// The native picture and drawing surface stand where the header keeps its own.
void* PictureOf(_cairo_surface* surface) {
    return reinterpret_cast<void*>(surface);
}

} // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, GdiplusStartupOutput*) {
    if (!token)
        return InvalidParameter;
    Status status = Status(native::GdiplusStart(token));
    g_started = status == Ok;
    return status;
}

void GdiplusShutdown(ULONG_PTR token) {
    if (!g_started)
        return;
    native::GdiplusStop(token);
    g_started = false;
}

Image::Image(IStream* stream, BOOL) : m_stream(stream) {
    if (m_stream)
        m_stream->AddRef();
    Decode();
}

Image::~Image() {
    native::FreePicture(PictureOf(m_surface));
    if (m_stream)
        m_stream->Release();
}

void Image::Decode() {
    if (!g_started) {
        m_status = GdiplusNotInitialized;
        return;
    }
    if (!m_stream) {
        m_status = InvalidParameter;
        return;
    }
    std::uint64_t size = m_stream->Size();
    m_bytes.resize(size_t(size));
    ULONG read = 0;
    m_stream->Seek(0, STREAM_SEEK_SET, nullptr);
    if (size && FAILED(m_stream->Read(m_bytes.data(), ULONG(size), &read))) {
        m_status = GenericError;
        return;
    }
    int status = GenericError;
    void* picture = native::DecodePicture(m_bytes.data(), read, &status);
    m_status = Status(status);
    m_surface = reinterpret_cast<_cairo_surface*>(picture);
}

void Image::Wait() const {}

_cairo_surface* Image::Surface() const {
    return m_surface;
}

Status Image::GetLastStatus() const {
    return m_status;
}

UINT Image::GetWidth() const {
    unsigned width = 0, height = 0;
    bool alpha = false;
    if (m_surface)
        native::PictureInfo(PictureOf(m_surface), &width, &height, &alpha);
    return width;
}

UINT Image::GetHeight() const {
    unsigned width = 0, height = 0;
    bool alpha = false;
    if (m_surface)
        native::PictureInfo(PictureOf(m_surface), &width, &height, &alpha);
    return height;
}

bool Image::HasAlpha() const {
    unsigned width = 0, height = 0;
    bool alpha = false;
    if (m_surface)
        native::PictureInfo(PictureOf(m_surface), &width, &height, &alpha);
    return alpha;
}

Graphics::Graphics(HDC dc)
    : m_cr(reinterpret_cast<_cairo*>(dc ? native::GraphicsOf(dc->native) : nullptr)) {}

Graphics::~Graphics() {
    native::FreeGraphics(m_cr);
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    return m_cr ? Status(native::SetSmoothing(m_cr, mode)) : InvalidParameter;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    if (!image)
        return InvalidParameter;
    return DrawImage(image, Rect{x, y, width, height}, 0, 0, INT(image->GetWidth()),
                     INT(image->GetHeight()), UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& destination, INT srcX, INT srcY, INT srcWidth,
                           INT srcHeight, Unit, const void*) {
    if (!m_cr || !image || image->GetLastStatus() != Ok)
        return InvalidParameter;
    return Status(native::DrawPicture(m_cr, PictureOf(image->Surface()), destination.X,
                                      destination.Y, destination.Width, destination.Height, srcX,
                                      srcY, srcWidth, srcHeight));
}

} // namespace Gdiplus
