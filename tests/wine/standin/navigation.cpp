// The browser's members that hosts call through IDispatch, and its navigations: each
// asks the sinks first, then completes from the message loop, failing or offering a new
// window when its address asks for it (fail=N, answer=NNN, popup=...).
#include "control.h"

#include "log.h"

#include <exdispid.h>
#include <olectl.h>
#include <shobjidl.h>
#include <urlmon.h>

#include <cwchar>

namespace standin {

namespace {

// IWebBrowser2's dispatch numbers (they are in its type library, not in a header).
constexpr DISPID kGoBack = 100;
constexpr DISPID kGoForward = 101;
constexpr DISPID kGoHome = 102;
constexpr DISPID kNavigate = 104;
constexpr DISPID kStop = 106;
constexpr DISPID kDocument = 203;
constexpr DISPID kLeft = 206;
constexpr DISPID kTop = 207;
constexpr DISPID kWidth = 208;
constexpr DISPID kHeight = 209;
constexpr DISPID kLocationUrl = 211;
constexpr DISPID kExecWB = 502;
constexpr DISPID kSilent = 551;

constexpr LONG kOpticalZoom = 63;

// A variant that frees what it holds.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    explicit Var(const std::wstring& text) : Var() {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    }
    explicit Var(LONG number) : Var() {
        v.vt = VT_I4;
        v.lVal = number;
    }
    ~Var() { VariantClear(&v); }
    // A copy would hold the same BSTR, and both destructors would free it.
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

VARIANT ByRef(VARIANT* inner) {
    VARIANT v;
    v.vt = VT_VARIANT | VT_BYREF;
    v.pvarVal = inner;
    return v;
}

VARIANT BoolRef(VARIANT_BOOL* flag) {
    VARIANT v;
    v.vt = VT_BOOL | VT_BYREF;
    v.pboolVal = flag;
    return v;
}

// Takes no reference. An event's argument needs none, but a result handed to a caller must be
// AddRef'ed first, as Invoke does for kDocument.
VARIANT Object(IDispatch* object) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// Argument n counted from the first (they come last first), as type vt: by value or
// through a variant by reference.
bool Arg(const DISPPARAMS* params, UINT n, VARTYPE vt, Var* out) {
    if (!params || n >= params->cArgs)
        return false;
    // With four arguments, n = 0 reads rgvarg[3] and n = 3 reads rgvarg[0]. The converted value
    // goes into out, which frees it.
    VARIANT* v = &params->rgvarg[params->cArgs - 1 - n];
    if (v->vt == (VT_VARIANT | VT_BYREF))
        v = v->pvarVal;
    return v && SUCCEEDED(VariantChangeType(&out->v, v, 0, vt));
}

std::wstring TextOf(const Var& text) {
    return std::wstring(text.v.bstrVal, SysStringLen(text.v.bstrVal));
}

// How many times an address asks to fail: fail=N.
int FailuresAsked(const std::wstring& url) {
    // Only one digit is read: fail=3 gives 3 and fail=12 gives 1. With no digit after the sign the
    // answer is 0, and the size is checked before that character is looked at.
    size_t at = url.find(L"fail=");
    if (at == std::wstring::npos || at + 5 >= url.size() || !iswdigit(url[at + 5]))
        return 0;
    return url[at + 5] - L'0';
}

// How a failure is reported: answer=NNN gives that HTTP status, otherwise the name is
// not found.
LONG FailureAsked(const std::wstring& url) {
    // answer=404 gives 404: wcstol starts after the seven characters of the name and stops at the
    // first character that is not a digit.
    size_t at = url.find(L"answer=");
    return at == std::wstring::npos ? LONG(INET_E_RESOURCE_NOT_FOUND)
                                    : LONG(std::wcstol(url.c_str() + at + 7, nullptr, 10));
}

// The window an address asks to open, popup=<address, escaped>; empty for none.
std::wstring PopupAsked(const std::wstring& url) {
    size_t at = url.find(L"popup=");
    if (at == std::wstring::npos)
        return {};
    // The value runs to the next & or to the end of the address. Without an & the subtraction from
    // npos still leaves a huge count, which substr cuts to what is there.
    std::wstring escaped = url.substr(at + 6, url.find(L'&', at) - (at + 6));
    // Escapes become bytes before anything is decoded, because one character may take several:
    // %C3%A9 is two bytes and one letter. So popup=a%26b&fail=1 gives a&b.
    std::string bytes;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == L'%' && i + 2 < escaped.size() && iswxdigit(escaped[i + 1]) &&
            iswxdigit(escaped[i + 2])) {
            bytes += char(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += Utf8(std::wstring(1, escaped[i]));
        }
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

} // namespace

HRESULT Control::GetTypeInfoCount(UINT* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

// No name is known here, so hosts must call members by their fixed dispatch numbers. Each name
// asked for is logged.
HRESULT Control::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        Log(m_id, "GetIDsOfNames %s unknown", Utf8(names[i]).c_str());
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT Control::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO*, UINT*) {
    Keep keep(this);
    if (result)
        VariantInit(result);
    bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    switch (member) {
    case kNavigate:
        return Navigate(params);
    case kGoBack:
        Log(m_id, "GoBack");
        Move(-1);
        return S_OK;
    case kGoForward:
        Log(m_id, "GoForward");
        Move(1);
        return S_OK;
    case kGoHome:
        Log(m_id, "GoHome");
        return S_OK;
    case DISPID_REFRESH: {
        // As the real control's: no BeforeNavigate2 or NavigateComplete2, only the
        // document again.
        Log(m_id, "Refresh");
        // The serial is read but not advanced, so a refresh leaves a pending navigation alone,
        // while a later navigation or Stop makes this job do nothing.
        unsigned serial = m_serial;
        std::wstring url = m_url;
        if (!url.empty())
            Later([this, serial, url] {
                if (serial == m_serial)
                    Completed(DISPID_DOCUMENTCOMPLETE, url);
            });
        return S_OK;
    }
    case kStop:
        Log(m_id, "Stop");
        // Queued jobs are not removed. Each carries the serial it was made under and gives up when
        // it runs and finds another one.
        ++m_serial;
        return S_OK;
    case kDocument:
        if (put || !result)
            return DISP_E_MEMBERNOTFOUND;
        // Made on first use and kept until DropDocument, so a host that asks twice on one page
        // gets the same object. m_document holds one reference and the caller is given another.
        if (!m_document)
            m_document = NewDocument(this);
        m_document->AddRef();
        *result = Object(m_document);
        return S_OK;
    case kLeft:
    case kTop:
    case kWidth:
    case kHeight:
        if (put)
            return PutPlace(member, params);
        if (result) {
            result->vt = VT_I4;
            result->lVal = member == kLeft    ? m_rect.left
                           : member == kTop   ? m_rect.top
                           : member == kWidth ? m_rect.right - m_rect.left
                                              : m_rect.bottom - m_rect.top;
        }
        return S_OK;
    case kSilent:
        if (put) {
            Var value;
            if (!Arg(params, 0, VT_BOOL, &value))
                return DISP_E_TYPEMISMATCH;
            m_silent = value.v.boolVal != VARIANT_FALSE;
            Log(m_id, "Silent %d", m_silent ? 1 : 0);
        } else if (result) {
            result->vt = VT_BOOL;
            result->boolVal = m_silent ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    case kLocationUrl:
        if (result) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocStringLen(m_url.data(), UINT(m_url.size()));
        }
        return S_OK;
    case kExecWB:
        return ExecWB(params, result);
    default:
        Log(m_id, "Invoke %ld %u unknown", member, flags);
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT Control::Navigate(DISPPARAMS* params) {
    Var url;
    if (!Arg(params, 0, VT_BSTR, &url)) {
        Log(m_id, "Navigate without an address");
        return E_INVALIDARG;
    }
    std::wstring address = TextOf(url);
    Log(m_id, "Navigate %s", Utf8(address).c_str());
    Go(address);
    return S_OK;
}

HRESULT Control::PutPlace(DISPID member, DISPPARAMS* params) {
    Var value;
    if (!Arg(params, 0, VT_I4, &value))
        return DISP_E_TYPEMISMATCH;
    LONG n = value.v.lVal;
    // Left and Top move the rectangle and keep its size; Width and Height keep its top left
    // corner. From 10,20,110,70, Left = 30 gives 30,20,130,70, while Width = 50 gives 10,20,60,70.
    RECT r = m_rect;
    if (member == kLeft)
        OffsetRect(&r, n - r.left, 0);
    else if (member == kTop)
        OffsetRect(&r, 0, n - r.top);
    else if (member == kWidth)
        r.right = r.left + n;
    else
        r.bottom = r.top + n;
    Place(r);
    TellSitePlace();
    return S_OK;
}

HRESULT Control::ExecWB(DISPPARAMS* params, VARIANT* result) {
    Var command, option;
    if (!Arg(params, 0, VT_I4, &command) || !Arg(params, 1, VT_I4, &option))
        return E_INVALIDARG;
    Log(m_id, "ExecWB %ld %ld", command.v.lVal, option.v.lVal);
    if (command.v.lVal != kOpticalZoom)
        return S_OK;
    Var zoom;
    if (Arg(params, 2, VT_I4, &zoom)) {
        m_zoom = zoom.v.lVal;
        Log(m_id, "zoom %ld", m_zoom);
    }
    // The answer, where the caller gave room for it.
    if (params->cArgs > 3) {
        // Arguments are stored last first, so the fourth is at cArgs - 4, which is index 0 when
        // there are four.
        VARIANT* out = &params->rgvarg[params->cArgs - 4];
        if (out->vt == (VT_VARIANT | VT_BYREF) && out->pvarVal) {
            VariantClear(out->pvarVal);
            out->pvarVal->vt = VT_I4;
            out->pvarVal->lVal = m_zoom;
        }
    }
    if (result) {
        result->vt = VT_I4;
        result->lVal = m_zoom;
    }
    return S_OK;
}

// Every navigation, the host's and the page's own.
void Control::Go(const std::wstring& url) {
    // The serial is advanced only once the sinks allow it, so a cancelled navigation leaves the
    // one already pending in force.
    if (!BeforeNavigate2(url))
        return;
    // This makes any earlier navigation still in the queue stale. The arrival waits for RunJob, so
    // the host gets control back before the page changes.
    unsigned serial = ++m_serial;
    Later([this, serial, url] { Arrive(serial, url, false); });
}

void Control::Arrive(unsigned serial, const std::wstring& url, bool fromHistory) {
    if (serial != m_serial) {
        Log(m_id, "abandoned %s", Utf8(url).c_str());
        return;
    }
    bool error = false;
    if (!fromHistory) {
        // Failures are counted for each whole address: with fail=2 the first two arrivals find 0
        // and 1 and fail, and the third goes through. Moves through the history skip this test.
        int& failed = m_failures[url];
        if (failed < FailuresAsked(url)) {
            ++failed;
            // A sink can navigate or stop from inside the event, so the serial is tested again.
            // Returning here adds nothing to the history and shows no new page.
            if (!NavigateError(url, FailureAsked(url)) || serial != m_serial)
                return;
            Log(m_id, "error page shown");
            error = true;
        }
        // A new page drops what lay ahead: with a, b, c and m_current at 0, going to d leaves a, d
        // and m_current at 1. An error page is entered like any other.
        if (!m_history.empty())
            m_history.resize(m_current + 1);
        m_history.push_back(url);
        m_current = m_history.size() - 1;
    }
    Show(serial, url, error);
}

void Control::Show(unsigned serial, const std::wstring& url, bool error) {
    m_url = url;
    m_errorPage = error;
    m_written.clear();
    // Each page has a document of its own; about:blank and the like have no form.
    DropDocument();
    ShowParts(!error && url.compare(0, 6, L"about:") != 0);
    if (m_window)
        InvalidateRect(m_window, nullptr, TRUE);
    // Queued first: a sink that runs a modal loop in NavigateComplete2 still gets it.
    Later([this, serial, url, error] {
        if (serial != m_serial) {
            Log(m_id, "abandoned %s", Utf8(url).c_str());
            return;
        }
        Completed(DISPID_DOCUMENTCOMPLETE, url);
        std::wstring popup = PopupAsked(url);
        if (!error && !popup.empty())
            Later([this, serial, popup] { OfferNewWindow(serial, popup); });
    });
    Completed(DISPID_NAVIGATECOMPLETE2, url);
}

void Control::DropDocument() {
    if (!m_document)
        return;
    OrphanDocument(m_document);
    m_document->Release();
    m_document = nullptr;
}

void Control::Written(const std::wstring& html) {
    size_t start = html.find(L"<title>");
    size_t end = html.find(L"</title>");
    // With the opening tag at 0 and Hi as the title, end is 9, so 9 - 0 - 7 = 2 characters are
    // taken from position 7. If the closing tag is missing, end is npos and the rest of the text
    // is taken.
    m_written = start != std::wstring::npos && end > start ? html.substr(start + 7, end - start - 7)
                                                           : L"untitled";
    // This also clears m_partsShown, so Accelerator takes neither Tab nor Enter on a written page
    // though its button is visible. The button has to be shown after this call, which hides it.
    ShowParts(false);
    // A written page keeps one button, as the pages hosts write have (a Retry).
    if (HWND button = m_parts[int(Part::Button)])
        ShowWindow(button, SW_SHOWNA);
    if (m_window)
        InvalidateRect(m_window, nullptr, TRUE);
}

// As a page's window.open(): the host must take the window or cancel it.
void Control::OfferNewWindow(unsigned serial, const std::wstring& url) {
    if (serial != m_serial)
        return;
    IDispatch* given = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    LONG flags = NWMF_USERINITED | NWMF_FIRST;
    Var context(m_url), address(url);
    // The arguments go last first: args[4] is where the sink puts a browser and args[0] is the
    // address. The two strings are plain copies of the variants in context and address, which
    // still own them.
    VARIANT args[5];
    args[4].vt = VT_DISPATCH | VT_BYREF;
    args[4].ppdispVal = &given;
    args[3] = BoolRef(&cancel);
    args[2].vt = VT_I4;
    args[2].lVal = flags;
    args[1] = context.v;
    args[0] = address.v;
    Log(m_id, "NewWindow3 %s %lx", Utf8(url).c_str(), flags);
    Fire(DISPID_NEWWINDOW3, args, 5);
    // A sink that both cancels and gives a browser counts as cancelling. The browser is still
    // released at the end, since the reference put there is owned here.
    if (cancel != VARIANT_FALSE) {
        Log(m_id, "new window cancelled");
    } else if (given) {
        // The real control navigates the browser it is given.
        Log(m_id, "new window given");
        DISPPARAMS params{&address.v, nullptr, 1, 0};
        given->Invoke(kNavigate, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                      nullptr, nullptr);
    } else {
        Log(m_id, "new window opened");
    }
    if (given)
        given->Release();
}

void Control::Move(int step) {
    if (m_history.empty() || (step < 0 && m_current == 0) ||
        (step > 0 && m_current + 1 >= m_history.size())) {
        Log(m_id, "history none");
        return;
    }
    // The position changes at once, not on arrival: from c in a, b, c, two quick GoBacks end at a,
    // and the arrival of b is logged as abandoned. BeforeNavigate2 is not fired for these moves.
    m_current += step;
    unsigned serial = ++m_serial;
    std::wstring url = m_history[m_current];
    Later([this, serial, url] { Arrive(serial, url, true); });
}

void Control::Fire(DISPID event, VARIANT* args, UINT count) {
    DISPPARAMS params{args, nullptr, count, 0};
    // Each pointer from Sinks() carries a reference that is dropped after its call. The sinks
    // share one args array, so a cancel flag set by one is seen by the next, which may change it
    // back.
    for (IDispatch* sink : m_events.Sinks()) {
        sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                     nullptr, nullptr);
        sink->Release();
    }
}

bool Control::BeforeNavigate2(const std::wstring& url) {
    Var address(url), flags(LONG(0)), frame{std::wstring()}, postData, headers{std::wstring()};
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Last first again, so this object is at index 6 and the cancel flag at 0. The variants
    // pointed to are locals that live until Fire has returned, and cancel is read only after that.
    VARIANT args[7] = {BoolRef(&cancel), ByRef(&headers.v), ByRef(&postData.v), ByRef(&frame.v),
                       ByRef(&flags.v),  ByRef(&address.v), Object(this)};
    Fire(DISPID_BEFORENAVIGATE2, args, 7);
    bool allowed = cancel == VARIANT_FALSE;
    Log(m_id, "BeforeNavigate2 %s %s", Utf8(url).c_str(), allowed ? "allowed" : "cancelled");
    return allowed;
}

// Whether the error page is to be shown: the sink did not cancel.
bool Control::NavigateError(const std::wstring& url, LONG status) {
    Var address(url), frame{std::wstring()}, code(status);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[5] = {BoolRef(&cancel), ByRef(&code.v), ByRef(&frame.v), ByRef(&address.v),
                       Object(this)};
    Fire(DISPID_NAVIGATEERROR, args, 5);
    bool allowed = cancel == VARIANT_FALSE;
    Log(m_id, "NavigateError %s %08lx %s", Utf8(url).c_str(), static_cast<unsigned long>(status),
        allowed ? "allowed" : "cancelled");
    return allowed;
}

void Control::Completed(DISPID event, const std::wstring& url) {
    // Logged before the sinks run, so what they do in answer comes after it in the log.
    Log(m_id, "%s %s", event == DISPID_NAVIGATECOMPLETE2 ? "NavigateComplete2" : "DocumentComplete",
        Utf8(url).c_str());
    Var address(url);
    VARIANT args[2] = {ByRef(&address.v), Object(this)};
    Fire(event, args, 2);
}

void Control::Later(std::function<void()> job) {
    // One message is posted for each job. Without a window the job only waits here, and CreatePage
    // posts the messages owed.
    m_jobs.push_back(std::move(job));
    if (m_window)
        PostMessageW(m_window, WM_APP, 0, 0);
}

void Control::RunJob() {
    if (m_jobs.empty())
        return;
    // The job leaves the queue before it runs, because it may call a sink that runs a message loop
    // and so comes back here. Left at the front, it would be run again.
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    job();
}

} // namespace standin
