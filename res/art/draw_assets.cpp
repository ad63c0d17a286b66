// Draws the launcher's picture assets: the translucent window skin, the two
// button strips and the application icon. Everything is painted with cairo so
// the PNGs can be regenerated exactly (all "random" detail uses a fixed seed).
//
// Usage: veilpane-draw-assets RESDIR (writes RESDIR/png and RESDIR/icons)

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Small cairo helpers

struct Rgb {
    double r, g, b;
};

constexpr Rgb hex(std::uint32_t v) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

constexpr Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void set(cairo_t* cr, Rgb c, double a = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

void stop(cairo_pattern_t* p, double off, Rgb c, double a = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, off, c.r, c.g, c.b, a);
}

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternFree {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternFree>;

// Pixels per unit of the pictures' own sizes: 1 for the base set, 2 for scaled desktops.
// Everything below draws in units; only the surfaces and the blur know pixels.
int g_scale = 1;

Surface make_surface(cairo_format_t format, int w, int h) {
    Surface s{cairo_image_surface_create(format, w * g_scale, h * g_scale)};
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create image surface");
    cairo_surface_set_device_scale(s.get(), g_scale, g_scale);
    return s;
}

Context make_context(cairo_surface_t* s) {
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

Pattern linear(double x0, double y0, double x1, double y1) {
    return Pattern{cairo_pattern_create_linear(x0, y0, x1, y1)};
}

Pattern radial(double cx, double cy, double r0, double r1) {
    return Pattern{cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1)};
}

void use(cairo_t* cr, const Pattern& p) {
    cairo_set_source(cr, p.get());
}

void write_png(cairo_surface_t* s, const std::filesystem::path& path) {
    cairo_surface_flush(s);
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string());
}

// Linear congruential generator: tiny, and identical on every platform.
struct Rng {
    std::uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    double range(double a, double b) { return a + (b - a) * next(); }
};

// Separable box blur over an A8 surface; three passes approximate a gaussian.
void blur_a8(cairo_surface_t* s, int radius, int passes) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);

    std::vector<double> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = data[y * stride + x];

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
        run(h, w, [&](int y, int x) -> double& { return px[static_cast<size_t>(y) * w + x]; });
        run(w, h, [&](int x, int y) -> double& { return px[static_cast<size_t>(y) * w + x]; });
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data[y * stride + x] = static_cast<unsigned char>(
                std::clamp(std::lround(px[static_cast<size_t>(y) * w + x]), 0L, 255L));
    cairo_surface_mark_dirty(s);
}

// Blurred coverage of whatever `shape` fills, ready to be used as a mask.
Surface soft_mask(int w, int h, double grow, int radius, int passes,
                  const std::function<void(cairo_t*)>& shape) {
    Surface m = make_surface(CAIRO_FORMAT_A8, w, h);
    Context cr = make_context(m.get());
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr.get(), grow * 2);
    shape(cr.get());
    if (radius > 0)
        blur_a8(m.get(), radius * g_scale, passes);
    return m;
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// Fills the band between two rectangles grown by `inner` and `outer` pixels.
void ring(cairo_t* cr, double x0, double y0, double x1, double y1, double inner, double outer) {
    cairo_new_path(cr);
    cairo_rectangle(cr, x0 - outer, y0 - outer, x1 - x0 + 2 * outer, y1 - y0 + 2 * outer);
    cairo_rectangle(cr, x0 - inner, y0 - inner, x1 - x0 + 2 * inner, y1 - y0 + 2 * inner);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Burnished gold: alternating light and dark bands read as polished metal.
Pattern gold(double x0, double y0, double x1, double y1) {
    Pattern p = linear(x0, y0, x1, y1);
    stop(p.get(), 0.00, hex(0x7a5620));
    stop(p.get(), 0.22, hex(0xf3dc98));
    stop(p.get(), 0.45, hex(0xb8893e));
    stop(p.get(), 0.68, hex(0xf6e2a4));
    stop(p.get(), 0.85, hex(0xa67a34));
    stop(p.get(), 1.00, hex(0x6e4c1c));
    return p;
}

void select_font(cairo_t* cr, const char* family, double size, bool bold = true,
                 bool italic = false) {
    cairo_select_font_face(cr, family, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Adds `text` to the path centred on cx, with extra tracking between letters.
void text_path_centered(cairo_t* cr, std::string_view text, double cx, double baseline,
                        double tracking = 0.0) {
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
    total += tracking * (glyphs.size() > 0 ? glyphs.size() - 1 : 0);
    double x = cx - total / 2;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        cairo_move_to(cr, x, baseline);
        cairo_text_path(cr, glyphs[i].c_str());
        x += adv[i] + tracking;
    }
}

// Four-pointed sparkle.
void sparkle_path(cairo_t* cr, double cx, double cy, double r, double waist = 0.18) {
    const double w = r * waist;
    cairo_move_to(cr, cx, cy - r);
    cairo_curve_to(cr, cx + w, cy - w, cx + w, cy - w, cx + r, cy);
    cairo_curve_to(cr, cx + w, cy + w, cx + w, cy + w, cx, cy + r);
    cairo_curve_to(cr, cx - w, cy + w, cx - w, cy + w, cx - r, cy);
    cairo_curve_to(cr, cx - w, cy - w, cx - w, cy - w, cx, cy - r);
    cairo_close_path(cr);
}

// A cut gem in a gold setting.
void gem(cairo_t* cr, double cx, double cy, double r, Rgb color) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r + std::max(1.5, r * 0.35), 0, 2 * kPi);
    Pattern g = gold(cx - r, cy - r, cx + r, cy + r);
    use(cr, g);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r + 0.5, 0, 2 * kPi);
    set(cr, hex(0x1a1008), 0.8);
    cairo_fill(cr);
    Pattern p{cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.05, cx, cy, r)};
    stop(p.get(), 0.0, mix(color, hex(0xffffff), 0.85));
    stop(p.get(), 0.35, mix(color, hex(0xffffff), 0.2));
    stop(p.get(), 0.8, color);
    stop(p.get(), 1.0, mix(color, hex(0x000000), 0.55));
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    use(cr, p);
    cairo_fill(cr);
}

// Heraldic shield outline with its top edge at `top`.
void shield_path(cairo_t* cr, double cx, double top, double w, double h) {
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

// Crescent moon opening to the right; cut out in a group so it works on any
// background.
void crescent(cairo_t* cr, double cx, double cy, double r, const Pattern& fill) {
    cairo_push_group(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    use(cr, fill);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, cx + r * 0.42, cy - r * 0.18, r * 0.84, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

// The same crescent as one path, for vector output, where a cleared group would
// become a picture.
void crescent_shape(cairo_t* cr, double cx, double cy, double r, const Pattern& fill) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_clip(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + r * 0.42, cy - r * 0.18, r * 0.84, 0, 2 * kPi);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    use(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// The skin

namespace skin {

constexpr int W = 1348, H = 682;

// Outline: a pointed arch over the artwork on the left, a flat-topped panel
// on the right, joined by a soft step along the bottom.
constexpr double L = 44, R = 1304, T = 80;
constexpr double ArtR = 552;             // right edge of the artwork
constexpr double ArtCx = (L + ArtR) / 2; // 298
constexpr double PeakY = 34;
constexpr double BottomArt = 636, BottomPanel = 608;
constexpr double Corner = 26;

// Login browser area (right/bottom exclusive).
constexpr double BX0 = 585, BY0 = 169, BX1 = 1125, BY1 = 529;

// Header bar holding the window buttons. Its fill is flat so the close strip,
// which has no alpha channel, can match it exactly.
constexpr std::uint32_t kBarColor = 0x241c38;
constexpr double BarY0 = 82, BarY1 = 140;

constexpr double MedallionY = BottomArt - 2, MedallionR = 22;

void outline_path(cairo_t* cr) {
    cairo_new_sub_path(cr);
    cairo_move_to(cr, L, T + 22);
    cairo_curve_to(cr, L, T - 2, L + 14, T - 12, L + 40, T - 19);
    cairo_curve_to(cr, L + 120, T - 40, ArtCx - 64, T - 40, ArtCx, PeakY);
    cairo_curve_to(cr, ArtCx + 64, T - 40, ArtR - 120, T - 40, ArtR - 40, T - 19);
    cairo_curve_to(cr, ArtR - 18, T - 13, ArtR - 6, T - 2, ArtR + 12, T);
    cairo_line_to(cr, R - Corner, T);
    cairo_arc(cr, R - Corner, T + Corner, Corner, -kPi / 2, 0);
    cairo_line_to(cr, R, BottomPanel - Corner);
    cairo_arc(cr, R - Corner, BottomPanel - Corner, Corner, 0, kPi / 2);
    cairo_line_to(cr, ArtR + 70, BottomPanel);
    cairo_curve_to(cr, ArtR + 36, BottomPanel, ArtR + 30, BottomArt, ArtR - 6, BottomArt);
    cairo_line_to(cr, L + Corner, BottomArt);
    cairo_arc(cr, L + Corner, BottomArt - Corner, Corner, kPi / 2, kPi);
    cairo_close_path(cr);
}

void finial_path(cairo_t* cr) {
    // Spear tip crowning the arch.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, ArtCx, 12);
    cairo_curve_to(cr, ArtCx + 3, 20, ArtCx + 7, 25, ArtCx + 7, 29);
    cairo_curve_to(cr, ArtCx + 7, 33, ArtCx + 3, 36, ArtCx, 40);
    cairo_curve_to(cr, ArtCx - 3, 36, ArtCx - 7, 33, ArtCx - 7, 29);
    cairo_curve_to(cr, ArtCx - 7, 25, ArtCx - 3, 20, ArtCx, 12);
    cairo_close_path(cr);
}

void silhouette_path(cairo_t* cr) {
    outline_path(cr);
    finial_path(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, ArtCx, MedallionY, MedallionR + 3, 0, 2 * kPi);
}

// Ridge line by midpoint displacement; `n_log2` sets the detail.
std::vector<double> ridge(Rng& rng, int n_log2, double base, double amp, double rough) {
    const int n = 1 << n_log2;
    std::vector<double> h(n + 1);
    h[0] = base + rng.range(-amp, amp) * 0.5;
    h[n] = base + rng.range(-amp, amp) * 0.5;
    double a = amp;
    for (int step = n; step > 1; step /= 2) {
        for (int i = 0; i < n; i += step) {
            const int mid = i + step / 2;
            h[mid] = (h[i] + h[i + step]) / 2 + rng.range(-a, a);
        }
        a *= rough;
    }
    return h;
}

void ridge_path(cairo_t* cr, const std::vector<double>& h, double x0, double x1, double bottom) {
    const int n = static_cast<int>(h.size()) - 1;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, bottom);
    for (int i = 0; i <= n; ++i)
        cairo_line_to(cr, x0 + (x1 - x0) * i / n, h[i]);
    cairo_line_to(cr, x1, bottom);
    cairo_close_path(cr);
}

void pine(cairo_t* cr, double x, double base, double height) {
    const double w = height * 0.36;
    for (int tier = 0; tier < 3; ++tier) {
        const double top = base - height + tier * height * 0.26;
        const double bot = base - height * (0.45 - tier * 0.2);
        const double hw = w * (0.55 + tier * 0.25);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x + hw, bot);
        cairo_line_to(cr, x - hw, bot);
        cairo_close_path(cr);
    }
    cairo_rectangle(cr, x - height * 0.03, base - height * 0.2, height * 0.06, height * 0.22);
}

void castle_path(cairo_t* cr, double dx, double dy) {
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    // Crag
    cairo_move_to(cr, 318, 470);
    cairo_line_to(cr, 344, 440);
    cairo_line_to(cr, 356, 428);
    cairo_line_to(cr, 372, 410);
    cairo_line_to(cr, 384, 398);
    cairo_line_to(cr, 402, 388);
    cairo_line_to(cr, 500, 386);
    cairo_line_to(cr, 512, 398);
    cairo_line_to(cr, 522, 414);
    cairo_line_to(cr, 540, 440);
    cairo_line_to(cr, 552, 470);
    cairo_close_path(cr);
    // Curtain wall with merlons
    cairo_rectangle(cr, 396, 352, 108, 40);
    for (double x = 396; x < 504; x += 10)
        cairo_rectangle(cr, x, 345, 6, 8);
    // Left tower and roof
    cairo_rectangle(cr, 392, 300, 22, 92);
    cairo_move_to(cr, 388, 302);
    cairo_line_to(cr, 418, 302);
    cairo_line_to(cr, 403, 258);
    cairo_close_path(cr);
    // Keep
    cairo_rectangle(cr, 428, 270, 44, 86);
    for (double x = 428; x < 472; x += 9)
        cairo_rectangle(cr, x, 264, 5, 7);
    // Keep's tall spire tower
    cairo_rectangle(cr, 442, 222, 16, 50);
    cairo_move_to(cr, 438, 224);
    cairo_line_to(cr, 462, 224);
    cairo_line_to(cr, 450, 168);
    cairo_close_path(cr);
    cairo_rectangle(cr, 449.3, 150, 1.4, 20);
    cairo_move_to(cr, 450.7, 151);
    cairo_curve_to(cr, 457, 149, 461, 156, 468, 153);
    cairo_line_to(cr, 466, 157);
    cairo_line_to(cr, 468, 161);
    cairo_curve_to(cr, 461, 164, 457, 157, 450.7, 159);
    cairo_close_path(cr);
    // Right tower and roof
    cairo_rectangle(cr, 484, 312, 20, 80);
    cairo_move_to(cr, 480, 314);
    cairo_line_to(cr, 508, 314);
    cairo_line_to(cr, 494, 276);
    cairo_close_path(cr);
    // Small turret on the keep's shoulder
    cairo_rectangle(cr, 468, 290, 10, 30);
    cairo_move_to(cr, 466, 292);
    cairo_line_to(cr, 480, 292);
    cairo_line_to(cr, 473, 274);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void draw_sky(cairo_t* cr) {
    Pattern sky = linear(0, PeakY, 0, 470);
    stop(sky.get(), 0.00, hex(0x050718));
    stop(sky.get(), 0.35, hex(0x0f1640));
    stop(sky.get(), 0.62, hex(0x2a2462));
    stop(sky.get(), 0.82, hex(0x5a3a78));
    stop(sky.get(), 1.00, hex(0x9a5a7a));
    cairo_rectangle(cr, 0, 0, ArtR + 8, H);
    use(cr, sky);
    cairo_fill(cr);

    // Aurora veils: wide, faint elliptical washes.
    struct Veil {
        double cx, cy, rx, ry;
        Rgb c;
        double a;
    };
    const Veil veils[] = {
        {200, 210, 260, 70, hex(0x3fd0c0), 0.16},
        {360, 170, 220, 50, hex(0x7a6cff), 0.14},
        {120, 300, 200, 60, hex(0xd060b0), 0.10},
        {420, 300, 180, 60, hex(0x40a0ff), 0.10},
    };
    for (const auto& v : veils) {
        cairo_save(cr);
        cairo_translate(cr, v.cx, v.cy);
        cairo_scale(cr, v.rx, v.ry);
        Pattern p = radial(0, 0, 0, 1);
        stop(p.get(), 0, v.c, v.a);
        stop(p.get(), 1, v.c, 0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        use(cr, p);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    Rng rng{20240611u};
    for (int i = 0; i < 300; ++i) {
        const double x = rng.range(L, ArtR);
        const double y = PeakY + 300 * std::pow(rng.next(), 1.6);
        const double size = 0.35 + 1.1 * std::pow(rng.next(), 3);
        const double a = 0.25 + 0.75 * rng.next();
        const Rgb tint = mix(hex(0xffffff), rng.next() < 0.5 ? hex(0xa8c0ff) : hex(0xffe0b0), 0.4);
        cairo_arc(cr, x, y, size, 0, 2 * kPi);
        set(cr, tint, a);
        cairo_fill(cr);
    }
    // A handful of bright stars with glints.
    const double bright[][3] = {{92, 112, 7},  {240, 92, 9},  {352, 128, 6},
                                {510, 110, 8}, {188, 236, 5}, {60, 250, 6}};
    for (const auto& b : bright) {
        Pattern halo = radial(b[0], b[1], 0, b[2] * 2.2);
        stop(halo.get(), 0, hex(0xcfe0ff), 0.45);
        stop(halo.get(), 1, hex(0xcfe0ff), 0);
        cairo_arc(cr, b[0], b[1], b[2] * 2.2, 0, 2 * kPi);
        use(cr, halo);
        cairo_fill(cr);
        sparkle_path(cr, b[0], b[1], b[2], 0.1);
        set(cr, hex(0xffffff), 0.95);
        cairo_fill(cr);
    }
}

void draw_moon(cairo_t* cr) {
    const double mx = 150, my = 170, mr = 34;
    Pattern halo = radial(mx, my, mr * 0.8, mr * 5);
    stop(halo.get(), 0.0, hex(0xe8e0ff), 0.38);
    stop(halo.get(), 0.3, hex(0xa898ff), 0.12);
    stop(halo.get(), 1.0, hex(0x8070ff), 0.0);
    cairo_arc(cr, mx, my, mr * 5, 0, 2 * kPi);
    use(cr, halo);
    cairo_fill(cr);

    Pattern disk{cairo_pattern_create_radial(mx - 10, my - 12, 2, mx, my, mr)};
    stop(disk.get(), 0.0, hex(0xfffdf2));
    stop(disk.get(), 0.7, hex(0xeee6d0));
    stop(disk.get(), 1.0, hex(0xc8bfae));
    cairo_arc(cr, mx, my, mr, 0, 2 * kPi);
    use(cr, disk);
    cairo_fill(cr);
    const double craters[][3] = {{-10, -6, 7}, {9, 8, 9}, {12, -12, 4}, {-6, 15, 5}, {-18, 8, 3}};
    for (const auto& c : craters) {
        cairo_arc(cr, mx + c[0], my + c[1], c[2], 0, 2 * kPi);
        set(cr, hex(0xa89e90), 0.28);
        cairo_fill(cr);
    }
}

void draw_land(cairo_t* cr) {
    Rng rng{777u};
    const double x0 = L - 10, x1 = ArtR + 10;
    // Peaks shaped onto a random ridge so the skyline has a clear rhythm.
    auto peaks = [](std::vector<double>& h, std::initializer_list<std::array<double, 3>> list) {
        for (size_t i = 0; i < h.size(); ++i) {
            const double t = static_cast<double>(i) / (h.size() - 1);
            for (const auto& p : list)
                h[i] -= p[1] * std::max(0.0, 1 - std::abs(t - p[0]) / p[2]);
        }
    };
    // Distant range, pale with haze.
    {
        auto h = ridge(rng, 7, 318, 18, 0.55);
        peaks(h, {{0.12, 70, 0.16}, {0.36, 120, 0.2}, {0.62, 60, 0.14}, {0.88, 95, 0.17}});
        ridge_path(cr, h, x0, x1, H);
        Pattern p = linear(0, 190, 0, 360);
        stop(p.get(), 0, hex(0x6e64b0));
        stop(p.get(), 1, hex(0x3a3274));
        use(cr, p);
        cairo_fill(cr);
        // Moonlit crest line.
        cairo_move_to(cr, x0, h[0]);
        for (size_t i = 1; i < h.size(); ++i)
            cairo_line_to(cr, x0 + (x1 - x0) * i / (h.size() - 1), h[i]);
        cairo_set_line_width(cr, 1.2);
        set(cr, hex(0xd8d0ff), 0.45);
        cairo_stroke(cr);
    }
    // Haze over the distant range
    {
        Pattern p = linear(0, 250, 0, 360);
        stop(p.get(), 0, hex(0x9a80c0), 0);
        stop(p.get(), 1, hex(0x9a80c0), 0.35);
        cairo_rectangle(cr, 0, 250, ArtR + 8, 110);
        use(cr, p);
        cairo_fill(cr);
    }
    // Nearer range
    {
        auto h = ridge(rng, 7, 362, 24, 0.55);
        peaks(h, {{0.05, 50, 0.12}, {0.24, 80, 0.15}, {0.5, 30, 0.12}});
        ridge_path(cr, h, x0, x1, H);
        Pattern p = linear(0, 270, 0, 420);
        stop(p.get(), 0, hex(0x3e3678));
        stop(p.get(), 1, hex(0x221d4c));
        use(cr, p);
        cairo_fill(cr);
        cairo_move_to(cr, x0, h[0]);
        for (size_t i = 1; i < h.size(); ++i)
            cairo_line_to(cr, x0 + (x1 - x0) * i / (h.size() - 1), h[i]);
        cairo_set_line_width(cr, 1);
        set(cr, hex(0xb8b0f0), 0.35);
        cairo_stroke(cr);
    }
    // Mist
    {
        Pattern p = linear(0, 340, 0, 420);
        stop(p.get(), 0, hex(0xb090c8), 0);
        stop(p.get(), 0.6, hex(0xb090c8), 0.28);
        stop(p.get(), 1, hex(0xb090c8), 0);
        cairo_rectangle(cr, 0, 340, ArtR + 8, 80);
        use(cr, p);
        cairo_fill(cr);
    }
    // Middle range
    {
        const auto h = ridge(rng, 6, 410, 26, 0.5);
        ridge_path(cr, h, x0, x1, H);
        Pattern p = linear(0, 360, 0, 460);
        stop(p.get(), 0, hex(0x2e2858));
        stop(p.get(), 1, hex(0x17142f));
        use(cr, p);
        cairo_fill(cr);
    }
    // Castle on its crag, rim-lit from the moon's side.
    castle_path(cr, -1.2, -1.2);
    set(cr, hex(0x7a74c0), 0.9);
    cairo_fill(cr);
    castle_path(cr, 0, 0);
    set(cr, hex(0x0d0b1e));
    cairo_fill(cr);
    const double windows[][2] = {{401, 318}, {401, 340}, {446, 290}, {458, 290}, {450, 238},
                                 {446, 316}, {458, 316}, {492, 330}, {492, 352}, {472, 302},
                                 {416, 366}, {436, 366}, {474, 366}};
    for (const auto& w : windows) {
        Pattern glow = radial(w[0] + 1.5, w[1] + 3, 0, 12);
        stop(glow.get(), 0, hex(0xffb050), 0.45);
        stop(glow.get(), 1, hex(0xffb050), 0);
        cairo_arc(cr, w[0] + 1.5, w[1] + 3, 12, 0, 2 * kPi);
        use(cr, glow);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, w[0] + 1.5, w[1] + 1.5, 1.5, kPi, 2 * kPi);
        cairo_line_to(cr, w[0] + 3, w[1] + 6);
        cairo_line_to(cr, w[0], w[1] + 6);
        cairo_close_path(cr);
        set(cr, hex(0xffd890));
        cairo_fill(cr);
    }
    // Near mist
    {
        Pattern p = linear(0, 420, 0, 480);
        stop(p.get(), 0, hex(0x8a78b8), 0);
        stop(p.get(), 0.5, hex(0x8a78b8), 0.22);
        stop(p.get(), 1, hex(0x8a78b8), 0);
        cairo_rectangle(cr, 0, 420, ArtR + 8, 60);
        use(cr, p);
        cairo_fill(cr);
    }
    // Foreground hills with pines.
    {
        const auto h = ridge(rng, 6, 468, 14, 0.5);
        ridge_path(cr, h, L - 10, ArtR + 10, H);
        set(cr, hex(0x09081a));
        cairo_fill(cr);
        Rng trees{4242u};
        const int n = static_cast<int>(h.size()) - 1;
        for (double x = L; x < ArtR + 4; x += trees.range(7, 17)) {
            // Leave a clearing under the title's middle so it reads cleanly.
            if (x > 250 && x < 350 && trees.next() < 0.7)
                continue;
            const double t = (x - (L - 10)) / (ArtR - L + 20);
            const double ground = h[std::clamp(static_cast<int>(t * n), 0, n)] + 4;
            pine(cr, x, ground, trees.range(18, 42));
        }
        set(cr, hex(0x09081a));
        cairo_fill(cr);
    }
    // Deepen the bottom so the title stands out.
    Pattern p = linear(0, 470, 0, BottomArt);
    stop(p.get(), 0, hex(0x050410), 0);
    stop(p.get(), 0.4, hex(0x050410), 0.7);
    stop(p.get(), 1, hex(0x050410), 1);
    cairo_rectangle(cr, 0, 470, ArtR + 8, H - 470);
    use(cr, p);
    cairo_fill(cr);
}

void draw_title(cairo_t* cr) {
    const double baseline = 542;
    select_font(cr, "P052", 88);

    // Soft golden aura: the glyph outlines stroked wide and faint.
    text_path_centered(cr, "Orlandel", ArtCx, baseline, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int i = 0; i < 7; ++i) {
        cairo_set_line_width(cr, 30 - i * 4);
        set(cr, hex(0xffb040), 0.05);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);

    // Dark bevel underneath, then the gold face.
    cairo_save(cr);
    cairo_translate(cr, 0, 3);
    text_path_centered(cr, "Orlandel", ArtCx, baseline, 2);
    set(cr, hex(0x1a0c02), 0.9);
    cairo_fill(cr);
    cairo_restore(cr);

    text_path_centered(cr, "Orlandel", ArtCx, baseline, 2);
    Pattern face = linear(0, baseline - 64, 0, baseline + 18);
    stop(face.get(), 0.00, hex(0xfff8da));
    stop(face.get(), 0.40, hex(0xf4d27a));
    stop(face.get(), 0.55, hex(0xc08a30));
    stop(face.get(), 0.75, hex(0xe8bc60));
    stop(face.get(), 1.00, hex(0x7a4e14));
    use(cr, face);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.4);
    set(cr, hex(0x3a2006), 0.9);
    cairo_stroke(cr);

    // Subtitle with flourishes either side.
    select_font(cr, "P052", 15, false);
    text_path_centered(cr, "THE VEILED REALM", ArtCx, baseline + 34, 4.5);
    set(cr, hex(0xd8c08a));
    cairo_fill(cr);
    for (int side : {-1, 1}) {
        const double x0 = ArtCx + side * 136, x1 = ArtCx + side * 226;
        Pattern p = linear(x0, 0, x1, 0);
        stop(p.get(), 0, hex(0xd8b870), 0.95);
        stop(p.get(), 1, hex(0xd8b870), 0);
        cairo_move_to(cr, x0, baseline + 29);
        cairo_curve_to(cr, x0 + side * 30, baseline + 25, x0 + side * 55, baseline + 32, x1,
                       baseline + 28);
        cairo_set_line_width(cr, 1.4);
        use(cr, p);
        cairo_stroke(cr);
        cairo_new_path(cr);
        sparkle_path(cr, ArtCx + side * 128, baseline + 29, 4.5, 0.2);
        set(cr, hex(0xf0d890));
        cairo_fill(cr);
    }

    // Drifting motes of light around the title.
    Rng rng{31337u};
    for (int i = 0; i < 40; ++i) {
        const double x = rng.range(L + 20, ArtR - 20);
        const double y = rng.range(420, 620);
        const double r = rng.range(0.6, 2.0);
        // Keep the letters themselves clean.
        if (x > ArtCx - 200 && x < ArtCx + 200 && y > baseline - 70 && y < baseline + 44)
            continue;
        Pattern g = radial(x, y, 0, r * 4);
        stop(g.get(), 0, hex(0xffe0a0), 0.55);
        stop(g.get(), 1, hex(0xffc060), 0);
        cairo_arc(cr, x, y, r * 4, 0, 2 * kPi);
        use(cr, g);
        cairo_fill(cr);
        cairo_arc(cr, x, y, r * 0.6, 0, 2 * kPi);
        set(cr, hex(0xfff4d0), 0.9);
        cairo_fill(cr);
    }
}

void draw_art(cairo_t* cr) {
    draw_sky(cr);
    draw_moon(cr);
    draw_land(cr);
    draw_title(cr);
    // Gentle vignette around the artwork.
    cairo_save(cr);
    cairo_translate(cr, ArtCx, 340);
    cairo_scale(cr, 330, 380);
    Pattern v = radial(0, 0, 0.55, 1.05);
    stop(v.get(), 0, hex(0x000000), 0);
    stop(v.get(), 1, hex(0x000000), 0.55);
    cairo_rectangle(cr, -2, -2, 4, 4);
    use(cr, v);
    cairo_fill(cr);
    cairo_restore(cr);
}

void draw_panel_background(cairo_t* cr) {
    cairo_rectangle(cr, ArtR, 0, W - ArtR, H);
    Pattern bg = linear(0, T, 0, BottomPanel);
    stop(bg.get(), 0, hex(0x17142a));
    stop(bg.get(), 1, hex(0x0c0a17));
    use(cr, bg);
    cairo_fill(cr);

    // Faint damask lattice.
    cairo_save(cr);
    cairo_rectangle(cr, ArtR, 0, W - ArtR, H);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    for (double d = -H; d < W; d += 26) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + H, H);
        cairo_move_to(cr, d + H, 0);
        cairo_line_to(cr, d, H);
    }
    set(cr, hex(0xc8a060), 0.035);
    cairo_stroke(cr);
    // Light pooling behind the login panel.
    cairo_translate(cr, (BX0 + BX1) / 2, (BY0 + BY1) / 2);
    cairo_scale(cr, 460, 330);
    Pattern light = radial(0, 0, 0, 1);
    stop(light.get(), 0, hex(0x6a50b0), 0.22);
    stop(light.get(), 1, hex(0x6a50b0), 0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    use(cr, light);
    cairo_fill(cr);
    cairo_restore(cr);
}

void draw_bar(cairo_t* cr) {
    const Rgb bar = hex(kBarColor);
    cairo_rectangle(cr, ArtR, BarY0 - 4, R - ArtR + 4, BarY1 - BarY0 + 4);
    set(cr, bar);
    cairo_fill(cr);
    // Bevel shading kept to the bar's edges; the middle band where the
    // buttons sit stays one flat colour.
    Pattern top = linear(0, BarY0, 0, BarY0 + 12);
    stop(top.get(), 0, hex(0xffffff), 0.10);
    stop(top.get(), 1, hex(0xffffff), 0);
    cairo_rectangle(cr, ArtR, BarY0, R - ArtR, 12);
    use(cr, top);
    cairo_fill(cr);
    Pattern bot = linear(0, BarY1 - 10, 0, BarY1);
    stop(bot.get(), 0, hex(0x000000), 0);
    stop(bot.get(), 1, hex(0x000000), 0.35);
    cairo_rectangle(cr, ArtR, BarY1 - 10, R - ArtR, 10);
    use(cr, bot);
    cairo_fill(cr);

    // Gold rule under the bar, and its shadow on the panel.
    Pattern rule = gold(0, BarY1, 0, BarY1 + 3);
    cairo_rectangle(cr, ArtR, BarY1, R - ArtR, 3);
    use(cr, rule);
    cairo_fill(cr);
    Pattern shade = linear(0, BarY1 + 3, 0, BarY1 + 16);
    stop(shade.get(), 0, hex(0x000000), 0.55);
    stop(shade.get(), 1, hex(0x000000), 0);
    cairo_rectangle(cr, ArtR, BarY1 + 3, R - ArtR, 13);
    use(cr, shade);
    cairo_fill(cr);

    // Caption
    const double cy = (BarY0 + BarY1) / 2;
    gem(cr, 586, cy, 5, hex(0x8a5cff));
    select_font(cr, "P052", 15);
    const char* caption = "ACCOUNT SIGN-IN";
    const double tracking = 3;
    cairo_text_extents_t ext;
    cairo_text_extents(cr, caption, &ext);
    const double text_w = ext.x_advance + tracking * (std::string_view{caption}.size() - 1);
    const double text_x = 606;
    text_path_centered(cr, caption, text_x + text_w / 2, cy + 5.5, tracking);
    Pattern cap = linear(0, cy - 8, 0, cy + 6);
    stop(cap.get(), 0, hex(0xfbe7b0));
    stop(cap.get(), 1, hex(0xc49a50));
    use(cr, cap);
    cairo_fill(cr);
    // Tapering rule leading to the button group.
    const double rule_x = text_x + text_w + 22;
    Pattern line = linear(rule_x, 0, 1130, 0);
    stop(line.get(), 0, hex(0xd0aa60), 0.8);
    stop(line.get(), 1, hex(0xd0aa60), 0.05);
    cairo_move_to(cr, rule_x, cy + 0.5);
    cairo_line_to(cr, 1130, cy + 0.5);
    cairo_set_line_width(cr, 1);
    use(cr, line);
    cairo_stroke(cr);
    sparkle_path(cr, rule_x - 4, cy + 0.5, 5, 0.2);
    set(cr, hex(0xf0d890));
    cairo_fill(cr);
    // Separator in front of the buttons.
    Pattern sep = gold(0, BarY0 + 10, 0, BarY1 - 10);
    cairo_rectangle(cr, 1139, BarY0 + 12, 2, BarY1 - BarY0 - 24);
    use(cr, sep);
    cairo_fill(cr);
}

// Ornament for the frame's top-left corner in coordinates where the browser's
// corner is the origin and the frame lies at negative x/y; the other corners
// reuse it mirrored.
void frame_corner(cairo_t* cr) {
    // Scrolls running along both edges.
    for (int axis = 0; axis < 2; ++axis) {
        cairo_save(cr);
        if (axis == 1) {
            // Reflect across the diagonal to run down the left edge.
            cairo_matrix_t m{0, 1, 1, 0, 0, 0};
            cairo_transform(cr, &m);
        }
        cairo_move_to(cr, 10, -18);
        cairo_curve_to(cr, 24, -26, 34, -14, 48, -18);
        cairo_curve_to(cr, 58, -21, 66, -17, 74, -17);
        cairo_set_line_width(cr, 1.6);
        Pattern g = gold(0, -26, 0, -12);
        use(cr, g);
        cairo_stroke(cr);
        cairo_arc(cr, 48, -18, 2.2, 0, 2 * kPi);
        cairo_arc(cr, 76, -17, 1.6, 0, 2 * kPi);
        set(cr, hex(0xf0d890));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // Diamond boss with a gem.
    cairo_move_to(cr, -13, -27);
    cairo_line_to(cr, 1, -13);
    cairo_line_to(cr, -13, 1);
    cairo_line_to(cr, -27, -13);
    cairo_close_path(cr);
    Pattern g = gold(-27, -27, 1, 1);
    use(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    set(cr, hex(0x2a1806));
    cairo_stroke(cr);
    gem(cr, -13, -13, 5, hex(0x8a5cff));
}

void draw_frame(cairo_t* cr) {
    // Drop shadow, offset downwards.
    for (int i = 0; i < 10; ++i) {
        set(cr, hex(0x000000), 0.07);
        ring(cr, BX0, BY0 + 3, BX1, BY1 + 3, 13, 14 + i * 1.6);
    }

    // Everything that follows stays outside the browser's rectangle.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_rectangle(cr, BX0, BY0, BX1 - BX0, BY1 - BY0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    set(cr, hex(0x1a1006));
    ring(cr, BX0, BY0, BX1, BY1, 11, 13);

    Pattern band = gold(BX0 - 11, BY0 - 11, BX0 + 60, BY0 + 120);
    cairo_pattern_set_extend(band.get(), CAIRO_EXTEND_REFLECT);
    use(cr, band);
    ring(cr, BX0, BY0, BX1, BY1, 3, 11);
    // Bevel lines: bright outer lip, dark inner lip.
    set(cr, hex(0xfff0c0), 0.55);
    ring(cr, BX0, BY0, BX1, BY1, 10, 11);
    set(cr, hex(0x4a3010), 0.7);
    ring(cr, BX0, BY0, BX1, BY1, 3, 4.5);
    // Engraved groove along the middle of the band.
    set(cr, hex(0x5a3a12), 0.6);
    ring(cr, BX0, BY0, BX1, BY1, 6.5, 7.5);
    set(cr, hex(0x080610));
    ring(cr, BX0, BY0, BX1, BY1, 0, 3);

    const struct {
        double x, y, sx, sy;
    } corners[] = {{BX0, BY0, 1, 1}, {BX1, BY0, -1, 1}, {BX0, BY1, 1, -1}, {BX1, BY1, -1, -1}};
    for (const auto& c : corners) {
        cairo_save(cr);
        cairo_translate(cr, c.x, c.y);
        cairo_scale(cr, c.sx, c.sy);
        frame_corner(cr);
        cairo_restore(cr);
    }

    // Gems at the middle of each side.
    const double mx = (BX0 + BX1) / 2, my = (BY0 + BY1) / 2;
    const double mids[][3] = {
        {mx, BY0 - 7, 0}, {mx, BY1 + 7, 0}, {BX0 - 7, my, 1}, {BX1 + 7, my, 1}};
    for (const auto& m : mids) {
        cairo_save(cr);
        cairo_translate(cr, m[0], m[1]);
        if (m[2] != 0)
            cairo_rotate(cr, kPi / 2);
        cairo_move_to(cr, -22, 0);
        cairo_curve_to(cr, -12, -4, -8, -9, 0, -10);
        cairo_curve_to(cr, 8, -9, 12, -4, 22, 0);
        cairo_curve_to(cr, 12, 4, 8, 9, 0, 10);
        cairo_curve_to(cr, -8, 9, -12, 4, -22, 0);
        cairo_close_path(cr);
        Pattern g = gold(-10, -10, 10, 10);
        use(cr, g);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1);
        set(cr, hex(0x2a1806));
        cairo_stroke(cr);
        cairo_restore(cr);
        gem(cr, m[0], m[1], 4.5, hex(0xc02848));
    }
    cairo_restore(cr);

    // Dark well behind the browser (hidden once the page loads).
    Pattern well = linear(0, BY0, 0, BY1);
    stop(well.get(), 0, hex(0x0e0d1a));
    stop(well.get(), 1, hex(0x07060e));
    cairo_rectangle(cr, BX0, BY0, BX1 - BX0, BY1 - BY0);
    use(cr, well);
    cairo_fill(cr);
}

void draw_banner(cairo_t* cr) {
    const double cx = 1221, x0 = cx - 38, x1 = cx + 38, top = 156, bottom = 470;
    auto banner = [&](double inset) {
        cairo_new_path(cr);
        cairo_move_to(cr, x0 + inset, top);
        cairo_line_to(cr, x1 - inset, top);
        cairo_line_to(cr, x1 - inset, bottom - inset * 0.6);
        cairo_line_to(cr, cx, bottom - 34 - inset * 0.4);
        cairo_line_to(cr, x0 + inset, bottom - inset * 0.6);
        cairo_close_path(cr);
    };
    // Shadow
    cairo_save(cr);
    cairo_translate(cr, 4, 5);
    banner(0);
    set(cr, hex(0x000000), 0.45);
    cairo_fill(cr);
    cairo_restore(cr);

    banner(0);
    Pattern cloth = linear(x0, 0, x1, 0);
    stop(cloth.get(), 0.0, hex(0x4a0a18));
    stop(cloth.get(), 0.3, hex(0x8a1a2c));
    stop(cloth.get(), 0.55, hex(0x6a1222));
    stop(cloth.get(), 0.8, hex(0x8e1e30));
    stop(cloth.get(), 1.0, hex(0x3a0612));
    use(cr, cloth);
    cairo_fill(cr);
    banner(5);
    Pattern g = gold(x0, top, x1, bottom);
    cairo_set_line_width(cr, 2);
    use(cr, g);
    cairo_stroke(cr);

    // Crest: shield, crescent and stars.
    shield_path(cr, cx, 214, 46, 56);
    use(cr, g);
    cairo_fill(cr);
    shield_path(cr, cx, 218, 38, 48);
    Pattern field = linear(0, 218, 0, 266);
    stop(field.get(), 0, hex(0x1c2a6a));
    stop(field.get(), 1, hex(0x0a1030));
    use(cr, field);
    cairo_fill(cr);
    Pattern moon = linear(0, 226, 0, 256);
    stop(moon.get(), 0, hex(0xfff4c8));
    stop(moon.get(), 1, hex(0xd8b060));
    crescent(cr, cx - 2, 240, 12, moon);
    sparkle_path(cr, cx + 10, 232, 4, 0.2);
    set(cr, hex(0xfff0c0));
    cairo_fill(cr);

    // Embroidered pattern running down the cloth.
    for (int i = 0; i < 4; ++i) {
        const double y = 300 + i * 30;
        cairo_move_to(cr, cx, y - 8);
        cairo_line_to(cr, cx + 8, y);
        cairo_line_to(cr, cx, y + 8);
        cairo_line_to(cr, cx - 8, y);
        cairo_close_path(cr);
        cairo_set_line_width(cr, 1.4);
        use(cr, g);
        cairo_stroke(cr);
        cairo_arc(cr, cx, y, 2, 0, 2 * kPi);
        set(cr, hex(0xf0d890));
        cairo_fill(cr);
    }
    // Tassel at the tip
    cairo_arc(cr, cx, bottom - 31, 4, 0, 2 * kPi);
    use(cr, g);
    cairo_fill(cr);
    for (int i = -3; i <= 3; ++i) {
        cairo_move_to(cr, cx, bottom - 28);
        cairo_line_to(cr, cx + i * 1.6, bottom - 12);
    }
    cairo_set_line_width(cr, 1);
    set(cr, hex(0xe0c070));
    cairo_stroke(cr);

    // Rod it hangs from.
    Pattern rod = gold(0, top - 7, 0, top + 1);
    cairo_rectangle(cr, x0 - 10, top - 6, x1 - x0 + 20, 6);
    use(cr, rod);
    cairo_fill(cr);
    for (double x : {x0 - 12, x1 + 12}) {
        cairo_arc(cr, x, top - 3, 5, 0, 2 * kPi);
        Pattern k = gold(x - 5, top - 8, x + 5, top + 2);
        use(cr, k);
        cairo_fill(cr);
    }
    // Cords up to the bar.
    cairo_move_to(cr, x0 - 6, top - 6);
    cairo_line_to(cr, cx, BarY1 + 3);
    cairo_line_to(cr, x1 + 6, top - 6);
    cairo_set_line_width(cr, 1.2);
    set(cr, hex(0xc8a060), 0.9);
    cairo_stroke(cr);
}

void draw_footer(cairo_t* cr) {
    const double cx = (BX0 + BX1) / 2, y = 570;
    for (int side : {-1, 1}) {
        Pattern p = linear(cx + side * 14, 0, cx + side * 240, 0);
        stop(p.get(), 0, hex(0xd0aa60), 0.9);
        stop(p.get(), 1, hex(0xd0aa60), 0);
        cairo_move_to(cr, cx + side * 14, y + 0.5);
        cairo_line_to(cr, cx + side * 240, y + 0.5);
        cairo_set_line_width(cr, 1);
        use(cr, p);
        cairo_stroke(cr);
    }
    sparkle_path(cr, cx, y + 0.5, 7, 0.2);
    set(cr, hex(0xf0d890));
    cairo_fill(cr);
    select_font(cr, "P052", 11.5, false);
    text_path_centered(cr, "SECURE SIGN-IN  \xc2\xb7  REALM SERVERS", cx, y + 22, 1.8);
    set(cr, hex(0x9a8ca8));
    cairo_fill(cr);
}

void draw_divider(cairo_t* cr) {
    // Gold pillar between artwork and panel.
    const double x = ArtR - 2, y0 = T - 2, y1 = BottomArt;
    Pattern p = gold(x - 3, 0, x + 4, 0);
    cairo_rectangle(cr, x - 3, y0, 7, y1 - y0);
    use(cr, p);
    cairo_fill(cr);
    cairo_rectangle(cr, x - 4, y0, 1, y1 - y0);
    cairo_rectangle(cr, x + 4, y0, 1, y1 - y0);
    set(cr, hex(0x140c04), 0.9);
    cairo_fill(cr);
    for (double y : {111.0, 349.0, 580.0})
        gem(cr, x + 0.5, y, 4, hex(0x8a5cff));
}

void draw_trim(cairo_t* cr) {
    // Inner shadow just inside the edge, then a gold lip on the edge itself.
    cairo_save(cr);
    outline_path(cr);
    cairo_clip_preserve(cr);
    cairo_set_line_width(cr, 12);
    set(cr, hex(0x000000), 0.45);
    cairo_stroke(cr);
    cairo_restore(cr);

    outline_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 3.5);
    Pattern g = gold(0, 0, 260, 360);
    cairo_pattern_set_extend(g.get(), CAIRO_EXTEND_REFLECT);
    use(cr, g);
    cairo_stroke(cr);

    // Finial on the arch's peak.
    finial_path(cr);
    Pattern f = gold(ArtCx - 7, 12, ArtCx + 7, 40);
    use(cr, f);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    set(cr, hex(0x2a1806));
    cairo_stroke(cr);
    gem(cr, ArtCx, 29, 3.2, hex(0x8a5cff));

    // Medallion set into the bottom edge of the artwork.
    cairo_arc(cr, ArtCx, MedallionY, MedallionR + 3, 0, 2 * kPi);
    set(cr, hex(0x1a1006));
    cairo_fill(cr);
    cairo_arc(cr, ArtCx, MedallionY, MedallionR + 1.5, 0, 2 * kPi);
    Pattern m = gold(ArtCx - MedallionR, MedallionY - MedallionR, ArtCx + MedallionR,
                     MedallionY + MedallionR);
    use(cr, m);
    cairo_fill(cr);
    cairo_arc(cr, ArtCx, MedallionY, MedallionR - 5, 0, 2 * kPi);
    Pattern in = radial(ArtCx, MedallionY - 3, 1, MedallionR - 5);
    stop(in.get(), 0, hex(0x2a3a8a));
    stop(in.get(), 1, hex(0x0a0e2a));
    use(cr, in);
    cairo_fill(cr);
    gem(cr, ArtCx, MedallionY, 7, hex(0x8a5cff));
}

Surface draw() {
    // Body: artwork and panel painted edge to edge, cut to the outline later.
    Surface body = make_surface(CAIRO_FORMAT_ARGB32, W, H);
    {
        Context c = make_context(body.get());
        cairo_t* cr = c.get();
        draw_art(cr);
        draw_panel_background(cr);
        draw_bar(cr);
        draw_frame(cr);
        draw_banner(cr);
        draw_footer(cr);
        draw_divider(cr);
    }

    Surface cut = soft_mask(W, H, 0, 0, 0, [](cairo_t* cr) {
        outline_path(cr);
        cairo_fill(cr);
    });
    auto glow_shape = [](cairo_t* cr) {
        silhouette_path(cr);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
    };
    Surface wide_glow = soft_mask(W, H, 3, 8, 3, glow_shape);
    Surface tight_glow = soft_mask(W, H, 1.5, 3, 2, glow_shape);

    Surface out = make_surface(CAIRO_FORMAT_ARGB32, W, H);
    Context c = make_context(out.get());
    cairo_t* cr = c.get();
    // Two-tone aura: a wide violet haze with a warmer rim close to the edge.
    set(cr, hex(0x7060ff), 0.85);
    cairo_mask_surface(cr, wide_glow.get(), 0, 0);
    set(cr, hex(0xffc870), 0.55);
    cairo_mask_surface(cr, tight_glow.get(), 0, 0);
    cairo_set_source_surface(cr, body.get(), 0, 0);
    cairo_mask_surface(cr, cut.get(), 0, 0);
    draw_trim(cr);
    return out;
}

} // namespace skin

// ---------------------------------------------------------------------------
// Button strips

enum class State { Normal, Hover, Pressed, Disabled };
constexpr State kStates[] = {State::Normal, State::Hover, State::Pressed, State::Disabled};

struct ButtonLook {
    Rgb top, bottom, border, glyph;
    double glyph_glow; // 0 = none
    double shift;      // pressed buttons sink by a pixel
};

void button_face(cairo_t* cr, double x, double y, double w, double h, double r,
                 const ButtonLook& look, bool pressed) {
    rounded_rect(cr, x, y, w, h, r);
    Pattern fill = linear(0, y, 0, y + h);
    stop(fill.get(), 0, look.top);
    stop(fill.get(), 1, look.bottom);
    use(cr, fill);
    cairo_fill(cr);
    // Inner highlight on raised buttons, inner shadow on pressed ones.
    cairo_save(cr);
    rounded_rect(cr, x, y, w, h, r);
    cairo_clip(cr);
    Pattern lip = linear(0, y, 0, y + h * 0.5);
    const Rgb lip_color = pressed ? hex(0x000000) : hex(0xffffff);
    stop(lip.get(), 0, lip_color, pressed ? 0.45 : 0.22);
    stop(lip.get(), 1, lip_color, 0);
    cairo_rectangle(cr, x, y, w, h * 0.5);
    use(cr, lip);
    cairo_fill(cr);
    cairo_restore(cr);
    rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r - 0.5);
    cairo_set_line_width(cr, 1.2);
    set(cr, look.border);
    cairo_stroke(cr);
}

// Draws each state into its own frame of a horizontal strip.
template <typename Paint>
Surface strip(cairo_format_t format, int frame_w, int frame_h, Paint paint) {
    Surface s = make_surface(format, frame_w * 4, frame_h);
    Context c = make_context(s.get());
    for (int i = 0; i < 4; ++i) {
        cairo_save(c.get());
        cairo_rectangle(c.get(), i * frame_w, 0, frame_w, frame_h);
        cairo_clip(c.get());
        cairo_translate(c.get(), i * frame_w, 0);
        paint(c.get(), kStates[i]);
        cairo_restore(c.get());
    }
    return s;
}

ButtonLook minimize_look(State s) {
    switch (s) {
    case State::Normal:
        return {hex(0x54447e), hex(0x2c2347), hex(0xb8944e), hex(0xeadcb6), 0, 0};
    case State::Hover:
        return {hex(0x9a82e0), hex(0x5a46a0), hex(0xffdc8a), hex(0xffffff), 1, 0};
    case State::Pressed:
        return {hex(0x120e20), hex(0x241c3c), hex(0x7a5e30), hex(0xb8a880), 0, 1};
    case State::Disabled:
        return {hex(0x58585c), hex(0x3e3e42), hex(0x707070), hex(0x8a8a8a), 0, 0};
    }
    return {};
}

ButtonLook close_look(State s) {
    switch (s) {
    case State::Normal:
        return {hex(0x6a2836), hex(0x3a121e), hex(0xb8944e), hex(0xeadcb6), 0, 0};
    case State::Hover:
        return {hex(0xf05a48), hex(0xa81c1c), hex(0xffdc8a), hex(0xffffff), 1, 0};
    case State::Pressed:
        return {hex(0x3a060a), hex(0x5e1016), hex(0x7a5e30), hex(0xc8a890), 0, 1};
    case State::Disabled:
        return {hex(0x58585c), hex(0x3e3e42), hex(0x707070), hex(0x8a8a8a), 0, 0};
    }
    return {};
}

void glyph_glow(cairo_t* cr, double cx, double cy, double r) {
    Pattern g = radial(cx, cy, 0, r);
    stop(g.get(), 0, hex(0xfff0c0), 0.55);
    stop(g.get(), 1, hex(0xfff0c0), 0);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    use(cr, g);
    cairo_fill(cr);
}

Surface draw_minimize() {
    constexpr int FW = 27, FH = 25;
    return strip(CAIRO_FORMAT_ARGB32, FW, FH, [](cairo_t* cr, State s) {
        const ButtonLook look = minimize_look(s);
        if (s == State::Hover) {
            // Outer halo on the one-pixel margin around the button.
            rounded_rect(cr, 0.5, 0.5, FW - 1, FH - 1, 7);
            set(cr, hex(0xffc860), 0.45);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        button_face(cr, 1.5, 1.5, FW - 3, FH - 3, 6, look, s == State::Pressed);
        const double d = look.shift;
        if (look.glyph_glow > 0)
            glyph_glow(cr, FW / 2.0, 16, 10);
        // Engraved shadow, then the bar itself.
        cairo_rectangle(cr, 8 + d, 16 + d, 11, 3);
        set(cr, hex(0x000000), s == State::Disabled ? 0.2 : 0.5);
        cairo_fill(cr);
        cairo_rectangle(cr, 8 + d, 15 + d, 11, 3);
        set(cr, look.glyph);
        cairo_fill(cr);
    });
}

Surface draw_close() {
    constexpr int FW = 22, FH = 25;
    return strip(CAIRO_FORMAT_RGB24, FW, FH, [](cairo_t* cr, State s) {
        // No alpha in this strip: the skin's bar colour stands in for it.
        set(cr, hex(skin::kBarColor));
        cairo_paint(cr);
        const ButtonLook look = close_look(s);
        if (s == State::Hover) {
            rounded_rect(cr, 0.5, 0.5, FW - 1, FH - 1, 6);
            set(cr, hex(0xff6040), 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        button_face(cr, 1.5, 1.5, FW - 3, FH - 3, 5, look, s == State::Pressed);
        const double cx = FW / 2.0 + look.shift, cy = FH / 2.0 + look.shift, a = 4.2;
        if (look.glyph_glow > 0)
            glyph_glow(cr, cx, cy, 10);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 2.4);
        for (double dy : {1.0, 0.0}) {
            cairo_move_to(cr, cx - a, cy - a + dy);
            cairo_line_to(cr, cx + a, cy + a + dy);
            cairo_move_to(cr, cx + a, cy - a + dy);
            cairo_line_to(cr, cx - a, cy + a + dy);
            if (dy > 0)
                set(cr, hex(0x000000), s == State::Disabled ? 0.2 : 0.5);
            else
                set(cr, look.glyph);
            cairo_stroke(cr);
        }
    });
}

// ---------------------------------------------------------------------------
// Application icon, designed on a 256 × 256 grid

// How much of the icon a size can show: small icons drop what would only blur.
struct IconDetail {
    double px; // design units per device pixel
    bool fine; // stars, engraved line, glow, gem
};

// Paints the icon on the design grid; `cr` maps the grid onto the target. A raster
// target brings its blurred shadow; a vector one gets shapes only.
void paint_icon(cairo_t* cr, const IconDetail& d, cairo_surface_t* shadow) {
    constexpr double cx = 128, top = 22, sw = 184, sh = 216;
    if (shadow) {
        set(cr, hex(0x000000), 0.6);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_mask_surface(cr, shadow, 0, 0);
        cairo_restore(cr);
    } else {
        // Soft edge from a few widening translucent strokes.
        shield_path(cr, cx, top + 6, sw, sh - 4);
        set(cr, hex(0x000000), 0.35);
        cairo_fill_preserve(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (double width : {12.0, 8.0, 4.0}) {
            cairo_set_line_width(cr, width);
            set(cr, hex(0x000000), 0.12);
            cairo_stroke_preserve(cr);
        }
        cairo_new_path(cr);
    }

    // Gold rim, dark edge, night-blue field; the rim stays visible at small sizes.
    const double rim = std::max(12.0, 1.5 * d.px);
    shield_path(cr, cx, top, sw, sh);
    Pattern rim_gold = gold(cx - sw / 2, top, cx + sw / 2, top + sh);
    use(cr, rim_gold);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, std::max(2.0, 0.5 * d.px));
    set(cr, hex(0x3a2208));
    cairo_stroke(cr);
    shield_path(cr, cx, top + rim - 1, sw - 2 * rim, sh - 2 * rim - 2);
    set(cr, hex(0x2a1806));
    cairo_fill(cr);
    shield_path(cr, cx, top + rim + 1, sw - 2 * rim - 4, sh - 2 * rim - 6);
    Pattern field{cairo_pattern_create_radial(cx, 100, 8, cx, 120, 130)};
    stop(field.get(), 0, hex(0x3a4ab0));
    stop(field.get(), 0.55, hex(0x18205e));
    stop(field.get(), 1, hex(0x080a24));
    use(cr, field);
    cairo_fill(cr);

    if (d.fine) {
        cairo_save(cr);
        shield_path(cr, cx, top + 13, sw - 28, sh - 30);
        cairo_clip(cr);
        Rng rng{99u};
        for (int i = 0; i < 60; ++i) {
            cairo_arc(cr, rng.range(40, 216), rng.range(30, 220), rng.range(0.5, 1.4), 0, 2 * kPi);
            set(cr, hex(0xdfe6ff), rng.range(0.3, 0.9));
            cairo_fill(cr);
        }
        // Inner engraved line following the rim.
        shield_path(cr, cx, top + 20, sw - 42, sh - 44);
        cairo_set_line_width(cr, 1.5);
        set(cr, hex(0xe0c070), 0.6);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    // The letter, glowing.
    select_font(cr, "P052", 150);
    text_path_centered(cr, "O", cx, 178);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (d.fine) {
        for (int i = 0; i < 6; ++i) {
            cairo_set_line_width(cr, 26 - i * 4);
            set(cr, hex(0xffb040), 0.07);
            cairo_stroke_preserve(cr);
        }
    }
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, 3);
    text_path_centered(cr, "O", cx, 178);
    set(cr, hex(0x140a02), 0.85);
    cairo_fill(cr);
    cairo_restore(cr);
    text_path_centered(cr, "O", cx, 178);
    Pattern face = linear(0, 70, 0, 182);
    stop(face.get(), 0.00, hex(0xfff8da));
    stop(face.get(), 0.40, hex(0xf4d27a));
    stop(face.get(), 0.55, hex(0xc08a30));
    stop(face.get(), 0.75, hex(0xe8bc60));
    stop(face.get(), 1.00, hex(0x7a4e14));
    use(cr, face);
    cairo_fill_preserve(cr);
    if (d.fine) {
        cairo_set_line_width(cr, 1.5);
        set(cr, hex(0x3a2006));
    } else {
        // A dark outline would eat a small letter: thicken it in gold instead.
        cairo_set_line_width(cr, 0.8 * d.px);
    }
    cairo_stroke(cr);

    // Crescent in the letter's heart and a star above it, where there is room for them.
    if (d.px <= 8) {
        Pattern moon = linear(0, 110, 0, 150);
        stop(moon.get(), 0, hex(0xffffff));
        stop(moon.get(), 1, hex(0xc8d0ff));
        if (shadow)
            crescent(cr, cx - 3, 128, 17, moon);
        else
            crescent_shape(cr, cx - 3, 128, 17, moon);
        sparkle_path(cr, cx + 11, 116, 6, 0.2);
        set(cr, hex(0xffffff));
        cairo_fill(cr);
    }

    if (d.fine)
        gem(cr, cx, top + 10, 6, hex(0x8a5cff));
}

// The icon drawn for `size` pixels square.
Surface draw_icon(int size) {
    const double scale = size / 256.0;
    const IconDetail detail{1 / scale, size >= 64};
    // The shadow is blurred in device pixels, so its softness keeps its look.
    Surface shadow =
        soft_mask(size, size, 0, std::max(1, int(std::lround(5 * scale))), 3, [scale](cairo_t* cr) {
            cairo_scale(cr, scale, scale);
            shield_path(cr, 128, 22 + 6, 184, 216 - 4);
            cairo_fill(cr);
        });
    Surface out = make_surface(CAIRO_FORMAT_ARGB32, size, size);
    Context c = make_context(out.get());
    cairo_scale(c.get(), scale, scale);
    paint_icon(c.get(), detail, shadow.get());
    return out;
}

void write_icon_svg(const std::filesystem::path& path) {
    Surface out{cairo_svg_surface_create(path.c_str(), 256, 256)};
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string());
    cairo_svg_surface_set_document_unit(out.get(), CAIRO_SVG_UNIT_PX);
    {
        Context c = make_context(out.get());
        paint_icon(c.get(), IconDetail{1, true}, nullptr);
    }
    cairo_surface_finish(out.get());
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESDIR\n", argc > 0 ? argv[0] : "veilpane-draw-assets");
        return 2;
    }
    try {
        const std::filesystem::path dir{argv[1]};
        std::filesystem::create_directories(dir / "png");
        write_png(skin::draw().get(), dir / "png/skin.png");
        write_png(draw_minimize().get(), dir / "png/minimize.png");
        write_png(draw_close().get(), dir / "png/close.png");
        write_png(draw_icon(256).get(), dir / "png/icon.png");
        std::filesystem::create_directories(dir / "icons");
        for (int size : {16, 32, 48, 64, 128})
            write_png(draw_icon(size).get(),
                      dir / "icons" / ("veilpane-" + std::to_string(size) + ".png"));
        write_icon_svg(dir / "icons/veilpane.svg");
        // The launcher's pictures at twice the pixels, for desktops scaled by 2; last, so
        // that nothing above changes. The window icon keeps one size: a window's icon
        // property cannot hold a larger one.
        g_scale = 2;
        write_png(skin::draw().get(), dir / "png/skin@2x.png");
        write_png(draw_minimize().get(), dir / "png/minimize@2x.png");
        write_png(draw_close().get(), dir / "png/close@2x.png");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veilpane-draw-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
