// Whole-string case conversion over the full Unicode mappings.

#include "builtins/string_case.hpp"

#include <cstddef>
#include <vector>

#include "js/js_string.hpp"
#include "js/unicode.hpp"
#include "unicode/case_mapping.hpp"

namespace js {

namespace {

constexpr char32_t k_capital_sigma = 0x3A3;
constexpr char32_t k_final_sigma = 0x3C2;

bool is_cased(char32_t cp) { return unicode_has_binary_property(k_prop_cased, cp); }
bool is_case_ignorable(char32_t cp) { return unicode_has_binary_property(k_prop_case_ignorable, cp); }

// Final_Sigma at `i`: a cased letter before it with only case-ignorable
// characters between, and no such letter after it. A character that is
// both cased and case-ignorable can serve as the cased letter, so each scan
// stops at the first cased character. Each scan ends at the nearest cased
// or non-ignorable character, so over a whole string the scans stay linear.
bool ends_word(const std::vector<char32_t>& chars, std::size_t i) {
    bool cased_before = false;
    for (std::size_t j = i; j > 0; --j) {
        const char32_t cp = chars[j - 1];
        if (is_cased(cp)) {
            cased_before = true;
            break;
        }
        if (!is_case_ignorable(cp)) break;
    }
    if (!cased_before) return false;
    for (std::size_t j = i + 1; j < chars.size(); ++j) {
        const char32_t cp = chars[j];
        if (is_cased(cp)) return false;
        if (!is_case_ignorable(cp)) break;
    }
    return true;
}

enum class Direction : unsigned char { Upper, Lower };

std::optional<std::string> convert(std::string_view utf8, Direction direction, std::size_t max_bytes) {
    std::string out;
    out.reserve(utf8.size());
    bool ascii = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // ASCII maps byte for byte, so its size cannot grow.
    if (ascii) {
        for (char c : utf8) {
            if (direction == Direction::Upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (direction == Direction::Lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            out.push_back(c);
        }
        return out;
    }
    const std::vector<char32_t> chars = str_to_chars(utf8);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t cp = chars[i];
        if (direction == Direction::Lower && cp == k_capital_sigma && ends_word(chars, i)) {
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
