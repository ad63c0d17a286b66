/*
 * Reads and changes an X desktop through the caller's client connection. Clients turns the window
 * manager's list of ids into records, FillRoot leaves a background that stays after the program
 * ends, and FakeKey and Type send input. Nothing is kept here between calls.
 */
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vpbench {

std::vector<WindowInfo> Clients(const vptest::XClient& x) {
    std::vector<WindowInfo> out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.Raw(), x.Root(), x.Intern("_NET_CLIENT_LIST"), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
        !data)
        return out;
    // Xlib returns 32-bit property items as an array of longs, which is why the bytes can be read
    // as Window. They are copied so that the buffer can be freed at once.
    std::vector<Window> ids(reinterpret_cast<Window*>(data),
                            reinterpret_cast<Window*>(data) + count);
    XFree(data);
    for (Window w : ids) {
        // A window that went meanwhile has no geometry.
        auto geometry = x.Geometry(w);
        if (!geometry)
            continue;
        WindowInfo info;
        info.id = w;
        info.title = x.Title(w);
        std::vector<std::string> wmClass = x.WmClass(w);
        // WM_CLASS holds the instance name first and the class second.
        info.cls = wmClass.size() > 1 ? wmClass[1] : "";
        info.viewable = x.Viewable(w);
        info.x = geometry->x;
        info.y = geometry->y;
        info.width = geometry->width;
        info.height = geometry->height;
        out.push_back(info);
    }
    return out;
}

void FillRoot(const vptest::XClient& x, uint32_t rgb) {
    Display* display = x.Raw();
    int screen = DefaultScreen(display);
    XColor colour{};
    // Spreads 8 bits over the 16 that XColor holds: 0xFF * 0x101 is 0xFFFF, 0x80 becomes 0x8080.
    colour.red = ((rgb >> 16) & 0xFF) * 0x101;
    colour.green = ((rgb >> 8) & 0xFF) * 0x101;
    colour.blue = (rgb & 0xFF) * 0x101;
    XAllocColor(display, DefaultColormap(display, screen), &colour);
    Pixmap tile = XCreatePixmap(display, x.Root(), 8, 8, unsigned(DefaultDepth(display, screen)));
    GC gc = XCreateGC(display, tile, 0, nullptr);
    XSetForeground(display, gc, colour.pixel);
    XFillRectangle(display, tile, gc, 0, 0, 8, 8);
    XFreeGC(display, gc);
    XSetWindowBackgroundPixmap(display, x.Root(), tile);
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
        XChangeProperty(display, x.Root(), x.Intern(name), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&tile), 1);
    // A new background shows only where the window is cleared or exposed, so clear it now.
    XClearWindow(display, x.Root());
    // The pixmap must outlive this connection.
    XSetCloseDownMode(display, RetainPermanent);
    XSync(display, False);
}

void FakeKey(const vptest::XClient& x, vptest::XKeySym key, bool press) {
    XTestFakeKeyEvent(x.Raw(), XKeysymToKeycode(x.Raw(), key), press, CurrentTime);
    XSync(x.Raw(), False);
}

void Type(const vptest::XClient& x, const std::string& text) {
    // For a letter or digit the keysym's name is the character itself.
    for (char c : text)
        x.Key(XStringToKeysym(std::string(1, c).c_str()));
}

} // namespace vpbench
