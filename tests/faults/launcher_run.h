// A run of the real veilpane binary for fault tests: openbox and xcompmgr unless a test
// needs another desktop, the login page given at launch, and what a fault test looks
// for besides (the program's own error page, the build's default address).
#pragma once

#include "support/veilpane_run.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vptest::faults {

// The login page address the build falls back to, and the port it names.
std::string BuildDefaultLoginUrl();
int BuildDefaultPort();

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

class LauncherRun : public VeilpaneRun {
protected:
    // Openbox and xcompmgr unless a test needs another desktop.
    virtual XSessionOptions SessionOptions() const;
    void SetUp() override;

    // Starts the program on this login address (a path on the demo platform, or a
    // whole address) and waits until both launcher windows are shown over each other
    // and take presses. wrapper, when given, is a command that runs the program.
    void Launch(const std::string& loginAddress, const std::vector<std::string>& wrapper = {});
    // Starts the program with the user folders as they are.
    void LaunchWithSettingsAsTheyAre(const std::vector<std::string>& wrapper = {});
    // Launch on the demo login page and wait for its load report.
    void LaunchAtLoginPage();

    // The minimize button hides both windows; activating the back window brings both back.
    void MinimizeAndRestore();

    // What the login browser shows now: white below its first lines (a plain page:
    // an error page, or nothing yet while it waits), and dark text in its first lines.
    struct BrowserLook {
        bool whiteBelow = false;
        bool textAtTop = false;
    };
    BrowserLook LookAtBrowser();
    // FindRetryButton over the login browser, now.
    std::optional<Point> RetryButtonInLauncher();
};

} // namespace vptest::faults
