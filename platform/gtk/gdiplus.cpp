// Image decoding with cairo's PNG reader, which keeps RGBA and RGB pictures apart.
#include "platform/gdiplus.h"
#include "platform/gtk/window_impl.h"

#include <algorithm>
#include <vector>

namespace Gdiplus {
namespace {

int g_startups = 0;

struct Reader {
    const std::vector<unsigned char>* bytes;
    size_t at;
};

cairo_status_t ReadFromBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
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

Image::Image(IStream* stream, BOOL) {
    if (g_startups == 0) {
        m_status = GdiplusNotInitialized;
        return;
    }
    if (!stream) {
        m_status = InvalidParameter;
        return;
    }
    m_stream = stream;
    m_stream->AddRef();
    m_stream->Seek(0, STREAM_SEEK_SET, nullptr);
    m_bytes.resize(size_t(m_stream->Size()));
    ULONG read = 0;
    m_stream->Read(m_bytes.data(), ULONG(m_bytes.size()), &read);
    m_bytes.resize(read);
    // On a scaled desktop our own pictures come from their larger drawings.
    m_scale = vp::DesktopScale();
    if (m_scale > 1 && !vp::UseScaledPicture(m_bytes, m_scale))
        m_scale = 1;
    // cairo and libpng alone, which are safe off the main thread.
    m_decoder = std::thread([this] { Decode(); });
}

void Image::Decode() {
    Reader reader{&m_bytes, 0};
    m_surface = cairo_image_surface_create_from_png_stream(ReadFromBytes, &reader);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        m_status = UnknownImageFormat;
    } else {
        cairo_surface_set_device_scale(m_surface, m_scale, m_scale);
        m_status = Ok;
    }
    m_bytes.clear();
    m_bytes.shrink_to_fit();
}

void Image::Wait() const {
    if (m_decoder.joinable())
        m_decoder.join();
}

Status Image::GetLastStatus() const {
    Wait();
    return m_status;
}

_cairo_surface* Image::Surface() const {
    Wait();
    return m_surface;
}

Image::~Image() {
    Wait();
    if (m_surface)
        cairo_surface_destroy(m_surface);
    if (m_stream)
        m_stream->Release();
}

UINT Image::GetWidth() const {
    return Surface() ? UINT(cairo_image_surface_get_width(m_surface) / m_scale) : 0;
}

UINT Image::GetHeight() const {
    return Surface() ? UINT(cairo_image_surface_get_height(m_surface) / m_scale) : 0;
}

bool Image::HasAlpha() const {
    return Surface() && cairo_image_surface_get_format(m_surface) == CAIRO_FORMAT_ARGB32;
}

Graphics::Graphics(HDC dc) {
    cairo_t* cr = vp::CairoOf(dc);
    if (cr)
        m_cr = cairo_reference(cr);
}

Graphics::~Graphics() {
    if (m_cr) {
        cairo_surface_flush(cairo_get_target(m_cr));
        cairo_destroy(m_cr);
    }
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (m_cr)
        cairo_set_antialias(m_cr, mode == SmoothingModeNone ? CAIRO_ANTIALIAS_NONE
                                                            : CAIRO_ANTIALIAS_DEFAULT);
    return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    if (!image)
        return InvalidParameter;
    return DrawImage(image, Rect{x, y, width, height}, 0, 0, INT(image->GetWidth()),
                     INT(image->GetHeight()), UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& destination, INT srcX, INT srcY, INT srcWidth,
                           INT srcHeight, Unit unit, const void*) {
    if (!m_cr || !image || !image->Surface() || unit != UnitPixel || srcWidth <= 0 ||
        srcHeight <= 0)
        return InvalidParameter;
    cairo_save(m_cr);
    cairo_rectangle(m_cr, destination.X, destination.Y, destination.Width, destination.Height);
    cairo_clip(m_cr);
    cairo_translate(m_cr, destination.X, destination.Y);
    cairo_scale(m_cr, double(destination.Width) / srcWidth, double(destination.Height) / srcHeight);
    cairo_set_source_surface(m_cr, image->Surface(), -srcX, -srcY);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    return Ok;
}

} // namespace Gdiplus
