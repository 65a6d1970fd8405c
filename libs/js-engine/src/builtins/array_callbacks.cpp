// The Array.prototype methods that call a script function once per index:
// forEach, map, filter, some, every, the find family, reduce and
// reduceRight.
//
// Each reads the length once, then walks the indices through HasProperty
// and Get (present_element, element_at), so getters, proxy traps, holes and
// array-likes behave as the property operations make them behave. The first abrupt completion ends the walk unchanged.

#include <utility>
#include <vector>

#include "builtins/array_common.hpp"
#include "builtins/array_prototype.hpp"

namespace js {

namespace {

// What one callback method holds for its whole walk.
struct Walk {
    JsValue object;
    std::uint64_t length = 0;
    std::uint32_t callback = 0;
    JsValue this_arg;
    bool in_place = false;
};

// The prologue: ToObject, the length, then the callable test (so a throwing
// "length" is reported before a bad callback), then thisArg.
JsExpected<Walk> begin_walk(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                            std::string_view method) {
    Walk walk;
    walk.object = JS_TRY(interp.to_object(this_value));
    walk.in_place = elements_in_place(interp, walk.object);
    walk.length = JS_TRY(length_of_array_like(interp, walk.object, walk.in_place));
    walk.callback = JS_TRY(require_callback(args, method));
    walk.this_arg = argument(args, 1);
    return walk;
}

JsResult call_back(Interpreter& interp, const Walk& walk, JsValue value, std::uint64_t index) {
    std::vector<JsValue> call_args;
    call_args.reserve(3);
    call_args.push_back(std::move(value));
    call_args.push_back(length_value(index));
    call_args.push_back(walk.object);
    return interp.call_function(walk.callback, walk.this_arg, std::move(call_args));
}

// forEach, some and every: a forward walk over present elements that may
// stop at the first callback result of a given truth.
enum class StopOn : std::uint8_t { Never, True, False };

JsResult walk_present(Interpreter& interp, JsValue this_value, std::span<const JsValue> args, std::string_view method,
                      StopOn stop) {
    Walk walk = JS_TRY(begin_walk(interp, this_value, args, method));
    for (std::uint64_t k = 0; k < walk.length; ++k) {
        std::optional<JsValue> value = JS_TRY(present_element(interp, walk.object, k, walk.in_place));
        if (!value) continue;
        JsValue result = JS_TRY(call_back(interp, walk, std::move(*value), k));
        if (stop == StopOn::True && to_boolean(result)) return JsValue::boolean(true);
        if (stop == StopOn::False && !to_boolean(result)) return JsValue::boolean(false);
    }
    switch (stop) {
    case StopOn::Never: return JsValue::undefined();
    case StopOn::True: return JsValue::boolean(false);
    case StopOn::False: return JsValue::boolean(true);
    }
    return JsValue::undefined();
}

// map writes each result under its source index of a result as long as the
// receiver (so holes stay holes); filter appends the values it keeps.
JsResult map_or_filter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args,
                       std::string_view method, bool filter) {
    Walk walk = JS_TRY(begin_walk(interp, this_value, args, method));
    JsValue result = JS_TRY(array_species_create(interp, walk.object, filter ? 0 : walk.length));
    const bool result_in_place = elements_in_place(interp, result);
    std::uint64_t kept = 0;
    for (std::uint64_t k = 0; k < walk.length; ++k) {
        std::optional<JsValue> value = JS_TRY(present_element(interp, walk.object, k, walk.in_place));
        if (!value) continue;
        JsValue answer = JS_TRY(call_back(interp, walk, *value, k));
        if (!filter) {
            JS_TRY(create_element_or_throw(interp, result, k, std::move(answer), result_in_place));
        } else if (to_boolean(answer)) {
            JS_TRY(create_element_or_throw(interp, result, kept, std::move(*value), result_in_place));
            ++kept;
        }
    }
    return result;
}

// The find family: every index is read (a hole reads as whatever Get
// answers), forwards or backwards; answers the value or the index found.
enum class Direction : std::uint8_t { Forward, Backward };
enum class Answer : std::uint8_t { Value, Index };

JsResult find_in(Interpreter& interp, JsValue this_value, std::span<const JsValue> args, std::string_view method,
                 Direction direction, Answer answer) {
    Walk walk = JS_TRY(begin_walk(interp, this_value, args, method));
    for (std::uint64_t step = 0; step < walk.length; ++step) {
        const std::uint64_t k = direction == Direction::Forward ? step : walk.length - 1 - step;
        JsValue value = JS_TRY(element_at(interp, walk.object, k, walk.in_place));
        JsValue result = JS_TRY(call_back(interp, walk, value, k));
        if (to_boolean(result)) return answer == Answer::Value ? value : length_value(k);
    }
    return answer == Answer::Value ? JsValue::undefined() : JsValue::number(-1);
}

// reduce and reduceRight.
JsResult fold(Interpreter& interp, JsValue this_value, std::span<const JsValue> args, std::string_view method,
              Direction direction) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    const std::uint32_t callback = JS_TRY(require_callback(args, method));
    const bool has_initial = args.size() >= 2;
    if (length == 0 && !has_initial) return type_error("Reduce of empty array with no initial value");

    auto index_at = [&](std::uint64_t step) { return direction == Direction::Forward ? step : length - 1 - step; };
    std::uint64_t step = 0;
    JsValue accumulator;
    if (has_initial) {
        accumulator = args[1];
    } else {
        // The first present element seeds the fold; no callback runs here.
        std::optional<JsValue> first;
        for (; step < length && !first; ++step) first = JS_TRY(present_element(interp, object, index_at(step), in_place));
        if (!first) return type_error("Reduce of empty array with no initial value");
        accumulator = std::move(*first);
    }
    for (; step < length; ++step) {
        const std::uint64_t k = index_at(step);
        std::optional<JsValue> value = JS_TRY(present_element(interp, object, k, in_place));
        if (!value) continue;
        std::vector<JsValue> call_args;
        call_args.reserve(4);
        call_args.push_back(std::move(accumulator));
        call_args.push_back(std::move(*value));
        call_args.push_back(length_value(k));
        call_args.push_back(object);
        accumulator = JS_TRY(interp.call_function(callback, JsValue::undefined(), std::move(call_args)));
    }
    return accumulator;
}

}  // namespace

JsResult array_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return walk_present(interp, std::move(this_value), args, "Array.prototype.forEach", StopOn::Never);
}

JsResult array_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return map_or_filter(interp, std::move(this_value), args, "Array.prototype.map", false);
}

JsResult array_filter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return map_or_filter(interp, std::move(this_value), args, "Array.prototype.filter", true);
}

JsResult array_some(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return walk_present(interp, std::move(this_value), args, "Array.prototype.some", StopOn::True);
}

JsResult array_every(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return walk_present(interp, std::move(this_value), args, "Array.prototype.every", StopOn::False);
}

JsResult array_find(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return find_in(interp, std::move(this_value), args, "Array.prototype.find", Direction::Forward, Answer::Value);
}

JsResult array_find_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return find_in(interp, std::move(this_value), args, "Array.prototype.findIndex", Direction::Forward,
                   Answer::Index);
}

JsResult array_find_last(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return find_in(interp, std::move(this_value), args, "Array.prototype.findLast", Direction::Backward,
                   Answer::Value);
}

JsResult array_find_last_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return find_in(interp, std::move(this_value), args, "Array.prototype.findLastIndex", Direction::Backward,
                   Answer::Index);
}

JsResult array_reduce(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return fold(interp, std::move(this_value), args, "Array.prototype.reduce", Direction::Forward);
}

JsResult array_reduce_right(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return fold(interp, std::move(this_value), args, "Array.prototype.reduceRight", Direction::Backward);
}

}  // namespace js
