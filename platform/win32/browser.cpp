// The hosted browser control: the system's WebBrowser in a window of the dialog, called
// through the layer's IDispatch and HTML interfaces, which forward to the native ones.
#include "platform/html.h"
#include "platform/win32/window_impl.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

// Hosted controls' places and events go to standard error (and so to the log) when
// VEILPANE_TRACE_CONTROLS is set: on Windows nothing else shows what a control did.
bool Tracing() {
    // The environment is read on the first call and the answer kept, so setting the variable later
    // in the run changes nothing.
    static bool tracing = std::getenv("VEILPANE_TRACE_CONTROLS") != nullptr;
    return tracing;
}

// What every adapter holds: the native object, with a reference.
struct NativeObject {
    // The virtual destructor makes the type polymorphic, which the dynamic_cast in ToValues needs
    // to get from an IDispatch to the native object behind it.
    virtual ~NativeObject() = default;
    void* native = nullptr;
};

// Declared early because ToVariant needs it before Dispatch exists. The adapter comes back with
// one reference, which belongs to the caller; null gives null.
IDispatch* Wrap(void* nativeDispatch);

// Keeps the reversed order of rgvarg. An argument of a kind not handled below still takes its
// place as an empty value, so the positions of the others hold.
std::vector<native::Value> ToValues(const DISPPARAMS* params) {
    std::vector<native::Value> values;
    for (UINT i = 0; params && i < params->cArgs; ++i) {
        const VARIANT* v = &params->rgvarg[i];
        // One level of indirection is followed. The pointer inside may be null, which is why each
        // test below checks v again.
        if (v->vt == (VT_VARIANT | VT_BYREF))
            v = v->pvarVal;
        native::Value value;
        if (v && v->vt == VT_I4) {
            value.vt = 3;
            value.number = v->lVal;
        } else if (v && v->vt == VT_BSTR) {
            value.vt = 8;
            value.text = v->bstrVal ? v->bstrVal : u"";
        } else if (v && v->vt == VT_BOOL) {
            value.vt = 11;
            value.number = v->boolVal != VARIANT_FALSE;
        } else if (v && v->vt == VT_DISPATCH) {
            // An object can cross to the native side if it is one of our adapters. Another
            // implementation of IDispatch, or a null pointer, goes over as an empty value.
            if (auto* object = dynamic_cast<NativeObject*>(v->pdispVal)) {
                value.vt = 9;
                value.dispatch = object->native;
            }
        }
        values.push_back(value);
    }
    return values;
}

// Takes the value by reference because it uses up the object reference in it: afterwards the
// variant owns an adapter and value.dispatch is null. Texts are copied, and the variant's owner
// frees them with VariantClear.
void ToVariant(native::Value& value, VARIANT* out) {
    VariantInit(out);
    switch (value.vt) {
    case 3:
        out->vt = VT_I4;
        out->lVal = value.number;
        break;
    case 8:
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocString(value.text.c_str());
        break;
    case 11:
        out->vt = VT_BOOL;
        out->boolVal = value.number ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case 9:
        out->vt = VT_DISPATCH;
        out->pdispVal = Wrap(value.dispatch);
        // Wrap has taken a reference of its own by now. Releasing the value's reference before
        // that could end the object while it is being wrapped.
        native::Release(value.dispatch);
        value.dispatch = nullptr;
        break;
    default:
        break;
    }
}

// One of the layer's dispatch interfaces over a native object: calls by number go
// through as they are; the HTML interfaces call their members by name.
template <typename Interface> class Adapter : public Interface, public NativeObject {
public:
    // The adapter adds its own reference to the native object, so the caller keeps the one it has
    // and must still release it.
    explicit Adapter(void* nativeObject) {
        native = nativeObject;
        native::AddRef(native);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is copied because m_refs goes with the object when it is deleted.
        ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override {
        std::vector<native::Value> args = ToValues(params);
        native::Value answer;
        // The answer may carry an object reference: ToVariant hands it on when the caller wants a
        // result, otherwise it is released here. Changes made to args are not copied back to
        // params.
        HRESULT hr = native::Invoke(native, member, flags, args, &answer);
        if (result)
            ToVariant(answer, result);
        else
            native::Release(answer.dispatch);
        return hr;
    }

protected:
    // Protected, so outside code cannot delete an adapter or put one on the stack; it ends through
    // Release.
    ~Adapter() { native::Release(native); }

    // A member's value that is an object, as the adapter of that interface.
    template <typename Concrete, typename Result>
    HRESULT GetObject(const char16_t* name, Result** out) {
        *out = nullptr;
        // Reads the property by name and wraps the object it returns. A call that succeeds without
        // giving an object becomes E_FAIL, so S_OK means that *out is set and holds one reference
        // for the caller.
        std::vector<native::Value> none;
        native::Value answer;
        HRESULT hr = native::InvokeByName(native, name, DISPATCH_PROPERTYGET, none, &answer);
        if (FAILED(hr) || answer.vt != 9 || !answer.dispatch)
            return FAILED(hr) ? hr : E_FAIL;
        *out = new Concrete(answer.dispatch);
        // The new adapter holds its own reference, so the one that came with the answer is given
        // back.
        native::Release(answer.dispatch);
        return S_OK;
    }
    // A null text is written as an empty one, which is what a null BSTR means by convention.
    HRESULT PutText(const char16_t* name, BSTR value) {
        native::Value text;
        text.vt = 8;
        text.text = value ? value : u"";
        std::vector<native::Value> args{text};
        return native::InvokeByName(native, name, DISPATCH_PROPERTYPUT, args, nullptr);
    }

private:
    // Starts at one for whoever creates the adapter. The counter is not atomic, so AddRef and
    // Release must stay on one thread.
    ULONG m_refs = 1;
};

struct Dispatch : Adapter<IDispatch> {
    using Adapter::Adapter;
};

struct Style : Adapter<IHTMLStyle> {
    using Adapter::Adapter;
    HRESULT put_overflow(BSTR value) override { return PutText(u"overflow", value); }
    HRESULT put_border(BSTR value) override { return PutText(u"border", value); }
};

struct Body : Adapter<IHTMLBodyElement> {
    using Adapter::Adapter;
    HRESULT put_scroll(BSTR value) override { return PutText(u"scroll", value); }
};

struct Element : Adapter<IHTMLElement> {
    using Adapter::Adapter;
    HRESULT get_style(IHTMLStyle** style) override;
};

struct Document : Adapter<IHTMLDocument2> {
    using Adapter::Adapter;
    HRESULT get_body(IHTMLElement** body) override;
};

// Defined after the adapters because it creates them. Interface ids are compared as text. For
// another HTML interface it makes a new adapter over the same native object without asking that
// object, so success here does not tell what the object supports. Two adapters of one object have
// different addresses; native::SameObject compares the objects themselves.
template <typename Interface>
HRESULT Adapter<Interface>::QueryInterface(REFIID iid, void** object) {
    std::string name = iid ? iid : "";
    *object = nullptr;
    if (name == "IUnknown" || name == "IDispatch" || name == Interface::IID) {
        // Needed in this branch alone: the adapters made below start with a count of one, which is
        // already the caller's.
        AddRef();
        *object = static_cast<Interface*>(this);
    } else if (name == IHTMLDocument2::IID) {
        *object = static_cast<IHTMLDocument2*>(new Document(native));
    } else if (name == IHTMLElement::IID) {
        *object = static_cast<IHTMLElement*>(new Element(native));
    } else if (name == IHTMLBodyElement::IID) {
        *object = static_cast<IHTMLBodyElement*>(new Body(native));
    } else if (name == IHTMLStyle::IID) {
        *object = static_cast<IHTMLStyle*>(new Style(native));
    }
    return *object ? S_OK : E_NOINTERFACE;
}

HRESULT Element::get_style(IHTMLStyle** style) {
    return GetObject<Style>(u"style", style);
}

HRESULT Document::get_body(IHTMLElement** body) {
    return GetObject<Element>(u"body", body);
}

IDispatch* Wrap(void* nativeDispatch) {
    return nativeDispatch ? new Dispatch(nativeDispatch) : nullptr;
}

// kLeft to kHeight must stay consecutive and in this order, because Control::Place subtracts kLeft
// to get an index: 208 - 206 = 2, the width.
constexpr DISPID kNavigate = 104, kLeft = 206, kTop = 207, kWidth = 208, kHeight = 209,
                 kExecWB = 502, kBeforeNavigate2 = 250, kNavigateComplete2 = 252,
                 kDocumentComplete = 259, kNavigateError = 271, kNewWindow3 = 273;
constexpr long kOpticalZoom = 63;
constexpr UINT_PTR kRetryTimer = 0x5650;
constexpr unsigned kPageResource = 201;
constexpr int kLongestWaitSeconds = 60;
constexpr int kMaxLaunchesPerMinute = 4;
// The error page's Retry asks for this address; it is never loaded.
constexpr const char16_t* kRetryAddress = u"about:veilpane-retry";
// Also the address by which OnOwnEvent recognises the empty page that the error page is written
// into.
constexpr const char16_t* kBlank = u"about:blank";

// The error page is the Linux build's, with a script of its own for this browser, which
// cannot be given one from outside: its countdown, and Retry as an address we catch.
constexpr const char* kErrorPageScript = R"(<script>
(function (seconds) {
  var button = document.getElementById('retry');
  var status = document.getElementById('status');
  if (!button || !status) return;
  function trying() { button.disabled = true; status.innerText = status.getAttribute('data-trying'); }
  button.onclick = function () { trying(); window.location.href = 'about:veilpane-retry'; };
  var left = seconds;
  function show() {
    if (left > 0) status.innerText = status.getAttribute('data-waiting').split('{s}').join(left);
    else trying();
  }
  show();
  window.setInterval(function () { --left; show(); }, 1000);
})(@SECONDS@);
</script>
)";

} // namespace

// What the layer does for one hosted control besides forwarding: its place in the
// dialog, its zoom, its error page and the new windows its pages ask for.
struct HostedControl {
    // Not owned: the record of the window belongs to the layer, and ReleaseHostedControl deletes
    // this object.
    WindowImpl* window = nullptr;
    // The native container made by native::CreateControl; it must go through
    // native::DestroyControl exactly once.
    void* site = nullptr;
    // Set when the program has asked for a zoom through ExecWB. OnOwnEvent then applies the value
    // again after each top-level document completes.
    bool zoomSet = false;
    long zoom = 100;
    // The address that failed to load, while the error page stands in for it.
    std::u16string failed;
    // The word from FailureKind that replaces @KIND@ in the error page.
    std::string kind;
    // Failures in a row. It sets the waiting time and returns to zero when a top-level page other
    // than the blank one completes.
    int attempts = 0;
    // True from ShowErrorPage until the blank page completes or fails. Meanwhile the blank page's
    // events are kept from the program.
    bool awaitingBlank = false;
    // Times of the recent launches in milliseconds, oldest first, so that expired ones can be
    // dropped from the front.
    std::deque<std::uint32_t> launches;
};

namespace {

// The control's own dispatch, with what only the container knows: the control fills the
// container's window, so its place in the dialog is that window's.
struct Control : Adapter<IDispatch> {
    Control(void* nativeDispatch, HostedControl* hosted)
        : Adapter(nativeDispatch), m_hosted(hosted) {}
    // Position and size are answered by Place and never reach the native control. A zoom command
    // is noted on the way and still forwarded.
    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override {
        if (member >= kLeft && member <= kHeight)
            return Place(member, flags, params, result);
        if (member == kExecWB && params && params->cArgs == 4) {
            std::vector<native::Value> args = ToValues(params);
            // Dispatch arguments run backwards, so args[3] is the command and args[1] the input.
            // ExecWB(63, 2, 150, ...) therefore stores a zoom of 150.
            if (args[3].number == kOpticalZoom && args[1].vt == 3) {
                m_hosted->zoomSet = true;
                m_hosted->zoom = args[1].number;
            }
        }
        return Adapter::Invoke(member, flags, params, result);
    }

private:
    // Reads the current place in the parent's client coordinates and replaces one of its four
    // values. With a window at 10,20 of 400x200, setting the width to 300 moves it to 10,20 with
    // 300x200. A call without the property-put flag counts as a read.
    HRESULT Place(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) {
        void* window = m_hosted->window->native;
        native::Rect r = native::WindowRect(window);
        r = native::MapRect(nullptr, native::GetParent(window), r);
        long place[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        // A reference into the array, so the assignment below changes what SetWindowPos receives.
        long& value = place[member - kLeft];
        if (!(flags & DISPATCH_PROPERTYPUT)) {
            if (result) {
                VariantInit(result);
                result->vt = VT_I4;
                result->lVal = value;
            }
            return S_OK;
        }
        if (!params || params->cArgs < 1 || params->rgvarg[0].vt != VT_I4)
            return E_INVALIDARG;
        value = params->rgvarg[0].lVal;
        native::SetWindowPos(window, false, place[0], place[1], place[2], place[3],
                             SWP_NOZORDER | SWP_NOACTIVATE);
        // The control does not follow its container by itself here; it has to be told to take the
        // new client area.
        native::FillContainer(m_hosted->site);
        return S_OK;
    }
    HostedControl* m_hosted;
};

bool IsWebAddress(const std::u16string& address) {
    auto starts = [&](const char16_t* scheme) {
        std::u16string prefix = scheme;
        if (address.size() <= prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char16_t c = address[i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    return starts(u"http://") || starts(u"https://");
}

void Navigate(HostedControl* hosted, const std::u16string& address) {
    native::Value url;
    url.vt = 8;
    url.text = address;
    // Navigate takes five parameters, passed in reverse: the address comes last here and the four
    // optional ones before it stay empty.
    std::vector<native::Value> args(5);
    args[4] = url;
    native::Invoke(native::ControlDispatch(hosted->site), kNavigate, DISPATCH_METHOD, args,
                   nullptr);
}

// A page asked for a new window: never another browser control; a web address goes to
// the player's default browser, a few a minute at most.
void OnNewWindow(HostedControl* hosted, std::vector<native::Value>& args) {
    // The event's cancel flag. It is set before the address is looked at, so the control opens no
    // window of its own even when the request is ignored below. The caller has checked that there
    // are five arguments.
    args[3].number = 1;
    std::u16string address = args[0].text;
    std::string shown = native::Utf16ToUtf8(address).substr(0, 200);
    if (!IsWebAddress(address)) {
        std::fprintf(stderr,
                     "veilpane: ignored a new window for %s: only http and https "
                     "addresses open in the default browser\n",
                     shown.c_str());
        return;
    }
    std::uint32_t now = native::Milliseconds();
    // Unsigned subtraction stays right when the clock wraps: a launch at 0xFFFFFF00 seen at 0x100
    // is 512 ms old. An entry exactly 60000 ms old still counts.
    while (!hosted->launches.empty() && now - hosted->launches.front() > 60000)
        hosted->launches.pop_front();
    if (int(hosted->launches.size()) >= kMaxLaunchesPerMinute) {
        std::fprintf(stderr,
                     "veilpane: ignored a new window for %s: a page may open %d a minute "
                     "in the default browser\n",
                     shown.c_str(), kMaxLaunchesPerMinute);
        return;
    }
    // Recorded before the attempt, so a launch that fails uses up one of the minute's places too.
    hosted->launches.push_back(now);
    std::string why;
    if (!native::OpenInDefaultBrowser(address, &why))
        std::fprintf(stderr, "veilpane: could not open %s in the default browser: %s\n",
                     shown.c_str(), why.c_str());
}

// The status is either an HTTP status or an error code of the control. OnOwnEvent sends no HTTP
// status below 500 here, and a code without a case of its own gives "lost".
const char* FailureKind(std::uint32_t status) {
    if (status >= 500 && status < 600)
        return "server-error";
    switch (status) {
    case 0x800C0004: // cannot connect
        return "refused";
    case 0x800C0005: // resource not found: the name too
    case 0x800C0002: // invalid address
        return "not-found";
    case 0x800C000B: // connection timeout
        return "timed-out";
    case 0x800C0003: // no session
        return "network-down";
    case 0x800C0014: // redirect failed
        return "redirects";
    case 0x800C000E: // security problem
    case 0x800C0019: // invalid certificate
        return "certificate";
    default:
        return "lost";
    }
}

// Works in one pass over the input, so the ampersands it writes are not escaped again: "a&b<c"
// becomes "a&amp;b&lt;c".
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The search goes on behind the inserted text, so a value that contains the marker is not replaced
// again and the loop ends.
void ReplaceAll(std::string& text, const std::string& marker, const std::string& value) {
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

// Doubles from two seconds up to the limit: attempts 1 to 6 give 2, 4, 8, 16, 32 and 60. The loop
// stops once the limit is reached, so a long run of failures cannot overflow the number.
int RetrySeconds(int attempts) {
    int seconds = 2;
    for (int i = 1; i < attempts && seconds < kLongestWaitSeconds; ++i)
        seconds *= 2;
    return seconds < kLongestWaitSeconds ? seconds : kLongestWaitSeconds;
}

// The page goes into the blank document once the control has one.
void WriteErrorPage(HostedControl* hosted) {
    const void* data = nullptr;
    std::uint32_t size = 0;
    // Without the resource the page stays blank, but the timer that ShowErrorPage set still brings
    // the next attempt.
    if (!native::FindData(kPageResource, u"PAGE", &data, &size))
        return;
    std::string page(static_cast<const char*>(data), size);
    ReplaceAll(page, "@KIND@", hosted->kind);
    ReplaceAll(page, "@ADDRESS@", Escaped(native::Utf16ToUtf8(hosted->failed)));
    std::string script = kErrorPageScript;
    // The same function and count as for the timer, so the countdown starts from the delay that
    // was really set. The marker is replaced in the script alone, before it joins the page, so an
    // address containing @SECONDS@ stays as it is.
    ReplaceAll(script, "@SECONDS@", std::to_string(RetrySeconds(hosted->attempts)));
    // The script looks up its elements as soon as it runs, so it must come after them: before the
    // last closing body tag, or at the end when there is none.
    size_t end = page.rfind("</body>");
    page.insert(end == std::string::npos ? page.size() : end, script);
    native::WriteDocument(native::ControlDispatch(hosted->site), native::Utf8ToUtf16(page));
}

void ShowErrorPage(HostedControl* hosted, const std::u16string& address, std::uint32_t status) {
    hosted->failed = address;
    hosted->kind = FailureKind(status);
    // Counted before the delay is worked out, so the first failure waits 2 seconds.
    ++hosted->attempts;
    int seconds = RetrySeconds(hosted->attempts);
    std::fprintf(stderr, "veilpane: cannot load %s (%s, error 0x%08X); trying again in %d s\n",
                 native::Utf16ToUtf8(address).substr(0, 200).c_str(), hosted->kind.c_str(),
                 unsigned(status), seconds);
    // Set before navigating, because events of the blank page may arrive while the call is still
    // running.
    hosted->awaitingBlank = true;
    Navigate(hosted, kBlank);
    native::SetTimer(hosted->window->native, kRetryTimer, unsigned(seconds) * 1000);
}

// Reached from the timer and from the error page's button. Killing the timer first makes it fire
// once and stops a second attempt after a click. The address stays in `failed` until a page loads,
// so a further failure can be retried as well.
void Retry(HostedControl* hosted) {
    native::KillTimer(hosted->window->native, kRetryTimer);
    if (!hosted->failed.empty())
        Navigate(hosted, hosted->failed);
}

// The events that are the container's business, not the program's; true when taken.
bool OnOwnEvent(HostedControl* hosted, std::int32_t dispid, std::vector<native::Value>& args) {
    // The arguments are in reverse order here too: the event's last parameter is args[0]. In the
    // two events that can be cancelled below, that is the cancel flag.
    switch (dispid) {
    case kNewWindow3:
        if (args.size() >= 5)
            OnNewWindow(hosted, args);
        return true;
    case kNavigateError: {
        if (args.size() < 5)
            return true;
        // The first parameter names the browser object of the failing frame. It equals the control
        // itself for the main page, so a failure inside a frame does not replace the whole page.
        bool topLevel = native::SameObject(args[4].dispatch, native::ControlDispatch(hosted->site));
        // Error codes arrive as negative numbers: -2146697212 becomes 0x800C0004, which
        // FailureKind lists.
        std::uint32_t status = std::uint32_t(args[1].number);
        // The blank page the error page is written into has nothing to fall back on. An
        // HTTP status below 500 is the server's own page: it shows as it came; a 5xx is a
        // platform that is down, as one that cannot be reached.
        if (args[3].text == kBlank) {
            hosted->awaitingBlank = false;
            return true;
        }
        // A 404 is left alone, while a 503 or 0x800C0005 brings the error page.
        if (topLevel && !(status >= 100 && status < 500)) {
            // Cancelling keeps the control from going on to its built-in error page.
            args[0].number = 1;
            ShowErrorPage(hosted, args[3].text, status);
        }
        return true;
    }
    case kBeforeNavigate2:
        if (args.size() >= 7 && args[5].text == kRetryAddress) {
            // The address only stands for a click on Retry, so its navigation is cancelled before
            // the real one starts.
            args[0].number = 1;
            Retry(hosted);
            return true;
        }
        // Hides our own blank navigation. One that the program starts while no error page is
        // pending still reaches it.
        return args.size() >= 7 && args[5].text == kBlank && hosted->awaitingBlank;
    case kNavigateComplete2:
    case kDocumentComplete: {
        if (args.size() < 2)
            return false;
        bool topLevel = native::SameObject(args[1].dispatch, native::ControlDispatch(hosted->site));
        // Both events of the pending blank page are taken, but writing waits for the top-level
        // document to be complete.
        if (args[0].text == kBlank && hosted->awaitingBlank) {
            if (dispid == kDocumentComplete && topLevel) {
                // Cleared before the page is written, so a later completion of the blank page does
                // not write it again.
                hosted->awaitingBlank = false;
                WriteErrorPage(hosted);
            }
            return true;
        }
        if (dispid == kDocumentComplete && topLevel) {
            // The error page lives at the blank address, so its completion must not count as a
            // success: that would forget the failed address and stop the retry.
            if (args[0].text != kBlank) {
                hosted->failed.clear();
                hosted->attempts = 0;
                native::KillTimer(hosted->window->native, kRetryTimer);
            }
            // The zoom holds once the page has a document.
            if (hosted->zoomSet) {
                native::Value in;
                in.vt = 3;
                in.number = hosted->zoom;
                native::Value command, option;
                command.vt = option.vt = 3;
                command.number = kOpticalZoom;
                option.number = 2; // do not prompt the user
                // In reverse order: output, input, option, command. The call goes straight to the
                // native control, past Control::Invoke.
                std::vector<native::Value> zoomArgs{native::Value{}, in, option, command};
                native::Invoke(native::ControlDispatch(hosted->site), kExecWB, DISPATCH_METHOD,
                               zoomArgs, nullptr);
            }
        }
        // The program gets this event as well; the work above is done in addition.
        return false;
    }
    default:
        return false;
    }
}

} // namespace

namespace native {

void OnControlEvent(void* layer, std::int32_t dispid, std::vector<Value>& args) {
    // Events that OnOwnEvent takes end here. For the rest, `outer` is what the handler sees and
    // `inner` holds the values it points to.
    auto* impl = static_cast<WindowImpl*>(layer);
    if (impl->hosted && OnOwnEvent(impl->hosted, dispid, args)) {
        if (Tracing())
            std::fprintf(stderr, "veilpane: control %u: event %d taken by the container\n",
                         impl->id, int(dispid));
        return;
    }
    // The handler's arguments: texts and numbers by reference, as the control gives
    // them, and its truth values to set.
    std::vector<VARIANT> inner(args.size()), outer(args.size());
    // Like the two vectors above, created at full size, because `outer` keeps pointers into
    // `inner` and `flags` that growing would invalidate.
    std::vector<BOOL> flags(args.size(), FALSE);
    std::string trace;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].vt == 11 && args[i].byRef) {
            flags[i] = args[i].number;
            outer[i].vt = VT_BOOL | VT_BYREF;
            outer[i].pboolVal = &flags[i];
            continue;
        }
        if (args[i].vt == 8 && Tracing())
            trace.append(1, ' ').append(native::Utf16ToUtf8(args[i].text));
        ToVariant(args[i], &inner[i]);
        // An object is handed over directly, not by reference. Marking the inner one empty moves
        // the ownership, so the cleanup below releases it once.
        if (inner[i].vt == VT_DISPATCH) {
            outer[i] = inner[i];
            inner[i].vt = VT_EMPTY;
            continue;
        }
        outer[i].vt = VT_VARIANT | VT_BYREF;
        outer[i].pvarVal = &inner[i];
    }
    if (Tracing())
        std::fprintf(stderr, "veilpane: control %u: event %d%s\n", impl->id, int(dispid),
                     trace.c_str());
    DISPPARAMS params;
    params.rgvarg = outer.empty() ? nullptr : outer.data();
    params.cArgs = UINT(outer.size());
    // The id and the parent are copied first because a handler may destroy the control; nothing
    // after the first handler reads impl.
    UINT id = impl->id;
    CWnd* parent = impl->parent ? impl->parent->wnd : nullptr;
    // The control's own window object is asked first, and its parent when that does not handle the
    // event.
    if (!(impl->wnd && impl->wnd->OnEvent(id, dispid, &params)) && parent)
        parent->OnEvent(id, dispid, &params);
    for (size_t i = 0; i < args.size(); ++i) {
        // Carries the handler's choice, such as a cancel, back to the native side as 0 or 1.
        if (args[i].byRef)
            args[i].number = flags[i] != FALSE;
        // Frees the copied texts. The objects were moved to `outer` and are released there.
        VariantClear(&inner[i]);
        if (outer[i].vt == VT_DISPATCH)
            VariantClear(&outer[i]);
    }
}

} // namespace native

namespace vp {

WindowImpl* CreateActiveXControl(WindowImpl* dialog, UINT id, const char* classId, int x, int y,
                                 int cx, int cy, DWORD style) {
    if (!native::InitOle())
        return nullptr;
    // The record must exist before the window, because the window's messages are sent to it from
    // its creation on.
    WindowImpl* impl = Adopt(dialog, new CWnd, nullptr, id);
    impl->native = native::CreateHostWindow(dialog->native, id, x, y, cx, cy, style, impl);
    // Stands as the reason when there is no window; otherwise CreateControl supplies its own.
    std::string why = "no window for it";
    void* site = impl->native ? native::CreateControl(impl->native, classId, impl, &why) : nullptr;
    if (!site) {
        std::fprintf(stderr, "veilpane: the browser control %s could not be made: %s\n", classId,
                     why.c_str());
        if (impl->native) {
            // Its window goes, and with it this record.
            native::DestroyWindow(impl->native);
        } else {
            // With no native window there is no destruction to clean up after, so the record is
            // taken out of the dialog's list before it is deleted.
            std::erase(dialog->children, impl);
            impl->wnd->m_hWnd = nullptr;
            delete impl->defaultWnd;
            delete impl;
        }
        return nullptr;
    }
    auto* hosted = new HostedControl;
    hosted->window = impl;
    hosted->site = site;
    // Until this line impl->hosted is null, so events fired while the control is being made skip
    // OnOwnEvent.
    impl->hosted = hosted;
    // The adapter starts with one reference, held by impl and given back in ReleaseHostedControl.
    impl->control = new Control(native::ControlDispatch(site), hosted);
    if (Tracing())
        std::fprintf(stderr, "veilpane: control %u at %d,%d %dx%d\n", id, x, y, cx, cy);
    return impl;
}

void ReleaseHostedControl(WindowImpl* impl) {
    // Must run while the native window still exists, since the timer belongs to it. A second call
    // finds no hosted control and does nothing.
    HostedControl* hosted = impl->hosted;
    if (!hosted)
        return;
    // Cleared first, so events, keys and timer messages that arrive during the teardown no longer
    // reach the object being deleted.
    impl->hosted = nullptr;
    native::KillTimer(impl->native, kRetryTimer);
    if (impl->control)
        impl->control->Release();
    impl->control = nullptr;
    native::DestroyControl(hosted->site);
    delete hosted;
}

// Accepts a null window and one that hosts no control; both give false, so the key goes on its
// usual way.
bool TranslateHostedKey(WindowImpl* impl, const native::Msg& msg) {
    return impl && impl->hosted && native::TranslateControlKey(impl->hosted->site, msg);
}

// False for every other timer, which leaves it to the caller.
bool OnHostedControlTimer(WindowImpl* impl, UINT_PTR id) {
    if (!impl->hosted || id != kRetryTimer)
        return false;
    Retry(impl->hosted);
    return true;
}

} // namespace vp
