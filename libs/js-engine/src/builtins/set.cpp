// Set: the constructor and the natives of %Set.prototype% other than the
// set algebra (set_algebra.cpp).

#include <string>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/collections.hpp"
#include "interpreter/iteration.hpp"

namespace js {

// Builds Sets and serves the basic natives over them, with the values held in a SetData attached
// to the object. The constructor attaches that data first and then fills it, and each prototype
// method starts by passing its `this` through one receiver check, which yields the object id or a
// TypeError naming the method. Adding and testing go through two small helpers that look the data
// up by id on each call. Methods that take a value charge for its key before touching the data, so
// a refused charge leaves the Set as it was.
JsExpected<ObjId> set_receiver(const Interpreter& interp, const JsValue& this_value, std::string_view name) {
    if (this_value.is_object() && interp.objects.kind_if<ObjectKind::Set>(this_value.as_object()))
        return this_value.as_object();
    return type_error("Set.prototype." + std::string(name) + " called on incompatible receiver");
}

// An object that holds no Set data is left alone, with no error; callers that need a TypeError run
// set_receiver first.
void set_data_add(Interpreter& interp, ObjId set, JsValue value) {
    if (SetData* data = interp.objects.kind_if<ObjectKind::Set>(set)) data->add(std::move(value));
}

bool set_data_has(const Interpreter& interp, ObjId set, const JsValue& value) {
    const SetData* data = interp.objects.kind_if<ObjectKind::Set>(set);
    return data && data->has(value);
}

JsResult set_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("Constructor Set requires 'new'");
    const ObjId set = this_value.as_object();
    // Attached before the iterable is read, so script code run by the iteration already meets a
    // Set, and a null or undefined iterable leaves a valid empty one.
    interp.objects.set_kind(set, ObjectKind{SetData(collection_seed(interp))});
    const JsValue iterable = argument(args, 0);
    if (iterable.is_nullish()) return JsValue::undefined();
    std::vector<JsValue> items;
    // The whole iterable is drained and priced before the first add, so an error in either step
    // leaves no partial contents from this list.
    JS_TRY(iterable_to_list(interp, iterable, items));
    JS_TRY(charge_entries(interp, items));
    for (JsValue& item : items) set_data_add(interp, set, std::move(item));
    return JsValue::undefined();
}

JsResult set_prototype_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "add"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    set_data_add(interp, set, argument(args, 0));
    return this_value;
}

JsResult set_prototype_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "has"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    return JsValue::boolean(set_data_has(interp, set, argument(args, 0)));
}

JsResult set_prototype_delete(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "delete"));
    JS_TRY(charge_key(interp, argument(args, 0)));
    return JsValue::boolean(interp.objects.kind_if<ObjectKind::Set>(set)->remove(argument(args, 0)));
}

JsResult set_prototype_clear(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "clear"));
    // The receiver check just passed, so the lookup cannot give null here.
    interp.objects.kind_if<ObjectKind::Set>(set)->clear();
    return JsValue::undefined();
}

JsResult set_prototype_size(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "size"));
    // Counts live values only; the empty slots that removals leave are not included.
    return JsValue::number(static_cast<double>(interp.objects.kind_if<ObjectKind::Set>(set)->size()));
}

JsResult set_prototype_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "forEach"));
    const JsValue callback = argument(args, 0);
    if (!callback.is_function()) return type_error("Set.prototype.forEach callback is not a function");
    const JsValue this_arg = argument(args, 1);
    // By position over the live list, as Map.prototype.forEach.
    for (std::uint64_t position = 0;; ++position) {
        // Charged ahead of the empty-slot test, so holes cost steps too, and a callback that keeps
        // adding values runs into the step limit.
        JS_TRY(interp.charge_step());
        // Looked up anew each turn, because the callback may have changed the Set. With slots [a,
        // empty, b], positions 0 and 2 are called, 1 is skipped and 3 ends the walk.
        const SetData* data = interp.objects.kind_if<ObjectKind::Set>(set);
        if (!data || position >= data->slots.size()) return JsValue::undefined();
        const std::optional<JsValue>& slot = data->slots[position];
        if (!slot) continue;
        // The value is copied before the call, so the callback can alter the slots without
        // disturbing its arguments. It fills both the value and key places.
        std::vector<JsValue> call_args{*slot, *slot, JsValue::object(set)};
        JS_TRY(interp.call_function(callback.as_function(), this_arg, std::move(call_args)));
    }
}

JsResult set_prototype_values(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "values"));
    return create_collection_iterator(interp, interp.intrinsics.set_iterator_prototype, set,
                                      ObjectKind::IterationKind::Values);
}

JsResult set_prototype_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId set = JS_TRY(set_receiver(interp, this_value, "entries"));
    return create_collection_iterator(interp, interp.intrinsics.set_iterator_prototype, set,
                                      ObjectKind::IterationKind::Entries);
}

}  // namespace js
