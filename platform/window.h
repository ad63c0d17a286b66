// Windows, messages and message maps.
#pragma once

#include "platform/com.h"
#include "platform/cstring.h"
#include "platform/gdi.h"
#include "platform/types.h"

// Each handle type points to its own struct, declared here without a body, so the compiler rejects
// an HICON where an HWND is expected. Code that includes only this header can pass handles around
// and compare them with null, but cannot look inside.
struct WindowImpl;
using HWND = WindowImpl*;
struct IconImpl;
using HICON = IconImpl*;
struct MonitorImpl;
using HMONITOR = MonitorImpl*;

// Declared ahead because the table rows below name CCmdTarget in their function pointer types
// before the class itself is defined.
class CCmdTarget;
class CWnd;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(LONG px, LONG py) : POINT{px, py} {}
    // Unpacks a mouse message's lParam: x is the low 16 bits and y the high 16, both signed, so
    // 0xFFF60014 gives x = 20 and y = -10. It is explicit so that a plain integer never turns into
    // a point unnoticed.
    explicit CPoint(LPARAM l) : POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)} {}
};

// ON_WM_CREATE casts the lParam of WM_CREATE to a pointer to this struct, so whoever sends that
// message must pass one.
struct CREATESTRUCT {
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD dwExStyle = 0;
};

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
};

struct TRACKMOUSEEVENT {
    DWORD cbSize = 0;
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};

// One row of a message map: which message (and for WM_COMMAND which control and
// notification) and the typed call that decodes the parameters.
struct MessageMapEntry {
    UINT message;
    // The row macros in this header set this only in ON_COMMAND and ON_BN_CLICKED; their other
    // rows leave it 0.
    UINT id;
    // BN_CLICKED for rows made by ON_BN_CLICKED and 0 for the other row macros here.
    UINT code;
    // A plain function pointer, which a lambda can become only if it captures nothing; the row
    // macros therefore pass everything through the parameters. The call casts target down to the
    // class that owns the table without checking, so it must be given an object of that class or
    // of one derived from it.
    LRESULT (*call)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
    // The base class's table is reached through a function rather than a direct pointer. Each
    // table is a static local built on first use, so no table depends on another source file
    // having been initialised earlier.
    const MessageMap* (*base)();
    // No length is stored: the row of zeros that END_MESSAGE_MAP adds marks the end.
    const MessageMapEntry* entries;
};

// One row of an event table: an event of the hosted control with this number.
struct EventSinkEntry {
    // A row is keyed by the control's id together with the event number, so two controls on one
    // dialog can raise the same event number and still reach different handlers.
    UINT controlId;
    DISPID dispid;
    void (*call)(CCmdTarget* target, DISPPARAMS* params);
};

struct EventSinkMap {
    const EventSinkMap* (*base)();
    // Ends with the zero row from END_EVENTSINK_MAP, as there is no count here either.
    const EventSinkEntry* entries;
};

// The class name a window object can be identified by at run time.
struct CRuntimeClass {
    const char* m_lpszClassName;
    // Filled with RUNTIME_CLASS of the base, so the descriptors form a chain from a class up
    // towards CCmdTarget. Only addresses are stored, which makes the descriptor a constant that
    // needs no initialisation order between source files.
    const CRuntimeClass* m_pBaseClass;
};

// The root of everything that can receive messages or control events. Table rows take a CCmdTarget
// pointer and cast it down with static_cast, which does not compile through a virtual base, so
// classes with maps must derive from this one non-virtually.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* runtimeClass) const;
    static const CRuntimeClass classCCmdTarget;
    // There are two getters for a reason. The virtual one finds the table of the object's most
    // derived class, where a search starts; the static one names the table of one particular
    // class, which is what the base link needs. A virtual call in that link would lead back to the
    // most derived table again.
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    virtual const EventSinkMap* GetEventSinkMap() const { return GetThisEventSinkMap(); }

    // Offers a hosted control's event to the event tables; true when an entry ran.
    bool OnEvent(UINT controlId, DISPID dispid, DISPPARAMS* params);

protected:
    // Protected rather than private because END_MESSAGE_MAP in a derived class takes the address
    // of its base's version.
    static const MessageMap* GetThisMessageMap();
    static const EventSinkMap* GetThisEventSinkMap();
};

// Pastes the name into the member's name, so RUNTIME_CLASS(CWnd) becomes &CWnd::classCWnd. The
// argument must therefore be a bare class name, without a namespace in front.
#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)
// Leaves the access level at public, so members written after it are public until the class says
// otherwise.
#define DECLARE_DYNAMIC(theClass)                                                                  \
public:                                                                                            \
    static const CRuntimeClass class##theClass;                                                    \
    const CRuntimeClass* GetRuntimeClass() const override;
// Defines the static descriptor, so it belongs in exactly one source file per class; in a header
// it would be defined more than once. The base class must have a descriptor of its own, since its
// address is taken here.
#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                                     \
    const CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass)};         \
    const CRuntimeClass* theClass::GetRuntimeClass() const {                                       \
        return RUNTIME_CLASS(theClass);                                                            \
    }

// An object that stands for one window. The window's identity record points to the object and
// m_hWnd points back, and SubclassWindow sets both together. Messages reach the object through
// WindowProc.
class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd() = default;
    ~CWnd() override;
    // Copying is ruled out because a window's identity holds one object pointer: a copy would
    // carry the same handle without being the object that receives the messages.
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Null until the object is bound by SubclassWindow or, for the default object of a control, by
    // AddToParent. Both refer to it directly, and the lookups by handle in window_identity.cpp
    // treat null as "no window".
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);

    // Message dispatch: the message map first, then default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Takes no arguments, so a handler's decoded parameters do not travel through it: assigning to
    // the point in OnMouseMove before calling Default changes only the handler's own copy.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // A control sees its own notifications (owner draw) before its parent does.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Called by SubclassWindow once m_hWnd is set and the control's default object is gone, so an
    // override can already use the window.
    virtual void PreSubclassWindow() {}
    BOOL DestroyWindow();

    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    static const CWnd wndTop;
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    BOOL ShowWindow(int command);
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void ScreenToClient(RECT* rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;

    void SetWindowText(const char16_t* text);
    HICON SetIcon(HICON icon, BOOL bigIcon);

    CWnd* GetParent() const;
    CWnd* GetDlgItem(UINT id) const;
    int GetDlgCtrlID() const;

    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();

    BOOL SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags);

    // WM_TIMER with this id every elapse ms until KillTimer or the window goes; setting
    // an id again restarts it. Only WM_TIMER timers: there is no timer callback.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, std::nullptr_t timerProc);
    BOOL KillTimer(UINT_PTR id);

    // Hosted controls: created by class id, called through their dispatch interface.
    BOOL CreateControl(const char* classId, const char16_t* windowName, DWORD style,
                       const RECT& rect, CWnd* parent, UINT id);
    IDispatch* GetControlDispatch() const;
    // Arguments follow paramInfo (VTS_ codes); the result is written to result as vtResult.
    void InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtResult, void* result,
                      const char* paramInfo, ...);
    // The value follows vt as a variadic argument, which the compiler does not convert to the type
    // vt names. The caller must pass the matching type itself; an int literal where a double is
    // expected is undefined behaviour.
    void SetProperty(DISPID dispid, UINT vt, ...);

protected:
    // Default handlers; each does the default processing of its message.
    int OnCreate(CREATESTRUCT*) { return int(Default()); }
    // These handlers are not virtual. A derived class replaces one by declaring a method of the
    // same name, and the row in its own message map calls that method through ThisClass. Declaring
    // OnPaint without adding ON_WM_PAINT to the map therefore has no effect, while adding the row
    // without the method calls the inherited default.
    BOOL OnEraseBkgnd(CDC*) { return BOOL(Default()); }
    void OnMove(int, int) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnMouseHover(UINT, CPoint) { Default(); }
    void OnMouseLeave() { Default(); }
    void OnPaint() { Default(); }
    void OnClose() { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnDestroy() { Default(); }
    HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

    // Gives the backend's window type access to the protected handlers and the private message
    // pointer.
    friend struct WindowImpl;

private:
    const MSG* m_pCurrentMsg = nullptr;
};

// Message map declaration and definition, one line per handled message.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const MessageMap* GetThisMessageMap();                                                  \
    const MessageMap* GetMessageMap() const override;

// Opens the function and the row array and leaves both open, so the rows must follow directly and
// END_MESSAGE_MAP must close them. The two aliases exist for the macros that come after: rows cast
// to ThisClass and the closing macro links to TheBaseClass. The array is static because the
// returned map keeps pointing to it.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const MessageMap* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const MessageMap* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const MessageMapEntry entries[] = {

// Adds the terminating row, then closes the array and the function. It stores the address of the
// base's getter without calling it, so asking for one class's table does not build those of its
// bases.
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, nullptr }                                                                           \
    }                                                                                              \
    ;                                                                                              \
    static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries};                     \
    return &map;                                                                                   \
    }

// Builds one row whose lambda runs body. The body must return a value on each path, and its commas
// must stay inside parentheses, or the preprocessor takes them for the start of another argument.
// The casts to void keep bodies that ignore a parameter free of warnings.
#define VP_MAP_ENTRY(message, id, code, body)                                                      \
    {message, id, code, [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {          \
         auto* self = static_cast<ThisClass*>(target);                                             \
         (void)self, (void)wParam, (void)lParam;                                                   \
         body                                                                                      \
     }},

// The handler's result becomes the answer to the message here, as in ON_WM_ERASEBKGND; rows for
// void handlers answer 0 instead.
#define ON_WM_CREATE()                                                                             \
    VP_MAP_ENTRY(WM_CREATE, 0, 0, return self->OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));)
#define ON_WM_ERASEBKGND()                                                                         \
    VP_MAP_ENTRY(WM_ERASEBKGND, 0, 0,                                                              \
                 return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
// Uses the signed unpacking because a position can be negative, for example on a monitor left of
// the primary one.
#define ON_WM_MOVE()                                                                               \
    VP_MAP_ENTRY(WM_MOVE, 0, 0, self->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
// Width and height are unpacked as unsigned halves: an lParam of 0x01E00280 gives a width of 640
// and a height of 480.
#define ON_WM_SIZE()                                                                               \
    VP_MAP_ENTRY(WM_SIZE, 0, 0, self->OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam));        \
                 return 0;)
#define ON_WM_LBUTTONDOWN()                                                                        \
    VP_MAP_ENTRY(WM_LBUTTONDOWN, 0, 0, self->OnLButtonDown(UINT(wParam), CPoint(lParam)); return 0;)
#define ON_WM_LBUTTONUP()                                                                          \
    VP_MAP_ENTRY(WM_LBUTTONUP, 0, 0, self->OnLButtonUp(UINT(wParam), CPoint(lParam)); return 0;)
#define ON_WM_MOUSEMOVE()                                                                          \
    VP_MAP_ENTRY(WM_MOUSEMOVE, 0, 0, self->OnMouseMove(UINT(wParam), CPoint(lParam)); return 0;)
#define ON_WM_MOUSEHOVER()                                                                         \
    VP_MAP_ENTRY(WM_MOUSEHOVER, 0, 0, self->OnMouseHover(UINT(wParam), CPoint(lParam)); return 0;)
#define ON_WM_MOUSELEAVE() VP_MAP_ENTRY(WM_MOUSELEAVE, 0, 0, self->OnMouseLeave(); return 0;)
#define ON_WM_PAINT() VP_MAP_ENTRY(WM_PAINT, 0, 0, self->OnPaint(); return 0;)
#define ON_WM_CLOSE() VP_MAP_ENTRY(WM_CLOSE, 0, 0, self->OnClose(); return 0;)
#define ON_WM_TIMER() VP_MAP_ENTRY(WM_TIMER, 0, 0, self->OnTimer(UINT_PTR(wParam)); return 0;)
#define ON_WM_DESTROY() VP_MAP_ENTRY(WM_DESTROY, 0, 0, self->OnDestroy(); return 0;)
// Maps only WM_CTLCOLORDLG and passes CTLCOLOR_DLG as a fixed value, so through this row
// OnCtlColor runs for a dialog's background and not for its individual controls.
#define ON_WM_CTLCOLOR()                                                                           \
    VP_MAP_ENTRY(WM_CTLCOLORDLG, 0, 0,                                                             \
                 return reinterpret_cast<LRESULT>(self->OnCtlColor(                                \
                     CDC::FromHandle(reinterpret_cast<HDC>(wParam)),                               \
                     CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_DLG));)
// The handler gets wParam and lParam undecoded and must return an LRESULT.
#define ON_MESSAGE(message, handler)                                                               \
    VP_MAP_ENTRY(message, 0, 0, return self->handler(wParam, lParam);)
#define ON_COMMAND(id, handler) VP_MAP_ENTRY(WM_COMMAND, id, 0, self->handler(); return 0;)
// Differs from ON_COMMAND by carrying BN_CLICKED as its code. In both, the handler takes no
// arguments and the message is answered with 0.
#define ON_BN_CLICKED(id, handler)                                                                 \
    VP_MAP_ENTRY(WM_COMMAND, id, BN_CLICKED, self->handler(); return 0;)

// Event tables of hosted controls.
#define DECLARE_EVENTSINK_MAP()                                                                    \
protected:                                                                                         \
    static const EventSinkMap* GetThisEventSinkMap();                                              \
    const EventSinkMap* GetEventSinkMap() const override;

// Works as BEGIN_MESSAGE_MAP does, for control events. ON_EVENT rows cast to the ThisClass set
// here and ignore their own theClass argument, so the class given to this macro decides which
// object type the handlers are called on.
#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                                   \
    const EventSinkMap* theClass::GetEventSinkMap() const {                                        \
        return GetThisEventSinkMap();                                                              \
    }                                                                                              \
    const EventSinkMap* theClass::GetThisEventSinkMap() {                                          \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const EventSinkEntry entries[] = {

#define END_EVENTSINK_MAP()                                                                        \
    { 0, 0, nullptr }                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static const EventSinkMap map = {&TheBaseClass::GetThisEventSinkMap, entries};                 \
    return &map;                                                                                   \
    }

// The handler receives the event's arguments decoded by the layer (see com.h).
#define ON_EVENT(theClass, id, dispid, handler)                                                    \
    {id, dispid, [](CCmdTarget* target, DISPPARAMS* params) {                                      \
         DispatchEvent(static_cast<ThisClass*>(target), &ThisClass::handler, params);              \
     }},

// Free functions of the window system.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Inside a CWnd method the member functions of the same name hide this one and SendMessage above,
// so a call with an explicit handle needs the :: prefix there.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL UpdateLayeredWindow(HWND hwnd, HDC screenDC, POINT* destination, SIZE* size, HDC sourceDC,
                         POINT* sourcePoint, COLORREF key, BLENDFUNCTION* blend, DWORD flags);
BOOL _TrackMouseEvent(TRACKMOUSEEVENT* request);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT winIni);
void Sleep(DWORD milliseconds);
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, std::uintptr_t extraInfo);
UINT MapVirtualKeyW(UINT code, UINT mapType);
// The state of a modifier key as of the input message being handled: negative when down.
SHORT GetKeyState(int virtualKey);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
