// Report bodies through json-glib. It reads more than JSON (leading zeros, text after
// the value, control characters in strings, any depth) and turns a lone surrogate
// escape into bytes that are not UTF-8, so the rules are checked before it reads.
#pragma once

#include <json-glib/json-glib.h>

#include <string>
#include <string_view>

namespace veilpane::demo {

// The object of a body that is exactly one JSON object of UTF-8 text, nested at most
// 64 levels below it, with numbers json-glib reads and writes back as JSON: integers
// within 64 bits, and others finite and not written with an exponent but no point. A
// lone UTF-16 surrogate (JSON.stringify writes them for a broken string) reads as
// U+FFFD; a repeated key keeps its first place and its last value. nullptr, with the
// reason in *error, for anything else.
JsonObject* parse_report(std::string_view body, std::string* error);

// Compact JSON text of a value.
std::string write_json(JsonNode* node);

} // namespace veilpane::demo
