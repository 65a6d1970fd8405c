#pragma once
// The order in which own string keys are listed: canonical array indices
// ascending, then every other key in insertion order (OrdinaryOwnPropertyKeys
// for string keys). The store's key listings (ObjectStore::own_string_keys
// and own_enumerable_string_keys) put an object's integer-indexed storage
// first and the ordered named keys after it.

#include <span>
#include <vector>

#include "js/js_string.hpp"

namespace js {

// A new list: the keys of `keys` (given in insertion order) that are
// canonical array indices, ascending, then the others in their given order.
std::vector<JsString> order_property_keys(std::span<const JsString> keys);

}  // namespace js
