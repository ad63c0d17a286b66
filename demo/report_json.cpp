/*
 * Turns a request body into a json-glib object and writes nodes back as text. parse_report lets
 * the body through three stages: a UTF-8 check, a strict grammar pass that builds a cleaned copy,
 * and json-glib, which is given only that copy. The grammar pass also refuses numbers that could
 * not be stored or written back as JSON, so such a body fails on arrival and not when it is
 * written out.
 */
#include "report_json.h"

#include <cmath>

namespace veilpane::demo {
namespace {

constexpr int kMaxDepth = 64;

// Checks the grammar of JSON as it copies the text, writing \ufffd in place of a lone
// surrogate escape. Each check returns false with error_ set.
class Conformer {
public:
    // Holds only a view; the body must outlive this object.
    explicit Conformer(std::string_view text) : text_(text) {}

    bool object_document() {
        skip_space();
        if (!peek('{'))
            return fail("expected a JSON object");
        // The outer object is at depth 0 and its members at depth 1, so values may sit up to 64
        // levels below it.
        if (!container(0))
            return false;
        skip_space();
        return at_ == text_.size() || fail("unexpected data after the object");
    }

    const std::string& text() const { return out_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* message) {
        // The first message stays, so the exact reason from string or value is not replaced by the
        // broader one its caller reports.
        if (error_.empty())
            error_ = message;
        return false;
    }

    bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

    // Needs at_ to be inside the text; callers establish that with peek or a bounds test.
    void take() { out_ += text_[at_++]; }

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool value(int depth) {
        if (depth > kMaxDepth)
            return fail("nesting too deep");
        skip_space();
        if (peek('{') || peek('['))
            return container(depth);
        if (peek('"'))
            return string();
        for (std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(at_, word.size()) == word) {
                out_ += word;
                at_ += word.size();
                return true;
            }
        }
        // Anything not recognised above is tried as a number, which gives "invalid value" for
        // stray characters.
        return number();
    }

    // An object or an array whose members are at depth + 1.
    bool container(int depth) {
        bool keyed = peek('{');
        char close = keyed ? '}' : ']';
        take();
        skip_space();
        if (peek(close)) {
            take();
            return true;
        }
        for (;;) {
            if (keyed) {
                skip_space();
                if (!peek('"') || !string())
                    return fail("expected a string key");
                skip_space();
                if (!peek(':'))
                    return fail("expected ':'");
                take();
            }
            if (!value(depth + 1))
                return false;
            skip_space();
            if (peek(',')) {
                take();
                continue;
            }
            if (peek(close)) {
                take();
                return true;
            }
            return fail("expected ',' or a closing bracket");
        }
    }

    // The four hex digits at at_ + 2 when text_ has a \u escape at at_.
    int escape_unit(size_t at) const {
        // substr throws if at lies beyond the end of the text, so callers pass a position no
        // further than the end.
        if (text_.substr(at, 2) != "\\u" || text_.size() - at < 6)
            return -1;
        int unit = 0;
        for (char c : text_.substr(at + 2, 4)) {
            int digit = g_ascii_xdigit_value(c);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // Checks a string while copying it, leaving valid escapes as they were spelled.
    bool string() {
        take();
        for (;;) {
            if (at_ >= text_.size())
                return fail("unterminated string");
            char c = text_[at_];
            if (c == '"') {
                take();
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in string");
            if (c != '\\') {
                take();
                continue;
            }
            if (at_ + 1 >= text_.size())
                return fail("unterminated string");
            char e = text_[at_ + 1];
            if (e != 'u') {
                if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos)
                    return fail("invalid escape");
                // Copies the backslash and its letter together, so an escaped quote is not taken
                // for the end of the string.
                take();
                take();
                continue;
            }
            int unit = escape_unit(at_);
            if (unit < 0)
                return fail("invalid \\u escape");
            // The first escape was complete, so at_ + 6 is at most the text's length. With no
            // escape there the result is -1, which fails the range test below.
            int low = escape_unit(at_ + 6);
            bool high = unit >= 0xD800 && unit <= 0xDBFF;
            if (high && low >= 0xDC00 && low <= 0xDFFF) {
                out_ += text_.substr(at_, 12);
                at_ += 12;
            } else {
                out_ += unit >= 0xD800 && unit <= 0xDFFF ? "\\ufffd" : text_.substr(at_, 6);
                at_ += 6;
            }
        }
    }

    // Moves at_ without copying; number appends the whole literal once it has passed every check.
    bool digits() {
        size_t start = at_;
        while (at_ < text_.size() && g_ascii_isdigit(text_[at_]))
            ++at_;
        return at_ > start;
    }

    bool number() {
        size_t start = at_;
        if (peek('-'))
            ++at_;
        if (peek('0'))
            ++at_;
        else if (!digits())
            return fail("invalid value");
        // A point or an exponent makes the literal a double, so 1e3 is checked as one although its
        // value is whole.
        bool integer = true;
        if (peek('.')) {
            ++at_;
            integer = false;
            if (!digits())
                return fail("invalid number");
        }
        if (peek('e') || peek('E')) {
            ++at_;
            integer = false;
            if (peek('+') || peek('-'))
                ++at_;
            if (!digits())
                return fail("invalid number");
        }
        std::string literal(text_.substr(start, at_ - start));
        // Integers must fit 64 signed bits: 9223372036854775807 is kept and 9223372036854775808 is
        // refused.
        bool kept = integer ? g_ascii_string_to_signed(literal.c_str(), 10, G_MININT64, G_MAXINT64,
                                                       nullptr, nullptr)
                            : writable(g_ascii_strtod(literal.c_str(), nullptr));
        if (!kept)
            return fail("number out of range");
        out_ += literal;
        return true;
    }

    // json-glib writes a double as "%.17g" and adds ".0" when that has no point: 1e22
    // would come out as 1e+22.0, which is no JSON.
    static bool writable(double value) {
        char text[G_ASCII_DTOSTR_BUF_SIZE];
        g_ascii_formatd(text, sizeof text, "%.17g", value);
        std::string_view written = text;
        // 1e3 is written as 1000 and 1.5e22 as 1.5e+22, and both pass; 1e22 has an exponent but no
        // point and fails. 1e400 overflows to infinity, whose text "inf" has neither, hence the
        // separate test.
        return std::isfinite(value) && (written.find('.') != std::string_view::npos ||
                                        written.find('e') == std::string_view::npos);
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string out_;
    std::string error_;
};

} // namespace

// Returns a reference the caller must release with json_object_unref, or null with *error set.
// error is written without a test, so it must not be null.
JsonObject* parse_report(std::string_view body, std::string* error) {
    if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
        *error = "body is not valid UTF-8";
        return nullptr;
    }
    Conformer conformer(body);
    if (!conformer.object_document()) {
        *error = conformer.error();
        return nullptr;
    }
    JsonParser* parser = json_parser_new();
    GError* gerror = nullptr;
    JsonObject* object = nullptr;
    if (json_parser_load_from_data(parser, conformer.text().data(),
                                   static_cast<gssize>(conformer.text().size()), &gerror)) {
        // The root belongs to the parser, so the object needs its own reference before the parser
        // is released. The grammar pass has already made sure that the root is an object.
        object = json_object_ref(json_node_get_object(json_parser_get_root(parser)));
    } else {
        *error = gerror->message;
        g_error_free(gerror);
    }
    g_object_unref(parser);
    return object;
}

std::string write_json(JsonNode* node) {
    // FALSE asks for compact output; the text is newly allocated and has to be freed after
    // copying.
    gchar* text = json_to_string(node, FALSE);
    std::string out = text;
    g_free(text);
    return out;
}

} // namespace veilpane::demo
