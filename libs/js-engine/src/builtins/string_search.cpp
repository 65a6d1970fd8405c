// Linear-time text search: a quick first try, then Knuth–Morris–Pratt.

#include "builtins/string_search.hpp"

#include <algorithm>
#include <cstring>

namespace js {

namespace {

// The quick way may compare this many bytes per byte it has moved over
// (plus twice the needle) before the search switches to the table; each
// candidate is charged the needle's whole size. The bound is on the
// distance covered, not on the haystack, so a loop of searches that each
// move a little stays linear too.
constexpr std::uint64_t k_quick_factor = 4;

bool over_budget(std::uint64_t spent, std::size_t covered, std::size_t needle_size) {
    return spent > k_quick_factor * covered + 2 * static_cast<std::uint64_t>(needle_size);
}

// The failure table of `needle` read forwards, or backwards (the table of
// the reversed needle) for searches from the end.
enum class Direction : unsigned char { Forward, Backward };

std::vector<std::uint32_t> failure_table(std::string_view needle, Direction direction) {
    const std::size_t m = needle.size();
    auto at = [&](std::size_t i) { return direction == Direction::Forward ? needle[i] : needle[m - 1 - i]; };
    std::vector<std::uint32_t> table(m, 0);
    std::uint32_t k = 0;
    for (std::size_t i = 1; i < m; ++i) {
        while (k > 0 && at(i) != at(k)) k = table[k - 1];
        if (at(i) == at(k)) ++k;
        table[i] = k;
    }
    return table;
}

// Knuth–Morris–Pratt from `from` with the forward table.
std::size_t kmp_find(std::string_view haystack, std::string_view needle, const std::vector<std::uint32_t>& table,
                     std::size_t from) {
    std::size_t matched = 0;
    for (std::size_t i = from; i < haystack.size(); ++i) {
        while (matched > 0 && haystack[i] != needle[matched]) matched = table[matched - 1];
        if (haystack[i] == needle[matched]) ++matched;
        if (matched == needle.size()) return i + 1 - needle.size();
    }
    return k_not_found;
}

// Knuth–Morris–Pratt backwards over haystack[0, end) with the backward
// table: the last occurrence that ends at or before `end`.
std::size_t kmp_find_last(std::string_view haystack, std::string_view needle,
                          const std::vector<std::uint32_t>& table, std::size_t end) {
    const std::size_t m = needle.size();
    std::size_t matched = 0;
    for (std::size_t i = end; i > 0; --i) {
        const char c = haystack[i - 1];
        while (matched > 0 && c != needle[m - 1 - matched]) matched = table[matched - 1];
        if (c == needle[m - 1 - matched]) ++matched;
        if (matched == m) return i - 1;
    }
    return k_not_found;
}

// The last occurrence that starts at or before `last_start` (<= haystack −
// needle, needle not empty); `used_table` tells whether the search went on
// by the table.
std::size_t find_last_within(std::string_view haystack, std::string_view needle, std::size_t last_start,
                             bool& used_table) {
    const std::size_t m = needle.size();
    const char first = needle[0];
    std::uint64_t spent = 0;
    std::size_t pos = last_start;
    for (;;) {
        const void* hit = memrchr(haystack.data(), first, pos + 1);
        if (!hit) return k_not_found;
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
        spent += m;
        if (over_budget(spent, last_start - pos, m)) {
            used_table = true;
            return kmp_find_last(haystack, needle, failure_table(needle, Direction::Backward), pos + m);
        }
        if (std::memcmp(haystack.data() + pos + 1, needle.data() + 1, m - 1) == 0) return pos;
        if (pos == 0) return k_not_found;
        --pos;
    }
}

// The bytes searched for one window, weighted by the way it was searched.
std::uint64_t search_cost(std::size_t bytes, bool used_table) {
    return used_table ? bytes * k_table_search_cost : bytes;
}

}  // namespace

TextSearcher::TextSearcher(std::string_view haystack, std::string_view needle)
    : m_haystack(haystack), m_needle(needle) {}

std::size_t TextSearcher::find(std::size_t from) {
    const std::size_t n = m_haystack.size();
    const std::size_t m = m_needle.size();
    if (from > n) return k_not_found;
    if (m == 0) return from;
    if (m > n - from) return k_not_found;
    return find_within(from, n - m);
}

JsExpected<std::size_t> TextSearcher::find(std::size_t from, WorkMeter& meter) {
    const std::size_t n = m_haystack.size();
    const std::size_t m = m_needle.size();
    if (from > n || m == 0 || m > n - from) return find(from);
    const std::size_t last_start = n - m;
    const std::size_t window = std::max(k_search_window, 4 * m);
    for (std::size_t pos = from;;) {
        const std::size_t window_last = last_start - pos < window ? last_start : pos + window - 1;
        const std::size_t found = find_within(pos, window_last);
        const std::size_t covered = (found == k_not_found ? window_last + 1 : found) - pos + m;
        JS_TRY(meter.add(search_cost(covered, !m_failure.empty())));
        if (found != k_not_found || window_last == last_start) return found;
        pos = window_last + 1;
    }
}

std::size_t TextSearcher::find_within(std::size_t from, std::size_t last_start) {
    const std::size_t m = m_needle.size();
    // Matches that start by last_start end by this.
    const std::string_view bounded = m_haystack.substr(0, last_start + m);
    if (!m_failure.empty()) return kmp_find(bounded, m_needle, m_failure, from);
    const char first = m_needle[0];
    std::uint64_t spent = 0;
    std::size_t pos = from;
    while (pos <= last_start) {
        const void* hit = std::memchr(m_haystack.data() + pos, first, last_start - pos + 1);
        if (!hit) return k_not_found;
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - m_haystack.data());
        spent += m;
        if (over_budget(spent, pos - from, m)) {
            // Once a haystack has shown it defeats the quick way, the rest of
            // this searcher's calls go by the table.
            m_failure = failure_table(m_needle, Direction::Forward);
            return kmp_find(bounded, m_needle, m_failure, pos);
        }
        if (std::memcmp(m_haystack.data() + pos + 1, m_needle.data() + 1, m - 1) == 0) return pos;
        ++pos;
    }
    return k_not_found;
}

std::size_t find_text(std::string_view haystack, std::string_view needle, std::size_t from) {
    return TextSearcher(haystack, needle).find(from);
}

JsExpected<std::size_t> find_text(std::string_view haystack, std::string_view needle, std::size_t from,
                                  WorkMeter& meter) {
    TextSearcher searcher(haystack, needle);
    return searcher.find(from, meter);
}

std::size_t find_last_text(std::string_view haystack, std::string_view needle, std::size_t last_start) {
    const std::size_t n = haystack.size();
    const std::size_t m = needle.size();
    if (m > n) return k_not_found;
    last_start = std::min(last_start, n - m);
    if (m == 0) return last_start;
    bool used_table = false;
    return find_last_within(haystack, needle, last_start, used_table);
}

JsExpected<std::size_t> find_last_text(std::string_view haystack, std::string_view needle, std::size_t last_start,
                                       WorkMeter& meter) {
    const std::size_t n = haystack.size();
    const std::size_t m = needle.size();
    if (m > n || m == 0) return find_last_text(haystack, needle, last_start);
    last_start = std::min(last_start, n - m);
    const std::size_t window = std::max(k_search_window, 4 * m);
    for (std::size_t high = last_start;;) {
        // This window: the starts low … high.
        const std::size_t low = high >= window - 1 ? high - (window - 1) : 0;
        bool used_table = false;
        const std::size_t found =
            find_last_within(haystack.substr(low, high - low + m), needle, high - low, used_table);
        const std::size_t covered = (found == k_not_found ? high - low + 1 : high - low - found) + m;
        JS_TRY(meter.add(search_cost(covered, used_table)));
        if (found != k_not_found) return low + found;
        if (low == 0) return k_not_found;
        high = low - 1;
    }
}

std::size_t count_code_points(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace js
