// WeakMap and WeakSet: their constructors and prototype natives, with
// WeakMap.prototype.getOrInsert and getOrInsertComputed.
//
// The engine collects nothing during a run, so these hold their keys
// strongly: they are identity-keyed tables that no script can enumerate.
// A key is any object or function (functions are objects to every script,
// though they are their own kind of value here) or a symbol that
// Symbol.for did not register.

#include <string>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/collections.hpp"
#include "interpreter/iteration.hpp"

namespace js {

namespace {

// Each constructor replaces the kind of the object it receives with empty, seeded table data, then
// fills it from an optional iterable; the prototype natives work on that data. A native resolves
// its receiver to an object id, then tests the key, and only then touches the table, which is
// indexed by weak_identity. An unacceptable key is a TypeError where something would be stored and
// a plain miss (undefined or false) in get, has and delete. Script can run while entries are read
// or a callback is called, so the writers look the data up again by id instead of keeping a
// reference.
constexpr std::string_view k_invalid_key = "Invalid value used as WeakMap key";
constexpr std::string_view k_invalid_value = "Invalid value used in WeakSet";

// Success means the object held WeakMap data at this moment, which is what weak_map_data relies
// on. `name` only fills the message, as in "WeakMap.prototype.get called on incompatible
// receiver".
JsExpected<ObjId> weak_map_receiver(const Interpreter& interp, const JsValue& this_value, std::string_view name) {
    if (this_value.is_object() && interp.objects.kind_if<ObjectKind::WeakMap>(this_value.as_object()))
        return this_value.as_object();
    return type_error("WeakMap.prototype." + std::string(name) + " called on incompatible receiver");
}

// Tests for WeakSet data alone, so a WeakMap passed as the receiver is refused.
JsExpected<ObjId> weak_set_receiver(const Interpreter& interp, const JsValue& this_value, std::string_view name) {
    if (this_value.is_object() && interp.objects.kind_if<ObjectKind::WeakSet>(this_value.as_object()))
        return this_value.as_object();
    return type_error("WeakSet.prototype." + std::string(name) + " called on incompatible receiver");
}

// Dereferences without a test: call it only after weak_map_receiver has accepted the object, with
// no script run in between. The reference must not be kept across a call into script, which could
// replace the data.
WeakMapData& weak_map_data(Interpreter& interp, ObjId map) { return *interp.objects.kind_if<ObjectKind::WeakMap>(map); }
WeakSetData& weak_set_data(Interpreter& interp, ObjId set) { return *interp.objects.kind_if<ObjectKind::WeakSet>(set); }

std::uint64_t weak_seed(const Interpreter& interp) { return collection_hash_seed(collection_seed(interp)).k1; }

// The key must already have passed can_be_held_weakly. An existing key gets the new value and no
// second pair. The kind is tested again here because script may have run since the caller obtained
// `map`; without WeakMap data the write is dropped.
void weak_map_set(Interpreter& interp, ObjId map, const JsValue& key, JsValue value) {
    if (WeakMapData* data = interp.objects.kind_if<ObjectKind::WeakMap>(map))
        data->pairs.insert_or_assign(weak_identity(key), std::move(value));
}

// Adding a value already present changes nothing, and the write is dropped when the object no
// longer holds WeakSet data.
void weak_set_add(Interpreter& interp, ObjId set, const JsValue& value) {
    if (WeakSetData* data = interp.objects.kind_if<ObjectKind::WeakSet>(set)) data->values.insert(weak_identity(value));
}

// The stored value of an admitted key, when present.
std::optional<JsValue> weak_map_find(Interpreter& interp, ObjId map, const JsValue& key) {
    const WeakMapData& data = weak_map_data(interp, map);
    auto found = data.pairs.find(weak_identity(key));
    if (found == data.pairs.end()) return std::nullopt;
    // Returned as a copy, so it outlives later changes to the table. A stored undefined comes back
    // as a filled optional, distinct from the nullopt of a missing key.
    return found->second;
}

}  // namespace

// Admission test to pass before weak_identity is used for a table. A number or string fails both
// lines. A registered symbol is refused because Symbol.for can hand out the same symbol again from
// its string, so it is not a unique identity.
bool can_be_held_weakly(const Interpreter& interp, const JsValue& value) {
    if (value.is_object() || value.is_function()) return true;
    return value.is_symbol() && !interp.symbol_registry.contains(value.as_symbol());
}

// --- WeakMap ---------------------------------------------------------------------

JsResult weak_map_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("Constructor WeakMap requires 'new'");
    const ObjId map = this_value.as_object();
    // Installed before the iterable is looked at, so a nullish argument leaves a usable empty map.
    interp.objects.set_kind(map, ObjectKind{WeakMapData(weak_seed(interp))});
    const JsValue iterable = argument(args, 0);
    if (iterable.is_nullish()) return JsValue::undefined();
    std::vector<JsValue> items;
    JS_TRY(iterable_to_list(interp, iterable, items));
    for (const JsValue& item : items) {
        // Both halves are read before the key is tested, so a getter for "1" runs even when the
        // key is then refused. An error here or below ends the loop with the earlier pairs still
        // stored. For [[k, 1], [k, 2]] the map ends with k holding 2.
        JsValue key = JS_TRY(interp.get_v(item, "0"));
        JsValue value = JS_TRY(interp.get_v(item, "1"));
        if (!can_be_held_weakly(interp, key)) return type_error(std::string(k_invalid_key));
        weak_map_set(interp, map, key, std::move(value));
    }
    return JsValue::undefined();
}

JsResult weak_map_prototype_get(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(weak_map_receiver(interp, this_value, "get"));
    const JsValue key = argument(args, 0);
    if (!can_be_held_weakly(interp, key)) return JsValue::undefined();
    // A missing key and a key stored with undefined look the same here; `has` tells them apart.
    return weak_map_find(interp, map, key).value_or(JsValue::undefined());
}

JsResult weak_map_prototype_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(weak_map_receiver(interp, this_value, "set"));
    const JsValue key = argument(args, 0);
    if (!can_be_held_weakly(interp, key)) return type_error(std::string(k_invalid_key));
    weak_map_set(interp, map, key, argument(args, 1));
    return this_value;
}

JsResult weak_map_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(weak_map_receiver(interp, this_value, "has"));
    const JsValue key = argument(args, 0);
    // Such a key can never have been stored, so the answer needs no lookup.
    if (!can_be_held_weakly(interp, key)) return JsValue::boolean(false);
    return JsValue::boolean(weak_map_data(interp, map).pairs.contains(weak_identity(key)));
}

JsResult weak_map_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(weak_map_receiver(interp, this_value, "delete"));
    const JsValue key = argument(args, 0);
    if (!can_be_held_weakly(interp, key)) return JsValue::boolean(false);
    // erase gives the number of pairs removed, 1 or 0: deleting a present key twice yields true,
    // then false.
    return JsValue::boolean(weak_map_data(interp, map).pairs.erase(weak_identity(key)) > 0);
}

JsResult weak_map_prototype_get_or_insert(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(weak_map_receiver(interp, this_value, "getOrInsert"));
    const JsValue key = argument(args, 0);
    if (!can_be_held_weakly(interp, key)) return type_error(std::string(k_invalid_key));
    // Tests presence, not the value: a key stored with undefined is a hit, and the second argument
    // is ignored.
    if (std::optional<JsValue> found = weak_map_find(interp, map, key)) return std::move(*found);
    JsValue value = argument(args, 1);
    weak_map_set(interp, map, key, value);
    return value;
}

JsResult weak_map_prototype_get_or_insert_computed(Interpreter& interp, JsValue this_value,
                                                   std::span<const JsValue> args) {
    const ObjId map = JS_TRY(weak_map_receiver(interp, this_value, "getOrInsertComputed"));
    const JsValue key = argument(args, 0);
    // The key is tested before the callback.
    if (!can_be_held_weakly(interp, key)) return type_error(std::string(k_invalid_key));
    const JsValue callback = argument(args, 1);
    // Tested before the lookup, so a callback that is not a function is a TypeError even when the
    // key is present.
    if (!callback.is_function())
        return type_error("WeakMap.prototype.getOrInsertComputed callbackfn is not a function");
    if (std::optional<JsValue> found = weak_map_find(interp, map, key)) return std::move(*found);
    std::vector<JsValue> call_args{key};
    // Reached only on a miss. The callback gets the key as its one argument and undefined as
    // `this`; if it throws, nothing is stored.
    JsValue value = JS_TRY(interp.call_function(callback.as_function(), JsValue::undefined(), std::move(call_args)));
    // Overwrites a pair the callback stored meanwhile; nothing when the
    // callback replaced the WeakMap's data.
    weak_map_set(interp, map, key, value);
    // The callback's result is returned even when the write above was dropped.
    return value;
}

// --- WeakSet ---------------------------------------------------------------------

JsResult weak_set_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("Constructor WeakSet requires 'new'");
    const ObjId set = this_value.as_object();
    interp.objects.set_kind(set, ObjectKind{WeakSetData(weak_seed(interp))});
    const JsValue iterable = argument(args, 0);
    if (iterable.is_nullish()) return JsValue::undefined();
    std::vector<JsValue> items;
    JS_TRY(iterable_to_list(interp, iterable, items));
    // Priced as it goes: an item that is refused ends the loop first.
    WorkMeter entries(interp, k_entries_per_step);
    for (const JsValue& item : items) {
        // Charged before the item is tested, so a refused item is counted too. A failure here
        // leaves the items already added in the set.
        JS_TRY(entries.add());
        if (!can_be_held_weakly(interp, item)) return type_error(std::string(k_invalid_value));
        weak_set_add(interp, set, item);
    }
    return JsValue::undefined();
}

JsResult weak_set_prototype_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(weak_set_receiver(interp, this_value, "add"));
    const JsValue value = argument(args, 0);
    if (!can_be_held_weakly(interp, value)) return type_error(std::string(k_invalid_value));
    weak_set_add(interp, set, value);
    // Returning the receiver lets calls be chained, whether or not the value was new.
    return this_value;
}

JsResult weak_set_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(weak_set_receiver(interp, this_value, "has"));
    const JsValue value = argument(args, 0);
    if (!can_be_held_weakly(interp, value)) return JsValue::boolean(false);
    return JsValue::boolean(weak_set_data(interp, set).values.contains(weak_identity(value)));
}

JsResult weak_set_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(weak_set_receiver(interp, this_value, "delete"));
    const JsValue value = argument(args, 0);
    if (!can_be_held_weakly(interp, value)) return JsValue::boolean(false);
    return JsValue::boolean(weak_set_data(interp, set).values.erase(weak_identity(value)) > 0);
}

}  // namespace js
