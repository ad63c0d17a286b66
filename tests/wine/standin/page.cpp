// The page: a window of the control's own with its address written at the top and a
// sign-in form. As in a real page, Tab, Enter and the clipboard's keys belong to the
// page only through TranslateAccelerator: the fields ignore them when a host hands them
// the keys directly, so that such a host is seen to fail.
#include "control.h"

#include "log.h"

#include <commctrl.h>

#include <cwchar>

namespace standin {

const wchar_t kPageClass[] = L"VeilpaneStandInPage";

namespace {

// Where the parts are in the page, left, top, width and height.
struct PartPlace {
    const wchar_t* windowClass;
    const wchar_t* text;
    DWORD style;
    int x, y, width, height;
};
// The order is that of Part: CreatePage makes entry i as Part(i) and puts its window in
// m_parts[i]. No entry has WS_VISIBLE, so the form stays hidden until ShowParts.
const PartPlace kParts[] = {
    {L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 12, 32, 240, 24},
    {L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 12, 64, 240, 24},
    {L"BUTTON", L"Sign in", WS_TABSTOP | BS_PUSHBUTTON, 12, 96, 100, 28},
};

const char* Name(Part part) {
    switch (part) {
    case Part::Account:
        return "account";
    case Part::Password:
        return "password";
    case Part::Button:
        return "button";
    case Part::Page:
        return "page";
    default:
        return "none";
    }
}

bool IsField(Part part) {
    return part == Part::Account || part == Part::Password;
}

const char* KeyMessageName(UINT message) {
    switch (message) {
    case WM_KEYDOWN:
        return "WM_KEYDOWN";
    case WM_KEYUP:
        return "WM_KEYUP";
    case WM_CHAR:
        return "WM_CHAR";
    case WM_DEADCHAR:
        return "WM_DEADCHAR";
    case WM_SYSKEYDOWN:
        return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
        return "WM_SYSKEYUP";
    case WM_SYSCHAR:
        return "WM_SYSCHAR";
    default:
        return nullptr;
    }
}

const char* MouseMessageName(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
        return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP:
        return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK:
        return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN:
        return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP:
        return "WM_RBUTTONUP";
    case WM_RBUTTONDBLCLK:
        return "WM_RBUTTONDBLCLK";
    case WM_MBUTTONDOWN:
        return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP:
        return "WM_MBUTTONUP";
    case WM_MBUTTONDBLCLK:
        return "WM_MBUTTONDBLCLK";
    case WM_CONTEXTMENU:
        return "WM_CONTEXTMENU";
    default:
        return nullptr;
    }
}

unsigned long Handle(HWND window) {
    return static_cast<unsigned long>(UINT_PTR(window));
}

// A form's value in an address: UTF-8, escaped but for the unreserved characters.
std::wstring Escape(const std::wstring& text) {
    std::wstring out;
    // Bytes are escaped, not characters, and as unsigned char, so that isalnum and the hex format
    // get values from 0 to 255. A space gives %20, and an e with an acute accent gives %C3%A9.
    for (unsigned char c : Utf8(text)) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += wchar_t(c);
        } else {
            wchar_t hex[4];
            swprintf(hex, 4, L"%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

bool Control::CreatePage(HWND parent, const RECT& rect) {
    WNDCLASSEXW page{};
    page.cbSize = sizeof page;
    // Controls in this module share one window class, so it is registered only when it is not
    // there yet.
    if (!GetClassInfoExW(g_module, kPageClass, &page)) {
        page.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        page.lpfnWndProc = PageProc;
        page.hInstance = g_module;
        page.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        page.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        page.lpszClassName = kPageClass;
        if (!RegisterClassExW(&page))
            return false;
    }
    if (!parent)
        return false;
    // The returned handle is not needed: PageProc stores it in m_window on WM_NCCREATE, so
    // messages sent during creation already find the control. A null m_window afterwards means
    // failure.
    CreateWindowExW(0, kPageClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                    rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                    nullptr, g_module, this);
    if (!m_window)
        return false;
    Log(m_id, "window 0x%lx parent 0x%lx", Handle(m_window), Handle(parent));
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (int i = 0; i < 3; ++i) {
        const PartPlace& p = kParts[i];
        // The child's identifier is i + 1, which WM_COMMAND turns back into a Part by taking 1
        // off. The subclass below gets plain i.
        m_parts[i] = CreateWindowExW(IsField(Part(i)) ? WS_EX_CLIENTEDGE : 0, p.windowClass, p.text,
                                     WS_CHILD | p.style, p.x, p.y, p.width, p.height, m_window,
                                     reinterpret_cast<HMENU>(INT_PTR(i + 1)), g_module, nullptr);
        SendMessageW(m_parts[i], WM_SETFONT, WPARAM(font), FALSE);
        SetWindowSubclass(m_parts[i], PartProc, i, DWORD_PTR(this));
        Log(m_id, "part %s %d,%d %dx%d", Name(Part(i)), p.x, p.y, p.width, p.height);
    }
    m_rect = rect;
    LogPlace();
    // The page may have arrived before there was a window. ShowParts then only noted what to show,
    // and it is applied now.
    if (!m_url.empty())
        ShowParts(m_partsShown);
    // Later posts nothing without a window, so each job that waited gets its message here. RunJob
    // runs one job a message.
    for (size_t i = 0; i < m_jobs.size(); ++i)
        PostMessageW(m_window, WM_APP, 0, 0);
    return true;
}

// m_window and m_parts are cleared in the WM_DESTROY handler, which also runs when the host
// destroys the parent.
void Control::DestroyPage() {
    if (m_window)
        DestroyWindow(m_window);
}

void Control::ShowParts(bool show) {
    m_partsShown = show;
    if (!m_window)
        return;
    Part focus = PartOf(GetFocus());
    for (HWND part : m_parts)
        ShowWindow(part, show ? SW_SHOWNA : SW_HIDE);
    // A hidden part keeps no focus: it stays with the page.
    if (!show && focus != Part::None && focus != Part::Page)
        SetFocus(m_window);
}

void Control::LogPlace() {
    if (!m_window) {
        Log(m_id, "placed %ld,%ld %ldx%ld in 0x0", m_rect.left, m_rect.top,
            m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
        return;
    }
    RECT r;
    // The real position is read back from the window rather than taken from m_rect.
    // MapWindowPoints then turns both corners, as two points, from screen coordinates into the
    // parent's.
    GetWindowRect(m_window, &r);
    HWND parent = GetParent(m_window);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    Log(m_id, "placed %ld,%ld %ldx%ld in 0x%lx", r.left, r.top, r.right - r.left, r.bottom - r.top,
        Handle(parent));
}

Part Control::PartOf(HWND window) const {
    // Must come first: without a page m_window is null too, and a null from GetFocus would pass
    // for the page.
    if (!window)
        return Part::None;
    if (window == m_window)
        return Part::Page;
    for (int i = 0; i < 3; ++i) {
        if (window == m_parts[i])
            return Part(i);
    }
    return Part::None;
}

HWND Control::PartWindow(Part part) const {
    return part == Part::Page ? m_window : m_parts[int(part)];
}

std::wstring Control::Text(Part part) const {
    HWND window = PartWindow(part);
    int n = GetWindowTextLengthW(window);
    std::wstring text(n + 1, L'\0');
    n = GetWindowTextW(window, text.data(), n + 1);
    text.resize(n);
    return text;
}

// What the page does with a key the host offers it before its own handling.
HRESULT Control::Accelerator(const MSG& msg) {
    if (msg.message != WM_KEYDOWN)
        return S_FALSE;
    // S_OK tells the host that the key is used up, and S_FALSE that it should go on to the window.
    // With the focus outside the page, or with Alt down, no key is taken.
    Part part = PartOf(GetFocus());
    if (part == Part::None || GetKeyState(VK_MENU) < 0)
        return S_FALSE;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg.wParam) {
    case VK_TAB:
        if (control || !m_partsShown)
            return S_FALSE;
        MoveFocus(shift);
        return S_OK;
    case VK_RETURN:
        if (part == Part::Page || !m_partsShown)
            return S_FALSE;
        // A host may dispatch the message in spite of S_OK. These two let the field's WM_KEYDOWN
        // recognise the same Enter and not submit twice.
        m_enterTime = msg.time;
        m_enterKey = msg.lParam;
        Submit();
        return S_OK;
    case 'A':
        if (!control || !IsField(part))
            return S_FALSE;
        SendMessageW(PartWindow(part), EM_SETSEL, 0, -1);
        Log(m_id, "select all %s", Name(part));
        return S_OK;
    case 'C':
        if (!control || !IsField(part))
            return S_FALSE;
        Copy(part);
        return S_OK;
    case 'V':
        if (!control || !IsField(part))
            return S_FALSE;
        Paste(part);
        return S_OK;
    default:
        return S_FALSE;
    }
}

// Round the form's parts; from the page itself, to the first or the last.
void Control::MoveFocus(bool back) {
    Part part = PartOf(GetFocus());
    int next = back ? 2 : 0;
    // Going back adds 2, which modulo 3 is one step back: from 0 to 2, from 2 to 1. Going forward
    // from 2 gives 3 % 3 = 0.
    if (part != Part::Page && part != Part::None)
        next = (int(part) + (back ? 2 : 1)) % 3;
    SetFocus(m_parts[next]);
    if (IsField(Part(next)))
        SendMessageW(m_parts[next], EM_SETSEL, 0, -1);
}

// The form goes to VEILPANE_STANDIN_SUBMIT_URL, with {account} there the first field's text.
void Control::Submit() {
    wchar_t buffer[2048];
    DWORD n = GetEnvironmentVariableW(L"VEILPANE_STANDIN_SUBMIT_URL", buffer, 2048);
    if (!n || n >= 2048) {
        Log(m_id, "submit nowhere");
        return;
    }
    std::wstring url(buffer, n);
    const std::wstring account = Escape(Text(Part::Account));
    const std::wstring slot = L"{account}";
    // Replaces each {account} in turn. The search goes on after the inserted text, so that text is
    // not searched itself. With "a b" as the account, u={account} becomes u=a%20b.
    for (size_t at = url.find(slot); at != std::wstring::npos; at = url.find(slot, at)) {
        url.replace(at, slot.size(), account);
        at += account.size();
    }
    Log(m_id, "submit %s", Utf8(url).c_str());
    Go(url);
}

void Control::Copy(Part part) {
    DWORD start = 0, end = 0;
    SendMessageW(PartWindow(part), EM_GETSEL, WPARAM(&start), LPARAM(&end));
    std::wstring text = Text(part);
    // A selection from 2 to 5 gives three characters. With nothing selected the text is empty, and
    // the clipboard is still set to it.
    text = start < end && end <= text.size() ? text.substr(start, end - start) : std::wstring();
    Log(m_id, "copy %s %s", Name(part), Utf8(text).c_str());
    IDataObject* data = NewTextData(m_id, text);
    HRESULT hr = OleSetClipboard(data);
    // The clipboard takes a reference of its own, so this one is dropped whether or not the call
    // succeeded.
    data->Release();
    if (FAILED(hr))
        Log(m_id, "copy failed %08lx", static_cast<unsigned long>(hr));
}

void Control::Paste(Part part) {
    HWND window = PartWindow(part);
    std::wstring text;
    if (OpenClipboard(window)) {
        // The :: is needed because IOleObject gives Control a GetClipboardData of its own. The
        // handle stays the clipboard's, so the text is copied out before CloseClipboard and the
        // handle is not freed.
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    Log(m_id, "paste %s %s", Name(part), Utf8(text).c_str());
    // TRUE lets the edit control undo the paste. The change comes back to the page as EN_CHANGE,
    // where the field's whole new text is logged.
    SendMessageW(window, EM_REPLACESEL, TRUE, LPARAM(text.c_str()));
}

void Control::LogKey(UINT message, WPARAM key, Part part) {
    Log(m_id, "key %s %02x %s", KeyMessageName(message), unsigned(key), Name(part));
    // In the character messages the value is a character, not a virtual key, so those are left
    // out. GetAsyncKeyState gives the key as it is now, which can differ from what the message
    // says.
    if (key == VK_SPACE && message != WM_CHAR && message != WM_SYSCHAR)
        Log(m_id, "space %s", GetAsyncKeyState(VK_SPACE) & 0x8000 ? "down" : "up");
}

void Control::LogMouse(UINT message, Part part) {
    Log(m_id, "mouse %s %s", MouseMessageName(message), Name(part));
}

LRESULT CALLBACK Control::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(self));
        self->m_window = window;
    }
    auto* self = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE, or after WM_NCDESTROY has cleared the pointer, have no control
    // to go to.
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    Keep keep(self);
    return self->OnPageMessage(message, wParam, lParam);
}

LRESULT Control::OnPageMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = m_window;
    if (KeyMessageName(message))
        LogKey(message, wParam, Part::Page);
    if (MouseMessageName(message)) {
        LogMouse(message, Part::Page);
        // A click on the page takes the focus only from outside it; a field that has the focus
        // keeps it.
        if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) &&
            PartOf(GetFocus()) == Part::None)
            SetFocus(window);
    }
    switch (message) {
    case WM_APP:
        RunJob();
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        Log(m_id, "focus page");
        UIActivate();
        return 0;
    case WM_COMMAND: {
        Part part = Part(LOWORD(wParam) - 1);
        if (part == Part::Button && HIWORD(wParam) == BN_CLICKED) {
            Log(m_id, "click button");
            Submit();
        } else if (IsField(part) && HIWORD(wParam) == EN_CHANGE) {
            Log(m_id, "text %s %s", Name(part), Utf8(Text(part)).c_str());
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // A page may paint itself any colour: "background=00ff00" in its address.
        size_t colour = m_url.find(L"background=");
        if (colour != std::wstring::npos) {
            // The colour starts after the 11 characters of the name. 00ff80 is split into red 0,
            // green 255 and blue 128, because RGB takes them apart and stores them in the opposite
            // order.
            unsigned long rgb = std::wcstoul(m_url.c_str() + colour + 11, nullptr, 16);
            HBRUSH brush = CreateSolidBrush(RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
        }
        HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        std::wstring line = !m_written.empty() ? L"Written: " + m_written
                            : m_errorPage      ? L"This page cannot be shown: " + m_url
                                               : m_url;
        TextOutW(dc, 12, 8, line.c_str(), int(line.size()));
        SelectObject(dc, font);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        // Still active: its host took its window away without deactivating it first.
        Log(m_id, m_inPlaceActive ? "window destroyed while active" : "window destroyed");
        // The parts are destroyed after their parent's WM_DESTROY, so they are forgotten here
        // first. With m_window null, Later only queues and ShowParts only notes its argument until
        // CreatePage runs again.
        m_window = nullptr;
        for (HWND& part : m_parts)
            part = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Control::PartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR data) {
    auto* self = reinterpret_cast<Control*>(data);
    // A subclass has to be removed before its window is gone, and this is the last message the
    // window gets.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, PartProc, id);
    Keep keep(self);
    return self->OnPartMessage(Part(id), window, message, wParam, lParam);
}

LRESULT Control::OnPartMessage(Part part, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool field = IsField(part);
    if (KeyMessageName(message))
        LogKey(message, wParam, part);
    if (MouseMessageName(message))
        LogMouse(message, part);
    switch (message) {
    case WM_GETDLGCODE:
        // Asks a dialog's key handling to leave Tab and Enter to the field; the button keeps its
        // own answer.
        if (field)
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        break;
    case WM_SETFOCUS:
        Log(m_id, "focus %s", Name(part));
        // No return here: the part's own procedure must still see the message, to show its caret
        // or focus.
        UIActivate();
        break;
    case WM_KEYDOWN:
        if (!field)
            break;
        if (wParam == VK_TAB)
            return 0;
        // Enter in a field submits even when it comes straight here without Accelerator. Time and
        // lParam together tell whether it is the one already handled.
        if (wParam == VK_RETURN) {
            // Unless it is the Enter that TranslateAccelerator already submitted.
            if (GetMessageTime() != LONG(m_enterTime) || lParam != m_enterKey)
                Submit();
            return 0;
        }
        // Swallowed without doing anything, since Accelerator is what carries these shortcuts out.
        if (GetKeyState(VK_CONTROL) < 0 && (wParam == 'A' || wParam == 'C' || wParam == 'V'))
            return 0;
        break;
    // TranslateMessage posts these separately, so stopping WM_KEYDOWN is not enough. Ctrl with a
    // letter types its place in the alphabet: A is 0x01, C is 0x03 and V, the 22nd, is 0x16.
    case WM_CHAR:
        // The edit control's own select-all, copy and paste, and what Tab and Enter type.
        if (field && (wParam == 0x01 || wParam == 0x03 || wParam == 0x16 || wParam == '\t' ||
                      wParam == '\r' || wParam == '\n'))
            return 0;
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace standin
