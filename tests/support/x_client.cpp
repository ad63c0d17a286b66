/*
 * Looks at an X server from outside the program under test and plays the user on it: finds
 * windows, reads their properties, samples pixels, sends requests to the window manager and
 * injects input through XTest. Property reads go through RawProperty, and window searches start
 * from the children of the root window. A query about a window that has gone gives an empty result
 * instead of ending the process, because Xlib's error handler is replaced. Requests end with
 * XSync, so the server has taken them on return, but other clients may not have reacted yet;
 * callers poll for the effect.
 */
#include "support/x_client.h"
#include "support/wait.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vptest {
namespace {

// Windows come and go while tests look at them; a vanished window is not a failure.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Xlib's default handler would exit the process. With this one, a call that needs a reply,
    // such as XGetWindowAttributes, just returns its failure value.
    return 0;
}

// Counts the zero bits below a channel's mask: 0xFF00 gives 8. The test for a zero mask keeps the
// loop from running forever.
int ChannelShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Direct children in stacking order, bottom first. Empty when the window has none or no longer
// exists.
std::vector<Window> Children(Display* display, Window w) {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, w, &root, &parent, &list, &count) && list) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

// The window itself, or one below it, that a window manager manages (has WM_STATE).
std::optional<Window> FindManaged(Display* display, Window w, int depth) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches no data: the type alone tells whether the property is there, and it
    // stays None when it is not.
    XGetWindowProperty(display, w, XInternAtom(display, "WM_STATE", False), 0, 0, False,
                       AnyPropertyType, &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    if (type != None)
        return w;
    // Depth 0 looks at the window itself and no further.
    if (depth == 0)
        return std::nullopt;
    for (Window child : Children(display, w)) {
        if (auto found = FindManaged(display, child, depth - 1))
            return found;
    }
    return std::nullopt;
}

// Scales each channel to 8 bits, whatever the depth of the screen. With the 5-bit mask 0xF800 the
// largest value is 31, so 31 becomes 255 and 16 becomes 131.
uint32_t ToRgb(XImage* image, unsigned long pixel) {
    auto channel = [&](unsigned long mask) {
        unsigned long value = (pixel & mask) >> ChannelShift(mask);
        unsigned long max = mask >> ChannelShift(mask);
        return uint32_t(max ? value * 255 / max : 0);
    };
    return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
           channel(image->blue_mask);
}

} // namespace

// Size first, then position, as in 400x300+10+20.
std::string ToString(const Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}

// The largest difference in a single channel, not the sum: 0x102030 and 0x122830 differ by 2, 8
// and 0, which gives 8.
int ColourDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// The mask drops the top byte, so there are six digits at most and the text fits the buffer.
std::string ColourToString(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
    return text;
}

bool Picture::SavePng(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes, which may include padding, so rows are found by
    // stride and not by width.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x)
            row[x] = At(x, y);
    }
    // The pixels were written without cairo's drawing calls, so it has to be told that they
    // changed.
    cairo_surface_mark_dirty(surface);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// The error handler belongs to the whole process, not to this connection. It is set before the
// first request so that none runs under the default one.
XClient::XClient(const std::string& display) {
    XSetErrorHandler(IgnoreXErrors);
    m_display = XOpenDisplay(display.c_str());
    if (!m_display)
        throw std::runtime_error("cannot open X display " + display);
    int event, error, major, minor;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
        throw std::runtime_error("the X server on " + display + " has no XTest");
}

XClient::~XClient() {
    if (m_display)
        XCloseDisplay(m_display);
}

Window XClient::Root() const {
    return DefaultRootWindow(m_display);
}

// False makes the server create an atom it does not know yet, so asking for a name that no one has
// used is no error.
unsigned long XClient::Intern(const char* name) const {
    return XInternAtom(m_display, name, False);
}

std::optional<std::string> XClient::RawProperty(Window w, const char* name, Atom type,
                                                int wantedFormat) const {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is far beyond a real property, so one call reads it whole. A missing property or
    // another format gives nullopt. A property of another type but the wanted format has zero
    // items and comes back as an empty string, so callers must check for empty too.
    if (XGetWindowProperty(m_display, w, Intern(name), 0, 0x7FFFFFFF, False, type, &actualType,
                           &format, &count, &after, &data) != Success ||
        actualType == None || format != wantedFormat) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // Format-32 items arrive as longs, whatever the size of long.
    std::string bytes(reinterpret_cast<char*>(data), format == 32 ? count * sizeof(long) : count);
    XFree(data);
    return bytes;
}

std::optional<std::vector<unsigned long>> XClient::Property(Window w, const char* name,
                                                            Atom type) const {
    std::optional<std::string> bytes = RawProperty(w, name, type, 32);
    if (!bytes)
        return std::nullopt;
    // Each item takes sizeof(long) bytes here: where that is 8, four items are 32 bytes and give
    // four values.
    std::vector<unsigned long> values(bytes->size() / sizeof(long));
    // An empty property (a window in no state) has no bytes to copy.
    if (!values.empty())
        std::memcpy(values.data(), bytes->data(), values.size() * sizeof(long));
    return values;
}

std::optional<std::string> XClient::TextProperty(Window w, const char* name, Atom type) const {
    return RawProperty(w, name, type, 8);
}

// With a window manager, clients are known by WM_STATE. A top-level without it, as when no manager
// runs, has to pass the checks further down to count as a client.
std::vector<Window> XClient::ClientWindows() const {
    XSync(m_display, False);
    std::vector<Window> clients;
    for (Window top : Children(m_display, Root())) {
        // A window manager's frame holds its client a level or two down.
        if (auto managed = FindManaged(m_display, top, 2)) {
            // Taken before the override-redirect check, since a manager's frame may itself be
            // override-redirect. The frame is not listed beside its client.
            clients.push_back(*managed);
            continue;
        }
        // Override-redirect windows are menus, tooltips and the like, and windows that are not
        // InputOutput show nothing.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, top, &attributes) || attributes.override_redirect ||
            attributes.c_class != InputOutput)
            continue;
        // A window that names itself as client leader stands for its group and is not one the user
        // sees.
        auto leader = Property(top, "WM_CLIENT_LEADER", XA_WINDOW);
        if (leader && !leader->empty() && Window(leader->front()) == top)
            continue;
        if (Title(top).empty() && WmClass(top).empty())
            continue;
        clients.push_back(top);
    }
    return clients;
}

std::optional<Window> XClient::FindByTitle(const std::string& title) const {
    for (Window w : ClientWindows()) {
        if (Title(w) == title)
            return w;
    }
    return std::nullopt;
}

// Pid gives an optional, so a window without _NET_WM_PID matches no pid.
std::optional<Window> XClient::FindByPid(pid_t pid) const {
    for (Window w : ClientWindows()) {
        if (Pid(w) == pid)
            return w;
    }
    return std::nullopt;
}

std::vector<XWindow> XClient::WindowsOf(pid_t pid) const {
    std::vector<XWindow> found;
    for (Window w : ClientWindows()) {
        if (Pid(w) == pid)
            found.push_back(w);
    }
    return found;
}

// Does not descend into a window that matches, so the children of a found window are not reported
// as well. Depth counts the levels still allowed below w's children: starting with 2 at the root
// reaches the third level.
void XClient::CollectTopLevels(XWindow w, int depth, pid_t pid, std::vector<XWindow>& found) const {
    for (Window child : Children(m_display, w)) {
        if (Pid(child) == pid)
            found.push_back(child);
        else if (depth > 0)
            CollectTopLevels(child, depth - 1, pid, found);
    }
}

// Unlike ClientWindows this goes by the pid alone, so it also finds override-redirect windows and
// ones without title or class.
std::vector<XWindow> XClient::TopLevelsOf(pid_t pid) const {
    XSync(m_display, False);
    std::vector<XWindow> found;
    // Window manager frames hold their client two levels down at most; a toolkit's
    // children below that are no top-levels.
    CollectTopLevels(Root(), 2, pid, found);
    return found;
}

// An owner of 0 counts as no owner.
std::optional<XWindow> XClient::TransientFor(XWindow w) const {
    Window owner = 0;
    if (XGetTransientForHint(m_display, w, &owner) && owner)
        return owner;
    return std::nullopt;
}

// Lists the windows afresh on each poll, so match may see the same window many times. The result
// is nullopt when the time runs out.
std::optional<Window> XClient::WaitForWindow(const std::function<bool(XWindow)>& match,
                                             std::chrono::milliseconds timeout) const {
    std::optional<Window> found;
    WaitUntil(
        [&] {
            for (Window w : ClientWindows()) {
                if (match(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// Does not ask for the window to be mapped; WaitForPid does.
std::optional<Window> XClient::WaitForTitle(const std::string& title,
                                            std::chrono::milliseconds timeout) const {
    return WaitForWindow([&](Window w) { return Title(w) == title; }, timeout);
}

std::optional<Window> XClient::WaitForPid(pid_t pid, std::chrono::milliseconds timeout) const {
    return WaitForWindow([&](Window w) { return Pid(w) == pid && Viewable(w); }, timeout);
}

bool XClient::Exists(Window w) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, w, &attributes) != 0;
}

// WM_NAME is read only when _NET_WM_NAME cannot be; a _NET_WM_NAME that is there but empty gives
// an empty title.
std::string XClient::Title(Window w) const {
    if (auto name = TextProperty(w, "_NET_WM_NAME", Intern("UTF8_STRING")))
        return *name;
    return TextProperty(w, "WM_NAME", AnyPropertyType).value_or("");
}

std::optional<pid_t> XClient::Pid(Window w) const {
    auto values = Property(w, "_NET_WM_PID", XA_CARDINAL);
    if (!values || values->empty())
        return std::nullopt;
    return pid_t(values->front());
}

// The property holds strings that each end in a NUL: "a\0B\0" gives "a" and "B". The last NUL adds
// no empty part, because start is then at the end.
std::vector<std::string> XClient::WmClass(Window w) const {
    std::string raw = TextProperty(w, "WM_CLASS", XA_STRING).value_or("");
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        parts.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<Rect> XClient::Geometry(Window w) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, w, &attributes))
        return std::nullopt;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to the root.
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(m_display, w, Root(), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Rect{x, y, attributes.width, attributes.height};
}

// Viewable means that the window and its ancestors are mapped; it may still be covered by others.
bool XClient::Viewable(Window w) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, w, &attributes) && attributes.map_state == IsViewable;
}

std::vector<std::string> XClient::NetWmState(Window w) const {
    std::vector<std::string> names;
    for (unsigned long atom :
         Property(w, "_NET_WM_STATE", XA_ATOM).value_or(std::vector<unsigned long>{})) {
        if (char* name = XGetAtomName(m_display, Atom(atom))) {
            names.push_back(name);
            XFree(name);
        }
    }
    return names;
}

// The property is a row of icons, each a width, a height and width * height pixels. A 16x16 icon
// takes 2 + 256 values, so the next starts at 258. An empty or cut-off icon ends the list, keeping
// those before it.
std::vector<IconSize> XClient::Icons(Window w) const {
    std::vector<IconSize> icons;
    auto data = Property(w, "_NET_WM_ICON", XA_CARDINAL).value_or(std::vector<unsigned long>{});
    size_t at = 0;
    while (at + 2 <= data.size()) {
        auto width = data[at], height = data[at + 1];
        if (width == 0 || height == 0 || at + 2 + width * height > data.size())
            break;
        icons.push_back({int(width), int(height)});
        at += 2 + width * height;
    }
    return icons;
}

Rect XClient::ScreenRect() const {
    Screen* screen = DefaultScreenOfDisplay(m_display);
    return Rect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
}

// The first four values are the first desktop's area. Without a running window manager the
// property may be left over from an earlier one, so the whole screen counts.
Rect XClient::WorkArea() const {
    auto area = Property(Root(), "_NET_WORKAREA", XA_CARDINAL);
    if (!HasWindowManager() || !area || area->size() < 4)
        return ScreenRect();
    return Rect{int((*area)[0]), int((*area)[1]), int((*area)[2]), int((*area)[3])};
}

std::optional<Window> XClient::ActiveWindow() const {
    auto active = Property(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || active->empty() || active->front() == 0)
        return std::nullopt;
    return Window(active->front());
}

// The root's property can outlive its window manager. The window it names must therefore exist and
// name itself in the same property.
bool XClient::HasWindowManager() const {
    auto check = Property(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || check->empty())
        return false;
    auto self = Property(Window(check->front()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return self && !self->empty() && self->front() == check->front();
}

// A compositor owns a selection named after its screen, _NET_WM_CM_S0 for screen 0.
bool XClient::HasCompositor() const {
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, Intern(name.c_str())) != None;
}

void XClient::RequestClose(Window w) const {
    SendRootMessage(w, "_NET_CLOSE_WINDOW", {CurrentTime, 2}); // 2: from a pager
}

void XClient::Activate(Window w) const {
    SendRootMessage(w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0}); // 2: from a taskbar
}

// This is a request to the window manager; without one nothing happens.
void XClient::Iconify(Window w) const {
    XIconifyWindow(m_display, w, DefaultScreen(m_display));
    XSync(m_display, False);
}

// The message goes to the root but is about w. The event mask is what gets it to the window
// manager, which listens there for substructure redirects.
void XClient::SendRootMessage(Window w, const char* type, std::initializer_list<long> data) const {
    SendMessage(Root(), w, type, data, SubstructureRedirectMask | SubstructureNotifyMask);
}

// A format-32 client message has room for five longs, so data must not hold more. Those not given
// stay 0.
void XClient::SendMessage(XWindow to, XWindow about, const char* type,
                          std::initializer_list<long> data, long eventMask) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = Intern(type);
    event.xclient.format = 32;
    int i = 0;
    for (long value : data)
        event.xclient.data.l[i++] = value;
    XSendEvent(m_display, to, False, eventMask, &event);
    XSync(m_display, False);
}

Window XClient::CreateTopPanel(int height) const {
    Rect screen = ScreenRect();
    Window panel = XCreateSimpleWindow(m_display, Root(), 0, 0, unsigned(screen.width),
                                       unsigned(height), 0, 0, 0x333333);
    Atom dock = Intern("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(m_display, panel, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dock), 1);
    // Left, right, top and bottom widths, then a start and end for each edge in that order. Only
    // the top is reserved, over the full width: 0 to 1279 on a screen 1280 wide.
    long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, screen.width - 1, 0, 0};
    XChangeProperty(m_display, panel, Intern("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    // The older property has just the first four values, for window managers that do not read the
    // partial one.
    XChangeProperty(m_display, panel, Intern("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    XStoreName(m_display, panel, "vptest panel");
    // Asks the window manager to keep the panel at 0,0 instead of placing it. Like the properties
    // above, it is set before mapping, when a manager first reads it.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    XSetWMNormalHints(m_display, panel, &hints);
    XMapWindow(m_display, panel);
    XSync(m_display, False);
    return panel;
}

// A failed read, such as a point off the screen, gives 0, which looks the same as black.
uint32_t XClient::Pixel(int x, int y) const {
    XImage* image = XGetImage(m_display, Root(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    uint32_t rgb = ToRgb(image, XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return rgb;
}

// Reads the screen in one request, and returns an empty picture when that fails. Pixels are stored
// row by row from the top left.
Picture XClient::Capture() const {
    Rect screen = ScreenRect();
    Picture picture;
    XImage* image = XGetImage(m_display, Root(), 0, 0, unsigned(screen.width),
                              unsigned(screen.height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = screen.width;
    picture.height = screen.height;
    picture.pixels.resize(size_t(screen.width) * size_t(screen.height));
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x)
            picture.pixels[size_t(y) * size_t(screen.width) + size_t(x)] =
                ToRgb(image, XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return picture;
}

// Screen -1 is the one the pointer is on.
void XClient::MovePointer(int x, int y) const {
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XSync(m_display, False);
}

void XClient::PressButton(unsigned button) const {
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XSync(m_display, False);
}

void XClient::ReleaseButton(unsigned button) const {
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

// Tries a grab of its own, which fails while another client holds the pointer, for example during
// a drag. The XSync makes sure that the grab has ended before the caller's next press, which would
// otherwise go to this connection.
bool XClient::PointerFree() const {
    if (XGrabPointer(m_display, DefaultRootWindow(m_display), False, 0, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        return false;
    XUngrabPointer(m_display, CurrentTime);
    XSync(m_display, False);
    return true;
}

void XClient::Click(int x, int y, unsigned button) const {
    MovePointer(x, y);
    PressButton(button);
    ReleaseButton(button);
}

// Presses the physical key only: the keysym for "A" sends the same key as "a", so a caller who
// wants the capital must pass Shift as a modifier.
void XClient::FakeKey(KeySym key, bool press) const {
    KeyCode code = XKeysymToKeycode(m_display, key);
    if (!code)
        throw std::runtime_error("no key code for keysym " + std::to_string(key));
    XTestFakeKeyEvent(m_display, code, press, CurrentTime);
    XSync(m_display, False);
}

// Modifiers are let go in reverse: Control and Shift with X go down in that order, then X, Shift
// and Control come up.
void XClient::Key(KeySym key, const std::vector<KeySym>& modifiers) const {
    for (KeySym m : modifiers)
        FakeKey(m, true);
    FakeKey(key, true);
    FakeKey(key, false);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        FakeKey(*m, false);
}

} // namespace vptest
