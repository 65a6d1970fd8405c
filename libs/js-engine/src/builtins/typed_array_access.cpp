// The typed-array methods that read without writing: at, the searches, the
// callback walks, the iterators and the string conversions; and the
// element accesses every typed-array method shares.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/typed_array_prototype.hpp"
#include "interpreter/integer_conversions.hpp"
#include "js/number_text.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

JsResult call_callback(Interpreter& interp, std::uint32_t callback, const JsValue& this_arg, JsValue element,
                       std::uint64_t k, const JsValue& receiver) {
    return interp.call_function(callback, this_arg, {std::move(element), length_value(k), receiver});
}

// The walk of the four find methods: the first index, in the walk's
// direction, whose element the predicate accepts, with that element as read
// before the call.
enum class Direction : std::uint8_t { Ascending, Descending };
struct Found {
    std::uint64_t index = 0;
    JsValue element;
};

JsExpected<std::optional<Found>> find_element(Interpreter& interp, const JsValue& this_value,
                                              std::span<const JsValue> args, std::string_view name,
                                              Direction direction) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, name));
    const std::uint32_t predicate = JS_TRY(typed_array_callback(args, name));
    const JsValue this_arg = argument(args, 1);
    for (std::uint64_t step = 0; step < receiver.length; ++step) {
        const std::uint64_t k = direction == Direction::Ascending ? step : receiver.length - 1 - step;
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer = JS_TRY(call_callback(interp, predicate, this_arg, element, k, this_value));
        if (to_boolean(answer)) return std::optional<Found>(Found{k, std::move(element)});
    }
    return std::optional<Found>();
}

JsResult reduce_elements(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                         std::string_view name, Direction direction) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, name));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, name));
    const std::uint64_t length = receiver.length;
    auto index_at = [&](std::uint64_t step) { return direction == Direction::Ascending ? step : length - 1 - step; };
    std::uint64_t step = 0;
    JsValue accumulator;
    if (args.size() >= 2) {
        accumulator = args[1];
    } else {
        if (length == 0) return type_error("Reduce of empty TypedArray with no initial value");
        // No script has run since the receiver was validated.
        accumulator = numeric_to_value(typed_array_raw_read(interp, receiver, index_at(0)));
        step = 1;
    }
    for (; step < length; ++step) {
        const std::uint64_t k = index_at(step);
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        accumulator = JS_TRY(interp.call_function(
            callback, JsValue::undefined(), {std::move(accumulator), std::move(element), length_value(k), this_value}));
    }
    return accumulator;
}

std::unexpected<EngineError> string_too_long() { return range_error("Invalid string length"); }

// --- Searching ---------------------------------------------------------------
//
// indexOf, lastIndexOf and includes compare elements in their stored form:
// the value searched for is converted once to the element type, and a value
// no element can equal (a String, a fraction in an integer array, a Number
// in a BigInt array) ends the search before it starts. A match in stored
// form is exactly a match of the element's value: IsStrictlyEqual for
// indexOf and lastIndexOf (NaN matches nothing, +0 matches -0), and
// SameValueZero for includes (NaN matches NaN). No script runs during a
// scan, so the buffer cannot change under it. The scan pays for the
// elements it looks at, a chunk at a time.

static_assert(std::endian::native == std::endian::little, "elements are compared in the buffer's little-endian form");

enum class Equality : std::uint8_t { Strict, SameValueZero };
enum class ScanOrder : std::uint8_t { Ascending, Descending };

// Elements looked at between two meter readings: small enough that a scan
// stops promptly at the step limit, large enough that the reading costs
// nothing beside the comparisons.
constexpr std::uint64_t k_scan_chunk = 4096;

template <class T>
T load_element(const std::uint8_t* base, std::uint64_t index) {
    T element;
    std::memcpy(&element, base + index * sizeof(T), sizeof(T));
    return element;
}

// The index of the first element in [begin, end), in `order`, that
// `matches` accepts.
template <class T, class Match>
JsExpected<std::optional<std::uint64_t>> scan(const std::uint8_t* base, std::uint64_t begin, std::uint64_t end,
                                              ScanOrder order, WorkMeter& meter, Match matches) {
    while (begin < end) {
        const std::uint64_t count = std::min(end - begin, k_scan_chunk);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t k = order == ScanOrder::Ascending ? begin + i : end - 1 - i;
            if (matches(load_element<T>(base, k))) {
                JS_TRY(meter.add(i + 1));
                return std::optional<std::uint64_t>(k);
            }
        }
        JS_TRY(meter.add(count));
        if (order == ScanOrder::Ascending) begin += count;
        else end -= count;
    }
    return std::optional<std::uint64_t>();
}

// An integer element type: only an integral Number inside its range can
// equal an element.
template <class T>
JsExpected<std::optional<std::uint64_t>> scan_integers(const std::uint8_t* base, std::uint64_t begin,
                                                       std::uint64_t end, ScanOrder order, WorkMeter& meter,
                                                       double search) {
    // Compared as doubles first: the conversion below is then in range.
    if (!(search >= static_cast<double>(std::numeric_limits<T>::min()) &&
          search <= static_cast<double>(std::numeric_limits<T>::max()) && std::trunc(search) == search))
        return std::optional<std::uint64_t>();
    const auto target = static_cast<T>(search);
    return scan<T>(base, begin, end, order, meter, [target](T element) { return element == target; });
}

// A floating-point element type whose values are exactly the doubles of T.
template <class T>
JsExpected<std::optional<std::uint64_t>> scan_floats(const std::uint8_t* base, std::uint64_t begin,
                                                     std::uint64_t end, ScanOrder order, WorkMeter& meter,
                                                     double search, Equality equality) {
    if (std::isnan(search)) {
        if (equality == Equality::Strict) return std::optional<std::uint64_t>();
        return scan<T>(base, begin, end, order, meter, [](T element) { return std::isnan(element); });
    }
    // A finite value beyond T's range equals no element (and would not
    // convert).
    if (std::isfinite(search) && std::fabs(search) > static_cast<double>(std::numeric_limits<T>::max()))
        return std::optional<std::uint64_t>();
    const auto target = static_cast<T>(search);
    if (static_cast<double>(target) != search) return std::optional<std::uint64_t>();
    return scan<T>(base, begin, end, order, meter, [target](T element) { return element == target; });
}

// binary16 elements, compared by their bits: each value other than zero and
// NaN has exactly one encoding.
JsExpected<std::optional<std::uint64_t>> scan_float16(const std::uint8_t* base, std::uint64_t begin,
                                                      std::uint64_t end, ScanOrder order, WorkMeter& meter,
                                                      double search, Equality equality) {
    if (std::isnan(search)) {
        if (equality == Equality::Strict) return std::optional<std::uint64_t>();
        return scan<std::uint16_t>(base, begin, end, order, meter, [](std::uint16_t bits) {
            return (bits & 0x7C00) == 0x7C00 && (bits & 0x03FF) != 0;
        });
    }
    if (search == 0)
        return scan<std::uint16_t>(base, begin, end, order, meter, [](std::uint16_t bits) { return (bits & 0x7FFF) == 0; });
    const std::uint16_t target = f64_to_f16(search);
    if (f16_to_f64(target) != search) return std::optional<std::uint64_t>();
    return scan<std::uint16_t>(base, begin, end, order, meter, [target](std::uint16_t bits) { return bits == target; });
}

// A BigInt element type: only a BigInt inside its range can equal an
// element.
template <class T>
JsExpected<std::optional<std::uint64_t>> scan_bigints(const std::uint8_t* base, std::uint64_t begin,
                                                      std::uint64_t end, ScanOrder order, WorkMeter& meter,
                                                      const BigInt& search) {
    const std::optional<__int128> wide = BigInt::to_i128(search);
    if (!wide || *wide < std::numeric_limits<T>::min() || *wide > std::numeric_limits<T>::max())
        return std::optional<std::uint64_t>();
    const auto target = static_cast<T>(*wide);
    return scan<T>(base, begin, end, order, meter, [target](T element) { return element == target; });
}

// The index of the first element (or, descending, the last) in
// [begin, end) equal to `search`. Every index in the range is valid for the
// receiver now.
JsExpected<std::optional<std::uint64_t>> find_equal(Interpreter& interp, const TypedArrayReceiver& receiver,
                                                    std::uint64_t begin, std::uint64_t end, ScanOrder order,
                                                    const JsValue& search, Equality equality) {
    const std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, receiver.buffer);
    if (begin >= end || !bytes) return std::optional<std::uint64_t>();
    const std::uint8_t* base = bytes->data() + receiver.byte_offset;
    WorkMeter meter(interp, k_elements_per_step);
    if (is_bigint_kind(receiver.kind)) {
        if (!search.is_bigint()) return std::optional<std::uint64_t>();
        if (receiver.kind == ElementKind::BigInt64)
            return scan_bigints<std::int64_t>(base, begin, end, order, meter, search.as_bigint());
        return scan_bigints<std::uint64_t>(base, begin, end, order, meter, search.as_bigint());
    }
    if (!search.is_number()) return std::optional<std::uint64_t>();
    const double x = search.as_number();
    switch (receiver.kind) {
    case ElementKind::Int8: return scan_integers<std::int8_t>(base, begin, end, order, meter, x);
    case ElementKind::Uint8:
    case ElementKind::Uint8Clamped: return scan_integers<std::uint8_t>(base, begin, end, order, meter, x);
    case ElementKind::Int16: return scan_integers<std::int16_t>(base, begin, end, order, meter, x);
    case ElementKind::Uint16: return scan_integers<std::uint16_t>(base, begin, end, order, meter, x);
    case ElementKind::Int32: return scan_integers<std::int32_t>(base, begin, end, order, meter, x);
    case ElementKind::Uint32: return scan_integers<std::uint32_t>(base, begin, end, order, meter, x);
    case ElementKind::Float16: return scan_float16(base, begin, end, order, meter, x, equality);
    case ElementKind::Float32: return scan_floats<float>(base, begin, end, order, meter, x, equality);
    case ElementKind::Float64: return scan_floats<double>(base, begin, end, order, meter, x, equality);
    default: return std::optional<std::uint64_t>();
    }
}

// The indices below this are valid for the receiver now: its current
// length, cut to the length the method took (a conversion may have shrunk
// or detached the buffer since).
std::uint64_t valid_end(const Interpreter& interp, const TypedArrayReceiver& receiver) {
    return std::min(receiver.length, typed_array_length(interp.objects, receiver.object));
}

// --- Element texts ---------------------------------------------------------------

// The price of element texts in join and toString, in units of which
// k_text_units_per_step make a step: an integer's digits cost about half
// an interpreted step, a float's shortest round-trip digits a few steps.
constexpr std::uint64_t k_text_units_per_step = 2;
constexpr std::uint64_t text_units(ElementKind kind) {
    switch (kind) {
    case ElementKind::Float16:
    case ElementKind::Float32:
    case ElementKind::Float64: return 6;
    default: return 1;
    }
}

template <class T>
void append_integer(std::string& out, T value) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

// Appends the text of element `k` as ToString gives it: a Number as
// number_to_string writes it (an integer kind's value straight as its
// digits, the same text), a BigInt as its decimal digits without suffix.
void append_element_text(std::string& out, const std::uint8_t* base, ElementKind kind, std::uint64_t k) {
    switch (kind) {
    case ElementKind::Int8: return append_integer(out, load_element<std::int8_t>(base, k));
    case ElementKind::Uint8:
    case ElementKind::Uint8Clamped: return append_integer(out, load_element<std::uint8_t>(base, k));
    case ElementKind::Int16: return append_integer(out, load_element<std::int16_t>(base, k));
    case ElementKind::Uint16: return append_integer(out, load_element<std::uint16_t>(base, k));
    case ElementKind::Int32: return append_integer(out, load_element<std::int32_t>(base, k));
    case ElementKind::Uint32: return append_integer(out, load_element<std::uint32_t>(base, k));
    case ElementKind::Float16: out += number_to_string(f16_to_f64(load_element<std::uint16_t>(base, k))); return;
    case ElementKind::Float32: out += number_to_string(static_cast<double>(load_element<float>(base, k))); return;
    case ElementKind::Float64: out += number_to_string(load_element<double>(base, k)); return;
    case ElementKind::BigInt64: return append_integer(out, load_element<std::int64_t>(base, k));
    case ElementKind::BigUint64: return append_integer(out, load_element<std::uint64_t>(base, k));
    }
}

// The texts of the receiver's elements with `separator` between them, as
// join and toString build them; an index no longer valid contributes
// nothing. Pays for each element's text and for every byte written as it
// goes, then for the string made of them.
JsResult join_elements(Interpreter& interp, const TypedArrayReceiver& receiver, std::string_view separator) {
    const std::uint64_t valid = valid_end(interp, receiver);
    const std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, receiver.buffer);
    const std::uint8_t* base = bytes ? bytes->data() + receiver.byte_offset : nullptr;
    WorkMeter texts(interp, k_text_units_per_step);
    const std::uint64_t units = text_units(receiver.kind);
    WorkMeter written(interp, k_bytes_per_step);
    std::string joined;
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        const std::size_t before = joined.size();
        if (k > 0) joined += separator;
        if (k < valid) {
            append_element_text(joined, base, receiver.kind, k);
            JS_TRY(texts.add(units));
        }
        if (joined.size() > JsString::k_max_byte_size) return string_too_long();
        JS_TRY(written.add(joined.size() - before));
    }
    JS_TRY(interp.charge_work(joined.size(), k_bytes_per_step));
    return JsValue::string(JsString(joined));
}

}  // namespace

JsValue typed_array_element_read(const Interpreter& interp, const TypedArrayReceiver& receiver, double k) {
    if (!is_valid_integer_index(interp.objects, receiver.object, k)) return JsValue::undefined();
    std::optional<NumericValue> value = read_buffer_element(interp.objects, receiver.buffer, receiver.byte_offset,
                                                            receiver.kind, static_cast<std::uint64_t>(k));
    return value ? numeric_to_value(std::move(*value)) : JsValue::undefined();
}

NumericValue typed_array_raw_read(const Interpreter& interp, const TypedArrayReceiver& receiver, std::uint64_t k) {
    std::optional<NumericValue> value =
        read_buffer_element(interp.objects, receiver.buffer, receiver.byte_offset, receiver.kind, k);
    return value ? std::move(*value) : NumericValue{0.0};
}

JsExpected<std::uint32_t> typed_array_callback(std::span<const JsValue> args, std::string_view name) {
    if (args.empty() || !args[0].is_function())
        return type_error("TypedArray.prototype." + std::string(name) + " callback is not a function");
    return args[0].as_function();
}

JsResult typed_array_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "at"));
    const double relative = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    // Only the validity test after the conversion bounds the index.
    const double k = relative >= 0 ? relative : static_cast<double>(receiver.length) + relative;
    return typed_array_element_read(interp, receiver, k);
}

JsResult typed_array_includes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "includes"));
    const std::uint64_t length = receiver.length;
    if (length == 0) return JsValue::boolean(false);
    const double n = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    const JsValue search = argument(args, 0);
    const std::uint64_t start = clamp_relative(n, length);
    const std::uint64_t valid = valid_end(interp, receiver);
    // An index no longer valid reads as undefined, which only undefined
    // equals; no element is undefined.
    if (search.is_undefined()) return JsValue::boolean(start < length && valid < length);
    std::optional<std::uint64_t> found =
        JS_TRY(find_equal(interp, receiver, start, valid, ScanOrder::Ascending, search, Equality::SameValueZero));
    return JsValue::boolean(found.has_value());
}

JsResult typed_array_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "indexOf"));
    const std::uint64_t length = receiver.length;
    if (length == 0) return JsValue::number(-1);
    const double n = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    const JsValue search = argument(args, 0);
    // Indices no longer valid are skipped.
    std::optional<std::uint64_t> found = JS_TRY(find_equal(interp, receiver, clamp_relative(n, length),
                                                           valid_end(interp, receiver), ScanOrder::Ascending, search,
                                                           Equality::Strict));
    return found ? length_value(*found) : JsValue::number(-1);
}

JsResult typed_array_last_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "lastIndexOf"));
    const std::uint64_t length = receiver.length;
    if (length == 0) return JsValue::number(-1);
    // The index to start from, counted so that -1 means "none".
    double start = static_cast<double>(length - 1);
    if (args.size() >= 2) {
        const double n = JS_TRY(to_integer_or_infinity(interp, args[1]));
        start = n >= 0 ? std::min(n, start) : static_cast<double>(length) + n;
    }
    if (start < 0) return JsValue::number(-1);
    const JsValue search = argument(args, 0);
    // Indices no longer valid are skipped.
    const std::uint64_t end = std::min(static_cast<std::uint64_t>(start) + 1, valid_end(interp, receiver));
    std::optional<std::uint64_t> found =
        JS_TRY(find_equal(interp, receiver, 0, end, ScanOrder::Descending, search, Equality::Strict));
    return found ? length_value(*found) : JsValue::number(-1);
}

JsResult typed_array_find(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found = JS_TRY(find_element(interp, this_value, args, "find", Direction::Ascending));
    return found ? std::move(found->element) : JsValue::undefined();
}

JsResult typed_array_find_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found = JS_TRY(find_element(interp, this_value, args, "findIndex", Direction::Ascending));
    return found ? length_value(found->index) : JsValue::number(-1);
}

JsResult typed_array_find_last(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found = JS_TRY(find_element(interp, this_value, args, "findLast", Direction::Descending));
    return found ? std::move(found->element) : JsValue::undefined();
}

JsResult typed_array_find_last_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found =
        JS_TRY(find_element(interp, this_value, args, "findLastIndex", Direction::Descending));
    return found ? length_value(found->index) : JsValue::number(-1);
}

JsResult typed_array_every(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "every"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "every"));
    const JsValue this_arg = argument(args, 1);
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer = JS_TRY(call_callback(interp, callback, this_arg, std::move(element), k, this_value));
        if (!to_boolean(answer)) return JsValue::boolean(false);
    }
    return JsValue::boolean(true);
}

JsResult typed_array_some(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "some"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "some"));
    const JsValue this_arg = argument(args, 1);
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer = JS_TRY(call_callback(interp, callback, this_arg, std::move(element), k, this_value));
        if (to_boolean(answer)) return JsValue::boolean(true);
    }
    return JsValue::boolean(false);
}

JsResult typed_array_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "forEach"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "forEach"));
    const JsValue this_arg = argument(args, 1);
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JS_TRY(call_callback(interp, callback, this_arg, std::move(element), k, this_value));
    }
    return JsValue::undefined();
}

JsResult typed_array_reduce(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return reduce_elements(interp, this_value, args, "reduce", Direction::Ascending);
}

JsResult typed_array_reduce_right(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return reduce_elements(interp, this_value, args, "reduceRight", Direction::Descending);
}

JsResult typed_array_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "keys"));
    return create_typed_array_iterator(interp, receiver.object, ObjectKind::IterationKind::Keys);
}

JsResult typed_array_values(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "values"));
    return create_typed_array_iterator(interp, receiver.object, ObjectKind::IterationKind::Values);
}

JsResult typed_array_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "entries"));
    return create_typed_array_iterator(interp, receiver.object, ObjectKind::IterationKind::Entries);
}

JsResult typed_array_join(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "join"));
    JsString separator(",");
    // Its conversion may shrink or detach the buffer.
    if (!args.empty() && !args[0].is_undefined()) separator = JS_TRY(interp.to_string(args[0]));
    return join_elements(interp, receiver, separator.view());
}

JsResult typed_array_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // A receiver out of bounds is refused as join refuses it, rather than
    // showing zeros for bytes that are gone.
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "toString"));
    return join_elements(interp, receiver, ",");
}

JsResult typed_array_to_locale_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "toLocaleString"));
    std::string joined;
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        if (k > 0) joined += ',';
        const auto index = static_cast<double>(k);
        if (!is_valid_integer_index(interp.objects, receiver.object, index)) continue;
        JsValue element = typed_array_element_read(interp, receiver, index);
        JsValue method = JS_TRY(interp.get_v(element, "toLocaleString"));
        if (!method.is_function()) return type_error("element's toLocaleString is not a function");
        JsValue text = JS_TRY(interp.call_function(method.as_function(), std::move(element), {}));
        joined += JS_TRY(interp.to_string(text)).view();
        if (joined.size() > JsString::k_max_byte_size) return string_too_long();
    }
    return JsValue::string(JsString(joined));
}

}  // namespace js
