// Looking at an X screen from outside: managed windows by title and class, pixels of
// what is shown (after compositing), and input through XTest.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpbench {

struct WindowInfo {
    Window id = 0;
    std::string title;    // _NET_WM_NAME, else WM_NAME
    std::string instance; // WM_CLASS
    std::string cls;
    bool viewable = false;
    int x = 0, y = 0; // on the root
    int width = 0, height = 0;
};

class XScreen {
public:
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    Display* Raw() const { return m_display; }
    int Width() const;
    int Height() const;

    // The windows a window manager manages (its _NET_CLIENT_LIST), with what we look at.
    std::vector<WindowInfo> Clients();
    // Fresh map state and position of one window; false once it is gone.
    bool Refresh(WindowInfo& info);

    // What the screen shows there, as 0xRRGGBB.
    uint32_t Pixel(int x, int y);

    // A solid root, also announced as a pixmap so that a compositor paints it.
    void PaintRoot(uint32_t rgb);
    bool HasWindowManager();
    bool HasCompositor();

    void Click(int x, int y);
    void Key(const char* keysym, bool press);
    void Tap(const char* keysym);
    // Letters and digits only: enough for an account name and a password.
    void Type(const std::string& text);
    void Sync();

private:
    Atom Intern(const char* name);
    std::string Text(Window w, Atom property);
    Display* m_display = nullptr;
    Window m_root = 0;
};

} // namespace vpbench
