#include "support/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vptest::json {
namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<Value> Document() {
        auto value = ParseValue(0);
        SkipSpace();
        if (!value || m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 64;

    void SkipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }

    bool Take(char c) {
        SkipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool TakeWord(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    std::optional<Value> ParseValue(int depth) {
        if (depth > kMaxDepth)
            return std::nullopt;
        SkipSpace();
        if (m_at >= m_text.size())
            return std::nullopt;
        char c = m_text[m_at];
        if (c == '{')
            return ParseObject(depth);
        if (c == '[')
            return ParseArray(depth);
        if (c == '"') {
            auto s = ParseString();
            return s ? std::optional<Value>(Value{*s}) : std::nullopt;
        }
        if (TakeWord("true"))
            return Value{true};
        if (TakeWord("false"))
            return Value{false};
        if (TakeWord("null"))
            return Value{nullptr};
        return ParseNumber();
    }

    std::optional<Value> ParseNumber() {
        size_t start = m_at;
        while (m_at < m_text.size() &&
               std::string_view("+-0123456789.eE").find(m_text[m_at]) != std::string_view::npos)
            ++m_at;
        std::string number(m_text.substr(start, m_at - start));
        if (number.empty())
            return std::nullopt;
        char* end = nullptr;
        double value = std::strtod(number.c_str(), &end);
        if (*end != '\0')
            return std::nullopt;
        return Value{value};
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    std::optional<unsigned> Hex4() {
        if (m_at + 4 > m_text.size())
            return std::nullopt;
        std::string digits(m_text.substr(m_at, 4));
        char* end = nullptr;
        unsigned long value = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0')
            return std::nullopt;
        m_at += 4;
        return unsigned(value);
    }

    std::optional<std::string> ParseString() {
        if (!Take('"'))
            return std::nullopt;
        std::string out;
        while (m_at < m_text.size()) {
            char c = m_text[m_at++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            char e = m_text[m_at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = Hex4();
                if (!code)
                    return std::nullopt;
                // A surrogate pair is one character.
                if (*code >= 0xD800 && *code < 0xDC00 && TakeWord("\\u")) {
                    auto low = Hex4();
                    if (!low || *low < 0xDC00 || *low >= 0xE000)
                        return std::nullopt;
                    *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                }
                AppendUtf8(out, *code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<Value> ParseArray(int depth) {
        Take('[');
        Array items;
        if (Take(']'))
            return Value{std::move(items)};
        do {
            auto item = ParseValue(depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        } while (Take(','));
        if (!Take(']'))
            return std::nullopt;
        return Value{std::move(items)};
    }

    std::optional<Value> ParseObject(int depth) {
        Take('{');
        Object members;
        if (Take('}'))
            return Value{std::move(members)};
        do {
            SkipSpace();
            auto key = ParseString();
            if (!key || !Take(':'))
                return std::nullopt;
            auto value = ParseValue(depth + 1);
            if (!value)
                return std::nullopt;
            members[*key] = std::move(*value);
        } while (Take(','));
        if (!Take('}'))
            return std::nullopt;
        return Value{std::move(members)};
    }

    std::string_view m_text;
    size_t m_at = 0;
};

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
    return Parser(text).Document();
}

int CountMatching(const Value& array, const std::map<std::string, std::string>& members) {
    if (!array.IsArray())
        return 0;
    int count = 0;
    for (const Value& item : array.Items()) {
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
