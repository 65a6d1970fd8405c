// Per-code-point class tests and the comparison rule.

#include "regexp/class_match.hpp"

#include <algorithm>

#include "js/unicode.hpp"
#include "regexp/unicode_property.hpp"

namespace js {

namespace {

bool unicode_folding(const RegExpFlags& flags) { return flags.ignore_case && (flags.unicode || flags.unicode_sets); }

char32_t ascii_upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_plain_word_character(char32_t c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool valid_scalar(std::uint32_t c) { return c <= k_max_code_point && (c < 0xD800 || c > 0xDFFF); }


bool in_properties(const NodeClass& cls, char32_t c) {
    return std::ranges::any_of(cls.properties, [c](const PropertyItem& item) {
        return unicode_property_holds(item.property, c) != item.negated;
    });
}

bool in_escapes(const RegExpFlags& flags, const NodeClass& cls, char32_t c) {
    return std::ranges::any_of(cls.escapes, [&](ClassEscape e) { return class_escape_matches(flags, e, c); });
}

}  // namespace

char32_t simple_fold(char32_t c) noexcept {
    const std::uint32_t f = unicode_simple_case_fold(c);
    return valid_scalar(f) ? static_cast<char32_t>(f) : c;
}

char32_t canonicalize(const RegExpFlags& flags, char32_t c) noexcept {
    if (!flags.ignore_case) return c;
    return unicode_folding(flags) ? simple_fold(c) : ascii_upper(c);
}

bool is_word_character(const RegExpFlags& flags, char32_t c) noexcept {
    if (is_plain_word_character(c)) return true;
    return unicode_folding(flags) && is_plain_word_character(simple_fold(c));
}

bool class_escape_matches(const RegExpFlags& flags, ClassEscape escape, char32_t c) noexcept {
    switch (escape) {
    case ClassEscape::Digit: return c >= '0' && c <= '9';
    case ClassEscape::NotDigit: return !(c >= '0' && c <= '9');
    case ClassEscape::Word: return is_word_character(flags, c);
    case ClassEscape::NotWord: return !is_word_character(flags, c);
    case ClassEscape::Space: return is_white_space(c);
    case ClassEscape::NotSpace: return !is_white_space(c);
    }
    return false;
}

bool class_contains(const RegExpFlags& flags, const NodeClass& cls, char32_t c) noexcept {
    return cls.members.contains(c) || in_escapes(flags, cls, c) || in_properties(cls, c);
}

bool class_matches(const RegExpFlags& flags, const NodeClass& cls, char32_t c) noexcept {
    bool result = false;
    if (unicode_folding(flags)) {
        const std::uint32_t f = unicode_simple_case_fold(c);
        if (valid_scalar(f)) {
            result = class_contains(flags, cls, static_cast<char32_t>(f));
            for (const CaseFoldPair& pair : unicode_fold_sources(f)) {
                if (result) break;
                if (valid_scalar(pair.source)) result = class_contains(flags, cls, static_cast<char32_t>(pair.source));
            }
        } else {
            result = class_contains(flags, cls, c);
        }
    } else if (flags.ignore_case) {
        // Plain mode folds the ASCII letters only: a single code point x
        // matches when x and c agree after mapping a-z to A-Z, which for a
        // letter c means x is c or c with its case bit flipped; a range
        // matches when it holds either of those.
        result = cls.members.contains(c) || (is_ascii_letter(c) && cls.members.contains(c ^ 0x20)) ||
                 in_escapes(flags, cls, c) || in_properties(cls, c);
    } else {
        result = class_contains(flags, cls, c);
    }
    return result != cls.negated;
}

bool class_set_contains(const RegExpFlags& flags, const RangeSet& ranges, char32_t c) noexcept {
    return ranges.contains(canonicalize(flags, c));
}

}  // namespace js
