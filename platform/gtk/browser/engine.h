// What the layer and the browser engine know of each other. The engine (everything
// that includes WebKit) is a module of its own, opened once the first window is on
// screen; this header is all that the two sides share, and it includes no WebKit.
#pragma once

#include "platform/com.h"

#include <gtk/gtk.h>

#include <string>

namespace vp::browser {

// Reference counting of the small COM objects on both sides.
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

// The layer's side of one browser control.
class Site {
public:
    // Offers an event to the wrapper's table with the control's number, then to the
    // dialog's; true when a BeforeNavigate2 handler cancelled the navigation.
    virtual bool Fire(DISPID event, const char* uri) = 0;
    // The control sits in a colour-keyed window over the skin (the launcher's).
    virtual bool InColorKeyedWindow() const = 0;

protected:
    ~Site() = default;
};

// What the engine needs of the program.
struct Host {
    // Why pages cannot run in WebKit's sandbox here, or "" when they can.
    const char* (*whyNoSandbox)();
    // The player's answer to a host asking for something ("microphone"): 1 allowed,
    // 0 denied, -1 not asked yet.
    int (*permission)(const char* host, const char* what);
    void (*rememberPermission)(const char* host, const char* what, bool allowed);
};

class Engine {
public:
    // A web view for one control: its widget, and in control the dispatch interface
    // that serves the control's operations (but its placement, which is the layer's).
    // The view lives until its widget is destroyed. Null when WebKit could make none.
    // mayAutoplay: pages may start their sound as they load (a window of its own).
    virtual GtkWidget* CreateView(Site& site, bool mayAutoplay, IDispatch** control) = 0;
    // The first address the program asked for, before any view: the engine may start
    // its processes and look up the host meanwhile.
    virtual void Prepare(const char* uri) = 0;

protected:
    ~Engine() = default;
};

// The one symbol the module exports.
using EntryPoint = Engine* (*)(const Host* host);
constexpr const char* kEntryPoint = "veilpane_browser_engine";

// Dispatch numbers of the control.
enum : DISPID {
    kGoBack = 100,
    kNavigate = 104,
    kDocument = 203,
    kLeft = 206,
    kTop = 207,
    kWidth = 208,
    kHeight = 209,
    kBeforeNavigate2 = 250,
    kNavigateComplete2 = 252,
    kDocumentComplete = 259,
    kExecWB = 502,
    kSilent = 551,
    kRefresh = -550,
};

} // namespace vp::browser
