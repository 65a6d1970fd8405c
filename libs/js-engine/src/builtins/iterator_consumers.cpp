// reduce, toArray, forEach, some, every and find of Iterator.prototype.

#include "builtins/iterator_consumers.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/iteration.hpp"

namespace js {

namespace {

// The common opening: the receiver test, the callback test (when a message
// for a rejected callback is given), then the one read of "next".
JsExpected<IteratorRecord> open_receiver(Interpreter& interp, JsValue receiver, const JsValue* callback,
                                         std::string_view non_object, std::string_view not_callable) {
    // Both refusals come before `next` is read, so script behind the receiver sees nothing of a
    // call that fails here.
    if (!is_object_like(receiver)) return type_error(std::string(non_object));
    if (callback && !callback->is_function()) return type_error(std::string(not_callable));
    return get_iterator_direct(interp, std::move(receiver));
}

// One pass of a consuming loop: a step charged, then the next value.
JsExpected<std::optional<JsValue>> next_pass(Interpreter& interp, const IteratorRecord& record) {
    // Charged before `next` runs: once the steps are used up, the loop stops without pulling
    // another value and without closing the receiver.
    JS_TRY(interp.charge_step());
    return iterator_step_value(interp, record);
}

// Calls the callback with (value, counter); an error closes the receiver.
JsResult call_or_close(Interpreter& interp, const IteratorRecord& record, const JsValue& callback,
                       std::vector<JsValue> args) {
    JsResult result = interp.call_function(callback.as_function(), JsValue::undefined(), std::move(args));
    // Errors of the receiver's own `next` never come this way, since next_pass returns them
    // straight to the loop. That split is what keeps a failed iterator open while a failed
    // callback closes it.
    if (!result) return std::unexpected(iterator_close_after_error(interp, record.iterator, std::move(result).error()));
    return result;
}

}  // namespace

// Folds the values from left to right. For values 1, 2, 3 and an adding reducer without an initial
// value, the accumulator starts as 1 and the reducer runs as (1, 2, 1) and (3, 3, 2), giving 6.
JsResult iterator_prototype_reduce(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const JsValue reducer = argument(args, 0);
    IteratorRecord record = JS_TRY(open_receiver(interp, std::move(this_value), &reducer,
                                                 "Iterator.prototype.reduce called on a non-object",
                                                 "Iterator.prototype.reduce requires a callable reducer"));
    JsValue accumulator;
    double counter = 0;
    // The number of arguments decides, not their value: an explicit undefined as second argument
    // is an initial value, and the counter then starts at 0.
    if (args.size() >= 2) {
        accumulator = args[1];
    } else {
        std::optional<JsValue> first = JS_TRY(iterator_step_value(interp, record));
        if (!first) return type_error("Reduce of an empty iterator with no initial value");
        accumulator = std::move(*first);
        // The first value took position 0 without a reducer call, so the first call must see
        // position 1.
        counter = 1;
    }
    for (;;) {
        std::optional<JsValue> value = JS_TRY(next_pass(interp, record));
        if (!value) return accumulator;
        // The old accumulator is moved into the call and replaced by its result; when the call
        // fails the function returns at once, so the moved-from value is never used.
        accumulator = JS_TRY(call_or_close(interp, record, reducer,
                                           {std::move(accumulator), std::move(*value), JsValue::number(counter)}));
        counter += 1;
    }
}

// Values are gathered in a local vector, and the array is allocated only after the iterator has
// ended, so a failure on the way leaves no half-filled array behind.
JsResult iterator_prototype_to_array(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    IteratorRecord record = JS_TRY(open_receiver(interp, std::move(this_value), nullptr,
                                                 "Iterator.prototype.toArray called on a non-object", ""));
    std::vector<ElementSlots::Slot> values;
    for (;;) {
        std::optional<JsValue> value = JS_TRY(next_pass(interp, record));
        if (!value) break;
        // No array holds more than the element limit: an endless iterator
        // under a generous step limit must not pile up values past it.
        if (values.size() >= k_max_elements) {
            // Reached with one value beyond the limit already pulled and the iterator not done, so
            // it has to be closed before the error goes out.
            EngineError too_long = object_error_completion(ObjectStoreError::InvalidArrayLength);
            return std::unexpected(iterator_close_after_error(interp, record.iterator, std::move(too_long)));
        }
        values.emplace_back(std::move(*value));
    }
    return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(std::move(values))));
}

JsResult iterator_prototype_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const JsValue callback = argument(args, 0);
    IteratorRecord record = JS_TRY(open_receiver(interp, std::move(this_value), &callback,
                                                 "Iterator.prototype.forEach called on a non-object",
                                                 "Iterator.prototype.forEach requires a callable"));
    // The counter is a double because it is handed to script as a number. The callback's result is
    // dropped, but its error still ends the loop.
    for (double counter = 0;; counter += 1) {
        std::optional<JsValue> value = JS_TRY(next_pass(interp, record));
        if (!value) return JsValue::undefined();
        JS_TRY(call_or_close(interp, record, callback, {std::move(*value), JsValue::number(counter)}));
    }
}

JsResult iterator_prototype_some(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return iterator_find_some_every(interp, this_value, argument(args, 0), FindMode::Some);
}

JsResult iterator_prototype_every(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return iterator_find_some_every(interp, this_value, argument(args, 0), FindMode::Every);
}

JsResult iterator_prototype_find(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return iterator_find_some_every(interp, this_value, argument(args, 0), FindMode::Find);
}

// Pulls values until the predicate settles the answer. With values 1, 4, 6 and a test for even
// numbers, every stops at 1 with false, while some stops at 4 with true and find at 4 with the
// value itself.
JsResult iterator_find_some_every(Interpreter& interp, const JsValue& receiver, const JsValue& predicate,
                                  FindMode mode) {
    IteratorRecord record = JS_TRY(open_receiver(interp, receiver, &predicate, "Iterator helper called on a non-object",
                                                 "Iterator helper requires a callable predicate"));
    for (double counter = 0;; counter += 1) {
        std::optional<JsValue> value = JS_TRY(next_pass(interp, record));
        if (!value) {
            // Exhausted: nothing to close.
            if (mode == FindMode::Find) return JsValue::undefined();
            // Running dry means no value decided the matter: every answers true and some false,
            // which also covers an empty iterator.
            return JsValue::boolean(mode == FindMode::Every);
        }
        // The value is copied into the call rather than moved, because find still has to return it
        // afterwards.
        const bool accepted =
            to_boolean(JS_TRY(call_or_close(interp, record, predicate, {*value, JsValue::number(counter)})));
        // some and find stop at the first accepted value, every at the first
        // rejected one.
        if (accepted == (mode == FindMode::Every)) continue;
        // The iterator may have more values, so stopping early closes it. An error from that close
        // replaces the answer, which is why it comes before both returns.
        JS_TRY(iterator_close_normal(interp, record.iterator));
        if (mode == FindMode::Find) return std::move(*value);
        return JsValue::boolean(mode == FindMode::Some);
    }
}

}  // namespace js
