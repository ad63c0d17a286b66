// Image decoding with cairo's PNG reader, which keeps RGBA and RGB pictures apart.
#include "platform/gdiplus.h"
#include "platform/gtk/drawing.h"
#include "platform/gtk/image_impl.h"
#include "platform/gtk/monitor.h"
#include "platform/gtk/window_impl.h"

#include <algorithm>
#include <vector>

namespace Gdiplus {
namespace {

// A count, not a flag: images are refused while it is 0. The token is the count after the
// increase, so it is not 0 on success.
int g_startups = 0;

struct Reader {
    const std::vector<unsigned char>* bytes;
    size_t at;
};

cairo_status_t ReadFromBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    // Cairo wants the full length or an error. With 100 bytes, 96 of them read, a request for 8
    // fails because only 4 are left.
    if (reader->bytes->size() - reader->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::copy_n(reader->bytes->data() + reader->at, length, data);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*) {
    if (!token || !input || input->GdiplusVersion != 1)
        return InvalidParameter;
    *token = ULONG_PTR(++g_startups);
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
    if (token && g_startups > 0)
        --g_startups;
}

// Holds a reference of its own, or null when the DC had no context; DrawImage then answers
// InvalidParameter.
struct GraphicsImpl {
    cairo_t* cr;
};

// The join has to come first: the thread still writes to these members, and destroying a joinable
// std::thread ends the program.
ImageImpl::~ImageImpl() {
    if (decoder.joinable())
        decoder.join();
    if (surface)
        cairo_surface_destroy(surface);
    if (stream)
        stream->Release();
}

// Runs on the decoder thread, which has surface, status and bytes to itself until somebody joins
// it.
void ImageImpl::Decode() {
    Reader reader{&bytes, 0};
    surface = cairo_image_surface_create_from_png_stream(ReadFromBytes, &reader);
    // On failure cairo returns an error surface rather than null, and that has to be destroyed
    // too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        surface = nullptr;
        status = UnknownImageFormat;
    } else {
        cairo_surface_set_device_scale(surface, scale, scale);
        status = Ok;
    }
    bytes.clear();
    bytes.shrink_to_fit();
}

// The first call waits; later ones find nothing to join and return at once. An image refused by
// the constructor has no thread, and its status was set there.
Status ImageImpl::GetStatus() {
    if (decoder.joinable())
        decoder.join();
    return status;
}

cairo_surface_t* ImageImpl::Surface() {
    GetStatus();
    return surface;
}

Image::Image(IStream* stream, BOOL) : m_impl(std::make_unique<ImageImpl>()) {
    if (g_startups == 0) {
        m_impl->status = GdiplusNotInitialized;
        return;
    }
    if (!stream) {
        m_impl->status = InvalidParameter;
        return;
    }
    // The thread keeps this plain pointer. The ImageImpl stays at its heap address, and its
    // destructor waits for the thread.
    ImageImpl* impl = m_impl.get();
    impl->stream = stream;
    stream->AddRef();
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    impl->bytes.resize(size_t(stream->Size()));
    ULONG read = 0;
    // The whole stream is read here, so the thread works on the bytes alone and never touches the
    // stream.
    stream->Read(impl->bytes.data(), ULONG(impl->bytes.size()), &read);
    impl->bytes.resize(read);
    // On a scaled desktop our own pictures come from their larger drawings.
    impl->scale = vp::DesktopScale();
    // Without a larger drawing the original bytes stay and the scale falls back to 1. This must be
    // settled before the thread starts, since Decode reads both.
    if (impl->scale > 1 && !vp::UseScaledPicture(impl->bytes, impl->scale))
        impl->scale = 1;
    // cairo and libpng alone, which are safe off the main thread.
    impl->decoder = std::thread([impl] { impl->Decode(); });
}

Image::~Image() = default;

Status Image::GetLastStatus() const {
    return m_impl->GetStatus();
}

UINT Image::GetWidth() const {
    cairo_surface_t* surface = m_impl->Surface();
    // In program pixels: a picture decoded 96 wide at scale 2 reports 48. A failed decode reports
    // 0.
    return surface ? UINT(cairo_image_surface_get_width(surface) / m_impl->scale) : 0;
}

UINT Image::GetHeight() const {
    cairo_surface_t* surface = m_impl->Surface();
    return surface ? UINT(cairo_image_surface_get_height(surface) / m_impl->scale) : 0;
}

// Tells of the pixel format, not the content: an RGBA picture counts even if every pixel is
// opaque.
bool Image::HasAlpha() const {
    cairo_surface_t* surface = m_impl->Surface();
    return surface && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
}

Graphics::Graphics(HDC dc) : m_impl(std::make_unique<GraphicsImpl>(GraphicsImpl{nullptr})) {
    if (cairo_t* cr = vp::CairoOf(dc))
        m_impl->cr = cairo_reference(cr);
}

Graphics::~Graphics() {
    if (cairo_t* cr = m_impl->cr) {
        // Finishes pending drawing, so that code reading the bitmap's memory directly sees it.
        cairo_surface_flush(cairo_get_target(cr));
        cairo_destroy(cr);
    }
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (m_impl->cr)
        cairo_set_antialias(m_impl->cr, mode == SmoothingModeNone ? CAIRO_ANTIALIAS_NONE
                                                                  : CAIRO_ANTIALIAS_DEFAULT);
    return Ok;
}

Status Graphics::DrawImage(Image* image, const Rect& destination, INT srcX, INT srcY, INT srcWidth,
                           INT srcHeight, Unit unit, const void*) {
    cairo_t* cr = m_impl->cr;
    cairo_surface_t* surface = image ? image->Impl()->Surface() : nullptr;
    // Surface has waited for the decoder by now. The size check also keeps the divisions below
    // from dividing by zero.
    if (!cr || !surface || unit != UnitPixel || srcWidth <= 0 || srcHeight <= 0)
        return InvalidParameter;
    cairo_save(cr);
    cairo_rectangle(cr, destination.X, destination.Y, destination.Width, destination.Height);
    // Clipped before scaling, in destination coordinates; cairo_paint would otherwise also draw
    // the parts of the picture outside the source rectangle.
    cairo_clip(cr);
    cairo_translate(cr, destination.X, destination.Y);
    cairo_scale(cr, double(destination.Width) / srcWidth, double(destination.Height) / srcHeight);
    // Moves the source corner to the destination corner. With srcX 40, srcWidth 20, destination X
    // 100 and Width 40, the scale is 2 and source column 50 lands at 100 + (50 - 40) * 2 = 120.
    cairo_set_source_surface(cr, surface, -srcX, -srcY);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    return Ok;
}

} // namespace Gdiplus
