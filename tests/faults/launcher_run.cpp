/*
 * Starts the launcher for fault tests, waits until its windows can be used, and judges what its
 * browser shows from the pixels of a screenshot. The launch methods build on each other: the login
 * address goes into the settings first, then the program starts, then the windows are awaited.
 * DefaultPlatform stands apart: it holds a lock between processes while a demo platform answers on
 * the build's default port, and compares fetch counts to tell whether the login page was opened.
 */
#include "faults/launcher_run.h"

#include "support/skin.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

namespace vptest::faults {

std::string BuildDefaultLoginUrl() {
    return FAULTS_DEFAULT_LOGIN_URL;
}

int BuildDefaultPort() {
    std::smatch match;
    std::string url = BuildDefaultLoginUrl();
    // A port written after the host wins, so ":8080" there gives 8080; without one the scheme
    // decides, 443 for https and 80 otherwise. The match points into url, which therefore has to
    // be a named string that outlives it.
    if (std::regex_search(url, match, std::regex(R"(^https?://[^/:]+:(\d+))")))
        return std::stoi(match[1]);
    return url.rfind("https:", 0) == 0 ? 443 : 80;
}

std::optional<Point> FindRetryButton(const Picture& screen, Point origin, int width, int height) {
    constexpr uint32_t kBackground = 0x0f0c1a, kButton = 0x3d2f5e, kButtonHovered = 0x4d3b74;
    auto at = [&](int x, int y) -> uint32_t {
        x += origin.x, y += origin.y;
        // Points outside the picture read as black, so a browser partly off the screen can be
        // examined too.
        return x >= 0 && y >= 0 && x < screen.width && y < screen.height ? screen.At(x, y) : 0;
    };
    for (Point corner :
         {Point{6, 6}, Point{width - 7, 6}, Point{6, height - 7}, Point{width - 7, height - 7}}) {
        if (ColourDistance(at(corner.x, corner.y), kBackground) > 10)
            return std::nullopt;
    }
    // Down the button's left part, clear of its label.
    int x = width / 2 - 58, run = 0;
    // Counts rows of button colour and takes the first run of at least 12. A run over rows 200 to
    // 235 is 36 long and ends at y = 236, which gives 236 - 1 - 18 = 217, its middle. The extra
    // round at y = height reads black, to end a run that reaches the bottom edge.
    for (int y = 0; y <= height; ++y) {
        uint32_t c = y < height ? at(x, y) : 0;
        if (ColourDistance(c, kButton) <= 10 || ColourDistance(c, kButtonHovered) <= 10) {
            ++run;
            continue;
        }
        if (run >= 12)
            return Point{origin.x + width / 2, origin.y + y - 1 - run / 2};
        run = 0;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

namespace {

// The demo platform's count of fetches of a path on the default port; nothing when
// no demo platform answers there.
std::optional<int> DefaultPortCount(const std::string& path) {
    return ReadGetCount(HttpClient(BuildDefaultPort()), path);
}

} // namespace

DefaultPlatform::DefaultPlatform() {
    std::filesystem::path lockPath =
        std::filesystem::temp_directory_path() /
        ("veilpane-default-port-" + std::to_string(BuildDefaultPort()) + ".lock");
    // The port is in the file name, so only runs that share a default port wait for each other.
    // O_CLOEXEC keeps the server started below from inheriting the descriptor and, with it, the
    // lock.
    m_lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Other fault tests hold the port for a few seconds each; wait for them.
    bool locked =
        m_lock >= 0 && WaitUntil([&] { return flock(m_lock, LOCK_EX | LOCK_NB) == 0; }, 60s, 100ms);
    if (!locked) {
        m_whyNot = "the lock " + lockPath.string() + " stayed taken";
        return;
    }
    std::string port = std::to_string(BuildDefaultPort());
    // Each round looks for a running platform before starting one, and a server that fails to come
    // up is dropped so that the next round can try afresh. m_whyNot keeps the reason of the last
    // failed round even if a later one succeeds, so it has a meaning only while m_observable is
    // false.
    WaitUntil(
        [&] {
            // A demo platform someone runs there shows the fetches in its counts.
            if (auto count = DefaultPortCount("/client_login.html")) {
                m_before = *count;
                m_observable = true;
                return true;
            }
            m_server = std::make_unique<Process>(
                std::vector<std::string>{VEILPANE_DEMO_PLATFORM_BINARY, "--port", port});
            WaitUntil([&] {
                return m_server->Stdout().find("listening on") != std::string::npos ||
                       !m_server->Running();
            });
            m_observable = m_server->Stdout().find("listening on") != std::string::npos;
            if (!m_observable) {
                m_whyNot = "port " + port + " is taken: " + m_server->Stderr();
                m_server.reset();
            }
            return m_observable;
        },
        30s, 500ms);
}

DefaultPlatform::~DefaultPlatform() {
    // The server is dropped while the lock is still held; closing the descriptor then releases the
    // lock to the next waiting process.
    m_server.reset();
    if (m_lock >= 0)
        close(m_lock);
}

bool DefaultPlatform::LoginPageOpened() const {
    auto count = DefaultPortCount("/client_login.html");
    return count && *count > m_before;
}

// ---------------------------------------------------------------------------

XSessionOptions LauncherRun::SessionOptions() const {
    return {.windowManager = true, .compositor = true};
}

void LauncherRun::SetUp() {
    StartSession(SessionOptions());
}

void LauncherRun::Launch(const std::string& loginAddress, const std::vector<std::string>& wrapper) {
    m_dirs.SetLoginUrl(loginAddress.rfind("/", 0) == 0 ? m_demo->Url(loginAddress) : loginAddress);
    LaunchWithSettingsAsTheyAre(wrapper);
}

// The base class's Launch is named in full because the Launch of this class hides it. A failed
// ASSERT returns from this method only, so a caller has to check HasFatalFailure() before it
// relies on the windows.
void LauncherRun::LaunchWithSettingsAsTheyAre(const std::vector<std::string>& wrapper) {
    ASSERT_NO_FATAL_FAILURE(VeilpaneRun::Launch(wrapper));
    ASSERT_TRUE(WaitUntil([&] { return LauncherReady(); }, 20s))
        << "the launcher windows are not shown over each other, or the fore window does not "
           "take presses on its buttons: back "
        << ToString(GeometryOf(m_back)) << ", fore " << ToString(GeometryOf(m_fore));
}

void LauncherRun::LaunchAtLoginPage() {
    Launch("/client_login.html");
    ASSERT_TRUE(WaitForLoads("/client_login.html", 1)) << "the login page did not load; stderr:\n"
                                                       << m_app->Stderr();
}

void LauncherRun::MinimizeAndRestore() {
    EXPECT_TRUE(WaitUntil([&] { return LauncherReady(); })) << "the minimize button takes no press";
    Point button = OnSkin(CentreOf(kMinimizeRect));
    X().Click(button.x, button.y);
    EXPECT_TRUE(WaitUntil([&] { return LauncherHidden(); }))
        << "the minimize button did not hide both launcher windows";
    // A person looks for the taskbar entry before clicking it; a restore at once is
    // a case of its own (the desktop tests).
    std::this_thread::sleep_for(700ms);
    Activate(m_back);
    EXPECT_TRUE(WaitUntilRestored())
        << "activating the minimized launcher did not bring both windows back";
}

LauncherRun::BrowserLook LauncherRun::LookAtBrowser() {
    // One capture serves both answers, so they describe the same moment.
    Picture screen = X().Capture();
    Point origin = OnLoginPage({0, 0});
    auto at = [&](int x, int y) { return screen.At(origin.x + x, origin.y + y); };
    BrowserLook look;
    look.whiteBelow = true;
    // Samples every 20 pixels and stops after the first row with a point that is not nearly white;
    // small marks between the samples go unseen.
    for (int y = 80; y < kBrowserRect.height - 10 && look.whiteBelow; y += 20) {
        for (int x = 20; x < kBrowserRect.width - 10; x += 20)
            look.whiteBelow = look.whiteBelow && ColourDistance(at(x, y), 0xffffff) <= 8;
    }
    // Text is thin, so here every pixel of the top 60 rows is checked until a dark one turns up.
    // Anything dark counts, not just letters.
    for (int y = 0; y < 60 && !look.textAtTop; y += 1) {
        for (int x = 0; x < kBrowserRect.width; x += 1) {
            uint32_t c = at(x, y);
            if (ColourDistance(c, 0x000000) < 0x80) {
                look.textAtTop = true;
                break;
            }
        }
    }
    return look;
}

std::optional<Point> LauncherRun::RetryButtonInLauncher() {
    // The point comes back in screen coordinates, since the browser's origin is added in, and can
    // be clicked as it is.
    return FindRetryButton(X().Capture(), OnLoginPage({0, 0}), kBrowserRect.width,
                           kBrowserRect.height);
}

} // namespace vptest::faults
