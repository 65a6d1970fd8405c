// The iteration protocol operations. Every read of a string key goes through
// get_v (one step each), so an endless iterator stepped by native code still
// meets the step limit.

#include "interpreter/iteration.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/deferred_iterator.hpp"
#include "interpreter/generators.hpp"
#include "base/mapped_blocks.hpp"

namespace js {

namespace {

bool ends_the_run(const EngineError& error) { return error.syntax_if() || error.fatal_if(); }

// The keys of an iterator result, found once for a loop of many steps: the
// same reads, without the interner's lookups.
struct ResultKeys {
    explicit ResultKeys(const ObjectStore& objects)
        : done(objects.resolve_key("done")), value(objects.resolve_key("value")) {}
    KeyRef done;
    KeyRef value;
};

// The "done"/"value" half of a step, shared by both stepping forms.
JsExpected<std::optional<JsValue>> read_step_result(Interpreter& interp, const JsValue& result,
                                                    const ResultKeys& keys) {
    // A function is not an iterator result, though it is object-like.
    if (!result.is_object()) return type_error("iterator result is not an object");
    JsValue done = JS_TRY(interp.get_v(result, keys.done));
    if (to_boolean(done)) return std::optional<JsValue>();
    return std::optional<JsValue>(JS_TRY(interp.get_v(result, keys.value)));
}

// iterator_next with its keys found before.
JsExpected<std::optional<JsValue>> step_iterator(Interpreter& interp, const JsValue& iterator, const KeyRef& next_key,
                                                 const ResultKeys& keys) {
    // Read on every step: a script may replace `next` while a loop runs.
    JsValue next = JS_TRY(interp.get_v(iterator, next_key));
    if (!next.is_function()) return type_error("iterator.next is not a function");
    if (auto stepped = step_generator_in_place(interp, iterator, next)) return std::move(*stepped);
    JsValue result = JS_TRY(interp.call_function(next.as_function(), iterator, {}));
    return read_step_result(interp, result, keys);
}

}  // namespace

JsResult create_iter_result_object(Interpreter& interp, JsValue value, bool done) {
    ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    StoreResult<void> stored = interp.objects.set_own_value(object, "value", std::move(value));
    if (stored) stored = interp.objects.set_own_value(object, "done", JsValue::boolean(done));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return JsValue::object(object);
}

JsResult iter_result_from_option(Interpreter& interp, std::optional<JsValue> value) {
    if (value) return create_iter_result_object(interp, std::move(*value), false);
    return create_iter_result_object(interp, JsValue::undefined(), true);
}

JsExpected<IteratorRecord> get_iterator_direct(Interpreter& interp, JsValue value) {
    if (!is_object_like(value)) return type_error("Iterator method called on a non-object");
    JsValue next = JS_TRY(interp.get_v(value, "next"));
    return IteratorRecord{std::move(value), std::move(next)};
}

JsExpected<std::optional<JsValue>> iterator_next(Interpreter& interp, const JsValue& iterator) {
    return step_iterator(interp, iterator, interp.objects.resolve_key("next"), ResultKeys(interp.objects));
}

JsExpected<std::optional<JsValue>> iterator_step_value(Interpreter& interp, const IteratorRecord& record) {
    if (!record.next_method.is_function()) return type_error("iterator next method is not callable");
    if (auto stepped = step_generator_in_place(interp, record.iterator, record.next_method)) return std::move(*stepped);
    JsValue result = JS_TRY(interp.call_function(record.next_method.as_function(), record.iterator, {}));
    return read_step_result(interp, result, ResultKeys(interp.objects));
}

JsExpected<std::optional<std::uint32_t>> get_iterator_method(Interpreter& interp, const JsValue& value,
                                                             std::string_view name) {
    JsValue method = JS_TRY(interp.get_v(value, name));
    if (method.is_nullish()) return std::optional<std::uint32_t>();
    if (!method.is_function()) return type_error("iterator." + std::string(name) + " is not a function");
    return std::optional<std::uint32_t>(method.as_function());
}

JsResult iterator_close(Interpreter& interp, const JsValue& iterator, JsResult completion) {
    if (!completion && ends_the_run(completion.error())) return completion;
    JsExpected<std::optional<std::uint32_t>> lookup = get_iterator_method(interp, iterator, "return");
    if (!lookup) {
        // A limit reached while reading "return" ends the run even when the
        // loop was already ending with a script error.
        if (completion || ends_the_run(lookup.error())) return std::unexpected(std::move(lookup).error());
        return completion;
    }
    if (!*lookup) return completion;
    JsResult inner = interp.call_function(**lookup, iterator, {});
    if (!completion) {
        if (!inner && ends_the_run(inner.error())) return inner;
        return completion;
    }
    if (!inner) return inner;
    if (!inner->is_object()) return type_error("iterator return result is not an object");
    return completion;
}

JsExpected<void> iterator_close_normal(Interpreter& interp, const JsValue& iterator) {
    JS_TRY(iterator_close(interp, iterator, JsValue::undefined()));
    return {};
}

EngineError iterator_close_after_error(Interpreter& interp, const JsValue& iterator, EngineError error) {
    JsResult closed = iterator_close(interp, iterator, std::unexpected(std::move(error)));
    // A throw completion never comes back as a value.
    if (closed) return EngineError::fatal("internal error: iterator_close answered a value after an error");
    return std::move(closed).error();
}

JsExpected<AsyncIteratorChoice> get_async_iterator(Interpreter& interp, const JsValue& value) {
    if (value.is_undefined()) return type_error("undefined is not async-iterable");
    if (value.is_null()) return type_error("object is not async-iterable");
    JsValue method = JS_TRY(interp.get_symbol(value, interp.symbol(WellKnownSymbol::AsyncIterator)));
    if (!method.is_function()) return AsyncIteratorChoice{JS_TRY(interp.get_iterator(value)), true};
    JsValue iterator = JS_TRY(interp.call_function(method.as_function(), value, {}));
    if (!iterator.is_object()) return type_error("result of Symbol.asyncIterator is not an object");
    return AsyncIteratorChoice{std::move(iterator), false};
}

namespace {

auto list_too_long() { return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayLength)); }

// iterable_to_list of anything but an array whose iteration is the realm's
// own and closes without script: out of line, so that a spread of a plain
// array keeps a small frame.
[[gnu::noinline]] JsExpected<void> iterable_to_list_by_protocol(Interpreter& interp, const JsValue& value,
                                                                 std::vector<JsValue>& list, std::size_t max_size) {
    if (value.is_string()) {
        const JsString& text = value.as_string();
        if (text.length() > max_size - std::min(max_size, list.size())) return list_too_long();
        list.reserve(list.size() + text.length());
        for (char32_t code_point : text.code_points()) {
            // Each value is a string made for it, about a step's work.
            JS_TRY(interp.charge_step());
            list.push_back(JsValue::string(JsString::from_code_point(code_point)));
        }
        return {};
    }
    JsValue iterator;
    if (value.is_object() && interp.objects.record(value.as_object()).elements) {
        // The elements by index while iterating them runs only the realm's
        // own array iteration, which would hand them out so and, with no
        // "return" to call, close without script when the list is refused.
        const ObjId array = value.as_object();
        const std::uint32_t method = JS_TRY(interp.iterator_method_of(value));
        if (realm_array_iteration_in_place(interp, method, value) && array_iterator_closes_without_script(interp)) {
            if (interp.objects.array_length(array) > max_size - std::min(max_size, list.size())) return list_too_long();
            return append_array_elements(interp, array, list, max_size);
        }
        iterator = JS_TRY(interp.call_iterator_method(value, method));
    } else {
        iterator = JS_TRY(interp.get_iterator(value));
    }
    const KeyRef next_key = interp.objects.resolve_key("next");
    const ResultKeys keys(interp.objects);
    for (;;) {
        std::optional<JsValue> next = JS_TRY(step_iterator(interp, iterator, next_key, keys));
        if (!next) return {};
        if (list.size() >= max_size)
            return std::unexpected(iterator_close_after_error(interp, iterator, list_too_long().error()));
        list.push_back(std::move(*next));
    }
}

}  // namespace

JsExpected<void> iterable_to_list(Interpreter& interp, const JsValue& value, std::vector<JsValue>& list,
                                  std::size_t max_size) {
    // A plain array is told so without looking its @@iterator up.
    if (value.is_object()) {
        const ObjectRecord& record = interp.objects.record(value.as_object());
        if (plain_array_iterates_in_place(interp, record) && array_iterator_closes_without_script(interp)) [[likely]] {
            if (record.elements->size() > max_size - std::min(max_size, list.size())) return list_too_long();
            return append_array_elements(interp, value.as_object(), list, max_size);
        }
    }
    return iterable_to_list_by_protocol(interp, value, list, max_size);
}

JsExpected<void> append_array_elements(Interpreter& interp, ObjId array, std::vector<JsValue>& list,
                                       std::size_t max_size) {
    // A long list is a new block the allocator maps afresh; priced for the
    // length the array has now.
    const std::uint64_t length = interp.objects.array_length(array);
    JS_TRY(interp.charge_steps(mapped_block_steps((list.size() + length) * sizeof(JsValue))));
    list.reserve(list.size() + length);
    WorkMeter meter(interp, k_elements_per_step);
    for (std::uint64_t index = 0;;) {
        // Read afresh after every [[Get]]: a getter may have changed the array.
        const ObjectRecord& record = interp.objects.record(array);
        if (!record.elements || index >= record.elements->size()) return {};
        // A run of present slots runs no script: copied in one pass and
        // paid for at once, as element by element.
        const std::span<const ElementSlots::Slot> stored = record.elements->stored();
        const std::uint64_t stored_end = std::min<std::uint64_t>(record.elements->size(), stored.size());
        std::uint64_t run_end = index;
        while (run_end < stored_end && stored[run_end]) ++run_end;
        if (run_end > index) {
            const std::uint64_t room = max_size - std::min(max_size, list.size());
            const std::uint64_t taken = std::min(run_end - index, room);
            for (std::uint64_t at = index; at < index + taken; ++at) list.push_back(*stored[at]);
            JS_TRY(meter.add(taken));
            if (taken < run_end - index) return list_too_long();
            index = run_end;
            continue;
        }
        if (list.size() >= max_size) return list_too_long();
        // A hole (or an element with its own descriptor) is read as the
        // array iterator's Get reads it.
        JS_TRY(interp.charge_step());
        JsValue element = JS_TRY(interp.ordinary_get(array, std::to_string(index), JsValue::object(array)));
        list.push_back(std::move(element));
        ++index;
    }
}

JsExpected<std::optional<JsValue>> array_iteration_value(Interpreter& interp, ObjId array, std::uint64_t index) {
    const ObjectRecord& record = interp.objects.record(array);
    if (!record.elements || index >= record.elements->size()) return std::optional<JsValue>();
    if (const std::optional<JsValue>& slot = (*record.elements)[index]) return slot;
    JS_TRY(interp.charge_step());
    return std::optional<JsValue>(JS_TRY(interp.ordinary_get(array, std::to_string(index), JsValue::object(array))));
}

JsExpected<IteratorRecord> get_iterator_flattenable(Interpreter& interp, JsValue value, StringInput strings) {
    if (!is_object_like(value) && !(value.is_string() && strings == StringInput::Accept))
        return type_error("value is not an object");
    JsValue method = JS_TRY(interp.get_symbol(value, interp.symbol(WellKnownSymbol::Iterator)));
    JsValue iterator;
    if (method.is_nullish()) {
        iterator = std::move(value);
    } else if (method.is_function()) {
        iterator = JS_TRY(interp.call_function(method.as_function(), value, {}));
        if (!is_object_like(iterator)) return type_error("Symbol.iterator result is not an object");
    } else {
        return type_error("Symbol.iterator is not callable");
    }
    return get_iterator_direct(interp, std::move(iterator));
}

}  // namespace js
