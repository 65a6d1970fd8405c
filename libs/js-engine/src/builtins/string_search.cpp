// Linear-time text search: a quick first try, then Knuth–Morris–Pratt.

#include "builtins/string_search.hpp"

#include <algorithm>
#include <cstring>

namespace js {

namespace {

// Bytes the quick way may compare per haystack byte before the search
// switches to the table; a candidate is charged the needle's whole size.
constexpr std::uint64_t k_quick_factor = 4;

std::vector<std::uint32_t> failure_table(std::string_view needle) {
    std::vector<std::uint32_t> table(needle.size(), 0);
    std::uint32_t k = 0;
    for (std::size_t i = 1; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) k = table[k - 1];
        if (needle[i] == needle[k]) ++k;
        table[i] = k;
    }
    return table;
}

// Knuth–Morris–Pratt from `from` with a prepared table.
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

}  // namespace

TextSearcher::TextSearcher(std::string_view haystack, std::string_view needle)
    : m_haystack(haystack), m_needle(needle), m_budget(k_quick_factor * haystack.size() + needle.size()) {}

std::size_t TextSearcher::find(std::size_t from) {
    const std::size_t n = m_haystack.size();
    const std::size_t m = m_needle.size();
    if (from > n) return k_not_found;
    if (m == 0) return from;
    if (m > n - from) return k_not_found;
    if (!m_failure.empty()) return find_kmp(from);
    const char first = m_needle[0];
    const std::size_t last_start = n - m;
    std::size_t pos = from;
    while (pos <= last_start) {
        const void* hit = std::memchr(m_haystack.data() + pos, first, last_start - pos + 1);
        if (!hit) return k_not_found;
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - m_haystack.data());
        if (m_budget < m) return find_kmp(pos);
        m_budget -= m;
        if (std::memcmp(m_haystack.data() + pos + 1, m_needle.data() + 1, m - 1) == 0) return pos;
        ++pos;
    }
    return k_not_found;
}

std::size_t TextSearcher::find_kmp(std::size_t from) {
    if (m_failure.empty()) m_failure = failure_table(m_needle);
    return kmp_find(m_haystack, m_needle, m_failure, from);
}

std::size_t find_text(std::string_view haystack, std::string_view needle, std::size_t from) {
    return TextSearcher(haystack, needle).find(from);
}

std::size_t find_last_text(std::string_view haystack, std::string_view needle, std::size_t last_start) {
    const std::size_t n = haystack.size();
    const std::size_t m = needle.size();
    if (m > n) return k_not_found;
    last_start = std::min(last_start, n - m);
    if (m == 0) return last_start;
    std::uint64_t budget = k_quick_factor * n + m;
    const char first = needle[0];
    std::size_t pos = last_start;
    for (;;) {
        const void* hit = memrchr(haystack.data(), first, pos + 1);
        if (!hit) return k_not_found;
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
        if (budget < m) break;
        budget -= m;
        if (std::memcmp(haystack.data() + pos + 1, needle.data() + 1, m - 1) == 0) return pos;
        if (pos == 0) return k_not_found;
        --pos;
    }
    // The last occurrence starting at or before `pos` is the first one of
    // the reversed needle in the reversed text that ends at pos + m.
    std::string reversed_text(haystack.substr(0, pos + m));
    std::reverse(reversed_text.begin(), reversed_text.end());
    std::string reversed_needle(needle);
    std::reverse(reversed_needle.begin(), reversed_needle.end());
    const std::size_t found = kmp_find(reversed_text, reversed_needle, failure_table(reversed_needle), 0);
    if (found == k_not_found) return k_not_found;
    return pos + m - found - m;
}

std::size_t count_code_points(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace js
