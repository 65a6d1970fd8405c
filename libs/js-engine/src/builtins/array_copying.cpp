// Array.prototype.slice, concat, flat and flatMap: methods that copy
// elements into a new array made by array_species_create. The receiver is
// never changed.
//
// Elements are read with HasProperty and Get and written with
// CreateDataPropertyOrThrow, so holes are skipped (and stay holes where the
// result index moves on regardless). flatten_into_array walks nested arrays
// on a frame stack of its own instead of native recursion.

#include <utility>
#include <vector>

#include "builtins/array_common.hpp"
#include "builtins/array_prototype.hpp"

namespace js {

namespace {

// Frames flatten_into_array may hold at once. Only an array that contains
// itself (or a chain as deep as the object budget allows) comes near it;
// without it such a flat(Infinity) would grow the stack until the step
// budget ran out, some gigabytes later.
constexpr std::size_t k_max_flatten_depth = 1'048'576;

// The mapping of flatMap: applied to the top-level elements only.
struct Mapper {
    std::uint32_t function = 0;
    JsValue this_arg;
};

JsExpected<bool> is_concat_spreadable(Interpreter& interp, const JsValue& value) {
    if (!value.is_object() && !value.is_function()) return false;
    JsValue spreadable = JS_TRY(interp.get_symbol(value, interp.symbol(WellKnownSymbol::IsConcatSpreadable)));
    if (spreadable.is_undefined()) return interp.is_array(value);
    return to_boolean(spreadable);
}

// Appends the elements of `source` (indices below `source_length`) to
// `target`, depth first: an element that is an array is entered while its
// frame has depth left (Infinity never runs out).
JsExpected<void> flatten_into_array(Interpreter& interp, const JsValue& target, const JsValue& source,
                                    std::uint64_t source_length, double depth, const std::optional<Mapper>& mapper) {
    // A frame's source is kept in a value vector of its own, where the
    // collector looks while the calls below run script.
    struct Frame {
        std::uint64_t length = 0;
        std::uint64_t next = 0;
        double depth = 0;
    };
    std::vector<Frame> stack;
    std::vector<JsValue> sources;
    stack.push_back(Frame{source_length, 0, depth});
    sources.push_back(source);
    std::uint64_t target_index = 0;
    while (!stack.empty()) {
        // Copied out: the calls below may push onto the stack.
        Frame& top = stack.back();
        if (top.next == top.length) {
            stack.pop_back();
            sources.pop_back();
            continue;
        }
        const std::uint64_t index = top.next++;
        const JsValue frame_source = sources.back();
        const double frame_depth = top.depth;
        const bool outermost = stack.size() == 1;

        const std::string key = index_key(index);
        if (!JS_TRY(interp.has_property(frame_source, key))) continue;
        JsValue element = JS_TRY(interp.get_v(frame_source, key));
        if (outermost && mapper) {
            std::vector<JsValue> call_args;
            call_args.reserve(3);
            call_args.push_back(std::move(element));
            call_args.push_back(length_value(index));
            call_args.push_back(frame_source);
            element = JS_TRY(interp.call_function(mapper->function, mapper->this_arg, std::move(call_args)));
        }
        if (frame_depth > 0 && JS_TRY(interp.is_array(element))) {
            const std::uint64_t length = JS_TRY(length_of_array_like(interp, element));
            if (stack.size() >= k_max_flatten_depth) return range_error("Maximum call stack size exceeded");
            stack.push_back(Frame{length, 0, frame_depth - 1});
            sources.push_back(std::move(element));
            continue;
        }
        if (target_index >= k_max_safe_length)
            return type_error("Flattening produced more elements than the maximum array length");
        JS_TRY(create_element_or_throw(interp, target, index_key(target_index), std::move(element)));
        ++target_index;
    }
    return {};
}

}  // namespace

JsResult array_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    std::uint64_t k = JS_TRY(relative_index(interp, argument(args, 0), length));
    std::uint64_t end = length;
    if (args.size() >= 2 && !args[1].is_undefined()) end = JS_TRY(relative_index(interp, args[1], length));
    const std::uint64_t count = end > k ? end - k : 0;
    JsValue result = JS_TRY(array_species_create(interp, object, count));
    const bool result_in_place = elements_in_place(interp, result);
    std::uint64_t n = 0;
    for (; k < end; ++k, ++n) {
        std::optional<JsValue> element = JS_TRY(present_element(interp, object, k, in_place));
        if (!element) continue;
        JS_TRY(create_element_or_throw(interp, result, n, std::move(*element), result_in_place));
    }
    JS_TRY(cut_length_or_throw(interp, result, n, result_in_place));
    return result;
}

JsResult array_concat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    JsValue result = JS_TRY(array_species_create(interp, object, 0));
    std::uint64_t n = 0;
    for (std::size_t i = 0; i <= args.size(); ++i) {
        // The receiver comes first, then the arguments.
        const JsValue& item = i == 0 ? object : args[i - 1];
        if (!JS_TRY(is_concat_spreadable(interp, item))) {
            JS_TRY(create_element_or_throw(interp, result, index_key(n), item));
            ++n;
            continue;
        }
        const std::uint64_t length = JS_TRY(length_of_array_like(interp, item));
        if (n + length > k_max_safe_length) return type_error("Array length exceeds the maximum safe integer");
        for (std::uint64_t k = 0; k < length; ++k, ++n) {
            const std::string key = index_key(k);
            if (!JS_TRY(interp.has_property(item, key))) continue;
            JsValue element = JS_TRY(interp.get_v(item, key));
            JS_TRY(create_element_or_throw(interp, result, index_key(n), std::move(element)));
        }
    }
    // The plain write: a refusal (a read-only length) leaves the result as
    // it is, while errors such as the element limit are answered.
    JS_TRY(interp.set_v(result, "length", length_value(n)));
    return result;
}

JsResult array_flat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    double depth = 1;
    if (!args.empty() && !args[0].is_undefined()) {
        depth = JS_TRY(to_integer_or_infinity(interp, args[0]));
        if (depth < 0) depth = 0;
    }
    JsValue result = JS_TRY(array_species_create(interp, object, 0));
    JS_TRY(flatten_into_array(interp, result, object, length, depth, std::nullopt));
    return result;
}

JsResult array_flat_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    const std::uint32_t function = JS_TRY(require_callback(args, "Array.prototype.flatMap"));
    JsValue result = JS_TRY(array_species_create(interp, object, 0));
    JS_TRY(flatten_into_array(interp, result, object, length, 1, Mapper{function, argument(args, 1)}));
    return result;
}

}  // namespace js
