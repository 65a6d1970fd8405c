// The set algebra of %Set.prototype%: union, intersection, difference,
// symmetricDifference, isSubsetOf, isSupersetOf and isDisjointFrom, over
// any set-like argument read once into a SetRecord.
//
// What each method reads of `this` is fixed: union, intersection,
// difference and isSupersetOf work on a snapshot of its values, taken at a
// set moment; isSubsetOf and isDisjointFrom walk or ask the live set;
// symmetricDifference builds on a snapshot and asks the live set. Script
// code (getters, `has`, `keys`, `next`) may change `this` meanwhile, and the
// snapshot rules decide what the result sees.
//
// Every list that is asked whether it holds a value is a SetData, so each
// test is O(1) on average; removals leave holes that the final compaction
// drops, which keeps the order of a list whose later values move up. The
// copies of whole lists (snapshots, their indexes, the result) are priced
// before they are made, and every value tested or added pays for its key.

#include <cmath>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/collections.hpp"
#include "interpreter/iteration.hpp"

namespace js {

namespace {

// The reading of a set-like argument.
struct SetRecord {
    JsValue object;
    // A whole number >= 0, or +Infinity.
    double size = 0;
    std::uint32_t has = 0;
    std::uint32_t keys = 0;
};

JsExpected<SetRecord> get_set_record(Interpreter& interp, const JsValue& value) {
    if (!value.is_object() && !value.is_function()) return type_error("Set method argument is not an object");
    JsValue raw_size = JS_TRY(interp.get_v(value, "size"));
    const double number = JS_TRY(interp.to_number(std::move(raw_size)));
    if (std::isnan(number)) return type_error("Set method argument 'size' is NaN");
    // Truncated toward zero; -0.5 becomes -0, which is no negative size.
    const double size = std::trunc(number);
    if (size < 0) return range_error("Set method argument 'size' is negative");
    JsValue has = JS_TRY(interp.get_v(value, "has"));
    if (!has.is_function()) return type_error("Set method argument 'has' is not callable");
    JsValue keys = JS_TRY(interp.get_v(value, "keys"));
    if (!keys.is_function()) return type_error("Set method argument 'keys' is not callable");
    return SetRecord{value, size == 0 ? 0 : size, has.as_function(), keys.as_function()};
}

JsExpected<IteratorRecord> set_record_keys_iterator(Interpreter& interp, const SetRecord& record) {
    JsValue iterator = JS_TRY(interp.call_function(record.keys, record.object, {}));
    return get_iterator_direct(interp, std::move(iterator));
}

// The next value of a keys iterator, canonical (-0 as +0); none when done.
// Every such value is then looked up or added, so its key is priced here.
JsExpected<std::optional<JsValue>> next_key(Interpreter& interp, const IteratorRecord& keys) {
    std::optional<JsValue> value = JS_TRY(iterator_step_value(interp, keys));
    if (value) {
        JS_TRY(charge_key(interp, *value));
        value = canonical_collection_key(std::move(*value));
    }
    return value;
}

// The record's `has` asked about `value`, its answer taken by ToBoolean.
JsExpected<bool> record_has(Interpreter& interp, const SetRecord& record, const JsValue& value) {
    std::vector<JsValue> args{value};
    JsValue answer = JS_TRY(interp.call_function(record.has, record.object, std::move(args)));
    return to_boolean(answer);
}

// The live values of `this` now; none when it holds no Set data any more.
// Its slots, empty ones included, are priced as elements visited.
JsExpected<std::vector<JsValue>> snapshot(Interpreter& interp, ObjId set) {
    const SetData* data = interp.objects.kind_if<ObjectKind::Set>(set);
    if (!data) return std::vector<JsValue>{};
    JS_TRY(interp.charge_work(data->slots.size(), k_elements_per_step));
    return collect_values(*data);
}

// The number of live values of `this` now (zero when it holds no Set data).
double live_count(const Interpreter& interp, ObjId set) {
    const SetData* data = interp.objects.kind_if<ObjectKind::Set>(set);
    return data ? static_cast<double>(data->size()) : 0;
}

// A list of distinct values with an index: the snapshot's own values.
JsExpected<SetData> indexed(Interpreter& interp, const std::vector<JsValue>& values) {
    JS_TRY(charge_entries(interp, values));
    SetData list(collection_seed(interp));
    list.reserve_more(values.size());
    for (const JsValue& value : values) list.add(value);
    return list;
}

// A new plain Set (prototype %Set.prototype%, whatever the class of `this`)
// holding the list's live values in order, with no empty slot: the list
// itself when it has none, else a compacted copy.
JsResult set_data_create_from(Interpreter& interp, SetData list) {
    if (list.slots.size() != list.size()) list = JS_TRY(indexed(interp, collect_values(list)));
    const ObjId set = interp.objects.alloc_object(interp.intrinsics.set_prototype);
    interp.objects.set_kind(set, ObjectKind{std::move(list)});
    return JsValue::object(set);
}

// The value at `position` of the live walk of `this`: none at the end (or
// when `this` holds no Set data any more), an empty optional inside for an
// empty slot.
std::optional<std::optional<JsValue>> live_slot(const Interpreter& interp, ObjId set, std::uint64_t position) {
    const SetData* data = interp.objects.kind_if<ObjectKind::Set>(set);
    if (!data || position >= data->slots.size()) return std::nullopt;
    return data->slots[position];
}

}  // namespace

JsResult set_prototype_union(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "union"));
    const SetRecord record = JS_TRY(get_set_record(interp, argument(args, 0)));
    // Copied before `keys` runs, so what `keys` does to `this` is not seen.
    const std::vector<JsValue> values = JS_TRY(snapshot(interp, set));
    SetData result = JS_TRY(indexed(interp, values));
    const IteratorRecord keys = JS_TRY(set_record_keys_iterator(interp, record));
    for (;;) {
        JS_TRY(interp.charge_step());
        std::optional<JsValue> value = JS_TRY(next_key(interp, keys));
        if (!value) return set_data_create_from(interp, std::move(result));
        result.add(std::move(*value));
    }
}

JsResult set_prototype_intersection(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "intersection"));
    const SetRecord record = JS_TRY(get_set_record(interp, argument(args, 0)));
    const std::vector<JsValue> values = JS_TRY(snapshot(interp, set));
    SetData result(collection_seed(interp));
    if (static_cast<double>(values.size()) <= record.size) {
        for (const JsValue& value : values) {
            JS_TRY(interp.charge_step());
            if (!JS_TRY(record_has(interp, record, value))) continue;
            JS_TRY(charge_key(interp, value));
            result.add(value);
        }
        return set_data_create_from(interp, std::move(result));
    }
    const SetData held = JS_TRY(indexed(interp, values));
    const IteratorRecord keys = JS_TRY(set_record_keys_iterator(interp, record));
    for (;;) {
        JS_TRY(interp.charge_step());
        std::optional<JsValue> value = JS_TRY(next_key(interp, keys));
        if (!value) return set_data_create_from(interp, std::move(result));
        if (held.has(*value)) result.add(std::move(*value));
    }
}

JsResult set_prototype_difference(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "difference"));
    const SetRecord record = JS_TRY(get_set_record(interp, argument(args, 0)));
    const std::vector<JsValue> values = JS_TRY(snapshot(interp, set));
    if (static_cast<double>(values.size()) <= record.size) {
        SetData result(collection_seed(interp));
        for (const JsValue& value : values) {
            JS_TRY(interp.charge_step());
            if (JS_TRY(record_has(interp, record, value))) continue;
            JS_TRY(charge_key(interp, value));
            result.add(value);
        }
        return set_data_create_from(interp, std::move(result));
    }
    SetData result = JS_TRY(indexed(interp, values));
    const IteratorRecord keys = JS_TRY(set_record_keys_iterator(interp, record));
    for (;;) {
        JS_TRY(interp.charge_step());
        std::optional<JsValue> value = JS_TRY(next_key(interp, keys));
        if (!value) return set_data_create_from(interp, std::move(result));
        result.remove(*value);
    }
}

JsResult set_prototype_symmetric_difference(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "symmetricDifference"));
    const SetRecord record = JS_TRY(get_set_record(interp, argument(args, 0)));
    const IteratorRecord keys = JS_TRY(set_record_keys_iterator(interp, record));
    // Copied after `keys` has run.
    const std::vector<JsValue> values = JS_TRY(snapshot(interp, set));
    SetData result = JS_TRY(indexed(interp, values));
    for (;;) {
        JS_TRY(interp.charge_step());
        std::optional<JsValue> value = JS_TRY(next_key(interp, keys));
        if (!value) return set_data_create_from(interp, std::move(result));
        // `this` is asked live: a value the iterator deleted from it counts
        // as missing and is appended.
        if (set_data_has(interp, set, *value)) {
            result.remove(*value);
        } else {
            result.add(std::move(*value));
        }
    }
}

JsResult set_prototype_is_subset_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "isSubsetOf"));
    const SetRecord record = JS_TRY(get_set_record(interp, argument(args, 0)));
    if (live_count(interp, set) > record.size) return JsValue::boolean(false);
    // The live walk: values `has` adds are asked about too.
    for (std::uint64_t position = 0;; ++position) {
        JS_TRY(interp.charge_step());
        std::optional<std::optional<JsValue>> slot = live_slot(interp, set, position);
        if (!slot) return JsValue::boolean(true);
        if (!*slot) continue;
        if (!JS_TRY(record_has(interp, record, **slot))) return JsValue::boolean(false);
    }
}

JsResult set_prototype_is_superset_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "isSupersetOf"));
    const SetRecord record = JS_TRY(get_set_record(interp, argument(args, 0)));
    const std::vector<JsValue> values = JS_TRY(snapshot(interp, set));
    if (static_cast<double>(values.size()) < record.size) return JsValue::boolean(false);
    const SetData held = JS_TRY(indexed(interp, values));
    const IteratorRecord keys = JS_TRY(set_record_keys_iterator(interp, record));
    for (;;) {
        JS_TRY(interp.charge_step());
        std::optional<JsValue> value = JS_TRY(next_key(interp, keys));
        if (!value) return JsValue::boolean(true);
        if (!held.has(*value)) {
            JS_TRY(iterator_close_normal(interp, keys.iterator));
            return JsValue::boolean(false);
        }
    }
}

JsResult set_prototype_is_disjoint_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "isDisjointFrom"));
    const SetRecord record = JS_TRY(get_set_record(interp, argument(args, 0)));
    if (live_count(interp, set) <= record.size) {
        for (std::uint64_t position = 0;; ++position) {
            JS_TRY(interp.charge_step());
            std::optional<std::optional<JsValue>> slot = live_slot(interp, set, position);
            if (!slot) return JsValue::boolean(true);
            if (!*slot) continue;
            if (JS_TRY(record_has(interp, record, **slot))) return JsValue::boolean(false);
        }
    }
    const IteratorRecord keys = JS_TRY(set_record_keys_iterator(interp, record));
    for (;;) {
        JS_TRY(interp.charge_step());
        std::optional<JsValue> value = JS_TRY(next_key(interp, keys));
        if (!value) return JsValue::boolean(true);
        if (set_data_has(interp, set, *value)) {
            JS_TRY(iterator_close_normal(interp, keys.iterator));
            return JsValue::boolean(false);
        }
    }
}

}  // namespace js
