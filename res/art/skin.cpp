// The launcher's skin: the painting under a pointed arch on the left, the sign-in panel
// with its gold frame on the right, in a glowing outline.
#include "res/art/skin.h"

#include "res/art/artwork.h"
#include "res/art/skin_layout.h"

#include <string_view>

namespace art {
namespace {

// Adds the outline clockwise as one closed shape, starting on the left edge at (44, 102), over the
// arch's peak at (298, 34), along the panel's top and back along the bottom. It only adds to the
// current path: a caller starts from an empty path, or combines shapes on purpose, and then fills,
// clips or strokes the result.
void OutlinePath(cairo_t* cr) {
    cairo_new_sub_path(cr);
    cairo_move_to(cr, kLeft, kTop + 22);
    cairo_curve_to(cr, kLeft, kTop - 2, kLeft + 14, kTop - 12, kLeft + 40, kTop - 19);
    cairo_curve_to(cr, kLeft + 120, kTop - 40, kArtCentre - 64, kTop - 40, kArtCentre, kPeakY);
    // Mirrors the previous curve about kArtCentre. The shoulders at x = 84 and x = 512 both lie
    // 214 from 298, so a change to one half of the arch needs the same change in the other.
    cairo_curve_to(cr, kArtCentre + 64, kTop - 40, kArtRight - 120, kTop - 40, kArtRight - 40,
                   kTop - 19);
    cairo_curve_to(cr, kArtRight - 18, kTop - 13, kArtRight - 6, kTop - 2, kArtRight + 12, kTop);
    cairo_line_to(cr, kRight - kCorner, kTop);
    // cairo_arc joins the current point to its own start with a line. The line before it already
    // ends there, at (1278, 80), so no extra edge appears. Angles grow clockwise because y points
    // down: -90 to 0 degrees is the top right corner.
    cairo_arc(cr, kRight - kCorner, kTop + kCorner, kCorner, -kPi / 2, 0);
    cairo_line_to(cr, kRight, kPanelBottom - kCorner);
    cairo_arc(cr, kRight - kCorner, kPanelBottom - kCorner, kCorner, 0, kPi / 2);
    cairo_line_to(cr, kArtRight + 70, kPanelBottom);
    // The soft step falls 28 units, from the panel's bottom at (622, 608) to the artwork's at
    // (546, 636).
    cairo_curve_to(cr, kArtRight + 36, kPanelBottom, kArtRight + 30, kArtBottom, kArtRight - 6,
                   kArtBottom);
    cairo_line_to(cr, kLeft + kCorner, kArtBottom);
    cairo_arc(cr, kLeft + kCorner, kArtBottom - kCorner, kCorner, kPi / 2, kPi);
    cairo_close_path(cr);
}

// The shape spans y 12 to 40 and is 14 wide at y = 29. Its foot reaches below the arch's peak at y
// = 34, so the two overlap and leave no gap.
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

// Joins three shapes that all run clockwise, so under cairo's default winding rule their overlaps
// stay filled instead of cancelling out. The medallion's circle reaches down to y = 659, 23 units
// below the artwork's edge, which OutlinePath alone would not cover.
void SilhouettePath(cairo_t* cr) {
    OutlinePath(cr);
    FinialPath(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, kArtCentre, kMedallionY, kMedallionRadius + 3, 0, 2 * kPi);
}

// Ridge line by midpoint displacement; `detailLog2` sets the detail.

void DrawPanelBackground(cairo_t* cr) {
    // The fill runs to the surface's edges, past the outline, because DrawSkin cuts the shape
    // afterwards.
    cairo_rectangle(cr, kArtRight, 0, kSkinWidth - kArtRight, kSkinHeight);
    Pattern bg = Linear(0, kTop, 0, kPanelBottom);
    AddStop(bg.get(), 0, Hex(0x17142a));
    AddStop(bg.get(), 1, Hex(0x0c0a17));
    Use(cr, bg);
    cairo_fill(cr);

    // Faint damask lattice.
    cairo_save(cr);
    // The lattice lines cross the whole skin and the painting is already on the surface, so this
    // clip keeps them to the right of kArtRight.
    cairo_rectangle(cr, kArtRight, 0, kSkinWidth - kArtRight, kSkinHeight);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    // Starting at -kSkinHeight includes the diagonals that begin left of the surface: the first
    // falling line runs from (-682, 0) to (0, 682).
    for (double d = -kSkinHeight; d < kSkinWidth; d += 26) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + kSkinHeight, kSkinHeight);
        cairo_move_to(cr, d + kSkinHeight, 0);
        cairo_line_to(cr, d, kSkinHeight);
    }
    // The lines are stroked together as one path, so the crossings get the same 0.035 opacity as
    // the rest. Stroking line by line would leave brighter dots there.
    SetColour(cr, Hex(0xc8a060), 0.035);
    cairo_stroke(cr);
    // Light pooling behind the login panel.
    cairo_translate(cr, (kBrowserLeft + kBrowserRight) / 2, (kBrowserTop + kBrowserBottom) / 2);
    // The scale turns the unit circle below into an ellipse around (855, 349) with half-axes of
    // 460 and 330. Its left end would reach x = 395, inside the painting; the clip, still in
    // force, cuts it at 552.
    cairo_scale(cr, 460, 330);
    Pattern light = Radial(0, 0, 0, 1);
    AddStop(light.get(), 0, Hex(0x6a50b0), 0.22);
    AddStop(light.get(), 1, Hex(0x6a50b0), 0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    Use(cr, light);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Lays down the flat colour first and shades only over its edges, then adds the rule, caption and
// separator. Everything in the bar is centred on y = 111, halfway between kBarTop and kBarBottom.
void DrawBar(cairo_t* cr) {
    const Rgb bar = Hex(kBarColour);
    // The fill starts at y = 78, above the outline's straight top edge at 80, and ends 4 units
    // beyond kRight. No strip of panel background can then show between bar and edge; DrawSkin
    // cuts off the excess.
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
    // With the top bevel on y 82 to 94 and this one on 130 to 140, a flat band 36 units high
    // remains, enough for the 25 pixel high button frames. Widening either bevel eats into that
    // band.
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
    // The measured advance leaves out the tracking, which falls between letters only: 15
    // characters have 14 gaps, adding 42 units. Counting bytes works because the caption is plain
    // ASCII. The font must be selected before measuring.
    const double textWidth = ext.x_advance + tracking * (std::string_view{caption}.size() - 1);
    const double textX = 606;
    // The call takes the text's centre, so half the width is added to keep the left edge at textX
    // whatever the font measures.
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
    // The half unit puts a line of width 1 exactly on one pixel row, y 111 to 112, instead of
    // smearing it over two.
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
    // Runs from y = 94 to 128, again centred on 111.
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
            // The matrix swaps x and y, so the scroll's start at (10, -18) lands at (-18, 10). The
            // save and restore around each pass keep the swap away from the boss below.
            cairo_transform(cr, &m);
        }
        cairo_move_to(cr, 10, -18);
        cairo_curve_to(cr, 24, -26, 34, -14, 48, -18);
        cairo_curve_to(cr, 58, -21, 66, -17, 74, -17);
        cairo_set_line_width(cr, 1.6);
        Pattern g = Gold(0, -26, 0, -12);
        Use(cr, g);
        cairo_stroke(cr);
        // Both dots share one sub-path. The line joining them is retraced when the fill closes the
        // path, so it encloses no area and does not show.
        cairo_arc(cr, 48, -18, 2.2, 0, 2 * kPi);
        cairo_arc(cr, 76, -17, 1.6, 0, 2 * kPi);
        SetColour(cr, Hex(0xf0d890));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // Diamond boss with a gem.
    cairo_move_to(cr, -13, -27);
    // The diamond is centred on (-13, -13), on the corner's diagonal, so it looks the same from
    // both edges. Its tips lie 14 units from that centre.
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

// Paints from back to front: the shadow, the gold band with its lines, the ornaments, and last the
// well. The ornaments rely on the clip set here to keep them out of the browser's area.
void DrawFrame(cairo_t* cr) {
    // Drop shadow, offset downwards.
    for (int i = 0; i < 10; ++i) {
        // Ten faint layers, the widest reaching 28.4, make the soft edge. Where all of them
        // overlap the black adds up to about 52 percent, since 0.93 to the tenth power is about
        // 0.48.
        SetColour(cr, Hex(0x000000), 0.07);
        Ring(cr, kBrowserLeft, kBrowserTop + 3, kBrowserRight, kBrowserBottom + 3, 13,
             14 + i * 1.6);
    }

    // Everything that follows stays outside the browser's rectangle.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kSkinWidth, kSkinHeight);
    // Under the even-odd rule a point inside both rectangles counts as outside, so the clip
    // becomes the whole skin less the browser. The winding rule would keep the browser's area in.
    cairo_rectangle(cr, kBrowserLeft, kBrowserTop, kBrowserRight - kBrowserLeft,
                    kBrowserBottom - kBrowserTop);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    // The clip has been taken, so the rule goes back to the default for the fills that follow.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    SetColour(cr, Hex(0x1a1006));
    Ring(cr, kBrowserLeft, kBrowserTop, kBrowserRight, kBrowserBottom, 11, 13);

    Pattern band = Gold(kBrowserLeft - 11, kBrowserTop - 11, kBrowserLeft + 60, kBrowserTop + 120);
    // The gradient is far shorter than the frame. Reflecting it repeats the gleam around all four
    // sides, where the default would stretch its end colour over the rest.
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
        // A factor of -1 flips an axis, so the ornament always lies outside the browser. At the
        // top right, the boss centre (-13, -13) becomes (1138, 156).
        cairo_scale(cr, c.sx, c.sy);
        FrameCorner(cr);
        cairo_restore(cr);
    }

    // Gems at the middle of each side.
    const double mx = (kBrowserLeft + kBrowserRight) / 2, my = (kBrowserTop + kBrowserBottom) / 2;
    // The offset of 7 is the middle of the gold band, which runs from 3 to 11. The third number is
    // a flag: anything but 0 turns the mount a quarter for the upright sides.
    const double mids[][3] = {{mx, kBrowserTop - 7, 0},
                              {mx, kBrowserBottom + 7, 0},
                              {kBrowserLeft - 7, my, 1},
                              {kBrowserRight + 7, my, 1}};
    for (const auto& m : mids) {
        cairo_save(cr);
        cairo_translate(cr, m[0], m[1]);
        if (m[2] != 0)
            cairo_rotate(cr, kPi / 2);
        // The mount is 44 long and 20 high. At the top it reaches y = 172, 3 units into the
        // browser's area, and the clip trims that part.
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
        // Drawn after the restore, in skin coordinates, so the gem is not turned with its mount.
        Gem(cr, m[0], m[1], 4.5, Hex(0xc02848));
    }
    // The clip has to go before the well is painted, because it excludes exactly the well's
    // rectangle.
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

// The centre, 1221, is midway between the frame's outer edge at 1138 and kRight at 1304. The cloth
// is 76 wide, with two tails ending at y = 470 and a notch between them at 436.
void DrawBanner(cairo_t* cr) {
    const double cx = 1221, x0 = cx - 38, x1 = cx + 38, top = 156, bottom = 470;
    // Replaces the current path with the banner's shape and leaves painting to the caller. The
    // inset moves the sides in fully but the lower points less: at 5 the sides move to 1188 and
    // 1254, the tails to 467 and the notch to 434. The top edge stays put.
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
    // This second shield is 8 smaller each way and starts 4 lower, so 4 units of the gold one
    // remain as a rim.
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
        // The diamonds sit at y = 300, 330, 360 and 390. The last ends at 398, clear of the notch
        // at 436.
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
        // Seven strands fan out from one point to 4.8 units either side. They end at y = 458,
        // above the tails' ends.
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
    // The cords meet at y = 143, the lower edge of the gold rule that DrawBar painted.
    cairo_line_to(cr, cx, kBarBottom + 3);
    cairo_line_to(cr, x1 + 6, top - 6);
    cairo_set_line_width(cr, 1.2);
    SetColour(cr, Hex(0xc8a060), 0.9);
    cairo_stroke(cr);
}

void DrawFooter(cairo_t* cr) {
    const double cx = (kBrowserLeft + kBrowserRight) / 2, y = 570;
    for (int side : {-1, 1}) {
        // Multiplying by `side` mirrors both the line and its gradient, so each half fades
        // outwards. The 14 units left free on either side make room for the sparkle.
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
    // The two escaped bytes are a middle dot in UTF-8. The space after them also ends the hex
    // escape, which would otherwise take in a following letter from A to F.
    TextPathCentred(cr, "SECURE SIGN-IN  \xc2\xb7  REALM SERVERS", cx, y + 22, 1.8);
    SetColour(cr, Hex(0x9a8ca8));
    cairo_fill(cr);
}

// Covers the seam at kArtRight, so it has to come after both the painting and the panel. The gold
// spans x 547 to 554 with a dark line on either side, and the gems sit on its middle, 550.5.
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

// Works on the finished cut-out, not on the body, because the lip, finial and medallion all reach
// beyond the outline and would be lost in the cut.
void DrawTrim(cairo_t* cr) {
    // Inner shadow just inside the edge, then a gold lip on the edge itself.
    cairo_save(cr);
    OutlinePath(cr);
    // The clip hides the outer half of the 12 unit stroke, leaving 6 units of shadow inside the
    // edge. The path is kept for the stroke, which then uses it up, so it is built again below.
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

// Paints the body on one surface, makes masks from the outlines, and then stacks glow, cut body
// and trim on a second surface, which it returns. The order in that stack matters, as each layer
// covers the one before.
Surface DrawSkin() {
    // Body: artwork and panel painted edge to edge, cut to the outline later.
    Surface body = MakeSurface(CAIRO_FORMAT_ARGB32, kSkinWidth, kSkinHeight);
    {
        // The inner block ends this context before the body is used as a source below.
        Context c = MakeContext(body.get());
        cairo_t* cr = c.get();
        DrawArtwork(cr);
        DrawPanelBackground(cr);
        DrawBar(cr);
        DrawFrame(cr);
        DrawBanner(cr);
        DrawFooter(cr);
        DrawDivider(cr);
    }

    // Only the outline cuts the body. The finial and medallion are left out because DrawTrim
    // paints them whole.
    Surface cut = SoftMask(kSkinWidth, kSkinHeight, 0, 0, 0, [](cairo_t* cr) {
        OutlinePath(cr);
        cairo_fill(cr);
    });
    // Filling and then stroking the same path widens the shape by half the line width, so the glow
    // starts beyond the edge.
    auto glowShape = [](cairo_t* cr) {
        SilhouettePath(cr);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
    };
    Surface wideGlow = SoftMask(kSkinWidth, kSkinHeight, 3, 8, 3, glowShape);
    Surface tightGlow = SoftMask(kSkinWidth, kSkinHeight, 1.5, 3, 2, glowShape);

    Surface out = MakeSurface(CAIRO_FORMAT_ARGB32, kSkinWidth, kSkinHeight);
    Context c = MakeContext(out.get());
    cairo_t* cr = c.get();
    // Two-tone aura: a wide violet haze with a warmer rim close to the edge.
    SetColour(cr, Hex(0x7060ff), 0.85);
    cairo_mask_surface(cr, wideGlow.get(), 0, 0);
    SetColour(cr, Hex(0xffc870), 0.55);
    cairo_mask_surface(cr, tightGlow.get(), 0, 0);
    // The body goes over the glow through the mask: inside the outline it hides the glow, and
    // outside it the glow stays as it is.
    cairo_set_source_surface(cr, body.get(), 0, 0);
    cairo_mask_surface(cr, cut.get(), 0, 0);
    DrawTrim(cr);
    return out;
}

} // namespace art
