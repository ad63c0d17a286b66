// Windows, dialogs and the message queue over the real Win32 API.
#include "platform/win32/bridge.h"

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <map>

namespace native {
namespace {

// Puts plain functions over windows, dialogs, messages and timers. Attach swaps a window's
// procedure for LayerProc and records the layer and the earlier procedure as window properties;
// LayerProc offers messages to OnMessage and passes on what is left unhandled. Dialogs are
// attached by a hook while they are being made, host windows and subclassed controls once they
// exist. UpdateLayered keeps a copy of the picture shown in g_pictures, from which
// DrawOwnerPictureUnder paints, until LayerProc sees the window end. Messages come from
// NextMessage and go on through DialogKey or Dispatch.
const wchar_t kLayerProp[] = L"veilpane.window";
const wchar_t kProcProp[] = L"veilpane.proc";
const wchar_t kHostClass[] = L"VeilpaneControlHost";

HWND H(void* window) {
    return static_cast<HWND>(window);
}

void ForgetPicture(HWND window);

LRESULT CALLBACK LayerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    void* layer = GetPropW(hwnd, kLayerProp);
    // Read before the message is handled: handling it may destroy the window, and the nested
    // WM_NCDESTROY removes both properties.
    auto original = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kProcProp));
    std::intptr_t result = 0;
    bool handled = layer && OnMessage(layer, hwnd, message, wParam, lParam, &result);
    if (!handled)
        result = original ? CallWindowProcW(original, hwnd, message, wParam, lParam)
                          : DefWindowProcW(hwnd, message, wParam, lParam);
    // The last message a window gets. The cleanup waits until it has been handled, since the layer
    // is found through the property, and runs whether or not the layer took it.
    if (message == WM_NCDESTROY) {
        ForgetPicture(hwnd);
        RemovePropW(hwnd, kLayerProp);
        RemovePropW(hwnd, kProcProp);
        if (original)
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    }
    return result;
}

// Only for a window not yet attached: a second call would store LayerProc as its own earlier
// procedure, and an unhandled message would call it without end.
void Attach(HWND hwnd, void* layer) {
    SetPropW(hwnd, kLayerProp, layer);
    auto previous = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LayerProc));
    SetPropW(hwnd, kProcProp, reinterpret_cast<HANDLE>(previous));
}

// The focus given to a control's container goes on to the control's own window.
LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS) {
        if (HWND control = GetWindow(hwnd, GW_CHILD)) {
            ::SetFocus(control);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The dialog is routed to the layer as it is made, before its first message.
thread_local void* t_creating = nullptr;

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    // Only the dialog: the system may make a window of its own first (the IME's).
    wchar_t name[16] = {};
    // This code comes while the window exists but has had no message yet, with its handle in
    // wParam; #32770 is the system's dialog class.
    if (code == HCBT_CREATEWND && t_creating &&
        GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16) && wcscmp(name, L"#32770") == 0) {
        Attach(reinterpret_cast<HWND>(wParam), t_creating);
        t_creating = nullptr;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Every message goes through the layer's procedure; the dialog manager only keeps
// the keyboard interface and the template.
INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

class TemplateWriter {
public:
    void Word(WORD w) {
        // Low byte first: Dword(0x12345678) ends up as 78 56 34 12.
        bytes.push_back(BYTE(w));
        bytes.push_back(BYTE(w >> 8));
    }
    void Dword(DWORD d) {
        Word(WORD(d));
        Word(WORD(d >> 16));
    }
    void Text(const std::u16string& text) {
        for (char16_t c : text)
            Word(WORD(c));
        Word(0);
    }
    void Align() {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    std::vector<BYTE> bytes;
};

} // namespace

void* CreateDialogWindow(const DialogLayout& layout, void* owner, void* layer) {
    TemplateWriter t;
    // Made hidden whatever the layout says, so the caller decides when it shows.
    DWORD style = (layout.style & ~WS_VISIBLE) | (layout.font.empty() ? 0 : DS_SETFONT);
    t.Dword(style);
    t.Dword(layout.exStyle);
    t.Word(WORD(layout.buttons.size()));
    t.Word(0), t.Word(0), t.Word(WORD(layout.cx)), t.Word(WORD(layout.cy));
    t.Word(0); // no menu
    t.Word(0); // the dialog class
    t.Text(layout.caption);
    // Tests the style, not the font's name: the dialog manager expects these two fields whenever
    // DS_SETFONT is set, even if the layout set it itself.
    if (style & DS_SETFONT) {
        t.Word(WORD(layout.pointSize));
        t.Text(layout.font);
    }
    for (const ButtonLayout& button : layout.buttons) {
        // Each item starts at a multiple of 4. The fixed head takes 22 bytes; without a font, the
        // caption "One" adds 8, and two zero bytes bring 30 to 32.
        t.Align();
        t.Dword(button.style | BS_PUSHBUTTON);
        t.Dword(0);
        t.Word(WORD(button.x)), t.Word(WORD(button.y));
        t.Word(WORD(button.cx)), t.Word(WORD(button.cy));
        t.Word(WORD(button.id));
        t.Word(0xFFFF), t.Word(0x0080); // the button class
        t.Text(button.text);
        t.Word(0); // no creation data
    }
    t.Align();
    HHOOK hook = SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, GetCurrentThreadId());
    t_creating = layer;
    HWND hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                           reinterpret_cast<const DLGTEMPLATE*>(t.bytes.data()),
                                           H(owner), &DialogProc, 0);
    t_creating = nullptr;
    if (hook)
        UnhookWindowsHookEx(hook);
    return hwnd;
}

void* CreateHostWindow(void* parent, unsigned id, int x, int y, int cx, int cy, std::uint32_t style,
                       void* layer) {
    // Runs at the first call only; a failed registration is remembered and makes later calls
    // return null too.
    static bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.lpszClassName = kHostClass;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    HWND hwnd = CreateWindowExW(0, kHostClass, L"", (style | WS_CHILD | WS_CLIPCHILDREN), x, y, cx,
                                cy, H(parent), reinterpret_cast<HMENU>(std::uintptr_t(id)),
                                GetModuleHandleW(nullptr), nullptr);
    // Attached after creation, so the layer does not see WM_CREATE. HostProc becomes the earlier
    // procedure and passes the focus on only when the layer leaves WM_SETFOCUS unhandled.
    if (hwnd)
        Attach(hwnd, layer);
    return hwnd;
}

void Subclass(void* window, void* layer) {
    if (window && !GetPropW(H(window), kLayerProp))
        Attach(H(window), layer);
}

void* DialogItem(void* dialog, unsigned id) {
    return GetDlgItem(H(dialog), int(id));
}

// Takes a corner and a size in dialog units and gives edges in pixels. With a font averaging 8 by
// 16 pixels, 10, 10, 50, 14 becomes 20, 20, 120, 48.
Rect DialogRect(void* dialog, int x, int y, int cx, int cy) {
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(H(dialog), &r);
    return Rect{int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

void* LayerOf(void* window) {
    // Starts at the window itself. For a popup GetParent gives the owner, so the search can pass
    // from an owned dialog to its owner's layer.
    for (HWND h = H(window); h; h = ::GetParent(h)) {
        if (void* layer = GetPropW(h, kLayerProp))
            return layer;
    }
    return nullptr;
}

void* LayerOfWindow(void* window) {
    return window ? GetPropW(H(window), kLayerProp) : nullptr;
}

void DestroyWindow(void* window) {
    ::DestroyWindow(H(window));
}

// Goes past LayerProc to the earlier procedure, so the layer can call it while handling a message
// without getting that message again.
std::intptr_t DefaultProc(void* window, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    auto original = reinterpret_cast<WNDPROC>(GetPropW(H(window), kProcProp));
    return original ? CallWindowProcW(original, H(window), message, wParam, lParam)
                    : DefWindowProcW(H(window), message, wParam, lParam);
}

bool Post(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return PostMessageW(H(window), message, wParam, lParam) != FALSE;
}

CreateInfo ReadCreate(std::intptr_t lParam) {
    const auto* c = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    return CreateInfo{c->x, c->y, c->cx, c->cy, DWORD(c->style), c->dwExStyle};
}

DrawItemInfo ReadDrawItem(std::intptr_t lParam) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    return DrawItemInfo{d->CtlType,
                        d->CtlID,
                        d->itemID,
                        d->itemAction,
                        d->itemState,
                        d->hwndItem,
                        d->hDC,
                        int(d->rcItem.left),
                        int(d->rcItem.top),
                        int(d->rcItem.right),
                        int(d->rcItem.bottom)};
}

Rect WindowRect(void* window) {
    RECT r{};
    ::GetWindowRect(H(window), &r);
    return Rect{int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

Rect ClientRect(void* window) {
    RECT r{};
    ::GetClientRect(H(window), &r);
    return Rect{int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

Rect MapRect(void* from, void* to, Rect rect) {
    POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    // A null window stands for the screen. Exactly two points are treated as a rectangle, so left
    // stays left of right when one window is mirrored.
    MapWindowPoints(H(from), H(to), points, 2);
    return Rect{int(points[0].x), int(points[0].y), int(points[1].x), int(points[1].y)};
}

bool SetWindowPos(void* window, bool top, int x, int y, int cx, int cy, unsigned flags) {
    return ::SetWindowPos(H(window), top ? HWND_TOP : nullptr, x, y, cx, cy, flags) != FALSE;
}

bool ShowWindow(void* window, int command) {
    // Tells whether the window was visible before, not whether the call worked.
    return ::ShowWindow(H(window), command) != FALSE;
}

namespace {

BOOL CALLBACK ShowAgainIfOwned(HWND hwnd, LPARAM owner) {
    // Shown again, the window is stacked anew, now over its owner.
    if (GetWindow(hwnd, GW_OWNER) == reinterpret_cast<HWND>(owner) && IsWindowVisible(hwnd)) {
        ::ShowWindow(hwnd, SW_HIDE);
        ::ShowWindow(hwnd, SW_SHOWNA);
    }
    return TRUE;
}

} // namespace

void RaiseOwned(void* owner) {
    EnumWindows(&ShowAgainIfOwned, reinterpret_cast<LPARAM>(owner));
}

bool IsVisible(void* window) {
    // False as well when a parent is hidden.
    return IsWindowVisible(H(window)) != FALSE;
}

bool IsIconic(void* window) {
    return ::IsIconic(H(window)) != FALSE;
}

std::uint32_t GetLong(void* window, int index) {
    return DWORD(GetWindowLongW(H(window), index));
}

void SetLong(void* window, int index, std::uint32_t value) {
    SetWindowLongW(H(window), index, LONG(value));
}

void SetText(void* window, const std::u16string& text) {
    SetWindowTextW(H(window), reinterpret_cast<const wchar_t*>(text.c_str()));
}

bool Enable(void* window, bool enable) {
    // True when the window was disabled before, not when the call worked.
    return EnableWindow(H(window), enable) != FALSE;
}

bool IsEnabled(void* window) {
    return IsWindowEnabled(H(window)) != FALSE;
}

void* SetFocus(void* window) {
    return ::SetFocus(H(window));
}

void* GetFocus() {
    return ::GetFocus();
}

void* GetParent(void* window) {
    return ::GetParent(H(window));
}

void Invalidate(void* window, const Rect* rect, bool erase) {
    RECT r{};
    if (rect)
        r = RECT{rect->left, rect->top, rect->right, rect->bottom};
    InvalidateRect(H(window), rect ? &r : nullptr, erase);
}

bool SetLayeredAttributes(void* window, std::uint32_t key, unsigned char alpha,
                          std::uint32_t flags) {
    return SetLayeredWindowAttributes(H(window), key, alpha, flags) != FALSE;
}

namespace {

// The picture each layered window last showed, for the windows it owns to draw on.
std::map<HWND, HBITMAP> g_pictures;

void KeepPicture(HWND window, HDC source, POINT from, SIZE size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height puts the top row first in memory.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    // 32 bits keep the alpha that DrawOwnerPictureUnder blends with.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!copy)
        return;
    HDC dc = CreateCompatibleDC(source);
    // A bitmap can be selected into only one device context at a time, so it is taken out again
    // before it is stored.
    HGDIOBJ previous = ::SelectObject(dc, copy);
    BitBlt(dc, 0, 0, size.cx, size.cy, source, from.x, from.y, SRCCOPY);
    ::SelectObject(dc, previous);
    ::DeleteDC(dc);
    HBITMAP& slot = g_pictures[window];
    if (slot)
        ::DeleteObject(slot);
    slot = copy;
}

// Windows can give a destroyed window's handle to a new one, which would otherwise inherit the old
// picture.
void ForgetPicture(HWND window) {
    auto found = g_pictures.find(window);
    if (found == g_pictures.end())
        return;
    ::DeleteObject(found->second);
    g_pictures.erase(found);
}

} // namespace

void ClipToChildren(void* window) {
    RECT frame;
    ::GetWindowRect(H(window), &frame);
    // Starts empty: with no visible child it stays so, and nothing of the window shows.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    for (HWND child = GetWindow(H(window), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // Shown or not with the window itself: a child of a hidden window is not visible.
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        RECT r;
        ::GetWindowRect(child, &r);
        // A window region counts from the window's own corner, not the screen's: with the window
        // at 100, 50, a child at 120, 80 starts at 20, 30.
        HRGN part = CreateRectRgn(r.left - frame.left, r.top - frame.top, r.right - frame.left,
                                  r.bottom - frame.top);
        CombineRgn(shape, shape, part, RGN_OR);
        ::DeleteObject(part);
    }
    // The system owns the region from here on.
    SetWindowRgn(H(window), shape, TRUE);
}

void DrawOwnerPictureUnder(void* child, void* dc, Rect rect) {
    HWND owner = GetWindow(GetAncestor(H(child), GA_ROOT), GW_OWNER);
    auto found = g_pictures.find(owner);
    if (found == g_pictures.end())
        return;
    RECT ownerRect;
    ::GetWindowRect(owner, &ownerRect);
    // Leads to the place of rect's corner in the owner's picture: with the child's client corner
    // at 300, 250 on the screen, rect at 5, 5 and the owner at 100, 100, it is 205, 155.
    POINT origin{rect.left, rect.top};
    ClientToScreen(H(child), &origin);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    RECT target{rect.left, rect.top, rect.right, rect.bottom};
    ::FillRect(static_cast<HDC>(dc), &target, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HDC source = CreateCompatibleDC(static_cast<HDC>(dc));
    HGDIOBJ previous = ::SelectObject(source, found->second);
    BLENDFUNCTION over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(static_cast<HDC>(dc), rect.left, rect.top, width, height, source,
                  origin.x - ownerRect.left, origin.y - ownerRect.top, width, height, over);
    ::SelectObject(source, previous);
    ::DeleteDC(source);
}

bool UpdateLayered(void* window, void* screenDC, const int* destination, const int* size,
                   void* sourceDC, const int* sourcePoint, std::uint32_t key, std::uint32_t blend,
                   std::uint32_t flags) {
    POINT dst{}, src{};
    SIZE sz{};
    if (destination)
        dst = POINT{destination[0], destination[1]};
    if (size)
        sz = SIZE{size[0], size[1]};
    if (sourcePoint)
        src = POINT{sourcePoint[0], sourcePoint[1]};
    BLENDFUNCTION b;
    // The four bytes are operation, flags, constant alpha and format, lowest first: 0x01FF0000
    // means AC_SRC_OVER, no flags, 255 and AC_SRC_ALPHA.
    std::memcpy(&b, &blend, sizeof b);
    bool shown =
        UpdateLayeredWindow(H(window), static_cast<HDC>(screenDC), destination ? &dst : nullptr,
                            size ? &sz : nullptr, static_cast<HDC>(sourceDC),
                            sourcePoint ? &src : nullptr, key, &b, flags) != FALSE;
    // A call that only moves the window brings no picture, so the one kept earlier stays.
    if (shown && sourceDC && size)
        KeepPicture(H(window), static_cast<HDC>(sourceDC), src, sz);
    return shown;
}

bool SetTimer(void* window, std::uintptr_t id, unsigned elapse) {
    return ::SetTimer(H(window), id, elapse, nullptr) != 0;
}

bool KillTimer(void* window, std::uintptr_t id) {
    return ::KillTimer(H(window), id) != FALSE;
}

bool TrackMouse(void* window, std::uint32_t flags, std::uint32_t hoverTime) {
    TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT), flags, H(window), hoverTime};
    return TrackMouseEvent(&request) != FALSE;
}

Rect WorkArea() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return Rect{int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

int SystemMetric(int index) {
    return GetSystemMetrics(index);
}

bool MonitorOf(void* window, Rect* monitor, Rect* work) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The nearest monitor is taken for a window that lies off every screen. On failure both
    // results are left untouched.
    if (!GetMonitorInfoW(MonitorFromWindow(H(window), MONITOR_DEFAULTTONEAREST), &info))
        return false;
    const RECT& m = info.rcMonitor;
    const RECT& w = info.rcWork;
    *monitor = Rect{int(m.left), int(m.top), int(m.right), int(m.bottom)};
    *work = Rect{int(w.left), int(w.top), int(w.right), int(w.bottom)};
    return true;
}

bool InitCommonControls(std::uint32_t classes) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), classes};
    return InitCommonControlsEx(&controls) != FALSE;
}

bool NextMessage(Msg* msg, int* exitCode) {
    static_assert(sizeof(MSG) <= sizeof msg->raw);
    MSG m{};
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    // GetMessageW gives 0 for WM_QUIT, whose wParam is the exit code, and -1 for an error, which a
    // plain truth test would take for a message.
    if (got == 0 || got == -1) {
        *exitCode = got == 0 ? int(m.wParam) : 1;
        return false;
    }
    msg->window = m.hwnd;
    msg->message = m.message;
    msg->wParam = m.wParam;
    msg->lParam = m.lParam;
    msg->time = m.time;
    // Dispatch and DialogKey work from these bytes, so changes to the fields above do not alter
    // what is delivered.
    std::memcpy(msg->raw, &m, sizeof m);
    return true;
}

void Dispatch(const Msg& msg) {
    MSG m;
    std::memcpy(&m, msg.raw, sizeof m);
    TranslateMessage(&m);
    DispatchMessageW(&m);
}

// True means that the message has been dealt with, so it must not go to Dispatch as well.
bool DialogKey(void* dialog, const Msg& msg) {
    MSG m;
    std::memcpy(&m, msg.raw, sizeof m);
    return IsDialogMessageW(H(dialog), &m) != FALSE;
}

void Wake() {
    // A message for no window that does nothing but let the next NextMessage return. It reaches
    // the calling thread's queue only.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

// Into the program's own queue, for the window with the focus: through the system, a
// press stays held in the keyboard's state until a real release.
void KeybdEvent(unsigned char key, unsigned char scan, std::uint32_t flags) {
    HWND focus = ::GetFocus();
    if (!focus)
        return;
    bool up = flags & KEYEVENTF_KEYUP;
    // Repeat count 1, the scan code from bit 16, and for a release bits 30 and 31: scan 0x1C gives
    // 0x001C0001 down and 0xC01C0001 up.
    LPARAM lParam = 1 | LPARAM(scan) << 16 | (up ? LPARAM(3) << 30 : 0);
    PostMessageW(focus, up ? WM_KEYUP : WM_KEYDOWN, key, lParam);
}

unsigned MapKey(unsigned code, unsigned type) {
    return MapVirtualKeyW(code, type);
}

short KeyState(int key) {
    // Follows the messages this thread has taken from its queue. Negative means down; the lowest
    // bit is the toggle, as for Caps Lock.
    return GetKeyState(key);
}

void Sleep(unsigned milliseconds) {
    ::Sleep(milliseconds);
}

std::uint32_t Milliseconds() {
    // Wraps to 0 after about 49.7 days, so times are compared by unsigned subtraction: 0x10 -
    // 0xFFFFFFF0 is 32.
    return GetTickCount();
}

} // namespace native
