// Full case mapping lookups over the generated tables of case_tables.cpp.

#include "unicode/case_mapping.hpp"

#include <algorithm>
#include <span>

#include "unicode/case_tables.hpp"

namespace js {

namespace {

// Finds a full case mapping by binary search in a table that must be sorted by source; the two
// public functions differ only in the table they pass. A miss keeps the default length of 1 and
// stores the code point itself, so callers read the result the same way either way.
FullCaseMapping lookup(std::span<const unicode_tables::CaseMapping> table, char32_t cp) noexcept {
    const auto* found = std::lower_bound(table.data(), table.data() + table.size(), cp,
                                         [](const unicode_tables::CaseMapping& entry, char32_t key) {
                                             return entry.source < key;
                                         });
    FullCaseMapping mapping;
    // The search may end past the table or on a larger source; the end is tested first because it
    // cannot be dereferenced.
    if (found == table.data() + table.size() || found->source != cp) {
        mapping.code_points[0] = cp;
        return mapping;
    }
    mapping.length = found->length;
    // The result has three slots, so no entry may have a longer length.
    for (std::uint8_t i = 0; i < found->length; ++i) mapping.code_points[i] = found->targets[i];
    return mapping;
}

}  // namespace

FullCaseMapping unicode_full_uppercase(char32_t cp) noexcept {
    return lookup(unicode_tables::k_uppercase_mappings, cp);
}

FullCaseMapping unicode_full_lowercase(char32_t cp) noexcept {
    return lookup(unicode_tables::k_lowercase_mappings, cp);
}

}  // namespace js
