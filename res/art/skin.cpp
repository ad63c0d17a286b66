// The launcher's skin: a night landscape with the game's title under a pointed arch on
// the left, the sign-in panel with its gold frame on the right, in a glowing outline.
#include "res/art/skin.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace art {
namespace {

constexpr int kWidth = 1348, kHeight = 682;

// Outline: a pointed arch over the artwork on the left, a flat-topped panel
// on the right, joined by a soft step along the bottom.
constexpr double kLeft = 44, kRight = 1304, kTop = 80;
constexpr double kArtRight = 552;                      // right edge of the artwork
constexpr double kArtCentre = (kLeft + kArtRight) / 2; // 298
constexpr double kPeakY = 34;
constexpr double kArtBottom = 636, kPanelBottom = 608;
constexpr double kCorner = 26;

// Login browser area (right/bottom exclusive).
constexpr double kBrowserLeft = 585, kBrowserTop = 169, kBrowserRight = 1125, kBrowserBottom = 529;

// Header bar holding the window buttons (kBarColour).
constexpr double kBarTop = 82, kBarBottom = 140;

constexpr double kMedallionY = kArtBottom - 2, kMedallionRadius = 22;

void OutlinePath(cairo_t* cr) {
    cairo_new_sub_path(cr);
    cairo_move_to(cr, kLeft, kTop + 22);
    cairo_curve_to(cr, kLeft, kTop - 2, kLeft + 14, kTop - 12, kLeft + 40, kTop - 19);
    cairo_curve_to(cr, kLeft + 120, kTop - 40, kArtCentre - 64, kTop - 40, kArtCentre, kPeakY);
    cairo_curve_to(cr, kArtCentre + 64, kTop - 40, kArtRight - 120, kTop - 40, kArtRight - 40,
                   kTop - 19);
    cairo_curve_to(cr, kArtRight - 18, kTop - 13, kArtRight - 6, kTop - 2, kArtRight + 12, kTop);
    cairo_line_to(cr, kRight - kCorner, kTop);
    cairo_arc(cr, kRight - kCorner, kTop + kCorner, kCorner, -kPi / 2, 0);
    cairo_line_to(cr, kRight, kPanelBottom - kCorner);
    cairo_arc(cr, kRight - kCorner, kPanelBottom - kCorner, kCorner, 0, kPi / 2);
    cairo_line_to(cr, kArtRight + 70, kPanelBottom);
    cairo_curve_to(cr, kArtRight + 36, kPanelBottom, kArtRight + 30, kArtBottom, kArtRight - 6,
                   kArtBottom);
    cairo_line_to(cr, kLeft + kCorner, kArtBottom);
    cairo_arc(cr, kLeft + kCorner, kArtBottom - kCorner, kCorner, kPi / 2, kPi);
    cairo_close_path(cr);
}

void FinialPath(cairo_t* cr) {
    // Spear tip crowning the arch.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, kArtCentre, 12);
    cairo_curve_to(cr, kArtCentre + 3, 20, kArtCentre + 7, 25, kArtCentre + 7, 29);
    cairo_curve_to(cr, kArtCentre + 7, 33, kArtCentre + 3, 36, kArtCentre, 40);
    cairo_curve_to(cr, kArtCentre - 3, 36, kArtCentre - 7, 33, kArtCentre - 7, 29);
    cairo_curve_to(cr, kArtCentre - 7, 25, kArtCentre - 3, 20, kArtCentre, 12);
    cairo_close_path(cr);
}

void SilhouettePath(cairo_t* cr) {
    OutlinePath(cr);
    FinialPath(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, kArtCentre, kMedallionY, kMedallionRadius + 3, 0, 2 * kPi);
}

// Ridge line by midpoint displacement; `detailLog2` sets the detail.
std::vector<double> Ridge(Rng& rng, int detailLog2, double base, double amp, double rough) {
    const int n = 1 << detailLog2;
    std::vector<double> h(n + 1);
    h[0] = base + rng.Range(-amp, amp) * 0.5;
    h[n] = base + rng.Range(-amp, amp) * 0.5;
    double a = amp;
    for (int step = n; step > 1; step /= 2) {
        for (int i = 0; i < n; i += step) {
            const int mid = i + step / 2;
            h[mid] = (h[i] + h[i + step]) / 2 + rng.Range(-a, a);
        }
        a *= rough;
    }
    return h;
}

void RidgePath(cairo_t* cr, const std::vector<double>& h, double x0, double x1, double bottom) {
    const int n = static_cast<int>(h.size()) - 1;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, bottom);
    for (int i = 0; i <= n; ++i)
        cairo_line_to(cr, x0 + (x1 - x0) * i / n, h[i]);
    cairo_line_to(cr, x1, bottom);
    cairo_close_path(cr);
}

void Pine(cairo_t* cr, double x, double base, double height) {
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

void CastlePath(cairo_t* cr, double dx, double dy) {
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

void DrawSky(cairo_t* cr) {
    Pattern sky = Linear(0, kPeakY, 0, 470);
    AddStop(sky.get(), 0.00, Hex(0x050718));
    AddStop(sky.get(), 0.35, Hex(0x0f1640));
    AddStop(sky.get(), 0.62, Hex(0x2a2462));
    AddStop(sky.get(), 0.82, Hex(0x5a3a78));
    AddStop(sky.get(), 1.00, Hex(0x9a5a7a));
    cairo_rectangle(cr, 0, 0, kArtRight + 8, kHeight);
    Use(cr, sky);
    cairo_fill(cr);

    // Aurora veils: wide, faint elliptical washes.
    struct Veil {
        double cx, cy, rx, ry;
        Rgb c;
        double a;
    };
    const Veil veils[] = {
        {200, 210, 260, 70, Hex(0x3fd0c0), 0.16},
        {360, 170, 220, 50, Hex(0x7a6cff), 0.14},
        {120, 300, 200, 60, Hex(0xd060b0), 0.10},
        {420, 300, 180, 60, Hex(0x40a0ff), 0.10},
    };
    for (const auto& v : veils) {
        cairo_save(cr);
        cairo_translate(cr, v.cx, v.cy);
        cairo_scale(cr, v.rx, v.ry);
        Pattern p = Radial(0, 0, 0, 1);
        AddStop(p.get(), 0, v.c, v.a);
        AddStop(p.get(), 1, v.c, 0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        Use(cr, p);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    Rng rng{20240611u};
    for (int i = 0; i < 300; ++i) {
        const double x = rng.Range(kLeft, kArtRight);
        const double y = kPeakY + 300 * std::pow(rng.Next(), 1.6);
        const double size = 0.35 + 1.1 * std::pow(rng.Next(), 3);
        const double a = 0.25 + 0.75 * rng.Next();
        const Rgb tint = Mix(Hex(0xffffff), rng.Next() < 0.5 ? Hex(0xa8c0ff) : Hex(0xffe0b0), 0.4);
        cairo_arc(cr, x, y, size, 0, 2 * kPi);
        SetColour(cr, tint, a);
        cairo_fill(cr);
    }
    // A handful of bright stars with glints.
    const double bright[][3] = {{92, 112, 7},  {240, 92, 9},  {352, 128, 6},
                                {510, 110, 8}, {188, 236, 5}, {60, 250, 6}};
    for (const auto& b : bright) {
        Pattern halo = Radial(b[0], b[1], 0, b[2] * 2.2);
        AddStop(halo.get(), 0, Hex(0xcfe0ff), 0.45);
        AddStop(halo.get(), 1, Hex(0xcfe0ff), 0);
        cairo_arc(cr, b[0], b[1], b[2] * 2.2, 0, 2 * kPi);
        Use(cr, halo);
        cairo_fill(cr);
        SparklePath(cr, b[0], b[1], b[2], 0.1);
        SetColour(cr, Hex(0xffffff), 0.95);
        cairo_fill(cr);
    }
}

void DrawMoon(cairo_t* cr) {
    const double mx = 150, my = 170, mr = 34;
    Pattern halo = Radial(mx, my, mr * 0.8, mr * 5);
    AddStop(halo.get(), 0.0, Hex(0xe8e0ff), 0.38);
    AddStop(halo.get(), 0.3, Hex(0xa898ff), 0.12);
    AddStop(halo.get(), 1.0, Hex(0x8070ff), 0.0);
    cairo_arc(cr, mx, my, mr * 5, 0, 2 * kPi);
    Use(cr, halo);
    cairo_fill(cr);

    Pattern disk{cairo_pattern_create_radial(mx - 10, my - 12, 2, mx, my, mr)};
    AddStop(disk.get(), 0.0, Hex(0xfffdf2));
    AddStop(disk.get(), 0.7, Hex(0xeee6d0));
    AddStop(disk.get(), 1.0, Hex(0xc8bfae));
    cairo_arc(cr, mx, my, mr, 0, 2 * kPi);
    Use(cr, disk);
    cairo_fill(cr);
    const double craters[][3] = {{-10, -6, 7}, {9, 8, 9}, {12, -12, 4}, {-6, 15, 5}, {-18, 8, 3}};
    for (const auto& c : craters) {
        cairo_arc(cr, mx + c[0], my + c[1], c[2], 0, 2 * kPi);
        SetColour(cr, Hex(0xa89e90), 0.28);
        cairo_fill(cr);
    }
}

// A peak raised on a ridge: where along the ridge (0 to 1), how many pixels high, and
// how far along it (0 to 1) it falls to nothing.
struct Peak {
    double at, height, halfWidth;
};

// A far range of the moonlit kind: peaks shaped onto a random ridge so the skyline has a
// clear rhythm, a fill darkening downwards, and a pale crest line along its top.
struct MoonlitRange {
    double base, amplitude;
    std::vector<Peak> peaks;
    double fillTop, fillBottom;
    Rgb fillTopColour, fillBottomColour;
    double crestWidth;
    Rgb crestColour;
    double crestAlpha;
};

void DrawMoonlitRange(cairo_t* cr, Rng& rng, const MoonlitRange& range) {
    const double x0 = kLeft - 10, x1 = kArtRight + 10;
    auto h = Ridge(rng, 7, range.base, range.amplitude, 0.55);
    for (size_t i = 0; i < h.size(); ++i) {
        const double t = static_cast<double>(i) / (h.size() - 1);
        for (const Peak& p : range.peaks)
            h[i] -= p.height * std::max(0.0, 1 - std::abs(t - p.at) / p.halfWidth);
    }
    RidgePath(cr, h, x0, x1, kHeight);
    Pattern p = Linear(0, range.fillTop, 0, range.fillBottom);
    AddStop(p.get(), 0, range.fillTopColour);
    AddStop(p.get(), 1, range.fillBottomColour);
    Use(cr, p);
    cairo_fill(cr);
    cairo_move_to(cr, x0, h[0]);
    for (size_t i = 1; i < h.size(); ++i)
        cairo_line_to(cr, x0 + (x1 - x0) * i / (h.size() - 1), h[i]);
    cairo_set_line_width(cr, range.crestWidth);
    SetColour(cr, range.crestColour, range.crestAlpha);
    cairo_stroke(cr);
}

void DrawLand(cairo_t* cr) {
    Rng rng{777u};
    const double x0 = kLeft - 10, x1 = kArtRight + 10;
    // Distant range, pale with haze.
    DrawMoonlitRange(
        cr, rng,
        {.base = 318,
         .amplitude = 18,
         .peaks = {{0.12, 70, 0.16}, {0.36, 120, 0.2}, {0.62, 60, 0.14}, {0.88, 95, 0.17}},
         .fillTop = 190,
         .fillBottom = 360,
         .fillTopColour = Hex(0x6e64b0),
         .fillBottomColour = Hex(0x3a3274),
         .crestWidth = 1.2,
         .crestColour = Hex(0xd8d0ff),
         .crestAlpha = 0.45});
    // Haze over the distant range
    {
        Pattern p = Linear(0, 250, 0, 360);
        AddStop(p.get(), 0, Hex(0x9a80c0), 0);
        AddStop(p.get(), 1, Hex(0x9a80c0), 0.35);
        cairo_rectangle(cr, 0, 250, kArtRight + 8, 110);
        Use(cr, p);
        cairo_fill(cr);
    }
    // Nearer range
    DrawMoonlitRange(cr, rng,
                     {.base = 362,
                      .amplitude = 24,
                      .peaks = {{0.05, 50, 0.12}, {0.24, 80, 0.15}, {0.5, 30, 0.12}},
                      .fillTop = 270,
                      .fillBottom = 420,
                      .fillTopColour = Hex(0x3e3678),
                      .fillBottomColour = Hex(0x221d4c),
                      .crestWidth = 1,
                      .crestColour = Hex(0xb8b0f0),
                      .crestAlpha = 0.35});
    // Mist
    {
        Pattern p = Linear(0, 340, 0, 420);
        AddStop(p.get(), 0, Hex(0xb090c8), 0);
        AddStop(p.get(), 0.6, Hex(0xb090c8), 0.28);
        AddStop(p.get(), 1, Hex(0xb090c8), 0);
        cairo_rectangle(cr, 0, 340, kArtRight + 8, 80);
        Use(cr, p);
        cairo_fill(cr);
    }
    // Middle range
    {
        const auto h = Ridge(rng, 6, 410, 26, 0.5);
        RidgePath(cr, h, x0, x1, kHeight);
        Pattern p = Linear(0, 360, 0, 460);
        AddStop(p.get(), 0, Hex(0x2e2858));
        AddStop(p.get(), 1, Hex(0x17142f));
        Use(cr, p);
        cairo_fill(cr);
    }
    // Castle on its crag, rim-lit from the moon's side.
    CastlePath(cr, -1.2, -1.2);
    SetColour(cr, Hex(0x7a74c0), 0.9);
    cairo_fill(cr);
    CastlePath(cr, 0, 0);
    SetColour(cr, Hex(0x0d0b1e));
    cairo_fill(cr);
    const double windows[][2] = {{401, 318}, {401, 340}, {446, 290}, {458, 290}, {450, 238},
                                 {446, 316}, {458, 316}, {492, 330}, {492, 352}, {472, 302},
                                 {416, 366}, {436, 366}, {474, 366}};
    for (const auto& w : windows) {
        Pattern glow = Radial(w[0] + 1.5, w[1] + 3, 0, 12);
        AddStop(glow.get(), 0, Hex(0xffb050), 0.45);
        AddStop(glow.get(), 1, Hex(0xffb050), 0);
        cairo_arc(cr, w[0] + 1.5, w[1] + 3, 12, 0, 2 * kPi);
        Use(cr, glow);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, w[0] + 1.5, w[1] + 1.5, 1.5, kPi, 2 * kPi);
        cairo_line_to(cr, w[0] + 3, w[1] + 6);
        cairo_line_to(cr, w[0], w[1] + 6);
        cairo_close_path(cr);
        SetColour(cr, Hex(0xffd890));
        cairo_fill(cr);
    }
    // Near mist
    {
        Pattern p = Linear(0, 420, 0, 480);
        AddStop(p.get(), 0, Hex(0x8a78b8), 0);
        AddStop(p.get(), 0.5, Hex(0x8a78b8), 0.22);
        AddStop(p.get(), 1, Hex(0x8a78b8), 0);
        cairo_rectangle(cr, 0, 420, kArtRight + 8, 60);
        Use(cr, p);
        cairo_fill(cr);
    }
    // Foreground hills with pines.
    {
        const auto h = Ridge(rng, 6, 468, 14, 0.5);
        RidgePath(cr, h, kLeft - 10, kArtRight + 10, kHeight);
        SetColour(cr, Hex(0x09081a));
        cairo_fill(cr);
        Rng trees{4242u};
        const int n = static_cast<int>(h.size()) - 1;
        for (double x = kLeft; x < kArtRight + 4; x += trees.Range(7, 17)) {
            // Leave a clearing under the title's middle so it reads cleanly.
            if (x > 250 && x < 350 && trees.Next() < 0.7)
                continue;
            const double t = (x - (kLeft - 10)) / (kArtRight - kLeft + 20);
            const double ground = h[std::clamp(static_cast<int>(t * n), 0, n)] + 4;
            Pine(cr, x, ground, trees.Range(18, 42));
        }
        SetColour(cr, Hex(0x09081a));
        cairo_fill(cr);
    }
    // Deepen the bottom so the title stands out.
    Pattern p = Linear(0, 470, 0, kArtBottom);
    AddStop(p.get(), 0, Hex(0x050410), 0);
    AddStop(p.get(), 0.4, Hex(0x050410), 0.7);
    AddStop(p.get(), 1, Hex(0x050410), 1);
    cairo_rectangle(cr, 0, 470, kArtRight + 8, kHeight - 470);
    Use(cr, p);
    cairo_fill(cr);
}

void DrawTitle(cairo_t* cr) {
    const double baseline = 542;
    SelectFont(cr, "P052", 88);

    // Soft golden aura: the glyph outlines stroked wide and faint.
    TextPathCentred(cr, "Orlandel", kArtCentre, baseline, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int i = 0; i < 7; ++i) {
        cairo_set_line_width(cr, 30 - i * 4);
        SetColour(cr, Hex(0xffb040), 0.05);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);

    // Dark bevel underneath, then the gold face.
    cairo_save(cr);
    cairo_translate(cr, 0, 3);
    TextPathCentred(cr, "Orlandel", kArtCentre, baseline, 2);
    SetColour(cr, Hex(0x1a0c02), 0.9);
    cairo_fill(cr);
    cairo_restore(cr);

    TextPathCentred(cr, "Orlandel", kArtCentre, baseline, 2);
    Pattern face = Linear(0, baseline - 64, 0, baseline + 18);
    AddStop(face.get(), 0.00, Hex(0xfff8da));
    AddStop(face.get(), 0.40, Hex(0xf4d27a));
    AddStop(face.get(), 0.55, Hex(0xc08a30));
    AddStop(face.get(), 0.75, Hex(0xe8bc60));
    AddStop(face.get(), 1.00, Hex(0x7a4e14));
    Use(cr, face);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.4);
    SetColour(cr, Hex(0x3a2006), 0.9);
    cairo_stroke(cr);

    // Subtitle with flourishes either side.
    SelectFont(cr, "P052", 15, false);
    TextPathCentred(cr, "THE VEILED REALM", kArtCentre, baseline + 34, 4.5);
    SetColour(cr, Hex(0xd8c08a));
    cairo_fill(cr);
    for (int side : {-1, 1}) {
        const double x0 = kArtCentre + side * 136, x1 = kArtCentre + side * 226;
        Pattern p = Linear(x0, 0, x1, 0);
        AddStop(p.get(), 0, Hex(0xd8b870), 0.95);
        AddStop(p.get(), 1, Hex(0xd8b870), 0);
        cairo_move_to(cr, x0, baseline + 29);
        cairo_curve_to(cr, x0 + side * 30, baseline + 25, x0 + side * 55, baseline + 32, x1,
                       baseline + 28);
        cairo_set_line_width(cr, 1.4);
        Use(cr, p);
        cairo_stroke(cr);
        cairo_new_path(cr);
        SparklePath(cr, kArtCentre + side * 128, baseline + 29, 4.5, 0.2);
        SetColour(cr, Hex(0xf0d890));
        cairo_fill(cr);
    }

    // Drifting motes of light around the title.
    Rng rng{31337u};
    for (int i = 0; i < 40; ++i) {
        const double x = rng.Range(kLeft + 20, kArtRight - 20);
        const double y = rng.Range(420, 620);
        const double r = rng.Range(0.6, 2.0);
        // Keep the letters themselves clean.
        if (x > kArtCentre - 200 && x < kArtCentre + 200 && y > baseline - 70 && y < baseline + 44)
            continue;
        Pattern g = Radial(x, y, 0, r * 4);
        AddStop(g.get(), 0, Hex(0xffe0a0), 0.55);
        AddStop(g.get(), 1, Hex(0xffc060), 0);
        cairo_arc(cr, x, y, r * 4, 0, 2 * kPi);
        Use(cr, g);
        cairo_fill(cr);
        cairo_arc(cr, x, y, r * 0.6, 0, 2 * kPi);
        SetColour(cr, Hex(0xfff4d0), 0.9);
        cairo_fill(cr);
    }
}

void DrawArt(cairo_t* cr) {
    DrawSky(cr);
    DrawMoon(cr);
    DrawLand(cr);
    DrawTitle(cr);
    // Gentle vignette around the artwork.
    cairo_save(cr);
    cairo_translate(cr, kArtCentre, 340);
    cairo_scale(cr, 330, 380);
    Pattern v = Radial(0, 0, 0.55, 1.05);
    AddStop(v.get(), 0, Hex(0x000000), 0);
    AddStop(v.get(), 1, Hex(0x000000), 0.55);
    cairo_rectangle(cr, -2, -2, 4, 4);
    Use(cr, v);
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawPanelBackground(cairo_t* cr) {
    cairo_rectangle(cr, kArtRight, 0, kWidth - kArtRight, kHeight);
    Pattern bg = Linear(0, kTop, 0, kPanelBottom);
    AddStop(bg.get(), 0, Hex(0x17142a));
    AddStop(bg.get(), 1, Hex(0x0c0a17));
    Use(cr, bg);
    cairo_fill(cr);

    // Faint damask lattice.
    cairo_save(cr);
    cairo_rectangle(cr, kArtRight, 0, kWidth - kArtRight, kHeight);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    for (double d = -kHeight; d < kWidth; d += 26) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + kHeight, kHeight);
        cairo_move_to(cr, d + kHeight, 0);
        cairo_line_to(cr, d, kHeight);
    }
    SetColour(cr, Hex(0xc8a060), 0.035);
    cairo_stroke(cr);
    // Light pooling behind the login panel.
    cairo_translate(cr, (kBrowserLeft + kBrowserRight) / 2, (kBrowserTop + kBrowserBottom) / 2);
    cairo_scale(cr, 460, 330);
    Pattern light = Radial(0, 0, 0, 1);
    AddStop(light.get(), 0, Hex(0x6a50b0), 0.22);
    AddStop(light.get(), 1, Hex(0x6a50b0), 0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    Use(cr, light);
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawBar(cairo_t* cr) {
    const Rgb bar = Hex(kBarColour);
    cairo_rectangle(cr, kArtRight, kBarTop - 4, kRight - kArtRight + 4, kBarBottom - kBarTop + 4);
    SetColour(cr, bar);
    cairo_fill(cr);
    // Bevel shading kept to the bar's edges; the middle band where the
    // buttons sit stays one flat colour.
    Pattern top = Linear(0, kBarTop, 0, kBarTop + 12);
    AddStop(top.get(), 0, Hex(0xffffff), 0.10);
    AddStop(top.get(), 1, Hex(0xffffff), 0);
    cairo_rectangle(cr, kArtRight, kBarTop, kRight - kArtRight, 12);
    Use(cr, top);
    cairo_fill(cr);
    Pattern bot = Linear(0, kBarBottom - 10, 0, kBarBottom);
    AddStop(bot.get(), 0, Hex(0x000000), 0);
    AddStop(bot.get(), 1, Hex(0x000000), 0.35);
    cairo_rectangle(cr, kArtRight, kBarBottom - 10, kRight - kArtRight, 10);
    Use(cr, bot);
    cairo_fill(cr);

    // Gold rule under the bar, and its shadow on the panel.
    Pattern rule = Gold(0, kBarBottom, 0, kBarBottom + 3);
    cairo_rectangle(cr, kArtRight, kBarBottom, kRight - kArtRight, 3);
    Use(cr, rule);
    cairo_fill(cr);
    Pattern shade = Linear(0, kBarBottom + 3, 0, kBarBottom + 16);
    AddStop(shade.get(), 0, Hex(0x000000), 0.55);
    AddStop(shade.get(), 1, Hex(0x000000), 0);
    cairo_rectangle(cr, kArtRight, kBarBottom + 3, kRight - kArtRight, 13);
    Use(cr, shade);
    cairo_fill(cr);

    // Caption
    const double cy = (kBarTop + kBarBottom) / 2;
    Gem(cr, 586, cy, 5, Hex(0x8a5cff));
    SelectFont(cr, "P052", 15);
    const char* caption = "ACCOUNT SIGN-IN";
    const double tracking = 3;
    cairo_text_extents_t ext;
    cairo_text_extents(cr, caption, &ext);
    const double textWidth = ext.x_advance + tracking * (std::string_view{caption}.size() - 1);
    const double textX = 606;
    TextPathCentred(cr, caption, textX + textWidth / 2, cy + 5.5, tracking);
    Pattern cap = Linear(0, cy - 8, 0, cy + 6);
    AddStop(cap.get(), 0, Hex(0xfbe7b0));
    AddStop(cap.get(), 1, Hex(0xc49a50));
    Use(cr, cap);
    cairo_fill(cr);
    // Tapering rule leading to the button group.
    const double ruleX = textX + textWidth + 22;
    Pattern line = Linear(ruleX, 0, 1130, 0);
    AddStop(line.get(), 0, Hex(0xd0aa60), 0.8);
    AddStop(line.get(), 1, Hex(0xd0aa60), 0.05);
    cairo_move_to(cr, ruleX, cy + 0.5);
    cairo_line_to(cr, 1130, cy + 0.5);
    cairo_set_line_width(cr, 1);
    Use(cr, line);
    cairo_stroke(cr);
    SparklePath(cr, ruleX - 4, cy + 0.5, 5, 0.2);
    SetColour(cr, Hex(0xf0d890));
    cairo_fill(cr);
    // Separator in front of the buttons.
    Pattern sep = Gold(0, kBarTop + 10, 0, kBarBottom - 10);
    cairo_rectangle(cr, 1139, kBarTop + 12, 2, kBarBottom - kBarTop - 24);
    Use(cr, sep);
    cairo_fill(cr);
}

// Ornament for the frame's top-left corner in coordinates where the browser's
// corner is the origin and the frame lies at negative x/y; the other corners
// reuse it mirrored.
void FrameCorner(cairo_t* cr) {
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
        Pattern g = Gold(0, -26, 0, -12);
        Use(cr, g);
        cairo_stroke(cr);
        cairo_arc(cr, 48, -18, 2.2, 0, 2 * kPi);
        cairo_arc(cr, 76, -17, 1.6, 0, 2 * kPi);
        SetColour(cr, Hex(0xf0d890));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // Diamond boss with a gem.
    cairo_move_to(cr, -13, -27);
    cairo_line_to(cr, 1, -13);
    cairo_line_to(cr, -13, 1);
    cairo_line_to(cr, -27, -13);
    cairo_close_path(cr);
    Pattern g = Gold(-27, -27, 1, 1);
    Use(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    SetColour(cr, Hex(0x2a1806));
    cairo_stroke(cr);
    Gem(cr, -13, -13, 5, Hex(0x8a5cff));
}

void DrawFrame(cairo_t* cr) {
    // Drop shadow, offset downwards.
    for (int i = 0; i < 10; ++i) {
        SetColour(cr, Hex(0x000000), 0.07);
        Ring(cr, kBrowserLeft, kBrowserTop + 3, kBrowserRight, kBrowserBottom + 3, 13,
             14 + i * 1.6);
    }

    // Everything that follows stays outside the browser's rectangle.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_rectangle(cr, kBrowserLeft, kBrowserTop, kBrowserRight - kBrowserLeft,
                    kBrowserBottom - kBrowserTop);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    SetColour(cr, Hex(0x1a1006));
    Ring(cr, kBrowserLeft, kBrowserTop, kBrowserRight, kBrowserBottom, 11, 13);

    Pattern band = Gold(kBrowserLeft - 11, kBrowserTop - 11, kBrowserLeft + 60, kBrowserTop + 120);
    cairo_pattern_set_extend(band.get(), CAIRO_EXTEND_REFLECT);
    Use(cr, band);
    Ring(cr, kBrowserLeft, kBrowserTop, kBrowserRight, kBrowserBottom, 3, 11);
    // Bevel lines: bright outer lip, dark inner lip.
    SetColour(cr, Hex(0xfff0c0), 0.55);
    Ring(cr, kBrowserLeft, kBrowserTop, kBrowserRight, kBrowserBottom, 10, 11);
    SetColour(cr, Hex(0x4a3010), 0.7);
    Ring(cr, kBrowserLeft, kBrowserTop, kBrowserRight, kBrowserBottom, 3, 4.5);
    // Engraved groove along the middle of the band.
    SetColour(cr, Hex(0x5a3a12), 0.6);
    Ring(cr, kBrowserLeft, kBrowserTop, kBrowserRight, kBrowserBottom, 6.5, 7.5);
    SetColour(cr, Hex(0x080610));
    Ring(cr, kBrowserLeft, kBrowserTop, kBrowserRight, kBrowserBottom, 0, 3);

    const struct {
        double x, y, sx, sy;
    } corners[] = {{kBrowserLeft, kBrowserTop, 1, 1},
                   {kBrowserRight, kBrowserTop, -1, 1},
                   {kBrowserLeft, kBrowserBottom, 1, -1},
                   {kBrowserRight, kBrowserBottom, -1, -1}};
    for (const auto& c : corners) {
        cairo_save(cr);
        cairo_translate(cr, c.x, c.y);
        cairo_scale(cr, c.sx, c.sy);
        FrameCorner(cr);
        cairo_restore(cr);
    }

    // Gems at the middle of each side.
    const double mx = (kBrowserLeft + kBrowserRight) / 2, my = (kBrowserTop + kBrowserBottom) / 2;
    const double mids[][3] = {{mx, kBrowserTop - 7, 0},
                              {mx, kBrowserBottom + 7, 0},
                              {kBrowserLeft - 7, my, 1},
                              {kBrowserRight + 7, my, 1}};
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
        Pattern g = Gold(-10, -10, 10, 10);
        Use(cr, g);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1);
        SetColour(cr, Hex(0x2a1806));
        cairo_stroke(cr);
        cairo_restore(cr);
        Gem(cr, m[0], m[1], 4.5, Hex(0xc02848));
    }
    cairo_restore(cr);

    // Dark well behind the browser (hidden once the page loads).
    Pattern well = Linear(0, kBrowserTop, 0, kBrowserBottom);
    AddStop(well.get(), 0, Hex(0x0e0d1a));
    AddStop(well.get(), 1, Hex(0x07060e));
    cairo_rectangle(cr, kBrowserLeft, kBrowserTop, kBrowserRight - kBrowserLeft,
                    kBrowserBottom - kBrowserTop);
    Use(cr, well);
    cairo_fill(cr);
}

void DrawBanner(cairo_t* cr) {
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
    SetColour(cr, Hex(0x000000), 0.45);
    cairo_fill(cr);
    cairo_restore(cr);

    banner(0);
    Pattern cloth = Linear(x0, 0, x1, 0);
    AddStop(cloth.get(), 0.0, Hex(0x4a0a18));
    AddStop(cloth.get(), 0.3, Hex(0x8a1a2c));
    AddStop(cloth.get(), 0.55, Hex(0x6a1222));
    AddStop(cloth.get(), 0.8, Hex(0x8e1e30));
    AddStop(cloth.get(), 1.0, Hex(0x3a0612));
    Use(cr, cloth);
    cairo_fill(cr);
    banner(5);
    Pattern g = Gold(x0, top, x1, bottom);
    cairo_set_line_width(cr, 2);
    Use(cr, g);
    cairo_stroke(cr);

    // Crest: shield, crescent and stars.
    ShieldPath(cr, cx, 214, 46, 56);
    Use(cr, g);
    cairo_fill(cr);
    ShieldPath(cr, cx, 218, 38, 48);
    Pattern field = Linear(0, 218, 0, 266);
    AddStop(field.get(), 0, Hex(0x1c2a6a));
    AddStop(field.get(), 1, Hex(0x0a1030));
    Use(cr, field);
    cairo_fill(cr);
    Pattern moon = Linear(0, 226, 0, 256);
    AddStop(moon.get(), 0, Hex(0xfff4c8));
    AddStop(moon.get(), 1, Hex(0xd8b060));
    Crescent(cr, cx - 2, 240, 12, moon);
    SparklePath(cr, cx + 10, 232, 4, 0.2);
    SetColour(cr, Hex(0xfff0c0));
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
        Use(cr, g);
        cairo_stroke(cr);
        cairo_arc(cr, cx, y, 2, 0, 2 * kPi);
        SetColour(cr, Hex(0xf0d890));
        cairo_fill(cr);
    }
    // Tassel at the tip
    cairo_arc(cr, cx, bottom - 31, 4, 0, 2 * kPi);
    Use(cr, g);
    cairo_fill(cr);
    for (int i = -3; i <= 3; ++i) {
        cairo_move_to(cr, cx, bottom - 28);
        cairo_line_to(cr, cx + i * 1.6, bottom - 12);
    }
    cairo_set_line_width(cr, 1);
    SetColour(cr, Hex(0xe0c070));
    cairo_stroke(cr);

    // Rod it hangs from.
    Pattern rod = Gold(0, top - 7, 0, top + 1);
    cairo_rectangle(cr, x0 - 10, top - 6, x1 - x0 + 20, 6);
    Use(cr, rod);
    cairo_fill(cr);
    for (double x : {x0 - 12, x1 + 12}) {
        cairo_arc(cr, x, top - 3, 5, 0, 2 * kPi);
        Pattern k = Gold(x - 5, top - 8, x + 5, top + 2);
        Use(cr, k);
        cairo_fill(cr);
    }
    // Cords up to the bar.
    cairo_move_to(cr, x0 - 6, top - 6);
    cairo_line_to(cr, cx, kBarBottom + 3);
    cairo_line_to(cr, x1 + 6, top - 6);
    cairo_set_line_width(cr, 1.2);
    SetColour(cr, Hex(0xc8a060), 0.9);
    cairo_stroke(cr);
}

void DrawFooter(cairo_t* cr) {
    const double cx = (kBrowserLeft + kBrowserRight) / 2, y = 570;
    for (int side : {-1, 1}) {
        Pattern p = Linear(cx + side * 14, 0, cx + side * 240, 0);
        AddStop(p.get(), 0, Hex(0xd0aa60), 0.9);
        AddStop(p.get(), 1, Hex(0xd0aa60), 0);
        cairo_move_to(cr, cx + side * 14, y + 0.5);
        cairo_line_to(cr, cx + side * 240, y + 0.5);
        cairo_set_line_width(cr, 1);
        Use(cr, p);
        cairo_stroke(cr);
    }
    SparklePath(cr, cx, y + 0.5, 7, 0.2);
    SetColour(cr, Hex(0xf0d890));
    cairo_fill(cr);
    SelectFont(cr, "P052", 11.5, false);
    TextPathCentred(cr, "SECURE SIGN-IN  \xc2\xb7  REALM SERVERS", cx, y + 22, 1.8);
    SetColour(cr, Hex(0x9a8ca8));
    cairo_fill(cr);
}

void DrawDivider(cairo_t* cr) {
    // Gold pillar between artwork and panel.
    const double x = kArtRight - 2, y0 = kTop - 2, y1 = kArtBottom;
    Pattern p = Gold(x - 3, 0, x + 4, 0);
    cairo_rectangle(cr, x - 3, y0, 7, y1 - y0);
    Use(cr, p);
    cairo_fill(cr);
    cairo_rectangle(cr, x - 4, y0, 1, y1 - y0);
    cairo_rectangle(cr, x + 4, y0, 1, y1 - y0);
    SetColour(cr, Hex(0x140c04), 0.9);
    cairo_fill(cr);
    for (double y : {111.0, 349.0, 580.0})
        Gem(cr, x + 0.5, y, 4, Hex(0x8a5cff));
}

void DrawTrim(cairo_t* cr) {
    // Inner shadow just inside the edge, then a gold lip on the edge itself.
    cairo_save(cr);
    OutlinePath(cr);
    cairo_clip_preserve(cr);
    cairo_set_line_width(cr, 12);
    SetColour(cr, Hex(0x000000), 0.45);
    cairo_stroke(cr);
    cairo_restore(cr);

    OutlinePath(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 3.5);
    Pattern g = Gold(0, 0, 260, 360);
    cairo_pattern_set_extend(g.get(), CAIRO_EXTEND_REFLECT);
    Use(cr, g);
    cairo_stroke(cr);

    // Finial on the arch's peak.
    FinialPath(cr);
    Pattern f = Gold(kArtCentre - 7, 12, kArtCentre + 7, 40);
    Use(cr, f);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    SetColour(cr, Hex(0x2a1806));
    cairo_stroke(cr);
    Gem(cr, kArtCentre, 29, 3.2, Hex(0x8a5cff));

    // Medallion set into the bottom edge of the artwork.
    cairo_arc(cr, kArtCentre, kMedallionY, kMedallionRadius + 3, 0, 2 * kPi);
    SetColour(cr, Hex(0x1a1006));
    cairo_fill(cr);
    cairo_arc(cr, kArtCentre, kMedallionY, kMedallionRadius + 1.5, 0, 2 * kPi);
    Pattern m = Gold(kArtCentre - kMedallionRadius, kMedallionY - kMedallionRadius,
                     kArtCentre + kMedallionRadius, kMedallionY + kMedallionRadius);
    Use(cr, m);
    cairo_fill(cr);
    cairo_arc(cr, kArtCentre, kMedallionY, kMedallionRadius - 5, 0, 2 * kPi);
    Pattern in = Radial(kArtCentre, kMedallionY - 3, 1, kMedallionRadius - 5);
    AddStop(in.get(), 0, Hex(0x2a3a8a));
    AddStop(in.get(), 1, Hex(0x0a0e2a));
    Use(cr, in);
    cairo_fill(cr);
    Gem(cr, kArtCentre, kMedallionY, 7, Hex(0x8a5cff));
}

} // namespace

Surface DrawSkin() {
    // Body: artwork and panel painted edge to edge, cut to the outline later.
    Surface body = MakeSurface(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    {
        Context c = MakeContext(body.get());
        cairo_t* cr = c.get();
        DrawArt(cr);
        DrawPanelBackground(cr);
        DrawBar(cr);
        DrawFrame(cr);
        DrawBanner(cr);
        DrawFooter(cr);
        DrawDivider(cr);
    }

    Surface cut = SoftMask(kWidth, kHeight, 0, 0, 0, [](cairo_t* cr) {
        OutlinePath(cr);
        cairo_fill(cr);
    });
    auto glowShape = [](cairo_t* cr) {
        SilhouettePath(cr);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
    };
    Surface wideGlow = SoftMask(kWidth, kHeight, 3, 8, 3, glowShape);
    Surface tightGlow = SoftMask(kWidth, kHeight, 1.5, 3, 2, glowShape);

    Surface out = MakeSurface(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    Context c = MakeContext(out.get());
    cairo_t* cr = c.get();
    // Two-tone aura: a wide violet haze with a warmer rim close to the edge.
    SetColour(cr, Hex(0x7060ff), 0.85);
    cairo_mask_surface(cr, wideGlow.get(), 0, 0);
    SetColour(cr, Hex(0xffc870), 0.55);
    cairo_mask_surface(cr, tightGlow.get(), 0, 0);
    cairo_set_source_surface(cr, body.get(), 0, 0);
    cairo_mask_surface(cr, cut.get(), 0, 0);
    DrawTrim(cr);
    return out;
}

} // namespace art
