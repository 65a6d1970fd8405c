// Lookups over the Unicode tables: each one a binary search over a sorted
// constant table, with no allocation and no state.

#include "js/unicode.hpp"

#include <algorithm>

#include "unicode/tables.hpp"

namespace js {

namespace {

using unicode_tables::NamedValue;

// Answers questions about names and code points from constant tables. A name lookup yields an
// index, a mask or a list of strings, or nothing for an unknown name; the index or mask is then
// passed to the matching code point test. The range lookups share find_range, whose ranges must be
// sorted by first code point and not overlap. Case folds are searched in two tables, one ordered
// by source and one by target, to serve both directions.
constexpr std::uint32_t k_unassigned_category = 29;

// The value of `name` in a table sorted by name. string_view compares bytes
// as unsigned, the order the generator sorted in.
std::optional<std::uint32_t> find_name(std::span<const NamedValue> table, std::string_view name) {
    const auto it = std::ranges::lower_bound(table, name, {}, &NamedValue::name);
    if (it == table.end() || it->name != name) {
        return std::nullopt;
    }
    return it->value;
}

// The range holding `cp`, or null: the last range whose first code point is
// not above `cp`, when `cp` is not past its end.
template <typename R>
const R* find_range(std::span<const R> ranges, std::uint32_t cp) {
    // With ranges 10-20 and 30-40, 25 lands on the second, steps back to the first and fails its
    // end test, giving null.
    auto it = std::ranges::upper_bound(ranges, cp, {}, &R::first);
    // Below the first range there is nothing to step back to.
    if (it == ranges.begin()) {
        return nullptr;
    }
    --it;
    return cp <= it->last ? &*it : nullptr;
}

}  // namespace

std::optional<std::uint32_t> unicode_binary_property_index(std::string_view name) noexcept {
    return find_name(unicode_tables::k_binary_property_names, name);
}

bool unicode_has_binary_property(std::uint32_t property, std::uint32_t cp) noexcept {
    const auto starts = unicode_tables::k_binary_property_starts;
    // Each property's ranges end where the next one's start, so the last entry of starts only
    // closes the final run. With starts 0, 3, 7, property 1 takes four ranges from 3 and property
    // 2 is refused.
    if (property >= starts.size() - 1) {
        return false;
    }
    const auto ranges = unicode_tables::k_binary_property_ranges.subspan(
        starts[property], starts[property + 1] - starts[property]);
    return find_range(ranges, cp) != nullptr;
}

std::optional<GeneralCategoryMask> unicode_general_category_by_name(std::string_view name) noexcept {
    return find_name(unicode_tables::k_general_category_names, name);
}

bool unicode_general_category_in(std::uint32_t cp, GeneralCategoryMask mask) noexcept {
    const auto* range = find_range(unicode_tables::k_general_category_ranges, cp);
    // A code point in no range still has a category, so a mask with bit 29 set matches it.
    const std::uint32_t category = range != nullptr ? range->value : k_unassigned_category;
    return (mask >> category & 1U) != 0;
}

std::optional<std::uint32_t> unicode_script_by_name(std::string_view name) noexcept {
    return find_name(unicode_tables::k_script_names, name);
}

std::uint32_t unicode_script_of(std::uint32_t cp) noexcept {
    const auto* range = find_range(unicode_tables::k_script_ranges, cp);
    return range != nullptr ? range->value : k_script_unknown;
}

bool unicode_script_extensions_has(std::uint32_t cp, std::uint32_t script) noexcept {
    const auto* range = find_range(unicode_tables::k_script_extension_ranges, cp);
    if (range == nullptr) {
        // Without an extension entry, a code point belongs to its own script alone.
        return unicode_script_of(cp) == script;
    }
    const auto starts = unicode_tables::k_script_set_starts;
    // The range's value is the number of a script set, not a script; sets are cut out of one
    // shared member list.
    const auto members = unicode_tables::k_script_set_members.subspan(
        starts[range->value], starts[range->value + 1] - starts[range->value]);
    // Members must ascend within their set. They are widened to 32 bits rather than the script
    // being narrowed, so a large script number cannot match by wrapping.
    return std::ranges::binary_search(members, script, {},
                                      [](std::uint8_t member) { return std::uint32_t{member}; });
}

std::optional<std::span<const std::string_view>> unicode_string_property_by_name(
    std::string_view name) noexcept {
    for (const auto& property : unicode_tables::k_string_properties) {
        if (property.name == name) {
            return property.strings;
        }
    }
    return std::nullopt;
}

std::uint32_t unicode_simple_case_fold(std::uint32_t cp) noexcept {
    const auto folds = unicode_tables::k_case_folds;
    const auto it = std::ranges::lower_bound(folds, cp, {}, &CaseFoldPair::source);
    return it != folds.end() && it->source == cp ? it->target : cp;
}

std::span<const CaseFoldPair> unicode_case_fold_range(std::uint32_t first, std::uint32_t last) noexcept {
    if (first > last) {
        return {};
    }
    const auto folds = unicode_tables::k_case_folds;
    const auto begin = std::ranges::lower_bound(folds, first, {}, &CaseFoldPair::source);
    // The search resumes at begin, as last is not below first. For U+0046 to U+0048 it yields the
    // pairs of F, G and H.
    const auto end = std::ranges::upper_bound(begin, folds.end(), last, {}, &CaseFoldPair::source);
    return {begin, end};
}

std::span<const CaseFoldPair> unicode_fold_sources(std::uint32_t cp) noexcept {
    // Several sources can share a target: U+004B and U+212A both fold to U+006B. A code point that
    // is no target gives an empty span.
    const auto run = std::ranges::equal_range(unicode_tables::k_case_fold_sources, cp, {},
                                              &CaseFoldPair::target);
    return {run.begin(), run.end()};
}

}  // namespace js
