#pragma once
// The conversions and checks behind the BigInt function, BigInt.asIntN,
// BigInt.asUintN and BigInt.prototype.toString, with their exact error
// texts. The natives do the argument conversions (ToPrimitive, ToIndex,
// ToBigInt, ToNumber) and the this-value check, then call these.

#include <cstdint>
#include <string_view>

#include "js/bigint.hpp"
#include "js/engine_error.hpp"

namespace js {

inline constexpr std::string_view k_bigint_receiver_message = "Receiver is not a BigInt";
inline constexpr std::string_view k_bigint_not_convertible_message = "Cannot convert the value to a BigInt";
inline constexpr std::string_view k_bigint_not_constructor_message = "BigInt is not a constructor";

// BigInt(number): RangeError "The number is not an integer and cannot be
// converted to a BigInt" for NaN, the infinities and fractions.
JsExpected<BigInt> bigint_from_number(double value);

// BigInt(string): SyntaxError "Cannot convert the string to a BigInt" when
// the text is no StringToBigInt literal (or its value is over the limit).
JsExpected<BigInt> bigint_from_string(std::string_view text);

// BigInt.asUintN(bits, x): x modulo 2^bits, in 0 … 2^bits − 1; `bits` is
// the ToIndex result. RangeError "BigInt.asUintN bits is too large" from
// 2,097,120 bits on.
JsExpected<BigInt> bigint_as_uint_n(std::uint64_t bits, const BigInt& x);

// BigInt.asIntN(bits, x): x modulo 2^bits in −2^(bits−1) … 2^(bits−1) − 1.
// RangeError "BigInt.asIntN bits is too large" from 2,097,120 bits on.
JsExpected<BigInt> bigint_as_int_n(std::uint64_t bits, const BigInt& x);

// The radix of BigInt.prototype.toString from ToNumber of its argument: the
// range is checked before truncation (36.5 is refused, 2.9 means 2);
// RangeError "toString() radix must be between 2 and 36".
JsExpected<unsigned> bigint_radix_argument(double radix);

}  // namespace js
