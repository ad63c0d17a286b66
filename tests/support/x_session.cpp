/*
 * Brings up a private X display for a test, and prepares the folders and environment a program
 * under test runs with. The constructor takes one of two paths: an Xvfb, which is painted and then
 * given resources, settings, a window manager and a compositor as asked, or weston, whose XWayland
 * supplies the display. Both paths fill m_displayName and m_client, which the later steps and
 * Capture depend on. The steps that start a process poll for a sign that it is ready, for up to 20
 * seconds, and throw with the end of its stderr when none comes.
 */
#include "support/x_session.h"
#include "support/skin.h"
#include "support/wait.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <regex>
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

// Keeps only the last 2000 bytes, where a failing process usually says why: of 5000 bytes the text
// from 3000 on is returned.
std::string Tail(const Process& p) {
    std::string err = p.Stderr();
    return err.size() > 2000 ? err.substr(err.size() - 2000) : err;
}

} // namespace

// Without windowManager the manager option is ignored and m_manager becomes Openbox, because
// HasInput and Capture look at m_manager alone and must not take a plain Xvfb for weston. If a
// step throws, the destructor does not run, but the members are still destroyed in reverse order
// of declaration: compositor, window manager, client, server.
XSession::XSession(XSessionOptions options)
    : m_dir("vptest-x"),
      m_manager(options.windowManager ? options.manager : WindowManager::Openbox),
      m_scale(options.scale), m_scaleInEnvironment(options.scale > 1 && !options.scaleInXSettings) {
    // Returns before the Xvfb steps, so the size, xftDpi and compositor options have no effect
    // under weston.
    if (options.windowManager && m_manager == WindowManager::Weston) {
        StartWeston();
        return;
    }
    // Has to come first: the steps below talk to the server through m_client, which is created
    // here.
    StartServer(options.width, options.height);
    PaintRoot();
    // Resources and settings are in place before the window manager and compositor start, so those
    // can read them at start-up as later programs do.
    if (options.xftDpi)
        SetResources("Xft.dpi:\t" + std::to_string(options.xftDpi) + "\n");
    if (options.scaleInXSettings)
        StartXSettings(options.scale);
    if (options.windowManager)
        StartWindowManager();
    if (options.compositor)
        StartCompositor();
}

// The client connection is closed while the server still runs: by default Xlib ends the whole
// process when it finds its connection lost.
XSession::~XSession() {
    m_compositor.reset();
    m_windowManager.reset();
    m_client.reset();
    m_server.reset();
}

// Xvfb picks a free display itself and reports it through a pipe, so sessions running side by side
// do not compete for a number.
void XSession::StartServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // Such as "1920x1080x24", where the last number is the colour depth.
    std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The child has to inherit the pipe's write end under the number named on its command line, so
    // fds[1] goes to Process as well. With -noreset the server keeps its state, root properties
    // included, when its last client disconnects.
    m_server = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                                 "-nolisten", "tcp", "-noreset"},
        Environment{}, fds[1]);
    // With our copy of the write end closed, the pipe ends when Xvfb exits. Otherwise a failed
    // start would be noticed only at the deadline.
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts clients.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // The newline marks the number as complete, since a read may return only part of it. Polling
    // for 100 ms at a time lets the deadline be checked even when nothing arrives.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        // End of the pipe or a read error: no number can follow, and the check after the loop
        // throws.
        if (n <= 0)
            break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not start: " + Tail(*m_server));
    // "97\n" becomes ":97".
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
    // Spreads 8 bits over the 16 bits of an X colour channel: 0x2a becomes 0x2a2a, and 0xFF would
    // become 0xFFFF.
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
    // Format 32 data is passed to Xlib as longs, which is what a Pixmap id is. The pixmap is not
    // freed, as both properties name it; it lives as long as m_client's connection.
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
        XChangeProperty(d, root, m_client->Intern(name), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&tile), 1);
    // A new background does not repaint what is already on the screen; clearing does.
    XClearWindow(d, root);
    XSync(d, False);
}

// The X server is weston's XWayland, started when its first client connects.
void XSession::StartWeston() {
    // The runtime folder holds weston's socket and must be accessible to its owner alone, hence
    // the explicit mode, whatever the umask left.
    std::filesystem::path runtime = m_dir.Path() / "runtime";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    std::string socket =
        "vptest-" + std::to_string(getpid()) + "-" + m_dir.Path().filename().string();
    std::string width = std::to_string(kScreenWidth), height = std::to_string(kScreenHeight);
    // --no-config keeps the user's own weston settings out of the test, and the desktop's displays
    // are withheld so that weston does not depend on them.
    m_server = std::make_unique<Process>(
        std::vector<std::string>{"weston", "--backend=headless-backend.so", "--use-pixman",
                                 "--debug", "--width=" + width, "--height=" + height, "--xwayland",
                                 "--socket=" + socket, "--no-config"},
        Environment{{"XDG_RUNTIME_DIR", runtime.string()},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"DISPLAY", std::nullopt}});
    m_westonEnvironment = {{"XDG_RUNTIME_DIR", runtime.string()}, {"WAYLAND_DISPLAY", socket}};
    std::smatch match;
    const std::regex listening("xserver listening on display (:[0-9]+)");
    if (!WaitUntil(
            [&] {
                // The announcement may come at any moment and on either stream, so each round
                // searches the whole output again.
                std::string log = m_server->Stderr() + m_server->Stdout();
                if (!std::regex_search(log, match, listening))
                    return false;
                // match points into log, which ends with this call, so the name has to be copied
                // out now.
                m_displayName = match[1];
                return true;
            },
            20s))
        throw std::runtime_error("weston did not open an X display: " + Tail(*m_server));
    // This connection is what makes weston launch the X server, so its window manager can only be
    // waited for afterwards.
    m_client = std::make_unique<XClient>(m_displayName);
    if (!WaitUntil([&] { return m_client->HasWindowManager(); }, 20s))
        throw std::runtime_error("weston's X window manager did not start: " + Tail(*m_server));
}

Picture XSession::Capture() {
    if (m_manager != WindowManager::Weston)
        return m_client->Capture();
    TempDir dir("vptest-shot");
    Environment env = m_westonEnvironment;
    // The folder is passed as $0 rather than pasted into the command, so its path needs no
    // quoting. exec replaces the shell, which makes the process waited for the screenshooter
    // itself.
    Process shooter({"sh", "-c", "cd \"$0\" && exec weston-screenshooter", dir.Path().string()},
                    env);
    shooter.WaitForExit(20s);
    // The screenshooter names its file itself; in a fresh folder the first entry is the picture.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        PngPixels png = ReadPng(entry.path().string());
        Picture picture{png.width, png.height, {}};
        // Drops the alpha byte, as Picture holds 0xRRGGBB: 0xFF2A6FBF becomes 0x2A6FBF.
        for (uint32_t argb : png.argb)
            picture.pixels.push_back(argb & 0xFFFFFF);
        return picture;
    }
    // No file was written. The picture is 0 by 0, so callers must check its size before using At.
    return {};
}

// What xrdb -merge leaves on the root window for every later client.
void XSession::SetResources(const std::string& resources) {
    Display* d = m_client->Raw();
    XChangeProperty(d, m_client->Root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    int(resources.size()));
    XSync(d, False);
}

// What a desktop's settings daemon (gnome-settings-daemon, xsettingsd) tells toolkits of
// a scaled monitor: the selection _XSETTINGS_S0 and the settings on its owner's window,
// kept for as long as the session's connection lives.
void XSession::StartXSettings(int scale) {
    struct Setting {
        const char* name;
        int32_t value;
    };
    // The DPI values are in 1024ths: at scale 2, Xft/DPI is 196608 (192 dpi) while the unscaled
    // value stays 98304 (96 dpi).
    const Setting settings[] = {{"Gdk/WindowScalingFactor", scale},
                                {"Gdk/UnscaledDPI", 96 * 1024},
                                {"Xft/DPI", 96 * 1024 * scale}};
    std::string data;
    // Integers are written in the host's byte order, which agrees with the LSBFirst mark below on
    // a little-endian machine.
    auto card32 = [&](uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    data.push_back(char(LSBFirst));
    data.append(3, '\0');
    card32(0); // serial
    card32(std::size(settings));
    for (const Setting& setting : settings) {
        uint16_t length = uint16_t(std::strlen(setting.name));
        data.push_back(0); // an integer
        data.push_back(0);
        data.append(reinterpret_cast<const char*>(&length), 2);
        data.append(setting.name);
        // Pads the name to a multiple of four: the 7 bytes of "Xft/DPI" get one zero. The outer
        // remainder makes a length that already fits get none instead of four.
        data.append((4 - length % 4) % 4, '\0');
        card32(0); // last changed at serial
        card32(uint32_t(setting.value));
    }
    Display* d = m_client->Raw();
    // Never mapped; the window only carries the property and owns the selection.
    Window owner = XCreateSimpleWindow(d, m_client->Root(), 0, 0, 1, 1, 0, 0, 0);
    Atom type = m_client->Intern("_XSETTINGS_SETTINGS");
    XChangeProperty(d, owner, type, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    // Taken after the property is written, so a toolkit that finds an owner also finds the
    // settings.
    XSetSelectionOwner(d, m_client->Intern("_XSETTINGS_S0"), owner, CurrentTime);
    XSync(d, False);
}

void XSession::StartWindowManager() {
    Environment env = ClientEnvironment();
    // Points the manager at the session's folder instead of the user's own configuration.
    env["XDG_CONFIG_HOME"] = (m_dir.Path() / "config").string();
    if (m_manager == WindowManager::Xfwm4) {
        // Its own compositor stays off: the session's is xcompmgr, as for openbox.
        m_windowManager = std::make_unique<Process>(
            std::vector<std::string>{"xfwm4", "--compositor=off", "--sm-client-disable"}, env);
        WaitUntilManaging("xfwm4", *m_windowManager);
        return;
    }
    std::filesystem::path config = m_dir.Path() / "openbox-rc.xml";
    WriteFile(config, kOpenboxConfig);
    m_windowManager = std::make_unique<Process>(
        std::vector<std::string>{"openbox", "--sm-disable", "--config-file", config.string()}, env);
    WaitUntilManaging("openbox", *m_windowManager);
}

void XSession::WaitUntilManaging(const std::string& name, const Process& manager) {
    if (!WaitUntil([&] { return m_client->HasWindowManager(); }, 20s))
        throw std::runtime_error(name + " did not start: " + Tail(manager));
    // openbox announces itself before it handles requests, and drops the map requests
    // that arrive meanwhile: it is ready once it manages a window of ours.
    Display* d = m_client->Raw();
    // An ordinary window, not an override-redirect one, so mapping it goes through the window
    // manager.
    Window probe = XCreateSimpleWindow(d, m_client->Root(), 0, 0, 1, 1, 0, 0, 0);
    bool managed = WaitUntil(
        [&] {
            // A dropped map request is not repeated by the server, so each round asks again and
            // gives the manager 300 ms to act. That wait paces the outer loop, which therefore has
            // no delay of its own.
            XMapWindow(d, probe);
            XSync(d, False);
            return WaitUntil([&] { return m_client->Viewable(probe); }, 300ms);
        },
        20s, 0ms);
    // Removed before the result is checked, so the probe is gone on success and failure alike.
    XDestroyWindow(d, probe);
    XSync(d, False);
    if (!managed)
        throw std::runtime_error(name + " does not manage windows: " + Tail(manager));
}

void XSession::StartCompositor() {
    m_compositor =
        std::make_unique<Process>(std::vector<std::string>{"xcompmgr"}, ClientEnvironment());
    if (!WaitUntil([&] { return m_client->HasCompositor(); }, 20s))
        throw std::runtime_error("xcompmgr did not start: " + Tail(*m_compositor));
}

// GDK_SCALE is set only for a scale above 1 that is not already reported through XSETTINGS, so
// programs learn it one way only.
Environment XSession::ClientEnvironment() const {
    return {{"DISPLAY", m_displayName},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"GDK_BACKEND", std::nullopt},
            {"GDK_SCALE", m_scaleInEnvironment ? std::optional<std::string>(std::to_string(m_scale))
                                               : std::nullopt}};
}

UserDirs::UserDirs() : m_dir("vptest-home") {
    for (const auto& dir : {ConfigHome(), DataHome(), CacheHome(), RuntimeDir()})
        std::filesystem::create_directories(dir);
    chmod(RuntimeDir().c_str(), 0700);
}

// Starts from the session's client environment, so the program gets the same display and scale as
// the window manager and compositor.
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

// The address is written as it is, on one line, so it must not contain a line break.
void UserDirs::SetLoginUrl(const std::string& url) const {
    WriteFile(ConfigHome() / "veilpane" / "veilpane.conf", "[platform]\nlogin_url=" + url + "\n");
}

// The log does not exist until the first address is opened; a reader has to allow for that.
std::filesystem::path UserDirs::InstallRecordingBrowser() const {
    std::filesystem::path log = Home() / "opened.txt";
    std::filesystem::path script = Home() / "record-address";
    // printf with %s writes percent signs and backslashes in an address unchanged, and >> keeps
    // earlier addresses. The log's path stands in single quotes, so it must not contain one.
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
    chmod(script.c_str(), 0755);
    WriteFile(DataHome() / "applications" / "vptest-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    WriteFile(ConfigHome() / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=vptest-browser.desktop\n"
              "x-scheme-handler/https=vptest-browser.desktop\n");
    return log;
}

} // namespace vptest
