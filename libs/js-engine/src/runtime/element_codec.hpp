#pragma once
// Element kinds of typed arrays and DataView, and the codec between numeric
// values and the bytes of an ArrayBuffer (GetValueFromBuffer and
// SetValueInBuffer). Typed arrays always use little-endian order; DataView
// chooses per call.
//
// Neither direction fails: a byte range outside the buffer reads as zero and
// is not written, so callers can fall back without building error values.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "js/bigint.hpp"
#include "js/value.hpp"

namespace js {

// X(name, element size in bytes), in the fixed order of their numbers.
#define JS_ELEMENT_KINDS(X) \
    X(Int8, 1)              \
    X(Uint8, 1)             \
    X(Uint8Clamped, 1)      \
    X(Int16, 2)             \
    X(Uint16, 2)            \
    X(Int32, 4)             \
    X(Uint32, 4)            \
    X(Float16, 2)           \
    X(Float32, 4)           \
    X(Float64, 8)           \
    X(BigInt64, 8)          \
    X(BigUint64, 8)

enum class ElementKind : std::uint8_t {
#define JS_ELEMENT_KIND_ENUM(name, size) name,
    JS_ELEMENT_KINDS(JS_ELEMENT_KIND_ENUM)
#undef JS_ELEMENT_KIND_ENUM
};

inline constexpr std::size_t k_element_kind_count = 12;
// Not a kind: marks "no typed array" where a kind is answered.
inline constexpr ElementKind k_no_element_kind = static_cast<ElementKind>(k_element_kind_count);

// Bytes of one element (a power of two); `kind` is a real kind.
constexpr std::uint64_t element_size(ElementKind kind) {
    constexpr std::uint8_t sizes[] = {
#define JS_ELEMENT_KIND_SIZE(name, size) size,
        JS_ELEMENT_KINDS(JS_ELEMENT_KIND_SIZE)
#undef JS_ELEMENT_KIND_SIZE
    };
    return sizes[static_cast<std::size_t>(kind)];
}

// BigInt64 and BigUint64 hold BigInts; every other kind holds Numbers.
constexpr bool is_bigint_kind(ElementKind kind) {
    return kind == ElementKind::BigInt64 || kind == ElementKind::BigUint64;
}

enum class ByteOrder : std::uint8_t { Little, Big };

// What the codec exchanges with its callers: a Number or a BigInt.
using NumericValue = std::variant<double, BigInt>;

// The value as a script sees it: a Number or a BigInt.
JsValue numeric_to_value(NumericValue value);

// The element of `kind` at `byte_index`. An element that does not lie wholly
// inside `bytes` reads as +0, or the BigInt 0 for the BigInt kinds.
NumericValue get_value_from_buffer(std::span<const std::uint8_t> bytes, std::uint64_t byte_index, ElementKind kind,
                                   ByteOrder order);

// Writes `value` as one element of `kind` at `byte_index` and answers whether
// it wrote. Nothing is written when the element would not lie wholly inside
// `bytes`, or when a Number is given to a BigInt kind; a BigInt given to a
// Number kind writes +0.
bool set_value_in_buffer(std::span<std::uint8_t> bytes, std::uint64_t byte_index, ElementKind kind, ByteOrder order,
                         const NumericValue& value);

enum class ElementOrder : std::uint8_t { Same, Reversed };

// Copies `count` elements through their values, as get_value_from_buffer
// and set_value_in_buffer would one at a time, both little-endian: element
// i of `target_kind` at `target_offset` in `target` takes the value of
// element i (Reversed: count - 1 - i) of `source_kind` at `source_offset`
// in `source`. Elements go one at a time in order of i, each read before
// it is written, so ranges that overlap behave as that loop would; an
// element outside its bytes reads as zero or is not written, as above.
void copy_element_values(std::span<const std::uint8_t> source, std::uint64_t source_offset, ElementKind source_kind,
                         std::span<std::uint8_t> target, std::uint64_t target_offset, ElementKind target_kind,
                         std::uint64_t count, ElementOrder order);

// The IEEE 754 binary16 bits nearest to `value` (ties to even; NaN becomes
// the quiet NaN 0x7E00 with the sign kept).
std::uint16_t f64_to_f16(double value);

// The double value of binary16 bits.
double f16_to_f64(std::uint16_t bits);

}  // namespace js
