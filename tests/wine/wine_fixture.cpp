/*
 * Runs the launcher under Wine for a test and looks at it through the X server. SetUp makes sure
 * that the shared prefix exists, Start writes the settings, launches the program and waits until
 * its skin is on screen, and TearDown ends everything still running in the prefix. The prefix
 * outlives a test, so settings and state stay in it until something overwrites them. The session,
 * the demo platform and the process are members that the helpers share, and AppEnvironment needs
 * the session to exist first.
 */
#include "wine/wine_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vptest {

namespace fs = std::filesystem;

Environment WineEnvironment() {
    return {{"WINEPREFIX", kWinePrefix.string()}, {"WINEDEBUG", "-all"}};
}

// The result is empty when the tool did not end in time and was killed.
std::optional<int> RunWine(std::vector<std::string> argv, std::chrono::milliseconds timeout) {
    Environment env = WineEnvironment();
    env["DISPLAY"] = std::nullopt;
    Process tool(std::move(argv), env);
    std::optional<int> code = tool.WaitForExit(timeout);
    if (!code)
        tool.Kill();
    return code;
}

void EnsurePrefix() {
    // Spares later tests in this process the lock and the check; it is set only once the prefix is
    // known to exist.
    static bool ready = false;
    if (ready)
        return;
    fs::create_directories(kWinePrefix.parent_path());
    // The lock file lies beside the prefix, which may not exist yet. O_CLOEXEC keeps it from
    // Wine's processes: an inherited descriptor would hold the lock after the close below.
    int lock = open((kWinePrefix.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    flock(lock, LOCK_EX);
    // Checked under the lock, as another test process may have made the prefix while this one
    // waited.
    if (!fs::exists(kWinePrefix / "system.reg")) {
        std::optional<int> code = RunWine({"wineboot", "-i"}, 180s);
        // system.reg is written by wineserver, so the check below has to wait for it to end.
        RunWine({"wineserver", "-w"}, 60s);
        if (code != 0 || !fs::exists(kWinePrefix / "system.reg")) {
            close(lock);
            FAIL() << "wineboot -i could not make the Wine prefix " << kWinePrefix;
        }
    }
    // Closing the only descriptor releases the lock.
    close(lock);
    ready = true;
}

fs::path UserProfile() {
    for (const auto& entry : fs::directory_iterator(kWinePrefix / "drive_c" / "users")) {
        if (entry.path().filename() != "Public" && entry.is_directory())
            return entry.path();
    }
    return {};
}

fs::path SettingsFile() {
    return UserProfile() / "AppData" / "Roaming" / "Veilpane" / "veilpane.conf";
}

fs::path StateFile() {
    return UserProfile() / "AppData" / "Roaming" / "Veilpane" / "state.conf";
}

fs::path LogFile() {
    return UserProfile() / "AppData" / "Local" / "Veilpane" / "veilpane.log";
}

void WineLauncher::SetUp() {
    ASSERT_TRUE(fs::exists(kWineExe))
        << kWineExe << " is missing: build it with scripts/build-windows";
    ASSERT_TRUE(Skin().Loaded()) << "cannot read res/png/skin.png";
    ASSERT_NO_FATAL_FAILURE(EnsurePrefix());
}

void WineLauncher::TearDown() {
    if (m_app && m_app->Running())
        m_app->Kill();
    // Nothing of this test's Wine outlives it: the next test has another display.
    RunWine({"wineserver", "-k"}, 30s);
    RunWine({"wineserver", "-w"}, 30s);
}

Environment WineLauncher::AppEnvironment(const Environment& extra) {
    Environment env = WineEnvironment();
    // Later entries replace earlier ones: the session's win over Wine's, and the caller's extra
    // wins over both.
    for (const auto& [name, value] : m_session->ClientEnvironment())
        env[name] = value;
    for (const auto& [name, value] : extra)
        env[name] = value;
    return env;
}

void WineLauncher::Start(const std::optional<std::string>& loginUrl, const Environment& extra) {
    // A test may set up its own session or demo platform beforehand, and it is kept.
    if (!m_session)
        m_session =
            std::make_unique<XSession>(XSessionOptions{.windowManager = true, .compositor = true});
    if (!m_demo)
        m_demo = std::make_unique<DemoPlatform>();
    fs::create_directories(SettingsFile().parent_path());
    WriteFile(SettingsFile(), "[platform]\nlogin_url=" +
                                  loginUrl.value_or(m_demo->Url("/client_login.html")) + "\n");
    // A log found after this comes from this run, not from an earlier test.
    fs::remove(LogFile());
    m_app = std::make_unique<Process>(std::vector<std::string>{"wine", kWineExe},
                                      AppEnvironment(extra));
    auto window = X().WaitForWindow(
        [&](XWindow w) { return X().Title(w) == kLauncherTitle && X().Viewable(w); }, 60s);
    ASSERT_TRUE(window) << "no window titled " << kLauncherTitle << " appeared; stderr:\n"
                        << m_app->Stderr();
    m_back = *window;
    m_firstSeen = Geometry();
    if (!WaitForSkinOnScreen()) {
        SaveScreenshot(X(), "not-ready");
        FAIL() << "the skin did not show on screen; the window is " << ToString(Geometry());
    }
}

// Leaves m_app, the settings and the log alone, so it can run beside the first launcher; the
// caller owns the process.
std::unique_ptr<Process> WineLauncher::StartAgain(const Environment& extra) {
    return std::make_unique<Process>(std::vector<std::string>{"wine", kWineExe},
                                     AppEnvironment(extra));
}

bool WineLauncher::WaitForSkinOnScreen() {
    return WaitUntil(
        [&] {
            // Read anew on each try, since the window may still be moving or growing.
            Rect g = Geometry();
            return g.width == kSkinWidth && g.height == kSkinHeight &&
                   SkinOnScreen(X(), {g.x, g.y});
        },
        20s);
}

std::vector<XWindow> WineLauncher::Stacking() {
    std::vector<XWindow> windows;
    for (XWindow w : X().ClientWindows()) {
        std::vector<std::string> wmClass = X().WmClass(w);
        if (!wmClass.empty() && wmClass[0] == "veilpane.exe" && X().Viewable(w))
            windows.push_back(w);
    }
    return windows;
}

// Finds a pixel whose colour tells the button's first three frames apart. A negative x in the
// result means that no pixel qualified.
WineLauncher::FramePixel WineLauncher::DistinctFramePixel(const ButtonPlace& button) {
    PngPixels strip = ReadPng(std::string(VEILPANE_SOURCE_DIR) + "/res/png/" + button.picture);
    FramePixel found;
    // The strip holds four frames side by side: with a width of 100, q is 25 and pixel x = 3 of
    // frame 2 is in column 53.
    int q = strip.width / 4;
    for (int y = 0; y < strip.height && found.x < 0; ++y) {
        for (int x = 0; x < q && found.x < 0; ++x) {
            uint32_t f[3];
            bool usable = true;
            for (int i = 0; i < 3; ++i) {
                f[i] = strip.argb[size_t(y) * size_t(strip.width) + size_t(i * q + x)];
                // Only opaque pixels will do, as others would mix with what lies under them.
                usable = usable && (f[i] >> 24) == 0xFF;
            }
            // 24 is well above the 3 that WaitForPixel allows, so a match there points to one
            // frame.
            if (usable && ColourDistance(f[0], f[1]) > 24 && ColourDistance(f[1], f[2]) > 24 &&
                ColourDistance(f[0], f[2]) > 24) {
                // Setting x also ends both outer loops.
                found.x = x, found.y = y;
                for (int i = 0; i < 3; ++i)
                    found.frames[i] = f[i] & 0xFFFFFF;
            }
        }
    }
    return found;
}

bool WineLauncher::WaitForPixel(int x, int y, uint32_t colour) {
    return WaitUntil([&] { return ColourDistance(X().Pixel(x, y), colour) <= 3; }, 5s);
}

} // namespace vptest
