// Hosted controls (the system's WebBrowser) through raw COM: the client site, the
// in-place site and frame, and the sink of the control's events.
#include "platform/win32/bridge.h"

#include <windows.h>

#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

namespace native {
namespace {

// Hosts an ActiveX control in a window of the layer and carries calls and events between the two.
// CreateControl builds a Site, activates the control inside it and connects a Sink; the Site
// pointer is then the opaque handle that the other control functions take, until DestroyControl
// ends it. Calls go out through Invoke and events come in through the Sink, with ToValue and
// FromValue converting the arguments. InitOle must have succeeded before a control is made, and
// controls must be destroyed before EndOle. Lifetimes rest on COM reference counts.
const wchar_t* W(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// A native variant as the layer sees it, with the places the callee may write.
Value ToValue(const VARIANT& in, VARIANT_BOOL** boolRef) {
    Value v;
    const VARIANT* p = &in;
    // Script engines and events often pass a variant that points to another one; one such level is
    // unwrapped.
    if (p->vt == (VT_VARIANT | VT_BYREF) && p->pvarVal)
        p = p->pvarVal;
    switch (p->vt) {
    case VT_BSTR:
        // The layer's tags equal the COM type codes: 8 is VT_BSTR, 3 VT_I4, 11 VT_BOOL and 9
        // VT_DISPATCH. Narrower integers are widened, so a VT_I2 holding 7 arrives as vt 3 with
        // number 7.
        v.vt = 8;
        v.text = p->bstrVal ? reinterpret_cast<const char16_t*>(p->bstrVal) : u"";
        break;
    case VT_I4:
    case VT_INT:
        v.vt = 3;
        v.number = p->lVal;
        break;
    case VT_I2:
        v.vt = 3;
        v.number = p->iVal;
        break;
    case VT_BOOL:
        v.vt = 11;
        v.number = p->boolVal != VARIANT_FALSE;
        break;
    case VT_BOOL | VT_BYREF:
        v.vt = 11;
        v.byRef = true;
        v.number = p->pboolVal && *p->pboolVal != VARIANT_FALSE;
        // Hands out the callee's own flag, so that Sink::Invoke can write the answer there after
        // the event has been handled.
        if (boolRef)
            *boolRef = p->pboolVal;
        break;
    case VT_DISPATCH:
        v.vt = 9;
        v.dispatch = p->pdispVal;
        // The Value holds a reference of its own, which must outlive the VariantClear in Invoke.
        // Whoever takes the pointer from the Value has to release it, as WriteDocument does.
        if (p->pdispVal)
            p->pdispVal->AddRef();
        break;
    default:
        break;
    }
    return v;
}

// The variant owns what is put into it, a copied string or an added reference, so the caller must
// end it with VariantClear. A tag not listed here leaves it VT_EMPTY.
void FromValue(const Value& v, VARIANT* out) {
    VariantInit(out);
    switch (v.vt) {
    case 3:
        out->vt = VT_I4;
        out->lVal = v.number;
        break;
    case 8:
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocString(W(v.text.c_str()));
        break;
    case 11:
        out->vt = VT_BOOL;
        // COM's true is -1 and not 1, so the number can't be copied over as it is.
        out->boolVal = v.number ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case 9:
        out->vt = VT_DISPATCH;
        out->pdispVal = static_cast<IDispatch*>(v.dispatch);
        if (out->pdispVal)
            out->pdispVal->AddRef();
        break;
    default:
        break;
    }
}

// Receives the control's events and forwards them to OnControlEvent with the layer pointer it was
// given. The control may keep a reference after the site is gone, so the pointer is cut by Detach
// and not by destruction.
class Sink final : public IDispatch {
public:
    explicit Sink(void* layer) : m_layer(layer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // Advise asks the sink for the event interface itself. It is a dispatch interface, so the
        // plain IDispatch pointer serves for it.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        // After Detach, late events are accepted and dropped.
        if (!m_layer)
            return S_OK;
        std::vector<Value> args;
        std::vector<VARIANT_BOOL*> refs;
        // COM stores arguments last first, and that order is kept: args[0] is the event's last
        // parameter.
        for (UINT i = 0; params && i < params->cArgs; ++i) {
            VARIANT_BOOL* ref = nullptr;
            args.push_back(ToValue(params->rgvarg[i], &ref));
            // One entry per argument, null where there is nothing to write back, so that refs and
            // args share their indexes.
            refs.push_back(ref);
        }
        OnControlEvent(m_layer, dispid, args);
        // Answers travel back through the flags passed by reference. If the last parameter is such
        // a flag and args[0].number is 1 after the call, the control finds VARIANT_TRUE in it.
        for (size_t i = 0; i < args.size(); ++i) {
            if (refs[i])
                *refs[i] = args[i].number ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    }
    void Detach() { m_layer = nullptr; }

private:
    // Private, so that the object can't be put on the stack or deleted past its count; Release is
    // the way out.
    ~Sink() = default;
    void* m_layer;
    // The first reference belongs to CreateControl, and DestroyControl gives it up.
    ULONG m_refs = 1;
};

// The container's side of one hosted control. The layer's window for the control is
// its container: the control's own window is that window's child and fills it, so it is
// above whatever the dialog stacks there and goes wherever the layer moves it.
class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    explicit Site(HWND window) : m_window(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // Each base has its own vtable, so the cast must match the interface asked for. IUnknown
        // must give the same pointer every time, since COM compares objects by it.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *object = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow)
            *object = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
            *object = static_cast<IOleInPlaceFrame*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

    // IOleClientSite.
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    // Tells the control that it stands alone, with no container whose other objects it could list.
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, for the in-place site and the frame.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        *window = m_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite.
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                               LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO info) override {
        *frame = this;
        AddRef();
        *doc = nullptr;
        *position = *clip = Place();
        info->fMDIApp = FALSE;
        // Names the top-level window and not the container, because the frame here is the whole
        // dialog around the control.
        info->hwndFrame = ::GetAncestor(m_window, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    // Where the control sits is the layer's to say: it always fills its container.
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override {
        // The rectangle the control asks for is ignored and the container's size is set again.
        Fill();
        return S_OK;
    }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus or toolbars. The active object
    // is kept: it must see keys before the dialog manager does.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR) override {
        // The new object is referenced before the old one is released. If both are the same and
        // this is its last reference, the other order would destroy it.
        if (active)
            active->AddRef();
        if (m_active)
            m_active->Release();
        m_active = active;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says the frame did not use the key, so the control goes on with it.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // The container's client area.
    RECT Place() const {
        // Client coordinates start at zero: a container of 300 by 200 gives {0, 0, 300, 200}.
        RECT r;
        ::GetClientRect(m_window, &r);
        return r;
    }

    void Fill() {
        IOleInPlaceObject* inPlace = nullptr;
        // Does nothing while there is no object, or when it has no in-place interface.
        if (m_object && SUCCEEDED(m_object->QueryInterface(IID_IOleInPlaceObject,
                                                           reinterpret_cast<void**>(&inPlace)))) {
            RECT r = Place();
            // The second rectangle is the clip; giving the same one leaves the whole control
            // visible.
            inPlace->SetObjectRects(&r, &r);
            inPlace->Release();
        }
    }

    // The object that takes keys: the one the control made active, or the control.
    IOleInPlaceActiveObject* Active() {
        // Both paths return a pointer with a reference added, so the caller releases it without
        // asking where it came from. The result is null if the control offers no such interface.
        if (m_active) {
            m_active->AddRef();
            return m_active;
        }
        IOleInPlaceActiveObject* active = nullptr;
        if (m_object)
            m_object->QueryInterface(IID_IOleInPlaceActiveObject,
                                     reinterpret_cast<void**>(&active));
        return active;
    }

    void DropActive() { SetActiveObject(nullptr, nullptr); }

    HWND m_window;
    // These pointers hold references that CreateControl gathers and DestroyControl releases; the
    // destructor does not touch them. Each may be null when creation stopped halfway.
    IOleObject* m_object = nullptr;
    IDispatch* m_dispatch = nullptr;
    Sink* m_sink = nullptr;
    IConnectionPoint* m_point = nullptr;
    // Names the connection made by Advise; Unadvise needs it to end that one.
    DWORD m_cookie = 0;

private:
    ~Site() = default;
    IOleInPlaceActiveObject* m_active = nullptr;
    ULONG m_refs = 1;
};

std::string Failure(const char* what, HRESULT hr) {
    return std::string(what) + " (" + ErrorText(std::uint32_t(hr)) + ")";
}

} // namespace

namespace {
bool g_oleRunning = false;
}

bool InitOle() {
    // The static makes OleInitialize run once; later calls repeat its result. S_FALSE, for OLE
    // already initialized on this thread, counts as success too.
    static HRESULT hr = OleInitialize(nullptr);
    g_oleRunning = SUCCEEDED(hr);
    return g_oleRunning;
}

// What a page put on the clipboard stays there once the program has gone.
void EndOle() {
    if (!g_oleRunning)
        return;
    g_oleRunning = false;
    // Flushing renders the data into the clipboard itself, so it has to come before OLE is shut
    // down.
    OleFlushClipboard();
    OleUninitialize();
}

void* CreateControl(void* window, const char* classId, void* layer, std::string* why) {
    CLSID clsid;
    // Widens the characters one by one, which is right for plain ASCII, as class identifiers are.
    std::u16string id(classId, classId + std::char_traits<char>::length(classId));
    HRESULT hr = CLSIDFromString(W(id.c_str()), &clsid);
    if (FAILED(hr)) {
        *why = Failure("an unknown class", hr);
        return nullptr;
    }
    auto* site = new Site(static_cast<HWND>(window));
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                          reinterpret_cast<void**>(&site->m_object));
    if (FAILED(hr)) {
        *why = Failure("the control is not installed", hr);
        // Nothing was attached yet, so dropping the first reference deletes the site.
        site->Release();
        return nullptr;
    }
    // The control needs its site before it is activated, because activation asks the site for its
    // window and frame.
    site->m_object->SetClientSite(site);
    RECT r = site->Place();
    hr = site->m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, site->m_window, &r);
    if (SUCCEEDED(hr))
        hr = site->m_object->QueryInterface(IID_IDispatch,
                                            reinterpret_cast<void**>(&site->m_dispatch));
    if (FAILED(hr)) {
        *why = Failure("the control did not start in its window", hr);
        // Works on a half-built site, since it tests each pointer before use. The sink does not
        // exist yet at this point.
        DestroyControl(site);
        return nullptr;
    }
    IConnectionPointContainer* points = nullptr;
    site->m_sink = new Sink(layer);
    // Events are optional: a control without this connection point is still returned, it just
    // reports nothing.
    if (SUCCEEDED(site->m_object->QueryInterface(IID_IConnectionPointContainer,
                                                 reinterpret_cast<void**>(&points)))) {
        if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &site->m_point)))
            site->m_point->Advise(site->m_sink, &site->m_cookie);
        points->Release();
    }
    site->Fill();
    return site;
}

// The control is closed while its windows still stand, and only then cut off: this is
// the order in which it lets go of its page, its clipboard data and its windows.
void DestroyControl(void* control) {
    auto* site = static_cast<Site*>(control);
    if (!site)
        return;
    // Breaks the reference from the site to the control's active object before the control is
    // taken down.
    site->DropActive();
    if (site->m_object) {
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(site->m_object->QueryInterface(IID_IOleInPlaceObject,
                                                     reinterpret_cast<void**>(&inPlace)))) {
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
        site->m_object->Close(OLECLOSE_NOSAVE);
        // The control holds a reference to the site, and the site holds one to the control.
        // Without this call the pair would keep each other alive.
        site->m_object->SetClientSite(nullptr);
    }
    if (site->m_point) {
        site->m_point->Unadvise(site->m_cookie);
        site->m_point->Release();
    }
    if (site->m_sink) {
        // Detached first, because the Release may not be the last one and the layer's object may
        // soon be gone.
        site->m_sink->Detach();
        site->m_sink->Release();
    }
    if (site->m_dispatch)
        site->m_dispatch->Release();
    if (site->m_object)
        site->m_object->Release();
    // Gives up the reference from CreateControl; the site goes once the control has dropped its
    // own.
    site->Release();
}

bool TranslateControlKey(void* control, const Msg& msg) {
    auto* site = static_cast<Site*>(control);
    IOleInPlaceActiveObject* active = site ? site->Active() : nullptr;
    if (!active)
        return false;
    MSG m;
    // raw must point to a complete native MSG, since that many bytes are copied. The control gets
    // a copy that it may change.
    std::memcpy(&m, msg.raw, sizeof m);
    // S_OK means the control used the key; S_FALSE is no error, but leaves the key to the caller.
    bool taken = active->TranslateAccelerator(&m) == S_OK;
    active->Release();
    return taken;
}

void FillContainer(void* control) {
    if (control)
        static_cast<Site*>(control)->Fill();
}

bool SameObject(void* a, void* b) {
    if (!a || !b)
        return false;
    // One object may have different pointers for its interfaces, so a and b can't be compared
    // directly. COM guarantees that asking for IUnknown gives one pointer per object.
    IUnknown* identityA = nullptr;
    IUnknown* identityB = nullptr;
    static_cast<IUnknown*>(a)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityA));
    static_cast<IUnknown*>(b)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityB));
    bool same = identityA && identityA == identityB;
    if (identityA)
        identityA->Release();
    if (identityB)
        identityB->Release();
    return same;
}

void WriteDocument(void* controlDispatch, const std::u16string& html) {
    std::vector<Value> none;
    Value document;
    if (FAILED(Invoke(controlDispatch, 203, DISPATCH_PROPERTYGET, none, &document)) ||
        !document.dispatch)
        return;
    IHTMLDocument2* html2 = nullptr;
    auto* object = static_cast<IDispatch*>(document.dispatch);
    if (SUCCEEDED(object->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html2)))) {
        // write takes a SAFEARRAY of variants, here with a single element that holds the whole
        // text.
        if (SAFEARRAY* lines = SafeArrayCreateVector(VT_VARIANT, 0, 1)) {
            VARIANT* line = nullptr;
            if (SUCCEEDED(SafeArrayAccessData(lines, reinterpret_cast<void**>(&line)))) {
                line->vt = VT_BSTR;
                line->bstrVal = SysAllocString(W(html.c_str()));
                SafeArrayUnaccessData(lines);
                html2->write(lines);
                html2->close();
            }
            // Destroys the element as well and with it the string, so the BSTR must not be freed
            // separately.
            SafeArrayDestroy(lines);
        }
        html2->Release();
    }
    // This is the reference that ToValue added for the Value.
    object->Release();
}

bool OpenInDefaultBrowser(const std::u16string& address, std::string* why) {
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", W(address.c_str()), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success as a value above 32; the handle type of its result is
    // historical.
    if (result > 32)
        return true;
    *why = ErrorText(std::uint32_t(GetLastError()));
    return false;
}

void* ControlDispatch(void* control) {
    // The pointer is borrowed from the site: a caller that keeps it past DestroyControl needs its
    // own AddRef.
    return control ? static_cast<Site*>(control)->m_dispatch : nullptr;
}

std::int32_t Invoke(void* dispatch, std::int32_t dispid, unsigned short flags,
                    std::vector<Value>& args, Value* result) {
    if (!dispatch)
        return E_POINTER;
    // The arguments are passed on in the given order, and COM expects the last one first. For a
    // call f(1, 2), args must hold 2 and then 1.
    std::vector<VARIANT> natives(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        FromValue(args[i], &natives[i]);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{natives.empty() ? nullptr : natives.data(), nullptr, UINT(natives.size()), 0};
    // In a property put, COM requires the new value to be a named argument with the identifier
    // DISPID_PROPERTYPUT.
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT answer;
    VariantInit(&answer);
    HRESULT hr = static_cast<IDispatch*>(dispatch)->Invoke(
        dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &answer, nullptr, nullptr);
    // Converted before the answer is cleared, because ToValue copies the text and adds its own
    // reference to an object.
    if (result)
        *result = ToValue(answer, nullptr);
    VariantClear(&answer);
    for (VARIANT& v : natives)
        VariantClear(&v);
    return hr;
}

std::int32_t InvokeByName(void* dispatch, const char16_t* name, unsigned short flags,
                          std::vector<Value>& args, Value* result) {
    if (!dispatch)
        return E_POINTER;
    // The interface declares the names without const, though they are input and are not written
    // to.
    auto* names = const_cast<LPOLESTR>(W(name));
    DISPID dispid = 0;
    HRESULT hr = static_cast<IDispatch*>(dispatch)->GetIDsOfNames(IID_NULL, &names, 1,
                                                                  LOCALE_USER_DEFAULT, &dispid);
    return FAILED(hr) ? hr : Invoke(dispatch, dispid, flags, args, result);
}

void AddRef(void* object) {
    if (object)
        static_cast<IUnknown*>(object)->AddRef();
}

void Release(void* object) {
    if (object)
        static_cast<IUnknown*>(object)->Release();
}

} // namespace native
