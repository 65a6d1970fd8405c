#pragma once
// The conversions and checks behind the BigInt function, BigInt.asIntN,
// BigInt.asUintN and BigInt.prototype.toString, with their exact error
// texts. The natives do the argument conversions (ToPrimitive, ToIndex,
// ToBigInt, ToNumber) and the this-value check, then call these.

#include <cstdint>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "js/bigint.hpp"
#include "js/engine_error.hpp"

namespace js {

// BigInt(value): ToPrimitive (hint number), then by the primitive's type.
// Never a constructor: construct refuses it before the native runs.
JsResult bigint_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult bigint_as_int_n_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult bigint_as_uint_n_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// BigInt.prototype.toString and toLocaleString (two function objects).
JsResult bigint_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult bigint_value_of_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The BigInt of a BigInt primitive or of a BigInt wrapper object; anything
// else is TypeError "Receiver is not a BigInt".
JsExpected<BigInt> this_bigint_value(const Interpreter& interp, const JsValue& value);

// %BigInt.prototype% (toString, toLocaleString, valueOf, the tag "BigInt",
// constructor) and the BigInt function with "prototype" (--c), asIntN
// and asUintN; fills the two slots and declares the global binding
// "BigInt".
void init_bigint(Interpreter& interp);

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
