// Device contexts, bitmaps and brushes: the layer's handles over native ones.
#include "platform/gdiplus.h"
#include "platform/win32/window_impl.h"

#include <map>
#include <vector>

namespace vp {

// Objects the program is handed but did not make (the bitmap a DC held, the dialog's
// own brush) are few and live as long as the process: one layer object for each, so
// that the program can hand them back.
HGDIOBJ WrapObject(void* nativeObject) {
    if (!nativeObject)
        return nullptr;
    // Nodes of a std::map never move, so the address returned stays valid as further objects are
    // added. The same native object gives the same layer object on each call.
    static std::map<void*, GdiObject> wrapped;
    GdiObject& object = wrapped[nativeObject];
    object.native = nativeObject;
    return &object;
}

} // namespace vp

CDC* CDC::FromHandle(HDC dc) {
    // The CDC is a member of the DeviceContext, so this pointer dies with the handle in ReleaseDC
    // or DeleteDC.
    return dc ? &dc->cdc : nullptr;
}

HDC GetDC(WindowImpl* hwnd) {
    // A null window asks the system for the DC of the whole screen.
    void* nativeDC = native::GetDC(hwnd ? hwnd->native : nullptr);
    if (!nativeDC)
        return nullptr;
    // The false marks a borrowed DC: ReleaseDC takes it and DeleteDC refuses it.
    // CreateCompatibleDC sets true, which reverses both answers.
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
    // native::CreateDib receives no format, just the size, and builds a 32-bit uncompressed header
    // itself. Another format must be turned away here, or the program would write its pixels in
    // the wrong layout.
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB)
        return nullptr;
    void* nativeBitmap = native::CreateDib(dc ? dc->native : nullptr, info->bmiHeader.biWidth,
                                           info->bmiHeader.biHeight, bits);
    return nativeBitmap ? new GdiObject{nativeBitmap, true} : nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object)
        return nullptr;
    // What comes back is the object the DC held before, wrapped so that the program can select it
    // again later.
    return vp::WrapObject(native::SelectObject(dc->native, object->native));
}

BOOL DeleteObject(HGDIOBJ object) {
    // Wrapped objects belong to someone else; just those made by CreateDIBSection or
    // CreateSolidBrush carry the owned mark.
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

namespace Gdiplus {

// A decoded picture and a drawing surface of GDI+ itself.
struct ImageImpl {
    void* picture = nullptr;
    // Stays GenericError when reading the stream fails, because the constructor of Image then
    // returns before it sets a status.
    Status status = GenericError;
    unsigned width = 0, height = 0;
    bool alpha = false;
    ~ImageImpl() { native::FreePicture(picture); }
};

struct GraphicsImpl {
    void* graphics = nullptr;
    ~GraphicsImpl() { native::FreeGraphics(graphics); }
};

namespace {

// Set by a successful GdiplusStartup and cleared by GdiplusShutdown. While it is false, Image does
// not decode and shutdown does nothing.
bool g_started = false;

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

// GDI+ decodes at once: the pictures are small, and the program asks for their size next.
Image::Image(IStream* stream, BOOL) : m_impl(std::make_unique<ImageImpl>()) {
    if (!g_started) {
        m_impl->status = GdiplusNotInitialized;
        return;
    }
    if (!stream) {
        m_impl->status = InvalidParameter;
        return;
    }
    std::vector<unsigned char> bytes(size_t(stream->Size()));
    ULONG read = 0;
    // The program may have left the position at the end after writing, so reading starts again
    // from the beginning.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    if (!bytes.empty() && FAILED(stream->Read(bytes.data(), ULONG(bytes.size()), &read)))
        return;
    int status = GenericError;
    // Passes the count really read, not the size of the buffer: if 1000 bytes were expected and
    // 600 came, 600 are decoded.
    m_impl->picture = native::DecodePicture(bytes.data(), read, &status);
    m_impl->status = Status(status);
    if (m_impl->picture)
        native::PictureInfo(m_impl->picture, &m_impl->width, &m_impl->height, &m_impl->alpha);
}

// Defaulted here and not in the header, because unique_ptr needs the complete ImageImpl to delete
// it.
Image::~Image() = default;

Status Image::GetLastStatus() const {
    return m_impl->status;
}

UINT Image::GetWidth() const {
    return m_impl->width;
}

UINT Image::GetHeight() const {
    return m_impl->height;
}

bool Image::HasAlpha() const {
    return m_impl->alpha;
}

Graphics::Graphics(HDC dc) : m_impl(std::make_unique<GraphicsImpl>()) {
    // A constructor can't return a status, so a failure leaves graphics null and the drawing
    // methods answer InvalidParameter.
    m_impl->graphics = dc ? native::GraphicsOf(dc->native) : nullptr;
}

Graphics::~Graphics() = default;

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    return m_impl->graphics ? Status(native::SetSmoothing(m_impl->graphics, mode))
                            : InvalidParameter;
}

// The unit and the last argument are ignored: the source rectangle is taken in pixels, without
// image attributes.
Status Graphics::DrawImage(Image* image, const Rect& destination, INT srcX, INT srcY, INT srcWidth,
                           INT srcHeight, Unit, const void*) {
    if (!m_impl->graphics || !image || !image->Impl()->picture)
        return InvalidParameter;
    return Status(native::DrawPicture(m_impl->graphics, image->Impl()->picture, destination.X,
                                      destination.Y, destination.Width, destination.Height, srcX,
                                      srcY, srcWidth, srcHeight));
}

} // namespace Gdiplus
