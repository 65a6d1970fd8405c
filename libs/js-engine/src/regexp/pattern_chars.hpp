#pragma once
// Character tests and escape tables that the pattern parser and the class
// parser share.

#include <expected>
#include <optional>
#include <string>

#include "regexp/regex_node.hpp"

namespace js {

inline bool is_decimal_char(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter_char(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// \d \D \w \W \s \S.
inline std::optional<ClassEscape> class_escape_of(char32_t c) {
    switch (c) {
    case 'd': return ClassEscape::Digit;
    case 'D': return ClassEscape::NotDigit;
    case 'w': return ClassEscape::Word;
    case 'W': return ClassEscape::NotWord;
    case 's': return ClassEscape::Space;
    case 'S': return ClassEscape::NotSpace;
    default: return std::nullopt;
    }
}

// \f \n \r \t \v.
inline std::optional<char32_t> control_letter_escape(char32_t c) {
    switch (c) {
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case 'v': return 0x0B;
    default: return std::nullopt;
    }
}

inline std::unexpected<std::string> pattern_error(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace js
