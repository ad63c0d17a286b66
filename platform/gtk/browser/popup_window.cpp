#include "platform/gtk/browser/popup_window.h"

#include "platform/gtk/browser/web_context.h"

#include <algorithm>
#include <cstdio>

namespace vp::browser {
namespace {

constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
// On a popup window: the window it belongs to (the game window, for popups of popups too).
constexpr const char* kOwnerKey = "veilpane-popup-owner";
// On a popup window: the size of the opener's window when it opened.
constexpr const char* kOpenerSizeKey = "veilpane-popup-opener-size";

bool IsBlank(const char* uri) {
    return !uri || !*uri || g_strcmp0(uri, "about:blank") == 0;
}

// Pages of the web, and what pages make for themselves; never local files or addresses
// for other programs.
bool MayLoad(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri);
    if (!scheme)
        return false;
    for (const char* allowed : {"http", "https", "about", "data", "blob"}) {
        if (g_str_equal(scheme, allowed))
            return true;
    }
    return false;
}

GtkWindow* WindowOf(WebKitWebView* view) {
    return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE; // downloads are the web context's: never saved
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (MayLoad(uri))
        return FALSE;
    std::fprintf(stderr,
                 "veilpane: not opening %.200s in a shop window: only web pages open there\n", uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    return OpenPopup(view, action);
}

// The size the page asked for, within the screen, else one that suits a shop. A page
// that asks for none gets the opener's window's from WebKit.
void OnReadyToShow(WebKitWebView* view, gpointer) {
    GtkWindow* window = WindowOf(view);
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    auto* opener = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(window), kOpenerSizeKey));
    if (asked.width == opener->width && asked.height == opener->height)
        asked = GdkRectangle{};
    GtkWindow* owner = gtk_window_get_transient_for(window);
    GdkRectangle area{0, 0, kDefaultWidth, kDefaultHeight};
    if (GdkWindow* shown = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr)
        gdk_monitor_get_workarea(
            gdk_display_get_monitor_at_window(gdk_window_get_display(shown), shown), &area);
    int width = asked.width > 0 ? asked.width : kDefaultWidth;
    int height = asked.height > 0 ? asked.height : kDefaultHeight;
    gtk_window_set_default_size(window, std::min(width, area.width), std::min(height, area.height));
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_window_present(window);
}

void OnClose(WebKitWebView* view, gpointer) {
    gtk_widget_destroy(GTK_WIDGET(WindowOf(view)));
}

void OnTitle(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(view);
    if (!title || !*title)
        title = webkit_web_view_get_uri(view);
    gtk_window_set_title(WindowOf(view), title && *title ? title : "Veilpane");
}

gboolean OnInput(GtkWidget*, GdkEvent*, gpointer) {
    NoteUserGesture();
    return FALSE;
}

} // namespace

GtkWidget* OpenPopup(WebKitWebView* opener, WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!IsBlank(uri) && !IsWebAddress(uri)) {
        std::fprintf(stderr,
                     "veilpane: not opening %.200s in a new window: only web pages open "
                     "in one\n",
                     uri);
        return nullptr;
    }
    if (!MayOpenWindow(webkit_navigation_action_is_user_gesture(action), uri))
        return nullptr;
    GtkWindow* opened = WindowOf(opener);
    auto* owner = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(opened), kOwnerKey));
    if (!owner)
        owner = opened;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(window), kOwnerKey, owner);
    auto* openerSize = g_new0(GdkRectangle, 1);
    gtk_window_get_size(opened, &openerSize->width, &openerSize->height);
    g_object_set_data_full(G_OBJECT(window), kOpenerSizeKey, openerSize, g_free);
    // Above the full-screen game window, and gone with it.
    gtk_window_set_transient_for(GTK_WINDOW(window), owner);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_title(GTK_WINDOW(window), IsBlank(uri) ? "Veilpane" : uri);

    // Related to the opener, as webkit_web_view_new_with_related_view makes it, but for
    // the opener's scripts, which would tell the program of the shop's frames.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                              "settings", webkit_web_view_get_settings(opener),
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Files dropped here would be shown, or read by the page.
    gtk_drag_dest_unset(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(OnReadyToShow), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(OnClose), nullptr);
    g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnInput), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(OnInput), nullptr);
    return view;
}

} // namespace vp::browser
