/*
 * Reads a JSON object into an ordered list of keys and compact value texts, and writes such a list
 * back out. parse_object checks the encoding and then runs a parser that makes one pass over the
 * text, appending each nested value to an output string as it recognises it. Keys are stored
 * decoded and quoted again on writing, while values stay JSON text throughout. Whatever is put
 * into a member by hand must therefore already be valid JSON.
 */
#include "json.h"

#include <glib.h>

namespace veilpane::demo::json {
namespace {

// Bounds the recursion between value_text and container, so deeply nested input cannot exhaust the
// stack.
constexpr int kMaxDepth = 64;

void append_utf8(std::string& out, gunichar c) {
    // g_unichar_to_utf8 may write up to 6 bytes and adds no terminator, so the returned length is
    // what counts.
    char buf[6];
    int n = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<size_t>(n));
}

// Recursive-descent parser that re-emits every value in compact form as it
// goes, so the stored copy never carries the sender's whitespace.
class Parser {
public:
    // Only a view is kept, so the text must outlive the parser.
    explicit Parser(std::string_view text) : text_(text) {}

    // Handles the outermost object separately from container, because its members go into a list
    // and not into one string. Its values start at depth 1.
    std::optional<Members> object_document() {
        skip_ws();
        if (!peek('{')) {
            return fail("expected a JSON object");
        }
        ++pos_;
        Members members;
        skip_ws();
        if (peek('}')) {
            ++pos_;
        } else {
            for (;;) {
                skip_ws();
                std::string key;
                if (!peek('"') || !string_value(key, nullptr)) {
                    return fail(error_.empty() ? "expected a string key" : error_);
                }
                skip_ws();
                if (!peek(':')) {
                    return fail("expected ':'");
                }
                ++pos_;
                std::string value;
                if (!value_text(value, 1)) {
                    return fail(error_);
                }
                // Going through set_member makes a repeated key overwrite in place:
                // {"a":1,"b":2,"a":3} gives a as 3, then b as 2.
                set_member(members, key, std::move(value));
                skip_ws();
                if (peek(',')) {
                    ++pos_;
                    continue;
                }
                if (peek('}')) {
                    ++pos_;
                    break;
                }
                return fail("expected ',' or '}'");
            }
        }
        skip_ws();
        if (pos_ != text_.size()) {
            return fail("unexpected data after the object");
        }
        return members;
    }

    const std::string& error() const { return error_; }

private:
    // Replaces the stored message, so callers that want to keep an inner one pass error_ back in.
    std::optional<Members> fail(std::string message) {
        error_ = std::move(message);
        return std::nullopt;
    }

    // Keeps the first message, which comes from the innermost check and is the most exact; callers
    // further out may report their own without hiding it.
    bool error(const char* message) {
        if (error_.empty()) {
            error_ = message;
        }
        return false;
    }

    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    void skip_ws() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool literal(std::string_view word, std::string& out) {
        // What follows the word is not looked at: in "truex" the x is left for the caller, which
        // finds neither a comma nor a closing bracket and fails.
        if (text_.substr(pos_, word.size()) != word) {
            return error("invalid literal");
        }
        pos_ += word.size();
        out += word;
        return true;
    }

    // Appends one value to out in compact form. The depth test comes before anything is read, so
    // an empty array at depth 64 passes, but a value inside it would be at depth 65 and fails.
    bool value_text(std::string& out, int depth) {
        if (depth > kMaxDepth) {
            return error("nesting too deep");
        }
        skip_ws();
        if (pos_ >= text_.size()) {
            return error("unexpected end of input");
        }
        switch (text_[pos_]) {
        case '{':
            return container(out, depth, '}', true);
        case '[':
            return container(out, depth, ']', false);
        case '"': {
            // Only the quoted copy in out is wanted here; the decoded text is dropped.
            std::string decoded;
            return string_value(decoded, &out);
        }
        case 't':
            return literal("true", out);
        case 'f':
            return literal("false", out);
        case 'n':
            return literal("null", out);
        default:
            // Any other character ends up here too, and number rejects it as an invalid value.
            return number(out);
        }
    }

    // Expects pos_ on the opening bracket. Brackets, commas and colons are copied and the space
    // between them is skipped, so [1, 2] becomes [1,2].
    bool container(std::string& out, int depth, char close, bool keyed) {
        out += text_[pos_++];
        skip_ws();
        if (peek(close)) {
            out += text_[pos_++];
            return true;
        }
        for (;;) {
            if (keyed) {
                skip_ws();
                std::string key;
                if (!peek('"') || !string_value(key, &out)) {
                    return error("expected a string key");
                }
                skip_ws();
                if (!peek(':')) {
                    return error("expected ':'");
                }
                out += text_[pos_++];
            }
            if (!value_text(out, depth + 1)) {
                return false;
            }
            skip_ws();
            if (peek(',')) {
                out += text_[pos_++];
                // A key or value must follow the comma, so a trailing one as in [1,] fails on the
                // next round.
                continue;
            }
            if (peek(close)) {
                out += text_[pos_++];
                return true;
            }
            return error("expected ',' or a closing bracket");
        }
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& value) {
        // Subtracting is sound because pos_ never passes the end of the text.
        if (text_.size() - pos_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hex_digit(text_[pos_ + i]);
            if (d < 0) {
                return false;
            }
            // For "00e9" the value goes 0, 0, 14, then 14 * 16 + 9 = 233. pos_ moves only once all
            // four digits have proved valid.
            value = value * 16 + static_cast<unsigned>(d);
        }
        pos_ += 4;
        return true;
    }

    // Decodes a string literal into `decoded`; when `compact` is given the
    // literal is also appended to it in canonical quoted form.
    bool string_value(std::string& decoded, std::string* compact) {
        ++pos_; // opening quote
        for (;;) {
            if (pos_ >= text_.size()) {
                return error("unterminated string");
            }
            char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                break;
            }
            // Without the cast, bytes of multi-byte characters would be negative where char is
            // signed and would count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return error("control character in string");
            }
            if (c != '\\') {
                decoded += c;
                ++pos_;
                continue;
            }
            ++pos_;
            if (pos_ >= text_.size()) {
                return error("unterminated string");
            }
            char e = text_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                decoded += e;
                break;
            case 'b':
                decoded += '\b';
                break;
            case 'f':
                decoded += '\f';
                break;
            case 'n':
                decoded += '\n';
                break;
            case 'r':
                decoded += '\r';
                break;
            case 't':
                decoded += '\t';
                break;
            case 'u': {
                unsigned unit = 0;
                if (!hex4(unit)) {
                    return error("invalid \\u escape");
                }
                gunichar cp = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    unsigned low = 0;
                    size_t save = pos_;
                    if (text_.substr(pos_, 2) == "\\u" && (pos_ += 2, hex4(low)) && low >= 0xDC00 &&
                        low <= 0xDFFF) {
                        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        pos_ = save;
                        cp = 0xFFFD; // lone surrogate: JSON.stringify may emit these
                    }
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                append_utf8(decoded, cp);
                break;
            }
            default:
                return error("invalid escape");
            }
        }
        if (compact) {
            *compact += quote(decoded);
        }
        return true;
    }

    bool digits(std::string& out) {
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            out += text_[pos_++];
        }
        return pos_ > start;
    }

    // Copies the number as written and never converts it, so no precision is lost.
    bool number(std::string& out) {
        if (peek('-')) {
            out += text_[pos_++];
        }
        // Nothing may follow a leading zero but a point or an exponent: in 012 the 12 is left over
        // and the caller rejects it.
        if (peek('0')) {
            out += text_[pos_++];
        } else if (!digits(out)) {
            return error("invalid value");
        }
        if (peek('.')) {
            out += text_[pos_++];
            if (!digits(out)) {
                return error("invalid number");
            }
        }
        if (peek('e') || peek('E')) {
            out += text_[pos_++];
            if (peek('+') || peek('-')) {
                out += text_[pos_++];
            }
            if (!digits(out)) {
                return error("invalid number");
            }
        }
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

} // namespace

std::optional<Members> parse_object(std::string_view text, std::string* error) {
    // Checked up front because the parser copies bytes above 0x7F without looking at them.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        if (error) {
            *error = "body is not valid UTF-8";
        }
        return std::nullopt;
    }
    Parser parser(text);
    auto members = parser.object_document();
    if (!members && error) {
        *error = parser.error();
    }
    return members;
}

// value_json is stored unchecked and later written verbatim, so a string must go through quote
// first.
void set_member(Members& members, std::string_view key, std::string value_json) {
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value_json);
            return;
        }
    }
    members.emplace_back(std::string(key), std::move(value_json));
}

// The pointer leads into members and is good only until that list is changed or destroyed.
const std::string* find_member(const Members& members, std::string_view key) {
    for (const auto& member : members) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

std::string write_object(const Members& members) {
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += quote(members[i].first);
        out += ':';
        out += members[i].second;
    }
    out += '}';
    return out;
}

// Escapes what JSON requires and passes all other bytes through, so UTF-8 input stays UTF-8.
std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                g_snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace veilpane::demo::json
