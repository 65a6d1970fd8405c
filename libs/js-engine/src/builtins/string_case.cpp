// Whole-string case conversion over the full Unicode mappings.

#include "builtins/string_case.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "js/js_string.hpp"
#include "js/unicode.hpp"
#include "unicode/case_mapping.hpp"

namespace js {

namespace {

constexpr char32_t k_capital_sigma = 0x3A3;
constexpr char32_t k_final_sigma = 0x3C2;

bool is_cased(char32_t cp) { return unicode_has_binary_property(k_prop_cased, cp); }
bool is_case_ignorable(char32_t cp) { return unicode_has_binary_property(k_prop_case_ignorable, cp); }

// Decoding of valid UTF-8 in both directions, for the context scans.
std::size_t sequence_size(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + pos);
    size = sequence_size(p[0]);
    switch (size) {
    case 1: return p[0];
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    }
}

// The start of the character that ends just before `pos` (> 0).
std::size_t previous_start(std::string_view text, std::size_t pos) {
    do --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
    return pos;
}

// Final_Sigma for the sigma at bytes [start, end): a cased letter before
// it with only case-ignorable characters between, and no such letter after
// it. A character that is both cased and case-ignorable can serve as the
// cased letter, so each scan stops at the first cased character. Each scan
// ends at the nearest cased or non-ignorable character, so over a whole
// string the scans stay linear.
bool ends_word(std::string_view text, std::size_t start, std::size_t end) {
    bool cased_before = false;
    for (std::size_t pos = start; pos > 0;) {
        pos = previous_start(text, pos);
        std::size_t size = 0;
        const char32_t cp = decode_at(text, pos, size);
        if (is_cased(cp)) {
            cased_before = true;
            break;
        }
        if (!is_case_ignorable(cp)) break;
    }
    if (!cased_before) return false;
    for (std::size_t pos = end, size = 0; pos < text.size(); pos += size) {
        const char32_t cp = decode_at(text, pos, size);
        if (is_cased(cp)) return false;
        if (!is_case_ignorable(cp)) break;
    }
    return true;
}

enum class Direction : unsigned char { Upper, Lower };

std::optional<std::string> convert(std::string_view utf8, Direction direction, std::size_t max_bytes) {
    std::string out;
    out.reserve(utf8.size());
    // Eight bytes at a time: a set top bit in any of them is non-ASCII.
    bool ascii = true;
    std::size_t pos = 0;
    for (; ascii && pos + 8 <= utf8.size(); pos += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, utf8.data() + pos, 8);
        ascii = (word & 0x8080808080808080ULL) == 0;
    }
    for (; ascii && pos < utf8.size(); ++pos) ascii = static_cast<unsigned char>(utf8[pos]) < 0x80;
    // ASCII maps byte for byte, so its size cannot grow.
    if (ascii) {
        out.resize(utf8.size());
        const char first = direction == Direction::Upper ? 'a' : 'A';
        const char shift = direction == Direction::Upper ? 'A' - 'a' : 'a' - 'A';
        std::transform(utf8.begin(), utf8.end(), out.begin(), [&](char c) {
            return static_cast<unsigned char>(c - first) < 26 ? static_cast<char>(c + shift) : c;
        });
        return out;
    }
    for (std::size_t pos = 0, size = 0; pos < utf8.size(); pos += size) {
        const char32_t cp = decode_at(utf8, pos, size);
        if (direction == Direction::Lower && cp == k_capital_sigma && ends_word(utf8, pos, pos + size)) {
            append_utf8(out, k_final_sigma);
            continue;
        }
        const FullCaseMapping mapping =
            direction == Direction::Upper ? unicode_full_uppercase(cp) : unicode_full_lowercase(cp);
        for (std::uint8_t k = 0; k < mapping.length; ++k) append_utf8(out, mapping.code_points[k]);
        if (out.size() > max_bytes) return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> string_to_uppercase(std::string_view utf8, std::size_t max_bytes) {
    return convert(utf8, Direction::Upper, max_bytes);
}
std::optional<std::string> string_to_lowercase(std::string_view utf8, std::size_t max_bytes) {
    return convert(utf8, Direction::Lower, max_bytes);
}

}  // namespace js
