// An X server of a test's own (Xvfb on a free display), optionally with openbox and
// xcompmgr, a solid root colour, and a client connection for looking at it.
#pragma once

#include "support/process.h"
#include "support/x_client.h"

#include <memory>

namespace vptest {

struct XSessionOptions {
    bool windowManager = false; // openbox
    bool compositor = false;    // xcompmgr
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
    XClient& X() { return *m_client; }
    // DISPLAY for a client of this server (and no Wayland).
    Environment ClientEnvironment() const;

private:
    void StartServer();
    void PaintRoot();
    void StartWindowManager();
    void StartCompositor();

    TempDir m_dir;
    std::string m_displayName;
    std::unique_ptr<Process> m_server;
    std::unique_ptr<XClient> m_client;
    std::unique_ptr<Process> m_windowManager;
    std::unique_ptr<Process> m_compositor;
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

private:
    TempDir m_dir;
};

} // namespace vptest
