#include "support/x_session.h"
#include "support/wait.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace vptest {
namespace {

// Just what the tests rely on: new windows take the focus, a click focuses, Alt+F4 closes.
constexpr const char* kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

std::string Tail(const Process& p) {
    std::string err = p.Stderr();
    return err.size() > 2000 ? err.substr(err.size() - 2000) : err;
}

} // namespace

XSession::XSession(XSessionOptions options) : m_dir("vptest-x") {
    StartServer();
    PaintRoot();
    if (options.windowManager)
        StartWindowManager();
    if (options.compositor)
        StartCompositor();
}

XSession::~XSession() {
    m_compositor.reset();
    m_windowManager.reset();
    m_client.reset();
    m_server.reset();
}

void XSession::StartServer() {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    m_server = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                                 "-nolisten", "tcp", "-noreset"},
        Environment{}, fds[1]);
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts clients.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not start: " + Tail(*m_server));
    m_displayName = ":" + number.substr(0, number.find('\n'));
    m_client = std::make_unique<XClient>(m_displayName);
}

// The root background as a pixmap, announced with _XROOTPMAP_ID: a compositor paints
// the root from that, not from the background pixel.
void XSession::PaintRoot() {
    Display* d = m_client->Raw();
    Window root = m_client->Root();
    int screen = DefaultScreen(d);
    XColor colour{};
    colour.red = ((kRootColour >> 16) & 0xFF) * 0x101;
    colour.green = ((kRootColour >> 8) & 0xFF) * 0x101;
    colour.blue = (kRootColour & 0xFF) * 0x101;
    XAllocColor(d, DefaultColormap(d, screen), &colour);
    Pixmap tile = XCreatePixmap(d, root, 8, 8, unsigned(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, tile, 0, nullptr);
    XSetForeground(d, gc, colour.pixel);
    XFillRectangle(d, tile, gc, 0, 0, 8, 8);
    XFreeGC(d, gc);
    XSetWindowBackground(d, root, colour.pixel);
    XSetWindowBackgroundPixmap(d, root, tile);
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
        XChangeProperty(d, root, m_client->Intern(name), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&tile), 1);
    XClearWindow(d, root);
    XSync(d, False);
}

void XSession::StartWindowManager() {
    std::filesystem::path config = m_dir.Path() / "openbox-rc.xml";
    WriteFile(config, kOpenboxConfig);
    Environment env = ClientEnvironment();
    env["XDG_CONFIG_HOME"] = (m_dir.Path() / "config").string();
    m_windowManager = std::make_unique<Process>(
        std::vector<std::string>{"openbox", "--sm-disable", "--config-file", config.string()}, env);
    if (!WaitUntil([&] { return m_client->HasWindowManager(); }, 20s))
        throw std::runtime_error("openbox did not start: " + Tail(*m_windowManager));
    // openbox announces itself before it handles requests, and drops the map requests
    // that arrive meanwhile: it is ready once it manages a window of ours.
    Display* d = m_client->Raw();
    Window probe = XCreateSimpleWindow(d, m_client->Root(), 0, 0, 1, 1, 0, 0, 0);
    bool managed = WaitUntil(
        [&] {
            XMapWindow(d, probe);
            XSync(d, False);
            return WaitUntil([&] { return m_client->Viewable(probe); }, 300ms);
        },
        20s, 0ms);
    XDestroyWindow(d, probe);
    XSync(d, False);
    if (!managed)
        throw std::runtime_error("openbox does not manage windows: " + Tail(*m_windowManager));
}

void XSession::StartCompositor() {
    m_compositor =
        std::make_unique<Process>(std::vector<std::string>{"xcompmgr"}, ClientEnvironment());
    if (!WaitUntil([&] { return m_client->HasCompositor(); }, 20s))
        throw std::runtime_error("xcompmgr did not start: " + Tail(*m_compositor));
}

Environment XSession::ClientEnvironment() const {
    return {{"DISPLAY", m_displayName},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"GDK_BACKEND", std::nullopt}};
}

UserDirs::UserDirs() : m_dir("vptest-home") {
    for (const auto& dir : {ConfigHome(), DataHome(), CacheHome(), RuntimeDir()})
        std::filesystem::create_directories(dir);
    chmod(RuntimeDir().c_str(), 0700);
}

Environment UserDirs::EnvironmentFor(const XSession& session) const {
    Environment env = session.ClientEnvironment();
    env["HOME"] = Home().string();
    env["XDG_CONFIG_HOME"] = ConfigHome().string();
    env["XDG_DATA_HOME"] = DataHome().string();
    env["XDG_CACHE_HOME"] = CacheHome().string();
    env["XDG_RUNTIME_DIR"] = RuntimeDir().string();
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
    // The accessibility bridge would start a session bus of its own that outlives the program.
    env["NO_AT_BRIDGE"] = "1";
    // No bus at all rather than an autolaunched one that escapes the test.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (RuntimeDir() / "no-bus").string();
    return env;
}

void UserDirs::SetLoginUrl(const std::string& url) const {
    WriteFile(ConfigHome() / "veilpane" / "veilpane.conf", "[platform]\nlogin_url=" + url + "\n");
}

} // namespace vptest
