#include "http.h"
#include "pages.h"
#include "routes.h"
#include "server.h"

#include <string>

namespace veilpane::demo {
namespace {

constexpr unsigned long kMaxSlowMs = 60000;

// The embedded file at its own name: test/tall.html at /test/tall.html.
void add_page(Server& server, const char* name) {
    server.add_route(
        std::string("/") + name, {"GET"},
        [name](Server&, SoupServerMessage* msg, GHashTable*) { respond_page(msg, name); });
}

void cookie_page(Server&, SoupServerMessage* msg, GHashTable*) {
    bool had = request_cookie(msg, "veilpane_test").has_value();
    if (!had) {
        soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                                    "veilpane_test=1; Path=/; Max-Age=86400");
    }
    std::string page =
        fill_template(*embedded_page("test/cookie.html"), {{"HAD", had ? "true" : "false"}});
    respond(msg, SOUP_STATUS_OK, kHtml, page);
}

void slow_answer(SoupServerMessage* msg, unsigned long ms) {
    std::string text = "Answered after " + std::to_string(ms) + " ms.";
    respond_message(msg, SOUP_STATUS_OK, "Slow page", text);
}

// A paused message waiting for its timer. The message is referenced until the
// timer fires or the message finishes early because the client went away.
struct SlowReply {
    SoupServerMessage* msg;
    unsigned long ms;
    guint timer = 0;
    gulong finished_handler = 0;
};

void release(SlowReply* reply) {
    g_signal_handler_disconnect(reply->msg, reply->finished_handler);
    // Dropped from an idle callback: the message may be mid-emission right now.
    g_idle_add_once([](gpointer msg) { g_object_unref(msg); }, reply->msg);
    delete reply;
}

gboolean slow_timer_fired(gpointer data) {
    auto* reply = static_cast<SlowReply*>(data);
    reply->timer = 0;
    slow_answer(reply->msg, reply->ms);
    soup_server_message_unpause(reply->msg);
    release(reply);
    return G_SOURCE_REMOVE;
}

void slow_finished_early(SoupServerMessage*, gpointer data) {
    auto* reply = static_cast<SlowReply*>(data);
    g_source_remove(reply->timer);
    release(reply);
}

void slow_page(Server&, SoupServerMessage* msg, GHashTable* query) {
    auto text = query_value(query, "ms");
    auto ms = text ? parse_decimal(*text) : std::nullopt;
    if (!ms) {
        respond_message(msg, SOUP_STATUS_BAD_REQUEST, "Bad request",
                        "ms must be a number of milliseconds.");
        return;
    }
    unsigned long delay = *ms < kMaxSlowMs ? *ms : kMaxSlowMs;
    if (delay == 0) {
        slow_answer(msg, 0);
        return;
    }
    // Pausing keeps the main loop free, so other requests are answered meanwhile.
    auto* reply = new SlowReply{static_cast<SoupServerMessage*>(g_object_ref(msg)), delay};
    reply->finished_handler =
        g_signal_connect(msg, "finished", G_CALLBACK(slow_finished_early), reply);
    reply->timer = g_timeout_add(static_cast<guint>(delay), slow_timer_fired, reply);
    soup_server_message_pause(msg);
}

void status_page(Server&, SoupServerMessage* msg, GHashTable* query) {
    auto text = query_value(query, "code");
    auto code = text ? parse_decimal(*text) : std::nullopt;
    if (!code || *code < 400 || *code > 599) {
        respond_message(msg, SOUP_STATUS_BAD_REQUEST, "Bad request",
                        "code must be an HTTP status from 400 to 599.");
        return;
    }
    std::string title = "Status " + std::to_string(*code);
    respond_message(msg, static_cast<guint>(*code), title,
                    "The test page answered with this status.");
}

// A platform behind a proxy while it is down: the status asked for (a 5xx) for the first
// requests, then a page that reports each run of it.
void down_for(Server&, SoupServerMessage* msg, GHashTable* query) {
    static unsigned long answered = 0;
    auto code = parse_decimal(query_value(query, "code").value_or(""));
    auto first = parse_decimal(query_value(query, "first").value_or(""));
    if (!code || *code < 500 || *code > 599 || !first) {
        respond_message(msg, SOUP_STATUS_BAD_REQUEST, "Bad request",
                        "code must be a 5xx status, and first a number of requests.");
        return;
    }
    if (answered++ < *first) {
        respond_message(msg, static_cast<guint>(*code), "Status " + std::to_string(*code),
                        "The platform is down.");
        return;
    }
    respond_page(msg, "test/handoff_game.html");
}

// Sends the browser on to the next step of the loop, for ever.
void loop_page(Server&, SoupServerMessage* msg, GHashTable* query) {
    auto text = query_value(query, "step");
    auto step = text ? parse_decimal(*text) : std::nullopt;
    std::string next = "/test/loop?step=" + std::to_string(step ? *step + 1 : 1);
    soup_server_message_set_redirect(msg, SOUP_STATUS_FOUND, next.c_str());
}

// A text file the browser could show, sent as an attachment under the name asked for.
void attachment(Server&, SoupServerMessage* msg, GHashTable* query) {
    std::string name = query_value(query, "name").value_or("attachment.txt");
    GHashTable* params = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(params, const_cast<char*>("filename"), name.data());
    soup_message_headers_set_content_disposition(soup_server_message_get_response_headers(msg),
                                                 "attachment", params);
    g_hash_table_destroy(params);
    respond(msg, SOUP_STATUS_OK, "text/plain", "HOSTILE download\n");
}

// A sign-in address that sends the player straight on to the game the first time, as
// a platform that remembers the player does, and shows its sign-in page afterwards.
void handoff_once(Server& server, SoupServerMessage* msg, GHashTable*) {
    if (request_cookie(msg, "veilpane_handoff_once")) {
        respond_page(msg, "test/handoff_login.html");
        return;
    }
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                                "veilpane_handoff_once=1; Path=/; Max-Age=86400");
    std::string game = "http://s1.localhost:" + std::to_string(server.port()) +
                       "/test/handoff_game.html?username=remembered";
    soup_server_message_set_redirect(msg, SOUP_STATUS_FOUND, game.c_str());
}

// Signs the player in as the platform's sign-in does (its session cookie), then on to
// a game with a shop.
void shop_signin(Server& server, SoupServerMessage* msg, GHashTable* query) {
    std::string name = query_value(query, "username").value_or("player");
    std::string cookie = "veilpane_session=" + server.sessions().create(name) +
                         "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax";
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                                cookie.c_str());
    std::string game = "/test/shop_game.html?username=" + name;
    soup_server_message_set_redirect(msg, SOUP_STATUS_SEE_OTHER, game.c_str());
}

// The shop names the player its sign-in cookie belongs to, or nobody.
void shop_item(Server& server, SoupServerMessage* msg, GHashTable*) {
    auto token = request_cookie(msg, "veilpane_session");
    const std::string* name = token ? server.sessions().find(*token) : nullptr;
    std::string page = fill_template(*embedded_page("test/shop_item.html"),
                                     {{"PLAYER", name ? html_escape(*name) : ""}});
    respond(msg, SOUP_STATUS_OK, kHtml, page);
}

} // namespace

void add_test_routes(Server& server) {
    for (const char* name :
         {"test/tall.html", "test/image.png", "test/frame.html", "test/inner.html",
          "test/alert.html", "test/autoplay.html", "test/keys.html", "test/media.html",
          "test/colors.html", "test/later.html", "test/drag_inside.html",
          "test/hostile_downloads.html", "test/hostile_drop.html", "test/hostile_fullscreen.html",
          "test/hostile_hang.html", "test/hostile_memory.html", "test/hostile_popups.html",
          "test/hostile_print.html", "test/game_alert.html"})
        add_page(server, name);
    server.add_route("/test/attachment", {"GET"}, attachment);
    server.add_route("/test/cookie", {"GET"}, cookie_page);
    server.add_route("/test/slow", {"GET"}, slow_page);
    server.add_route("/test/status", {"GET"}, status_page);
    server.add_route("/test/loop", {"GET"}, loop_page);
    server.add_route("/test/shop_signin", {"GET"}, shop_signin);
    add_page(server, "test/shop_game.html");
    server.add_route("/test/shop_item", {"GET"}, shop_item);
    server.add_route("/test/down_for", {"GET"}, down_for);
    add_page(server, "test/foreign_links.html");
    add_page(server, "test/game_close.html");
    add_page(server, "test/handoff_login.html");
    add_page(server, "test/handoff_game.html");
    server.add_route("/test/handoff_once", {"GET"}, handoff_once);
    add_page(server, "test/permissions.html");
}

} // namespace veilpane::demo
