#pragma once
// Rounding of magnitudes by direction: the one decision behind every
// Temporal rounding (times of day, durations, relative nudges).

#include <cstdint>

#include "runtime/int128.hpp"
#include "temporal/options.hpp"

namespace js {

// What a rounding mode means for a value of a given sign, applied to its
// magnitude.
enum class RoundingDirection : std::uint8_t { Zero, Infinity, HalfZero, HalfInfinity, HalfEven };

enum class ValueSign : std::uint8_t { NonNegative, Negative };

constexpr RoundingDirection rounding_direction(RoundingMode mode, ValueSign sign) {
    const bool negative = sign == ValueSign::Negative;
    switch (mode) {
    case RoundingMode::Ceil: return negative ? RoundingDirection::Zero : RoundingDirection::Infinity;
    case RoundingMode::Floor: return negative ? RoundingDirection::Infinity : RoundingDirection::Zero;
    case RoundingMode::Expand: return RoundingDirection::Infinity;
    case RoundingMode::Trunc: return RoundingDirection::Zero;
    case RoundingMode::HalfCeil: return negative ? RoundingDirection::HalfZero : RoundingDirection::HalfInfinity;
    case RoundingMode::HalfFloor: return negative ? RoundingDirection::HalfInfinity : RoundingDirection::HalfZero;
    case RoundingMode::HalfExpand: return RoundingDirection::HalfInfinity;
    case RoundingMode::HalfTrunc: return RoundingDirection::HalfZero;
    case RoundingMode::HalfEven: return RoundingDirection::HalfEven;
    }
    return RoundingDirection::Zero;
}

// Whether a quotient q with remainder r (0 ≤ r < divisor) moves to q + 1.
// Ties compare 2r with the divisor exactly.
constexpr bool rounds_up(Uint128 quotient, Uint128 remainder, Uint128 divisor, RoundingDirection direction) {
    if (remainder == 0) return false;
    if (direction == RoundingDirection::Zero) return false;
    if (direction == RoundingDirection::Infinity) return true;
    // remainder < divisor < 2^128, so divisor − remainder does not wrap.
    const Uint128 rest = divisor - remainder;
    if (remainder < rest) return false;  // 2r < d
    if (remainder > rest) return true;   // 2r > d
    switch (direction) {
    case RoundingDirection::HalfZero: return false;
    case RoundingDirection::HalfInfinity: return true;
    default: return (quotient & 1) != 0;  // HalfEven
    }
}

// The magnitude divided by the divisor (at least 1) and rounded in the
// direction.
constexpr Uint128 round_magnitude(Uint128 magnitude, Uint128 divisor, RoundingDirection direction) {
    const Uint128 quotient = magnitude / divisor;
    return rounds_up(quotient, magnitude % divisor, divisor, direction) ? quotient + 1 : quotient;
}

}  // namespace js
