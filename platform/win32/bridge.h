// The calls between the layer's view of the program and the real Win32 API. Both sides
// include this file: the layer's sources never see <windows.h>, the native sources never
// see the layer's headers, and only plain types cross. Handles are the native ones as
// void*; texts are UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace native {

struct Rect {
    int left, top, right, bottom;
};

// Implemented by the layer: a message of one of our windows (`layer`, whose native window
// is `window`), with the native parameters. Returns false when the layer leaves the
// message to the native procedure.
bool OnMessage(void* layer, void* window, unsigned message, std::uintptr_t wParam,
               std::intptr_t lParam, std::intptr_t* result);

// Window creation. A dialog is built from a template in memory; its window sends its
// messages to OnMessage with `layer` from the first one on, its push buttons once
// Subclass gives them layers of their own.
struct ButtonLayout {
    unsigned id;
    std::u16string text;
    int x, y, cx, cy; // dialog units
    std::uint32_t style;
};
struct DialogLayout {
    std::uint32_t style, exStyle;
    int cx, cy; // dialog units
    std::u16string caption, font;
    int pointSize;
    std::vector<ButtonLayout> buttons;
};
void* CreateDialogWindow(const DialogLayout& layout, void* owner, void* layer);
// A child window of our own class, for a hosted control.
void* CreateHostWindow(void* parent, unsigned id, int x, int y, int cx, int cy, std::uint32_t style,
                       void* layer);
// Routes the messages of a control that the dialog manager made to OnMessage.
void Subclass(void* window, void* layer);
void* DialogItem(void* dialog, unsigned id);
// Dialog units of this dialog's font in pixels.
Rect DialogRect(void* dialog, int x, int y, int cx, int cy);
// The layer's window of this native window or its nearest ancestor, or null.
void* LayerOf(void* window);
// The layer's window of exactly this native window, or null.
void* LayerOfWindow(void* window);
void DestroyWindow(void* window);

// The native default processing of a message of one of our windows.
std::intptr_t DefaultProc(void* window, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam);
bool Post(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

// What a native WM_CREATE and WM_DRAWITEM carry.
struct CreateInfo {
    int x, y, cx, cy;
    std::uint32_t style, exStyle;
};
CreateInfo ReadCreate(std::intptr_t lParam);
struct DrawItemInfo {
    unsigned ctlType, ctlId, itemId, itemAction, itemState;
    void* item;
    void* dc;
    int left, top, right, bottom;
};
DrawItemInfo ReadDrawItem(std::intptr_t lParam);

// Geometry and state.
Rect WindowRect(void* window);
Rect ClientRect(void* window);
// A rectangle in one window's client coordinates (null: the screen's) in another's.
Rect MapRect(void* from, void* to, Rect rect);
bool SetWindowPos(void* window, bool top, int x, int y, int cx, int cy, unsigned flags);
bool ShowWindow(void* window, int command);
// The visible windows this one owns come above it: a window manager stacks a window
// that showed before its owner below it.
void RaiseOwned(void* owner);
bool IsVisible(void* window);
bool IsIconic(void* window);
std::uint32_t GetLong(void* window, int index);
void SetLong(void* window, int index, std::uint32_t value);
void SetText(void* window, const std::u16string& text);
bool Enable(void* window, bool enable);
bool IsEnabled(void* window);
void* SetFocus(void* window);
void* GetFocus();
void* GetParent(void* window);
void Invalidate(void* window, const Rect* rect, bool erase);
bool SetLayeredAttributes(void* window, std::uint32_t key, unsigned char alpha,
                          std::uint32_t flags);
bool UpdateLayered(void* window, void* screenDC, const int* destination, const int* size,
                   void* sourceDC, const int* sourcePoint, std::uint32_t key, std::uint32_t blend,
                   std::uint32_t flags);
// The window's shape becomes the union of its visible children.
void ClipToChildren(void* window);
// Draws, under a child of an owned window, the picture its owner last showed with
// UpdateLayered at that place on screen.
void DrawOwnerPictureUnder(void* child, void* dc, Rect rect);
bool SetTimer(void* window, std::uintptr_t id, unsigned elapse);
bool KillTimer(void* window, std::uintptr_t id);
bool TrackMouse(void* window, std::uint32_t flags, std::uint32_t hoverTime);
Rect WorkArea();
int SystemMetric(int index);
bool MonitorOf(void* window, Rect* monitor, Rect* work);
bool InitCommonControls(std::uint32_t classes);

// The message queue. A message keeps the native one whole for dispatching.
struct Msg {
    void* window;
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::uint32_t time;
    alignas(8) unsigned char raw[48];
};
// False on WM_QUIT, whose exit code is then in *exitCode.
bool NextMessage(Msg* msg, int* exitCode);
void Dispatch(const Msg& msg);
bool DialogKey(void* dialog, const Msg& msg);
// Wakes a message loop that waits.
void Wake();

// Input.
void KeybdEvent(unsigned char key, unsigned char scan, std::uint32_t flags);
unsigned MapKey(unsigned code, unsigned type);
short KeyState(int key);
void Sleep(unsigned milliseconds);
// A clock in milliseconds, for counting in minutes.
std::uint32_t Milliseconds();

// Drawing: device contexts, DIB sections and brushes.
void* GetDC(void* window);
void ReleaseDC(void* window, void* dc);
void* CreateCompatibleDC(void* dc);
void DeleteDC(void* dc);
void* CreateDib(void* dc, int width, int height, void** bits);
void* SelectObject(void* dc, void* object);
void DeleteObject(void* object);
void* CreateBrush(std::uint32_t color);
void FillRect(void* dc, Rect rect, void* brush);

// GDI+. Decoding gives a bitmap, or null and the status.
int GdiplusStart(std::uintptr_t* token);
void GdiplusStop(std::uintptr_t token);
void* DecodePicture(const unsigned char* bytes, std::size_t size, int* status);
void PictureInfo(void* picture, unsigned* width, unsigned* height, bool* alpha);
void FreePicture(void* picture);
void* GraphicsOf(void* dc);
void FreeGraphics(void* graphics);
int SetSmoothing(void* graphics, int mode);
int DrawPicture(void* graphics, void* picture, int x, int y, int cx, int cy, int srcX, int srcY,
                int srcCx, int srcCy);

// Memory blocks (GlobalAlloc and the rest): zero-filled.
void* GlobalAllocate(unsigned flags, std::size_t bytes);
void* GlobalLockBlock(void* block);
bool GlobalUnlockBlock(void* block);
std::size_t GlobalBlockSize(void* block);
void* GlobalFreeBlock(void* block);

// Resources of the executable.
bool FindData(unsigned id, const char16_t* type, const void** data, std::uint32_t* size);
void* IconResource(unsigned id);

// Files and folders. A known folder: "APPDATA" or "LOCALAPPDATA", with no trailing slash.
std::u16string KnownFolder(const char* name);
bool MakeFolder(const std::u16string& path);
// Nothing when there is no such file; otherwise *why says why it cannot be read, or is
// empty and *text holds it.
bool ReadSmall(const std::u16string& path, std::size_t largest, std::string* text,
               std::string* why);
// Written whole to a new file that then replaces the old one.
bool WriteWhole(const std::u16string& path, const std::string& text, std::string* why);
// Text of the system's message for an error code.
std::string ErrorText(std::uint32_t code);

// Standard error is also written to this file, for a program that has no console. A log
// grown past its bound by an earlier run becomes <logFile>.1 first. False when the log
// cannot be opened; *why says why, or (true) why the old log could not be moved aside.
bool TeeStandardError(const std::u16string& logFile, std::string* why);
void EndTeeStandardError();

// Hosted controls. A value of a dispatch call or an event, in the kinds the program
// uses: 0 empty, 3 a number, 8 a text, 9 a native IDispatch (holding a reference for
// whoever receives it), 11 a truth value, which the callee may set when byRef.
struct Value {
    unsigned short vt = 0;
    bool byRef = false;
    std::int32_t number = 0;
    std::u16string text;
    void* dispatch = nullptr;
};
bool InitOle();
// At the end: the clipboard's data is rendered for those who paste later, then OLE ends.
void EndOle();
// The control of this class, in-place active over the window's client area; its events
// go to OnControlEvent with `layer`. Null when it cannot be made, and *why says why.
void* CreateControl(void* window, const char* classId, void* layer, std::string* why);
// Closes the control while its windows stand; the container's window goes after.
void DestroyControl(void* control);
void* ControlDispatch(void* control);
// Offers a key message to the control's active object, as the dialog manager's first
// step; true when the control took it.
bool TranslateControlKey(void* control, const Msg& msg);
// The control takes its container's client area again, after the container moved.
void FillContainer(void* control);
// Whether two native interfaces are the same object.
bool SameObject(void* a, void* b);
// Replaces the control's current document (a blank one) with this page.
void WriteDocument(void* controlDispatch, const std::u16string& html);
// The address opens in the user's default browser.
bool OpenInDefaultBrowser(const std::u16string& address, std::string* why);
// A call through a native IDispatch, the arguments in reverse order as dispatch passes
// them; the HRESULT.
std::int32_t Invoke(void* dispatch, std::int32_t dispid, unsigned short flags,
                    std::vector<Value>& args, Value* result);
std::int32_t InvokeByName(void* dispatch, const char16_t* name, unsigned short flags,
                          std::vector<Value>& args, Value* result);
void AddRef(void* object);
void Release(void* object);
// Implemented by the layer: an event of the control made for `layer`.
void OnControlEvent(void* layer, std::int32_t dispid, std::vector<Value>& args);

// UTF-8 and UTF-16 conversions; invalid input gives an empty result.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

// The process as it starts. The session runs one copy: None when this process is it now
// (it was the first, or the running copy ended as this one started); BroughtForward when
// another copy runs and its window has been brought forward; NoWindow when that copy has
// shown no window for many seconds; Unknown when there is no telling, and *why says why.
enum class RunningCopy { None, BroughtForward, NoWindow, Unknown };
RunningCopy FindRunningCopy(std::string* why);
// The browser control renders as Internet Explorer 11 does, for this executable's name;
// false when that cannot be set, and *why says why.
bool UseCurrentBrowserMode(std::string* why);
// The system's restart manager starts the program again after a crash, a hang or an update.
void RegisterForRestart();

} // namespace native
