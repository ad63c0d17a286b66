// The launcher as the tests and the benchmarks know it: where its parts are, in skin
// pixels from the back window's top-left corner, and where the demo login page puts
// its controls, in page pixels from the login browser's top-left corner.
#pragma once

#include "launcher/fore_layout.h"
#include "support/x_client.h"

#include <cstdint>
#include <string>

namespace vptest {

// res/png/skin.png; the support tests check these against the files.
inline constexpr int kSkinWidth = 1348;
inline constexpr int kSkinHeight = 682;
// One frame of res/png/minimize.png and res/png/close.png.
inline constexpr Rect kMinimizeRect{FORE_MINIMIZE_LEFT, FORE_MINIMIZE_TOP, 27, 25};
inline constexpr Rect kCloseRect{FORE_CLOSE_LEFT, FORE_CLOSE_TOP, 22, 25};
inline constexpr Rect kBrowserRect{FORE_BROWSER_LEFT, FORE_BROWSER_TOP, FORE_BROWSER_WIDTH,
                                   FORE_BROWSER_HEIGHT};

inline constexpr Point CentreOf(const Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// demo/pages/client_login.html: the panel's content runs from 245 to 497 (22 px from
// the right, 294 px wide with its border and padding), so the controls' middle is at
// 371. On screen the name field's border rows are 103 and 134, the password field's 165
// and 196 and the sign-in button's 208 and 243 (the stylesheet's 32, 32 and 36 px).
inline constexpr Point kNameField{371, 120};
inline constexpr Point kPasswordField{371, 182};
inline constexpr Point kSignInButton{371, 226};
// The fields' left edge, and its colour while a field has the focus.
inline constexpr int kFieldLeft = 245;
inline constexpr uint32_t kFocusRing = 0xc9a45c;

inline const std::string kLauncherTitle = "Orlandel";
// The game window's title for the demo platform's realm s1.
inline const std::string kGameTitle = "Orlandel s1 (F5刷新页面)";

} // namespace vptest
