#pragma once
// The Math namespace: its registration, and the functions whose rules go
// beyond one call of the platform's math library. The natives convert their
// arguments with ToNumber first; these functions take the numbers and
// cannot fail.

#include <cstdint>
#include <optional>
#include <span>

namespace js {

class Interpreter;

// Makes the Math object (eight constants, thirty-one functions) and
// declares the global binding "Math". Its Symbol.toStringTag comes later,
// from the realm's late tag step.
void init_math(Interpreter& interp);

// Math.round: the integer nearest to x, halves rounded up (toward
// +Infinity); NaN, the infinities and both zeros unchanged; a value from
// −0.5 up to 0 gives −0. Exact at every magnitude (no x + 0.5 that rounds).
double math_round(double x);

// Math.cbrt: the cube root rounded to the nearest double, so exact on
// perfect cubes (Math.cbrt(27) is 3).
double math_cbrt(double x);

// Math.sign: ±1, or x itself for zeros and NaN.
double math_sign(double x);

// Math.pow: NaN when either argument is missing; else the exponentiation
// `**` does (runtime/exponentiate.hpp).
double math_pow(std::optional<double> x, std::optional<double> y);

// Math.max and Math.min over the converted arguments: −Infinity and
// +Infinity for none; NaN when any is NaN; +0 beats −0 in max, −0 beats +0
// in min.
double math_max(std::span<const double> values);
double math_min(std::span<const double> values);

// Math.hypot: +Infinity when any argument is infinite (even with a NaN),
// else NaN when any is NaN, else the square root of the sum of squares,
// scaled by the largest magnitude when the plain sum would overflow or
// lose its precision to underflow. No arguments give −0.
double math_hypot(std::span<const double> values);

// Math.clz32: leading zero bits of ToUint32(x).
double math_clz32(double x);

// Math.fround and Math.f16round: x rounded to binary32 / binary16 (ties to
// even, overflow to ±Infinity) and widened back.
double math_fround(double x);
double math_f16round(double x);

}  // namespace js
