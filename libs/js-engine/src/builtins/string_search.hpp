#pragma once
// Finding one text inside another in time linear in their sizes.
//
// The string builtins search UTF-8 bytes: for valid UTF-8 (every JsString)
// a byte match can only start and end on character boundaries, so it finds
// exactly the matches a character-by-character comparison would. A search
// is first tried the quick way (memchr for the first byte, then memcmp);
// when the bytes compared pass a few times the distance covered, as they do
// for inputs like "aaa…ab" in "aaaa…", the search goes on with
// Knuth–Morris–Pratt, so no input costs more than time linear in the
// distance searched (plus the needle) while a script holds the worker.

//
// The searches that take a WorkMeter pay for themselves as they go: the
// haystack is searched a window at a time and the bytes each window covered
// are added to the meter (at k_bytes_per_step) before the next window is
// searched, so a search of a huge text meets the step limit part way, and
// one that stops early pays only for the distance it covered. Bytes the
// table search covers count k_table_search_cost times: it goes a byte at a
// time where the quick way goes a vector at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

inline constexpr std::size_t k_not_found = static_cast<std::size_t>(-1);

// Bytes of haystack searched between two payments (at least four needles,
// so the bytes searched twice where windows overlap stay a small share).
inline constexpr std::size_t k_search_window = std::size_t{1} << 16;
inline constexpr std::uint64_t k_table_search_cost = 16;

// Searches one haystack for one needle, any number of times left to right;
// the failure table, once made, is kept across calls, so a whole split or
// replaceAll stays linear. Holds views: both texts must outlive it.
class TextSearcher {
public:
    TextSearcher(std::string_view haystack, std::string_view needle);

    // Byte offset of the first occurrence that starts at or after `from`;
    // k_not_found when there is none. An empty needle occurs at `from`
    // (when `from` is within the haystack).
    std::size_t find(std::size_t from);
    // The same, paid for through `meter` (units of k_bytes_per_step).
    JsExpected<std::size_t> find(std::size_t from, WorkMeter& meter);

private:
    // The first occurrence that starts in [from, last_start]; requires a
    // non-empty needle and from <= last_start <= haystack − needle.
    std::size_t find_within(std::size_t from, std::size_t last_start);

    std::string_view m_haystack;
    std::string_view m_needle;
    // Filled once the quick way has run over its budget; from then on every
    // call uses it.
    std::vector<std::uint32_t> m_failure;
};

// The first occurrence of `needle` at or after byte `from`.
std::size_t find_text(std::string_view haystack, std::string_view needle, std::size_t from);
JsExpected<std::size_t> find_text(std::string_view haystack, std::string_view needle, std::size_t from,
                                  WorkMeter& meter);

// The last occurrence of `needle` that starts at or before byte
// `last_start`; k_not_found when there is none.
std::size_t find_last_text(std::string_view haystack, std::string_view needle, std::size_t last_start);
JsExpected<std::size_t> find_last_text(std::string_view haystack, std::string_view needle, std::size_t last_start,
                                       WorkMeter& meter);

// The number of characters in valid UTF-8 text.
std::size_t count_code_points(std::string_view utf8);

}  // namespace js
