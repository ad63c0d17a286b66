// The skin's shape in its own units, shared by the painting under its arch and the
// panel beside it.
#pragma once

namespace art {

constexpr int kSkinWidth = 1348, kSkinHeight = 682;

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

} // namespace art
