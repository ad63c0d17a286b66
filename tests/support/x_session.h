// An X server of a test's own (Xvfb on a free display), optionally with openbox and
// xcompmgr, a solid root colour, and a client connection for looking at it.
#pragma once

#include "support/process.h"
#include "support/x_client.h"

#include <memory>

namespace vptest {

enum class WindowManager { Openbox, Xfwm4, Weston };

struct XSessionOptions {
    bool windowManager = false; // openbox, or the manager below
    bool compositor = false;    // xcompmgr
    // Weston is no window manager on an Xvfb but a headless compositor whose XWayland
    // is the X server. It has no input devices: XTest input crashes its X server.
    WindowManager manager = WindowManager::Openbox;
    // The screen of an Xvfb.
    int width = 1920, height = 1080;
    // Xft.dpi in the server's resources, as a desktop's xrdb sets it; 0 leaves it unset.
    int xftDpi = 0;
    // The desktop's window scale, given to its GTK programs as GDK_SCALE, or as a
    // desktop's settings daemon reports it (XSETTINGS, with Xft/DPI at the scale).
    int scale = 1;
    bool scaleInXSettings = false;
};

class XSession {
public:
    // What the root shows where no window is: distinctive, so that a transparent pixel is obvious.
    static constexpr uint32_t kRootColour = 0x2a6fbf;
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;

    explicit XSession(XSessionOptions options = {});
    // Stops the compositor, the window manager and the server, in that order.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& DisplayName() const { return m_displayName; }
    int Scale() const { return m_scale; }
    XClient& X() { return *m_client; }
    // Real input can be sent (XTest).
    bool HasInput() const { return m_manager != WindowManager::Weston; }
    // What the screen shows: under weston its own screenshot, which is what the
    // player sees; X knows nothing of how weston stacks the windows.
    Picture Capture();
    // DISPLAY for a client of this server (and no Wayland).
    Environment ClientEnvironment() const;

private:
    void StartServer(int width, int height);
    void StartWeston();
    void PaintRoot();
    void SetResources(const std::string& resources);
    void StartXSettings(int scale);
    void StartWindowManager();
    void StartCompositor();
    // Waits until the window manager maps a window of ours: some drop the map
    // requests that come while they start.
    void WaitUntilManaging(const std::string& name, const Process& manager);

    TempDir m_dir;
    WindowManager m_manager = WindowManager::Openbox;
    int m_scale = 1;
    bool m_scaleInEnvironment = false;
    std::string m_displayName;
    std::unique_ptr<Process> m_server;
    std::unique_ptr<XClient> m_client;
    std::unique_ptr<Process> m_windowManager;
    std::unique_ptr<Process> m_compositor;
    // What weston's own clients (its screenshooter) need to reach it.
    Environment m_westonEnvironment;
};

// Private folders (HOME, XDG config, data, cache and runtime) and the environment a
// program under test runs with on a session's display.
class UserDirs {
public:
    UserDirs();
    const std::filesystem::path& Home() const { return m_dir.Path(); }
    std::filesystem::path ConfigHome() const { return Home() / "config"; }
    std::filesystem::path DataHome() const { return Home() / "data"; }
    std::filesystem::path CacheHome() const { return Home() / "cache"; }
    std::filesystem::path RuntimeDir() const { return Home() / "runtime"; }

    Environment EnvironmentFor(const XSession& session) const;
    // Points the launcher at this login page (veilpane/veilpane.conf in the config folder).
    void SetLoginUrl(const std::string& url) const;
    // Makes the user's default web browser one that only writes down the addresses it
    // is asked to open, one a line, in the file returned (GIO finds it through these
    // data and config folders).
    std::filesystem::path InstallRecordingBrowser() const;

private:
    TempDir m_dir;
};

} // namespace vptest
