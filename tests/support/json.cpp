/*
 * Parses JSON text into a tree of plain values and answers simple questions about it. Parse lets
 * json-glib read the text and FromNode copies the result, so a Value outlives the parser.
 * CountMatching looks members up with Find and compares them through Text, whatever their JSON
 * type.
 */
#include "support/json.h"

#include <json-glib/json-glib.h>

#include <cmath>
#include <cstdio>

namespace vptest::json {
namespace {

Value FromNode(JsonNode* node) {
    switch (json_node_get_node_type(node)) {
    case JSON_NODE_OBJECT: {
        Object members;
        JsonObjectIter it;
        const char* name = nullptr;
        JsonNode* member = nullptr;
        json_object_iter_init(&it, json_node_get_object(node));
        while (json_object_iter_next(&it, &name, &member))
            members[name] = FromNode(member);
        return Value{std::move(members)};
    }
    case JSON_NODE_ARRAY: {
        Array items;
        JsonArray* array = json_node_get_array(node);
        for (guint i = 0; i < json_array_get_length(array); ++i)
            items.push_back(FromNode(json_array_get_element(array, i)));
        return Value{std::move(items)};
    }
    case JSON_NODE_VALUE:
        switch (json_node_get_value_type(node)) {
        case G_TYPE_STRING:
            return Value{std::string(json_node_get_string(node))};
        case G_TYPE_BOOLEAN:
            return Value{bool(json_node_get_boolean(node))};
        default:
            // Integers and fractions both end up as double, so whole numbers are exact only up to
            // 2^53.
            return Value{json_node_get_double(node)};
        }
    case JSON_NODE_NULL:
        break;
    }
    return Value{};
}

} // namespace

const Value* Value::Find(const std::string& key) const {
    if (!IsObject())
        return nullptr;
    auto it = Members().find(key);
    return it == Members().end() ? nullptr : &it->second;
}

std::string Value::Text() const {
    if (IsString())
        return String();
    if (IsNumber()) {
        double n = Number();
        char text[32];
        // 3.0 gives "3" and 0.1 gives "0.10000000000000001". The limit keeps the plain form to 15
        // digits, well within the buffer.
        if (n == std::floor(n) && std::abs(n) < 1e15)
            std::snprintf(text, sizeof text, "%.0f", n);
        else
            std::snprintf(text, sizeof text, "%.17g", n);
        return text;
    }
    if (auto* b = std::get_if<bool>(&data))
        return *b ? "true" : "false";
    if (std::holds_alternative<std::nullptr_t>(data))
        return "null";
    return IsArray() ? "[...]" : "{...}";
}

std::optional<Value> Parse(std::string_view text) {
    JsonParser* parser = json_parser_new_immutable();
    std::optional<Value> value;
    if (json_parser_load_from_data(parser, text.data(), gssize(text.size()), nullptr) &&
        json_parser_get_root(parser))
        value = FromNode(json_parser_get_root(parser));
    // The root node belongs to the parser, so it has to be copied before this.
    g_object_unref(parser);
    return value;
}

int CountMatching(const Value& array, const std::map<std::string, std::string>& members) {
    if (!array.IsArray())
        return 0;
    int count = 0;
    for (const Value& item : array.Items()) {
        // The number 1 and the string "1" both match the text "1". An item that is no object fails
        // any member asked for, but with no members given every item counts.
        bool all = true;
        for (const auto& [key, text] : members) {
            const Value* member = item.Find(key);
            all = all && member && member->Text() == text;
        }
        count += all ? 1 : 0;
    }
    return count;
}

} // namespace vptest::json
