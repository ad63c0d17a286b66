/*
 * Turns a web view's permission requests into questions shown one at a time in a popover, and
 * answers them from what the program remembers where it can. Decide settles a request at once or
 * queues it under its host and kinds. Answer, called from the buttons and the prompt's keys,
 * stores the player's choice, settles what waited on it and moves to the next question that is
 * still open. The front of m_asks is the question on screen, and the queue owns a reference to
 * each waiting request until it is settled. A page of another host, or the end of the view, denies
 * what is left.
 */
#include "platform/gtk/browser/permissions.h"

#include "platform/gtk/browser/web_context.h"

#include <algorithm>
#include <cstdio>

namespace vp::browser {
namespace {

// A page that asks in a loop while the prompt is open gets one answer for this many
// requests; the rest are refused at once.
constexpr size_t kMaxWaitingRequests = 64;

struct Kind {
    const char* name;   // in the program's state, and as navigator.permissions names it
    const char* phrase; // what the page asks to do
};
// Decide uses these names as literals and Query accepts no others, so a new kind needs a row here
// as well as a branch in Decide.
constexpr Kind kKinds[] = {
    {"notifications", "show notifications"},
    {"microphone", "use your microphone"},
    {"camera", "use your camera"},
    {"clipboard", "read your clipboard"},
};

Permissions* Of(gpointer data) {
    return static_cast<Permissions*>(data);
}

// The key under which answers are remembered: the host alone, without scheme or port, in lower
// case so that Shop.Example and shop.example share one answer. Empty for a null or unparsable
// address and for one that IsWebAddress turns down; callers take empty as a refusal.
std::string HostOf(const char* uri) {
    std::string host;
    if (GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr) {
        if (const char* name = g_uri_get_host(parsed); name && IsWebAddress(uri)) {
            char* lower = g_ascii_strdown(name, -1);
            host = lower;
            g_free(lower);
        }
        g_uri_unref(parsed);
    }
    return host;
}

// 1 when the player allowed all of them, 0 when any was denied, -1 when not asked yet.
int Remembered(const std::string& host, const std::vector<std::string>& kinds) {
    // A denial ends the search, while an unasked kind only lowers the result: 1 then -1 gives -1,
    // but 1, -1, 0 gives 0. An empty list would give 1, so callers must not pass one.
    int answer = 1;
    for (const std::string& kind : kinds) {
        int one = ProgramHost().permission(host.c_str(), kind.c_str());
        if (one == 0)
            return 0;
        if (one != 1)
            answer = -1;
    }
    return answer;
}

void Settle(WebKitPermissionRequest* request, bool allow) {
    if (allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
}

// For shop.example with microphone and camera: "shop.example asks to use your microphone and use
// your camera."
std::string Question(const std::string& host, const std::vector<std::string>& kinds) {
    std::string what;
    for (const std::string& kind : kinds) {
        for (const Kind& k : kKinds) {
            if (kind == k.name)
                what += (what.empty() ? "" : " and ") + std::string(k.phrase);
        }
    }
    return host + " asks to " + what + ".";
}

void OnAllow(GtkButton*, gpointer data) {
    Of(data)->Answer(true);
}

void OnDeny(GtkButton*, gpointer data) {
    Of(data)->Answer(false);
}

gboolean OnViewKey(GtkWidget*, GdkEventKey* key, gpointer data) {
    return Of(data)->OnViewKey(key);
}

// The program's windows see every key before their focus widget does, and would take
// Return and Escape for their own buttons: the prompt's keys are caught before that.
gint SnoopKey(GtkWidget*, GdkEventKey* key, gpointer data) {
    // TRUE from a snooper ends GTK's handling of the key, so neither the window nor the page gets
    // it.
    return Of(data)->OnPromptKey(key);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // By the commit the view's address is the new page's, which OnCommitted compares with the
    // waiting questions.
    if (event == WEBKIT_LOAD_COMMITTED)
        Of(data)->OnCommitted();
}

void OnViewGone(GtkWidget*, gpointer data) {
    Of(data)->OnViewGone();
}

} // namespace

Permissions::Permissions(WebKitWebView* view) : m_view(view) {
    // Before the page and the layer see the key.
    m_signals.Connect(view, "key-press-event", G_CALLBACK(browser::OnViewKey));
    m_signals.Connect(view, "load-changed", G_CALLBACK(OnLoadChanged));
    // The view can be destroyed before this object. The browser:: prefix picks the free function,
    // as the plain name would find the member here.
    m_signals.Connect(view, "destroy", G_CALLBACK(browser::OnViewGone));
}

Permissions::~Permissions() {
    OnViewGone();
}

bool Permissions::PromptHasKeyboard() const {
    // The buttons exist only while m_prompt is set, so it is tested first.
    return m_prompt && (gtk_widget_has_focus(m_allow) || gtk_widget_has_focus(m_deny));
}

// True means the request was settled or is kept for the player; false leaves it untouched for the
// caller.
bool Permissions::Decide(WebKitPermissionRequest* request) {
    std::string host = HostOf(webkit_web_view_get_uri(m_view));
    std::vector<std::string> kinds;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        kinds = {"notifications"};
    } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        kinds = {"clipboard"};
    } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) {
            std::fprintf(stderr, "veilpane: %s asked to see your screen; refused\n", host.c_str());
            webkit_permission_request_deny(request);
            return true;
        }
        // One request can ask for both devices. The fixed order, microphone first, lets the lists
        // be compared with == below.
        if (webkit_user_media_permission_is_for_audio_device(media))
            kinds.push_back("microphone");
        if (webkit_user_media_permission_is_for_video_device(media))
            kinds.push_back("camera");
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        // The names of the devices, once the player let the host use one.
        Settle(request, !host.empty() && (Remembered(host, {"microphone"}) == 1 ||
                                          Remembered(host, {"camera"}) == 1));
        return true;
    } else {
        return false;
    }
    // Without a host there is nothing to remember an answer under, and without kinds Remembered
    // would report 1 and the request would be allowed.
    if (host.empty() || kinds.empty()) {
        webkit_permission_request_deny(request);
        return true;
    }
    if (int answer = Remembered(host, kinds); answer >= 0) {
        Settle(request, answer == 1);
        return true;
    }
    // A repeated request joins the question already waiting. The kinds must match exactly:
    // microphone alone and microphone with camera are two questions.
    auto same = std::find_if(m_asks.begin(), m_asks.end(), [&](const Ask& ask) {
        return ask.host == host && ask.kinds == kinds;
    });
    if (same == m_asks.end()) {
        m_asks.push_back(Ask{host, kinds, {}});
        same = m_asks.end() - 1;
    }
    if (same->requests.size() >= kMaxWaitingRequests) {
        webkit_permission_request_deny(request);
        return true;
    }
    // The request is settled after this call returns, so it needs a reference of its own, dropped
    // wherever the queue settles it.
    same->requests.push_back(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    // Only the first request of the only question opens the prompt. Later ones wait until Answer
    // or OnCommitted brings them to the front.
    if (m_asks.size() == 1 && same->requests.size() == 1)
        ShowFirst();
    return true;
}

bool Permissions::Query(WebKitPermissionStateQuery* query) {
    std::string name = webkit_permission_state_query_get_name(query);
    // Pages query the clipboard under this name, while answers are kept under "clipboard".
    if (name == "clipboard-read")
        name = "clipboard";
    if (std::none_of(std::begin(kKinds), std::end(kKinds),
                     [&](const Kind& kind) { return name == kind.name; }))
        return false;
    std::string host = HostOf(webkit_web_view_get_uri(m_view));
    // A page without a usable host is told "denied", which is also what Decide would do with its
    // request.
    int answer = host.empty() ? 0 : Remembered(host, {name});
    webkit_permission_state_query_finish(query, answer == 1   ? WEBKIT_PERMISSION_STATE_GRANTED
                                                : answer == 0 ? WEBKIT_PERMISSION_STATE_DENIED
                                                              : WEBKIT_PERMISSION_STATE_PROMPT);
    return true;
}

void Permissions::Answer(bool allow) {
    if (m_asks.empty())
        return;
    // The question leaves the queue with its references, so the loop at the end sees only the
    // others.
    Ask ask = std::move(m_asks.front());
    m_asks.pop_front();
    for (const std::string& kind : ask.kinds)
        ProgramHost().rememberPermission(ask.host.c_str(), kind.c_str(), allow);
    for (WebKitPermissionRequest* request : ask.requests) {
        Settle(request, allow);
        g_object_unref(request);
    }
    // Noted before hiding, because a hidden prompt no longer holds the focus. The page gets the
    // keyboard back only if the prompt had it.
    bool focused = PromptHasKeyboard();
    Hide();
    if (focused && m_view)
        gtk_widget_grab_focus(GTK_WIDGET(m_view));
    // What is left may have been answered with this.
    while (!m_asks.empty()) {
        // If the microphone was just denied, a waiting question for microphone and camera now
        // gives 0 and is denied unseen. If it was allowed and the camera was never asked about,
        // the result is -1 and the prompt opens again.
        int answer = Remembered(m_asks.front().host, m_asks.front().kinds);
        if (answer < 0) {
            ShowFirst();
            return;
        }
        for (WebKitPermissionRequest* request : m_asks.front().requests) {
            Settle(request, answer == 1);
            g_object_unref(request);
        }
        m_asks.pop_front();
    }
}

void Permissions::ShowFirst() {
    if (!m_view || m_asks.empty())
        return;
    // The popover is built for the first question and reused; later calls change only its text and
    // place.
    if (!m_prompt) {
        m_prompt = gtk_popover_new(GTK_WIDGET(m_view));
        // Our own reference keeps the pointer valid until OnViewGone drops it.
        g_object_ref_sink(m_prompt);
        // It never takes the keyboard from the page by itself: F6 goes to it.
        gtk_popover_set_modal(GTK_POPOVER(m_prompt), FALSE);
        gtk_popover_set_position(GTK_POPOVER(m_prompt), GTK_POS_BOTTOM);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(box), 10);
        GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        m_label = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(m_label), 0);
        GtkWidget* hint = gtk_label_new("F6 answers with the keyboard");
        gtk_label_set_xalign(GTK_LABEL(hint), 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(hint), "dim-label");
        gtk_box_pack_start(GTK_BOX(texts), m_label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(texts), hint, FALSE, FALSE, 0);
        m_allow = gtk_button_new_with_label("Allow");
        m_deny = gtk_button_new_with_label("Deny");
        gtk_box_pack_start(GTK_BOX(box), texts, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), m_allow, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), m_deny, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(m_prompt), box);
        gtk_widget_show_all(box);
        m_signals.Connect(m_allow, "clicked", G_CALLBACK(OnAllow));
        m_signals.Connect(m_deny, "clicked", G_CALLBACK(OnDeny));
    }
    gtk_label_set_text(GTK_LABEL(m_label),
                       Question(m_asks.front().host, m_asks.front().kinds).c_str());
    // A one-pixel target in the middle of the view's top edge, so a view 1000 wide gives x 500, y
    // 0, and the prompt hangs below it. Worked out at each showing, since the view may have been
    // resized.
    GdkRectangle top{gtk_widget_get_allocated_width(GTK_WIDGET(m_view)) / 2, 0, 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(m_prompt), &top);
    gtk_widget_show(m_prompt);
}

void Permissions::Hide() {
    if (m_prompt)
        gtk_widget_hide(m_prompt);
}

bool Permissions::OnViewKey(GdkEventKey* key) {
    // F6 is taken from the page only while a question is on screen.
    if (key->keyval != GDK_KEY_F6 || !m_prompt || !gtk_widget_get_visible(m_prompt))
        return false;
    gtk_widget_grab_focus(m_allow);
    // Installed at the first F6 and kept until OnViewGone; while neither button has the focus,
    // OnPromptKey lets keys through.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!m_snooper)
        m_snooper = gtk_key_snooper_install(SnoopKey, this);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return true;
}

// Every key stays in the prompt while it has the keyboard: none reaches the page.
bool Permissions::OnPromptKey(GdkEventKey* key) {
    if (!PromptHasKeyboard())
        return false;
    // Releases are swallowed but do nothing, or one stroke of Tab would move the focus twice.
    if (key->type != GDK_KEY_PRESS)
        return true;
    switch (key->keyval) {
    case GDK_KEY_Escape:
        Answer(false);
        break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
        // One of the two buttons has the focus here, so if it is not Allow it is Deny.
        Answer(gtk_widget_has_focus(m_allow));
        break;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_Left:
    case GDK_KEY_Right:
        // With two buttons, forward and backward lead to the same one.
        gtk_widget_grab_focus(gtk_widget_has_focus(m_allow) ? m_deny : m_allow);
        break;
    case GDK_KEY_F6:
        // The keyboard goes back to the page while the question stays open.
        if (m_view)
            gtk_widget_grab_focus(GTK_WIDGET(m_view));
        break;
    default:
        break;
    }
    return true;
}

// Questions of another host's page are left unanswered: denied, and not kept.
void Permissions::OnCommitted() {
    std::string host = HostOf(webkit_web_view_get_uri(m_view));
    // Decided before the loop, which may erase the question on screen.
    bool showing = !m_asks.empty() && m_asks.front().host != host;
    for (auto ask = m_asks.begin(); ask != m_asks.end();) {
        if (ask->host == host) {
            ++ask;
            continue;
        }
        for (WebKitPermissionRequest* request : ask->requests) {
            webkit_permission_request_deny(request);
            g_object_unref(request);
        }
        ask = m_asks.erase(ask);
    }
    if (showing) {
        Hide();
        ShowFirst();
    }
}

// Runs on the view's destroy signal and again from the destructor, so it leaves each member in a
// state where a second pass does nothing. Signals go first, so that no callback arrives halfway
// through; the snooper must go too, since it holds a pointer to this object.
void Permissions::OnViewGone() {
    m_signals.DisconnectAll();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (m_snooper)
        gtk_key_snooper_remove(m_snooper);
    G_GNUC_END_IGNORE_DEPRECATIONS
    m_snooper = 0;
    for (Ask& ask : m_asks) {
        for (WebKitPermissionRequest* request : ask.requests) {
            webkit_permission_request_deny(request);
            g_object_unref(request);
        }
    }
    m_asks.clear();
    if (m_prompt) {
        // Destroying takes the popover apart; the unref then drops the reference taken in
        // ShowFirst.
        gtk_widget_destroy(m_prompt);
        g_object_unref(m_prompt);
        m_prompt = nullptr;
    }
    m_view = nullptr;
}

} // namespace vp::browser
