#pragma once
// Unicode property classes of the pattern compiler: resolving \p{…} names
// and values, the code-point sets of properties and of the class escapes in
// unicodeSets mode, the properties of strings, and the per-code-point test
// that unicode-mode classes use. All data comes from js/unicode.hpp; every
// name lookup is exact (byte for byte, case-sensitive).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regexp/range_set.hpp"
#include "regexp/regex_node.hpp"

namespace js {

// With a value, the name must be General_Category/gc, Script/sc or
// Script_Extensions/scx; without one, the name is a General_Category value
// or a binary property. Errors are the pattern compiler's message texts.
std::expected<UnicodePropertyRef, std::string> resolve_unicode_property(std::string_view name,
                                                                        std::optional<std::string_view> value);

// Whether `cp` has the resolved property (no negation applied).
bool unicode_property_holds(const UnicodePropertyRef& property, std::uint32_t cp) noexcept;

// \p{…} (or \P{…} when `negated`) in unicodeSets mode: the property's set,
// case-folded when `fold`, complemented after folding for \P; or the
// strings of a property of strings (which \P refuses).
std::expected<ClassStrings, std::string> property_class_set(std::string_view name,
                                                            std::optional<std::string_view> value, bool negated,
                                                            bool fold);

// The code points whose Script is `script`; Unknown also takes every code
// point that no Script range lists.
RangeSet script_ranges(std::uint32_t script);
// The Script_Extensions ranges whose script set holds `script`, in table
// order, not normalised.
std::vector<CodePointRange> collect_property_ranges(std::uint32_t script);

// The set of a class escape inside a unicodeSets class; with `fold` the
// positive set is case-folded before \D, \W or \S complements it.
RangeSet class_escape_set(ClassEscape escape, bool fold);

}  // namespace js
