/*
 * Wraps cairo for painting pictures in units of their own size, from creating a surface to writing
 * it out as PNG. A picture starts with a surface and a context on it, then builds paths, gradients
 * and blurred masks, which the shape and lettering helpers combine. Path helpers only append to
 * the current path, while the painting ones fill and change the context's source. The pixel scale
 * is the one piece of shared state, and it must be set before the surfaces it should affect are
 * made.
 */
#include "res/art/drawing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace art {

void SetColour(cairo_t* cr, Rgb c, double a) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

void AddStop(cairo_pattern_t* p, double off, Rgb c, double a) {
    cairo_pattern_add_color_stop_rgba(p, off, c.r, c.g, c.b, a);
}

namespace {

// Read when a surface is created and when a mask is blurred; surfaces that already exist keep the
// scale they were made with.
int g_pixelScale = 1;

// Separable box blur over an A8 surface; three passes approximate a gaussian.
void BlurA8(cairo_surface_t* s, int radius, int passes) {
    // Cairo needs a flush before its pixels are touched directly, and the matching mark_dirty
    // after they change.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);

    // Work in doubles so that rounding happens once, at the end, and not after every pass.
    std::vector<double> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = data[y * stride + x];

    // The divisor stays the full window width even where the window is cut off at an edge, so
    // pixels outside count as empty and coverage fades towards the border.
    const double norm = 1.0 / (2 * radius + 1);
    std::vector<double> prefix(static_cast<size_t>(std::max(w, h)) + 1);
    auto run = [&](int count, int len, auto at) {
        for (int line = 0; line < count; ++line) {
            prefix[0] = 0;
            for (int i = 0; i < len; ++i)
                prefix[i + 1] = prefix[i] + at(line, i);
            for (int i = 0; i < len; ++i) {
                const int lo = std::max(0, i - radius);
                const int hi = std::min(len, i + radius + 1);
                at(line, i) = (prefix[hi] - prefix[lo]) * norm;
            }
        }
    };
    for (int p = 0; p < passes; ++p) {
        // Rows first, then columns: the accessor swaps the roles of line and position, so the same
        // code serves both directions.
        run(h, w, [&](int y, int x) -> double& { return px[static_cast<size_t>(y) * w + x]; });
        run(w, h, [&](int x, int y) -> double& { return px[static_cast<size_t>(y) * w + x]; });
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data[y * stride + x] = static_cast<unsigned char>(
                std::clamp(std::lround(px[static_cast<size_t>(y) * w + x]), 0L, 255L));
    cairo_surface_mark_dirty(s);
}

} // namespace

void SetPixelScale(int scale) {
    g_pixelScale = scale;
}

Surface MakeSurface(cairo_format_t format, int w, int h) {
    // The size is given in units: 100 x 50 at scale 2 allocates 200 x 100 pixels, and the device
    // scale below lets callers go on drawing in 100 x 50.
    Surface s{cairo_image_surface_create(format, w * g_pixelScale, h * g_pixelScale)};
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create image surface");
    cairo_surface_set_device_scale(s.get(), g_pixelScale, g_pixelScale);
    return s;
}

// The context holds its own reference to the surface, so the two owners may be released in either
// order.
Context MakeContext(cairo_surface_t* s) {
    Context cr{cairo_create(s)};
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create cairo context");
    // Unhinted outlines keep text layout independent of the screen's settings.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr.get(), fo);
    cairo_font_options_destroy(fo);
    return cr;
}

Pattern Linear(double x0, double y0, double x1, double y1) {
    return Pattern{cairo_pattern_create_linear(x0, y0, x1, y1)};
}

Pattern Radial(double cx, double cy, double r0, double r1) {
    return Pattern{cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1)};
}

void Use(cairo_t* cr, const Pattern& p) {
    cairo_set_source(cr, p.get());
}

void WritePng(cairo_surface_t* s, const std::filesystem::path& path) {
    cairo_surface_flush(s);
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string());
}

// Sets up opaque paint, round joins and a line of twice `grow`, then leaves the drawing to
// `shape`. A stroke straddles its outline, so a shape that strokes as well as fills spreads
// outwards by `grow`; one that only fills ignores it.
Surface SoftMask(int w, int h, double grow, int radius, int passes,
                 const std::function<void(cairo_t*)>& shape) {
    Surface m = MakeSurface(CAIRO_FORMAT_A8, w, h);
    Context cr = MakeContext(m.get());
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr.get(), grow * 2);
    shape(cr.get());
    if (radius > 0)
        BlurA8(m.get(), radius * g_pixelScale, passes);
    return m;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new subpath, cairo would draw a line from the current point to the first arc. The
    // straight sides come from the lines cairo adds between one arc and the next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void Ring(cairo_t* cr, double x0, double y0, double x1, double y1, double inner, double outer) {
    cairo_new_path(cr);
    cairo_rectangle(cr, x0 - outer, y0 - outer, x1 - x0 + 2 * outer, y1 - y0 + 2 * outer);
    cairo_rectangle(cr, x0 - inner, y0 - inner, x1 - x0 + 2 * inner, y1 - y0 + 2 * inner);
    // Both rectangles run the same way round, so the winding rule would fill the hole too;
    // even-odd leaves it open. The rule is set back to winding afterwards, whatever it was before.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

Pattern Gold(double x0, double y0, double x1, double y1) {
    Pattern p = Linear(x0, y0, x1, y1);
    AddStop(p.get(), 0.00, Hex(0x7a5620));
    AddStop(p.get(), 0.22, Hex(0xf3dc98));
    AddStop(p.get(), 0.45, Hex(0xb8893e));
    AddStop(p.get(), 0.68, Hex(0xf6e2a4));
    AddStop(p.get(), 0.85, Hex(0xa67a34));
    AddStop(p.get(), 1.00, Hex(0x6e4c1c));
    return p;
}

void SelectFont(cairo_t* cr, const char* family, double size, bool bold, bool italic) {
    cairo_select_font_face(cr, family, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Measures the characters first, then places them one by one from the left end. Advances of 10, 20
// and 10 with tracking 2 total 44, so with cx 100 they start at 78, 90 and 112.
void TextPathCentred(cairo_t* cr, std::string_view text, double cx, double baseline,
                     double tracking) {
    std::vector<std::string> glyphs;
    for (size_t i = 0; i < text.size();) {
        // Keep UTF-8 sequences together so tracking never splits a character.
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xf0)
            n = 4;
        else if (lead >= 0xe0)
            n = 3;
        else if (lead >= 0xc0)
            n = 2;
        glyphs.emplace_back(text.substr(i, n));
        i += n;
    }
    double total = 0;
    std::vector<double> adv;
    for (const auto& g : glyphs) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, g.c_str(), &e);
        adv.push_back(e.x_advance);
        total += e.x_advance;
    }
    // Tracking goes between characters only, one gap fewer than there are characters; the test
    // keeps the unsigned count from wrapping below zero for empty text.
    total += tracking * (glyphs.size() > 0 ? glyphs.size() - 1 : 0);
    double x = cx - total / 2;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        cairo_move_to(cr, x, baseline);
        cairo_text_path(cr, glyphs[i].c_str());
        x += adv[i] + tracking;
    }
}

void PaintGoldLetters(cairo_t* cr, std::string_view text, double cx, double baseline,
                      double tracking, const GoldLetters& look) {
    TextPathCentred(cr, text, cx, baseline, tracking);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int i = 0; i < look.auraStrokes; ++i) {
        // Six strokes from width 26 run 26, 22, 18, 14, 10 and 6, all along the one preserved
        // path.
        cairo_set_line_width(cr, look.auraWidth - i * 4);
        SetColour(cr, Hex(0xffb040), look.auraAlpha);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);

    cairo_save(cr);
    cairo_translate(cr, 0, 3);
    // The path is built again after the translation because cairo fixes points when they are
    // added; moving the context later would not shift them.
    TextPathCentred(cr, text, cx, baseline, tracking);
    SetColour(cr, look.bevel, look.bevelAlpha);
    cairo_fill(cr);
    cairo_restore(cr);

    TextPathCentred(cr, text, cx, baseline, tracking);
    Pattern face = Linear(0, look.faceTop, 0, look.faceBottom);
    AddStop(face.get(), 0.00, Hex(0xfff8da));
    AddStop(face.get(), 0.40, Hex(0xf4d27a));
    AddStop(face.get(), 0.55, Hex(0xc08a30));
    AddStop(face.get(), 0.75, Hex(0xe8bc60));
    AddStop(face.get(), 1.00, Hex(0x7a4e14));
    Use(cr, face);
    // Preserving the path lets the caller stroke the outline. The context keeps its own reference
    // to the gradient, so it outlives the local owner.
    cairo_fill_preserve(cr);
}

void SparklePath(cairo_t* cr, double cx, double cy, double r, double waist) {
    // Both control points of a curve sit at this offset from the centre, pulling the sides
    // inwards. A smaller waist gives thinner points; at 0.5 the sides would be straight.
    const double w = r * waist;
    cairo_move_to(cr, cx, cy - r);
    cairo_curve_to(cr, cx + w, cy - w, cx + w, cy - w, cx + r, cy);
    cairo_curve_to(cr, cx + w, cy + w, cx + w, cy + w, cx, cy + r);
    cairo_curve_to(cr, cx - w, cy + w, cx - w, cy + w, cx - r, cy);
    cairo_curve_to(cr, cx - w, cy - w, cx - w, cy - w, cx, cy - r);
    cairo_close_path(cr);
}

void Gem(cairo_t* cr, double cx, double cy, double r, Rgb colour) {
    cairo_new_path(cr);
    // The setting is 35% of the radius wide but at least 1.5: a gem of radius 6 gets 2.1, reaching
    // 8.1.
    cairo_arc(cr, cx, cy, r + std::max(1.5, r * 0.35), 0, 2 * kPi);
    Pattern g = Gold(cx - r, cy - r, cx + r, cy + r);
    Use(cr, g);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r + 0.5, 0, 2 * kPi);
    SetColour(cr, Hex(0x1a1008), 0.8);
    cairo_fill(cr);
    // The small inner circle lies up and to the left for an off-centre highlight, yet still inside
    // the outer one, so the gradient covers the whole stone.
    Pattern p{cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.05, cx, cy, r)};
    AddStop(p.get(), 0.0, Mix(colour, Hex(0xffffff), 0.85));
    AddStop(p.get(), 0.35, Mix(colour, Hex(0xffffff), 0.2));
    AddStop(p.get(), 0.8, colour);
    AddStop(p.get(), 1.0, Mix(colour, Hex(0x000000), 0.55));
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    Use(cr, p);
    cairo_fill(cr);
}

// The middle of the top edge is at `top`, with the corners 4% of the height lower. The sides run
// straight down to 46%, then curve to a point at top + h.
void ShieldPath(cairo_t* cr, double cx, double top, double w, double h) {
    const double l = cx - w / 2, r = cx + w / 2;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, l, top + h * 0.04);
    cairo_curve_to(cr, cx - w * 0.25, top + h * 0.07, cx - w * 0.1, top + h * 0.02, cx, top);
    cairo_curve_to(cr, cx + w * 0.1, top + h * 0.02, cx + w * 0.25, top + h * 0.07, r,
                   top + h * 0.04);
    cairo_line_to(cr, r, top + h * 0.46);
    cairo_curve_to(cr, r, top + h * 0.76, cx + w * 0.2, top + h * 0.9, cx, top + h);
    cairo_curve_to(cr, cx - w * 0.2, top + h * 0.9, l, top + h * 0.76, l, top + h * 0.46);
    cairo_close_path(cr);
}

void Crescent(cairo_t* cr, double cx, double cy, double r, const Pattern& fill) {
    // The group starts transparent, so clearing the bite erases only the disc drawn here and not
    // what the target already holds.
    cairo_push_group(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    Use(cr, fill);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, cx + r * 0.42, cy - r * 0.18, r * 0.84, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void CrescentShape(cairo_t* cr, double cx, double cy, double r, const Pattern& fill) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    // Even-odd over the two circles also fills the part of the bite that sticks out beyond the
    // disc; this clip removes it. The restore at the end brings back the caller's clip and fill
    // rule.
    cairo_clip(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + r * 0.42, cy - r * 0.18, r * 0.84, 0, 2 * kPi);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    Use(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace art
