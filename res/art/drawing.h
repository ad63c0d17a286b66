// The cairo helpers the pictures are painted with: colours, owned cairo objects,
// surfaces at the pixel scale, a seeded random source, blurred masks and the shapes
// that more than one picture uses.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace art {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

constexpr Rgb Hex(std::uint32_t v) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

constexpr Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void SetColour(cairo_t* cr, Rgb c, double a = 1.0);
void AddStop(cairo_pattern_t* p, double off, Rgb c, double a = 1.0);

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
// The pictures draw in units; only the surfaces and the blur know pixels.
void SetPixelScale(int scale);

Surface MakeSurface(cairo_format_t format, int w, int h);
Context MakeContext(cairo_surface_t* s);
Pattern Linear(double x0, double y0, double x1, double y1);
Pattern Radial(double cx, double cy, double r0, double r1);
void Use(cairo_t* cr, const Pattern& p);
void WritePng(cairo_surface_t* s, const std::filesystem::path& path);

// Linear congruential generator: tiny, and identical on every platform.
struct Rng {
    std::uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    double Range(double a, double b) { return a + (b - a) * Next(); }
};

// Blurred coverage of whatever `shape` fills, ready to be used as a mask.
Surface SoftMask(int w, int h, double grow, int radius, int passes,
                 const std::function<void(cairo_t*)>& shape);

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Fills the band between two rectangles grown by `inner` and `outer` pixels.
void Ring(cairo_t* cr, double x0, double y0, double x1, double y1, double inner, double outer);
// Burnished gold: alternating light and dark bands read as polished metal.
Pattern Gold(double x0, double y0, double x1, double y1);

void SelectFont(cairo_t* cr, const char* family, double size, bool bold = true,
                bool italic = false);
// Adds `text` to the path centred on cx, with extra tracking between letters.
void TextPathCentred(cairo_t* cr, std::string_view text, double cx, double baseline,
                     double tracking = 0.0);

// The glowing gold letters of the title and the icon. The aura strokes the glyph outlines
// from `auraWidth` down, 4 narrower each time, so the faint strokes add up towards the
// letters; the bevel is the glyphs in `bevel`, 3 below; the face's gradient runs from
// `faceTop` to `faceBottom`.
struct GoldLetters {
    int auraStrokes;
    double auraWidth;
    double auraAlpha;
    Rgb bevel;
    double bevelAlpha;
    double faceTop, faceBottom;
};
// Paints `text` placed as TextPathCentred places it, leaving its path, the face as source
// and round joins for the caller's outline.
void PaintGoldLetters(cairo_t* cr, std::string_view text, double cx, double baseline,
                      double tracking, const GoldLetters& look);

// Four-pointed sparkle.
void SparklePath(cairo_t* cr, double cx, double cy, double r, double waist = 0.18);
// A cut gem in a gold setting.
void Gem(cairo_t* cr, double cx, double cy, double r, Rgb colour);
// Heraldic shield outline with its top edge at `top`.
void ShieldPath(cairo_t* cr, double cx, double top, double w, double h);
// Crescent moon opening to the right; cut out in a group so it works on any
// background.
void Crescent(cairo_t* cr, double cx, double cy, double r, const Pattern& fill);
// The same crescent as one path, for vector output, where a cleared group would
// become a picture.
void CrescentShape(cairo_t* cr, double cx, double cy, double r, const Pattern& fill);

} // namespace art
