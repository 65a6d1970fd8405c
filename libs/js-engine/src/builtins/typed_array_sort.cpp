// Typed-array sort and toSorted.
//
// The elements are copied out once, as values of the element type itself
// (one byte per Uint8 element, not a script value each), sorted, and
// written back. Nothing the comparator does to the buffer disturbs the
// sort; the write-back writes only bytes that still exist.
//
// With a comparator the sort is the Array sort's stable merge sort: about
// n log2 n comparator calls (n - 1 for a sorted input), the earlier element
// first in each, every call charged to the run. Without one no script can
// observe the sort, and sort_without_script gives the same result: both
// are stable and the default order is a total preorder (-0 before +0,
// every NaN last and equal to each other).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "builtins/array_sort.hpp"
#include "builtins/typed_array_prototype.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

// The element values of each kind, held exactly: Float16 values are
// binary32 values too, and the BigInt kinds fit 64-bit integers.
template <ElementKind K>
using ElementType = std::conditional_t<
    K == ElementKind::Int8, std::int8_t,
    std::conditional_t<
        K == ElementKind::Uint8 || K == ElementKind::Uint8Clamped, std::uint8_t,
        std::conditional_t<
            K == ElementKind::Int16, std::int16_t,
            std::conditional_t<
                K == ElementKind::Uint16, std::uint16_t,
                std::conditional_t<
                    K == ElementKind::Int32, std::int32_t,
                    std::conditional_t<
                        K == ElementKind::Uint32, std::uint32_t,
                        std::conditional_t<
                            K == ElementKind::Float16 || K == ElementKind::Float32, float,
                            std::conditional_t<K == ElementKind::Float64, double,
                                               std::conditional_t<K == ElementKind::BigInt64, std::int64_t,
                                                                  std::uint64_t>>>>>>>>>;

std::uint64_t load_little_endian(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{p[i]} << (8 * i);
    return bits;
}

void store_little_endian(std::uint8_t* p, std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

BigInt bigint_of(std::uint64_t magnitude, bool negative) {
    BigInt result;
    if (magnitude != 0) {
        result.mag.push_back(static_cast<std::uint32_t>(magnitude));
        if (magnitude >> 32) result.mag.push_back(static_cast<std::uint32_t>(magnitude >> 32));
        result.negative = negative;
    }
    return result;
}

// The value a comparator receives.
template <class T>
JsValue script_value(T value) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        if (value >= 0) return JsValue::bigint(bigint_of(static_cast<std::uint64_t>(value), false));
        // The magnitude of the most negative value is 2^63, which only the
        // unsigned type holds.
        return JsValue::bigint(bigint_of(~static_cast<std::uint64_t>(value) + 1, true));
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return JsValue::bigint(bigint_of(value, false));
    } else {
        return JsValue::number(static_cast<double>(value));
    }
}

// The default order's "x goes after y".
template <class T>
bool default_greater(T x, T y) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(x)) return !std::isnan(y);
        if (x == 0 && y == 0) return !std::signbit(x) && std::signbit(y);
        return x > y;
    } else {
        return x > y;
    }
}

// The elements of the receiver, read as they are now (just validated, no
// script run since).
template <ElementKind K>
JsExpected<std::vector<ElementType<K>>> collect(Interpreter& interp, const TypedArrayReceiver& receiver) {
    using T = ElementType<K>;
    std::vector<T> values;
    values.reserve(receiver.length);
    const std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, receiver.buffer);
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        if (k % k_elements_per_charge_point == k_elements_per_charge_point - 1) JS_TRY(interp.native_charge_point());
        const std::uint64_t position = receiver.byte_offset + k * element_size(K);
        if constexpr (is_bigint_kind(K)) {
            values.push_back(static_cast<T>(load_little_endian(bytes->data() + position)));
        } else {
            const NumericValue value = get_value_from_buffer(*bytes, position, K, ByteOrder::Little);
            values.push_back(static_cast<T>(std::get<double>(value)));
        }
    }
    return values;
}

template <class T>
JsExpected<void> sort_elements(Interpreter& interp, std::vector<T>& values, std::optional<std::uint32_t> comparator) {
    if (values.size() < 2) return {};
    if (!comparator) {
        // No script runs, so the sort is priced up front: about n log2 n
        // element comparisons and moves.
        const std::uint64_t n = values.size();
        JS_TRY(interp.charge_work(n * static_cast<std::uint64_t>(std::bit_width(n)), k_elements_per_step));
        return sort_without_script(interp, values, [](T a, T b) { return default_greater(b, a); });
    }
    return merge_sort(values, [&](T x, T y) { return sort_compare(interp, comparator, script_value(x), script_value(y)); });
}

// Writes the sorted values as elements 0 ... of a view of kind K at
// `byte_offset` in `buffer`, where its bytes still exist.
template <ElementKind K>
JsExpected<void> store_values(Interpreter& interp, ObjId buffer, std::uint64_t byte_offset,
                              const std::vector<ElementType<K>>& values) {
    std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, buffer);
    if (!bytes) return {};
    for (std::size_t k = 0; k < values.size(); ++k) {
        // A charge point runs no script: the bytes stay where they are.
        if (k % k_elements_per_charge_point == k_elements_per_charge_point - 1) JS_TRY(interp.native_charge_point());
        const std::uint64_t position = byte_offset + k * element_size(K);
        if (position > bytes->size() || bytes->size() - position < element_size(K)) return {};
        if constexpr (is_bigint_kind(K)) {
            store_little_endian(bytes->data() + position, static_cast<std::uint64_t>(values[k]));
        } else {
            set_value_in_buffer(*bytes, position, K, ByteOrder::Little, NumericValue{static_cast<double>(values[k])});
        }
    }
    return {};
}

enum class SortTarget : std::uint8_t { Receiver, NewArray };

template <ElementKind K>
JsResult sort_kind(Interpreter& interp, const JsValue& this_value, const TypedArrayReceiver& receiver,
                   std::optional<std::uint32_t> comparator, SortTarget target) {
    // Copied out, then written back.
    JS_TRY(interp.charge_work(2 * receiver.length, k_elements_per_step));
    std::vector<ElementType<K>> values = JS_TRY(collect<K>(interp, receiver));
    JS_TRY(sort_elements(interp, values, comparator));
    if (target == SortTarget::Receiver) {
        JS_TRY(store_values<K>(interp, receiver.buffer, receiver.byte_offset, values));
        return this_value;
    }
    // Made only after every comparator call.
    const JsValue made = JS_TRY(typed_array_create_same_type(interp, K, receiver.length));
    const TypedArrayView view = interp.objects.typed_array_view(made.as_object());
    JS_TRY(store_values<K>(interp, view.buffer, view.byte_offset, values));
    return made;
}

JsResult sort_receiver(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                       std::string_view name, SortTarget target) {
    // The comparator is tested before the receiver is looked at.
    std::optional<std::uint32_t> comparator;
    if (!args.empty() && !args[0].is_undefined()) {
        if (!args[0].is_function())
            return type_error("TypedArray.prototype." + std::string(name) + " comparator must be a function");
        comparator = args[0].as_function();
    }
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, name));
    switch (receiver.kind) {
#define JS_SORT_KIND(kind_name, size) \
    case ElementKind::kind_name: return sort_kind<ElementKind::kind_name>(interp, this_value, receiver, comparator, target);
        JS_ELEMENT_KINDS(JS_SORT_KIND)
#undef JS_SORT_KIND
    }
    return Interpreter::internal_error("unknown element kind");
}

}  // namespace

JsResult typed_array_sort(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return sort_receiver(interp, this_value, args, "sort", SortTarget::Receiver);
}

JsResult typed_array_to_sorted(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return sort_receiver(interp, this_value, args, "toSorted", SortTarget::NewArray);
}

}  // namespace js
