#pragma once
// Finding one text inside another in time linear in their sizes.
//
// The string builtins search UTF-8 bytes: for valid UTF-8 (every JsString)
// a byte match can only start and end on character boundaries, so it finds
// exactly the matches a character-by-character comparison would. A search
// is first tried the quick way (memchr for the first byte, then memcmp);
// when the bytes compared pass a few times the haystack's size, as they do
// for inputs like "aaa…ab" in "aaaa…", the search goes on with
// Knuth–Morris–Pratt, so no input costs more than linear time while a
// script holds the worker.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace js {

inline constexpr std::size_t k_not_found = static_cast<std::size_t>(-1);

// Searches one haystack for one needle, any number of times left to right;
// the quick-way budget and the failure table are kept across calls, so a
// whole split or replaceAll stays linear. Holds views: both texts must
// outlive it.
class TextSearcher {
public:
    TextSearcher(std::string_view haystack, std::string_view needle);

    // Byte offset of the first occurrence that starts at or after `from`;
    // k_not_found when there is none. An empty needle occurs at `from`
    // (when `from` is within the haystack).
    std::size_t find(std::size_t from);

private:
    std::size_t find_kmp(std::size_t from);

    std::string_view m_haystack;
    std::string_view m_needle;
    std::uint64_t m_budget;
    std::vector<std::uint32_t> m_failure;
};

// The first occurrence of `needle` at or after byte `from`.
std::size_t find_text(std::string_view haystack, std::string_view needle, std::size_t from);

// The last occurrence of `needle` that starts at or before byte
// `last_start`; k_not_found when there is none.
std::size_t find_last_text(std::string_view haystack, std::string_view needle, std::size_t last_start);

// The number of characters in valid UTF-8 text.
std::size_t count_code_points(std::string_view utf8);

}  // namespace js
