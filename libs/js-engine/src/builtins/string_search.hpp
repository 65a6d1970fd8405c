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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace js {

inline constexpr std::size_t k_not_found = static_cast<std::size_t>(-1);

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

private:
    std::string_view m_haystack;
    std::string_view m_needle;
    // Filled once the quick way has run over its budget; from then on every
    // call uses it.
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
