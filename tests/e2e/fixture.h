// A run of the real veilpane binary for end-to-end tests, on the demo platform's login
// page unless a test points it elsewhere, with the fore window over the back window.
#pragma once

#include "support/veilpane_run.h"

namespace vptest::e2e {

class Veilpane : public VeilpaneRun {
protected:
    // The X session and the demo platform; the login address points at its login page.
    void StartSession(XSessionOptions options = {.windowManager = true, .compositor = true});
    // Whether the fore window is, or comes to be, exactly over the back window.
    bool ForeOverBack(std::chrono::milliseconds timeout);
    // Launch, then this page's load report (none when empty) and the fore window over
    // the back window. Should the program leave the fore window where it was first shown
    // (Launcher.OpensWithTheForeWindowExactlyOverTheBackEveryTime fails then), the other
    // tests, which are about other things, close that launcher and start it again, up to
    // three times, with a note on stderr.
    void LaunchWithForeOverBack(const std::string& page);
    // StartSession and LaunchWithForeOverBack on the login page.
    void StartAtLoginPage(XSessionOptions options = {.windowManager = true, .compositor = true});
    // A sign-in by real input, the sign-in button clicked: the game window that comes,
    // titled as the demo realm's.
    std::optional<XWindow> SignInWithTheButton();
    // Waits until the launcher is shown again after a game.
    bool WaitForLauncherShown(std::chrono::milliseconds timeout = 15s);
};

} // namespace vptest::e2e
