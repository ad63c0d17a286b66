/*
 * Paints a night landscape with cairo: sky, moon, mountains with a castle, a title and a darkened
 * edge. DrawArtwork is the way in and works from back to front, so each step covers part of the
 * one before and the order decides what stays visible. Ridge makes a row of random heights and
 * RidgePath turns it into a closed outline, which the mountain ranges and the foreground hills are
 * filled from. The random generators start from fixed seeds, so the scene repeats; an extra draw
 * shifts everything later from the same generator. The path helpers here leave filling to their
 * caller.
 */
#include "res/art/artwork.h"

#include "res/art/skin_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {
namespace {

std::vector<double> Ridge(Rng& rng, int detailLog2, double base, double amp, double rough) {
    const int n = 1 << detailLog2;
    std::vector<double> h(n + 1);
    h[0] = base + rng.Range(-amp, amp) * 0.5;
    h[n] = base + rng.Range(-amp, amp) * 0.5;
    double a = amp;
    // Halving only works out evenly because n is a power of two: h[i] and h[i + step] have always
    // been set by an earlier pass or as the ends.
    for (int step = n; step > 1; step /= 2) {
        for (int i = 0; i < n; i += step) {
            const int mid = i + step / 2;
            h[mid] = (h[i] + h[i + step]) / 2 + rng.Range(-a, a);
        }
        a *= rough;
    }
    return h;
}

// Spreads the heights evenly from x0 to x1 and closes the shape along bottom, so it can be filled
// as solid ground. It starts a new path, dropping whatever was pending. At least two heights are
// needed, because n is the divisor.
void RidgePath(cairo_t* cr, const std::vector<double>& h, double x0, double x1, double bottom) {
    const int n = static_cast<int>(h.size()) - 1;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, bottom);
    for (int i = 0; i <= n; ++i)
        cairo_line_to(cr, x0 + (x1 - x0) * i / n, h[i]);
    cairo_line_to(cr, x1, bottom);
    cairo_close_path(cr);
}

// Appends three overlapping triangles and a trunk to the current path, without filling, so that
// many trees can share one fill. For a height of 100 the tiers span 100 to 45, 74 to 25 and 48 to
// 5 above the base, with half widths of 19.8, 28.8 and 37.8. The trunk reaches 2 below the base.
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

// Appends the whole silhouette to the current path, shifted by dx and dy. The coordinates are
// absolute picture positions, so the windows in DrawLand line up only with a shift of zero. The
// save and restore undo the shift but keep the path, which cairo does not count as part of the
// saved state.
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
    // Eleven merlons, at 396 to 496, each 6 wide with gaps of 4. They reach one pixel into the
    // wall so that no seam shows between them.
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
    cairo_rectangle(cr, 0, 0, kArtRight + 8, kSkinHeight);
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
        // Circle and gradient are both given in unit size, and the scale stretches them together
        // into an ellipse of rx by ry. Restoring afterwards keeps one veil's stretch from reaching
        // the next.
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
        // The exponent crowds stars towards the top: a draw of 0.5 lands about 99 pixels below
        // kPeakY rather than 150.
        const double y = kPeakY + 300 * std::pow(rng.Next(), 1.6);
        // Cubing makes most stars small; a draw of 0.5 gives a radius of about 0.49, while the
        // largest approach 1.45.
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
    // Each row holds x, y and the size of the glint; the halo reaches 2.2 times that size, so 9
    // gives a radius of 19.8.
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
    // The glow starts inside the disk, at 27.2 of its 34 pixel radius, so no dark ring can show
    // between the two. The disk is painted afterwards and covers the overlap.
    Pattern halo = Radial(mx, my, mr * 0.8, mr * 5);
    AddStop(halo.get(), 0.0, Hex(0xe8e0ff), 0.38);
    AddStop(halo.get(), 0.3, Hex(0xa898ff), 0.12);
    AddStop(halo.get(), 1.0, Hex(0x8070ff), 0.0);
    cairo_arc(cr, mx, my, mr * 5, 0, 2 * kPi);
    Use(cr, halo);
    cairo_fill(cr);

    // The inner circle sits up and to the left of the centre, which moves the brightest spot there
    // and makes the disk look round.
    Pattern disk{cairo_pattern_create_radial(mx - 10, my - 12, 2, mx, my, mr)};
    AddStop(disk.get(), 0.0, Hex(0xfffdf2));
    AddStop(disk.get(), 0.7, Hex(0xeee6d0));
    AddStop(disk.get(), 1.0, Hex(0xc8bfae));
    cairo_arc(cr, mx, my, mr, 0, 2 * kPi);
    Use(cr, disk);
    cairo_fill(cr);
    // Offsets from the moon's centre and a radius; each crater lies wholly inside the disk.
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
    // Passed to Ridge as the level and the random spread, before the peaks are added.
    double base, amplitude;
    std::vector<Peak> peaks;
    // The y positions where the two fill colours apply, not the extent of the shape, which always
    // runs down to kSkinHeight.
    double fillTop, fillBottom;
    Rgb fillTopColour, fillBottomColour;
    double crestWidth;
    Rgb crestColour;
    double crestAlpha;
};

// Takes the generator by reference, so a second range continues the same random sequence and gets
// a different skyline.
void DrawMoonlitRange(cairo_t* cr, Rng& rng, const MoonlitRange& range) {
    const double x0 = kLeft - 10, x1 = kArtRight + 10;
    auto h = Ridge(rng, 7, range.base, range.amplitude, 0.55);
    for (size_t i = 0; i < h.size(); ++i) {
        const double t = static_cast<double>(i) / (h.size() - 1);
        // Each peak is a tent subtracted from y, and overlapping peaks add up. On the distant
        // range at t = 0.2, the first peak gives 70 * (1 - 0.08 / 0.16) = 35 and the second 120 *
        // (1 - 0.16 / 0.2) = 24, raising the ridge by 59. The max keeps a peak from digging a
        // trench beyond its half width.
        for (const Peak& p : range.peaks)
            h[i] -= p.height * std::max(0.0, 1 - std::abs(t - p.at) / p.halfWidth);
    }
    RidgePath(cr, h, x0, x1, kSkinHeight);
    Pattern p = Linear(0, range.fillTop, 0, range.fillBottom);
    AddStop(p.get(), 0, range.fillTopColour);
    AddStop(p.get(), 1, range.fillBottomColour);
    Use(cr, p);
    cairo_fill(cr);
    // The crest is traced again as an open line, because stroking the closed outline would also
    // draw its sides and bottom. The earlier fill has already cleared that outline.
    cairo_move_to(cr, x0, h[0]);
    for (size_t i = 1; i < h.size(); ++i)
        cairo_line_to(cr, x0 + (x1 - x0) * i / (h.size() - 1), h[i]);
    cairo_set_line_width(cr, range.crestWidth);
    SetColour(cr, range.crestColour, range.crestAlpha);
    cairo_stroke(cr);
}

void DrawLand(cairo_t* cr) {
    Rng rng{777u};
    // Ten pixels beyond the picture on either side, so the ends of the ridges and their crest
    // lines fall outside it.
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
        // Transparent at both ends of the band, with the strongest point at y = 388, so the
        // rectangle shows no edge. The near mist further down does the same around y = 450.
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
        // Continues the generator after both moonlit ranges, so a change to the detail of either
        // one reshapes this ridge too.
        const auto h = Ridge(rng, 6, 410, 26, 0.5);
        RidgePath(cr, h, x0, x1, kSkinHeight);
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
    // Top left corners of windows 3 wide and 6 high, in the same coordinates as CastlePath. They
    // must be moved along with any change to the towers.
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
        // With y pointing down, the arc from kPi to 2 * kPi passes over the top and gives the
        // window a round head. The two lines then add the straight sides.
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
        RidgePath(cr, h, kLeft - 10, kArtRight + 10, kSkinHeight);
        SetColour(cr, Hex(0x09081a));
        cairo_fill(cr);
        // A separate generator for the trees, so their spacing and number do not depend on how
        // many draws the ridges took.
        Rng trees{4242u};
        const int n = static_cast<int>(h.size()) - 1;
        // A skipped tree still moves x on, because continue runs the loop's increment; the
        // clearing is thinned out rather than left quite empty.
        for (double x = kLeft; x < kArtRight + 4; x += trees.Range(7, 17)) {
            // Leave a clearing under the title's middle so it reads cleanly.
            if (x > 250 && x < 350 && trees.Next() < 0.7)
                continue;
            // Uses the same span as RidgePath above, ten pixels wider on each side, so that the
            // index finds the height beneath this x. If the outline's ends change, this must
            // change as well.
            const double t = (x - (kLeft - 10)) / (kArtRight - kLeft + 20);
            // Rounds down to a ridge point and sets the tree 4 pixels below it, which hides the
            // gap that a slope between points could leave under the trunk.
            const double ground = h[std::clamp(static_cast<int>(t * n), 0, n)] + 4;
            Pine(cr, x, ground, trees.Range(18, 42));
        }
        // Fills all trees at once; Pine has only been adding to the path until here.
        SetColour(cr, Hex(0x09081a));
        cairo_fill(cr);
    }
    // Deepen the bottom so the title stands out.
    Pattern p = Linear(0, 470, 0, kArtBottom);
    // Clear at 470, 70 percent dark after two fifths of the way and solid at kArtBottom, so the
    // hills fade out instead of being cut off.
    AddStop(p.get(), 0, Hex(0x050410), 0);
    AddStop(p.get(), 0.4, Hex(0x050410), 0.7);
    AddStop(p.get(), 1, Hex(0x050410), 1);
    cairo_rectangle(cr, 0, 470, kArtRight + 8, kSkinHeight - 470);
    Use(cr, p);
    cairo_fill(cr);
}

void DrawTitle(cairo_t* cr) {
    const double baseline = 542;
    SelectFont(cr, "P052", 88);

    PaintGoldLetters(cr, "Orlandel", kArtCentre, baseline, 2,
                     {.auraStrokes = 7,
                      .auraWidth = 30,
                      .auraAlpha = 0.05,
                      .bevel = Hex(0x1a0c02),
                      .bevelAlpha = 0.9,
                      .faceTop = baseline - 64,
                      .faceBottom = baseline + 18});
    // No path is built here: the stroke outlines whatever path PaintGoldLetters leaves current, so
    // nothing that clears the path may come in between.
    cairo_set_line_width(cr, 1.4);
    SetColour(cr, Hex(0x3a2006), 0.9);
    cairo_stroke(cr);

    // Subtitle with flourishes either side.
    SelectFont(cr, "P052", 15, false);
    TextPathCentred(cr, "THE VEILED REALM", kArtCentre, baseline + 34, 4.5);
    SetColour(cr, Hex(0xd8c08a));
    cairo_fill(cr);
    // Multiplying each offset by side mirrors the ornament. The line runs from 136 to 226 pixels
    // from the centre and fades outwards, with a small sparkle 8 pixels inside its start.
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

} // namespace

void DrawArtwork(cairo_t* cr) {
    DrawSky(cr);
    DrawMoon(cr);
    DrawLand(cr);
    DrawTitle(cr);
    // Gentle vignette around the artwork.
    cairo_save(cr);
    // The scale makes the round gradient an ellipse: clear up to 181.5 pixels sideways and 209 up
    // or down from the centre, then darkening to 55 percent at 346.5 and 399. It comes last so
    // that it shades every layer, the title included.
    cairo_translate(cr, kArtCentre, 340);
    cairo_scale(cr, 330, 380);
    Pattern v = Radial(0, 0, 0.55, 1.05);
    AddStop(v.get(), 0, Hex(0x000000), 0);
    AddStop(v.get(), 1, Hex(0x000000), 0.55);
    // In scaled units this covers 1320 by 1520 pixels around the centre.
    cairo_rectangle(cr, -2, -2, 4, 4);
    Use(cr, v);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace art
