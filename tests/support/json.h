// What the demo platform answers, read with json-glib into a small tree.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vptest::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;

struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data = nullptr;

    bool IsString() const { return std::holds_alternative<std::string>(data); }
    bool IsNumber() const { return std::holds_alternative<double>(data); }
    bool IsArray() const { return std::holds_alternative<Array>(data); }
    bool IsObject() const { return std::holds_alternative<Object>(data); }
    const std::string& String() const { return std::get<std::string>(data); }
    double Number() const { return std::get<double>(data); }
    const Array& Items() const { return std::get<Array>(data); }
    const Object& Members() const { return std::get<Object>(data); }
    // The member of an object, or null when this is no object or has no such member.
    const Value* Find(const std::string& key) const;
    // Strings as they are, numbers without a trailing ".0", true/false, null.
    std::string Text() const;
};

// Nothing for anything that is not one whole JSON value.
std::optional<Value> Parse(std::string_view text);

// How many objects of the array have every one of these members with this text.
int CountMatching(const Value& array, const std::map<std::string, std::string>& members);

} // namespace vptest::json
