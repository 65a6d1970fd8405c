// The typed-array element codec: integer wrapping, clamping, binary16 and
// binary32 rounding, and 64-bit BigInt truncation, in either byte order.

#include "runtime/element_codec.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace js {

namespace {

// Whether [byte_index, byte_index + size) lies inside `byte_count`, without
// overflowing.
bool element_fits(std::uint64_t byte_count, std::uint64_t byte_index, std::uint64_t size) {
    return byte_index <= byte_count && size <= byte_count - byte_index;
}

std::uint64_t load(const std::uint8_t* p, std::uint64_t size, ByteOrder order) {
    std::uint64_t bits = 0;
    for (std::uint64_t i = 0; i < size; ++i) {
        std::uint64_t byte = order == ByteOrder::Little ? p[i] : p[size - 1 - i];
        bits |= byte << (8 * i);
    }
    return bits;
}

void store(std::uint8_t* p, std::uint64_t size, ByteOrder order, std::uint64_t bits) {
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

NumericValue get_value_from_buffer(std::span<const std::uint8_t> bytes, std::uint64_t byte_index, ElementKind kind,
                                   ByteOrder order) {
    std::uint64_t size = element_size(kind);
    if (!element_fits(bytes.size(), byte_index, size)) {
        if (is_bigint_kind(kind)) return BigInt{};
        return 0.0;
    }
    std::uint64_t bits = load(bytes.data() + byte_index, size, order);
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
    case ElementKind::BigInt64: return BigInt::from_i64(static_cast<std::int64_t>(bits));
    case ElementKind::BigUint64: return bigint_from_u64(bits);
    }
    return 0.0;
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
        double x = number != nullptr ? *number : 0.0;
        switch (kind) {
        case ElementKind::Int8:
        case ElementKind::Uint8:
        case ElementKind::Int16:
        case ElementKind::Uint16:
        case ElementKind::Int32:
        case ElementKind::Uint32: bits = wrap_to_u32(x); break;
        case ElementKind::Uint8Clamped: bits = clamp_to_u8(x); break;
        case ElementKind::Float16: bits = f64_to_f16(x); break;
        case ElementKind::Float32: bits = std::bit_cast<std::uint32_t>(round_to_f32(x)); break;
        case ElementKind::Float64: bits = std::bit_cast<std::uint64_t>(x); break;
        case ElementKind::BigInt64:
        case ElementKind::BigUint64: break;
        }
    }
    store(bytes.data() + byte_index, size, order, bits);
    return true;
}

}  // namespace js
