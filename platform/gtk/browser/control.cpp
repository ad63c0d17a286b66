// The browser control on WebKitGTK: one WebKitWebView per control, all sharing one
// web context. Its operations arrive through Invoke; what the page does comes back as
// events to the control's site; a web process that dies takes its page back in.
#include "platform/gtk/browser/document.h"
#include "platform/gtk/browser/engine.h"
#include "platform/gtk/browser/load_failure.h"
#include "platform/gtk/browser/permissions.h"
#include "platform/gtk/browser/popup_window.h"
#include "platform/gtk/browser/web_context.h"

#include "platform/cstring.h"
#include "platform/gtk/signals.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace vp::browser {
namespace {

constexpr int kMaxReloadsPerMinute = 3;
// How long a closing page's beforeunload may take before its window closes without it.
constexpr guint kCloseAnswerMs = 3000;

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

// WebKit drops without a word a window.open that comes a moment after the click (once
// an asynchronous call has answered); the game's pages get theirs under our own limits.
void AllowScriptWindows(WebKitWebView* view, bool allow) {
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view), allow);
}

class BrowserControl final : public Object<IDispatch> {
public:
    BrowserControl(Site& site, WebKitWebView* view)
        : m_site(&site), m_view(view), m_failure(std::make_unique<LoadFailure>(view, kWorld)) {}

    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

    void Connect();
    // The view is going: nothing reaches the site any more.
    void Detach();
    WebKitWebView* View() const { return m_view; }
    bool Silent() const { return m_silent; }
    LoadFailure* Failure() const { return m_failure.get(); }
    Permissions& Asks() { return m_permissions; }
    void ApplyZoom();

    bool Fire(DISPID event, const char* uri) { return m_site && m_site->Fire(event, uri); }
    void OnFrameMessage(const std::string& message);
    void OnStarted() { m_reported = false; }
    // NavigateComplete2, unless the page's response already brought it.
    void OnCommitted(const char* uri) {
        m_facts = DocumentFacts{};
        ForgetPageDialog();
        if (!m_reported)
            Fire(kNavigateComplete2, uri);
    }
    // The top-level page's answer, before the page has run anything: the program hears
    // of the address now, and a page it turns away meanwhile never runs.
    void OfferResponse(WebKitPolicyDecision* decision, const char* uri);
    bool OnEnterFullscreen() {
        if (!m_site || m_site->InColorKeyedWindow())
            return true;
        m_wentFullscreen = true;
        WatchWindowKeys();
        return false;
    }
    void OnLeaveFullscreen() { StopWatchingWindowKeys(); }
    // The window's "event" comes before its key-press-event, where the layer and the
    // program take their keys.
    void WatchWindowKeys();
    void StopWatchingWindowKeys() {
        if (m_keysOf)
            g_signal_handler_disconnect(m_keysOf, m_keysHandler);
        m_keysOf = nullptr;
        m_keysHandler = 0;
    }
    // F11 leaves the page's own full screen, as in a browser: the program's F11 would
    // change nothing the player sees, since the window is full screen for the page.
    bool LeavePageFullscreen(const GdkEventKey* key) {
        if (key->keyval != GDK_KEY_F11 || (key->state & GDK_CONTROL_MASK))
            return false;
        webkit_web_view_evaluate_javascript(m_view, "document.exitFullscreen()", -1, kWorld,
                                            nullptr, nullptr, nullptr, nullptr);
        return true;
    }
    // The page's beforeunload, as when a browser tab closes: false when the player chose
    // to stay. A page that does not answer in time closes without it.
    bool MayClose();
    // WebKit's answer to try_close: the page may go.
    void OnCloseRequest() {
        if (m_closing == Closing::Asked)
            m_closing = Closing::Leave;
    }
    // A page that asks to stay: the player decides.
    void OnBeforeUnloadConfirm(WebKitScriptDialog* dialog);
    // An alert, confirm or prompt the page shows; F5 dismisses it before reloading.
    void OnPageDialog(WebKitScriptDialog* dialog) {
        ForgetPageDialog();
        m_pageDialog = webkit_script_dialog_ref(dialog);
    }
    void ForgetPageDialog() {
        if (m_pageDialog)
            webkit_script_dialog_unref(m_pageDialog);
        m_pageDialog = nullptr;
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
    void ReloadLostPage(const std::string& uri, const char* what);

private:
    ~BrowserControl() override = default;
    // The program went back or elsewhere while hearing of a page that is not shown yet.
    bool TurnAwayHeldResponse();

    Site* m_site;
    WebKitWebView* m_view;
    Signals m_signals{this};
    bool m_silent = false;
    double m_playerZoom = 1;
    DocumentFacts m_facts;
    std::deque<gint64> m_reloads;
    std::unique_ptr<LoadFailure> m_failure;
    Permissions m_permissions{m_view};
    bool m_wentFullscreen = false;
    GtkWidget* m_keysOf = nullptr; // the window whose keys are watched in the page's full screen
    gulong m_keysHandler = 0;
    enum class Closing { No, Asked, Leave, Stay } m_closing = Closing::No;
    WebKitScriptDialog* m_pageDialog = nullptr;
    guint64 m_gestureOfLastPrint = 0;
    guint64 m_gestureOfRefusedPrint = ~guint64(0);
    GdkDragContext* m_refusedDrag = nullptr; // only compared, never dereferenced
    WebKitPolicyDecision* m_heldResponse = nullptr;
    bool m_reported = false; // NavigateComplete2 fired for the load going on
};

HRESULT BrowserControl::Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) {
    if (!m_site)
        return E_FAIL;
    switch (member) {
    case kNavigate:
        if (!params || params->cArgs != 5 || params->rgvarg[4].vt != VT_BSTR)
            return DISP_E_BADPARAMCOUNT;
        TurnAwayHeldResponse();
        webkit_web_view_load_uri(m_view, CString(params->rgvarg[4].bstrVal).ToUtf8().c_str());
        return S_OK;
    case kGoBack:
        // Back from a page that never showed is the page shown before it; its address
        // is not tried again either.
        if (TurnAwayHeldResponse()) {
            m_failure->StopRetrying();
            return S_OK;
        }
        if (webkit_web_view_can_go_back(m_view))
            webkit_web_view_go_back(m_view);
        return S_OK;
    case kRefresh:
        if (m_failure->RetryIfShown())
            return S_OK;
        // The page waits on its dialog and would not take the reload until answered.
        if (m_pageDialog) {
            webkit_script_dialog_close(m_pageDialog);
            ForgetPageDialog();
        }
        // A page stuck in a loop never answers a reload: its web process goes first.
        if (!webkit_web_view_get_is_web_process_responsive(m_view)) {
            const char* uri = webkit_web_view_get_uri(m_view);
            std::string address = uri ? uri : "";
            webkit_web_view_terminate_web_process(m_view);
            ReloadLostPage(address, "does not answer");
        } else {
            webkit_web_view_reload(m_view);
        }
        return S_OK;
    case kDocument:
        if (!(flags & DISPATCH_PROPERTYGET) || !result)
            return E_INVALIDARG;
        result->vt = VT_DISPATCH;
        result->pdispVal = webkit_web_view_get_uri(m_view) ? NewDocument(m_view, m_facts) : nullptr;
        return S_OK;
    case kExecWB: {
        // The optical zoom, in percent, and the page's unload: ExecWB(command, option, in,
        // out).
        if (!params || params->cArgs != 4 || params->rgvarg[3].vt != VT_I4)
            return E_INVALIDARG;
        if (params->rgvarg[3].lVal == OLECMDID_ONUNLOAD) {
            VARIANT* out = params->rgvarg[0].vt == (VT_VARIANT | VT_BYREF)
                               ? params->rgvarg[0].pvarVal
                               : nullptr;
            bool may = MayClose();
            if (out) {
                out->vt = VT_BOOL;
                out->boolVal = may ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        }
        if (params->rgvarg[3].lVal != OLECMDID_OPTICAL_ZOOM)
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
        AllowScriptWindows(m_view, !m_silent);
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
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

void BrowserControl::OfferResponse(WebKitPolicyDecision* decision, const char* uri) {
    AddRef();
    g_object_ref(decision);
    WebKitPolicyDecision* outer = m_heldResponse;
    m_heldResponse = decision;
    m_reported = true;
    // The handler may run a whole game before it returns.
    Fire(kNavigateComplete2, uri);
    if (m_heldResponse == decision) {
        // A server error stands for a platform out of reach: our page, which tries again.
        WebKitURIResponse* answer =
            webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        if (m_failure && m_failure->IsServerError(answer))
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_use(decision);
    }
    m_heldResponse = outer;
    g_object_unref(decision);
    Release();
}

bool BrowserControl::TurnAwayHeldResponse() {
    if (!m_heldResponse)
        return false;
    webkit_policy_decision_ignore(m_heldResponse);
    m_heldResponse = nullptr;
    return true;
}

bool BrowserControl::MayClose() {
    // A close while the page is asked already waits for that answer.
    if (m_closing != Closing::No)
        return false;
    if (!webkit_web_view_get_is_web_process_responsive(m_view))
        return true;
    AddRef();
    m_closing = Closing::Asked;
    bool late = false;
    guint timer = g_timeout_add(
        kCloseAnswerMs,
        [](gpointer late) -> gboolean {
            *static_cast<bool*>(late) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    webkit_web_view_try_close(m_view);
    // The player's answer to a page asking to stay takes as long as it takes.
    while (m_closing == Closing::Asked && !late && m_site)
        g_main_context_iteration(nullptr, TRUE);
    if (!late)
        g_source_remove(timer);
    Closing answer = m_closing;
    m_closing = Closing::No;
    if (answer == Closing::Asked && m_site) {
        const char* uri = webkit_web_view_get_uri(m_view);
        std::fprintf(stderr,
                     "veilpane: the page %.200s did not finish its unload handler within %u s; "
                     "its window closes without it\n",
                     uri ? uri : "", kCloseAnswerMs / 1000);
        webkit_web_view_terminate_web_process(m_view);
    }
    Release();
    return answer != Closing::Stay;
}

void BrowserControl::OnBeforeUnloadConfirm(WebKitScriptDialog* dialog) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(m_view));
    GtkWidget* ask =
        gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_MODAL,
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Leave this page?");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(ask), "The page asks you to stay: what it has not saved may be lost.");
    gtk_dialog_add_button(GTK_DIALOG(ask), "_Stay", GTK_RESPONSE_CANCEL);
    GtkWidget* leave = gtk_dialog_add_button(GTK_DIALOG(ask), "_Leave", GTK_RESPONSE_ACCEPT);
    gtk_widget_grab_focus(leave);
    AddRef();
    bool leaves = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(ask);
    webkit_script_dialog_confirm_set_confirmed(dialog, leaves);
    if (m_closing == Closing::Asked && !leaves)
        m_closing = Closing::Stay;
    Release();
}

void BrowserControl::OnWebProcessGone(WebKitWebProcessTerminationReason reason) {
    const char* uri = webkit_web_view_get_uri(m_view);
    std::string address = uri ? uri : "";
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
        ReloadLostPage(address, "used more memory than it may");
    else if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        ReloadLostPage(address, "stopped working");
}

void BrowserControl::ReloadLostPage(const std::string& address, const char* what) {
    gint64 now = g_get_monotonic_time();
    while (!m_reloads.empty() && now - m_reloads.front() > G_USEC_PER_SEC * 60)
        m_reloads.pop_front();
    const char* uri = address.c_str();
    if (int(m_reloads.size()) >= kMaxReloadsPerMinute) {
        std::fprintf(stderr,
                     "veilpane: the page %s %s, and it was reloaded %d times within a minute; "
                     "not reloading it again. Press Retry on the page to try once more.\n",
                     uri, what, kMaxReloadsPerMinute);
        if (m_failure)
            m_failure->ShowStoppedWorking(uri);
        return;
    }
    m_reloads.push_back(now);
    std::fprintf(stderr, "veilpane: the page %s %s; reloading it\n", uri, what);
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

// What WebKit would replace the page with its own blank "cannot be shown" for is not
// followed: a mail address goes to the desktop's mail program, the rest nowhere.
bool FollowsHere(const char* uri, bool userGesture) {
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    if (!scheme)
        return true;
    bool here = false;
    for (const char* shown : {"http", "https", "data", "about", "blob"})
        here = here || std::strcmp(scheme, shown) == 0;
    if (std::strcmp(scheme, "mailto") == 0)
        OpenInMailProgram(uri, userGesture);
    else if (!here)
        std::fprintf(stderr,
                     "veilpane: not opening %.200s: pages here go only to web addresses (and "
                     "mailto: to your mail program); the page stays as it was\n",
                     uri);
    return here;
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
        if (!FollowsHere(uri, webkit_navigation_action_is_user_gesture(action))) {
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
        // The game's new windows are its own: "create" follows.
        if (!control->Silent())
            return FALSE;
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
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
        !control->Failure() || control->Failure()->LoadingOwnPage())
        return FALSE;
    control->OfferResponse(decision, webkit_uri_request_get_uri(
                                         webkit_response_policy_decision_get_request(response)));
    return TRUE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    BrowserControl* control = ControlOf(data);
    if (!control->Failure() || !control->Failure()->Passes(event))
        return;
    if (event == WEBKIT_LOAD_STARTED) {
        control->OnStarted();
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        control->OnCommitted(webkit_web_view_get_uri(view));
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

GtkWidget* OnCreateWindow(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    if (!ControlOf(data)->Silent())
        return OpenPopup(view, action);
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

gboolean OnLeaveFullscreen(WebKitWebView*, gpointer data) {
    ControlOf(data)->OnLeaveFullscreen();
    return FALSE;
}

void OnClose(WebKitWebView*, gpointer data) {
    ControlOf(data)->OnCloseRequest();
}

void OnUnrealize(GtkWidget*, gpointer data) {
    ControlOf(data)->OnGoing();
}

// A lone address that is not a web one: how a file manager offers a file as text.
bool IsOtherAddress(const char* text) {
    return g_uri_peek_scheme(text) && !IsWebAddress(text) && !std::strpbrk(text, " \t\r\n");
}

// Files and other local addresses never reach the page, which would show them, or read
// them in its own drop handler. Text, web addresses and the page's own formats do, so
// that drags within a page and from other programs drop.
bool MayReachPage(GtkSelectionData* data) {
    bool may = true;
    char* target = gdk_atom_name(gtk_selection_data_get_target(data));
    if (char** uris = gtk_selection_data_get_uris(data)) {
        for (char** uri = uris; *uri; ++uri)
            may = may && IsWebAddress(*uri);
        g_strfreev(uris);
    } else if (guchar* text = gtk_selection_data_get_text(data)) {
        may = !IsOtherAddress(g_strstrip(reinterpret_cast<char*>(text)));
        g_free(text);
    } else if (std::strcmp(target, "_NETSCAPE_URL") == 0) {
        // An address, then its title on a line of its own.
        int length = 0;
        const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
        std::string address(reinterpret_cast<const char*>(bytes), std::max(length, 0));
        may = IsWebAddress(address.substr(0, address.find('\n')).c_str());
    }
    g_free(target);
    return may;
}

void OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                        GtkSelectionData* data, guint, guint time, gpointer control) {
    if (MayReachPage(data))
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

gboolean OnWindowEventInPageFullscreen(GtkWidget*, GdkEvent* event, gpointer data) {
    return event->type == GDK_KEY_PRESS && ControlOf(data)->LeavePageFullscreen(&event->key);
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    BrowserControl* control = ControlOf(data);
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (!control->Silent()) {
        if (type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            control->OnPageDialog(dialog);
            return FALSE;
        }
        // WebKit's own question sits in the page, which tells us nothing of the answer.
        control->OnBeforeUnloadConfirm(dialog);
        return TRUE;
    }
    // Unanswered questions say no, but a page never keeps the player from leaving it.
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
}

// The game's page asks the player; the sign-in page is refused without a word.
gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    BrowserControl* control = ControlOf(data);
    if (!control->Silent())
        return control->Asks().Decide(request);
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean OnQueryPermissionState(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
    BrowserControl* control = ControlOf(data);
    return !control->Silent() && control->Asks().Query(query);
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

void OnViewDestroyed(GtkWidget*, gpointer data) {
    BrowserControl* control = ControlOf(data);
    control->Detach();
    control->Release();
}

void BrowserControl::Connect() {
    GtkWidget* widget = GTK_WIDGET(m_view);
    auto On = [this](gpointer object, const char* signal, GCallback callback) {
        m_signals.Connect(object, signal, callback);
    };
    On(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy));
    On(m_view, "load-changed", G_CALLBACK(OnLoadChanged));
    On(m_view, "load-failed", G_CALLBACK(OnLoadFailed));
    On(m_view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors));
    On(m_view, "create", G_CALLBACK(OnCreateWindow));
    On(m_view, "script-dialog", G_CALLBACK(OnScriptDialog));
    On(m_view, "permission-request", G_CALLBACK(OnPermissionRequest));
    On(m_view, "query-permission-state", G_CALLBACK(OnQueryPermissionState));
    On(m_view, "authenticate", G_CALLBACK(OnAuthenticate));
    On(m_view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated));
    On(m_view, "print", G_CALLBACK(OnPrint));
    On(m_view, "enter-fullscreen", G_CALLBACK(browser::OnEnterFullscreen));
    On(m_view, "leave-fullscreen", G_CALLBACK(browser::OnLeaveFullscreen));
    On(m_view, "close", G_CALLBACK(OnClose));
    On(m_view, "unrealize", G_CALLBACK(OnUnrealize));
    On(m_view, "drag-data-received", G_CALLBACK(OnDragDataReceived));
    On(m_view, "drag-motion", G_CALLBACK(OnDragMotion));
    On(m_view, "drag-drop", G_CALLBACK(OnDragDrop));
    On(m_view, "destroy", G_CALLBACK(OnViewDestroyed));
    // Before the layer's own input handlers, which may take the event.
    On(m_view, "button-press-event", G_CALLBACK(OnInputForGesture));
    On(m_view, "key-press-event", G_CALLBACK(OnInputForGesture));
    On(webkit_web_view_get_user_content_manager(m_view), "script-message-received::veilpane",
       G_CALLBACK(OnScriptMessage));
    On(gtk_widget_get_settings(widget), "notify::gtk-xft-dpi", G_CALLBACK(OnTextDpiChanged));
}

void BrowserControl::WatchWindowKeys() {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(m_view));
    if (m_keysOf == window || !gtk_widget_is_toplevel(window))
        return;
    StopWatchingWindowKeys();
    m_keysOf = window;
    m_keysHandler =
        g_signal_connect(window, "event", G_CALLBACK(OnWindowEventInPageFullscreen), this);
}

void BrowserControl::Detach() {
    m_site = nullptr;
    StopWatchingWindowKeys();
    ForgetPageDialog();
    m_failure.reset();
    m_signals.DisconnectAll();
}

class WebKitEngine final : public Engine {
public:
    GtkWidget* CreateView(Site& site, bool mayAutoplay, IDispatch** dispatch) override {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        WebKitUserScript* script = webkit_user_script_new_for_world(
            kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        webkit_user_content_manager_register_script_message_handler_in_world(content, "veilpane",
                                                                             kWorld);
        WebKitWebsitePolicies* policies =
            mayAutoplay ? webkit_website_policies_new_with_policies("autoplay",
                                                                    WEBKIT_AUTOPLAY_ALLOW, nullptr)
                        : nullptr;
        GtkWidget* widget = GTK_WIDGET(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedWebContext(),
                         "user-content-manager", content, "website-policies", policies, nullptr));
        g_object_unref(content);
        if (policies)
            g_object_unref(policies);
        if (!widget)
            return nullptr;
        auto* view = WEBKIT_WEB_VIEW(widget);
        // Pages without a background must not show through a colour-keyed window.
        GdkRGBA white{1, 1, 1, 1};
        webkit_web_view_set_background_color(view, &white);
        ApplyPageSettings(view);
        AllowScriptWindows(view, true);
        auto* control = new BrowserControl(site, view);
        control->Connect();
        control->ApplyZoom();
        control->AddRef();
        *dispatch = control;
        return widget;
    }

    // The context (and with it the network process) and the host's address, while the
    // placeholders become views.
    void Prepare(const char* uri) override {
        WebKitWebContext* context = SharedWebContext();
        if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
            if (const char* host = g_uri_get_host(parsed); host && *host)
                webkit_web_context_prefetch_dns(context, host);
            g_uri_unref(parsed);
        }
    }
};

} // namespace
} // namespace vp::browser

// The module's one entry point (kEntryPoint).
extern "C" __attribute__((visibility("default"))) vp::browser::Engine*
veilpane_browser_engine(const vp::browser::Host* host) {
    static vp::browser::WebKitEngine engine;
    vp::SetHost(*host);
    return &engine;
}
