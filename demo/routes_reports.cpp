/*
 * Exposes the report store and the request counters over HTTP: reports are posted one at a time,
 * and both stores can be read back as JSON or cleared together.
 */
#include "http.h"
#include "routes.h"
#include "server.h"

#include <string>

namespace veilpane::demo {
namespace {

// Pages always name themselves; the Referer only fills in for hand-made reports.
std::string referring_path(SoupServerMessage* msg) {
    const char* referer =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Referer");
    if (!referer) {
        return "";
    }
    // Only an absolute address parses. The query is kept apart from the path, so a Referer ending
    // in /play?username=ann gives /play; a missing or unparsable one gives an empty page name.
    GUri* uri = g_uri_parse(referer, G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return "";
    }
    // The path belongs to uri, so it is copied before uri is released.
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    return path;
}

void post_report(Server& server, SoupServerMessage* msg, GHashTable*) {
    std::string error;
    // add() takes views of these two results, which live until the call returns.
    if (!server.reports().add(request_body(msg), referring_path(msg), &error)) {
        respond(msg, SOUP_STATUS_BAD_REQUEST, "text/plain; charset=utf-8",
                "Report must be a JSON object: " + error + "\n");
        return;
    }
    soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
}

} // namespace

void add_report_routes(Server& server) {
    server.add_route("/report", {"POST"}, post_report);
    server.add_route("/reports", {"GET"}, [](Server& s, SoupServerMessage* msg, GHashTable*) {
        respond(msg, SOUP_STATUS_OK, kJson, s.reports().to_json());
    });
    server.add_route("/reports/clear", {"POST"},
                     [](Server& s, SoupServerMessage* msg, GHashTable*) {
                         s.reports().clear();
                         s.stats().clear();
                         soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
                     });
    // dispatch() counts a GET before it calls the handler, so this request is counted before the
    // counters are read.
    server.add_route("/stats", {"GET"}, [](Server& s, SoupServerMessage* msg, GHashTable*) {
        respond(msg, SOUP_STATUS_OK, kJson, s.stats().to_json());
    });
}

} // namespace veilpane::demo
