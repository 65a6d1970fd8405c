// Array.prototype.at, with, fill and copyWithin: methods that address
// elements by a position.
//
// fill and copyWithin write with the plain [[Set]]: a write the object
// refuses (a frozen array, a read-only element) is skipped and the method
// goes on, while errors (a throwing setter, the element limit) end it.

#include <algorithm>
#include <utility>
#include <vector>

#include "builtins/array_common.hpp"
#include "builtins/array_prototype.hpp"

namespace js {

namespace {

// The index a relative position names, counted from the end when negative;
// none outside 0 ... length - 1.
std::optional<std::uint64_t> index_within(double relative, std::uint64_t length) {
    const auto whole = static_cast<double>(length);
    if (relative >= 0) {
        if (relative >= whole) return std::nullopt;
        return static_cast<std::uint64_t>(relative);
    }
    if (-relative > whole) return std::nullopt;
    return length - static_cast<std::uint64_t>(-relative);
}

// The end position of fill and copyWithin: the length unless an argument
// other than undefined is given.
JsExpected<std::uint64_t> end_position(Interpreter& interp, std::span<const JsValue> args, std::size_t index,
                                       std::uint64_t length) {
    if (index >= args.size() || args[index].is_undefined()) return length;
    return relative_index(interp, args[index], length);
}

}  // namespace

JsResult array_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    const double relative = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    std::optional<std::uint64_t> index = index_within(relative, length);
    if (!index) return JsValue::undefined();
    return interp.get_v(object, index_key(*index));
}

JsResult array_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    const double relative = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    std::optional<std::uint64_t> replaced = index_within(relative, length);
    if (!replaced) return range_error("Invalid index");
    // The copy is built whole at the end: refuse one the store cannot hold
    // before reading a single element.
    if (length > k_max_elements) return range_error("Invalid array length");
    const JsValue replacement = argument(args, 1);
    std::vector<JsValue> values;
    values.reserve(length);
    for (std::uint64_t i = 0; i < length; ++i) {
        if (i == *replaced) values.push_back(replacement);
        else values.push_back(JS_TRY(interp.get_v(object, index_key(i))));
    }
    return array_from_values(interp, std::move(values));
}

JsResult array_fill(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    const JsValue value = argument(args, 0);
    const std::uint64_t start = JS_TRY(relative_index(interp, argument(args, 1), length));
    const std::uint64_t end = JS_TRY(end_position(interp, args, 2, length));
    for (std::uint64_t k = start; k < end; ++k) JS_TRY(interp.set_v(object, index_key(k), value));
    return object;
}

JsResult array_copy_within(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    std::uint64_t to = JS_TRY(relative_index(interp, argument(args, 0), length));
    std::uint64_t from = JS_TRY(relative_index(interp, argument(args, 1), length));
    const std::uint64_t end = JS_TRY(end_position(interp, args, 2, length));
    std::uint64_t count = std::min(end > from ? end - from : 0, length - to);
    // An overlapping move towards higher indices runs from the end, so that
    // no source is overwritten before it is read.
    bool backwards = from < to && to < from + count;
    if (backwards) {
        from += count - 1;
        to += count - 1;
    }
    for (; count > 0; --count) {
        const std::string from_key = index_key(from);
        const std::string to_key = index_key(to);
        if (JS_TRY(interp.has_property(object, from_key))) {
            JsValue value = JS_TRY(interp.get_v(object, from_key));
            JS_TRY(interp.set_v(object, to_key, std::move(value)));
        } else {
            JS_TRY(array_delete_property_or_throw(interp, object, to_key));
        }
        if (backwards) {
            --from;
            --to;
        } else {
            ++from;
            ++to;
        }
    }
    return object;
}

}  // namespace js
