/*
 * Packs cairo images into one icon file: a fixed header, a directory with one entry per image,
 * then the encoded images in the same order. Directory and image data grow side by side in two
 * strings, since an entry needs its image's encoded size and position, and are written out
 * together at the end.
 */
#include "res/art/ico.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace art {
namespace {

// Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
void Put16(std::string& out, unsigned v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// Cairo may deliver the PNG in several pieces, so each is appended to the string passed as
// closure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string Png(cairo_surface_t* s) {
    std::string bytes;
    if (cairo_surface_write_to_png_stream(s, Append, &bytes) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot encode an icon size as PNG");
    return bytes;
}

// A bitmap entry: the header with twice the height (colour, then mask), bottom-up rows
// of straight (not premultiplied) BGRA, and an all-clear mask: the alpha decides.
std::string Bitmap(cairo_surface_t* s) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::string out;
    Put32(out, 40);
    Put32(out, std::uint32_t(w));
    Put32(out, std::uint32_t(h * 2));
    Put16(out, 1);
    Put16(out, 32);
    // These six zero words complete the 40-byte header.
    for (int i = 0; i < 6; ++i)
        Put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = row[x];
            unsigned a = p >> 24;
            // Undoes the premultiplication, rounding to nearest: colour 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128. Clear pixels become 0, avoiding a division by zero.
            auto straight = [a](unsigned c) { return a ? (c * 255 + a / 2) / a : 0u; };
            out += char(straight(p & 0xff));
            out += char(straight((p >> 8) & 0xff));
            out += char(straight((p >> 16) & 0xff));
            out += char(a);
        }
    }
    // One bit per pixel, with rows padded to 4 bytes: width 48 takes 8 bytes.
    int maskRow = ((w + 31) / 32) * 4;
    out.append(size_t(maskRow) * size_t(h), '\0');
    return out;
}

} // namespace

void WriteIco(const std::vector<cairo_surface_t*>& images, const std::filesystem::path& path) {
    std::string header, body;
    Put16(header, 0);
    Put16(header, 1); // an icon
    Put16(header, unsigned(images.size()));
    // Image data begins after the 6-byte header and 16 bytes per entry: 118 for seven images.
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (cairo_surface_t* s : images) {
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        std::string entry = w > 128 ? Png(s) : Bitmap(s);
        header += char(w >= 256 ? 0 : w); // 0 stands for 256
        header += char(h >= 256 ? 0 : h);
        header += char(0); // no palette
        header += char(0);
        Put16(header, 1);  // planes
        Put16(header, 32); // bits per pixel
        Put32(header, std::uint32_t(entry.size()));
        Put32(header, offset);
        offset += std::uint32_t(entry.size());
        body += entry;
    }
    std::ofstream file(path, std::ios::binary);
    file << header << body;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace art
