// Property escapes and the code-point sets built from the Unicode tables.

#include "regexp/unicode_property.hpp"

#include <algorithm>

#include "js/js_string.hpp"
#include "js/unicode.hpp"
#include "regexp/class_match.hpp"
#include "unicode/tables.hpp"

namespace js {

namespace {

// Turns property names and class escapes into one of two forms: a small resolved reference that is
// tested one code point at a time, or a full code-point set built by scanning the Unicode tables.
// resolve_unicode_property reads the names for both; unicode_property_holds then serves the first
// form and property_class_set the second. Sets are built anew on each call and share no mutable
// state. Where a set is both folded and complemented, folding comes first. The constant here is an
// index into the binary property table, so it depends on that table's order.
constexpr std::uint32_t k_white_space_property = 50;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The mask has one bit per category value, so one scan can gather several categories: mask 0b110
// takes the ranges whose value is 1 or 2.
RangeSet general_category_set(GeneralCategoryMask mask) {
    std::vector<CodePointRange> list;
    for (const auto& range : unicode_tables::k_general_category_ranges) {
        if ((mask >> range.value & 1U) != 0) list.push_back({range.first, range.last});
    }
    return RangeSet::normalize(std::move(list));
}

RangeSet binary_property_set(std::uint32_t property) {
    const auto starts = unicode_tables::k_binary_property_starts;
    // A property's ranges run from its own start to the next property's start, so the last entry
    // only closes the list. With starts 0, 3, 5, property 1 covers ranges 3 and 4, and property 2
    // gets the empty set.
    if (property + 1 >= starts.size()) return {};
    std::vector<CodePointRange> list;
    for (std::uint32_t i = starts[property]; i < starts[property + 1]; ++i) {
        const auto& range = unicode_tables::k_binary_property_ranges[i];
        list.push_back({range.first, range.last});
    }
    return RangeSet::normalize(std::move(list));
}

// Uses the same start-to-next-start layout but without a bounds check: `set` must be a value taken
// from the extension ranges.
bool script_set_holds(std::uint32_t set, std::uint32_t script) {
    const auto starts = unicode_tables::k_script_set_starts;
    const auto members =
        unicode_tables::k_script_set_members.subspan(starts[set], starts[set + 1] - starts[set]);
    return std::ranges::any_of(members, [script](std::uint8_t m) { return m == script; });
}

std::expected<ClassStrings, std::string> string_property_set(std::string_view name,
                                                             std::span<const std::string_view> list, bool negated,
                                                             bool fold) {
    if (negated) {
        return std::unexpected("'\\P{" + std::string(name) +
                               "}' is invalid: a property of strings cannot be complemented");
    }
    ClassStrings out;
    std::vector<CodePointRange> singles;
    for (const std::string_view text : list) {
        std::vector<char32_t> chars = str_to_chars(text);
        // Folding comes before the sorting below, so strings that differ only in case become equal
        // and collapse into one.
        if (fold) {
            for (char32_t& c : chars) c = simple_fold(c);
        }
        if (chars.empty()) {
            out.matches_empty = true;
        } else if (chars.size() == 1) {
            // A one-character string is an ordinary member of the code-point set; only longer ones
            // go to `strings`.
            singles.push_back({chars[0], chars[0]});
        } else {
            out.strings.emplace_back(chars.begin(), chars.end());
        }
    }
    out.ranges = RangeSet::normalize(std::move(singles));
    // unique drops only neighbouring duplicates, so equal strings must first be brought together
    // by the sort.
    std::ranges::stable_sort(out.strings);
    const auto [first, last] = std::ranges::unique(out.strings);
    out.strings.erase(first, last);
    // Set whatever the list held, even if every entry turned out to be a single character.
    out.may_contain_strings = true;
    return out;
}

}  // namespace

std::expected<UnicodePropertyRef, std::string> resolve_unicode_property(std::string_view name,
                                                                        std::optional<std::string_view> value) {
    using Kind = UnicodePropertyRef::Kind;
    if (value) {
        if (name == "General_Category" || name == "gc") {
            // The condition tests whether the name was found, not whether the mask is nonzero.
            if (const auto mask = unicode_general_category_by_name(*value)) {
                return UnicodePropertyRef{Kind::GeneralCategory, *mask};
            }
            return std::unexpected("unknown General_Category value " + quoted(*value));
        }
        const bool script = name == "Script" || name == "sc";
        if (script || name == "Script_Extensions" || name == "scx") {
            if (const auto index = unicode_script_by_name(*value)) {
                return UnicodePropertyRef{script ? Kind::Script : Kind::ScriptExtensions, *index};
            }
            return std::unexpected("unknown Script value " + quoted(*value));
        }
        // Any other name fails once a value is given, even a binary property that would resolve
        // without one.
        return std::unexpected("unknown Unicode property name " + quoted(name));
    }
    // Categories are tried before binary properties. A script name alone resolves to neither: it
    // needs the Script= or Script_Extensions= form.
    if (const auto mask = unicode_general_category_by_name(name)) {
        return UnicodePropertyRef{Kind::GeneralCategory, *mask};
    }
    if (const auto index = unicode_binary_property_index(name)) return UnicodePropertyRef{Kind::Binary, *index};
    return std::unexpected("unknown Unicode property name " + quoted(name));
}

// The meaning of `value` depends on the kind: a mask of categories for GeneralCategory, a table
// index for the other three.
bool unicode_property_holds(const UnicodePropertyRef& property, std::uint32_t cp) noexcept {
    switch (property.kind) {
    case UnicodePropertyRef::Kind::GeneralCategory:
        return unicode_general_category_in(cp, property.value);
    case UnicodePropertyRef::Kind::Script:
        return unicode_script_of(cp) == property.value;
    case UnicodePropertyRef::Kind::ScriptExtensions:
        return unicode_script_extensions_has(cp, property.value);
    case UnicodePropertyRef::Kind::Binary:
        return unicode_has_binary_property(property.value, cp);
    }
    return false;
}

RangeSet script_ranges(std::uint32_t script) {
    std::vector<CodePointRange> list;
    for (const auto& range : unicode_tables::k_script_ranges) {
        if (range.value == script) list.push_back({range.first, range.last});
    }
    RangeSet set = RangeSet::normalize(std::move(list));
    // Unknown is mostly defined by absence: whatever no row lists is added to the rows that name
    // it outright, if there are any.
    if (script == k_script_unknown) {
        std::vector<CodePointRange> listed;
        for (const auto& range : unicode_tables::k_script_ranges) listed.push_back({range.first, range.last});
        set = RangeSet::union_of(set, RangeSet::complement(RangeSet::normalize(std::move(listed))));
    }
    return set;
}

// Ranges may touch or come unsorted, so a caller that needs a set must normalise them, as
// property_class_set does.
std::vector<CodePointRange> collect_property_ranges(std::uint32_t script) {
    std::vector<CodePointRange> list;
    for (const auto& range : unicode_tables::k_script_extension_ranges) {
        if (script_set_holds(range.value, script)) list.push_back({range.first, range.last});
    }
    return list;
}

std::expected<ClassStrings, std::string> property_class_set(std::string_view name,
                                                            std::optional<std::string_view> value, bool negated,
                                                            bool fold) {
    const auto resolved = resolve_unicode_property(name, value);
    if (!resolved) {
        // Properties of strings take no value, so they are tried only for a bare name. If that
        // lookup fails too, the first error is the one reported.
        if (!value) {
            if (const auto list = unicode_string_property_by_name(name)) {
                return string_property_set(name, *list, negated, fold);
            }
        }
        return std::unexpected(resolved.error());
    }
    RangeSet set;
    switch (resolved->kind) {
    case UnicodePropertyRef::Kind::GeneralCategory:
        set = general_category_set(resolved->value);
        break;
    case UnicodePropertyRef::Kind::Script:
        set = script_ranges(resolved->value);
        break;
    case UnicodePropertyRef::Kind::ScriptExtensions: {
        // An extension row replaces a code point's Script instead of adding to it. One with Script
        // A whose row holds only B and C counts for B and C, not for A; hence every listed code
        // point is taken out of the Script set before the union.
        std::vector<CodePointRange> listed;
        for (const auto& range : unicode_tables::k_script_extension_ranges) listed.push_back({range.first, range.last});
        const RangeSet own = RangeSet::difference(script_ranges(resolved->value),
                                                  RangeSet::normalize(std::move(listed)));
        set = RangeSet::union_of(RangeSet::normalize(collect_property_ranges(resolved->value)), own);
        break;
    }
    case UnicodePropertyRef::Kind::Binary:
        set = binary_property_set(resolved->value);
        break;
    }
    // The order matters: folding first puts 'a' into the set for \p{Lu}, so \P{Lu} then excludes
    // it. Complementing first would leave 'a' in \P{Lu}.
    if (fold) set = RangeSet::case_fold(set);
    if (negated) set = RangeSet::complement(set);
    ClassStrings out;
    out.ranges = std::move(set);
    return out;
}

RangeSet class_escape_set(ClassEscape escape, bool fold) {
    RangeSet set;
    switch (escape) {
    // Each escape and its negation build the same positive set; the complement at the end tells
    // them apart.
    case ClassEscape::Digit:
    case ClassEscape::NotDigit:
        set = RangeSet::from_range('0', '9');
        break;
    case ClassEscape::Word:
    case ClassEscape::NotWord:
        set = RangeSet::normalize({{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
        break;
    case ClassEscape::Space:
    case ClassEscape::NotSpace:
        set = binary_property_set(k_white_space_property);
        break;
    }
    if (fold) set = RangeSet::case_fold(set);
    if (escape == ClassEscape::NotDigit || escape == ClassEscape::NotWord || escape == ClassEscape::NotSpace) {
        set = RangeSet::complement(set);
    }
    return set;
}

}  // namespace js
