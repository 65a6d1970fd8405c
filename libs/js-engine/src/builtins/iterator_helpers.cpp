// Iterator helpers: their constructors, their steps and the natives of
// %IteratorHelperPrototype%.

#include "builtins/iterator_helpers.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "builtins/iterator_concat.hpp"
#include "builtins/iterator_zip.hpp"
#include "interpreter/iteration.hpp"

namespace js {

namespace {

// What one step ends with: a value to yield, none when finished, or the
// error that failed it.
using HelperStep = JsExpected<std::optional<JsValue>>;

// Holds a helper's `running` flag for the length of a step and clears it
// on every way out, Fatal errors included. The index it keeps on the stack
// keeps the record across the calls the step makes.
class RunningFlag {
public:
    // The index is stored instead of a reference to the record: script run during the step may add
    // helpers, and a grown table would leave a reference dangling.
    RunningFlag(Interpreter& interp, std::uint32_t index) : m_interp(interp), m_index(index) {
        m_interp.iterator_helpers[m_index].running = true;
    }
    // Looks the record up again through the index, as the table may have moved since the
    // constructor ran.
    ~RunningFlag() { m_interp.iterator_helpers[m_index].running = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    Interpreter& m_interp;
    std::uint32_t m_index;
};

// Closes the underlying iterator after a callback or flattening failed;
// answers the error that stands.
std::unexpected<EngineError> close_with(Interpreter& interp, const IteratorRecord& underlying, EngineError error) {
    return std::unexpected(iterator_close_after_error(interp, underlying.iterator, std::move(error)));
}

// Calls the callback with (value, counter) and undefined as `this`. The counter is not advanced
// here; each step does that after a successful call.
JsResult call_callback(Interpreter& interp, const IteratorHelperRecord& state, JsValue value) {
    return interp.call_function(state.callback.as_function(), JsValue::undefined(),
                                {std::move(value), JsValue::number(state.counter)});
}

// One value in, one value out. An error from the underlying `next` leaves through JS_TRY without a
// close, while an error of the mapper closes the underlying iterator.
HelperStep map_step(Interpreter& interp, IteratorHelperRecord& state) {
    std::optional<JsValue> value = JS_TRY(iterator_step_value(interp, state.underlying));
    if (!value) return std::nullopt;
    JsResult mapped = call_callback(interp, state, std::move(*value));
    if (!mapped) return close_with(interp, state.underlying, std::move(mapped).error());
    state.counter += 1;
    return std::move(*mapped);
}

HelperStep filter_step(Interpreter& interp, IteratorHelperRecord& state) {
    for (;;) {
        // One `next` of a filter may pull any number of values, so each round is charged; a
        // predicate that rejects everything on an endless iterator then ends with the step limit.
        JS_TRY(interp.charge_step());
        std::optional<JsValue> value = JS_TRY(iterator_step_value(interp, state.underlying));
        if (!value) return std::nullopt;
        // The predicate gets a copy, since the original value is what the filter yields when it is
        // accepted.
        JsResult verdict = call_callback(interp, state, *value);
        if (!verdict) return close_with(interp, state.underlying, std::move(verdict).error());
        // Every call counts, accepted or not.
        state.counter += 1;
        if (to_boolean(*verdict)) return std::move(*value);
    }
}

// Here the counter is what remains of the limit. take(2) yields with the counter going 2 to 1 and
// 1 to 0; the third call finds 0 and closes the underlying iterator. take(0) closes on its first
// call.
HelperStep take_step(Interpreter& interp, IteratorHelperRecord& state) {
    if (state.counter <= 0) {
        // The limit is used up: close on this call, without a further `next`.
        JS_TRY(iterator_close_normal(interp, state.underlying.iterator));
        return std::nullopt;
    }
    // Lowered before the value is pulled. An infinite limit is left as it is, so take(Infinity)
    // passes on values until the underlying iterator ends.
    if (std::isfinite(state.counter)) state.counter -= 1;
    return iterator_step_value(interp, state.underlying);
}

// The counter is the number of values still to skip. For drop(2) the first call runs `next` twice,
// brings the counter to 0 and then yields the third value; later calls go straight to the last
// line.
HelperStep drop_step(Interpreter& interp, IteratorHelperRecord& state) {
    const IteratorRecord& underlying = state.underlying;
    // Tested by hand because the skipping loop calls the method directly instead of going through
    // iterator_step_value.
    if (!underlying.next_method.is_function()) return type_error("iterator next method is not callable");
    // The skipped values are never read; the counter is written back, so
    // only the first call skips.
    while (state.counter > 0) {
        // With an infinite limit the counter never falls, so this loop ends through "done", an
        // error or the step limit.
        JS_TRY(interp.charge_step());
        JsValue result = JS_TRY(interp.call_function(underlying.next_method.as_function(), underlying.iterator, {}));
        if (!result.is_object()) return type_error("iterator result is not an object");
        // The iterator ended while values were still being skipped: the helper is finished and
        // there is nothing to close.
        if (to_boolean(JS_TRY(interp.get_v(result, "done")))) return std::nullopt;
        if (std::isfinite(state.counter)) state.counter -= 1;
    }
    return iterator_step_value(interp, underlying);
}

// Alternates between two states: with an inner iterator it yields from that one; without one it
// pulls an underlying value, maps it and opens the result. If the mapper gives [1, 2] and then [],
// two calls yield 1 and 2, and the third passes over the empty one and moves on to the next
// underlying value.
HelperStep flat_map_step(Interpreter& interp, IteratorHelperRecord& state) {
    for (;;) {
        // Charged per round and not per yielded value, because a mapper that keeps answering empty
        // iterables would otherwise loop without limit inside one `next`.
        JS_TRY(interp.charge_step());
        if (state.inner) {
            HelperStep inner = iterator_step_value(interp, *state.inner);
            if (!inner) {
                // The inner iterator failed by itself: it stays open, the
                // underlying one is closed.
                state.inner.reset();
                return close_with(interp, state.underlying, std::move(inner).error());
            }
            if (*inner) return std::move(*inner);
            // The inner iterator is done, so it is dropped without a close, and the next round
            // pulls from the underlying one.
            state.inner.reset();
            continue;
        }
        std::optional<JsValue> value = JS_TRY(iterator_step_value(interp, state.underlying));
        if (!value) return std::nullopt;
        JsResult mapped = call_callback(interp, state, std::move(*value));
        if (!mapped) return close_with(interp, state.underlying, std::move(mapped).error());
        state.counter += 1;
        // A mapper result that cannot be flattened counts as a failure of the step, so the
        // underlying iterator is closed with that error.
        JsExpected<IteratorRecord> inner = get_iterator_flattenable(interp, std::move(*mapped), StringInput::Refuse);
        if (!inner) return close_with(interp, state.underlying, std::move(inner).error());
        state.inner = std::move(*inner);
    }
}

HelperStep run_step(Interpreter& interp, IteratorHelperRecord& state) {
    switch (state.kind) {
    case HelperKind::Map: return map_step(interp, state);
    case HelperKind::Filter: return filter_step(interp, state);
    case HelperKind::Take: return take_step(interp, state);
    case HelperKind::Drop: return drop_step(interp, state);
    case HelperKind::FlatMap: return flat_map_step(interp, state);
    }
    return Interpreter::internal_error("unknown Iterator helper kind");
}

// Two different failures: a receiver of another kind is the script's mistake and gives a
// TypeError, while an index past the table means broken engine state and gives an internal error.
JsExpected<std::uint32_t> helper_index(const Interpreter& interp, const JsValue& receiver) {
    if (receiver.is_object()) {
        if (const auto* helper = interp.objects.kind_if<ObjectKind::IteratorHelper>(receiver.as_object())) {
            if (helper->index >= interp.iterator_helpers.size())
                return Interpreter::internal_error("Iterator helper index outside its table");
            return helper->index;
        }
    }
    return type_error("receiver is not an Iterator Helper");
}

// Stores the state first and then makes the object that refers to it by index. The counter's
// meaning depends on the kind: calls made so far for map, filter and flatMap, the remaining limit
// for take and drop, whose callback is undefined.
JsValue make_helper(Interpreter& interp, IteratorRecord underlying, JsValue callback, double counter, HelperKind kind) {
    const std::uint32_t index = interp.iterator_helpers.add(
        IteratorHelperRecord{std::move(underlying), std::move(callback), std::nullopt, counter, false, false, kind});
    const ObjId helper = interp.objects.alloc_object(interp.intrinsics.iterator_helper_prototype);
    interp.objects.set_kind(helper, ObjectKind{ObjectKind::IteratorHelper{index}});
    return JsValue::object(helper);
}

JsResult non_object_receiver(std::string_view method) {
    return type_error("Iterator.prototype." + std::string(method) + " called on a non-object");
}

// map, filter and flatMap: the callback must be a function; a rejected one
// closes the receiver before its `next` is read.
JsResult make_callback_helper(Interpreter& interp, JsValue receiver, std::span<const JsValue> args,
                              std::string_view method, std::string_view callback_name, HelperKind kind) {
    // A non-object has no `return` to call, so this refusal, unlike the one for the callback,
    // closes nothing.
    if (!is_object_like(receiver)) return non_object_receiver(method);
    JsValue callback = argument(args, 0);
    if (!callback.is_function()) {
        EngineError rejected = type_error("Iterator.prototype." + std::string(method) + " requires a callable " +
                                          std::string(callback_name))
                                   .error();
        return std::unexpected(iterator_close_after_error(interp, receiver, std::move(rejected)));
    }
    IteratorRecord underlying = JS_TRY(get_iterator_direct(interp, std::move(receiver)));
    return make_helper(interp, std::move(underlying), std::move(callback), 0, kind);
}

JsResult make_limit_helper(Interpreter& interp, JsValue receiver, std::span<const JsValue> args,
                           std::string_view method, HelperKind kind) {
    if (!is_object_like(receiver)) return non_object_receiver(method);
    // The limit is converted before `next` is read, and the conversion may run script.
    // to_take_drop_limit closes the receiver on its own errors, so JS_TRY only has to pass them
    // on.
    const double limit = JS_TRY(to_take_drop_limit(interp, receiver, argument(args, 0)));
    IteratorRecord underlying = JS_TRY(get_iterator_direct(interp, std::move(receiver)));
    return make_helper(interp, std::move(underlying), JsValue::undefined(), limit, kind);
}

}  // namespace

// Zip and concat objects share this prototype but keep their state in other tables, so their kinds
// are tested first. Any other receiver falls through to the helper path, which raises the
// TypeError.
JsResult iterator_helper_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (this_value.is_object()) {
        const ObjId object = this_value.as_object();
        if (const auto* zip = interp.objects.kind_if<ObjectKind::Zip>(object)) return zip_next(interp, zip->index);
        if (const auto* concat = interp.objects.kind_if<ObjectKind::Concat>(object))
            return concat_next(interp, concat->index);
    }
    return iterator_helper_next(interp, this_value);
}

JsResult iterator_helper_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (this_value.is_object()) {
        const ObjId object = this_value.as_object();
        if (const auto* zip = interp.objects.kind_if<ObjectKind::Zip>(object)) return zip_return(interp, zip->index);
        if (const auto* concat = interp.objects.kind_if<ObjectKind::Concat>(object))
            return concat_return(interp, concat->index);
    }
    const std::uint32_t index = JS_TRY(helper_index(interp, this_value));
    return iterator_helper_return(interp, index);
}

JsResult iterator_helper_next(Interpreter& interp, const JsValue& receiver) {
    const std::uint32_t index = JS_TRY(helper_index(interp, receiver));
    // A copy: the step calls script, which may grow the table.
    IteratorHelperRecord state = interp.iterator_helpers[index];
    // Tested before `done`, so a callback that calls `next` on its own helper gets a TypeError
    // instead of a finished result.
    if (state.running) return type_error("Iterator Helper is already running");
    if (state.done) return create_iter_result_object(interp, JsValue::undefined(), true);
    // The lambda limits the flag's life to the step: the destructor has cleared `running` by the
    // time the record is written back below.
    HelperStep outcome = [&] {
        RunningFlag running(interp, index);
        return run_step(interp, state);
    }();
    // Fetched again after the step, since the table may have grown. Just the counter and the inner
    // iterator are copied back; writing the whole copy would also restore old flags.
    IteratorHelperRecord& record = interp.iterator_helpers[index];
    record.counter = state.counter;
    record.inner = std::move(state.inner);
    // A failed step finishes the helper just as an ended one does, so later calls answer done
    // without touching the underlying iterator again.
    if (!outcome || !*outcome) record.done = true;
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return iter_result_from_option(interp, std::move(*outcome));
}

// Marks the helper done before any `return` method runs, so a re-entrant `next` or `return` from
// that script finds it finished and closes nothing twice.
JsResult iterator_helper_return(Interpreter& interp, std::uint32_t index) {
    if (index >= interp.iterator_helpers.size()) return Interpreter::internal_error("Iterator helper index outside its table");
    IteratorHelperRecord& record = interp.iterator_helpers[index];
    if (record.running) return type_error("Iterator Helper is already running");
    const bool was_done = record.done;
    std::optional<IteratorRecord> inner = std::exchange(record.inner, std::nullopt);
    record.done = true;
    // Copied out because the closes below run script that may grow the table; `record` must not be
    // used after the first of them.
    const JsValue underlying = record.underlying.iterator;
    if (was_done) return create_iter_result_object(interp, JsValue::undefined(), true);
    if (inner) {
        JsResult closed = iterator_close(interp, inner->iterator, JsValue::undefined());
        // When closing the inner iterator fails, the underlying one is still closed, now with that
        // error pending.
        if (!closed) return std::unexpected(iterator_close_after_error(interp, underlying, std::move(closed).error()));
    }
    JS_TRY(iterator_close_normal(interp, underlying));
    return create_iter_result_object(interp, JsValue::undefined(), true);
}

JsResult iterator_prototype_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return make_callback_helper(interp, std::move(this_value), args, "map", "mapper", HelperKind::Map);
}

JsResult iterator_prototype_filter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return make_callback_helper(interp, std::move(this_value), args, "filter", "predicate", HelperKind::Filter);
}

JsResult iterator_prototype_take(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return make_limit_helper(interp, std::move(this_value), args, "take", HelperKind::Take);
}

JsResult iterator_prototype_drop(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return make_limit_helper(interp, std::move(this_value), args, "drop", HelperKind::Drop);
}

JsResult iterator_prototype_flat_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return make_callback_helper(interp, std::move(this_value), args, "flatMap", "mapper", HelperKind::FlatMap);
}

JsExpected<double> to_take_drop_limit(Interpreter& interp, const JsValue& receiver, JsValue limit) {
    // Takes each refusal through the same close, so a failed conversion, NaN and a negative limit
    // all close the receiver before the error leaves.
    const auto refuse = [&](EngineError error) {
        return std::unexpected(iterator_close_after_error(interp, receiver, std::move(error)));
    };
    JsExpected<double> number = interp.to_number(std::move(limit));
    if (!number) return refuse(std::move(number).error());
    if (std::isnan(*number)) return refuse(range_error("Iterator take/drop limit must not be NaN").error());
    // trunc keeps the infinities, and makes -0.5 the accepted -0.
    const double integer = std::trunc(*number);
    // The test runs on the truncated value: -0.5 becomes -0, which is not below 0 and acts as a
    // limit of zero, while -1.5 becomes -1 and is refused.
    if (integer < 0) return refuse(range_error("Iterator take/drop limit must not be negative").error());
    return integer;
}

}  // namespace js
