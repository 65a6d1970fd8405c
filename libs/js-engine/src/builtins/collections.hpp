#pragma once
// The keyed collections: Map (with Map.groupBy and the insert-if-absent
// methods), Set (with the set algebra), WeakMap, WeakSet, the Map and Set
// iterators, and their realm step.
//
// Their data lives in the object kinds (runtime/collection_data.hpp). The
// constructors accept any object `this` (a plain call with an object
// `this` replaces that object's data), install empty data first, collect
// the whole iterable and then insert directly: they never read `set` or
// `add`. Natives that walk a collection on their own (forEach, the
// iterators, the set algebra) charge one step per pass; every other
// operation is O(1) on average. What grows with the input is priced on top
// of the call's step: the bytes of a long String or BigInt key (hashed and
// compared whole), and the values a constructor or the set algebra copies
// into a new list.
//
// Script code called from a native (callbacks, getters, `has`, `keys`,
// `next`) may replace or change any collection, so no reference into a
// collection's data is held across a call: the natives look it up again.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// The seed every collection of this interpreter hashes its keys under, as
// its index takes it (collection_hash_seed makes the hash seed).
std::uint64_t collection_seed(const Interpreter& interp);

// Entries a collection indexes per step: each is hashed, probed and
// appended to the slot list and the index, an interpreted step's work in a
// small list and a few in a large one, whose index misses the caches.
inline constexpr std::uint64_t k_entries_per_step = 1;

// The price of hashing and comparing `key`: nothing beyond the call's step
// unless it is a long String or BigInt.
JsExpected<void> charge_key(Interpreter& interp, const JsValue& key);
// The price of putting `values` into a fresh indexed list (a constructor's
// entries, a snapshot of a Set), per value and per byte of their keys;
// charged before the list is built.
JsExpected<void> charge_entries(Interpreter& interp, std::span<const JsValue> values);

// Stores value under key in the Map `map` (-0 as +0): overwrites a live
// key's value in place or appends. Drops both when `map` is no Map.
void map_data_set(Interpreter& interp, ObjId map, JsValue key, JsValue value);
// Adds the value to the Set `set` unless an equal one is present. Drops it
// when `set` is no Set.
void set_data_add(Interpreter& interp, ObjId set, JsValue value);
// Whether the Set `set` holds a value equal to `value`; false when `set`
// is no Set.
bool set_data_has(const Interpreter& interp, ObjId set, const JsValue& value);

// Whether a value may be a WeakMap key or WeakSet value: an object, a
// function, or a symbol not registered with Symbol.for.
bool can_be_held_weakly(const Interpreter& interp, const JsValue& value);

// A new Map or Set iterator over `collection` (which the caller made sure
// is a Map or a Set), at its first slot.
JsValue create_collection_iterator(Interpreter& interp, std::optional<ObjId> prototype, ObjId collection,
                                   ObjectKind::IterationKind kind);
// One step of a collection iterator (the object `iterator` has that kind):
// the next live slot's key, value or [key, value] pair, read from the live
// list. Charges a step, then one more per empty slot passed. A step that
// finds the end (or a collection that is no longer a Map or Set) drops the
// collection, and the iterator answers done from then on.
JsResult step_collection_iterator(Interpreter& interp, ObjId iterator);

// --- Map -----------------------------------------------------------------------
JsResult map_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_group_by(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_get(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_clear(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_size(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_values(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Also Map.prototype[Symbol.iterator], through the same function object.
JsResult map_prototype_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_get_or_insert(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult map_prototype_get_or_insert_computed(Interpreter& interp, JsValue this_value,
                                              std::span<const JsValue> args);

// --- Set -----------------------------------------------------------------------
// The receiver test of the Set natives: `this` must be a Set object, else
// TypeError "Set.prototype.{name} called on incompatible receiver".
JsExpected<ObjId> set_receiver(const Interpreter& interp, const JsValue& this_value, std::string_view name);
JsResult set_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_clear(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_size(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Also Set.prototype.keys and [Symbol.iterator], through the same function
// object.
JsResult set_prototype_values(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_union(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_intersection(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_difference(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_symmetric_difference(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_is_subset_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_is_superset_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult set_prototype_is_disjoint_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// --- WeakMap and WeakSet ---------------------------------------------------------
JsResult weak_map_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_map_prototype_get(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_map_prototype_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_map_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_map_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_map_prototype_get_or_insert(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_map_prototype_get_or_insert_computed(Interpreter& interp, JsValue this_value,
                                                   std::span<const JsValue> args);
JsResult weak_set_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_set_prototype_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_set_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult weak_set_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The realm step: Set, Map (with Map.groupBy), WeakMap and WeakSet, each
// prototype's members, its constructor and its global binding, in that
// order. The prototypes' Symbol.toStringTag comes later, from the realm's
// late tag step.
void init_collections(Interpreter& interp);

}  // namespace js
