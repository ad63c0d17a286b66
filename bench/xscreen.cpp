/*
 * Reads and drives an X display over the one connection that the constructor opens and every other
 * method uses. Clients takes the window list from the root and fills one record per window through
 * Text and Refresh, so a caller can later pass a record back to Refresh for new values. Click and
 * Tap send fake input and end in Sync, whereas Key alone only queues its event, so a caller using
 * it directly needs Sync or another round trip before relying on the effect.
 */
#include "xscreen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <stdexcept>

namespace vpbench {
namespace {

// Windows come and go while we look at them: a vanished window is not an error.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib's default handler ends the process. With this one a failed request shows up only in the
    // return value of its call, which callers here test.
    return 0;
}

// Number of zero bits below a mask's lowest set bit: 0xFF00 gives 8. The test for zero keeps an
// empty mask from looping forever.
int Shift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

XScreen::XScreen(const std::string& display) {
    m_display = XOpenDisplay(display.c_str());
    if (!m_display)
        throw std::runtime_error("cannot open X display " + display);
    // The handler belongs to the whole process, so it also covers other connections.
    XSetErrorHandler(IgnoreErrors);
    m_root = DefaultRootWindow(m_display);
    int event, error, major, minor;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
        throw std::runtime_error("X display " + display + " has no XTest");
}

XScreen::~XScreen() {
    if (m_display)
        XCloseDisplay(m_display);
}

int XScreen::Width() const {
    return DisplayWidth(m_display, DefaultScreen(m_display));
}
int XScreen::Height() const {
    return DisplayHeight(m_display, DefaultScreen(m_display));
}

Atom XScreen::Intern(const char* name) {
    return XInternAtom(m_display, name, False);
}

std::string XScreen::Text(Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut. A
    // missing property or one not made of 8-bit items gives an empty string.
    if (XGetWindowProperty(m_display, w, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    return out;
}

std::vector<WindowInfo> XScreen::Clients() {
    std::vector<WindowInfo> out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_root, Intern("_NET_CLIENT_LIST"), 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) != Success ||
        !data) {
        return out;
    }
    // Xlib delivers 32-bit property items as an array of C longs, the size of Window, so the cast
    // also holds where a long has 64 bits.
    std::vector<Window> ids(reinterpret_cast<Window*>(data),
                            reinterpret_cast<Window*>(data) + count);
    XFree(data);
    for (Window w : ids) {
        WindowInfo info;
        info.id = w;
        info.title = Text(w, Intern("_NET_WM_NAME"));
        if (info.title.empty())
            info.title = Text(w, XA_WM_NAME);
        XClassHint hint{};
        if (XGetClassHint(m_display, w, &hint)) {
            info.instance = hint.res_name ? hint.res_name : "";
            info.cls = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        // A window destroyed since the list was read fails here and is left out.
        if (Refresh(info))
            out.push_back(info);
    }
    return out;
}

bool XScreen::Refresh(WindowInfo& info) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, info.id, &attributes))
        return false;
    info.viewable = attributes.map_state == IsViewable;
    info.width = attributes.width;
    info.height = attributes.height;
    Window child;
    // The position in the attributes is relative to the parent, often a window manager's frame, so
    // the window's own corner is translated to the root. If this fails, map state and size have
    // already been updated.
    if (!XTranslateCoordinates(m_display, info.id, m_root, 0, 0, &info.x, &info.y, &child))
        return false;
    return true;
}

uint32_t XScreen::Pixel(int x, int y) {
    XImage* image = XGetImage(m_display, m_root, x, y, 1, 1, AllPlanes, ZPixmap);
    // Failure, for example at a point outside the root, gives a value no colour can have: white is
    // 0x00FFFFFF.
    if (!image)
        return 0xFFFFFFFF;
    unsigned long p = XGetPixel(image, 0, 0);
    auto channel = [&](unsigned long mask) {
        // Scales a channel of any width to 8 bits. With a red mask of 0xF800 the shift is 11 and
        // the maximum 31, so a raw 16 becomes 16 * 255 / 31 = 131.
        unsigned long v = (p & mask) >> Shift(mask);
        unsigned long max = mask >> Shift(mask);
        return max ? uint32_t(v * 255 / max) : 0u;
    };
    uint32_t rgb = channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                   channel(image->blue_mask);
    XDestroyImage(image);
    return rgb;
}

void XScreen::PaintRoot(uint32_t rgb) {
    int screen = DefaultScreen(m_display);
    XColor colour{};
    // X colours have 16 bits per channel; multiplying by 0x101 repeats the byte, so 0xAB becomes
    // 0xABAB and 0xFF reaches the full 0xFFFF.
    colour.red = ((rgb >> 16) & 0xFF) * 0x101;
    colour.green = ((rgb >> 8) & 0xFF) * 0x101;
    colour.blue = (rgb & 0xFF) * 0x101;
    XAllocColor(m_display, DefaultColormap(m_display, screen), &colour);
    Pixmap tile = XCreatePixmap(m_display, m_root, 8, 8, unsigned(DefaultDepth(m_display, screen)));
    GC gc = XCreateGC(m_display, tile, 0, nullptr);
    XSetForeground(m_display, gc, colour.pixel);
    XFillRectangle(m_display, tile, gc, 0, 0, 8, 8);
    XFreeGC(m_display, gc);
    XSetWindowBackgroundPixmap(m_display, m_root, tile);
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
        XChangeProperty(m_display, m_root, Intern(name), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&tile), 1);
    // A new background is not drawn by itself; clearing the window paints it.
    XClearWindow(m_display, m_root);
    // The pixmap must outlive this connection.
    XSetCloseDownMode(m_display, RetainPermanent);
    XSync(m_display, False);
}

bool XScreen::HasWindowManager() {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool found =
        XGetWindowProperty(m_display, m_root, Intern("_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data)
        XFree(data);
    return found;
}

bool XScreen::HasCompositor() {
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, Intern(name.c_str())) != None;
}

void XScreen::Click(int x, int y) {
    // The pointer moves first because a button event happens wherever the pointer is. Screen -1
    // means the one it is already on.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    Sync();
}

void XScreen::Key(const char* keysym, bool press) {
    // An unknown name gives no keysym and hence key code 0, which ends in the exception.
    KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
    if (!code)
        throw std::runtime_error(std::string("no key for ") + keysym);
    XTestFakeKeyEvent(m_display, code, press, CurrentTime);
}

void XScreen::Tap(const char* keysym) {
    Key(keysym, true);
    Key(keysym, false);
    Sync();
}

void XScreen::Type(const std::string& text) {
    for (char c : text) {
        // For letters and digits the character is its own keysym name. A space is named "space",
        // so passing it here makes Key throw after the earlier characters have been typed.
        char name[2] = {c, 0};
        Tap(name);
    }
}

void XScreen::Sync() {
    XSync(m_display, False);
}

} // namespace vpbench
