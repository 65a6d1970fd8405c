// Map: the constructor, Map.groupBy and the natives of %Map.prototype%.

#include <string>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/collections.hpp"
#include "interpreter/iteration.hpp"

namespace js {

namespace {

// `this` must be a Map object; the message names the method.
JsExpected<ObjId> map_receiver(const Interpreter& interp, const JsValue& this_value, std::string_view name) {
    // The kind is looked up only once the value is known to be an object. The id is returned
    // instead of the data, so a method can look the data up again after script has run.
    if (this_value.is_object() && interp.objects.kind_if<ObjectKind::Map>(this_value.as_object()))
        return this_value.as_object();
    return type_error("Map.prototype." + std::string(name) + " called on incompatible receiver");
}

// Dereferences the lookup unchecked, so `map` must already have passed map_receiver, as it has in
// each caller here.
MapData& map_data(Interpreter& interp, ObjId map) { return *interp.objects.kind_if<ObjectKind::Map>(map); }

JsResult make_map_iterator(Interpreter& interp, const JsValue& this_value, std::string_view name,
                           ObjectKind::IterationKind kind) {
    // The receiver is checked when the iterator is made, so a wrong `this` fails in keys(),
    // values() or entries() itself, before any iterator exists.
    const ObjId map = JS_TRY(map_receiver(interp, this_value, name));
    return create_collection_iterator(interp, interp.intrinsics.map_iterator_prototype, map, kind);
}

// One group of Map.groupBy: its key and the values that gave it. Neither
// the list of groups nor a group's slots is where the collector looks while
// the callback runs: the key and the values are also kept in value vectors.
struct Group {
    JsValue key;
    ElementSlots values;
};

}  // namespace

// Finds the data by id on each call and stores nothing when the object is not a Map. That makes it
// usable after script has run, where a reference taken earlier might no longer hold.
void map_data_set(Interpreter& interp, ObjId map, JsValue key, JsValue value) {
    if (MapData* data = interp.objects.kind_if<ObjectKind::Map>(map)) data->set(std::move(key), std::move(value));
}

JsResult map_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("Constructor Map requires 'new'");
    const ObjId map = this_value.as_object();
    // Must come before the entries are stored: map_data_set skips an object without Map data, so
    // entries added earlier would be lost without an error.
    interp.objects.set_kind(map, ObjectKind{MapData(collection_seed(interp))});
    const JsValue iterable = argument(args, 0);
    if (iterable.is_nullish()) return JsValue::undefined();
    // The whole iterable is taken before the first entry is read, so no
    // iterator is left open by a failing entry.
    std::vector<JsValue> items;
    JS_TRY(iterable_to_list(interp, iterable, items));
    for (const JsValue& item : items) {
        // An entry is read through its properties "0" and "1", key first, so ["a", 1] and {0: "a",
        // 1: 1} both store 1 under "a". A failing read ends the construction.
        JsValue key = JS_TRY(interp.get_v(item, "0"));
        JsValue value = JS_TRY(interp.get_v(item, "1"));
        JS_TRY(charge_key(interp, key));
        map_data_set(interp, map, std::move(key), std::move(value));
    }
    return JsValue::undefined();
}

// Groups are collected in a local list and turned into a Map only after the last callback, so a
// failing callback yields no Map. With items 1, 2, 3 and a callback answering "odd" or "even",
// item 1 opens group 0, item 2 opens group 1 and item 3 finds group 0, giving "odd" → [1, 3] and
// "even" → [2].
JsResult map_group_by(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue callback = argument(args, 1);
    if (!callback.is_function()) return type_error("Map.groupBy callbackfn is not a function");
    std::vector<JsValue> items;
    JS_TRY(iterable_to_list(interp, argument(args, 0), items));
    // The groups in order of first appearance, indexed by key.
    std::vector<Group> groups;
    std::vector<JsValue> keys;
    CollectionIndex index(collection_seed(interp));
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::vector<JsValue> call_args{items[k], JsValue::number(static_cast<double>(k))};
        JsValue key =
            canonical_collection_key(JS_TRY(interp.call_function(callback.as_function(), JsValue::undefined(),
                                                                 std::move(call_args))));
        // Charged before the key is hashed, so a key whose charge fails is neither hashed nor
        // compared.
        JS_TRY(charge_key(interp, key));
        const std::uint64_t hash = index.hash(key);
        // The index is given hashes and positions, not keys, so the lambda supplies the key of the
        // group at a candidate position.
        std::optional<std::uint64_t> found =
            index.find(key, hash, [&](std::uint64_t at) -> const JsValue& { return groups[at].key; });
        if (!found) {
            // Copied before the next line moves `key` away.
            keys.push_back(key);
            groups.push_back(Group{std::move(key), {}});
            // The position is taken after the push: the first group gets 1 - 1 = 0.
            index.insert(hash, groups.size() - 1);
            found = groups.size() - 1;
        }
        // Taken only after a possible push_back, which may move the groups and would leave an
        // earlier reference dangling.
        ElementSlots& values = groups[*found].values;
        // A group becomes an array, which cannot hold more elements than the
        // element limit.
        if (values.size() >= k_max_elements) return range_error("Invalid array length");
        // Copied, not moved, so `items` still holds the value while later callbacks run.
        values.emplace_back(items[k]);
    }
    const ObjId map = interp.objects.alloc_object(interp.intrinsics.map_prototype);
    interp.objects.set_kind(map, ObjectKind{MapData(collection_seed(interp))});
    // Walking the list in order gives the Map its keys in order of first appearance. Keys and
    // slots are moved out, so the groups are spent afterwards.
    for (Group& group : groups) {
        const ObjId array =
            interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype, std::move(group.values));
        map_data_set(interp, map, std::move(group.key), JsValue::object(array));
    }
    return JsValue::object(map);
}

// A missing key and a key stored with undefined give the same answer here; map_prototype_has tells
// them apart.
JsResult map_prototype_get(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "get"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    const MapData& data = map_data(interp, map);
    if (std::optional<std::uint64_t> found = data.find(argument(args, 0))) return data.entries[*found].value;
    return JsValue::undefined();
}

JsResult map_prototype_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "set"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    map_data_set(interp, map, argument(args, 0), argument(args, 1));
    return this_value;
}

JsResult map_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "has"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    return JsValue::boolean(map_data(interp, map).find(argument(args, 0)).has_value());
}

JsResult map_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "delete"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    return JsValue::boolean(map_data(interp, map).remove(argument(args, 0)));
}

JsResult map_prototype_clear(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "clear"));
    map_data(interp, map).clear();
    return JsValue::undefined();
}

JsResult map_prototype_size(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "size"));
    // Asks the data for its size instead of counting `entries`, which can contain slots without a
    // key.
    return JsValue::number(static_cast<double>(map_data(interp, map).size()));
}

JsResult map_prototype_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "forEach"));
    const JsValue callback = argument(args, 0);
    if (!callback.is_function()) return type_error("Map.prototype.forEach callback is not a function");
    const JsValue this_arg = argument(args, 1);
    // By position over the live list: entries the callback appends are
    // visited, entries it deletes first are not. One step per position and
    // one for the pass that finds the end, so a callback that keeps adding
    // ends at the step limit.
    for (std::uint64_t position = 0;; ++position) {
        JS_TRY(interp.charge_step());
        // Fetched anew on each pass, since the previous callback may have grown the list or
        // replaced the object's data.
        const MapData* data = interp.objects.kind_if<ObjectKind::Map>(map);
        if (!data || position >= data->entries.size()) return JsValue::undefined();
        const MapEntry& entry = data->entries[position];
        // A slot without a key is a deleted entry; it is passed over, though its step has been
        // charged.
        if (!entry.key) continue;
        // Value and key are copied out before the call, because `entry` may dangle once the
        // callback changes the Map.
        std::vector<JsValue> call_args{entry.value, *entry.key, JsValue::object(map)};
        JS_TRY(interp.call_function(callback.as_function(), this_arg, std::move(call_args)));
    }
}

JsResult map_prototype_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return make_map_iterator(interp, this_value, "keys", ObjectKind::IterationKind::Keys);
}

JsResult map_prototype_values(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return make_map_iterator(interp, this_value, "values", ObjectKind::IterationKind::Values);
}

JsResult map_prototype_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return make_map_iterator(interp, this_value, "entries", ObjectKind::IterationKind::Entries);
}

// A key already present keeps its value and the second argument is ignored: with "a" → 1,
// getOrInsert("a", 5) answers 1, while getOrInsert("b", 5) stores 5 and answers it.
JsResult map_prototype_get_or_insert(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "getOrInsert"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    JsValue key = canonical_collection_key(argument(args, 0));
    // One reference serves both the lookup and the insertion, as no callback runs between them.
    MapData& data = map_data(interp, map);
    if (std::optional<std::uint64_t> found = data.find(key)) return data.entries[*found].value;
    JsValue value = argument(args, 1);
    data.set(std::move(key), value);
    return value;
}

// The callback is checked before the lookup, so a non-function fails even when the key is present,
// but it is called only when the key is absent.
JsResult map_prototype_get_or_insert_computed(Interpreter& interp, JsValue this_value,
                                              std::span<const JsValue> args) {
    const ObjId map = JS_TRY(map_receiver(interp, this_value, "getOrInsertComputed"));
    const JsValue callback = argument(args, 1);
    if (!callback.is_function())
        return type_error("Map.prototype.getOrInsertComputed callbackfn is not a function");
    JS_TRY(charge_key(interp, argument(args, 0)));
    JsValue key = canonical_collection_key(argument(args, 0));
    {
        // The inner block ends this reference before the callback runs, so it cannot be used
        // afterwards by mistake.
        const MapData& data = map_data(interp, map);
        if (std::optional<std::uint64_t> found = data.find(key)) return data.entries[*found].value;
    }
    // The key is copied, as it is needed again for the store after the call. A callback that fails
    // leaves nothing stored by this method.
    std::vector<JsValue> call_args{key};
    JsValue value = JS_TRY(interp.call_function(callback.as_function(), JsValue::undefined(), std::move(call_args)));
    // Looked up again: the callback may have stored the key (its value is
    // then overwritten in place) or replaced the Map's data.
    map_data_set(interp, map, std::move(key), value);
    // The callback's result is the answer whatever it did to the Map: if it sets the key to 1 and
    // returns 2, the entry ends as 2 and 2 is returned.
    return value;
}

}  // namespace js
