// The two window buttons' strips: four frames each, normal, hover, pressed and disabled,
// side by side. The minimize strip has an alpha channel; the close strip has none.
#include "res/art/strips.h"

#include "res/art/skin.h"

namespace art {
namespace {

enum class State { Normal, Hover, Pressed, Disabled };
// The order here is the order of the frames in both strips. Strip counts to four by itself, so a
// new state has to be added there too.
constexpr State kStates[] = {State::Normal, State::Hover, State::Pressed, State::Disabled};

// The looks are filled in by position, so the order of the fields matters. glyphGlow is only
// tested for being above 0; its size has no effect.
struct ButtonLook {
    Rgb top, bottom, border, glyph;
    double glyphGlow; // 0 = none
    double shift;     // pressed buttons sink by a pixel
};

// Paints the body, the shading of its upper half and then the border, so that the border stays
// crisp on top. The caller draws the glyph afterwards.
void ButtonFace(cairo_t* cr, double x, double y, double w, double h, double r,
                const ButtonLook& look, bool pressed) {
    RoundedRect(cr, x, y, w, h, r);
    Pattern fill = Linear(0, y, 0, y + h);
    AddStop(fill.get(), 0, look.top);
    AddStop(fill.get(), 1, look.bottom);
    Use(cr, fill);
    cairo_fill(cr);
    // Inner highlight on raised buttons, inner shadow on pressed ones.
    cairo_save(cr);
    RoundedRect(cr, x, y, w, h, r);
    // The shading is a plain rectangle, so the clip is what keeps it inside the rounded corners.
    cairo_clip(cr);
    Pattern lip = Linear(0, y, 0, y + h * 0.5);
    const Rgb lipColour = pressed ? Hex(0x000000) : Hex(0xffffff);
    AddStop(lip.get(), 0, lipColour, pressed ? 0.45 : 0.22);
    AddStop(lip.get(), 1, lipColour, 0);
    cairo_rectangle(cr, x, y, w, h * 0.5);
    Use(cr, lip);
    cairo_fill(cr);
    cairo_restore(cr);
    // Moving the path in by half a unit, and the radius with it, keeps the border on the face's
    // edge instead of mostly outside it.
    RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r - 0.5);
    cairo_set_line_width(cr, 1.2);
    SetColour(cr, look.border);
    cairo_stroke(cr);
}

// Draws each state into its own frame of a horizontal strip.
template <typename Paint>
Surface Strip(cairo_format_t format, int frameWidth, int frameHeight, Paint paint) {
    Surface s = MakeSurface(format, frameWidth * 4, frameHeight);
    Context c = MakeContext(s.get());
    for (int i = 0; i < 4; ++i) {
        cairo_save(c.get());
        cairo_rectangle(c.get(), i * frameWidth, 0, frameWidth, frameHeight);
        // The clip stops halos and glows from spilling into the next frame. It is set before the
        // translation, in strip coordinates: for the 27 wide minimize button, frame 2 starts at x
        // = 54.
        cairo_clip(c.get());
        cairo_translate(c.get(), i * frameWidth, 0);
        // The painter works from (0, 0) in every frame, and the restore after it drops whatever
        // line settings it changed.
        paint(c.get(), kStates[i]);
        cairo_restore(c.get());
    }
    return s;
}

// Only hover asks for a glow and only pressed for a shift. The pressed gradient runs from dark to
// light, the reverse of the others, which makes the face look hollow.
ButtonLook MinimizeLook(State s) {
    switch (s) {
    case State::Normal:
        return {Hex(0x54447e), Hex(0x2c2347), Hex(0xb8944e), Hex(0xeadcb6), 0, 0};
    case State::Hover:
        return {Hex(0x9a82e0), Hex(0x5a46a0), Hex(0xffdc8a), Hex(0xffffff), 1, 0};
    case State::Pressed:
        return {Hex(0x120e20), Hex(0x241c3c), Hex(0x7a5e30), Hex(0xb8a880), 0, 1};
    case State::Disabled:
        return {Hex(0x58585c), Hex(0x3e3e42), Hex(0x707070), Hex(0x8a8a8a), 0, 0};
    }
    // Reached only by a value outside the enum, as every state returns above.
    return {};
}

// Borders, and the whole disabled look, match MinimizeLook, so the two buttons read as a pair;
// change them together.
ButtonLook CloseLook(State s) {
    switch (s) {
    case State::Normal:
        return {Hex(0x6a2836), Hex(0x3a121e), Hex(0xb8944e), Hex(0xeadcb6), 0, 0};
    case State::Hover:
        return {Hex(0xf05a48), Hex(0xa81c1c), Hex(0xffdc8a), Hex(0xffffff), 1, 0};
    case State::Pressed:
        return {Hex(0x3a060a), Hex(0x5e1016), Hex(0x7a5e30), Hex(0xc8a890), 0, 1};
    case State::Disabled:
        return {Hex(0x58585c), Hex(0x3e3e42), Hex(0x707070), Hex(0x8a8a8a), 0, 0};
    }
    return {};
}

// The light fades to nothing exactly at the radius, so the disc shows no edge.
void GlyphGlow(cairo_t* cr, double cx, double cy, double r) {
    Pattern g = Radial(cx, cy, 0, r);
    AddStop(g.get(), 0, Hex(0xfff0c0), 0.55);
    AddStop(g.get(), 1, Hex(0xfff0c0), 0);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    Use(cr, g);
    cairo_fill(cr);
}

} // namespace

// The margin around the button is left unpainted and so stays transparent, letting the skin show
// through.
Surface DrawMinimizeStrip() {
    constexpr int kFrameWidth = 27, kFrameHeight = 25;
    return Strip(CAIRO_FORMAT_ARGB32, kFrameWidth, kFrameHeight, [](cairo_t* cr, State s) {
        const ButtonLook look = MinimizeLook(s);
        if (s == State::Hover) {
            // Outer halo on the one-pixel margin around the button.
            RoundedRect(cr, 0.5, 0.5, kFrameWidth - 1, kFrameHeight - 1, 7);
            SetColour(cr, Hex(0xffc860), 0.45);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        ButtonFace(cr, 1.5, 1.5, kFrameWidth - 3, kFrameHeight - 3, 6, look, s == State::Pressed);
        const double d = look.shift;
        if (look.glyphGlow > 0)
            GlyphGlow(cr, kFrameWidth / 2.0, 16, 10);
        // Engraved shadow, then the bar itself.
        cairo_rectangle(cr, 8 + d, 16 + d, 11, 3);
        SetColour(cr, Hex(0x000000), s == State::Disabled ? 0.2 : 0.5);
        cairo_fill(cr);
        cairo_rectangle(cr, 8 + d, 15 + d, 11, 3);
        SetColour(cr, look.glyph);
        cairo_fill(cr);
    });
}

Surface DrawCloseStrip() {
    constexpr int kFrameWidth = 22, kFrameHeight = 25;
    return Strip(CAIRO_FORMAT_RGB24, kFrameWidth, kFrameHeight, [](cairo_t* cr, State s) {
        // No alpha in this strip: the skin's bar colour stands in for it.
        SetColour(cr, Hex(kBarColour));
        // Has to come first: the halo and the soft corners blend with what is already there, and
        // without this they would blend with black.
        cairo_paint(cr);
        const ButtonLook look = CloseLook(s);
        if (s == State::Hover) {
            RoundedRect(cr, 0.5, 0.5, kFrameWidth - 1, kFrameHeight - 1, 6);
            SetColour(cr, Hex(0xff6040), 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        ButtonFace(cr, 1.5, 1.5, kFrameWidth - 3, kFrameHeight - 3, 5, look, s == State::Pressed);
        // The cross is centred on (11, 12.5), or on (12, 13.5) when pressed, and reaches 4.2 each
        // way.
        const double cx = kFrameWidth / 2.0 + look.shift, cy = kFrameHeight / 2.0 + look.shift,
                     a = 4.2;
        if (look.glyphGlow > 0)
            GlyphGlow(cr, cx, cy, 10);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 2.4);
        // The pass with offset 1 draws the shadow, and the pass with 0 draws the glyph over it. In
        // the other order the shadow would cover the cross.
        for (double dy : {1.0, 0.0}) {
            cairo_move_to(cr, cx - a, cy - a + dy);
            cairo_line_to(cr, cx + a, cy + a + dy);
            cairo_move_to(cr, cx + a, cy - a + dy);
            cairo_line_to(cr, cx - a, cy + a + dy);
            if (dy > 0)
                SetColour(cr, Hex(0x000000), s == State::Disabled ? 0.2 : 0.5);
            else
                SetColour(cr, look.glyph);
            cairo_stroke(cr);
        }
    });
}

} // namespace art
