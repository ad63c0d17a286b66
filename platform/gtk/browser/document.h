// The top-level document of a view and its body, as the HTML document interfaces:
// what the program may change of them is applied by script in our own world.
#pragma once

#include "platform/html.h"

#include <webkit2/webkit2.h>

#include <string>

namespace vp::browser {

// Our script world: pages cannot see its objects or post to its handlers.
constexpr const char* kWorld = "veilpane";

// Reference counting shared by the engine's small COM objects.
template <typename Interface> class Object : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (Answers(iid)) {
            this->AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }

protected:
    virtual ~Object() = default;
    virtual bool Answers(REFIID iid) const {
        return std::string(iid) == Interface::IID || std::string(iid) == IDispatch::IID ||
               std::string(iid) == "IUnknown";
    }

private:
    ULONG m_refs = 1;
};

// What the frame script reported of the top-level document once it was parsed.
struct DocumentFacts {
    bool html = false;
    bool body = false;
};

// The document of view as it is now; only an HTML document answers for IHTMLDocument2.
IDispatch* NewDocument(WebKitWebView* view, DocumentFacts facts);

} // namespace vp::browser
