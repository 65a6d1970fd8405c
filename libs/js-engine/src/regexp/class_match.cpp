// Per-code-point class tests and the comparison rule.

#include "regexp/class_match.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "js/unicode.hpp"
#include "regexp/unicode_property.hpp"
#include "unicode/case_mapping.hpp"
#include "unicode/case_tables.hpp"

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

// Plain mode compares as the standard's Canonicalize does on UTF-16 units:
// a unit is replaced by its uppercase when that is one unit and not an
// ASCII one taken from outside ASCII. A code point past U+FFFF is two units
// there, which no mapping changes.
char32_t plain_canonical(char32_t c) noexcept {
    if (c < 0x80) return ascii_upper(c);
    if (c > 0xFFFF) return c;
    const FullCaseMapping upper = unicode_full_uppercase(c);
    const char32_t u = upper.code_points[0];
    return upper.length == 1 && u >= 0x80 && u <= 0xFFFF ? u : c;
}

// (canonical form, code point) for every code point that plain mode
// canonicalises to another, by canonical form: the other members of each
// plain-mode case class. Built once from the uppercase table.
struct PlainSource {
    char32_t canonical;
    char32_t source;
};

const std::vector<PlainSource>& plain_sources() {
    static const std::vector<PlainSource> table = [] {
        std::vector<PlainSource> out;
        // A code point the table leaves out is its own uppercase.
        for (const unicode_tables::CaseMapping& entry : unicode_tables::k_uppercase_mappings) {
            const auto c = static_cast<char32_t>(entry.source);
            if (const char32_t u = plain_canonical(c); u != c) out.push_back({u, c});
        }
        std::ranges::stable_sort(out, {}, &PlainSource::canonical);
        return out;
    }();
    return table;
}

std::span<const PlainSource> plain_sources_of(char32_t canonical) {
    const auto run = std::ranges::equal_range(plain_sources(), canonical, {}, &PlainSource::canonical);
    return {run.begin(), run.end()};
}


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
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    const std::uint32_t f = unicode_simple_case_fold(c);
    return valid_scalar(f) ? static_cast<char32_t>(f) : c;
}

char32_t canonicalize_beyond_ascii(const RegExpFlags& flags, char32_t c) noexcept {
    return unicode_folding(flags) ? simple_fold(c) : plain_canonical(c);
}

void for_each_case_equivalent(const RegExpFlags& flags, char32_t c, const std::function<void(char32_t)>& visit) {
    if (!flags.ignore_case) {
        visit(c);
        return;
    }
    const char32_t canonical = canonicalize(flags, c);
    if (canonicalize(flags, canonical) == canonical) visit(canonical);
    if (unicode_folding(flags)) {
        for (const CaseFoldPair& pair : unicode_fold_sources(canonical)) {
            if (pair.source != canonical && valid_scalar(pair.source)) visit(static_cast<char32_t>(pair.source));
        }
    } else if (canonical < 0x80) {
        if (is_ascii_letter(canonical)) visit(canonical ^ 0x20);
    } else {
        for (const PlainSource& entry : plain_sources_of(canonical)) visit(entry.source);
    }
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
        // A member x matches when it canonicalises as c does: x is c, c's
        // canonical form, or another code point of that form. An ASCII
        // letter's class is its two cases; the escapes hold whole plain-mode
        // case classes, so c alone decides them.
        result = cls.members.contains(c) || in_escapes(flags, cls, c) || in_properties(cls, c);
        if (!result && c < 0x80) {
            result = is_ascii_letter(c) && cls.members.contains(c ^ 0x20);
        } else if (!result) {
            const char32_t canonical = plain_canonical(c);
            result = canonical != c && plain_canonical(canonical) == canonical && cls.members.contains(canonical);
            for (const PlainSource& entry : plain_sources_of(canonical)) {
                if (result) break;
                result = entry.source != c && cls.members.contains(entry.source);
            }
        }
    } else {
        result = class_contains(flags, cls, c);
    }
    return result != cls.negated;
}

bool class_set_contains(const RegExpFlags& flags, const RangeSet& ranges, char32_t c) noexcept {
    return ranges.contains(canonicalize(flags, c));
}

}  // namespace js
