#include "regexp/regexp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "js/js_string.hpp"
#include "regexp/class_match.hpp"

namespace js {
namespace {

constexpr std::uint64_t k_test_step_limit = 1'000'000;

std::string text_of(std::span<const char32_t> chars, std::size_t start, std::size_t end) {
    std::string out;
    for (std::size_t i = start; i < end; ++i) append_utf8(out, chars[i]);
    return out;
}

// "index:match|group1|…" of a match, as first_match shows it.
std::string match_text(std::span<const char32_t> chars, std::size_t start, const RegExpMatch& match) {
    std::string out = std::to_string(start) + ":" + text_of(chars, start, match.end);
    for (std::size_t g = 1; g < match.captures.size(); ++g) {
        const auto& span = match.captures[g];
        out += "|" + (span ? text_of(chars, span->start, span->end) : std::string("-"));
    }
    return out;
}

// Searches like a non-global exec: one attempt at each start index in turn,
// all sharing one step account and one scratch, as the searches of a run
// do (so every row also checks that an attempt leaves the scratch clean for
// the next). The result reads "index:match|group1|…",
// an unmatched group shown as "-"; "none" when no start matches; the error
// text on a Fatal error.
std::string first_match(std::string_view pattern, std::string_view flags, std::string_view input,
                   std::uint64_t limit = k_test_step_limit) {
    const auto compiled = regexp_compile(pattern, flags);
    if (!compiled) return "compile error: " + compiled.error();
    const std::vector<char32_t> chars = str_to_chars(input);
    StepAccount account{0, limit};
    static MatchScratch scratch;
    for (std::size_t start = 0; start <= chars.size(); ++start) {
        const JsExpected<MatchOutcome> outcome = regexp_exec_match(**compiled, chars, start, account, scratch);
        if (!outcome) {
            const auto* fatal = outcome.error().fatal_if();
            return fatal != nullptr ? "fatal: " + fatal->message : "unexpected error";
        }
        if (!*outcome) continue;
        return match_text(chars, start, **outcome);
    }
    return "none";
}

// The same search as one regexp_search, which tries only the positions
// its pattern's plan allows.
std::string planned_match(std::string_view pattern, std::string_view flags, std::string_view input,
                          std::uint64_t limit = k_test_step_limit) {
    const auto compiled = regexp_compile(pattern, flags);
    if (!compiled) return "compile error: " + compiled.error();
    const std::vector<char32_t> chars = str_to_chars(input);
    StepAccount account{0, limit};
    MatchScratch scratch;
    const auto found = regexp_search(**compiled, chars, 0, SearchFrom::StartOnwards, account, scratch);
    if (!found) {
        const auto* fatal = found.error().fatal_if();
        return fatal != nullptr ? "fatal: " + fatal->message : "unexpected error";
    }
    return *found ? match_text(chars, (*found)->start, (*found)->match) : "none";
}

struct MatchRow {
    const char* pattern;
    const char* flags;
    const char* input;
    const char* expected;
};

void PrintTo(const MatchRow& row, std::ostream* os) { *os << "/" << row.pattern << "/" << row.flags; }

class RegExpMatchTable : public ::testing::TestWithParam<MatchRow> {};

// Every row is also searched for in one search, which must find the same.
TEST_P(RegExpMatchTable, FirstMatch) {
    const MatchRow& row = GetParam();
    EXPECT_EQ(first_match(row.pattern, row.flags, row.input), row.expected) << "input: " << row.input;
    EXPECT_EQ(planned_match(row.pattern, row.flags, row.input), row.expected) << "input: " << row.input;
}

const MatchRow k_basic_rows[] = {
    {"", "", "abc", "0:"},
    {"a|ab", "", "abc", "0:a"},
    {"(a|ab)c", "", "abc", "0:abc|ab"},
    {"(a)x|ay", "", "ay", "0:ay|-"},
    {"^b", "m", "a\nb", "2:b"},
    {"^b", "", "a\nb", "none"},
    {"a$", "m", "a\u2028b", "0:a"},
    {"a$", "", "a\u2028b", "none"},
    {".", "", "\r", "none"},
    {".", "s", "\r", "0:\r"},
    {"(?s:.)", "", "\n", "0:\n"},
    {"(?i:a)b", "", "Ab", "0:Ab"},
    {"(?i:a)b", "", "AB", "none"},
    {"(?-i:a)", "i", "A", "none"},
    {"(?m:^)b", "", "a\nb", "2:b"},
    {"\\b\u00e9", "u", "\u00e9", "none"},
    {"k\\b", "iu", "\u212A", "0:\u212A"},
    {"\u00ff", "i", "\u0178", "0:\u0178"},
    {"\u00ff", "iu", "\u0178", "0:\u0178"},
    {"[a-z]+", "i", "xKy", "0:xKy"},
    {"\\w", "iu", "\u017F", "0:\u017F"},
    {"\\w", "iu", "\u212A", "0:\u212A"},
    {"\\w", "i", "\u017F", "none"},
    {"\\W", "iu", "\u017F", "none"},
    {"[\u00e9]", "i", "\u00c9", "0:\u00c9"},
    {"[\u00e9]", "iu", "\u00c9", "0:\u00c9"},
    {"[\\s]", "", "\u0085", "0:\u0085"},
    {"[\\s]", "", "\uFEFF", "none"},
    {"\\s", "v", "\u0085", "0:\u0085"},
    {"[\\s]", "v", "\uFEFF", "none"},
    {"[^]", "", "x", "0:x"},
    {"[]", "", "x", "none"},
    {"[\\d-z]+", "", "1-z", "0:1-z"},
    {"[\\p{L}]+", "", "p{L}", "0:p{L}"},
    {"\\p{Lu}+", "u", "abCD", "2:CD"},
    {"\\P{Lu}+", "u", "CDab", "2:ab"},
    {"\\p{Any}", "u", "\U0010FFFF", "0:\U0010FFFF"},
    {"\\p{Script=Greek}", "u", "a\u03b1", "1:\u03b1"},
    {"\\p{scx=Hira}", "v", "\u30FC", "0:\u30FC"},
    {"\\p{sc=Hira}", "v", "\u30FC", "none"},
    {"\\p{scx=Hira}", "u", "\u30FC", "0:\u30FC"},
    {"\\p{sc=Hira}", "v", "\u3042", "0:\u3042"},
    {"\\p{sc=Unknown}", "v", "A\u0378", "1:\u0378"},
    {"[\\w]", "vi", "A", "0:A"},
    {"[\\W]", "vi", "A", "none"},
    {"[\\W]", "vi", "!", "0:!"},
    {"[\\w--\\d]+", "v", "12ab_3", "2:ab_"},
    {"[a&&b]", "v", "ab", "none"},
    {"\\p{Lu}", "vi", "a", "0:a"},
    {"[^\\p{Lu}]", "vi", "A", "none"},
};
INSTANTIATE_TEST_SUITE_P(Basic, RegExpMatchTable, ::testing::ValuesIn(k_basic_rows));

// Case-insensitive matching without u or v compares canonical forms: a
// code point's uppercase when that is one code point of the BMP, and not
// an ASCII one taken from outside ASCII. As Node answers each row.
const MatchRow k_plain_case_rows[] = {
    {"\u00e9", "i", "\u00c9", "0:\u00c9"},
    {"CAF\u00c9", "i", "le caf\u00e9", "3:caf\u00e9"},
    {"\u00fc", "i", "\u00dc", "0:\u00dc"},
    {"\u044f", "i", "\u042f", "0:\u042f"},
    {"\u03c3", "i", "\u03a3", "0:\u03a3"},
    {"\u03c2", "i", "\u03a3", "0:\u03a3"},
    {"\u03c3", "i", "\u03c2", "0:\u03c2"},
    {"m\u00fcller", "i", "M\u00dcLLER", "0:M\u00dcLLER"},
    // An uppercase in ASCII taken from outside it does not count.
    {"\u017f", "i", "s", "none"},
    {"s", "i", "\u017f", "none"},
    {"\u212a", "i", "k", "none"},
    {"k", "i", "\u212a", "none"},
    {"K", "i", "\u212a", "none"},
    {"\u0131", "i", "I", "none"},
    {"i", "i", "\u0131", "none"},
    {"i", "i", "\u0130", "none"},
    // Nor does an uppercase of more than one code point.
    {"\u00df", "i", "\u1e9e", "none"},
    {"\u1e9e", "i", "\u00df", "none"},
    {"\u1fb3", "i", "\u1fbc", "none"},
    {"\ufb00", "i", "FF", "none"},
    // Code points that share an uppercase compare equal; one that is only
    // folded to another's does not.
    {"\u03b8", "i", "\u03d1", "0:\u03d1"},
    {"\u03d1", "i", "\u0398", "0:\u0398"},
    {"\u03b8", "i", "\u03f4", "none"},
    {"\u0345", "i", "\u0399", "0:\u0399"},
    {"\u00b5", "i", "\u039c", "0:\u039c"},
    {"\u01c5", "i", "\u01c6", "0:\u01c6"},
    {"\u01c6", "i", "\u01c4", "0:\u01c4"},
    {"\u1e9b", "i", "\u1e60", "0:\u1e60"},
    {"\u03a9", "i", "\u03c9", "0:\u03c9"},
    {"\u2126", "i", "\u03c9", "none"},
    {"\u212b", "i", "\u00e5", "none"},
    // Past U+FFFF a code point is two units to the standard, which no
    // mapping changes; with u it folds.
    {"\U00010428", "i", "\U00010400", "none"},
    {"\U00010428", "iu", "\U00010400", "0:\U00010400"},
    // Classes: a member matches when it canonicalises as the code point
    // does, and a complement matches when none does.
    {"[\u00e0-\u00ff]", "i", "\u00c0", "0:\u00c0"},
    {"[\u00e0-\u00ff]", "i", "\u0178", "0:\u0178"},
    {"[\u00c0-\u00de]", "i", "\u00ff", "none"},
    {"[\u00e0-\u00fe]", "i", "\u00de", "0:\u00de"},
    {"[\u0391-\u03a9]+", "i", "\u03b1\u03b2\u03b3", "0:\u03b1\u03b2\u03b3"},
    {"[\u03c2-\u03c3]", "i", "\u03a3", "0:\u03a3"},
    {"[a-z]", "i", "\u212a", "none"},
    {"[^k]", "i", "\u212a", "0:\u212a"},
    {"[^k]", "i", "K", "none"},
    {"[^\u00e9]", "i", "\u00c9", "none"},
    {"[\u017f]", "i", "S", "none"},
    {"[\u00df]", "i", "\u1e9e", "none"},
    {"[\u03f4]", "i", "\u03b8", "none"},
    {"\\w", "i", "\u017f", "none"},
    {"\\W", "i", "\u017f", "0:\u017f"},
    {"[\\w]", "i", "\u212a", "none"},
    // Backreferences and modifier groups compare the same way.
    {"(\u00e9)\\1", "i", "\u00e9\u00c9", "0:\u00e9\u00c9|\u00e9"},
    {"(?i:\u00e9)", "", "\u00c9", "0:\u00c9"},
    {"(?i:[\u00e0-\u00ff])x", "", "\u00c0x", "0:\u00c0x"},
};
INSTANTIATE_TEST_SUITE_P(PlainCase, RegExpMatchTable, ::testing::ValuesIn(k_plain_case_rows));

const MatchRow k_quantifier_rows[] = {
    {"a*?[ax]y", "", "axy", "0:axy"},
    {"a*?b", "", "aaab", "0:aaab"},
    {"a*b", "", "aaac", "none"},
    {"a{0}", "", "a", "0:"},
    {"a{0}?b", "", "b", "0:b"},
    {"a{2,3}", "", "aaaa", "0:aaa"},
    {"a{2,3}?", "", "aaaa", "0:aa"},
    {"x{2}?", "", "xxx", "0:xx"},
    {"(?:)+", "", "a", "0:"},
    {"(a?)*", "", "b", "0:|-"},
    {"(a|ab)(c|bcd)(d*)", "", "abcd", "0:abcd|a|bcd|"},
    {"(?:(a)|b)+", "", "ab", "0:ab|a"},
    {"(a)+", "", "aaa", "0:aaa|a"},
    {"(?:ab)+?c", "", "ababc", "0:ababc"},
    {"(?:a|b)*?c", "", "abc", "0:abc"},
    {"\\k<a>+", "", "k<a>>>", "0:k<a>>>"},
    {"[\\q{abc|ab|a}]c", "v", "abc", "0:abc"},
    {"[\\q{abc|ab|b}]", "v", "abc", "0:abc"},
    {"[\\q{}]x", "v", "x", "0:x"},
    {"[\\q{AB}]", "vi", "ab", "0:ab"},
    {"[\\q{ab}b]+", "v", "abbab", "0:abbab"},
    {"\\p{RGI_Emoji}", "v", "a\U0001F468\u200D\U0001F469\u200D\U0001F467x",
     "1:\U0001F468\u200D\U0001F469\u200D\U0001F467"},
    // The body keeps its own flags while a lazy quantifier in it tries more.
    {"(?i:a*?)x", "", "AAx", "0:AAx"},
    {"(?i:a+?)(?-i:a)", "", "AAa", "0:AAa"},
};
INSTANTIATE_TEST_SUITE_P(Quantifier, RegExpMatchTable, ::testing::ValuesIn(k_quantifier_rows));

const MatchRow k_lookaround_rows[] = {
    {"(?=(a+))a*b\\1", "", "baaabac", "3:aba|a"},
    {"(?!(a))\\1", "", "b", "0:|-"},
    {"(?=a)", "", "ba", "1:"},
    {"a(?!b)", "", "abac", "2:a"},
    {"(?<=\\$)\\d+", "", "cost $42", "6:42"},
    {"(?<!\\$)\\d+", "", "$42", "2:2"},
    // The body is matched backwards: the group takes all the digits.
    {"(?<=(\\d+))$", "", "123", "3:|123"},
    {"(?<=a)b", "", "bab", "2:b"},
    {"(?<!a)b", "", "abb", "2:b"},
    {"(a)\\1", "i", "aA", "0:aA|a"},
    {"(a)\\1", "", "aA", "none"},
    {"\\1(a)", "", "a", "0:a|a"},
    {"\\2(a)", "", "a", "0:a|a"},
    {"\\5", "", "", "0:"},
    {"(?<n>a)\\k<n>", "", "aa", "0:aa|a"},
    {"(?:(?<n>a)|(?<n>b))\\k<n>", "", "bb", "0:bb|-|b"},
    {"\\k<n>(?<n>a)", "u", "a", "0:a|a"},
    {"(ab)\\1", "", "abab", "0:abab|ab"},
    {"(ab)\\1", "", "aba", "none"},
    // The attempt at 0 fails after its lookahead captured a; the attempt at
    // 1 matches without group 1 and must not see that capture.
    {"(?=(a)|b)bc", "", "abc", "1:bc|-"},
};
INSTANTIATE_TEST_SUITE_P(Lookaround, RegExpMatchTable, ::testing::ValuesIn(k_lookaround_rows));

// Lookbehinds, their bodies matched backwards from the position: the terms
// of a sequence from the last, quantifiers greedy or lazy as written, a
// backreference compared with the text before the position. As Node
// answers each row (a modifier group as Node answers the same pattern
// with its letters spelled out in classes).
const MatchRow k_lookbehind_rows[] = {
    // Captures: a greedy group nearest the position takes what it can.
    {"(?<=(\\w+)=)\\w+", "", "key=value", "4:value|key"},
    {"(?<=(\\d+))px", "", "width: 100px", "10:px|100"},
    {"(?<=(\\d+)(\\d+))$", "", "1053", "4:|1|053"},
    {"(?<=(\\d+?))px", "", "width: 100px", "10:px|0"},
    {"(?<=(\\d+?)(\\d+))$", "", "1053", "4:|1|053"},
    {"(?<=(\\d*)(\\d+?))$", "", "1053", "4:|105|3"},
    {"(?<=(c))def", "", "abcdef", "3:def|c"},
    {"(?<=(\\w{2}))def", "", "abcdef", "3:def|bc"},
    {"(?<=(\\w(\\w)))def", "", "abcdef", "3:def|bc|c"},
    {"(?<=(\\w){3})def", "", "abcdef", "3:def|a"},
    {"(?<=(bc)|(cd)).", "", "abcdef", "3:d|bc|-"},
    {"(?<=([ab]{1,2})\\D|(abc))\\w", "", "abcdef", "2:c|a|-"},
    {"\\D(?<=([ab]+))(\\w)", "", "abcdef", "0:ab|a|b"},
    {"(?<=(\\d{2,3}))x", "", "12345x", "5:x|345"},
    {"(?<=(\\d{2,3}?))x", "", "12345x", "5:x|45"},
    {"(?<=(ab|b))c", "", "abc", "2:c|ab"},
    {"(?<=(b|ab))c", "", "abc", "2:c|b"},
    {"(?<=(a|ab)(c|bc))d", "", "abcd", "3:d|ab|c"},
    {"(?<=price:\\s*)\\d+", "", "item1: price:  42 qty: 3", "15:42"},
    {"(?<=\\w+)\\s+(?=qty)", "", "item1: price:  42 qty: 3", "17: "},
    {"(?<=(?:^|,)\\s*(\\w+)=)\\d+", "", "a=1, bb=22", "2:1|a"},
    // Backreferences in the body name groups to their right, matched
    // before them; a group not yet matched is empty.
    {"(?<=\\1(ab))$", "", "abab", "4:|ab"},
    {"(?<=\\1(\\w))d", "i", "abcCd", "4:d|C"},
    {"(?<=\\1([abx]))d", "", "abxxd", "4:d|x"},
    {"(?<=\\1(\\w+))c", "", "ababc", "4:c|ab"},
    {"(?<=\\1(\\w+))c", "", "ababbc", "5:c|b"},
    {"(?<=\\1(\\w+))c", "", "ababdc", "none"},
    {"(?<=(\\w+)\\1)c", "", "ababc", "4:c|abab"},
    {"(.)(?<=(\\1\\1))", "", "abb", "2:b|b|bb"},
    {"(.)(?<=(\\1\\1))", "i", "abB", "2:B|B|bB"},
    {"((\\w)\\w)(?<=\\1\\2\\1)", "i", "aabAaBa", "4:aB|aB|a"},
    {"(\\w(\\w))(?<=\\1\\2\\1)", "i", "aabAaBa", "5:Ba|Ba|a"},
    {"(?=(\\w))(?<=(\\1)).", "i", "abaBbAa", "4:b|b|B"},
    {"(?<=(.))(\\w+)(?=\\1)", "", "  'foo'  ", "3:foo|'|foo"},
    {"(?<=(.))(\\w+)(?=\\1)", "", "  .foo\"  ", "none"},
    {"(.)(?<=\\1\\1\\1)", "", "abbb", "3:b|b"},
    {"(..)(?<=\\1\\1\\1)", "", "fababab", "5:ab|ab"},
    {"(.)(?<=\\1\\1\\1)", "", "abb", "none"},
    {"(..)(?<=\\1\\1\\1)", "i", "abaBbAa", "none"},
    {"(?<=a(.\\2)b(\\1)).{4}", "", "aabcacbc", "3:cacb|a|"},
    {"(?<=a(\\2)b(..\\1))b", "", "aacbacb", "6:b|ac|ac"},
    {"(?<=(?:\\1b)(aa)).", "", "aabaax", "5:x|aa"},
    {"(?<=(?:\\1|b)(aa)).", "", "aaaax", "4:x|aa"},
    {"(?<=\\k<a>(?<a>x))y", "", "xxy", "2:y|x"},
    {"(?<=\\k<a>(?<a>x))y", "", "axy", "none"},
    {"(?<=(a+))b\\1", "", "aabaa", "2:baa|aa"},
    // Lookarounds in lookbehinds: a lookahead's body goes forwards again.
    {"(?<=ab(?=c)\\wd)\\w\\w", "", "abcdef", "4:ef"},
    {"(?<=a(?=([^a]{2})d)\\w{3})\\w\\w", "", "abcdef", "4:ef|bc"},
    {"(?<=a(?=([bc]{2}(?<!a{2}))d)\\w{3})\\w\\w", "", "abcdef", "4:ef|bc"},
    {"(?<=a(?=([bc]{2}(?<!a*))d)\\w{3})\\w\\w", "", "abcdef", "none"},
    {"^faaao?(?<=^f[oa]+(?=o))", "", "faaao", "0:faaa"},
    {"(?<=(\\w+)(?=(\\w+)=))=", "", "key=v", "none"},
    {"(?<=(?<=(\\w)a)b)c", "", "xabc", "3:c|x"},
    {"(?<=(?<!x)(\\w)b)c", "", "xbc abc", "2:c|x"},
    {"(?<=(?<=(\\d+)-)(\\d+))$", "", "12-345", "6:|12|345"},
    {"(?<!(a))b", "", "abcb", "3:b|-"},
    {"(?<!(\\d+)x)y", "", "12xy ay", "6:y|-"},
    // Quantified groups: the last iteration is the leftmost.
    {"(?<=(b+))c", "", "abbbbbbc", "7:c|bbbbbb"},
    {"(?<=(b\\d+))c", "", "ab1234c", "6:c|b1234"},
    {"(?<=((?:b\\d{2})+))c", "", "ab12b23b34c", "10:c|b12b23b34"},
    {"(?<=((?:b\\d{2})+?))c", "", "ab12b23b34c", "10:c|b34"},
    {"(?<=(?:(\\d)x)+)y", "", "1x2x3xy", "6:y|1"},
    {"(?<=(?:(a)|b)+)x", "", "abx", "2:x|a"},
    {"(?<=((?:ab)*)c)d", "", "xababcd", "6:d|abab"},
    {"(?<=(\\w)+)$", "", "abc", "3:|a"},
    {"(?<=^(?:\\w+ )+)\\w+$", "", "one two three", "8:three"},
    // Flags: i, modifier groups, u, v, m, and the anchors.
    {"(?<=KEY=(\\w+))$", "i", "key=Val", "7:|Val"},
    {"(?<=(\\u00e9+))x", "i", "\u00c9\u00e9\u00c9x", "3:x|\u00c9\u00e9\u00c9"},
    {"(?<=(?i:KEY)=)(\\w+)", "", "key=v KEY=w", "4:v|v"},
    {"(?<=(?-i:K)ey=)(\\w+)", "i", "key=v Key=w", "10:w|w"},
    {"(?<=(\\u{1F600}+))a", "u", "x\U0001F600\U0001F600a", "3:a|\U0001F600\U0001F600"},
    {"(?<=(.))x", "u", "\U0001F600x", "1:x|\U0001F600"},
    {"(?<=\\p{Lu}(\\w))x", "u", "aBcx Dex", "3:x|c"},
    {"(?<=(\\u{10428})\\1)x", "iu", "\U00010400\U00010428x", "2:x|\U00010428"},
    {"(?<=([\\q{abc|d}]+))x", "v", "abcdx", "4:x|abcd"},
    {"(?<=([\\q{ab|b}]))c", "v", "abc", "2:c|ab"},
    {"(?<=^\\s*)\\w+(?=:)", "m", "x\n  key: value", "4:key"},
    {"(?<=^(\\w+) )\\w+", "m", "x\nab cd", "5:cd|ab"},
    {"(?<=^\\s*)\\w+", "m", "a:\n  key: v", "0:a"},
    {"(?<=(\\w+)$)\\n", "m", "ab\ncd", "2:\n|ab"},
    {"(?<=(\\w+)$)", "", "ab cd", "5:|cd"},
    {"(?<=(\\d+)-)\\d+$", "", "1-23-456", "5:456|23"},
    {"(?<=\\b)[d-f]{3}", "", "abc def", "4:def"},
    {"(?<=\\b)[d-f]{3}", "", "abcdef", "none"},
    {"(?<=\\B)\\w{3}", "", "ab cdef", "4:def"},
    {"(?<=\\B)(?<=c(?<=\\w))\\w{3}", "", "ab cdef", "4:def"},
    {"(?<=(.)\\b)\\w", "", "ab cd", "3:c| "},
    // Alternatives in their order, whatever their lengths.
    {".*(?<=(..|...|....))(.*)", "", "xabcd", "0:xabcd|cd|"},
    {".*(?<=(xx|...|....))(.*)", "", "xabcd", "0:xabcd|bcd|"},
    {".*(?<=(xx|...))(.*)", "", "xxabcd", "0:xxabcd|bcd|"},
    {".*(?<=(xx|xxx))(.*)", "", "xxabcd", "0:xxabcd|xx|abcd"},
    // The body's first way to match is final.
    {"(?<=([abc]+)).\\1", "", "abcdef", "none"},
    // Fixed and variable lengths, anchors, negation.
    {"(?<=abc)\\w\\w\\w", "", "abcdef", "3:def"},
    {"(?<=a.c)\\w\\w\\w", "", "abcdef", "3:def"},
    {"(?<=a[a-z])\\w\\w\\w", "", "abcdef", "2:cde"},
    {"(?<=a{1})\\w\\w\\w", "", "abcdef", "1:bcd"},
    {"(?<=a{1}b{1})\\w\\w\\w", "", "abcdef", "2:cde"},
    {"(?<=a{1}[a-z]{2})\\w\\w\\w", "", "abcdef", "3:def"},
    {"(?<=[a|b|c]*)[^a|b|c]{3}", "", "abcdef", "3:def"},
    {"(?<=\\w*)[^a|b|c]{3}", "", "abcdef", "3:def"},
    {"^.(?<=a)", "", "b", "none"},
    {"^f\\w\\w(?<=\\woo)", "", "foo1", "0:foo"},
    {"^f\\w\\w(?<=\\woo)", "", "boo", "none"},
    {"(?<=$abc)def", "", "abcdef", "none"},
    {"^f.o(?<=foo)$", "", "fno", "none"},
    {"^foooo(?<=fo+)$", "", "foooo", "0:foooo"},
    {"^foooo(?<=fo*)$", "", "foooo", "0:foooo"},
    {"(?<=^[a-c]{3})def", "", "abcdef", "3:def"},
    {"(?<=^[a-c]{3})def", "m", "xyz\nabcdef", "7:def"},
    {"(?<=^[^a-c]{3})def", "", "abcdef", "none"},
    {"^foooo(?<=^o+)$", "", "foooo", "none"},
    {"^foooo(?<=^o*)$", "", "foooo", "none"},
    {"^foo(?<=^fo+)$", "", "foo", "0:foo"},
    {"^foooo(?<=^fo*)", "", "foooo", "0:foooo"},
    {"^(f)oo(?<=^\\1o+)$", "", "foo", "0:foo|f"},
    {"^(f)oo(?<=^\\1o+)$", "i", "foo", "0:foo|f"},
    {"^(f)oo(?<=^\\1o+).$", "i", "foo\u1234", "0:foo\u1234|f"},
    {"^foo(?<!foo)$", "", "foo", "none"},
    {"^f.o(?<!foo)$", "", "foo", "none"},
    {"(?<!abc)\\w\\w\\w", "", "abcdef", "0:abc"},
    {"(?<!a.c)\\w\\w\\w", "", "abcdef", "0:abc"},
    {"(?<!a\\wc)\\w\\w\\w", "", "abcdef", "0:abc"},
    {"(?<!a[a-z]{2})\\w\\w\\w", "", "abcdef", "0:abc"},
    {"(?<!abc)def", "", "abcdef", "none"},
    {"(?<!a.c)def", "", "abcdef", "none"},
    {"(?<!a\\wc)def", "", "abcdef", "none"},
    {"(?<!a[a-z][a-z])def", "", "abcdef", "none"},
    {"(?<!a[a-z]{2})def", "", "abcdef", "none"},
    {"(?<!a{1}b{1})cde", "", "abcdef", "none"},
    {"(?<!a{1}[a-z]{2})def", "", "abcdef", "none"},
    {"(?<!(^|[ab]))\\w{2}", "", "abcdef", "3:de|-"},
    // A backreference longer than the text before the position fails.
    {"(?=(abcdefghijklmn))(?<=\\1)a", "i", "abcdefghijklmn", "none"},
    {"(?=(abcdefg))(?<=\\1)", "", "bcdefgabcdefg", "none"},
};
INSTANTIATE_TEST_SUITE_P(Lookbehind, RegExpMatchTable, ::testing::ValuesIn(k_lookbehind_rows));

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

TEST(RegExpMatchLimits, QuantifiedGroupDepth) {
    // Each iteration of (a)+ nests four matcher calls: 249 fit under the
    // limit of 1,000, the 250th does not.
    EXPECT_EQ(first_match("(a)+", "", repeated('a', 249)), "0:" + repeated('a', 249) + "|a");
    EXPECT_EQ(first_match("(a)+", "", repeated('a', 250)),
              "fatal: regular expression recursion limit exceeded (pattern too deeply nested)");
    EXPECT_EQ(first_match("(a)+", "", repeated('a', 300)),
              "fatal: regular expression recursion limit exceeded (pattern too deeply nested)");
    EXPECT_EQ(first_match("(?:a|b)*c", "", repeated('a', 1000)),
              "fatal: regular expression recursion limit exceeded (pattern too deeply nested)");
}

TEST(RegExpMatchLimits, QuantifiedAtomRepeatsWithoutDepth) {
    const std::string input = repeated('a', 100'000);
    EXPECT_EQ(first_match("a+", "", input), "0:" + input);
    EXPECT_EQ(first_match("[ab]*?$", "", input), "0:" + input);
    EXPECT_EQ(first_match(".+", "", input), "0:" + input);
}

// A class of 20,000 single code points, written out one by one, compiles
// and matches a run of its members in every mode.
TEST(RegExpMatchLimits, LongClassesStayCheap) {
    std::string members;
    for (char32_t c = 0x4E00; c < 0x4E00 + 20'000; ++c) append_utf8(members, c);
    const std::string input = members + "x";
    for (const char* flags : {"", "i", "u", "v", "vi"}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(first_match("[" + members + "]+", flags, input, 100'000), "0:" + members);
    }
}

TEST(RegExpMatchLimits, CatastrophicBacktrackingHitsTheStepLimit) {
    EXPECT_EQ(first_match("(x+x+)+y", "", repeated('x', 40)),
              "fatal: regular expression step limit exceeded (possible catastrophic backtracking)");
}

TEST(RegExpMatchLimits, StepAccount) {
    const auto compiled = regexp_compile("a+b", "");
    ASSERT_TRUE(compiled);
    const std::vector<char32_t> input = str_to_chars("aab");

    // A budget of 0 fails at the first call.
    StepAccount spent{10, 10};
    const auto none_left = regexp_exec_match(**compiled, input, 0, spent);
    ASSERT_FALSE(none_left);
    ASSERT_NE(none_left.error().fatal_if(), nullptr);
    EXPECT_EQ(none_left.error().fatal_if()->message,
              "regular expression step limit exceeded (possible catastrophic backtracking)");
    EXPECT_EQ(spent.used, 10u);  // a failed attempt charges nothing

    // Attempts add what they spent, matched or not.
    StepAccount account{0, 1000};
    const auto miss = regexp_exec_match(**compiled, input, 2, account);
    ASSERT_TRUE(miss);
    EXPECT_FALSE(*miss);
    const std::uint64_t after_miss = account.used;
    EXPECT_GT(after_miss, 0u);
    const auto hit = regexp_exec_match(**compiled, input, 0, account);
    ASSERT_TRUE(hit);
    ASSERT_TRUE(*hit);
    EXPECT_EQ((*hit)->end, 3u);
    EXPECT_GT(account.used, after_miss);

    // Exactly enough steps succeed; one fewer fails.
    const std::uint64_t needed = account.used - after_miss;
    StepAccount exact{0, needed};
    EXPECT_TRUE(regexp_exec_match(**compiled, input, 0, exact));
    EXPECT_EQ(exact.used, needed);
    StepAccount short_one{0, needed - 1};
    EXPECT_FALSE(regexp_exec_match(**compiled, input, 0, short_one));
    EXPECT_EQ(short_one.used, 0u);
}

TEST(RegExpMatchLimits, StartAtTheEndOfTheInput) {
    const std::vector<char32_t> input = str_to_chars("ab");
    for (const char* pattern : {"", "a*", "$", "(?:)"}) {
        SCOPED_TRACE(pattern);
        const auto compiled = regexp_compile(pattern, "");
        ASSERT_TRUE(compiled);
        StepAccount account{0, 100};
        const auto outcome = regexp_exec_match(**compiled, input, 2, account);
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(*outcome);
        EXPECT_EQ((*outcome)->end, 2u);
    }
}

// An attempt hands the scratch back as it found it, whether it matched,
// failed after capturing, or ended with a limit error.
TEST(RegExpMatchLimits, AttemptsLeaveTheScratchClean) {
    struct Row {
        const char* pattern;
        const char* input;
        std::uint64_t limit;
    };
    const Row rows[] = {
        {"(a)(a)b", "aab", 1000},
        {"(?=(a))x", "a", 1000},
        {"(?:(a)|(b))+c", "abab", 1000},
        {"((x)+(x)+)+y", "xxxxxxxxxxxxxxxxxxxx", 300},
    };
    MatchScratch scratch;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        const auto compiled = regexp_compile(row.pattern, "");
        ASSERT_TRUE(compiled);
        const std::vector<char32_t> input = str_to_chars(row.input);
        StepAccount account{0, row.limit};
        (void)regexp_exec_match(**compiled, input, 0, account, scratch);
        EXPECT_TRUE(scratch.trail.empty());
        EXPECT_GE(scratch.slots.size(), std::size_t{(*compiled)->group_count} + 1);
        for (const auto& slot : scratch.slots) EXPECT_FALSE(slot);
    }
}

struct SearchRow {
    const char* pattern;
    const char* flags;
    const char* input;
    std::size_t start;
    SearchFrom from;
    const char* expected;
};

// A search answers what one attempt at each position from its start would
// (only the start with StartOnly), whichever positions its plan skips: a
// leading literal, in or out of groups, that occurs nowhere, overlaps
// itself, ends the input or does not fit it; a pattern anchored at the
// input's start; and the patterns that have no plan.
TEST(RegExpSearch, AnswersWhatAttemptsAtEachPositionAnswer) {
    constexpr SearchFrom only = SearchFrom::StartOnly;
    constexpr SearchFrom onwards = SearchFrom::StartOnwards;
    const SearchRow rows[] = {
        {"abc", "", "xxabcabc", 0, onwards, "2:abc"},
        {"abc", "", "xxabcabc", 3, onwards, "5:abc"},
        {"abc", "", "xxabcabc", 2, only, "2:abc"},
        {"abc", "", "xxabcabc", 1, only, "none"},
        {"abc", "", "xxabcab", 3, onwards, "none"},
        {"aab", "", "aaaab", 0, onwards, "2:aab"},
        {"ab", "", "a", 0, onwards, "none"},
        {"ab", "", "xab", 1, onwards, "1:ab"},
        {"ab", "", "xab", 2, only, "none"},
        {"b", "", "ab", 2, onwards, "none"},
        {"(a)(?:b(c))d+", "", "abcabcdd", 0, onwards, "3:abcdd|a|c"},
        {"a(?=b)", "", "aab", 0, onwards, "1:a"},
        {"a\\b", "", "aa a", 0, onwards, "1:a"},
        {"\U0001F600x", "u", "a\U0001F600\U0001F600x", 0, onwards, "2:\U0001F600x"},
        {"ABC", "i", "xxabc", 0, onwards, "2:abc"},
        {"a|b", "", "xxb", 0, onwards, "2:b"},
        {"x*", "", "ab", 1, onwards, "1:"},
        {"", "", "ab", 2, onwards, "2:"},
        {"^ab", "", "abab", 0, onwards, "0:ab"},
        {"^ab", "", "abab", 2, onwards, "none"},
        {"^ab", "", "abab", 2, only, "none"},
        {"^ab", "m", "x\nab", 0, onwards, "2:ab"},
        {"^", "", "", 0, onwards, "0:"},
    };
    MatchScratch scratch;
    for (const SearchRow& row : rows) {
        SCOPED_TRACE(std::string("/") + row.pattern + "/" + row.flags + " in \"" + row.input + "\" from " +
                     std::to_string(row.start));
        const auto compiled = regexp_compile(row.pattern, row.flags);
        ASSERT_TRUE(compiled);
        const std::vector<char32_t> chars = str_to_chars(row.input);
        StepAccount account{0, k_test_step_limit};
        const auto found = regexp_search(**compiled, chars, row.start, row.from, account, scratch);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found ? match_text(chars, (*found)->start, (*found)->match) : "none", row.expected);
        std::string attempts = "none";
        const std::size_t last = row.from == only ? row.start : chars.size();
        for (std::size_t at = row.start; at <= last && attempts == "none"; ++at) {
            const auto outcome = regexp_exec_match(**compiled, chars, at, account, scratch);
            ASSERT_TRUE(outcome);
            if (*outcome) attempts = match_text(chars, at, **outcome);
        }
        EXPECT_EQ(attempts, row.expected);
    }
}

// What one search of `regexp` from `start` finds, as match_text shows it:
// "none", or the error's text.
std::string searched(const CompiledRegExp& regexp, std::span<const char32_t> chars, std::size_t start,
                     SearchFrom from, MatchScratch& scratch) {
    StepAccount account{0, k_test_step_limit};
    const auto found = regexp_search(regexp, chars, start, from, account, scratch);
    if (!found) return "fatal: " + found.error().fatal_if()->message;
    return *found ? match_text(chars, (*found)->start, (*found)->match) : "none";
}

// What attempts at each position from `start` find (at `start` alone with
// StartOnly), the first match first: the search as specified.
std::string attempted(const CompiledRegExp& regexp, std::span<const char32_t> chars, std::size_t start,
                      SearchFrom from, MatchScratch& scratch) {
    StepAccount account{0, k_test_step_limit};
    const std::size_t last = from == SearchFrom::StartOnly ? start : chars.size();
    for (std::size_t at = start; at <= last; ++at) {
        const auto outcome = regexp_exec_match(regexp, chars, at, account, scratch);
        if (!outcome) return "fatal: " + outcome.error().fatal_if()->message;
        if (*outcome) return match_text(chars, at, **outcome);
    }
    return "none";
}

// The steps a search of all of `chars` for `pattern` spends to find
// nothing.
std::uint64_t steps_to_find_nothing(const std::string& pattern, const char* flags, std::span<const char32_t> chars,
                                    MatchScratch& scratch) {
    const auto compiled = regexp_compile(pattern, flags);
    EXPECT_TRUE(compiled);
    if (!compiled) return 0;
    StepAccount account{0, 1'000'000'000};
    const auto found = regexp_search(**compiled, chars, 0, SearchFrom::StartOnwards, account, scratch);
    EXPECT_TRUE(found && !*found);
    return account.used;
}

// Checks that a search of `pattern` finds what the attempts find, from
// every start of every input, for a sticky (StartOnly) and any other
// (StartOnwards) exec. Answers how many searches matched.
std::size_t expect_searches_as_attempts(std::string_view pattern, std::string_view flags,
                                        std::span<const std::string> inputs) {
    const auto compiled = regexp_compile(pattern, flags);
    EXPECT_TRUE(compiled) << compiled.error();
    if (!compiled) return 0;
    MatchScratch scratch;
    std::size_t matched = 0;
    for (const std::string& input : inputs) {
        const std::vector<char32_t> chars = str_to_chars(input);
        for (std::size_t start = 0; start <= chars.size(); ++start) {
            for (const SearchFrom from : {SearchFrom::StartOnly, SearchFrom::StartOnwards}) {
                const std::string expected = attempted(**compiled, chars, start, from, scratch);
                EXPECT_EQ(searched(**compiled, chars, start, from, scratch), expected)
                    << "/" << pattern << "/" << flags << " in \"" << input << "\" from " << start
                    << (from == SearchFrom::StartOnly ? " only" : " onwards");
                matched += expected != "none";
            }
        }
    }
    return matched;
}

const std::vector<std::string> k_scanned_inputs = {
    "",
    "a",
    "xab\nab\r\nAB",
    "error ERROR Error eRRor err",
    "NEEDLE needle\n needle",
    "a\r\nb\nc\r\nd\r",
    "ab,;c\td, e;",
    "  x  \t y \u00a0",
    "12 $34 56.7 $8 model 9 model x 345 2024",
    "s S \u017f k K \u212a i I \u0131 \u0130",
    "\u00c0 \u00e0 \u00ff \u0178 \u00e9\u00c9 \u03c3\u03a3\u03c2 \u1e9e\u00df",
    "\U0001F600a\U0001F600b\U00010400\U00010428",
    "foo bar foofoo _foo9",
    "\u2028x\u2029y\rz",
    "(a|b)c acbc BC",
};

// Each scan a plan makes, and the patterns it must not plan, against
// attempts at every position: literals compared as they are and under i in
// each mode; sets of first code points of a few or many members, through
// optional atoms, alternations, groups, classes, escapes, modifier groups
// and assertions; ^ in and out of multiline mode, alone or beside code
// points; $ ending patterns of bounded and unbounded length; code points
// past U+FFFF; and patterns that match empty.
TEST(RegExpSearch, ScansFindWhatAttemptsFind) {
    const struct {
        const char* pattern;
        const char* flags;
    } rows[] = {
        {"error", "i"}, {"needle", "gi"}, {"NEEDLE$", "i"}, {"ab", "iu"}, {"k", "iu"}, {"\u017f", "i"},
        {"s", "iu"}, {"\u00e9\u00c9", "i"}, {"\u03c3", "i"}, {"(?:ab)c|AB", "i"},
        {"\\r?\\n", ""}, {"\\r?\\n", "y"}, {"(a|b)c", ""}, {"(a|b)c", "i"}, {"[,;\\t]", ""}, {"[,;\\t] ?", "g"},
        {"a|b|c|d|e", ""}, {"\\s+$", ""}, {"\\s+", "u"}, {"\\d+(?:\\.\\d+)?", ""}, {"[a-z]+", "i"},
        {"[\u00e0-\u00ff]", "i"}, {"[\u00e0-\u00ff]", "iu"}, {"[\\w$]+", ""}, {"\\w", "iu"}, {"[^a]", ""},
        {"\\W", ""}, {".", "s"}, {"\\p{Lu}", "u"}, {"[\\q{ab|c}x]", "v"}, {"[\\q{AB}s]", "vi"}, {"[\\w--\\d]", "vi"},
        {"(?i:a)b", ""}, {"(?i:[\u00e0-\u00ff]|k)", ""}, {"(?-i:a)B", "i"}, {"(?m:^)a", ""},
        {"^ab", ""}, {"^ab", "y"}, {"^", "m"}, {"^\\w", "m"}, {"^[\\r\\n]", "m"}, {"^a|b$", ""},
        {"^\\s+|\\s+$", "g"}, {"(?:^|,)\\s*\\w", ""}, {"(?:^|,)x", "m"}, {"$", ""}, {"a$", ""}, {"a?$", ""},
        {"(?:ab|c)$", ""}, {"a{2,3}$", "i"}, {"(a)\\1$", ""}, {"(?<=a)b$", ""}, {"b$", "m"}, {"\\s*$", ""},
        {"\\bfoo", ""}, {"\\Bo", ""}, {"(?=a)\\w", ""}, {"(?!a)\\w", ""}, {"(?<=\\$)\\d+", ""},
        {"(?<!\\$)\\d+", ""}, {"(?<=(\\d))\\d", "d"}, {"(?<=model )\\d+", ""}, {"(?<![\\w$])\\d{4}(?!\\d)", ""},
        {"(a)|\\1b", ""}, {"\\1(a)", ""}, {"\U0001F600", "u"}, {"[\U0001F600a]", "u"}, {"\U00010428", "i"},
        {"\U00010428", "iu"}, {"", ""}, {"a*", ""}, {"(?:)", "y"}, {"x*y*", ""}, {"[]", ""}, {"[]|a", ""},
    };
    std::size_t matched = 0;
    for (const auto& row : rows) matched += expect_searches_as_attempts(row.pattern, row.flags, k_scanned_inputs);
    // The rows are not all misses.
    EXPECT_GT(matched, 5'000u);
}

// Patterns built at random from pieces, in each mode, against texts made
// of the code points the pieces name, each search against the attempts.
TEST(RegExpSearch, ScansOfGeneratedPatternsFindWhatAttemptsFind) {
    const char* const pieces[] = {
        "a", "B", "\u00e9", "\u017f", "k", "\\n", "\\r?", "[ab]", "[^a]", "[a-c]", "\\s", "\\d", "\\w", ".",
        "^", "$", "\\b", "\\B", "(?=a)", "(?!b)", "(?<=a)", "(?<!\\d)", "(a)", "\\1", "(?:ab|c)", "a*", "b+?",
        "x?", "(?i:e)", "[\u00e0-\u00ff]", "\U0001F600", "|",
    };
    const char* const flags[] = {"", "i", "m", "s", "u", "iu", "im", "v", "iv", "y"};
    const std::vector<std::string> texts = {
        "ab\u00c9 ck\nK\u212a\r\n1a", "aB$1 \u00e9\u017fS\u00e0 \U0001F600a", "xx cab\r\n\nBAe ab", "",
    };
    std::mt19937 random(20241217);
    for (int n = 0; n < 600; ++n) {
        std::string pattern;
        const int count = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < count; ++k) pattern += pieces[random() % std::size(pieces)];
        const char* flag = flags[random() % std::size(flags)];
        if (!regexp_compile(pattern, flag)) continue;
        expect_searches_as_attempts(pattern, flag, texts);
        if (::testing::Test::HasFailure()) break;
    }
}

// A lookbehind whose body needs more code points than lie before the
// position fails without a walk of its body; the same body as one
// alternative beside one that never matches, which needs none, is walked
// wherever it is met. Both give the same matches and captures, with
// backreferences into and out of the body, nested and negative
// lookbehinds, classes with strings and i.
TEST(RegExpSearch, ShortLookbehindsAnswerAsTheWalk) {
    const struct {
        const char* pattern;  // {U} marks where the body ends
        const char* flags;
    } rows[] = {
        {"(?<=\\${U})\\d+(?:\\.\\d+)?", ""},
        {"(?<=model {U})\\d+", ""},
        {"(?<![\\w$]{U})\\d{4}(?!\\d)", ""},
        {"(?<=(\\d){U})\\d", ""},
        {"(?<=(\\d)(\\d)?{U})x?\\2", ""},
        {"(?<=([A-Z]{2,3}){U})\\d", "i"},
        {"(?<=(?:USD|EUR) {U})\\d+", ""},
        {"(?<=(a|bc){U})x|\\1y", ""},
        {"(?<=(?<=a{U})b{U})c", ""},
        {"(?<!(a){U})b", ""},
        {"(?<=^a?{U})b", ""},
        {"(?<=\\b{U})\\w", ""},
        {"(?<=(?:ab){2}{U})c", ""},
        {"(?<=[\\q{abc|d}]{U})x", "v"},
        {"(?<=\u00e9{U})x", "i"},
        {"(?<=\U0001F600{U})a", "u"},
        {"(?<=a{0}{U})b", ""},
        {"(?<=(a)\\1{U})x", ""},
    };
    const std::vector<std::string> texts = {
        "cost $42 and $7.5 or $.5",
        "model 12 model x 345 model",
        "USD 12 EUR 3 GBP 4 usd 5",
        "abcx bcx ax by bcy aby",
        "1234 x12345 $2024 2024 a2024",
        "AB1 ABC2 A3 ab4 abcd5",
        "ababc abcx dx aabab\u00c9x \u00e9x",
        "\U0001F600a\U0001F600b aax",
        "12x 1x2 3",
    };
    const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        return text;
    };
    for (const auto& row : rows) {
        const std::string bounded = replaced(row.pattern, "{U}", "");
        const std::string unbounded =
            replaced(replaced(replaced(row.pattern, "(?<=", "(?<=(?:"), "(?<!", "(?<!(?:"), "{U}", "|(?!))");
        SCOPED_TRACE(bounded);
        const auto fast = regexp_compile(bounded, row.flags);
        const auto full = regexp_compile(unbounded, row.flags);
        ASSERT_TRUE(fast && full);
        MatchScratch scratch;
        for (const std::string& text : texts) {
            const std::vector<char32_t> chars = str_to_chars(text);
            for (std::size_t start = 0; start <= chars.size(); ++start) {
                EXPECT_EQ(attempted(**fast, chars, start, SearchFrom::StartOnly, scratch),
                          attempted(**full, chars, start, SearchFrom::StartOnly, scratch))
                    << "in \"" << text << "\" at " << start;
            }
            EXPECT_EQ(searched(**fast, chars, 0, SearchFrom::StartOnwards, scratch),
                      attempted(**full, chars, 0, SearchFrom::StartOnwards, scratch))
                << "in \"" << text << "\"";
        }
    }
}

// A lookbehind costs what its backward match reads, whatever the length
// its body may reach: one that fails at the first code point it reads
// costs some ten steps wherever it is evaluated, and one that reads back
// over every digit before the position pays a step for each.
TEST(RegExpSearch, LookbehindsCostWhatTheyRead) {
    const std::vector<char32_t> digits = str_to_chars(std::string(3'000, '7'));
    MatchScratch scratch;
    struct Row {
        const char* pattern;
        std::uint64_t least;
        std::uint64_t most;
    };
    const Row rows[] = {
        // Every position is a digit where the body is tried once: some ten
        // steps each.
        {"(?<=\\$)\\d", 3'000, 60'000},
        {"(?<=\\$(?:)*)\\d", 3'000, 60'000},
        {"(?<=\\$\\d*)\\d", 4'000'000, ~std::uint64_t{0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        const std::uint64_t used = steps_to_find_nothing(row.pattern, "", digits, scratch);
        EXPECT_GE(used, row.least);
        EXPECT_LE(used, row.most);
    }
}

// A scan pays for the code points it passes, far less than the attempts
// it saves and more than nothing: a search that finds nothing in 1,000,000
// code points pays between 1 and 100 steps per thousand, whichever scan it
// makes, where attempts would cost a step at each.
TEST(RegExpSearch, ScansPayForWhatTheyPass) {
    const struct {
        const char* pattern;
        const char* flags;
        const char* text;  // repeated
    } rows[] = {
        {"yz", "", "x"},          {"error", "i", "x"},     {"\\r?\\n", "", "x"}, {"[,;\\t]", "", "x"},
        {"\\s+$", "", "x"},       {"\\s", "", "\u4e00"},  {"^y", "m", "x"},     {"[a-z]", "i", "1"},
        {"(?<=\\$)\\d", "", "x"}, {"[\u00e0-\u00ff]", "iu", "x"},
    };
    MatchScratch scratch;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + "/" + row.flags);
        std::string text;
        for (int i = 0; i < 1'000'000; ++i) text += row.text;
        const std::uint64_t used = steps_to_find_nothing(row.pattern, row.flags, str_to_chars(text), scratch);
        EXPECT_GE(used, 1'000u);
        EXPECT_LE(used, 100'000u);
    }
}

// Only the starts from which a pattern that $ ends can reach the end are
// tried: a search of 16 Mi code points for a bounded one costs a handful
// of steps, and one of unbounded length scans.
TEST(RegExpSearch, PatternsThatEndAtTheEndStartNearIt) {
    std::vector<char32_t> chars(std::size_t{1} << 24, U'x');
    for (const char32_t c : std::u32string_view(U"needle")) chars.push_back(c);
    MatchScratch scratch;
    const struct {
        const char* pattern;
        const char* flags;
        const char* expected;
        std::uint64_t most;
    } rows[] = {
        {"NEEDLE$", "i", "16777216:needle", 100},
        {"(?:needle|x{3,5})$", "", "16777216:needle", 100},
        {"NEEDLEx$", "i", "none", 100},
        {"e+dle$", "", "16777217:eedle", 2'000'000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        const auto compiled = regexp_compile(row.pattern, row.flags);
        ASSERT_TRUE(compiled);
        StepAccount account{0, 1'000'000'000};
        const auto found = regexp_search(**compiled, chars, 0, SearchFrom::StartOnwards, account, scratch);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found ? match_text(chars, (*found)->start, (*found)->match) : "none", row.expected);
        EXPECT_LE(account.used, row.most);
    }
}

// Pays every step it spends through its meter, a payment at least every
// k_steps_per_payment steps and some more, and ends with the meter's error
// at the first payment that answers one.
class CountingMeter final : public MatchMeter {
public:
    explicit CountingMeter(std::uint64_t fail_at_call) : m_fail_at_call(fail_at_call) {}
    JsExpected<void> pay(std::uint64_t steps) override {
        paid += steps;
        largest = std::max(largest, steps);
        if (++calls == m_fail_at_call) return fatal_error("ended by the meter");
        return {};
    }
    std::uint64_t paid = 0;
    std::uint64_t largest = 0;
    std::uint64_t calls = 0;

private:
    std::uint64_t m_fail_at_call;
};

// Searches that take many payments: the scan for a literal prefix, a walk
// of long literals at every position, and one attempt that backtracks.
struct LongSearch {
    std::string pattern;
    const char* flags;
    std::string input;
};

std::vector<LongSearch> long_searches() {
    return {
        {std::string(64, 'a') + "b", "", std::string(200'000, 'a')},
        {"x" + std::string(64, 'a') + "b", "", std::string(2'000'000, 'b')},
        {std::string(64, 'a') + "b", "i", std::string(20'000, 'a')},
        {"(x+x+)+y", "", std::string(16, 'x')},
        // The scans for a few code points, for a table of them, and for
        // line starts, and the comparison of a literal's rest under i.
        {"\\r?\\n", "", std::string(2'000'000, 'x')},
        {"\\s+$", "", std::string(2'000'000, 'x')},
        {"^y", "m", std::string(2'000'000, 'x')},
        {"error", "i", std::string(200'000, 'e')},
    };
}

// Each search pays its meter every step it counted, in payments of about
// k_steps_per_payment (one walk of a literal, or one piece of a scan, may
// run past the payment point by its length).
TEST(RegExpSearch, PaysItsMeterAsItGoes) {
    MatchScratch scratch;
    for (const LongSearch& search : long_searches()) {
        SCOPED_TRACE(search.pattern.substr(0, 12) + "/" + search.flags);
        const auto compiled = regexp_compile(search.pattern, search.flags);
        ASSERT_TRUE(compiled);
        const std::vector<char32_t> chars = str_to_chars(search.input);
        StepAccount account{0, 1'000'000'000};
        CountingMeter meter(0);
        const auto found = regexp_search(**compiled, chars, 0, SearchFrom::StartOnwards, account, scratch, &meter);
        ASSERT_TRUE(found);
        EXPECT_FALSE(*found);
        EXPECT_EQ(meter.paid, account.used);
        EXPECT_GT(meter.calls, 4u);
        EXPECT_LE(meter.largest, 2 * k_steps_per_payment);
    }
}

// A meter that answers an error ends the search at once with it, inside a
// scan or inside one attempt.
TEST(RegExpSearch, EndsWithTheMetersError) {
    MatchScratch scratch;
    for (const LongSearch& search : long_searches()) {
        SCOPED_TRACE(search.pattern.substr(0, 12) + "/" + search.flags);
        const auto compiled = regexp_compile(search.pattern, search.flags);
        ASSERT_TRUE(compiled);
        const std::vector<char32_t> chars = str_to_chars(search.input);
        StepAccount account{0, 1'000'000'000};
        CountingMeter meter(2);
        const auto found = regexp_search(**compiled, chars, 0, SearchFrom::StartOnwards, account, scratch, &meter);
        ASSERT_FALSE(found);
        ASSERT_NE(found.error().fatal_if(), nullptr);
        EXPECT_EQ(found.error().fatal_if()->message, "ended by the meter");
        EXPECT_EQ(meter.calls, 2u);
        EXPECT_TRUE(scratch.trail.empty());
    }
}

// A literal that starts a pattern is compared at each place its first
// character occurs before any attempt there: a step for each place, with
// its bytes compared as they are, or a step for every four characters
// mapped to their canonical forms under i; the scan for the first costs
// its bytes. So the search of a 65-character literal at each of 10,000
// positions costs some 10,000 · (1 + 65 / 4) steps under i, and some
// 10,000 · (1 + 260 / 256) without.
TEST(RegExpSearch, LiteralsCostTheCharactersCompared) {
    struct Row {
        const char* flags;
        std::uint64_t least;
        std::uint64_t most;
    };
    const Row rows[] = {
        {"i", 170'000, 180'000},
        {"", 20'000, 25'000},
    };
    const std::string pattern = std::string(64, 'a') + "b";
    const std::vector<char32_t> chars = str_to_chars(std::string(10'063, 'a'));
    MatchScratch scratch;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const std::uint64_t used = steps_to_find_nothing(pattern, row.flags, chars, scratch);
        EXPECT_GE(used, row.least);
        EXPECT_LE(used, row.most);
    }
}

// The case equivalents of each code point, which the scans look for, are
// exactly the code points that canonicalize as it does, at most four, in
// plain mode and with u, over every code point.
TEST(RegExpCaseFolding, EquivalentsAreWhatComparesEqual) {
    for (const char* text : {"i", "iu"}) {
        SCOPED_TRACE(text);
        const RegExpFlags flags = *parse_regexp_flags(text);
        std::vector<std::pair<char32_t, char32_t>> by_form;  // (canonical form, code point)
        for (char32_t c = 0; c <= k_max_code_point; ++c) {
            if (c < 0xD800 || c > 0xDFFF) by_form.emplace_back(canonicalize(flags, c), c);
        }
        std::ranges::sort(by_form);
        for (std::size_t first = 0, end = 0; first < by_form.size(); first = end) {
            std::vector<char32_t> same;
            for (end = first; end < by_form.size() && by_form[end].first == by_form[first].first; ++end)
                same.push_back(by_form[end].second);
            for (const char32_t c : same) {
                std::vector<char32_t> named;
                for_each_case_equivalent(flags, c, [&named](char32_t e) { named.push_back(e); });
                std::ranges::sort(named);
                ASSERT_EQ(named, same) << std::hex << "U+" << static_cast<std::uint32_t>(c);
                ASSERT_LE(named.size(), 4u);
            }
        }
    }
}

// One compiled pattern serves any number of attempts and inputs.
TEST(RegExpMatchLimits, CompiledPatternIsReusable) {
    const auto compiled = regexp_compile("(\\d+)-(\\d+)", "");
    ASSERT_TRUE(compiled);
    for (const char* text : {"12-34", "5-6"}) {
        const std::vector<char32_t> input = str_to_chars(text);
        StepAccount account{0, 1000};
        const auto outcome = regexp_exec_match(**compiled, input, 0, account);
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(*outcome);
        EXPECT_EQ((*outcome)->end, input.size());
        EXPECT_EQ((*outcome)->captures.size(), 3u);
        EXPECT_FALSE((*outcome)->captures[0]);
    }
}

}  // namespace
}  // namespace js
