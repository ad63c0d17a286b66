/*
 * Answers for a loaded page and passes the program's few changes to its body on to the view. A
 * document hands out a body element, which hands out a style object; each holds its own reference
 * to the web view, so one can outlive the others. The setters all go through one helper that
 * starts a script without waiting for it, so their S_OK means that the script was sent, not that
 * the page has changed.
 */
#include "platform/gtk/browser/document.h"

#include "platform/cstring.h"

namespace vp::browser {
namespace {

// Runs body as a function in our world over the page, with value as its argument:
// the page's text never becomes script.
void RunWithValue(WebKitWebView* view, const char* body, BSTR value) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "value", "s", CString(value).ToUtf8().c_str());
    webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_dict_end(&arguments),
                                                   kWorld, nullptr, nullptr, nullptr, nullptr);
}

class BodyStyle final : public Object<IHTMLStyle> {
public:
    explicit BodyStyle(WebKitWebView* view) : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))) {}
    HRESULT put_overflow(BSTR value) override {
        RunWithValue(m_view, "if (document.body) document.body.style.overflow = value;", value);
        return S_OK;
    }
    HRESULT put_border(BSTR value) override {
        RunWithValue(m_view, "if (document.body) document.body.style.border = value;", value);
        return S_OK;
    }

private:
    // Private, so code outside cannot delete the object: it ends in Object::Release, when the
    // count that starts at 1 falls to 0.
    ~BodyStyle() override { g_object_unref(m_view); }
    WebKitWebView* m_view;
};

class BodyElement final : public Object<IHTMLElement>, public IHTMLBodyElement {
public:
    explicit BodyElement(WebKitWebView* view) : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        // Object's version knows one interface, so the second base is answered here. It has its
        // own place within the object, hence the cast before the pointer is handed out.
        if (std::string(iid) == IHTMLBodyElement::IID) {
            Object<IHTMLElement>::AddRef();
            *object = static_cast<IHTMLBodyElement*>(this);
            return S_OK;
        }
        return Object<IHTMLElement>::QueryInterface(iid, object);
    }
    // Both bases share the one count in Object, so a reference taken through either interface can
    // be released through the other.
    ULONG AddRef() override { return Object<IHTMLElement>::AddRef(); }
    ULONG Release() override { return Object<IHTMLElement>::Release(); }
    HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }

    HRESULT get_style(IHTMLStyle** style) override {
        *style = new BodyStyle(m_view);
        return S_OK;
    }
    HRESULT put_scroll(BSTR value) override {
        RunWithValue(m_view, "if (document.body) document.body.setAttribute('scroll', value);",
                     value);
        return S_OK;
    }

private:
    ~BodyElement() override { g_object_unref(m_view); }
    WebKitWebView* m_view;
};

class Document final : public Object<IHTMLDocument2> {
public:
    Document(WebKitWebView* view, DocumentFacts facts)
        : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))), m_facts(facts) {}

    HRESULT get_body(IHTMLElement** body) override {
        *body = m_facts.body ? new BodyElement(m_view) : nullptr;
        // A page without a body gives null and S_FALSE, which still counts as success, so callers
        // must check the pointer. The facts are those given at creation.
        return m_facts.body ? S_OK : S_FALSE;
    }

private:
    ~Document() override { g_object_unref(m_view); }
    bool Answers(REFIID iid) const override {
        // A document that is not HTML refuses this interface but still answers for IDispatch and
        // IUnknown.
        if (std::string(iid) == IHTMLDocument2::IID)
            return m_facts.html;
        return Object<IHTMLDocument2>::Answers(iid);
    }
    WebKitWebView* m_view;
    DocumentFacts m_facts;
};

} // namespace

IDispatch* NewDocument(WebKitWebView* view, DocumentFacts facts) {
    return new Document(view, facts);
}

} // namespace vp::browser
