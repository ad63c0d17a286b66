// The program's text type, and its conversion between UTF-8 and UTF-16.
#include "platform/cstring.h"

namespace {

// U+FFFD, the replacement character; it lies below 0x10000, so it fits one UTF-16 unit and the
// cast in FromUtf8 loses nothing.
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
        return;
    }
    // Taking off 0x10000 leaves 20 bits, ten for each surrogate. U+1F600 leaves 0xF600: the upper
    // ten bits are 0x3D and give 0xD83D, the lower ten are 0x200 and give 0xDE00.
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
}

// Expects a code point that is no surrogate; ToUtf8 replaces lone ones first. U+20AC takes the
// three-byte branch and comes out as E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

// Each ill-formed part (a stray byte, an overlong form, an encoded surrogate, a value
// past U+10FFFF, a sequence cut short) becomes one U+FFFD, as browsers decode: one bad
// byte in a setting must not lose the whole text.
CString CString::FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i++]);
        if (lead < 0x80) {
            out += char16_t(lead);
            continue;
        }
        int more = 0;
        char32_t c = 0;
        // The range the first continuation byte must fall in rules out overlong forms,
        // surrogates and values past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 could only start overlong forms, so they fall through to the replacement
        // below, with stray continuation bytes and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            c = lead & 0x0F;
            // After E0, a byte under A0 would spell a value below 0x800; after ED, one over 9F
            // would spell a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            c = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            out += char16_t(kReplacement);
            continue;
        }
        // A byte that does not fit is left unread and starts the next round as a lead: E2 82 41
        // becomes U+FFFD and then "A".
        for (; more > 0 && i < utf8.size(); --more, ++i) {
            auto next = static_cast<unsigned char>(utf8[i]);
            if (next < low || next > high)
                break;
            c = (c << 6) | (next & 0x3F);
            // Only the first continuation byte has the narrowed range.
            low = 0x80;
            high = 0xBF;
        }
        AppendUtf16(out, more == 0 ? c : kReplacement);
    }
    return CString(std::move(out));
}

// A surrogate without its other half becomes U+FFFD.
std::string CString::ToUtf8() const {
    std::string out;
    out.reserve(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i) {
        char32_t c = m_text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 &&
            m_text[i + 1] <= 0xDFFF) {
            // The reverse of AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (m_text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

int CString::Find(const char16_t* sub, int start) const {
    // A start equal to the length is allowed and leaves just the empty tail to search.
    if (start < 0 || size_t(start) > m_text.size())
        return -1;
    size_t at = m_text.find(sub, size_t(start));
    return at == std::u16string::npos ? -1 : int(at);
}

int CString::Find(char16_t ch, int start) const {
    const char16_t text[] = {ch, 0};
    return Find(text, start);
}

CString CString::Left(int count) const {
    if (count <= 0)
        return CString();
    return CString(m_text.substr(0, size_t(count)));
}

CString CString::Right(int count) const {
    if (count <= 0)
        return CString();
    // Must come before the subtraction below, which would wrap around for a count above the
    // length. Left needs no such test, since substr cuts an excessive count itself.
    if (size_t(count) >= m_text.size())
        return *this;
    return CString(m_text.substr(m_text.size() - size_t(count)));
}

// Placeholders take the arguments in order. One with no argument left, or with an unknown letter,
// adds nothing, while a lone % at the end is kept. A number under %s gives empty text, and a text
// under %d gives 0.
void CString::FormatArgs(const char16_t* format, const Arg* args, int count) {
    // Built apart from m_text, because an argument may point into this very string, as in
    // s.Format(u"%s!", s).
    std::u16string out;
    int next = 0;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        if (*p == u'%') {
            out += u'%';
        } else if (next < count && *p == u's') {
            const Arg& arg = args[next++];
            out += arg.text ? arg.text : u"";
        } else if (next < count && *p == u'd') {
            const Arg& arg = args[next++];
            for (char c : std::to_string(arg.text ? 0 : arg.number))
                out += char16_t(c);
        }
    }
    m_text = std::move(out);
}
