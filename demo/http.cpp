/*
 * Wraps the libsoup calls the routes need, for sending answers and for reading what a request
 * carries. Every answer ends in respond, whether it comes from an embedded page or from a message
 * built on the spot. The readers return copies, so their results do not depend on the request's
 * own memory, and they use nullopt for a value that is absent.
 */
#include "http.h"

#include "pages.h"

namespace veilpane::demo {

void respond(SoupServerMessage* msg, guint status, std::string_view content_type,
             std::string_view body) {
    // libsoup wants a null-terminated type, which a string_view does not promise.
    std::string type(content_type);
    soup_server_message_set_status(msg, status, nullptr);
    // SOUP_MEMORY_COPY lets the caller's body go out of scope as soon as this returns.
    soup_server_message_set_response(msg, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void respond_message(SoupServerMessage* msg, guint status, std::string_view title,
                     std::string_view text) {
    // Title and text are escaped here, so callers pass them raw; escaping them earlier would show
    // the entities to the reader.
    std::string body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                       html_escape(title) + "</title></head><body><h1>" + html_escape(title) +
                       "</h1><p>" + html_escape(text) + "</p></body></html>\n";
    respond(msg, status, kHtml, body);
}

void respond_page(SoupServerMessage* msg, std::string_view name) {
    auto page = embedded_page(name);
    if (!page) {
        // Only reachable if a route names a file missing from the build.
        respond_message(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, "Missing page", name);
        return;
    }
    // Names with any other extension are sent as HTML, so a new file type needs its own branch
    // here.
    std::string_view type = kHtml;
    if (name.ends_with(".js")) {
        type = "text/javascript; charset=utf-8";
    } else if (name.ends_with(".png")) {
        type = "image/png";
    }
    respond(msg, SOUP_STATUS_OK, type, *page);
}

std::optional<std::string> query_value(GHashTable* query, const char* key) {
    // libsoup passes a null table when the URL has no query.
    if (!query) {
        return std::nullopt;
    }
    auto* value = static_cast<const char*>(g_hash_table_lookup(query, key));
    if (!value) {
        return std::nullopt;
    }
    return std::string(value);
}

std::string request_body(SoupServerMessage* msg) {
    GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty GBytes may give a null pointer, which std::string must not be handed.
    std::string body(data ? data : "", size);
    g_bytes_unref(bytes);
    return body;
}

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<std::string> request_cookie(SoupServerMessage* msg, const char* name) {
    // Several Cookie headers come back joined with ", ", so split on both.
    const char* header =
        soup_message_headers_get_list(soup_server_message_get_request_headers(msg), "Cookie");
    std::optional<std::string> value;
    std::string_view rest = header ? header : "";
    while (!rest.empty()) {
        size_t end = rest.find_first_of(";,");
        std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        size_t eq = pair.find('=');
        // The first match wins, and only the first '=' splits a pair: "sid=x=y; sid=z" gives "x=y"
        // for sid.
        if (!value && eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) {
            value = std::string(trim(pair.substr(eq + 1)));
        }
    }
    return value;
}

std::optional<unsigned long> parse_decimal(std::string_view text) {
    std::string digits(text);
    guint64 value = 0;
    GError* error = nullptr;
    // GLib refuses signs, spaces and empty text, so "12" gives 12 and "+12" gives nullopt. A value
    // above the limit is reported as out of bounds, which is told apart below: 9999999999999
    // becomes kDecimalLimit.
    if (g_ascii_string_to_unsigned(digits.c_str(), 10, 0, kDecimalLimit, &value, &error)) {
        return value;
    }
    bool huge = g_error_matches(error, G_NUMBER_PARSER_ERROR, G_NUMBER_PARSER_ERROR_OUT_OF_BOUNDS);
    g_error_free(error);
    if (huge) {
        return kDecimalLimit;
    }
    return std::nullopt;
}

} // namespace veilpane::demo
