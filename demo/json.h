// Just enough JSON for the demo platform: validating report bodies and
// writing the small documents the server answers with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veilpane::demo::json {

// A top-level object as (key, value) pairs in their original order. Each value is
// kept as compact JSON text, so it can be written back out unchanged.
using Members = std::vector<std::pair<std::string, std::string>>;

// Parses text that must be exactly one JSON object. Returns nullopt (and sets
// *error when given) for anything else: invalid syntax, invalid UTF-8, another
// top-level type, trailing garbage or nesting deeper than 64 levels. A repeated
// key keeps its first position and its last value.
std::optional<Members> parse_object(std::string_view text, std::string* error = nullptr);

// Sets key to value_json, replacing an existing member or appending a new one.
void set_member(Members& members, std::string_view key, std::string value_json);

const std::string* find_member(const Members& members, std::string_view key);

// Serialises the members back into a compact object.
std::string write_object(const Members& members);

// Quotes a UTF-8 string as a JSON string literal.
std::string quote(std::string_view text);

} // namespace veilpane::demo::json
