// The typed-array element codec: integer wrapping, clamping, binary16 and
// binary32 rounding, and 64-bit BigInt truncation, in either byte order.

#include "runtime/element_codec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace js {

namespace {

// Whether [byte_index, byte_index + size) lies inside `byte_count`, without
// overflowing.
bool element_fits(std::uint64_t byte_count, std::uint64_t byte_index, std::uint64_t size) {
    return byte_index <= byte_count && size <= byte_count - byte_index;
}

// The little-endian bits of an element of `size` bytes, read with one load
// on a little-endian host.
std::uint64_t load_little(const std::uint8_t* p, std::uint64_t size) {
    switch (size) {
    case 1: return p[0];
    case 2: {
        std::uint16_t bits;
        std::memcpy(&bits, p, 2);
        return bits;
    }
    case 4: {
        std::uint32_t bits;
        std::memcpy(&bits, p, 4);
        return bits;
    }
    default: {
        std::uint64_t bits;
        std::memcpy(&bits, p, 8);
        return bits;
    }
    }
}

void store_little(std::uint8_t* p, std::uint64_t size, std::uint64_t bits) {
    switch (size) {
    case 1: p[0] = static_cast<std::uint8_t>(bits); return;
    case 2: {
        const auto narrow = static_cast<std::uint16_t>(bits);
        std::memcpy(p, &narrow, 2);
        return;
    }
    case 4: {
        const auto narrow = static_cast<std::uint32_t>(bits);
        std::memcpy(p, &narrow, 4);
        return;
    }
    default: std::memcpy(p, &bits, 8); return;
    }
}

std::uint64_t load(const std::uint8_t* p, std::uint64_t size, ByteOrder order) {
    if constexpr (std::endian::native == std::endian::little) {
        if (order == ByteOrder::Little) return load_little(p, size);
    }
    std::uint64_t bits = 0;
    for (std::uint64_t i = 0; i < size; ++i) {
        std::uint64_t byte = order == ByteOrder::Little ? p[i] : p[size - 1 - i];
        bits |= byte << (8 * i);
    }
    return bits;
}

void store(std::uint8_t* p, std::uint64_t size, ByteOrder order, std::uint64_t bits) {
    if constexpr (std::endian::native == std::endian::little) {
        if (order == ByteOrder::Little) return store_little(p, size, bits);
    }
    for (std::uint64_t i = 0; i < size; ++i) {
        auto byte = static_cast<std::uint8_t>(bits >> (8 * i));
        if (order == ByteOrder::Little) {
            p[i] = byte;
        } else {
            p[size - 1 - i] = byte;
        }
    }
}

// truncate(x) modulo 2^32 as an unsigned value; NaN and the infinities give 0.
// The 8- and 16-bit kinds take the low bits of it, since 2^8 and 2^16 divide
// 2^32.
std::uint32_t wrap_to_u32(double x) {
    if (!std::isfinite(x)) return 0;
    // Below 2^63 in magnitude the conversion truncates exactly and two's
    // complement gives the residue; the division is for larger values.
    if (std::fabs(x) < 0x1p63) return static_cast<std::uint32_t>(static_cast<std::int64_t>(x));
    double t = std::trunc(x);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

std::uint8_t clamp_to_u8(double x) {
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= 255) return 255;
    double f = std::floor(x);
    double diff = x - f;
    auto low = static_cast<std::uint8_t>(f);
    if (diff < 0.5) return low;
    if (diff > 0.5) return static_cast<std::uint8_t>(low + 1);
    return (low % 2 == 0) ? low : static_cast<std::uint8_t>(low + 1);
}

// Rounds to the nearest binary32 value. The cast alone is only defined
// inside the float range, so values beyond the largest float are decided
// here: from the midpoint between FLT_MAX and 2^128 upward they become
// infinity (the midpoint itself ties to the even neighbour, infinity).
float round_to_f32(double x) {
    constexpr double k_overflow_threshold = 0x1.ffffffp127;
    if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    if (x >= k_overflow_threshold) return std::numeric_limits<float>::infinity();
    if (x <= -k_overflow_threshold) return -std::numeric_limits<float>::infinity();
    constexpr double k_max_float = std::numeric_limits<float>::max();
    if (x > k_max_float) return std::numeric_limits<float>::max();
    if (x < -k_max_float) return -std::numeric_limits<float>::max();
    return static_cast<float>(x);
}

// The low 64 bits of a BigInt in two's complement.
std::uint64_t bigint_low_bits(const BigInt& value) {
    std::uint64_t magnitude = 0;
    if (!value.mag.empty()) magnitude = value.mag[0];
    if (value.mag.size() > 1) magnitude |= std::uint64_t{value.mag[1]} << 32;
    return value.negative ? ~magnitude + 1 : magnitude;
}

BigInt bigint_from_u64(std::uint64_t value) {
    BigInt result;
    if (value != 0) {
        result.mag.push_back(static_cast<std::uint32_t>(value));
        if (value >> 32) result.mag.push_back(static_cast<std::uint32_t>(value >> 32));
    }
    return result;
}

}  // namespace

JsValue numeric_to_value(NumericValue value) {
    if (auto* number = std::get_if<double>(&value)) return JsValue::number(*number);
    return JsValue::bigint(std::move(std::get<BigInt>(value)));
}

std::uint16_t f64_to_f16(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
    int exponent_field = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent_field == 0) return sign;
    if (exponent_field == 0x7FF) return static_cast<std::uint16_t>(sign | (fraction != 0 ? 0x7E00 : 0x7C00));
    int exponent = exponent_field - 1023;
    if (exponent > 15) return static_cast<std::uint16_t>(sign | 0x7C00);
    std::uint64_t significand = fraction | (std::uint64_t{1} << 52);

    // Rounds significand / 2^shift to the nearest integer, ties to even.
    auto round_shift = [&](int shift) {
        std::uint64_t quotient = significand >> shift;
        std::uint64_t rest = significand & ((std::uint64_t{1} << shift) - 1);
        std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (quotient & 1) != 0)) ++quotient;
        return quotient;
    };

    if (exponent <= -15) {
        if (exponent < -25) return sign;
        // Units of 2^-24, the binary16 subnormal step; a carry to 1024 is
        // exactly the smallest normal value 0x0400.
        std::uint64_t units = round_shift(28 - exponent);
        return static_cast<std::uint16_t>(sign | units);
    }
    std::uint64_t kept = round_shift(42);  // hidden bit and 10 fraction bits
    if (kept == 0x800) {
        kept >>= 1;
        ++exponent;
    }
    int biased = exponent + 15;
    if (biased > 30) return static_cast<std::uint16_t>(sign | 0x7C00);
    return static_cast<std::uint16_t>(sign | (biased << 10) | (kept & 0x3FF));
}

double f16_to_f64(std::uint16_t bits) {
    int exponent = (bits >> 10) & 0x1F;
    int fraction = bits & 0x3FF;
    double magnitude;
    if (exponent == 0) {
        magnitude = std::ldexp(static_cast<double>(fraction), -24);
    } else if (exponent == 31) {
        magnitude = fraction == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    } else {
        magnitude = std::ldexp(static_cast<double>(1024 + fraction), exponent - 25);
    }
    return (bits & 0x8000) != 0 ? -magnitude : magnitude;
}

namespace {

// The Number that the bits of an element of Number kind `kind` hold.
double number_from_bits(std::uint64_t bits, ElementKind kind) {
    switch (kind) {
    case ElementKind::Int8: return static_cast<double>(static_cast<std::int8_t>(bits));
    case ElementKind::Uint8:
    case ElementKind::Uint8Clamped: return static_cast<double>(static_cast<std::uint8_t>(bits));
    case ElementKind::Int16: return static_cast<double>(static_cast<std::int16_t>(bits));
    case ElementKind::Uint16: return static_cast<double>(static_cast<std::uint16_t>(bits));
    case ElementKind::Int32: return static_cast<double>(static_cast<std::int32_t>(bits));
    case ElementKind::Uint32: return static_cast<double>(static_cast<std::uint32_t>(bits));
    case ElementKind::Float16: return f16_to_f64(static_cast<std::uint16_t>(bits));
    case ElementKind::Float32: return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    case ElementKind::Float64: return std::bit_cast<double>(bits);
    case ElementKind::BigInt64:
    case ElementKind::BigUint64: break;
    }
    return 0.0;
}

// The bits of `x` as an element of Number kind `kind`.
std::uint64_t number_bits(double x, ElementKind kind) {
    switch (kind) {
    case ElementKind::Int8:
    case ElementKind::Uint8:
    case ElementKind::Int16:
    case ElementKind::Uint16:
    case ElementKind::Int32:
    case ElementKind::Uint32: return wrap_to_u32(x);
    case ElementKind::Uint8Clamped: return clamp_to_u8(x);
    case ElementKind::Float16: return f64_to_f16(x);
    case ElementKind::Float32: return std::bit_cast<std::uint32_t>(round_to_f32(x));
    case ElementKind::Float64: return std::bit_cast<std::uint64_t>(x);
    case ElementKind::BigInt64:
    case ElementKind::BigUint64: break;
    }
    return 0;
}

}  // namespace

NumericValue get_value_from_buffer(std::span<const std::uint8_t> bytes, std::uint64_t byte_index, ElementKind kind,
                                   ByteOrder order) {
    std::uint64_t size = element_size(kind);
    if (!element_fits(bytes.size(), byte_index, size)) {
        if (is_bigint_kind(kind)) return BigInt{};
        return 0.0;
    }
    std::uint64_t bits = load(bytes.data() + byte_index, size, order);
    switch (kind) {
    case ElementKind::BigInt64: return BigInt::from_i64(static_cast<std::int64_t>(bits));
    case ElementKind::BigUint64: return bigint_from_u64(bits);
    default: return number_from_bits(bits, kind);
    }
}

bool set_value_in_buffer(std::span<std::uint8_t> bytes, std::uint64_t byte_index, ElementKind kind, ByteOrder order,
                         const NumericValue& value) {
    std::uint64_t size = element_size(kind);
    if (!element_fits(bytes.size(), byte_index, size)) return false;
    std::uint64_t bits = 0;
    if (is_bigint_kind(kind)) {
        const auto* big = std::get_if<BigInt>(&value);
        if (big == nullptr) return false;
        bits = bigint_low_bits(*big);
    } else {
        const auto* number = std::get_if<double>(&value);
        bits = number_bits(number != nullptr ? *number : 0.0, kind);
    }
    store(bytes.data() + byte_index, size, order, bits);
    return true;
}

namespace {

// Number elements converted a block at a time: decoded into doubles with
// the kind's switch outside the loop, then encoded likewise.
constexpr std::size_t k_conversion_block = 256;

template <class T>
T load_native(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <class T, class Decode>
void decode_run(const std::uint8_t* base, std::uint64_t count, ElementOrder order, std::uint64_t first, std::size_t n,
                double* out, Decode decode) {
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint64_t i = first + j;
        const std::uint64_t k = order == ElementOrder::Same ? i : count - 1 - i;
        out[j] = decode(load_native<T>(base + k * sizeof(T)));
    }
}

// Elements first ... first + n - 1 of a copy of `count` elements of Number
// kind `kind` at `base`, in `order`, as their values.
void decode_numbers(const std::uint8_t* base, ElementKind kind, std::uint64_t count, ElementOrder order,
                    std::uint64_t first, std::size_t n, double* out) {
    const auto as_double = [](auto value) { return static_cast<double>(value); };
    switch (kind) {
    case ElementKind::Int8: return decode_run<std::int8_t>(base, count, order, first, n, out, as_double);
    case ElementKind::Uint8:
    case ElementKind::Uint8Clamped: return decode_run<std::uint8_t>(base, count, order, first, n, out, as_double);
    case ElementKind::Int16: return decode_run<std::int16_t>(base, count, order, first, n, out, as_double);
    case ElementKind::Uint16: return decode_run<std::uint16_t>(base, count, order, first, n, out, as_double);
    case ElementKind::Int32: return decode_run<std::int32_t>(base, count, order, first, n, out, as_double);
    case ElementKind::Uint32: return decode_run<std::uint32_t>(base, count, order, first, n, out, as_double);
    case ElementKind::Float16:
        return decode_run<std::uint16_t>(base, count, order, first, n, out, [](std::uint16_t bits) { return f16_to_f64(bits); });
    case ElementKind::Float32: return decode_run<float>(base, count, order, first, n, out, as_double);
    case ElementKind::Float64: return decode_run<double>(base, count, order, first, n, out, as_double);
    case ElementKind::BigInt64:
    case ElementKind::BigUint64: return;
    }
}

template <class T, class Encode>
void encode_run(std::uint8_t* base, std::uint64_t first, std::size_t n, const double* values, Encode encode) {
    for (std::size_t j = 0; j < n; ++j) {
        const T element = encode(values[j]);
        std::memcpy(base + (first + j) * sizeof(T), &element, sizeof(T));
    }
}

// Writes `values` as elements first ... first + n - 1 of Number kind `kind`
// at `base`.
void encode_numbers(std::uint8_t* base, ElementKind kind, std::uint64_t first, std::size_t n, const double* values) {
    switch (kind) {
    case ElementKind::Int8:
    case ElementKind::Uint8:
        return encode_run<std::uint8_t>(base, first, n, values, [](double x) { return static_cast<std::uint8_t>(wrap_to_u32(x)); });
    case ElementKind::Int16:
    case ElementKind::Uint16:
        return encode_run<std::uint16_t>(base, first, n, values, [](double x) { return static_cast<std::uint16_t>(wrap_to_u32(x)); });
    case ElementKind::Int32:
    case ElementKind::Uint32: return encode_run<std::uint32_t>(base, first, n, values, wrap_to_u32);
    case ElementKind::Uint8Clamped: return encode_run<std::uint8_t>(base, first, n, values, clamp_to_u8);
    case ElementKind::Float16: return encode_run<std::uint16_t>(base, first, n, values, f64_to_f16);
    case ElementKind::Float32: return encode_run<float>(base, first, n, values, round_to_f32);
    case ElementKind::Float64: return encode_run<double>(base, first, n, values, [](double x) { return x; });
    case ElementKind::BigInt64:
    case ElementKind::BigUint64: return;
    }
}

}  // namespace

void copy_element_values(std::span<const std::uint8_t> source, std::uint64_t source_offset, ElementKind source_kind,
                         std::span<std::uint8_t> target, std::uint64_t target_offset, ElementKind target_kind,
                         std::uint64_t count, ElementOrder order) {
    const std::uint64_t source_size = element_size(source_kind);
    const std::uint64_t target_size = element_size(target_kind);
    const bool big_source = is_bigint_kind(source_kind);
    const bool big_target = is_bigint_kind(target_kind);
    // Number elements whose ranges lie whole inside both buffers and apart
    // go a block at a time; reading a block before writing it gives the
    // same result only where no write can reach an element still unread.
    // Lengths are far below 2^32, so the byte counts cannot overflow.
    const std::uint64_t source_bytes = count * source_size;
    const std::uint64_t target_bytes = count * target_size;
    if (!big_source && !big_target && element_fits(source.size(), source_offset, source_bytes) &&
        element_fits(target.size(), target_offset, target_bytes)) {
        const std::uint8_t* from = source.data() + source_offset;
        std::uint8_t* to = target.data() + target_offset;
        const auto from_address = reinterpret_cast<std::uintptr_t>(from);
        const auto to_address = reinterpret_cast<std::uintptr_t>(to);
        if (from_address + source_bytes <= to_address || to_address + target_bytes <= from_address) {
            double values[k_conversion_block];
            for (std::uint64_t first = 0; first < count; first += k_conversion_block) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(k_conversion_block, count - first));
                decode_numbers(from, source_kind, count, order, first, n, values);
                encode_numbers(to, target_kind, first, n, values);
            }
            return;
        }
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t from = source_offset + (order == ElementOrder::Same ? i : count - 1 - i) * source_size;
        const std::uint64_t to = target_offset + i * target_size;
        if (big_source != big_target) {
            set_value_in_buffer(target, to, target_kind, ByteOrder::Little,
                                get_value_from_buffer(source, from, source_kind, ByteOrder::Little));
            continue;
        }
        if (!element_fits(target.size(), to, target_size)) continue;
        // Bits past the source's end read as zero, which is +0 (or the
        // BigInt 0) in every kind.
        const std::uint64_t bits = element_fits(source.size(), from, source_size)
                                       ? load(source.data() + from, source_size, ByteOrder::Little)
                                       : 0;
        // Between the BigInt kinds the value's low 64 bits are the bits.
        const std::uint64_t written = big_source ? bits : number_bits(number_from_bits(bits, source_kind), target_kind);
        store(target.data() + to, target_size, ByteOrder::Little, written);
    }
}

}  // namespace js
