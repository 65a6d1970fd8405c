/*
 * Checks trim_js_whitespace on UTF-8 text through two tables. The first calls it without a
 * TrimEnds argument and expects both ends trimmed; the second names the end to trim. The row name
 * goes into the trace, so a failure tells which row broke.
 */
#include "runtime/string_trim.hpp"

#include <gtest/gtest.h>

#include <string>

namespace js {
namespace {

TEST(StringTrim, TrimsWhiteSpaceAndLineTerminators) {
    struct Row {
        const char* name;
        std::string text;
        std::string trimmed;
    };
    // Near misses matter as much as hits. E0 80 A0 is an overlong spelling of U+0020 and E3 80 is
    // U+3000 cut short, so neither counts as white space. C2 followed by a plain space shares its
    // lead byte with NBSP (C2 A0), and must stop the trim at C2.
    const Row rows[] = {
        {"empty", "", ""},
        {"only blanks", " \t\n ", ""},
        {"ascii", "  x y  ", "x y"},
        {"every kind", "\t\v\f \u00A0\uFEFF\u1680\u2000\u2005\u200A\u202F\u205F\u3000\n\r\u2028\u2029x"
                       "\u3000\u2029\uFEFF",
         "x"},
        {"U+0085 is kept", "\u0085x\u0085", "\u0085x\u0085"},
        {"U+180E is kept", "\u180Ex", "\u180Ex"},
        {"U+200B is kept", "\u200Bx", "\u200Bx"},
        {"non-ASCII content", " \u00E9\U0001F600 ", "\u00E9\U0001F600"},
        {"four-byte tail", "x\U0001F600", "x\U0001F600"},
        {"inner white space kept", "a\u3000b", "a\u3000b"},
        {"invalid bytes kept", " \xC2 x\xE3\x80 ", "\xC2 x\xE3\x80"},
        {"overlong space kept", "\xE0\x80\xA0x", "\xE0\x80\xA0x"},
        {"misread NBSP kept", "\xC2\x20x", "\xC2\x20x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trim_js_whitespace(row.text), row.trimmed);
    }
}

TEST(StringTrim, TrimsAtTheChosenEnds) {
    struct Row {
        const char* name;
        std::string text;
        TrimEnds ends;
        std::string trimmed;
    };
    // U+3001 (E3 80 81) differs from the white space U+3000 (E3 80 80) in its last byte alone, so
    // a backward scan has to compare the whole sequence.
    const Row rows[] = {
        {"byte order mark removed, next line kept", "\uFEFF a \u0085", TrimEnds::Both, "a \u0085"},
        {"start only", "\uFEFF 12 ", TrimEnds::Start, "12 "},
        {"start only keeps next line", "\u008512", TrimEnds::Start, "\u008512"},
        {"start only, all white space", " \t ", TrimEnds::Start, ""},
        {"end only", "\u3000a\u2029\uFEFF", TrimEnds::End, "\u3000a"},
        {"all white space, end only", "\uFEFF \u2028", TrimEnds::End, ""},
        {"inner kept", " a\uFEFFb ", TrimEnds::Both, "a\uFEFFb"},
        {"non-white tail of three bytes", "\u3000\u3001", TrimEnds::Both, "\u3001"},
        {"four-byte tail", " \U0001F600", TrimEnds::Both, "\U0001F600"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trim_js_whitespace(row.text, row.ends), row.trimmed);
    }
}

}  // namespace
}  // namespace js
