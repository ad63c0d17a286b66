// A test's own connection to an X server: finding and inspecting the program's
// windows, reading the screen, and real input through XTest.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace vptest {

using namespace std::chrono_literals;

// X ids as Xlib has them, without Xlib's macros (None, Bool, Status) in every test.
using XWindow = unsigned long;
using XKeySym = unsigned long;

struct Point {
    int x = 0, y = 0;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};
std::string ToString(const Rect& r);

struct IconSize {
    int width = 0, height = 0;
};

// A screen picture: 0xRRGGBB per pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool SavePng(const std::filesystem::path& path) const;
};

// Largest difference of one colour channel.
int ColourDistance(uint32_t a, uint32_t b);
std::string ColourToString(uint32_t rgb);

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    _XDisplay* Raw() const { return m_display; }
    XWindow Root() const;
    unsigned long Intern(const char* name) const; // an atom

    // Top-level client windows: managed ones under a window manager, the root's
    // children otherwise. Toolkit helper windows (a client leader, override-redirect
    // windows, windows with neither a title nor a class) are left out.
    std::vector<XWindow> ClientWindows() const;
    std::optional<XWindow> FindByTitle(const std::string& title) const;
    std::optional<XWindow> FindByPid(pid_t pid) const;
    std::vector<XWindow> WindowsOf(pid_t pid) const;
    // Every top-level window of the process, managed or not, mapped or not.
    std::vector<XWindow> TopLevelsOf(pid_t pid) const;
    std::optional<XWindow> WaitForTitle(const std::string& title,
                                        std::chrono::milliseconds timeout = 10s) const;
    // A viewable client window of this process.
    std::optional<XWindow> WaitForPid(pid_t pid, std::chrono::milliseconds timeout = 10s) const;
    // The first client window that matches.
    std::optional<XWindow> WaitForWindow(const std::function<bool(XWindow)>& match,
                                         std::chrono::milliseconds timeout = 10s) const;

    bool Exists(XWindow w) const;
    std::string Title(XWindow w) const; // _NET_WM_NAME, else WM_NAME
    std::optional<pid_t> Pid(XWindow w) const;
    std::vector<std::string> WmClass(XWindow w) const;
    // WM_TRANSIENT_FOR: the window this one belongs to.
    std::optional<XWindow> TransientFor(XWindow w) const;
    // In root coordinates, without any window manager frame.
    std::optional<Rect> Geometry(XWindow w) const;
    bool Viewable(XWindow w) const; // mapped, and so are its ancestors
    // Names of the _NET_WM_STATE atoms, such as "_NET_WM_STATE_SKIP_TASKBAR".
    std::vector<std::string> NetWmState(XWindow w) const;
    std::vector<IconSize> Icons(XWindow w) const;
    // The primary monitor's work area: _NET_WORKAREA when a window manager keeps it, else the
    // screen.
    Rect WorkArea() const;
    Rect ScreenRect() const;
    std::optional<XWindow> ActiveWindow() const;
    bool HasWindowManager() const;
    bool HasCompositor() const;

    // _NET_CLOSE_WINDOW to the root, as a pager or taskbar asks the window manager.
    void RequestClose(XWindow w) const;
    // _NET_ACTIVE_WINDOW to the root, as a taskbar asks for a window.
    void Activate(XWindow w) const;
    // WM_CHANGE_STATE to iconic, as a taskbar minimizes a window.
    void Iconify(XWindow w) const;
    // A client message about w to the window manager (the root window), as pagers send.
    void SendRootMessage(XWindow w, const char* type, std::initializer_list<long> data) const;
    // A format-32 client message about a window, sent to a window (with this event mask).
    void SendMessage(XWindow to, XWindow about, const char* type, std::initializer_list<long> data,
                     long eventMask = 0) const;
    // A dock window along the top of the screen that reserves this many rows
    // (_NET_WM_STRUT_PARTIAL).
    XWindow CreateTopPanel(int height) const;

    uint32_t Pixel(int x, int y) const;
    Picture Capture() const;

    // Real input. Each call ends with XSync, so the server has it before the call returns.
    void MovePointer(int x, int y) const;
    void PressButton(unsigned button = 1) const;
    void ReleaseButton(unsigned button = 1) const;
    // Nobody holds an active grab of the pointer: a program's own move loop lets go of
    // it only once it has handled the release, and a click before that goes to it.
    bool PointerFree() const;
    void Click(int x, int y, unsigned button = 1) const;
    // Presses and releases the key with the modifiers held, e.g. Key(XK_F4, {XK_Alt_L}).
    void Key(XKeySym key, const std::vector<XKeySym>& modifiers = {}) const;

private:
    // The property's bytes when it has this format (8, 16 or 32).
    std::optional<std::string> RawProperty(XWindow w, const char* name, unsigned long type,
                                           int wantedFormat) const;
    std::optional<std::vector<unsigned long>> Property(XWindow w, const char* name,
                                                       unsigned long type) const;
    std::optional<std::string> TextProperty(XWindow w, const char* name, unsigned long type) const;
    void FakeKey(XKeySym key, bool press) const;
    void CollectTopLevels(XWindow w, int depth, pid_t pid, std::vector<XWindow>& found) const;

    _XDisplay* m_display = nullptr;
};

} // namespace vptest
