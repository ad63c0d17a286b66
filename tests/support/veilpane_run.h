// One run of the real veilpane binary: its own X server, demo platform and user
// folders (HOME and the XDG folders), the launcher's two windows and the game window
// found by their process, the player's moves checked against what X shows, and at the
// end nothing of the program or of the test left running.
#pragma once

#include "support/demo_platform.h"
#include "support/json.h"
#include "support/launcher_layout.h"
#include "support/process.h"
#include "support/shots.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vptest {

// A report a page posted, with its order on the demo platform.
struct Report {
    std::string type, page;
    json::Value value;
    int seq = 0;
    std::string Get(const std::string& member) const;
};

// The ways of describing things in failure messages.
std::string Describe(const std::vector<Report>& reports);
std::string Describe(const std::vector<std::string>& items);
bool Has(const std::vector<std::string>& items, const std::string& item);

class VeilpaneRun : public testing::Test {
protected:
    VeilpaneRun();
    // Checks that no process the test started outlives it, once the fixture's own have
    // gone, and ends what did.
    ~VeilpaneRun() override;
    // Keeps a screenshot and the program's stderr of a failed test, and ends the program.
    void TearDown() override;

    // The X session and the demo platform.
    void StartSession(XSessionOptions options = {.windowManager = true, .compositor = true});
    // The program's environment: the user folders' on the session's display, with
    // m_extraEnvironment on top.
    Environment AppEnvironment() const;
    // Starts the program with the user folders as they are; wrapper, when given, is a
    // command that runs it (unshare and its options).
    void Start(const std::vector<std::string>& wrapper = {});
    // Waits until both launcher windows of the running program are shown: the back
    // window at the skin's size, the fore window transient for it.
    void FindLauncher();
    // Start, then FindLauncher.
    void Launch(const std::vector<std::string>& wrapper = {});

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
    Point OnSkin(Point skin);
    // A pixel of the login browser's page on screen.
    Point OnLoginPage(Point page);
    // A fully opaque skin point away from the controls, where a press starts a drag.
    static Point DragHandle();

    // Both launcher windows are mapped at the skin's size, the fore window exactly over
    // the back window.
    bool LauncherShown();
    // Shown, and a press on a button reaches the fore window (moves the pointer there).
    bool LauncherReady();
    bool LauncherHidden();
    // After a restore: the launcher is ready, and the window manager passes presses on.
    bool WaitUntilRestored();

    // Every window of the program (by _NET_WM_PID) that is mapped, as X sees it.
    std::vector<XWindow> MappedWindows();
    // Game windows of the program (titled as the game window), mapped or not.
    std::vector<XWindow> GameWindows();
    // Waits for a game window to be shown; a failure when none comes.
    std::optional<XWindow> WaitForGameWindow(std::chrono::milliseconds timeout = 20s);
    // The program's web processes, newest first.
    std::vector<pid_t> WebProcessesOfApp() { return WebProcesses(m_app->Descendants()); }

    // Reports of a page (path; every page when empty), in the order the demo platform
    // got them, from seq onwards.
    std::vector<Report> ReportsOf(const std::string& page, int fromSeq = 0);
    // The highest seq so far (0 when there is none).
    int LastSeq();
    // Waits until some report of the page satisfies test; the first such report.
    std::optional<Report> WaitForReport(const std::string& page,
                                        const std::function<bool(const Report&)>& test,
                                        int fromSeq = 0, std::chrono::milliseconds timeout = 15s);
    std::optional<Report> WaitForKeyDown(const std::string& page, const std::string& key,
                                         int fromSeq, std::chrono::milliseconds timeout = 10s);
    // Load reports of this page.
    int Loads(const std::string& page);
    bool WaitForLoads(const std::string& page, int count, std::chrono::milliseconds timeout = 20s);

    // The player's moves. Each checks what it expects and reports a failure.
    // A press on the skin there, a move in steps and a release: when the launcher is to
    // follow, both windows are where the pointer took them after each step (each within
    // stepTimeout), and the pointer is let go at the end.
    void Drag(Point skin, int dx, int dy, bool follows = true,
              std::chrono::milliseconds stepTimeout = 5s);
    void DragBothWindows(int dx, int dy, std::chrono::milliseconds stepTimeout = 5s) {
        Drag(DragHandle(), dx, dy, true, stepTimeout);
    }
    // Waits until the X input focus is in this window, as after the window manager has
    // handled a click on it: keys typed earlier would go to the window before.
    bool WaitForInputFocus(XWindow w);
    // Clicks the login page there and waits until the fore window has the focus.
    void ClickLoginPage(Point page);
    // Clicks a login field and waits until the page shows it focused.
    void FocusLoginField(Point field);
    // Letters, digits, '_' and '-', as fast as XTest takes them.
    void TypeText(const std::string& text);
    // Types a key with modifiers and waits until the login page reports the release of
    // the key named released (the last one let go); false when it does not.
    bool TypeIntoLoginPage(XKeySym key, const std::vector<XKeySym>& modifiers,
                           const std::string& released);
    // Focuses a login field, selects what it holds and types the text over it, each
    // key once the page has the one before.
    void FillLoginField(Point field, const std::string& text);
    // Fills both fields; nothing is submitted.
    void FillSignInForm(const std::string& name, const std::string& password);
    // Fills both fields and presses Enter in the password field.
    void SignIn(const std::string& name, const std::string& password);
    // From the login page to a shown game window whose page has loaded.
    std::optional<XWindow> SignInToGame(const std::string& name = "alice");
    // The launcher is back on its own, working: it drags, a new sign-in opens exactly
    // one game window, closing that brings the launcher back, and the close button
    // ends the program.
    void ExpectLauncherBackAndWorking();

    // _NET_ACTIVE_WINDOW, as a taskbar asks the window manager to show a window.
    void Activate(XWindow w);
    // _NET_WM_STATE remove of both maximized states.
    void Unmaximize(XWindow w);

    // The close button, then ExpectCleanExit.
    void CloseWithButtonAndExpectCleanExit();
    // The program has ended with 0 and left no process behind.
    void ExpectCleanExit(std::chrono::milliseconds timeout = 15s);

    std::unique_ptr<XSession> m_session;
    UserDirs m_dirs;
    std::unique_ptr<DemoPlatform> m_demo;
    std::unique_ptr<Process> m_app;
    // Variables the program runs with besides the user folders' (a session bus, say).
    Environment m_extraEnvironment;
    XWindow m_back = 0;
    XWindow m_fore = 0;
    // Set once a test has taken the X server away: nothing may look at it after that.
    bool m_displayGone = false;
};

} // namespace vptest
