// The page's document as far as hosts use it: by name, document.body, body.scroll and
// body.style's overflow and border, each put logged; through IHTMLDocument2's table,
// write and close, whose page replaces the form.
#include "control.h"

#include "html_document.h"
#include "log.h"

namespace standin {

namespace {

// The kind picks an object's rows in kMembers and the word that opens its log lines. A document
// hands out a Body and a Body hands out a Style, so the chain ends there.
enum class Kind { Document, Body, Style };

const char* KindName(Kind kind) {
    return kind == Kind::Document ? "document" : kind == Kind::Body ? "body" : "style";
}

struct Member {
    Kind owner;
    const wchar_t* name;
    DISPID id;
    // An object, as body and style are; otherwise a text.
    bool object;
};
// Names gives out these ids and Call takes them back. An id must be unique within its owner, since
// Find returns the first match, and Call makes a Body for an object member of the document and a
// Style for one of the body.
const Member kMembers[] = {
    {Kind::Document, L"body", 1, true}, {Kind::Body, L"scroll", 2, false},
    {Kind::Body, L"style", 3, true},    {Kind::Style, L"overflow", 4, false},
    {Kind::Style, L"border", 5, false},
};

// lstrcmpiW ignores case, so "Body" and "body" get the same id.
const Member* Find(Kind kind, const wchar_t* name) {
    for (const Member& m : kMembers) {
        if (m.owner == kind && name && lstrcmpiW(m.name, name) == 0)
            return &m;
    }
    return nullptr;
}

// The owner is checked as well as the id: 4 is overflow on a style, but on a body it finds nothing
// and Call answers DISP_E_MEMBERNOTFOUND.
const Member* Find(Kind kind, DISPID id) {
    for (const Member& m : kMembers) {
        if (m.owner == kind && m.id == id)
            return &m;
    }
    return nullptr;
}

// Scripting by name, for the document and the objects under it.
class Scripted {
public:
    Scripted(int control, Kind kind) : m_control(control), m_kind(kind) {}
    // Drops just this object's own reference; a child that the host still holds lives on.
    virtual ~Scripted() {
        if (m_child)
            m_child->Release();
    }

    HRESULT Names(LPOLESTR* names, UINT count, DISPID* ids) {
        HRESULT hr = S_OK;
        // An unknown name doesn't end the loop, so every id is filled in: "body" and "foo" asked
        // of a document give 1 and DISPID_UNKNOWN, with DISP_E_UNKNOWNNAME for the whole call.
        for (UINT i = 0; i < count; ++i) {
            const Member* member = Find(m_kind, names[i]);
            ids[i] = member ? member->id : DISPID_UNKNOWN;
            if (!member) {
                Log(m_control, "GetIDsOfNames %s %s unknown", KindName(m_kind),
                    Utf8(names[i]).c_str());
                hr = DISP_E_UNKNOWNNAME;
            }
        }
        return hr;
    }

    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result);

protected:
    // A copy of the control's number, so logging still works once the control is gone.
    int m_control;

private:
    Kind m_kind;
    // Made at the first request and then kept, so later requests reach the same object and the
    // values put into it.
    IDispatch* m_child = nullptr;
    std::map<DISPID, std::wstring> m_values;
};

// The body and its style: IDispatch only, so their HTML interfaces are refused.
class Node final : public IDispatch, public Scripted {
public:
    // Counted in g_objects, because the host may hold a node after the document has gone and the
    // module's code must stay loaded for it.
    Node(int control, Kind kind) : Scripted(control, kind) { InterlockedIncrement(&g_objects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because m_refs can't be read after the delete.
        LONG left = InterlockedDecrement(&m_refs);
        if (!left)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        return Names(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        return Call(id, flags, params, result);
    }

private:
    ~Node() override { InterlockedDecrement(&g_objects); }

    LONG m_refs = 1;
};

// For document.body.style.overflow = "hidden", id 1 on the document returns the body, id 3 on that
// returns the style, and a put of id 4 there stores the text and logs "style overflow hidden".
HRESULT Scripted::Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    const Member* member = Find(m_kind, id);
    if (!member)
        return DISP_E_MEMBERNOTFOUND;
    if (result)
        VariantInit(result);
    if (member->object) {
        if (!result)
            return E_POINTER;
        if (!m_child)
            m_child = new Node(m_control, m_kind == Kind::Document ? Kind::Body : Kind::Style);
        // The new node's first reference stays with m_child; this one goes to the caller through
        // result.
        m_child->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = m_child;
        return S_OK;
    }
    // Indexing creates an empty entry, so a get before any put returns an empty string.
    std::wstring& value = m_values[id];
    if (flags & DISPATCH_PROPERTYPUT) {
        if (!params || params->cArgs < 1)
            return DISP_E_BADPARAMCOUNT;
        VARIANT text;
        VariantInit(&text);
        // Converts into a separate VARIANT, leaving the caller's argument as it was; a number such
        // as 0 is stored as "0".
        if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR)))
            return DISP_E_TYPEMISMATCH;
        value.assign(text.bstrVal, SysStringLen(text.bstrVal));
        VariantClear(&text);
        Log(m_control, "%s %s %s", KindName(m_kind), Utf8(member->name).c_str(),
            Utf8(value).c_str());
    } else if (result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocStringLen(value.data(), UINT(value.size()));
    }
    return S_OK;
}

class Document final : public DocumentMembers, public Scripted {
public:
    // The owner is held without a reference, so it has to call OrphanDocument before it goes away.
    explicit Document(Control* owner) : Scripted(owner->Id(), Kind::Document), m_owner(owner) {
        InterlockedIncrement(&g_objects);
    }

    void Orphan() { m_owner = nullptr; }

    // The four interfaces lie on one inheritance chain, so a single pointer serves them all and
    // IUnknown identity holds.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IHTMLDocument &&
            iid != IID_IHTMLDocument2) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IHTMLDocument2*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&m_refs);
        if (!left)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        return Names(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        return Call(id, flags, params, result);
    }

    HRESULT STDMETHODCALLTYPE write(SAFEARRAY* lines) override { return Write(lines, false); }
    HRESULT STDMETHODCALLTYPE writeln(SAFEARRAY* lines) override { return Write(lines, true); }
    // Hands over the text gathered by write and writeln. After Orphan there is no control to tell,
    // and the call is just logged.
    HRESULT STDMETHODCALLTYPE close() override {
        Log(m_control, "document close");
        if (m_owner)
            m_owner->Written(m_html);
        return S_OK;
    }

    HRESULT Missing(const char* member) override {
        Log(m_control, "document %s not implemented", member);
        return E_NOTIMPL;
    }

private:
    ~Document() override { InterlockedDecrement(&g_objects); }

    // Appends the items with nothing between them: writeln with "ab" and 12 adds "ab12" and a line
    // break, and logs 6 UTF-16 units. The items are read as VARIANTs, and an item with no text
    // form is skipped.
    HRESULT Write(SAFEARRAY* lines, bool newLine) {
        if (!lines)
            return E_POINTER;
        VARIANT* items = nullptr;
        if (FAILED(SafeArrayAccessData(lines, reinterpret_cast<void**>(&items))))
            return E_INVALIDARG;
        size_t before = m_html.size();
        for (ULONG i = 0; i < lines->rgsabound[0].cElements; ++i) {
            VARIANT text;
            VariantInit(&text);
            if (SUCCEEDED(VariantChangeType(&text, &items[i], 0, VT_BSTR)))
                m_html.append(text.bstrVal, SysStringLen(text.bstrVal));
            VariantClear(&text);
        }
        // Ends the lock taken by SafeArrayAccessData; a locked array can't be destroyed by its
        // owner.
        SafeArrayUnaccessData(lines);
        if (newLine)
            m_html += L"\r\n";
        Log(m_control, "document write %u", unsigned(m_html.size() - before));
        return S_OK;
    }

    LONG m_refs = 1;
    Control* m_owner;
    std::wstring m_html;
};

} // namespace

// The caller owns the one reference the document starts with.
IDispatch* NewDocument(Control* owner) {
    return static_cast<IHTMLDocument2*>(new Document(owner));
}

// The casts are unchecked, so the pointer must come from NewDocument. The caller's reference is
// not released here.
void OrphanDocument(IDispatch* document) {
    static_cast<Document*>(static_cast<IHTMLDocument2*>(document))->Orphan();
}

} // namespace standin
