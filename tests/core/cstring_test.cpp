// CString: the edges of Find, Left, Right and Format that the address helpers and
// titles lean on, and UTF-8 conversion, which must never lose a whole text to one bad
// part: settings files, page titles and addresses come from outside.
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// N and U bring numbers and CStrings to std::string, so one table can hold results of both kinds.
std::string N(int n) {
    return std::to_string(n);
}
std::string U(const CString& s) {
    return s.ToUtf8();
}

TEST(CString, EdgeCases) {
    const CString abc(u"abcabc");
    // The call is kept as a function and runs in the loop below, where a wrong result is reported
    // under the case's name.
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    };
    // In "abcabc" the text "bc" stands at 1 and 4, so a search from 2 must skip the first and give
    // 4. Positions stay relative to the whole text, not to the start. The emoji takes two UTF-16
    // units, which puts the n after it at 2. Counts below zero give an empty text, and counts past
    // the length give all of it.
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.name;
}

// A sequence that begins well but is cut short gives one U+FFFD for all its bytes. A byte that
// can't continue what came before is judged afresh, as a possible start of its own.
TEST(CString, Utf8BecomesUtf16WithEachIllFormedPartReplaced) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // E5 85 before x is a good start cut short, so it gives one replacement. E0 80 AF gives three,
    // because 80 may not follow E0 and neither 80 nor AF can start a character. The overlong row
    // therefore gives 2 + 3 + 4 = 9. The NUL row passes its length, since a plain literal would
    // end at the NUL. The literal ending in F5 is split because the b would otherwise be read as
    // another hex digit.
    const Case cases[] = {
        {"empty", "", u""},
        {"one of each length", "a\xc3\xa9\xe5\x85\xb3\xf0\x9f\x98\x80", u"aé关😀"},
        {"the edges of each length",
         "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010ffff"},
        {"a NUL is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"bytes that never start a character",
         "a\xff\xfe\xc0\xc1\xf5"
         "b",
         u"a\ufffd\ufffd\ufffd\ufffd\ufffdb"},
        {"a stray continuation byte", "\x80x\xbf", u"\ufffdx\ufffd"},
        {"overlong forms of / and of U+0800", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf",
         u"\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd"},
        {"encoded surrogate halves", "\xed\xa0\xbd\xed\xb8\x80",
         u"\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
        {"a character cut short is one replacement", "\xe5\x85x\xf0\x9f\x98", u"\ufffdx\ufffd"},
        {"cut short by another character", "\xe5\xe5\x85\xb3", u"\ufffd关"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(CString::FromUtf8(c.utf8).Str() == c.utf16) << c.name;
}

// Each surrogate without its partner becomes EF BF BD, the UTF-8 form of U+FFFD, and the units
// around it are kept.
TEST(CString, Utf16BecomesUtf8WithLoneSurrogatesReplaced) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    // In the last row the first D83D has no low half after it and is replaced, while the second
    // pairs with DE00 and gives the four bytes of U+1F600. A converter that skipped the unit after
    // a lone high half would lose that pair.
    const Case cases[] = {
        {"empty", u"", ""},
        {"beyond the basic plane", u"😀", "\xf0\x9f\x98\x80"},
        {"a high half at the end", u"a\xd83d", "a\xef\xbf\xbd"},
        {"a high half before another character", u"\xd83dx", "\xef\xbf\xbdx"},
        {"a low half alone", u"\xde00", "\xef\xbf\xbd"},
        {"halves in the wrong order", u"\xde00\xd83d", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"two high halves, then a pair", u"\xd83d\xd83d\xde00", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.utf16).ToUtf8(), c.utf8) << c.name;
}

// Every character there is survives the way there and back.
TEST(CString, EveryCharacterRoundTrips) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogate values are not characters and would come back as U+FFFD, so they are left out.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::u16string utf16;
        if (c < 0x10000) {
            utf16 = std::u16string(1, char16_t(c));
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D, and its low ten
            // bits, 0x200, give DE00.
            utf16 += char16_t(0xD800 + ((c - 0x10000) >> 10));
            utf16 += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        std::string utf8 = CString(utf16).ToUtf8();
        // The length changes at U+0080, U+0800 and U+10000. Checking it catches an overlong form
        // that a lenient decoder would still read back correctly.
        size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // ASSERT stops at the first bad character, so a broad failure doesn't print a message for
        // each of over a million values.
        ASSERT_EQ(utf8.size(), length) << std::hex << unsigned(c);
        ASSERT_TRUE(CString::FromUtf8(utf8).Str() == utf16) << std::hex << unsigned(c);
    }
}

} // namespace
