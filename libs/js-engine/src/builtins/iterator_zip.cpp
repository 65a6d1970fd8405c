// Iterator.zip, Iterator.zipKeyed and the steps of their objects.

#include "builtins/iterator_zip.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "interpreter/iteration.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "temporal/option_readers.hpp"

namespace js {

namespace {

constexpr std::string_view k_strict_mismatch = "Iterator.zip strict mode: iterables have different lengths";

// An absent padding stands for undefined, and every input is then padded with undefined.
struct ZipOptions {
    ZipMode mode = ZipMode::Shortest;
    // longest only: an object or function value.
    std::optional<JsValue> padding;
};

// Reads "mode" and then, for longest alone, "padding". The order is visible to script through
// getters, and so is the fact that the other modes never read "padding".
JsExpected<ZipOptions> get_zip_options(Interpreter& interp, const JsValue& options) {
    JsValue object = JS_TRY(get_options_object(interp, options));
    ZipOptions answer;
    JsValue mode = JS_TRY(interp.get_v(object, "mode"));
    // No conversion: only these three strings, or undefined, are modes.
    if (mode.is_string() && mode.as_string() == "longest") {
        answer.mode = ZipMode::Longest;
    } else if (mode.is_string() && mode.as_string() == "strict") {
        answer.mode = ZipMode::Strict;
    } else if (!mode.is_undefined() && !(mode.is_string() && mode.as_string() == "shortest")) {
        return type_error(R"(Iterator.zip mode must be "shortest", "longest", or "strict")");
    }
    if (answer.mode != ZipMode::Longest) return answer;
    JsValue padding = JS_TRY(interp.get_v(object, "padding"));
    if (is_object_like(padding)) {
        answer.padding = std::move(padding);
    } else if (!padding.is_undefined()) {
        return type_error("Iterator.zip padding must be undefined or an object");
    }
    return answer;
}

// Opens an iterables or padding value (an object or function value) with
// its @@iterator.
JsExpected<IteratorRecord> zip_get_iterator(Interpreter& interp, const JsValue& value) {
    // Three tests with their own messages: no method at all, a method that cannot be called, and a
    // method whose result is not an object. `next` is read once, at the end, and its callability
    // is not tested here.
    JsValue method = JS_TRY(interp.get_symbol(value, interp.symbol(WellKnownSymbol::Iterator)));
    if (method.is_nullish()) return type_error("value is not iterable");
    if (!method.is_function()) return type_error("Symbol.iterator is not callable");
    JsValue iterator = JS_TRY(interp.call_function(method.as_function(), value, {}));
    if (!is_object_like(iterator)) return type_error("Symbol.iterator result is not an object");
    return get_iterator_direct(interp, std::move(iterator));
}

// Closes `iterators` from the last to the first after `error`; answers the
// error that stands.
std::unexpected<EngineError> close_after_error(Interpreter& interp, std::span<const JsValue> iterators,
                                               EngineError error) {
    // The completion is threaded through the closes: each iterator_close receives the pending
    // error and answers the one that stands for the next. For inputs a, b, c the order is c, b, a.
    JsResult completion = std::unexpected(std::move(error));
    for (auto it = iterators.rbegin(); it != iterators.rend(); ++it)
        completion = iterator_close(interp, *it, std::move(completion));
    // A thrown completion never comes back as a value.
    if (completion) return Interpreter::internal_error("iterator_close answered a value after an error");
    return std::unexpected(std::move(completion).error());
}

// Copies just the iterator objects, as closing has no use for the `next` methods.
std::vector<JsValue> iterators_of(std::span<const IteratorRecord> records) {
    std::vector<JsValue> iterators;
    iterators.reserve(records.size());
    for (const IteratorRecord& record : records) iterators.push_back(record.iterator);
    return iterators;
}

// iterators_close_all: the set-up's closing of the inputs opened so far.
std::unexpected<EngineError> close_records_after(Interpreter& interp, std::span<const IteratorRecord> records,
                                                 EngineError error) {
    return close_after_error(interp, iterators_of(records), std::move(error));
}

// The iterators at the open positions, ascending.
std::vector<JsValue> zip_open_iterators(const Interpreter& interp, std::uint32_t index) {
    // No script runs while this reference is held. The answer is a copy, so the closes that follow
    // do not depend on the table staying in place.
    const ZipRecord& record = interp.zip_records[index];
    std::vector<JsValue> iterators;
    iterators.reserve(record.open.size());
    for (std::uint64_t position : record.open) {
        if (const std::optional<IteratorRecord>& entry = record.iterators[position]) iterators.push_back(entry->iterator);
    }
    return iterators;
}

// Takes an input that ended or failed off the open list, so that the closing functions pass over
// it. Must run before them, or `return` would be called on an input that is already finished. A
// position not in the list changes nothing.
void zip_forget_iterator(Interpreter& interp, std::uint32_t index, std::uint64_t position) {
    std::vector<std::uint64_t>& open = interp.zip_records[index].open;
    if (auto found = std::find(open.begin(), open.end(), position); found != open.end()) open.erase(found);
}

std::unexpected<EngineError> close_open_after_error(Interpreter& interp, std::uint32_t index, EngineError error) {
    return close_after_error(interp, zip_open_iterators(interp, index), std::move(error));
}

// Closes the open inputs after a normal end, highest position first, each
// `return` seeing the completion the one before left; the first error
// stands.
JsExpected<void> close_open_normally(Interpreter& interp, std::uint32_t index) {
    // A snapshot: the `return` methods called below may run script that makes other zips and grows
    // the table.
    const std::vector<JsValue> iterators = zip_open_iterators(interp, index);
    JsResult completion = JsValue::undefined();
    for (auto it = iterators.rbegin(); it != iterators.rend(); ++it)
        completion = iterator_close(interp, *it, std::move(completion));
    if (!completion) return std::unexpected(std::move(completion).error());
    return {};
}

// The state of a zip object while `next` or `return` runs: running, then
// completed on every way out unless the step handed out a row.
class ZipRun {
public:
    ZipRun(Interpreter& interp, std::uint32_t index) : m_interp(interp), m_index(index) {
        m_interp.zip_records[m_index].state = ZipState::Running;
    }
    // Completed is the default, so an early return through JS_TRY finishes the zip without any
    // extra code at that place. The record is looked up by index again because the table may have
    // moved.
    ~ZipRun() { m_interp.zip_records[m_index].state = m_suspend ? ZipState::Suspended : ZipState::Completed; }
    ZipRun(const ZipRun&) = delete;
    ZipRun& operator=(const ZipRun&) = delete;
    // To be called as the last act of a step that hands out a row; a failure after it would leave
    // a broken zip open for further calls.
    void suspend() { m_suspend = true; }

private:
    Interpreter& m_interp;
    std::uint32_t m_index;
    bool m_suspend = false;
};

// Callers use this through JS_TRY before their first table access; a bad index is an engine error
// and not a TypeError for the script.
JsExpected<std::uint32_t> checked_index(const Interpreter& interp, std::uint32_t index) {
    if (index >= interp.zip_records.size()) return Interpreter::internal_error("zip index outside its table");
    return index;
}

// The end of a strict zip reached through its first input: whether one
// more `next` of this input reports done ("value" is not read).
JsExpected<bool> strict_input_done(Interpreter& interp, const IteratorRecord& input) {
    if (!input.next_method.is_function()) return type_error("iterator next method is not callable");
    JsValue result = JS_TRY(interp.call_function(input.next_method.as_function(), input.iterator, {}));
    if (!result.is_object()) return type_error("iterator result is not an object");
    return to_boolean(JS_TRY(interp.get_v(result, "done")));
}

// A strict zip whose first input ended: every other input must end now too.
JsResult finish_strict(Interpreter& interp, std::uint32_t index, std::size_t count) {
    // Starts at 1 because zip_next has already seen input 0 end and taken it off the open list.
    // With lengths 2, 2 and 3, the third row finds input 0 done, input 1 done here, and input 2
    // still giving a value, which is the mismatch.
    for (std::size_t k = 1; k < count; ++k) {
        JS_TRY(interp.charge_step());
        // A copy, since the `next` called with it may grow the table.
        const std::optional<IteratorRecord> entry = interp.zip_records[index].iterators[k];
        if (!entry) continue;
        JsExpected<bool> done = strict_input_done(interp, *entry);
        if (!done) {
            // The input that threw is taken off the list first, so the others are closed but it is
            // not.
            zip_forget_iterator(interp, index, k);
            return close_open_after_error(interp, index, std::move(done).error());
        }
        // Input k still has values and is still on the open list, so it is closed together with
        // the inputs after it.
        if (!*done) return close_open_after_error(interp, index, type_error(std::string(k_strict_mismatch)).error());
        zip_forget_iterator(interp, index, k);
    }
    return create_iter_result_object(interp, JsValue::undefined(), true);
}

// Builds an array for zip and an object for zipKeyed. Empty keys can stand for zip because a
// zipKeyed without inputs has count 0 and ends in zip_next before a row is made.
JsResult make_row(Interpreter& interp, const std::vector<PropertyKey>& keys, std::vector<JsValue> values) {
    if (keys.empty()) {
        std::vector<ElementSlots::Slot> slots(std::make_move_iterator(values.begin()),
                                              std::make_move_iterator(values.end()));
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(std::move(slots))));
    }
    // The row has no prototype, so its properties are just the keys of the argument.
    const ObjId row = interp.objects.alloc_object(std::nullopt);
    // values[i] belongs to keys[i]: both follow the order of the inputs. String and symbol keys
    // are stored through different calls of the object store.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Property property = Property::data(std::move(values[i]), true, true, true);
        if (const auto* text = keys[i].string_if()) {
            StoreResult<void> defined = interp.objects.define_property(row, text->text.view(), std::move(property));
            if (!defined) return std::unexpected(object_error_completion(defined.error()));
        } else {
            interp.objects.define_symbol_property(row, keys[i].symbol_if()->id, std::move(property));
        }
    }
    return JsValue::object(row);
}

// The padding of a longest zip, one value per input; every error closes
// the inputs.
JsExpected<std::vector<JsValue>> read_padding(Interpreter& interp, std::span<const IteratorRecord> iterators,
                                              const std::vector<PropertyKey>& keys, const JsValue& padding,
                                              bool keyed) {
    std::vector<JsValue> values;
    values.reserve(iterators.size());
    // No zip record exists yet at this stage, so the inputs are closed straight from the vector,
    // the last one first.
    const auto fail = [&](EngineError error) { return close_records_after(interp, iterators, std::move(error)); };
    // Keyed padding is looked up by name, one property per input that was kept, and never
    // iterated; a key missing from the padding object simply reads as a value.
    if (keyed) {
        for (const PropertyKey& key : keys) {
            if (JsExpected<void> charged = interp.charge_step(); !charged) return fail(std::move(charged).error());
            JsResult value = interp.get_by_key(padding, key);
            if (!value) return fail(std::move(value).error());
            values.push_back(std::move(*value));
        }
        return values;
    }
    JsExpected<IteratorRecord> pad = zip_get_iterator(interp, padding);
    if (!pad) return fail(std::move(pad).error());
    // Once the padding iterator is done it is not asked again, and the remaining inputs get
    // undefined. With three inputs and padding [7] the result is 7, undefined, undefined.
    bool using_iterator = true;
    for (std::size_t i = 0; i < iterators.size(); ++i) {
        if (JsExpected<void> charged = interp.charge_step(); !charged) return fail(std::move(charged).error());
        std::optional<JsValue> value;
        if (using_iterator) {
            JsExpected<std::optional<JsValue>> next = iterator_step_value(interp, *pad);
            // The padding iterator failed by itself, so the inputs are closed and it is left open.
            if (!next) return fail(std::move(next).error());
            value = std::move(*next);
            if (!value) using_iterator = false;
        }
        values.push_back(value ? std::move(*value) : JsValue::undefined());
    }
    // A padding that still had values is closed; one that ran dry is not.
    if (using_iterator) {
        // Also reached when the padding had exactly as many values as there are inputs, since its
        // end was never seen. A failing close counts as a set-up error and closes the inputs too.
        if (JsExpected<void> closed = iterator_close_normal(interp, pad->iterator); !closed)
            return fail(std::move(closed).error());
    }
    return values;
}

// Turns the opened inputs into a zip object. iterators, padding and, for zipKeyed, keys share one
// index, and zip_next relies on that when it fills a row.
JsResult iterator_zip_core(Interpreter& interp, std::vector<IteratorRecord> iterators, std::vector<PropertyKey> keys,
                           const ZipOptions& options, bool keyed) {
    const std::size_t count = iterators.size();
    std::vector<JsValue> padding;
    if (options.mode == ZipMode::Longest && options.padding) {
        padding = JS_TRY(read_padding(interp, iterators, keys, *options.padding, keyed));
    } else {
        // Filled for the other modes as well, so the padding has one entry per input whatever the
        // mode.
        padding.assign(count, JsValue::undefined());
    }
    ZipRecord record;
    record.iterators.reserve(count);
    for (IteratorRecord& iterator : iterators) record.iterators.emplace_back(std::move(iterator));
    record.open.reserve(count);
    // Positions go in ascending order, and removing one keeps that order; the closing functions
    // need it to run from the highest position down.
    for (std::uint64_t position = 0; position < count; ++position) record.open.push_back(position);
    record.padding = std::move(padding);
    record.keys = std::move(keys);
    record.mode = options.mode;
    const std::uint32_t index = interp.zip_records.add(std::move(record));
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.iterator_helper_prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::Zip{index}});
    return JsValue::object(object);
}

// The own keys of the zipKeyed argument: a proxy's from its ownKeys trap,
// under the call-depth guard.
JsExpected<std::vector<PropertyKey>> own_keys_of(Interpreter& interp, const JsValue& value) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(value))
        return interp.guarded([&] { return proxy_own_keys(interp, *proxy); });
    // A function value's own properties live in a separate object, which has to be fetched and may
    // fail to be.
    const ObjId object = value.is_object() ? value.as_object() : JS_TRY(interp.function_object(value.as_function()));
    return interp.list_own_keys(object);
}

}  // namespace

// Opens all inputs at once, before the first `next` of the zip. The options are checked before the
// iterables are opened, so a bad mode leaves nothing to close.
JsResult iterator_zip(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue iterables = argument(args, 0);
    if (!is_object_like(iterables)) return type_error("Iterator.zip called with a non-object");
    const ZipOptions options = JS_TRY(get_zip_options(interp, argument(args, 1)));
    const IteratorRecord input = JS_TRY(zip_get_iterator(interp, iterables));
    std::vector<IteratorRecord> iterators;
    for (;;) {
        JS_TRY(interp.charge_step());
        JsExpected<std::optional<JsValue>> next = iterator_step_value(interp, input);
        // The input failed by itself: it stays open.
        if (!next) return close_records_after(interp, iterators, std::move(next).error());
        if (!*next) break;
        JsExpected<IteratorRecord> opened = get_iterator_flattenable(interp, std::move(**next), StringInput::Refuse);
        if (!opened) {
            // The inputs opened so far, then the input iterator last.
            std::vector<JsValue> to_close{input.iterator};
            // close_after_error works from the back, so the input iterator, placed at the front,
            // comes last. With inputs a and b opened, the order is b, a, input.
            for (const IteratorRecord& iterator : iterators) to_close.push_back(iterator.iterator);
            return close_after_error(interp, to_close, std::move(opened).error());
        }
        iterators.push_back(std::move(*opened));
    }
    return iterator_zip_core(interp, std::move(iterators), {}, options, false);
}

// Like iterator_zip, but the inputs come from the properties of one object. There is no outer
// iterator, so a failure has just the inputs opened so far to close.
JsResult iterator_zip_keyed(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue iterables = argument(args, 0);
    if (!is_object_like(iterables)) return type_error("Iterator.zipKeyed called with a non-object");
    // The options are read before any key of the argument.
    const ZipOptions options = JS_TRY(get_zip_options(interp, argument(args, 1)));
    const std::vector<PropertyKey> all_keys = JS_TRY(own_keys_of(interp, iterables));
    std::vector<IteratorRecord> iterators;
    std::vector<PropertyKey> keys;
    const auto fail = [&](EngineError error) { return close_records_after(interp, iterators, std::move(error)); };
    for (const PropertyKey& key : all_keys) {
        // Every own key costs a step, used or not.
        JS_TRY(interp.charge_step());
        // Looked up at this point and not with the key list, because reading an earlier property
        // may have run script that removed this one or made it non-enumerable. Such a key is
        // skipped.
        JsExpected<std::optional<Property>> descriptor = value_get_own_property(interp, iterables, key);
        if (!descriptor) return fail(std::move(descriptor).error());
        if (!*descriptor || !(*descriptor)->enumerable()) continue;
        JsResult value = interp.get_by_key(iterables, key);
        if (!value) return fail(std::move(value).error());
        // An undefined value drops the key altogether: from {a: x, b: undefined, c: y} the zip
        // gets the keys a and c and makes rows without b.
        if (value->is_undefined()) continue;
        JsExpected<IteratorRecord> opened = get_iterator_flattenable(interp, std::move(*value), StringInput::Refuse);
        if (!opened) return fail(std::move(opened).error());
        // Pushed together, and only after the input was opened, so that keys and iterators stay
        // aligned by index.
        keys.push_back(key);
        iterators.push_back(std::move(*opened));
    }
    return iterator_zip_core(interp, std::move(iterators), std::move(keys), options, true);
}

// Takes one value from each input and makes a row of them. What happens when an input ends depends
// on the mode; a row handed out leaves the zip suspended, and any other outcome completes it.
JsResult zip_next(Interpreter& interp, std::uint32_t index) {
    JS_TRY(checked_index(interp, index));
    const ZipState state = interp.zip_records[index].state;
    if (state == ZipState::Running) return type_error("Iterator Helper is already running");
    if (state == ZipState::Completed) return create_iter_result_object(interp, JsValue::undefined(), true);
    // Placed after the state tests on purpose: its destructor sets the state, so a refused
    // re-entrant call must return before it exists, or it would complete the zip that is still
    // running.
    ZipRun run(interp, index);
    JS_TRY(interp.charge_step());
    const std::size_t count = interp.zip_records[index].iterators.size();
    const ZipMode mode = interp.zip_records[index].mode;
    // Without inputs there is no input whose end could stop the zip, so it ends on the first call
    // instead of giving empty rows forever.
    if (count == 0) return create_iter_result_object(interp, JsValue::undefined(), true);
    std::vector<JsValue> results;
    results.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        JS_TRY(interp.charge_step());
        // Copies: the input's `next` may grow the table.
        const std::optional<IteratorRecord> entry = interp.zip_records[index].iterators[i];
        // Entries are emptied in longest mode alone, when an input ends; from then on its place in
        // every row is taken by its padding.
        if (!entry) {
            results.push_back(interp.zip_records[index].padding[i]);
            continue;
        }
        JsExpected<std::optional<JsValue>> next = iterator_step_value(interp, *entry);
        if (!next) {
            // The failed input stays open, as it broke by itself; the others are closed with its
            // error.
            zip_forget_iterator(interp, index, i);
            return close_open_after_error(interp, index, std::move(next).error());
        }
        if (*next) {
            results.push_back(std::move(**next));
            continue;
        }
        // Done for every mode before the switch: an ended input needs no close, and both the
        // closing and the test for an empty list below count on it being gone.
        zip_forget_iterator(interp, index, i);
        switch (mode) {
        case ZipMode::Shortest:
            // The values taken for this row are dropped.
            JS_TRY(close_open_normally(interp, index));
            // For inputs [1, 2] and [5] the second call takes 2, finds the other input ended,
            // closes the first and answers done; 2 is lost.
            return create_iter_result_object(interp, JsValue::undefined(), true);
        case ZipMode::Longest:
            // For inputs [1] and [5, 6] the second row is padding and 6. The third call finds the
            // first entry empty, then the second input ends, the open list is empty and the zip is
            // done, without a row made of padding alone.
            interp.zip_records[index].iterators[i].reset();
            if (interp.zip_records[index].open.empty())
                return create_iter_result_object(interp, JsValue::undefined(), true);
            results.push_back(interp.zip_records[index].padding[i]);
            break;
        case ZipMode::Strict:
            // A later input ended although input 0 gave a value for this row, so the lengths
            // differ already. When input 0 itself ends, the others have not been asked yet and
            // finish_strict does that.
            if (i != 0) return close_open_after_error(interp, index, type_error(std::string(k_strict_mismatch)).error());
            return finish_strict(interp, index, count);
        }
    }
    // The keys are passed as a reference into the table, so make_row must not run script or add
    // zip records while it uses them.
    JsValue row = JS_TRY(make_row(interp, interp.zip_records[index].keys, std::move(results)));
    JsValue result = JS_TRY(create_iter_result_object(interp, std::move(row), false));
    // Last on purpose: if making the row or the result object fails, the zip ends up completed.
    run.suspend();
    return result;
}

// Closes the inputs that are still open and answers done. A completed zip answers the same without
// closing anything, so a second `return` has no effect.
JsResult zip_return(Interpreter& interp, std::uint32_t index) {
    JS_TRY(checked_index(interp, index));
    switch (interp.zip_records[index].state) {
    case ZipState::Running: return type_error("Iterator Helper is already running");
    case ZipState::Completed: break;
    case ZipState::NotStarted:
        // Completed before any `return` runs, so a re-entrant call finds it
        // finished.
        interp.zip_records[index].state = ZipState::Completed;
        // No ZipRun here, so a `next` made from one of these `return` methods sees a completed zip
        // and gets a done result.
        JS_TRY(close_open_normally(interp, index));
        break;
    case ZipState::Suspended: {
        // The zip is marked running during the closes, so unlike in the case above a re-entrant
        // call gets a TypeError. The flag is never suspended, so the zip is completed even when a
        // close fails.
        ZipRun run(interp, index);
        JS_TRY(close_open_normally(interp, index));
        break;
    }
    }
    return create_iter_result_object(interp, JsValue::undefined(), true);
}

}  // namespace js
