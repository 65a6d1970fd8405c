#include "builtins/string_search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "interpreter/interpreter.hpp"

namespace js {
namespace {

std::size_t naive_find(std::string_view haystack, std::string_view needle, std::size_t from) {
    std::size_t at = haystack.find(needle, from);
    return at == std::string_view::npos ? k_not_found : at;
}

std::size_t naive_find_last(std::string_view haystack, std::string_view needle, std::size_t last_start) {
    std::size_t at = haystack.rfind(needle, last_start);
    return at == std::string_view::npos ? k_not_found : at;
}

TEST(StringSearch, Examples) {
    EXPECT_EQ(find_text("abcabc", "ca", 0), 2u);
    EXPECT_EQ(find_text("abcabc", "abc", 1), 3u);
    EXPECT_EQ(find_text("abc", "", 3), 3u);
    EXPECT_EQ(find_text("abc", "", 4), k_not_found);
    EXPECT_EQ(find_text("abc", "abcd", 0), k_not_found);
    EXPECT_EQ(find_last_text("abcabc", "abc", 2), 0u);
    EXPECT_EQ(find_last_text("abcabc", "abc", 99), 3u);
    EXPECT_EQ(find_last_text("abc", "", 1), 1u);
    EXPECT_EQ(find_last_text("ab", "abc", 0), k_not_found);
    EXPECT_EQ(count_code_points("a\u00E9\U0001F600"), 3u);
}

// Small alphabets make partial matches frequent, so the quick way runs out
// of budget and the table takes over mid-search; both must agree with the
// plain search everywhere.
TEST(StringSearch, AgreesWithPlainSearchOnRandomTexts) {
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 1 + round % 3;
        auto text = [&](std::size_t size) {
            std::string out;
            for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>('a' + random() % alphabet));
            return out;
        };
        const std::string haystack = text(random() % 200);
        const std::string needle = text(1 + random() % 12);
        const std::size_t from = random() % (haystack.size() + 2);
        SCOPED_TRACE(haystack + " / " + needle + " from " + std::to_string(from));
        ASSERT_EQ(find_text(haystack, needle, from), naive_find(haystack, needle, from));
        ASSERT_EQ(find_last_text(haystack, needle, from), naive_find_last(haystack, needle, from));
        TextSearcher searcher(haystack, needle);
        for (std::size_t at = 0, next = searcher.find(0); next != k_not_found; next = searcher.find(at)) {
            ASSERT_EQ(next, naive_find(haystack, needle, at));
            at = next + needle.size();
        }
    }
}

// "aaaa…" against "aa…ab" in both directions: quadratic for a plain search,
// linear here (a regression would make this test run for minutes).
TEST(StringSearch, RepetitiveTextsStayLinear) {
    const std::string haystack(4 << 20, 'a');
    const std::string needle = std::string(1 << 18, 'a') + "b";
    EXPECT_EQ(find_text(haystack, needle, 0), k_not_found);
    EXPECT_EQ(find_last_text(haystack, needle, haystack.size()), k_not_found);
    const std::string tail = haystack + needle;
    EXPECT_EQ(find_text(tail, needle, 0), haystack.size());
    const std::string head = needle + haystack;
    EXPECT_EQ(find_last_text(head, needle, head.size()), 0u);
}

// A loop of searches, each starting just past the previous match, where
// every call meets a thousand near-misses: each call must cost about the
// distance it covers, not the whole haystack (that made the loop quadratic).
TEST(StringSearch, LoopsOfSearchesStayLinear) {
    const std::string unit = std::string(1000, 'a') + "b";
    std::string haystack;
    for (int i = 0; i < 4000; ++i) haystack += unit;
    const std::string needle = unit;
    std::size_t count = 0;
    for (std::size_t at = find_text(haystack, needle, 0); at != k_not_found; at = find_text(haystack, needle, at + 1))
        ++count;
    EXPECT_EQ(count, 4000u);
    count = 0;
    for (std::size_t at = find_last_text(haystack, needle, haystack.size()); at != k_not_found && at > 0;
         at = find_last_text(haystack, needle, at - 1))
        ++count;
    EXPECT_EQ(count, 3999u);
}

// The paid searches go a window at a time: over haystacks of several
// windows, with matches that straddle window edges and needles long enough
// to send the quick way to the table, they find what the plain search finds
// and charge about the distance they covered.
TEST(StringSearch, PaidSearchesAgreeAcrossWindows) {
    Interpreter interp;
    std::mt19937 random(777);
    for (int round = 0; round < 40; ++round) {
        const int alphabet = 1 + round % 2;
        auto text = [&](std::size_t size) {
            std::string out;
            for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>('a' + random() % alphabet));
            return out;
        };
        const std::string needle = text(1 + random() % (round % 4 == 0 ? 40000 : 20));
        std::string haystack = text(3 * k_search_window + random() % 1000);
        // One copy of the needle across the edge of the first window.
        haystack.replace(k_search_window - needle.size() / 2, needle.size(), needle);
        const std::size_t from = random() % haystack.size();
        SCOPED_TRACE("round " + std::to_string(round) + " from " + std::to_string(from));
        WorkMeter meter(interp, k_bytes_per_step);
        ASSERT_EQ(find_text(haystack, needle, from, meter).value(), naive_find(haystack, needle, from));
        ASSERT_EQ(find_last_text(haystack, needle, from, meter).value(), naive_find_last(haystack, needle, from));
        TextSearcher searcher(haystack, needle);
        for (std::size_t at = 0, next = searcher.find(0, meter).value(); next != k_not_found;
             next = searcher.find(at, meter).value()) {
            ASSERT_EQ(next, naive_find(haystack, needle, at));
            at = next + needle.size();
        }
    }
}

TEST(StringSearch, PaidSearchesChargeTheDistanceCovered) {
    Interpreter interp;
    const std::string haystack = std::string(1 << 20, 'x') + "y";
    const std::uint64_t before = interp.steps;
    WorkMeter meter(interp, k_bytes_per_step);
    EXPECT_EQ(find_text(haystack, "x", 0, meter).value(), 0u);
    EXPECT_EQ(interp.steps, before);
    EXPECT_EQ(find_text(haystack, "y", 0, meter).value(), haystack.size() - 1);
    EXPECT_EQ(interp.steps - before, haystack.size() / k_bytes_per_step);
    // Past the step limit a search stops with the limit's error.
    interp.step_limit = interp.steps + 10;
    EXPECT_FALSE(find_last_text(haystack, "z", haystack.size(), meter).has_value());
}

}  // namespace
}  // namespace js
