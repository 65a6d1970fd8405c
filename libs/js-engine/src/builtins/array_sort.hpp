#pragma once
// Array.prototype.sort and toSorted, with the comparison and the sort they
// share with the typed arrays.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult array_sort(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_to_sorted(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// SortCompare of `x` and `y`: -1 (x first), 0 or +1. Undefined goes after
// everything without a comparator call. With `comparator` it is called with
// (x, y) and this undefined, and its result goes through ToNumber (NaN
// counts as 0); a call that charged no step itself is charged one. Without
// a comparator both values go through ToString on every call and the texts
// compare by code point (byte by byte as UTF-8).
JsExpected<int> sort_compare(Interpreter& interp, std::optional<std::uint32_t> comparator, const JsValue& x,
                             const JsValue& y);

// Sorts `items` stably by sort_compare. Where a comparator or a conversion
// can run script code the sort is the insertion sort whose comparator calls
// come in a fixed order (the earlier item first, a sorted input costing
// n - 1 calls); where no script can observe it (no comparator and primitive
// items) an O(n log n) stable sort gives the identical order. An error ends
// the sort at once and leaves `items` in some permutation of its values.
JsExpected<void> sort_values(Interpreter& interp, std::optional<std::uint32_t> comparator, std::vector<JsValue>& items);

}  // namespace js
