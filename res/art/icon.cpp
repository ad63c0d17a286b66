// The application icon, designed on a 256 x 256 grid: a gold-rimmed shield with the
// game's initial, a crescent and a star.
#include "res/art/icon.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace art {
namespace {

// How much of the icon a size can show: small icons drop what would only blur.
struct IconDetail {
    double px; // design units per device pixel
    bool fine; // stars, engraved line, glow, gem
};

// Paints the icon on the design grid; `cr` maps the grid onto the target. A raster
// target brings its blurred shadow; a vector one gets shapes only.
void PaintIcon(cairo_t* cr, const IconDetail& d, cairo_surface_t* shadow) {
    constexpr double cx = 128, top = 22, sw = 184, sh = 216;
    if (shadow) {
        SetColour(cr, Hex(0x000000), 0.6);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_mask_surface(cr, shadow, 0, 0);
        cairo_restore(cr);
    } else {
        // Soft edge from a few widening translucent strokes.
        ShieldPath(cr, cx, top + 6, sw, sh - 4);
        SetColour(cr, Hex(0x000000), 0.35);
        cairo_fill_preserve(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (double width : {12.0, 8.0, 4.0}) {
            cairo_set_line_width(cr, width);
            SetColour(cr, Hex(0x000000), 0.12);
            cairo_stroke_preserve(cr);
        }
        cairo_new_path(cr);
    }

    // Gold rim, dark edge, night-blue field; the rim stays visible at small sizes.
    const double rim = std::max(12.0, 1.5 * d.px);
    ShieldPath(cr, cx, top, sw, sh);
    Pattern rimGold = Gold(cx - sw / 2, top, cx + sw / 2, top + sh);
    Use(cr, rimGold);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, std::max(2.0, 0.5 * d.px));
    SetColour(cr, Hex(0x3a2208));
    cairo_stroke(cr);
    ShieldPath(cr, cx, top + rim - 1, sw - 2 * rim, sh - 2 * rim - 2);
    SetColour(cr, Hex(0x2a1806));
    cairo_fill(cr);
    ShieldPath(cr, cx, top + rim + 1, sw - 2 * rim - 4, sh - 2 * rim - 6);
    Pattern field{cairo_pattern_create_radial(cx, 100, 8, cx, 120, 130)};
    AddStop(field.get(), 0, Hex(0x3a4ab0));
    AddStop(field.get(), 0.55, Hex(0x18205e));
    AddStop(field.get(), 1, Hex(0x080a24));
    Use(cr, field);
    cairo_fill(cr);

    if (d.fine) {
        cairo_save(cr);
        ShieldPath(cr, cx, top + 13, sw - 28, sh - 30);
        cairo_clip(cr);
        Rng rng{99u};
        for (int i = 0; i < 60; ++i) {
            cairo_arc(cr, rng.Range(40, 216), rng.Range(30, 220), rng.Range(0.5, 1.4), 0, 2 * kPi);
            SetColour(cr, Hex(0xdfe6ff), rng.Range(0.3, 0.9));
            cairo_fill(cr);
        }
        // Inner engraved line following the rim.
        ShieldPath(cr, cx, top + 20, sw - 42, sh - 44);
        cairo_set_line_width(cr, 1.5);
        SetColour(cr, Hex(0xe0c070), 0.6);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    // The letter, glowing.
    SelectFont(cr, "P052", 150);
    PaintGoldLetters(cr, "O", cx, 178, 0,
                     {.auraStrokes = d.fine ? 6 : 0,
                      .auraWidth = 26,
                      .auraAlpha = 0.07,
                      .bevel = Hex(0x140a02),
                      .bevelAlpha = 0.85,
                      .faceTop = 70,
                      .faceBottom = 182});
    if (d.fine) {
        cairo_set_line_width(cr, 1.5);
        SetColour(cr, Hex(0x3a2006));
    } else {
        // A dark outline would eat a small letter: thicken it in gold instead.
        cairo_set_line_width(cr, 0.8 * d.px);
    }
    cairo_stroke(cr);

    // Crescent in the letter's heart and a star above it, where there is room for them.
    if (d.px <= 8) {
        Pattern moon = Linear(0, 110, 0, 150);
        AddStop(moon.get(), 0, Hex(0xffffff));
        AddStop(moon.get(), 1, Hex(0xc8d0ff));
        if (shadow)
            Crescent(cr, cx - 3, 128, 17, moon);
        else
            CrescentShape(cr, cx - 3, 128, 17, moon);
        SparklePath(cr, cx + 11, 116, 6, 0.2);
        SetColour(cr, Hex(0xffffff));
        cairo_fill(cr);
    }

    if (d.fine)
        Gem(cr, cx, top + 10, 6, Hex(0x8a5cff));
}

} // namespace

Surface DrawIcon(int size) {
    const double scale = size / 256.0;
    const IconDetail detail{1 / scale, size >= 64};
    // The shadow is blurred in device pixels, so its softness keeps its look.
    Surface shadow =
        SoftMask(size, size, 0, std::max(1, int(std::lround(5 * scale))), 3, [scale](cairo_t* cr) {
            cairo_scale(cr, scale, scale);
            ShieldPath(cr, 128, 22 + 6, 184, 216 - 4);
            cairo_fill(cr);
        });
    Surface out = MakeSurface(CAIRO_FORMAT_ARGB32, size, size);
    Context c = MakeContext(out.get());
    cairo_scale(c.get(), scale, scale);
    PaintIcon(c.get(), detail, shadow.get());
    return out;
}

void WriteIconSvg(const std::filesystem::path& path) {
    Surface out{cairo_svg_surface_create(path.c_str(), 256, 256)};
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string());
    cairo_svg_surface_set_document_unit(out.get(), CAIRO_SVG_UNIT_PX);
    {
        Context c = MakeContext(out.get());
        PaintIcon(c.get(), IconDetail{1, true}, nullptr);
    }
    cairo_surface_finish(out.get());
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace art
