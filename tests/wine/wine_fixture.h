// The Windows build as a player meets it, under Wine: veilpane.exe on an X server of its
// own with openbox and xcompmgr, inspected through X and driven by XTest. One Wine prefix
// serves every test; the tests take turns with it.
#pragma once

#include "support/demo_platform.h"
#include "support/launcher_layout.h"
#include "support/process.h"
#include "support/shots.h"
#include "support/skin.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vptest {

inline constexpr const char* kWineExe = VEILPANE_WIN32_EXE;
inline constexpr const char* kWineGameProbe = VEILPANE_WIN32_GAME_PROBE;
inline const std::filesystem::path kWinePrefix = VEILPANE_WINE_PREFIX;

Environment WineEnvironment();
// Runs a Wine tool in the prefix to its end.
std::optional<int> RunWine(std::vector<std::string> argv, std::chrono::milliseconds timeout);
// The prefix is made by the first test that needs it: `wineboot -i`, some 20 seconds.
void EnsurePrefix();

// The Windows user's profile folder in the prefix (drive_c/users/<name>), and the
// program's files in it.
std::filesystem::path UserProfile();
std::filesystem::path SettingsFile();
std::filesystem::path StateFile();
std::filesystem::path LogFile();

// Where the fore window puts its buttons, in skin pixels.
struct ButtonPlace {
    const char* picture;
    int x, y;
};
inline constexpr ButtonPlace kMinimize{"minimize.png", kMinimizeRect.x, kMinimizeRect.y};
inline constexpr ButtonPlace kClose{"close.png", kCloseRect.x, kCloseRect.y};

class WineLauncher : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The launcher on a desktop of its own (or the session made already), pointed at the
    // demo platform, until its skin shows. A login address may be given to the settings
    // file instead.
    void Start(const std::optional<std::string>& loginUrl = std::nullopt,
               const Environment& extra = {});
    // Another veilpane.exe on the same desktop, as a player's second start.
    std::unique_ptr<Process> StartAgain(const Environment& extra = {});
    bool WaitForSkinOnScreen();

    XClient& X() { return m_session->X(); }
    Rect Geometry() { return X().Geometry(m_back).value_or(Rect{}); }
    // The program's environment on the test's display, with extra on top.
    Environment AppEnvironment(const Environment& extra = {});

    // The launcher's windows from the bottom of the stack to the top.
    std::vector<XWindow> Stacking();

    // A pixel of each of a button's first three frames (normal, hover, pressed) where all
    // three are opaque and tell apart, in the button's own coordinates.
    struct FramePixel {
        int x = -1, y = -1;
        uint32_t frames[3] = {};
    };
    static FramePixel DistinctFramePixel(const ButtonPlace& button);
    bool WaitForPixel(int x, int y, uint32_t colour);

    std::unique_ptr<XSession> m_session;
    std::unique_ptr<DemoPlatform> m_demo;
    std::unique_ptr<Process> m_app;
    XWindow m_back = 0;
    Rect m_firstSeen; // the back window's place when it first showed
};

} // namespace vptest
