// Where the fore window puts its controls, in skin pixels from its top-left corner.
// The buttons take the size of one frame of their strip.
#pragma once

constexpr int FORE_BROWSER_LEFT = 585;
constexpr int FORE_BROWSER_TOP = 169;
constexpr int FORE_BROWSER_WIDTH = 540;
constexpr int FORE_BROWSER_HEIGHT = 360;
constexpr int FORE_MINIMIZE_LEFT = 1154;
constexpr int FORE_MINIMIZE_TOP = 100;
constexpr int FORE_CLOSE_LEFT = 1193;
constexpr int FORE_CLOSE_TOP = 98;
