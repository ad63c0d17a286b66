// One run of the real veilpane binary for end-to-end tests: its own X server (openbox
// and xcompmgr unless a test says otherwise), its own demo platform and user folders,
// and helpers to find the program's windows, type into its pages and read what the
// pages reported.
#pragma once

#include "support/demo_platform.h"
#include "support/json.h"
#include "support/shots.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vptest::e2e {

struct Point {
    int x = 0, y = 0;
};

// Places in skin pixels (relative to the back window's origin).
inline constexpr Rect kBrowserRect{585, 169, 540, 360};
inline constexpr Rect kMinimizeRect{1154, 100, 27, 25};
inline constexpr Rect kCloseRect{1193, 98, 22, 25};
inline constexpr int kSkinWidth = 1348;
inline constexpr int kSkinHeight = 682;

inline const std::string kLauncherTitle = "Orlandel";
inline const std::string kGameTitle = "Orlandel s1 (F5刷新页面)";

// The demo login page's controls in page pixels (the page is the browser's 540 x 360),
// measured on a screenshot of the launcher.
inline constexpr Point kNameField{371, 120};
inline constexpr Point kPasswordField{371, 182};
inline constexpr Point kSignInButton{371, 226};
// The fields' left edge, and its colour while a field has the focus.
inline constexpr int kFieldLeft = 245;
inline constexpr uint32_t kFocusRing = 0xc9a45c;

// A report a page posted, with its order on the server.
struct Report {
    std::string type, page;
    json::Value value;
    int seq = 0;
    std::string Get(const std::string& member) const;
};

class Veilpane : public testing::Test {
protected:
    void TearDown() override;

    // The X session and the demo platform; the login address points at its login page.
    void StartSession(XSessionOptions options = {.windowManager = true, .compositor = true});
    // Starts the program and waits until both launcher windows are shown.
    void Launch();
    // Waits until both launcher windows of the running program are shown.
    void FindLauncher();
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

    // The program's environment: the user folders' on the session's display, with
    // m_extraEnvironment on top.
    Environment AppEnvironment() const;

    XClient& X() { return m_session->X(); }
    // Screen pixels per skin pixel: the desktop's window scale.
    int Scale() const { return m_session ? m_session->Scale() : 1; }
    DemoPlatform& Demo() { return *m_demo; }
    UserDirs& Dirs() { return m_dirs; }
    Process& App() { return *m_app; }
    XWindow Back() const { return m_back; }
    XWindow Fore() const { return m_fore; }
    Rect GeometryOf(XWindow w) { return X().Geometry(w).value_or(Rect{}); }
    // The program's windows, one a line, for failure messages.
    std::string DescribeWindows();

    // A skin pixel on screen, from where the back window is now (its top-left screen
    // pixel on a scaled desktop).
    Point OnSkin(int x, int y);
    Point CentreOf(const Rect& skinRect);
    // A pixel of the login browser's page on screen.
    Point OnLoginPage(Point page);

    // Every window of the program (by _NET_WM_PID) that is mapped, as X sees it.
    std::vector<XWindow> MappedWindows();
    // Game windows of the program: its windows titled as the game window.
    std::vector<XWindow> GameWindows();

    // Waits until the X input focus is in this window, as after the window manager has
    // handled a click on it: keys typed earlier would go to the window before.
    bool WaitForInputFocus(XWindow w);
    // Clicks the login page there and waits until the fore window has the focus.
    void ClickLoginPage(Point page);
    // Clicks a login field and waits until the page shows it focused.
    void FocusLoginField(Point field);
    // Types a key with modifiers and waits until the login page reports the release of
    // the key named released (the last one let go); false when it does not.
    bool TypeIntoLoginPage(XKeySym key, const std::vector<XKeySym>& modifiers,
                           const std::string& released);
    // Focuses a login field, selects what it holds and types the text over it.
    void FillLoginField(Point field, const std::string& text);
    // Letters, digits, '_' and '-', as fast as XTest takes them.
    void TypeText(const std::string& text);
    // Fills both fields and presses Enter in the password field.
    void SignIn(const std::string& name, const std::string& password);
    // Waits for the game window to be shown and managed; failure when none comes.
    std::optional<XWindow> WaitForGameWindow(std::chrono::milliseconds timeout = 20s);
    // Waits until the launcher is shown again after a game.
    bool WaitForLauncherShown(std::chrono::milliseconds timeout = 15s);

    // _NET_ACTIVE_WINDOW, as a taskbar asks for a window.
    void Activate(XWindow w);
    // _NET_WM_STATE remove of both maximized states.
    void Unmaximize(XWindow w);

    // Reports of a page (path), in the order the server got them, from seq onwards.
    std::vector<Report> ReportsOf(const std::string& page, int fromSeq = 0);
    // The highest seq so far (0 when there is none).
    int LastSeq();
    // Waits until some report of the page satisfies test; the first such report.
    std::optional<Report> WaitForReport(const std::string& page,
                                        const std::function<bool(const Report&)>& test,
                                        int fromSeq = 0, std::chrono::milliseconds timeout = 15s);
    std::optional<Report> WaitForKeyDown(const std::string& page, const std::string& key,
                                         int fromSeq, std::chrono::milliseconds timeout = 10s);

    // The close button, then: exit code 0, no window left, nothing of it still running.
    void CloseWithButtonAndExpectCleanExit();
    void ExpectCleanExit();

    std::unique_ptr<XSession> m_session;
    UserDirs m_dirs;
    std::unique_ptr<DemoPlatform> m_demo;
    std::unique_ptr<Process> m_app;
    // Variables the program runs with besides the user folders' (a session bus, say).
    Environment m_extraEnvironment;
    XWindow m_back = 0;
    XWindow m_fore = 0;
};

// The ways of describing things in failure messages.
std::string Describe(const std::vector<Report>& reports);
std::string Describe(const std::vector<std::string>& items);
bool Has(const std::vector<std::string>& items, const std::string& item);

} // namespace vptest::e2e
