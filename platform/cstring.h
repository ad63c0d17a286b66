// The program's text type: UTF-16, as the browser and window texts are.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char16_t* text) : m_text(text ? text : u"") {}
    CString(std::u16string text) : m_text(std::move(text)) {}

    static CString FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    int GetLength() const { return int(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    // Index of the first occurrence at or after start, or -1.
    int Find(const char16_t* sub, int start = 0) const;
    int Find(char16_t ch, int start = 0) const;

    // The first (or last) count characters; all of them when count exceeds the length.
    CString Left(int count) const;
    CString Right(int count) const;

    // Supports %s (a CString or UTF-16 text), %d and %%.
    template <typename... Args> void Format(const char16_t* format, const Args&... args) {
        const Arg list[] = {Arg(args)..., Arg(0)};
        FormatArgs(format, list, sizeof...(Args));
    }

    operator const char16_t*() const { return m_text.c_str(); }
    const std::u16string& Str() const { return m_text; }
    bool operator==(const CString& other) const = default;
    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }

private:
    struct Arg {
        Arg(const CString& s) : text(s.m_text.c_str()) {}
        Arg(const char16_t* s) : text(s ? s : u"") {}
        Arg(int n) : number(n) {}
        const char16_t* text = nullptr;
        long long number = 0;
    };
    void FormatArgs(const char16_t* format, const Arg* args, int count);

    std::u16string m_text;
};
