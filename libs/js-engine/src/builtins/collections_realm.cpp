// The realm step of the keyed collections: %Set.prototype%, %Map.prototype%,
// %WeakMap.prototype% and %WeakSet.prototype% with their members, the four
// constructors, Map.groupBy and the global bindings, in that order.
//
// The constructors' "prototype" is configurable. One function object serves
// as Set.prototype.values, keys and [Symbol.iterator], another as
// Map.prototype.entries and [Symbol.iterator].

#include "builtins/collections.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

using realm::Attributes;

// A table row whose function, when `shared` is set, is the one made before
// the table is walked; `collects` as realm::NativeSpec's.
struct Row {
    std::string_view name;
    NativeFn fn;
    std::uint32_t length;
    // Rows with this set must all hold the same `fn`: only the first one met makes the function,
    // and the `fn` and `length` of later ones are not read.
    bool shared = false;
    // Read only for rows that make their own function. A shared row goes on to the next step
    // before this is looked at.
    bool collects = false;
};

// The order here is the order in which the members are defined. "values" and "keys" are both
// shared rows, so they end up as one function object; `size` and [Symbol.iterator] are missing
// because define_rows adds them after the table.
constexpr Row k_set_rows[] = {
    {"add", set_prototype_add, 1},
    {"has", set_prototype_has, 1},
    {"delete", set_prototype_delete, 1},
    {"clear", set_prototype_clear, 0},
    {"forEach", set_prototype_for_each, 1, false, realm::k_collects},
    {"values", set_prototype_values, 0, true},
    {"keys", set_prototype_values, 0, true},
    {"entries", set_prototype_entries, 0},
    {"union", set_prototype_union, 1},
    {"intersection", set_prototype_intersection, 1},
    {"difference", set_prototype_difference, 1},
    {"symmetricDifference", set_prototype_symmetric_difference, 1},
    {"isSubsetOf", set_prototype_is_subset_of, 1},
    {"isSupersetOf", set_prototype_is_superset_of, 1},
    {"isDisjointFrom", set_prototype_is_disjoint_from, 1},
};

// Only "entries" is shared, and its partner is [Symbol.iterator], not another row: "keys" and
// "values" each get their own function. The table still needs that one shared row, since
// define_rows takes the iterator function from it.
constexpr Row k_map_rows[] = {
    {"set", map_prototype_set, 2},
    {"get", map_prototype_get, 1},
    {"has", map_prototype_has, 1},
    {"delete", map_prototype_delete, 1},
    {"clear", map_prototype_clear, 0},
    {"forEach", map_prototype_for_each, 1, false, realm::k_collects},
    {"keys", map_prototype_keys, 0},
    {"values", map_prototype_values, 0},
    {"entries", map_prototype_entries, 0, true},
    {"getOrInsert", map_prototype_get_or_insert, 2},
    {"getOrInsertComputed", map_prototype_get_or_insert_computed, 2},
};

// The weak collections have no `size`, no iterator and no shared function, so their tables use the
// plain NativeSpec and go through realm::define_methods instead of define_rows.
constexpr realm::NativeSpec k_weak_map_methods[] = {
    {"get", weak_map_prototype_get, 1},
    {"set", weak_map_prototype_set, 2},
    {"has", weak_map_prototype_has, 1},
    {"delete", weak_map_prototype_delete, 1},
    {"getOrInsert", weak_map_prototype_get_or_insert, 2},
    {"getOrInsertComputed", weak_map_prototype_get_or_insert_computed, 2},
};

constexpr realm::NativeSpec k_weak_set_methods[] = {
    {"add", weak_set_prototype_add, 1},
    {"has", weak_set_prototype_has, 1},
    {"delete", weak_set_prototype_delete, 1},
};

// The prototype of a slot the set-up made before this step; a bare
// interpreter gets it here.
ObjId prototype_in(Interpreter& interp, Intrinsics::ObjectSlot& slot) {
    // `slot` refers into interp.intrinsics, so a prototype made here is kept there for later
    // users. A filled slot is left alone, because objects made earlier may already inherit from
    // that prototype.
    if (!slot) slot = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
    return *slot;
}

// The table's rows on `prototype`, then `size`, then [Symbol.iterator]
// holding the shared function.
VARN_EVERY_RUN
void define_rows(Interpreter& interp, ObjId prototype, std::span<const Row> rows, std::string_view shared_name,
                 NativeFn size_getter) {
    // Empty until the first shared row. It is dereferenced after the loop, so a table passed here
    // must have at least one shared row.
    std::optional<std::uint32_t> shared;
    for (const Row& row : rows) {
        if (!row.shared) {
            const std::uint32_t function = realm::define_method(interp, prototype, row.name, row.fn, row.length);
            if (row.collects) realm::let_collect(interp, function);
            continue;
        }
        // For the Set table, the "values" row makes the function under the name "values" and the
        // "keys" row finds it ready, so Set.prototype.keys.name reads "values" too.
        if (!shared) shared = realm::make_native(interp, row.fn, shared_name, row.length);
        realm::define_value(interp, prototype, row.name, JsValue::function(*shared));
    }
    realm::define_getter(interp, prototype, "size", size_getter);
    // Holding the same function index as the shared row keeps Set.prototype[Symbol.iterator] ===
    // Set.prototype.values true, and likewise for Map.prototype.entries.
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::Iterator, JsValue::function(*shared),
                               Attributes::WC);
}

// A constructor whose "prototype" is --c, "constructor" on the prototype,
// flagged so that `new` accepts it.
VARN_EVERY_RUN std::uint32_t make_constructor(Interpreter& interp, NativeFn fn, std::string_view name,
                                              ObjId prototype) {
    // All four constructors report a `length` of 0, although each takes an optional iterable.
    const std::uint32_t constructor = realm::make_native(interp, fn, name, 0);
    realm::set_constructor_flag(interp, constructor);
    // Properties of a function live on its function object, not on its index, hence the lookup.
    // This definition and the next one link constructor and prototype both ways.
    realm::define_value(interp, realm::function_object_of(interp, constructor), "prototype",
                        JsValue::object(prototype), Attributes::C);
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor), Attributes::WC);
    return constructor;
}

}  // namespace

std::uint64_t collection_seed(const Interpreter& interp) { return interp.objects.map_seed(); }

namespace {

// The bytes hashing a key reads beyond its fixed part.
std::uint64_t key_bytes(const JsValue& key) {
    if (key.is_string()) return key.as_string().byte_size();
    // The magnitude is counted in 32-bit words, so a BigInt of three words adds 12 bytes. The sign
    // is not counted.
    if (key.is_bigint()) return key.as_bigint().mag.size() * sizeof(std::uint32_t);
    return 0;
}

}  // namespace

JsExpected<void> charge_key(Interpreter& interp, const JsValue& key) {
    return interp.charge_work(key_bytes(key), k_hashed_bytes_per_step);
}

JsExpected<void> charge_entries(Interpreter& interp, std::span<const JsValue> values) {
    // The bytes are summed over all keys before the division. Ten strings that each hold a tenth
    // of a step's bytes cost one step together, where dividing key by key would round each of them
    // down to nothing.
    std::uint64_t bytes = 0;
    for (const JsValue& value : values) bytes += key_bytes(value);
    // With one entry per step, 500 numbers cost 500 steps and no byte share; long strings add
    // their share on top.
    return interp.charge_steps(values.size() / k_entries_per_step + bytes / k_hashed_bytes_per_step);
}

// Each of the four blocks works in the same order: the prototype, its members, the constructor,
// which needs the prototype's id, and last the global, which needs the finished constructor.
VARN_EVERY_RUN void init_collections(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;

    const ObjId set_prototype = prototype_in(interp, in.set_prototype);
    define_rows(interp, set_prototype, k_set_rows, "values", set_prototype_size);
    const std::uint32_t set = make_constructor(interp, set_constructor, "Set", set_prototype);
    realm::let_collect(interp, set);
    realm::declare_global(interp, "Set", JsValue::function(set));

    const ObjId map_prototype = prototype_in(interp, in.map_prototype);
    define_rows(interp, map_prototype, k_map_rows, "entries", map_prototype_size);
    const std::uint32_t map = make_constructor(interp, map_constructor, "Map", map_prototype);
    realm::let_collect(interp, map);
    // groupBy belongs to the constructor and not to the prototype, so it can't be a row of
    // k_map_rows and is attached by hand once the Map function exists.
    const std::uint32_t group_by = realm::make_native(interp, map_group_by, "groupBy", 2);
    realm::let_collect(interp, group_by);
    realm::define_value(interp, realm::function_object_of(interp, map), "groupBy", JsValue::function(group_by));
    realm::declare_global(interp, "Map", JsValue::function(map));

    const ObjId weak_map_prototype = prototype_in(interp, in.weak_map_prototype);
    realm::define_methods(interp, weak_map_prototype, k_weak_map_methods);
    const std::uint32_t weak_map = make_constructor(interp, weak_map_constructor, "WeakMap", weak_map_prototype);
    realm::declare_global(interp, "WeakMap", JsValue::function(weak_map));

    const ObjId weak_set_prototype = prototype_in(interp, in.weak_set_prototype);
    realm::define_methods(interp, weak_set_prototype, k_weak_set_methods);
    const std::uint32_t weak_set = make_constructor(interp, weak_set_constructor, "WeakSet", weak_set_prototype);
    realm::declare_global(interp, "WeakSet", JsValue::function(weak_set));
}

}  // namespace js
