#include "regexp/regexp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "js/js_string.hpp"

namespace js {
namespace {

constexpr std::uint64_t k_test_step_limit = 1'000'000;

std::string text_of(std::span<const char32_t> chars, std::size_t start, std::size_t end) {
    std::string out;
    for (std::size_t i = start; i < end; ++i) append_utf8(out, chars[i]);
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
        const RegExpMatch& match = **outcome;
        std::string out = std::to_string(start) + ":" + text_of(chars, start, match.end);
        for (std::size_t g = 1; g < match.captures.size(); ++g) {
            const auto& span = match.captures[g];
            out += "|" + (span ? text_of(chars, span->start, span->end) : std::string("-"));
        }
        return out;
    }
    return "none";
}

struct MatchRow {
    const char* pattern;
    const char* flags;
    const char* input;
    const char* expected;
};

void PrintTo(const MatchRow& row, std::ostream* os) { *os << "/" << row.pattern << "/" << row.flags; }

class RegExpMatchTable : public ::testing::TestWithParam<MatchRow> {};

TEST_P(RegExpMatchTable, FirstMatch) {
    const MatchRow& row = GetParam();
    EXPECT_EQ(first_match(row.pattern, row.flags, row.input), row.expected) << "input: " << row.input;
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
    {"\u00ff", "i", "\u0178", "none"},
    {"\u00ff", "iu", "\u0178", "0:\u0178"},
    {"[a-z]+", "i", "xKy", "0:xKy"},
    {"\\w", "iu", "\u017F", "0:\u017F"},
    {"\\w", "iu", "\u212A", "0:\u212A"},
    {"\\w", "i", "\u017F", "none"},
    {"\\W", "iu", "\u017F", "none"},
    {"[\u00e9]", "i", "\u00c9", "none"},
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
    {"(?<=(\\d+))$", "", "123", "3:|3"},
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

// "index:match|group1|…" of a match, as first_match shows it.
std::string match_text(std::span<const char32_t> chars, std::size_t start, const RegExpMatch& match) {
    std::string out = std::to_string(start) + ":" + text_of(chars, start, match.end);
    for (std::size_t g = 1; g < match.captures.size(); ++g) {
        const auto& span = match.captures[g];
        out += "|" + (span ? text_of(chars, span->start, span->end) : std::string("-"));
    }
    return out;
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

// A literal costs a step per character compared wherever it is compared
// one by one, and the scan for a leading literal costs its bytes: the
// search of a 65-character literal at each of 10,000 positions costs more
// than 650,000 steps walked (under i), and some 10,000 · (1 + 256 / 256)
// scanned.
TEST(RegExpSearch, LiteralsCostTheCharactersCompared) {
    struct Row {
        const char* flags;
        std::uint64_t least;
        std::uint64_t most;
    };
    const Row rows[] = {
        {"i", 650'000, 700'000},
        {"", 20'000, 25'000},
    };
    const std::string pattern = std::string(64, 'a') + "b";
    const std::vector<char32_t> chars = str_to_chars(std::string(10'063, 'a'));
    MatchScratch scratch;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const auto compiled = regexp_compile(pattern, row.flags);
        ASSERT_TRUE(compiled);
        StepAccount account{0, 1'000'000'000};
        const auto found = regexp_search(**compiled, chars, 0, SearchFrom::StartOnwards, account, scratch);
        ASSERT_TRUE(found);
        EXPECT_FALSE(*found);
        EXPECT_GE(account.used, row.least);
        EXPECT_LE(account.used, row.most);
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
