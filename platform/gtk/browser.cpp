// The browser control on WebKitGTK: one WebKitWebView per control, all sharing one
// web context with persistent data. Its operations arrive through IDispatch::Invoke;
// its events go to the event tables of its wrapper, then of its dialog.
#include "platform/gtk/input.h"
#include "platform/gtk/load_failure.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/window_impl.h"
#include "platform/html.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace vp {
namespace {

constexpr const char* kWebBrowserClassId = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
// Our script world: pages cannot see its objects or post to its handler.
constexpr const char* kWorld = "veilpane";
constexpr int kMaxReloadsPerMinute = 3;

WindowImpl* g_holdingWindow = nullptr;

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

// Reports each frame's address when its document starts and when it has loaded, and
// what the top-level document is once it is parsed.
constexpr const char* kFrameScript = R"JS(
(function () {
  const handler = window.webkit && window.webkit.messageHandlers.veilpane;
  if (!handler) return;
  const top = window === window.top;
  const send = (kind) => {
    const html = document instanceof HTMLDocument &&
        /^(text\/html|application\/xhtml\+xml)$/.test(document.contentType);
    handler.postMessage([kind, top ? 1 : 0, html ? 1 : 0, document.body ? 1 : 0,
                         String(location.href)].join('|'));
  };
  send('start');
  document.addEventListener('DOMContentLoaded', () => send('parsed'));
  window.addEventListener('load', () => send('load'));
})();
)JS";

std::string JsString(BSTR value) {
    std::string text = CString(value).ToUtf8();
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c < 0x20)
            out +=
                "\\u00" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            out += char(c);
    }
    return out + "\"";
}

// Reference counting shared by the small COM objects below.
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

class BrowserControl;

// Changes to the body, applied by script in our world.
void RunInWorld(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, kWorld, nullptr, nullptr, nullptr,
                                        nullptr);
}

class BodyStyle final : public Object<IHTMLStyle> {
public:
    explicit BodyStyle(WebKitWebView* view) : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))) {}
    HRESULT put_overflow(BSTR value) override {
        RunInWorld(m_view,
                   "document.body && (document.body.style.overflow = " + JsString(value) + ");");
        return S_OK;
    }
    HRESULT put_border(BSTR value) override {
        RunInWorld(m_view,
                   "document.body && (document.body.style.border = " + JsString(value) + ");");
        return S_OK;
    }

private:
    ~BodyStyle() override { g_object_unref(m_view); }
    WebKitWebView* m_view;
};

class BodyElement final : public Object<IHTMLElement>, public IHTMLBodyElement {
public:
    explicit BodyElement(WebKitWebView* view) : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (std::string(iid) == IHTMLBodyElement::IID) {
            Object<IHTMLElement>::AddRef();
            *object = static_cast<IHTMLBodyElement*>(this);
            return S_OK;
        }
        return Object<IHTMLElement>::QueryInterface(iid, object);
    }
    ULONG AddRef() override { return Object<IHTMLElement>::AddRef(); }
    ULONG Release() override { return Object<IHTMLElement>::Release(); }
    HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }

    HRESULT get_style(IHTMLStyle** style) override {
        *style = new BodyStyle(m_view);
        return S_OK;
    }
    HRESULT put_scroll(BSTR value) override {
        RunInWorld(m_view, "document.body && document.body.setAttribute('scroll', " +
                               JsString(value) + ");");
        return S_OK;
    }

private:
    ~BodyElement() override { g_object_unref(m_view); }
    WebKitWebView* m_view;
};

struct DocumentFacts {
    bool html = false;
    bool body = false;
};

class Document final : public Object<IHTMLDocument2> {
public:
    Document(WebKitWebView* view, DocumentFacts facts)
        : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))), m_facts(facts) {}

    HRESULT get_body(IHTMLElement** body) override {
        *body = m_facts.body ? new BodyElement(m_view) : nullptr;
        return m_facts.body ? S_OK : S_FALSE;
    }

private:
    ~Document() override { g_object_unref(m_view); }
    // Only an HTML document answers for the HTML interfaces.
    bool Answers(REFIID iid) const override {
        if (std::string(iid) == IHTMLDocument2::IID)
            return m_facts.html;
        return Object<IHTMLDocument2>::Answers(iid);
    }
    WebKitWebView* m_view;
    DocumentFacts m_facts;
};

class BrowserControl final : public Object<IDispatch> {
public:
    BrowserControl(WindowImpl* impl, WebKitWebView* view)
        : m_impl(impl), m_view(view), m_failure(std::make_unique<LoadFailure>(view, kWorld)) {}

    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

    void Detach() {
        m_impl = nullptr;
        m_failure.reset();
    }
    WindowImpl* Impl() const { return m_impl; }
    WebKitWebView* View() const { return m_view; }
    bool Silent() const { return m_silent; }
    LoadFailure* Failure() const { return m_failure.get(); }
    void ApplyZoom();

    // True when a BeforeNavigate2 handler cancelled the navigation.
    bool Fire(DISPID event, const char* uri);
    void OnFrameMessage(const std::string& message);
    void OnCommitted() { m_facts = DocumentFacts{}; }
    bool OnEnterFullscreen() {
        if (!m_impl || m_impl->TopLevel()->colorKeyed)
            return true;
        m_wentFullscreen = true;
        return false;
    }
    // The print dialog holds its window until it is answered: a page may bring it up
    // once per click or key of the player's, never in silent mode.
    bool MayPrint() {
        guint64 gesture = UserGestures();
        if (!m_silent && gesture != m_gestureOfLastPrint) {
            m_gestureOfLastPrint = gesture;
            return true;
        }
        if (!m_silent && gesture != m_gestureOfRefusedPrint)
            std::fprintf(stderr, "veilpane: a page asked to print without a click of yours "
                                 "for it; refused\n");
        m_gestureOfRefusedPrint = gesture;
        return false;
    }
    void RefuseDrag(GdkDragContext* context) { m_refusedDrag = context; }
    bool Refused(GdkDragContext* context) const { return context == m_refusedDrag; }
    // WebKit crashes a while after a view that has been full screen goes, unless its
    // web process has gone first.
    void OnGoing() {
        if (m_wentFullscreen)
            webkit_web_view_terminate_web_process(m_view);
    }
    void OnWebProcessGone(WebKitWebProcessTerminationReason reason);
    // Within the limit of reloads a minute, then a page that says so.
    void ReloadLostPage(const char* what);
    void LoadHeld() {
        if (m_impl && !m_heldUri.empty())
            webkit_web_view_load_uri(m_view, m_heldUri.c_str());
        m_heldUri.clear();
    }

private:
    ~BrowserControl() override = default;
    long Argument(DISPPARAMS* params) const {
        return params && params->cArgs > 0 && params->rgvarg[0].vt == VT_I4 ? params->rgvarg[0].lVal
                                                                            : 0;
    }
    void Place(int x, int y, int cx, int cy, UINT flags) {
        if (m_impl)
            SetGeometry(m_impl, x, y, cx, cy, flags | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    WindowImpl* m_impl;
    WebKitWebView* m_view;
    bool m_silent = false;
    double m_playerZoom = 1;
    DocumentFacts m_facts;
    std::deque<gint64> m_reloads;
    std::string m_heldUri;
    std::unique_ptr<LoadFailure> m_failure;
    bool m_wentFullscreen = false;
    guint64 m_gestureOfLastPrint = 0;
    guint64 m_gestureOfRefusedPrint = ~guint64(0);
    GdkDragContext* m_refusedDrag = nullptr; // only compared, never dereferenced
};

std::vector<BrowserControl*> g_controls;

HRESULT BrowserControl::Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) {
    if (!m_impl)
        return E_FAIL;
    switch (member) {
    case kNavigate: {
        if (!params || params->cArgs != 5 || params->rgvarg[4].vt != VT_BSTR)
            return DISP_E_BADPARAMCOUNT;
        m_heldUri = CString(params->rgvarg[4].bstrVal).ToUtf8();
        if (!g_holdingWindow)
            LoadHeld();
        return S_OK;
    }
    case kGoBack:
        if (webkit_web_view_can_go_back(m_view))
            webkit_web_view_go_back(m_view);
        return S_OK;
    case kRefresh:
        if (m_failure->RetryIfShown())
            return S_OK;
        // A page stuck in a loop never answers a reload: its web process goes first.
        if (!webkit_web_view_get_is_web_process_responsive(m_view)) {
            webkit_web_view_terminate_web_process(m_view);
            ReloadLostPage("does not answer");
        } else {
            webkit_web_view_reload(m_view);
        }
        return S_OK;
    case kDocument:
        if (!(flags & DISPATCH_PROPERTYGET) || !result)
            return E_INVALIDARG;
        result->vt = VT_DISPATCH;
        result->pdispVal =
            webkit_web_view_get_uri(m_view) ? new Document(m_view, m_facts) : nullptr;
        return S_OK;
    case kLeft:
        Place(int(Argument(params)), m_impl->y, 0, 0, SWP_NOSIZE);
        return S_OK;
    case kTop:
        Place(m_impl->x, int(Argument(params)), 0, 0, SWP_NOSIZE);
        return S_OK;
    case kWidth:
        Place(0, 0, int(Argument(params)), m_impl->cy, SWP_NOMOVE);
        return S_OK;
    case kHeight:
        Place(0, 0, m_impl->cx, int(Argument(params)), SWP_NOMOVE);
        return S_OK;
    case kExecWB: {
        // Only the optical zoom, in percent: ExecWB(command, option, in, out).
        if (!params || params->cArgs != 4 || params->rgvarg[3].vt != VT_I4 ||
            params->rgvarg[3].lVal != OLECMDID_OPTICAL_ZOOM)
            return E_INVALIDARG;
        const VARIANT* zoom = event_args::Take<VARIANT*>(params->rgvarg[1]);
        if (zoom->vt != VT_I4 || zoom->lVal < 10 || zoom->lVal > 1000)
            return E_INVALIDARG;
        m_playerZoom = zoom->lVal / 100.0;
        ApplyZoom();
        return S_OK;
    }
    case kSilent:
        m_silent = params && params->cArgs > 0 && params->rgvarg[0].vt == VT_BOOL &&
                   params->rgvarg[0].boolVal != VARIANT_FALSE;
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// Offers the event to the wrapper's table with the control's number, then the dialog's.
bool BrowserControl::Fire(DISPID event, const char* uri) {
    if (!m_impl || !IsLive(m_impl))
        return false;
    AddRef();
    BSTR address = SysAllocString(CString::FromUtf8(uri ? uri : ""));
    VARIANT url;
    url.vt = VT_BSTR;
    url.bstrVal = address;
    VARIANT empty[4];
    BOOL cancel = FALSE;
    // Arguments in reverse order.
    VARIANT args[7];
    UINT count = 0;
    auto byRef = [](VARIANT* target) {
        VARIANT v;
        v.vt = VT_VARIANT | VT_BYREF;
        v.pvarVal = target;
        return v;
    };
    if (event == kBeforeNavigate2) {
        args[0].vt = VT_BOOL | VT_BYREF;
        args[0].pboolVal = &cancel;
        for (int i = 0; i < 4; ++i)
            args[1 + i] = byRef(&empty[3 - i]);
        args[5] = byRef(&url);
        args[6].vt = VT_DISPATCH;
        args[6].pdispVal = this;
        count = 7;
    } else {
        args[0] = byRef(&url);
        args[1].vt = VT_DISPATCH;
        args[1].pdispVal = this;
        count = 2;
    }
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = count;
    WindowImpl* impl = m_impl;
    UINT id = impl->id;
    if (impl->wnd && !impl->wnd->OnEvent(id, event, &params) && IsLive(impl) && impl->parent &&
        impl->parent->wnd)
        impl->parent->wnd->OnEvent(id, event, &params);
    SysFreeString(address);
    Release();
    return cancel != FALSE;
}

void BrowserControl::OnFrameMessage(const std::string& message) {
    // kind|top|html|body|address
    std::string parts[4];
    size_t at = 0;
    for (std::string& part : parts) {
        size_t bar = message.find('|', at);
        if (bar == std::string::npos)
            return;
        part = message.substr(at, bar - at);
        at = bar + 1;
    }
    std::string address = message.substr(at);
    bool top = parts[1] == "1";
    if (top) {
        if (parts[0] != "start")
            m_facts = DocumentFacts{parts[2] == "1", parts[3] == "1"};
        return;
    }
    // The top-level document's events come from the view's own load states.
    if (parts[0] == "start")
        Fire(kNavigateComplete2, address.c_str());
    else if (parts[0] == "load")
        Fire(kDocumentComplete, address.c_str());
}

void BrowserControl::OnWebProcessGone(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
        ReloadLostPage("used more memory than it may");
    else if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        ReloadLostPage("stopped working");
}

void BrowserControl::ReloadLostPage(const char* what) {
    gint64 now = g_get_monotonic_time();
    while (!m_reloads.empty() && now - m_reloads.front() > G_USEC_PER_SEC * 60)
        m_reloads.pop_front();
    const char* uri = webkit_web_view_get_uri(m_view);
    if (int(m_reloads.size()) >= kMaxReloadsPerMinute) {
        std::fprintf(stderr,
                     "veilpane: the page %s %s, and it was reloaded %d times within a minute; "
                     "not reloading it again. Press Retry on the page to try once more.\n",
                     uri ? uri : "", what, kMaxReloadsPerMinute);
        if (m_failure)
            m_failure->ShowStoppedWorking(uri);
        return;
    }
    m_reloads.push_back(now);
    std::fprintf(stderr, "veilpane: the page %s %s; reloading it\n", uri ? uri : "", what);
    webkit_web_view_reload(m_view);
}

// The player's zoom. WebKit also zooms every page by the desktop's text DPI over 96, and
// our views are sized in pixels for pages laid out at 96: that zoom is undone.
void BrowserControl::ApplyZoom() {
    gint dpi = 0; // 1024ths of a dot per inch
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(m_view)), "gtk-xft-dpi", &dpi, nullptr);
    webkit_web_view_set_zoom_level(m_view, m_playerZoom * (dpi > 0 ? 96.0 * 1024 / dpi : 1.0));
}

BrowserControl* ControlOf(gpointer data) {
    return static_cast<BrowserControl*>(data);
}

// A response WebKit would save rather than show.
bool IsDownload(WebKitResponsePolicyDecision* response) {
    if (!webkit_response_policy_decision_is_mime_type_supported(response))
        return true;
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
    char* disposition = nullptr;
    bool attachment =
        headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
        g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    BrowserControl* control = ControlOf(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Local files are never shown, whatever asks: a dropped file, a page, a link.
        if (uri && g_ascii_strncasecmp(uri, "file:", 5) == 0) {
            std::fprintf(stderr, "veilpane: not opening the local file %.200s\n", uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (!control->Fire(kBeforeNavigate2, uri))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        OpenInDefaultBrowser(
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
            webkit_navigation_action_is_user_gesture(action));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (IsDownload(response)) {
        // Nothing is saved; the default browser may fetch it where the player sees it.
        webkit_policy_decision_ignore(decision);
        RefuseDownload(
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
        return TRUE;
    }
    return FALSE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    BrowserControl* control = ControlOf(data);
    if (!control->Failure() || !control->Failure()->Passes(event))
        return;
    if (event == WEBKIT_LOAD_COMMITTED) {
        control->OnCommitted();
        control->Fire(kNavigateComplete2, webkit_web_view_get_uri(view));
    } else if (event == WEBKIT_LOAD_FINISHED) {
        control->Fire(kDocumentComplete, webkit_web_view_get_uri(view));
    }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                      gpointer data) {
    LoadFailure* failure = ControlOf(data)->Failure();
    return failure && failure->OnLoadFailed(uri, error);
}

gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, const char* uri, GTlsCertificate*,
                                   GTlsCertificateFlags errors, gpointer data) {
    LoadFailure* failure = ControlOf(data)->Failure();
    return failure && failure->OnTlsErrors(uri, errors);
}

GtkWidget* OnCreateWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    OpenInDefaultBrowser(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
                         webkit_navigation_action_is_user_gesture(action));
    return nullptr;
}

gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
    return !ControlOf(data)->MayPrint();
}

// The launcher's page sits in a colour-keyed window over the skin: full screen it
// would leave the skin behind, so it stays in place. The game's page may.
gboolean OnEnterFullscreen(WebKitWebView*, gpointer data) {
    return ControlOf(data)->OnEnterFullscreen();
}

void OnUnrealize(GtkWidget*, gpointer data) {
    ControlOf(data)->OnGoing();
}

// What a drag brings is only let through to the page when it is web addresses: a
// local file would be shown, or handed to the page's own drop handler.
bool OnlyWebAddresses(GtkSelectionData* data) {
    bool only = false;
    if (char** uris = gtk_selection_data_get_uris(data)) {
        only = uris[0] != nullptr;
        for (char** uri = uris; *uri; ++uri)
            only = only && IsWebAddress(*uri);
        g_strfreev(uris);
    } else if (guchar* text = gtk_selection_data_get_text(data)) {
        char* address = g_strstrip(reinterpret_cast<char*>(text));
        only = IsWebAddress(address) && !std::strpbrk(address, " \t\r\n");
        g_free(text);
    }
    return only;
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                        GtkSelectionData* data, guint, guint time, gpointer control) {
    if (OnlyWebAddresses(data))
        return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    ControlOf(control)->RefuseDrag(context);
    gdk_drag_status(context, GdkDragAction(0), time);
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                      gpointer control) {
    if (!ControlOf(control)->Refused(context))
        return FALSE;
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
}

gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer control) {
    if (!ControlOf(control)->Refused(context))
        return FALSE;
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

gboolean OnInputForGesture(GtkWidget*, GdkEvent*, gpointer) {
    NoteUserGesture();
    return FALSE;
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (!ControlOf(data)->Silent())
        return FALSE;
    // Unanswered questions say no, but a page never keeps the player from leaving it.
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
}

gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    if (!ControlOf(data)->Silent())
        return FALSE;
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    if (!ControlOf(data)->Silent())
        return FALSE;
    webkit_authentication_request_cancel(request);
    return TRUE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
    ControlOf(data)->OnWebProcessGone(reason);
}

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    char* text = jsc_value_to_string(value);
    ControlOf(data)->OnFrameMessage(text);
    g_free(text);
}

void OnTextDpiChanged(GtkSettings*, GParamSpec*, gpointer data) {
    ControlOf(data)->ApplyZoom();
}

void OnViewDestroyed(GtkWidget* widget, gpointer data) {
    BrowserControl* control = ControlOf(data);
    g_signal_handlers_disconnect_by_data(gtk_widget_get_settings(widget), control);
    g_controls.erase(std::remove(g_controls.begin(), g_controls.end(), control), g_controls.end());
    control->Detach();
    control->Release();
}

} // namespace

WindowImpl* CreateActiveXControl(WindowImpl* dialog, UINT id, const char* classId, int x, int y,
                                 int cx, int cy, DWORD style) {
    if (!classId || std::string(classId) != kWebBrowserClassId) {
        std::fprintf(stderr, "veilpane: control class %s is not available\n",
                     classId ? classId : "(none)");
        return nullptr;
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_in_world(content, "veilpane",
                                                                         kWorld);
    // A page in a window of its own, as the game's is, may start its sound on load as
    // games do; one in a window that another owns (the launcher's sign-in) may not.
    WebKitWebsitePolicies* policies =
        dialog->owner
            ? nullptr
            : webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                SharedWebContext(), "user-content-manager", content,
                                                "website-policies", policies, nullptr));
    g_object_unref(content);
    if (policies)
        g_object_unref(policies);
    if (!widget) {
        std::fprintf(stderr, "veilpane: the browser control could not be created\n");
        return nullptr;
    }
    auto* view = WEBKIT_WEB_VIEW(widget);
    // Pages without a background must not show through a colour-keyed window.
    GdkRGBA white{1, 1, 1, 1};
    webkit_web_view_set_background_color(view, &white);

    WindowImpl* impl = AddChild(dialog, new CWnd, widget, id, style, x, y, cx, cy);
    impl->nativeControl = true;
    impl->wantsTab = true;
    auto* control = new BrowserControl(impl, view);
    impl->control = control;
    g_controls.push_back(control);

    GObject* object = G_OBJECT(widget);
    g_signal_connect(object, "decide-policy", G_CALLBACK(OnDecidePolicy), control);
    g_signal_connect(object, "load-changed", G_CALLBACK(OnLoadChanged), control);
    g_signal_connect(object, "load-failed", G_CALLBACK(OnLoadFailed), control);
    g_signal_connect(object, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors),
                     control);
    g_signal_connect(object, "create", G_CALLBACK(OnCreateWindow), control);
    g_signal_connect(object, "script-dialog", G_CALLBACK(OnScriptDialog), control);
    g_signal_connect(object, "permission-request", G_CALLBACK(OnPermissionRequest), control);
    g_signal_connect(object, "authenticate", G_CALLBACK(OnAuthenticate), control);
    g_signal_connect(object, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), control);
    g_signal_connect(object, "print", G_CALLBACK(OnPrint), control);
    g_signal_connect(object, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), control);
    g_signal_connect(object, "unrealize", G_CALLBACK(OnUnrealize), control);
    g_signal_connect(object, "drag-data-received", G_CALLBACK(OnDragDataReceived), control);
    g_signal_connect(object, "drag-motion", G_CALLBACK(OnDragMotion), control);
    g_signal_connect(object, "drag-drop", G_CALLBACK(OnDragDrop), control);
    g_signal_connect(object, "destroy", G_CALLBACK(OnViewDestroyed), control);
    // Before the layer's own input handlers, which may take the event.
    g_signal_connect(object, "button-press-event", G_CALLBACK(OnInputForGesture), control);
    g_signal_connect(object, "key-press-event", G_CALLBACK(OnInputForGesture), control);
    g_signal_connect(webkit_web_view_get_user_content_manager(view),
                     "script-message-received::veilpane", G_CALLBACK(OnScriptMessage), control);
    control->ApplyZoom();
    g_signal_connect(gtk_widget_get_settings(widget), "notify::gtk-xft-dpi",
                     G_CALLBACK(OnTextDpiChanged), control);
    ConnectInput(impl);
    return impl;
}

void HoldNavigationsUntilDrawn(WindowImpl* topLevel) {
    g_holdingWindow = topLevel;
}

void ReleaseHeldNavigations(WindowImpl* topLevel) {
    if (!g_holdingWindow || topLevel != g_holdingWindow)
        return;
    g_holdingWindow = nullptr;
    // After the frame being drawn has gone out.
    g_idle_add(
        [](gpointer) -> gboolean {
            for (BrowserControl* control : std::vector<BrowserControl*>(g_controls))
                control->LoadHeld();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

} // namespace vp
