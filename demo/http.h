// Small helpers over libsoup's server message API shared by the route files.
#pragma once

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>

namespace veilpane::demo {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json";

void respond(SoupServerMessage* msg, guint status, std::string_view content_type,
             std::string_view body);

// A minimal HTML page for errors and other one-line answers.
void respond_message(SoupServerMessage* msg, guint status, std::string_view title,
                     std::string_view text);

// Serves a file from pages/ as-is, with a content type from its extension.
void respond_page(SoupServerMessage* msg, std::string_view name);

// The value of a query parameter, if present.
std::optional<std::string> query_value(GHashTable* query, const char* key);

// The complete request body (the server caps its size before it is read).
std::string request_body(SoupServerMessage* msg);

// The value of the named cookie sent with the request, if any.
std::optional<std::string> request_cookie(SoupServerMessage* msg, const char* name);

// Parses a number made only of decimal digits (nullopt for anything else).
// Huge values saturate at kDecimalLimit rather than failing, so callers can
// clamp or range-check them.
constexpr unsigned long kDecimalLimit = 1000000000000UL;
std::optional<unsigned long> parse_decimal(std::string_view text);

} // namespace veilpane::demo
