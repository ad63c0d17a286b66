/*
 * Carries a player from the sign-in page to the game. The form is posted to /login, which checks
 * its fields, creates a session, sets the session's token as a cookie and redirects to the game
 * address. On a later visit to the sign-in page the browser sends that cookie back, and a token
 * the session store still knows adds a link that continues to the game. A refused form gets an
 * error page and creates no session.
 */
#include "http.h"
#include "pages.h"
#include "routes.h"
#include "server.h"

#include <string>

namespace veilpane::demo {
namespace {

// The test routes spell this name out as a literal, so the two must change together.
constexpr const char* kSessionCookie = "veilpane_session";
// The refusal text in login() states this limit as 32.
constexpr size_t kMaxNameLength = 32;

// Every accepted character can stand in a URL query as it is, so login() can hand the name to
// game_address(), which adds it without encoding.
bool valid_account_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The launcher watches for an address containing "username" and opens the
// game window on it; the s1 host mimics a real platform's game shard.
std::string game_address(const Server& server, std::string_view name) {
    return "http://s1.localhost:" + std::to_string(server.port()) +
           "/play?username=" + std::string(name);
}

void login_page(Server& server, SoupServerMessage* msg, GHashTable*) {
    std::string session;
    if (auto token = request_cookie(msg, kSessionCookie)) {
        // Without a cookie, or with a token the store has dropped, session stays empty and SESSION
        // is filled with nothing. The name is escaped because the test shop's sign-in creates
        // sessions from names that never went through valid_account_name().
        if (const std::string* name = server.sessions().find(*token)) {
            session = "<p class=\"session\" id=\"session\"><span>Signed in as " +
                      html_escape(*name) + "</span> <a id=\"continue\" href=\"" +
                      html_escape(game_address(server, *name)) + "\">Continue</a></p>";
        }
    }
    std::string page = fill_template(*embedded_page("client_login.html"), {{"SESSION", session}});
    respond(msg, SOUP_STATUS_OK, kHtml, page);
}

void login_failed(SoupServerMessage* msg, guint status, std::string_view reason) {
    std::string page =
        fill_template(*embedded_page("login_error.html"), {{"MESSAGE", html_escape(reason)}});
    respond(msg, status, kHtml, page);
}

void login(Server& server, SoupServerMessage* msg, GHashTable*) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    // libsoup returns the type without its parameters, so a form sent with a charset still
    // matches.
    if (!type || g_ascii_strcasecmp(type, "application/x-www-form-urlencoded") != 0) {
        login_failed(msg, SOUP_STATUS_UNSUPPORTED_MEDIA_TYPE,
                     "The sign-in form must be sent as a form.");
        return;
    }
    std::string body = request_body(msg);
    GHashTable* form = soup_form_decode(body.c_str());
    // Returns a copy, because the table that owns the value is destroyed before the checks below.
    // A missing field reads as empty, so it gets the same answer as a blank one.
    auto field = [form](const char* key) {
        auto* value = form ? static_cast<const char*>(g_hash_table_lookup(form, key)) : nullptr;
        return std::string(value ? value : "");
    };
    std::string name = field("name");
    std::string password = field("password");
    if (form) {
        g_hash_table_destroy(form);
    }

    if (name.empty()) {
        login_failed(msg, SOUP_STATUS_BAD_REQUEST, "Enter your account name.");
        return;
    }
    if (!valid_account_name(name)) {
        login_failed(msg, SOUP_STATUS_BAD_REQUEST,
                     "Account names are 1 to 32 letters, digits, '_' or '-'.");
        return;
    }
    if (password.empty()) {
        login_failed(msg, SOUP_STATUS_BAD_REQUEST, "Enter your password.");
        return;
    }

    // The cookie carries only the token; the name stays in the session store. With no Domain set,
    // the browser returns the cookie only to the host name that answered the login.
    std::string token = server.sessions().create(name);
    // Kept for a month, as platforms keep their players signed in.
    std::string cookie = std::string(kSessionCookie) + "=" + token +
                         "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax";
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                                cookie.c_str());
    // See Other makes the browser fetch the game page with GET, the only method registered for
    // /play.
    soup_server_message_set_redirect(msg, SOUP_STATUS_SEE_OTHER,
                                     game_address(server, name).c_str());
}

} // namespace

void add_platform_routes(Server& server) {
    // Routes match the whole path, so this redirect covers the bare root and is no fallback for
    // unknown addresses.
    server.add_route("/", {"GET"}, [](Server&, SoupServerMessage* msg, GHashTable*) {
        soup_server_message_set_redirect(msg, SOUP_STATUS_FOUND, "/client_login.html");
    });
    server.add_route("/client_login.html", {"GET"}, login_page);
    server.add_route("/login", {"POST"}, login);
    server.add_route("/play", {"GET"}, [](Server&, SoupServerMessage* msg, GHashTable*) {
        respond_page(msg, "play.html");
    });
    server.add_route("/report.js", {"GET"}, [](Server&, SoupServerMessage* msg, GHashTable*) {
        respond_page(msg, "report.js");
    });
}

} // namespace veilpane::demo
