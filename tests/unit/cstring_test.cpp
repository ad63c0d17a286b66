// CString: the edges of Find, Left, Right and Format that the address helpers and
// titles lean on, and UTF-8 conversion.
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Turns numeric results into text, so that one table can hold the cases for Find beside those that
// return strings.
std::string N(int n) {
    return std::to_string(n);
}
std::string U(const CString& s) {
    return s.ToUtf8();
}

// The lambdas capture abc by reference, which works because the table is both built and run inside
// this test.
TEST(CString, EdgeCases) {
    const CString abc(u"abcabc");
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    };
    // Positions in "abcabc" run from 0 to 5, so "bc" searched from 2 skips the match at 1 and is
    // found at 4. A start equal to the length, 6, is a plain miss. The emoji takes two UTF-16
    // units, which puts the n after it at 2, not 1.
    const Case cases[] = {
        {"Find: first occurrence", [&] { return N(abc.Find(u"bc")); }, "1"},
        {"Find: from a start", [&] { return N(abc.Find(u"bc", 2)); }, "4"},
        {"Find: match ending at the end", [&] { return N(abc.Find(u"c", 5)); }, "5"},
        {"Find: start at the length", [&] { return N(abc.Find(u"c", 6)); }, "-1"},
        {"Find: start past the end", [&] { return N(abc.Find(u"a", 7)); }, "-1"},
        {"Find: negative start", [&] { return N(abc.Find(u"a", -1)); }, "-1"},
        {"Find: absent", [&] { return N(abc.Find(u"x")); }, "-1"},
        {"Find: longer than the text", [&] { return N(abc.Find(u"abcabca")); }, "-1"},
        {"Find: empty needle", [&] { return N(abc.Find(u"")); }, "0"},
        {"Find: character", [&] { return N(abc.Find(u'c', 3)); }, "5"},
        {"Find: in empty text", [&] { return N(CString().Find(u"a")); }, "-1"},
        {"Find: counts UTF-16 units", [&] { return N(CString(u"😀n").Find(u'n')); }, "2"},
        {"Left: part", [&] { return U(abc.Left(2)); }, "ab"},
        {"Left: more than all", [&] { return U(abc.Left(100)); }, "abcabc"},
        {"Left: zero", [&] { return U(abc.Left(0)); }, ""},
        {"Left: negative", [&] { return U(abc.Left(-3)); }, ""},
        {"Right: part", [&] { return U(abc.Right(2)); }, "bc"},
        {"Right: exactly all", [&] { return U(abc.Right(6)); }, "abcabc"},
        {"Right: more than all", [&] { return U(abc.Right(100)); }, "abcabc"},
        {"Right: zero", [&] { return U(abc.Right(0)); }, ""},
        {"Right: negative", [&] { return U(abc.Right(-1)); }, ""},
        {"Format: text and numbers",
         [] {
             // %s is given a CString object here, and a raw char16_t pointer in the next case.
             CString s;
             s.Format(u"%s-%d/%d", CString(u"Orlandel"), 42, -7);
             return U(s);
         },
         "Orlandel-42/-7"},
        {"Format: raw UTF-16 text and a percent sign",
         [] {
             CString s;
             s.Format(u"%s %d%%", u"关闭", 100);
             return U(s);
         },
         "关闭 100%"},
        {"Format: a lone percent at the end stays",
         [] {
             CString s;
             s.Format(u"50%");
             return U(s);
         },
         "50%"},
        {"Format: null text is empty",
         [] {
             CString s;
             // The cast gives the null the type of a text pointer, which a bare nullptr does not
             // have.
             s.Format(u"[%s]", static_cast<const char16_t*>(nullptr));
             return U(s);
         },
         "[]"},
        {"Format: replaces what was there",
         [] {
             CString s(u"old");
             s.Format(u"new");
             return U(s);
         },
         "new"},
        {"UTF-8 round trip", [] { return U(CString::FromUtf8("Orlandel · 关闭 😀")); },
         "Orlandel · 关闭 😀"},
        {"invalid UTF-8 gives empty text", [] { return U(CString::FromUtf8("a\xff")); }, ""},
    };
    // EXPECT lets the remaining cases run after a failure, and the name tells which one failed. In
    // the last case the byte 0xFF can never occur in UTF-8, and the valid "a" before it is dropped
    // too.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.name;
}

} // namespace
