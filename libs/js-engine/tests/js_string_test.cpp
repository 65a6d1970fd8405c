/*
 * Checks a string type that holds UTF-8 bytes but is measured, indexed and sliced by code point.
 * Tables feed texts through construction, slicing and joining, and the results are compared with
 * literal bytes or with what str_to_chars decodes, which is itself pinned to known code points.
 * Ill-formed bytes are expected to come out as U+FFFD, so lengths and offsets describe the
 * repaired text. The joining tests also compare data pointers, because strings can share one
 * buffer and an append may write in place. Equality, order and hash must depend on the text alone,
 * not on how it is stored.
 */
#include "js/js_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace js {
namespace {

TEST(JsString, IndexesByCodePoint) {
    std::string long_mixed;
    // Each round adds four code points in 1 + 2 + 4 + 3 = 10 bytes, so the text has 160 code
    // points in 400 bytes and an index cannot be turned into a byte position by a fixed factor.
    for (int i = 0; i < 40; ++i) long_mixed += "a\u00E9\U0001F600\u65E5";  // spans many index strides
    struct Row {
        std::string text;
        bool ascii;
    };
    const Row rows[] = {
        {"", true},
        {"abc", true},
        {std::string(100, 'x'), true},
        {"h\u00E9llo", false},
        {"\u65E5\u672C\u8A9E", false},
        {"a\U0001F600b", false},
        {std::string(17, 'a') + "\u00E9" + std::string(20, 'b'), false},
        {long_mixed, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::vector<char32_t> expected = str_to_chars(row.text);
        const JsString s(row.text);
        EXPECT_EQ(s.view(), row.text);
        EXPECT_EQ(s.is_ascii(), row.ascii);
        // Fatal on a mismatch, because the loops below index s up to expected.size().
        ASSERT_EQ(s.length(), expected.size());
        // Backwards first, so the offset table is built by a late index.
        for (std::size_t i = expected.size(); i-- > 0;) ASSERT_EQ(s.at(i), expected[i]) << "index " << i;
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(s.at(i), expected[i]) << "index " << i;
        EXPECT_EQ(s.code_points(), expected);
        // The length itself is a valid argument: it maps to the end of the bytes.
        EXPECT_EQ(s.byte_offset(s.length()), row.text.size());
    }
}

TEST(JsString, DecodesKnownTexts) {
    EXPECT_EQ(str_to_chars("a\u00E9\U0001F600"), (std::vector<char32_t>{U'a', 0xE9, 0x1F600}));
    const JsString s("a\u00E9\U0001F600b");
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(s.at(2), char32_t{0x1F600});
    // The widths are 1, 2, 4 and 1 bytes, so the four code points start at bytes 0, 1, 3 and 7.
    EXPECT_EQ(s.byte_offset(2), 3u);
    EXPECT_EQ(s.byte_offset(3), 7u);
}

TEST(JsString, RepairsInvalidUtf8) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string repaired;
    };
    // A cut-off sequence that was valid so far becomes one U+FFFD: F0 9F 98 gives one. Where the
    // second byte can't follow the first, each byte is replaced alone: ED A0 80 gives three.
    // Literals such as "\x80" "b" are split because a hex escape would otherwise take the b as
    // another digit.
    const Row rows[] = {
        {"truncated two-byte", "\xC3", "\uFFFD"},
        {"stray continuation", "a\x80" "b", "a\uFFFD" "b"},
        {"encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"truncated four-byte", "\xF0\x9F\x98", "\uFFFD"},
        {"broken four-byte", "\xF0\x9F\x98" "a", "\uFFFD" "a"},
        {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid byte", "x\xFFy", "x\uFFFDy"},
        {"replacement character itself", "\uFFFD", "\uFFFD"},
        {"valid after invalid", "\xC3(\u00E9", "\uFFFD(\u00E9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const JsString s(row.bytes);
        EXPECT_EQ(s.view(), row.repaired);
        EXPECT_EQ(s.length(), str_to_chars(row.repaired).size());
        // Decoding the raw bytes directly must repair them the same way as building a JsString
        // does.
        EXPECT_EQ(str_to_chars(row.bytes), str_to_chars(row.repaired));
    }
}

TEST(JsString, FromCodePointsReplacesNonScalars) {
    // Both ends of the surrogate range and the first value past U+10FFFF are replaced one for one,
    // while U+10FFFF itself stays, so six inputs give six code points.
    const std::vector<char32_t> input{U'a', 0xD800, 0xDFFF, 0x110000, 0x10FFFF, 0xE9};
    const JsString s = JsString::from_code_points(input);
    EXPECT_EQ(s.view(), "a\uFFFD\uFFFD\uFFFD\U0010FFFF\u00E9");
    EXPECT_EQ(s.length(), 6u);
    EXPECT_FALSE(s.is_ascii());
    EXPECT_TRUE(JsString::from_code_point(U'z').is_ascii());
    EXPECT_EQ(JsString::from_code_point(0x1F600).view(), "\U0001F600");
}

TEST(JsString, SubstringByCodePoint) {
    const JsString s("a\u00E9\U0001F600b\u65E5");
    struct Row {
        std::size_t start, end;
        std::string text;
        bool ascii;
    };
    // An end past the length is cut to it, and a start at or past the end gives an empty string.
    // The bounds are not swapped: 5, 2 yields nothing, not the last three code points. The ASCII
    // flag describes the slice, so "a" is ASCII although s is not.
    const Row rows[] = {
        {0, 5, "a\u00E9\U0001F600b\u65E5", false},
        {1, 3, "\u00E9\U0001F600", false},
        {2, 100, "\U0001F600b\u65E5", false},
        {0, 1, "a", true},
        {3, 4, "b", true},
        {5, 2, "", true},
        {7, 9, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const JsString sub = s.substring(row.start, row.end);
        EXPECT_EQ(sub.view(), row.text);
        EXPECT_EQ(sub.is_ascii(), row.ascii);
        EXPECT_EQ(sub.length(), str_to_chars(row.text).size());
    }
}

TEST(JsString, ConcatKeepsShape) {
    const JsString ascii("ab");
    const JsString other("\u00E9\U0001F600");
    const JsString both = *JsString::concat(ascii, other);
    EXPECT_EQ(both.view(), "ab\u00E9\U0001F600");
    EXPECT_EQ(both.length(), 4u);
    EXPECT_FALSE(both.is_ascii());
    // Indexing has to work across the joint: a and b are 0 and 1, so the second code point of
    // other is at 3.
    EXPECT_EQ(both.at(3), char32_t{0x1F600});
    const JsString plain = *JsString::concat(ascii, ascii);
    EXPECT_TRUE(plain.is_ascii());
    EXPECT_EQ(plain.length(), 4u);
    EXPECT_EQ(JsString::concat(JsString(), other)->view(), other.view());
    EXPECT_EQ(JsString::concat(other, JsString())->view(), other.view());
}

// Appending to the string that ends its shared buffer writes in place; the
// strings it was made from keep their text, and appending to one of them
// (no longer the buffer's end) copies.
TEST(JsString, AppendingToTheLastStringOfABufferIsInPlace) {
    const JsString start(std::string(300, 'x'));
    const JsString one = *JsString::concat(start, JsString("\u00E9"));
    const JsString two = *JsString::concat(one, JsString("2"));
    // Equal text would also result from a copy; the equal pointers show that none was made.
    EXPECT_EQ(two.view().data(), one.view().data());
    // The byte after one's text is now the "2" of two, so writing "b" there would change two.
    const JsString branch = *JsString::concat(one, JsString("b"));
    EXPECT_NE(branch.view().data(), one.view().data());
    EXPECT_EQ(one.view(), std::string(300, 'x') + "\u00E9");
    EXPECT_EQ(two.view(), std::string(300, 'x') + "\u00E92");
    EXPECT_EQ(branch.view(), std::string(300, 'x') + "\u00E9b");
    // 300 + 1 + 1 code points, although é takes two bytes and the text therefore has 303.
    EXPECT_EQ(two.length(), 302u);
    EXPECT_FALSE(two.is_ascii());
    EXPECT_EQ(two.at(300), char32_t{0xE9});
    // A string appended to itself, and many appends, one buffer after another.
    const JsString doubled = *JsString::concat(two, two);
    EXPECT_EQ(doubled.view(), std::string(two.view()) + std::string(two.view()));
    JsString grown = start;
    for (int i = 0; i < 100000; ++i) grown = *JsString::concat(grown, JsString("ab"));
    // Counted in bytes: the 300 of start plus 100000 appends of two.
    EXPECT_EQ(grown.byte_size(), 300u + 200000u);
    EXPECT_EQ(grown.view().substr(grown.byte_size() - 4), "abab");
    EXPECT_EQ(start.view(), std::string(300, 'x'));
}

TEST(JsString, CopiesShareAndOutliveTheOriginal) {
    JsString copy;
    {
        const JsString original("t\u00E9xt");
        copy = original;
        // original is const and can't be moved from, so a copy is made to be the source of the
        // move.
        JsString moved = original;
        JsString target(std::move(moved));
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(target, original);
        copy = copy;  // self-assignment keeps the text
    }
    EXPECT_EQ(copy.view(), "t\u00E9xt");
    // original is gone here, so both the bytes and the index lookup must work from what the copy
    // keeps alive.
    EXPECT_EQ(copy.at(1), char32_t{0xE9});
}

TEST(JsString, ComparesAndHashesByText) {
    const JsString a("caf\u00E9");
    const JsString b(std::string("caf") + "\u00E9");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(JsString().hash(), JsString("").hash());
    EXPECT_TRUE(a == std::string_view("caf\u00E9"));
    EXPECT_LT(JsString("a"), JsString("b"));
    EXPECT_LT(JsString("ab"), JsString("abc"));
    // The bytes must compare as unsigned: z is 0x7A and é starts with 0xC3, which would be
    // negative as a signed char.
    EXPECT_LT(JsString("z"), JsString("\u00E9"));
    // Code-point order: U+FFFF sorts before U+1F600 (UTF-16 order would not).
    EXPECT_LT(JsString("\uFFFF"), JsString("\U0001F600"));
    // A string held in a shared buffer and one with its own bytes compare
    // and hash alike.
    const JsString buffered = *JsString::concat(JsString(std::string(300, 'x')), JsString("\u00E9"));
    const JsString own(std::string(300, 'x') + "\u00E9");
    EXPECT_EQ(buffered, own);
    EXPECT_EQ(buffered.hash(), own.hash());
    // The lookups below use equal strings built separately, so they succeed only if hash and
    // equality both go by text.
    std::unordered_set<JsString> set{a, JsString("x"), JsString(""), buffered};
    EXPECT_EQ(set.count(own), 1u);
    EXPECT_EQ(set.count(b), 1u);
    EXPECT_EQ(set.count(JsString("y")), 0u);
}

TEST(JsString, AppendUtf8) {
    struct Row {
        char32_t cp;
        std::string utf8;
    };
    // The rows sit on both sides of each change in encoded width: 0x7F and 0x80, 0x7FF and 0x800,
    // 0xFFFF and 0x10000. The zero byte needs the counted constructor, since a plain literal would
    // end at it.
    const Row rows[] = {
        {0x0, std::string(1, '\0')}, {0x7F, "\x7F"},       {0x80, "\u0080"},         {0x7FF, "\u07FF"},
        {0x800, "\u0800"},           {0xFFFF, "\uFFFF"},   {0x10000, "\U00010000"}, {0x10FFFF, "\U0010FFFF"},
        {0xD800, "\uFFFD"},          {0x110000, "\uFFFD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<unsigned>(row.cp));
        std::string out;
        append_utf8(out, row.cp);
        EXPECT_EQ(out, row.utf8);
    }
}

}  // namespace
}  // namespace js
