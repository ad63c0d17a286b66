// The hosted browser control: the system's WebBrowser in a window of the dialog, called
// through the layer's IDispatch and HTML interfaces, which forward to the native ones.
#include "platform/html.h"
#include "platform/win32/window_impl.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Hosted controls' places and events go to standard error (and so to the log) when
// VEILPANE_TRACE_CONTROLS is set: on Windows nothing else shows what a control did.
bool Tracing() {
    static bool tracing = std::getenv("VEILPANE_TRACE_CONTROLS") != nullptr;
    return tracing;
}

// What every adapter holds: the native object, with a reference.
struct NativeObject {
    virtual ~NativeObject() = default;
    void* native = nullptr;
};

IDispatch* Wrap(void* nativeDispatch);

std::vector<native::Value> ToValues(const DISPPARAMS* params) {
    std::vector<native::Value> values;
    for (UINT i = 0; params && i < params->cArgs; ++i) {
        const VARIANT* v = &params->rgvarg[i];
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
            if (auto* object = dynamic_cast<NativeObject*>(v->pdispVal)) {
                value.vt = 9;
                value.dispatch = object->native;
            }
        }
        values.push_back(value);
    }
    return values;
}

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
    explicit Adapter(void* nativeObject) {
        native = nativeObject;
        native::AddRef(native);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override {
        std::vector<native::Value> args = ToValues(params);
        native::Value answer;
        HRESULT hr = native::Invoke(native, member, flags, args, &answer);
        if (result)
            ToVariant(answer, result);
        else
            native::Release(answer.dispatch);
        return hr;
    }

protected:
    ~Adapter() { native::Release(native); }

    // A member's value that is an object, as the adapter of that interface.
    template <typename Concrete, typename Result>
    HRESULT GetObject(const char16_t* name, Result** out) {
        *out = nullptr;
        std::vector<native::Value> none;
        native::Value answer;
        HRESULT hr = native::InvokeByName(native, name, DISPATCH_PROPERTYGET, none, &answer);
        if (FAILED(hr) || answer.vt != 9 || !answer.dispatch)
            return FAILED(hr) ? hr : E_FAIL;
        *out = new Concrete(answer.dispatch);
        native::Release(answer.dispatch);
        return S_OK;
    }
    HRESULT PutText(const char16_t* name, BSTR value) {
        native::Value text;
        text.vt = 8;
        text.text = value ? value : u"";
        std::vector<native::Value> args{text};
        return native::InvokeByName(native, name, DISPATCH_PROPERTYPUT, args, nullptr);
    }

private:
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

template <typename Interface>
HRESULT Adapter<Interface>::QueryInterface(REFIID iid, void** object) {
    std::string name = iid ? iid : "";
    *object = nullptr;
    if (name == "IUnknown" || name == "IDispatch" || name == Interface::IID) {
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

} // namespace

namespace native {

void OnControlEvent(void* layer, std::int32_t dispid, std::vector<Value>& args) {
    auto* impl = static_cast<WindowImpl*>(layer);
    // The handler's arguments: texts and numbers by reference, as the control gives
    // them, and its truth values to set.
    std::vector<VARIANT> inner(args.size()), outer(args.size());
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
    UINT id = impl->id;
    CWnd* parent = impl->parent ? impl->parent->wnd : nullptr;
    if (!(impl->wnd && impl->wnd->OnEvent(id, dispid, &params)) && parent)
        parent->OnEvent(id, dispid, &params);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].byRef)
            args[i].number = flags[i] != FALSE;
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
    WindowImpl* impl = Adopt(dialog, new CWnd, nullptr, id);
    impl->native = native::CreateHostWindow(dialog->native, id, x, y, cx, cy, style, impl);
    std::string why = "no window for it";
    void* site = impl->native ? native::CreateControl(impl->native, classId, impl, &why) : nullptr;
    if (!site) {
        std::fprintf(stderr, "veilpane: the browser control %s could not be made: %s\n", classId,
                     why.c_str());
        if (impl->native) {
            // Its window goes, and with it this record.
            native::DestroyWindow(impl->native);
        } else {
            std::erase(dialog->children, impl);
            impl->wnd->m_hWnd = nullptr;
            delete impl->defaultWnd;
            delete impl;
        }
        return nullptr;
    }
    impl->controlSite = site;
    impl->control = Wrap(native::ControlDispatch(site));
    impl->releaseControl = [](WindowImpl* owner) {
        if (owner->control)
            owner->control->Release();
        owner->control = nullptr;
        native::DestroyControl(owner->controlSite);
    };
    if (Tracing())
        std::fprintf(stderr, "veilpane: control %u at %d,%d %dx%d\n", id, x, y, cx, cy);
    return impl;
}

} // namespace vp
