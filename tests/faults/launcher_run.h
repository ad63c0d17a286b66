// One run of the real veilpane binary for fault tests: its own X server with openbox
// and xcompmgr, its own demo platform and user folders, and the moves a player makes
// (drag, minimize, close, sign in), each checked against what X shows.
#pragma once

#include "support/demo_platform.h"
#include "support/process.h"
#include "support/shots.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vptest::faults {

struct Point {
    int x = 0, y = 0;
};

// Places in skin pixels, relative to the back window's origin.
inline constexpr Rect kBrowserRect{585, 169, 540, 360};
inline constexpr Point kMinimizeButton{1154 + 13, 100 + 12};
inline constexpr Point kCloseButton{1193 + 11, 98 + 12};
inline constexpr int kSkinWidth = 1348;
inline constexpr int kSkinHeight = 682;

// The demo login page's fields, in page pixels (the page fills the 540 x 360 browser).
inline constexpr Point kNameField{371, 120};
inline constexpr Point kPasswordField{371, 182};
inline constexpr Point kSignInButton{371, 231};

inline const std::string kLauncherTitle = "Orlandel";

// The login page address the build falls back to, and the port it names.
std::string BuildDefaultLoginUrl();
int BuildDefaultPort();

// Web processes (WebKitWebProcess) among these, newest first.
std::vector<pid_t> WebProcesses(const std::vector<pid_t>& pids);

// The program's own page for an address it could not load, in a picture of a browser
// whose page has its top-left corner at origin: the centre of its Retry button, or
// nothing when that page is not what the browser shows.
std::optional<Point> FindRetryButton(const Picture& screen, Point origin, int width, int height);

// The demo platform on the build's default port, for tests that must see the
// program fall back to that address: ours, or one someone already runs there. Runs
// are serialised between fault test processes with a lock file. Observable() is
// false when neither could be had in time.
class DefaultPlatform {
public:
    DefaultPlatform();
    ~DefaultPlatform();
    DefaultPlatform(const DefaultPlatform&) = delete;
    DefaultPlatform& operator=(const DefaultPlatform&) = delete;

    bool Observable() const { return m_observable; }
    const std::string& WhyNot() const { return m_whyNot; }
    // Its login page was fetched since this started.
    bool LoginPageOpened() const;

private:
    int m_lock = -1;
    std::unique_ptr<Process> m_server;
    bool m_observable = false;
    int m_before = 0;
    std::string m_whyNot;
};

class LauncherRun : public testing::Test {
protected:
    // Openbox and xcompmgr unless a test needs another desktop.
    virtual XSessionOptions SessionOptions() const;
    void SetUp() override;
    // Ends what is left and checks that no process of the test outlives it.
    void TearDown() override;

    // Starts the program on this login address (a path on the demo platform, or a
    // whole address) and waits until both launcher windows are shown over each other.
    // wrapper, when given, is a command that runs the program (unshare and its options).
    void Launch(const std::string& loginAddress, const std::vector<std::string>& wrapper = {});
    // Starts the program with the user folders as they are.
    void LaunchWithSettingsAsTheyAre(const std::vector<std::string>& wrapper = {});
    // Launch on the demo login page and wait for its load report.
    void LaunchAtLoginPage();

    XClient& X() { return m_session->X(); }
    DemoPlatform& Demo() { return *m_demo; }
    UserDirs& Dirs() { return m_dirs; }
    Process& App() { return *m_app; }
    XWindow Back() const { return m_back; }
    XWindow Fore() const { return m_fore; }
    Rect GeometryOf(XWindow w) { return X().Geometry(w).value_or(Rect{}); }
    Point OnSkin(Point skin);
    // A fully opaque skin point away from the controls, where a press starts a drag.
    static Point DragHandle();
    Point OnLoginPage(Point page);

    // Load reports of this page (path) on the demo platform.
    int Loads(const std::string& page);
    bool WaitForLoads(const std::string& page, int count, std::chrono::milliseconds timeout = 20s);

    // The player's moves. Each checks what it expects and reports a failure.
    // A press on the skin, a move in steps and a release: the back window follows
    // every step (each within stepTimeout) and the fore window ends over it.
    void DragBothWindows(int dx, int dy, std::chrono::milliseconds stepTimeout = 5s);
    // The minimize button hides both windows; activating the back window brings both back.
    void MinimizeAndRestore();
    // After a restore: the launcher is ready, and the window manager passes presses on.
    bool WaitUntilRestored();
    // The close button ends the program with exit code 0 and leaves no process behind.
    void CloseWithButtonAndExpectExit();
    // The program has ended with 0 and left no web or network process.
    void ExpectCleanExit(std::chrono::milliseconds timeout = 15s);

    // Both launcher windows are mapped, the fore window exactly over the back window.
    bool LauncherShown();
    // Shown, and a press on a button reaches the fore window (moves the pointer there).
    bool LauncherReady();
    bool LauncherHidden();
    // Game windows of the program (by title), mapped or not.
    std::vector<XWindow> GameWindows();
    std::optional<XWindow> WaitForGameWindow(std::chrono::milliseconds timeout = 20s);

    // What the login browser shows now: white below its first lines (a plain page:
    // an error page, or nothing yet while it waits), and dark text in its first lines.
    struct BrowserLook {
        bool whiteBelow = false;
        bool textAtTop = false;
    };
    BrowserLook LookAtBrowser();
    // FindRetryButton over the login browser, now.
    std::optional<Point> RetryButtonInLauncher();

    void Type(const std::string& text);
    // Clicks the name and password fields and types into them (nothing is submitted).
    void FillSignInForm(const std::string& name, const std::string& password);
    // _NET_ACTIVE_WINDOW, as a taskbar asks the window manager to show a window.
    void Activate(XWindow w);

    std::vector<pid_t> WebProcessesOfApp() { return WebProcesses(m_app->Descendants()); }

    std::unique_ptr<XSession> m_session;
    UserDirs m_dirs;
    std::unique_ptr<DemoPlatform> m_demo;
    std::unique_ptr<Process> m_app;
    XWindow m_back = 0;
    XWindow m_fore = 0;
    // Set once a test has taken the X server away: nothing may look at it after that.
    bool m_displayGone = false;
};

} // namespace vptest::faults
