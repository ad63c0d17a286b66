#include "platform/cstring.h"

#include <glib.h>

CString CString::FromUtf8(std::string_view utf8) {
    glong written = 0;
    gunichar2* text = g_utf8_to_utf16(utf8.data(), glong(utf8.size()), nullptr, &written, nullptr);
    if (!text)
        return CString();
    CString result(std::u16string(reinterpret_cast<char16_t*>(text), size_t(written)));
    g_free(text);
    return result;
}

std::string CString::ToUtf8() const {
    glong written = 0;
    gchar* text = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(m_text.data()),
                                  glong(m_text.size()), nullptr, &written, nullptr);
    if (!text)
        return std::string();
    std::string result(text, size_t(written));
    g_free(text);
    return result;
}

int CString::Find(const char16_t* sub, int start) const {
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
    if (size_t(count) >= m_text.size())
        return *this;
    return CString(m_text.substr(m_text.size() - size_t(count)));
}

void CString::FormatArgs(const char16_t* format, const Arg* args, int count) {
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
