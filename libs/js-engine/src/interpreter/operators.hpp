#pragma once
// The binary operators: arithmetic and concatenation with their BigInt
// paths, the bitwise operators, equality, relational comparison, `in` and
// `instanceof`; and the numeric services the unary, update and compound
// assignment operators share with them.
//
// Both operands are always evaluated, left first; only the logical
// operators (evaluator.cpp) short-circuit. Strings compare by code point
// (their UTF-8 bytes), not by UTF-16 unit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "js/bigint.hpp"

namespace js {

// The operators of apply_numeric_operator, in their fixed order.
enum class NumericOp : std::uint8_t { Sub, Mul, Div, Mod, Exp };
// The operators of apply_bitwise_operator, in their fixed order.
enum class BitwiseOp : std::uint8_t { And, Or, Xor, Shl, Shr, UShr };
// The relational operators, in their fixed order.
enum class ComparisonOp : std::uint8_t { Lt, Gt, LtEq, GtEq };
enum class ShiftDirection : std::uint8_t { Left, Right };

// `left op right` of operands already evaluated.
JsResult apply_binary(Interpreter& interp, BinaryOp op, const JsValue& left, const JsValue& right);

// ToNumeric: a Number or a BigInt. Objects go through ToPrimitive (hint
// number); a Symbol is TypeError "Cannot convert a Symbol value to a number".
JsResult to_numeric(Interpreter& interp, const JsValue& value);
// What `Number(value)` and `new Number(value)` hold: ToNumeric, then a
// BigInt's nearest Number (ToNumber refuses a BigInt; these do not).
JsExpected<double> numeric_to_number(Interpreter& interp, const JsValue& value);

// `+`: concatenation when either primitive is a string, else numeric
// addition.
JsResult apply_addition(Interpreter& interp, const JsValue& left, const JsValue& right);
JsResult apply_numeric_operator(Interpreter& interp, const JsValue& left, const JsValue& right, NumericOp op);
JsResult apply_bitwise_operator(Interpreter& interp, const JsValue& left, const JsValue& right, BitwiseOp op);
// The operator step of a compound assignment (`+=` to `^=`); the plain and
// logical assignments never come here.
JsResult apply_arithmetic_operator(Interpreter& interp, AssignOp op, const JsValue& left, const JsValue& right);

// The natives and operators that do work growing with their operands pay
// for it in steps (Interpreter::charge_work) before or while they do it.
// Reading a number's text passes over every byte twice or three times (the
// grammar check, the library's reader, the exponent scan).
inline constexpr std::uint64_t k_number_text_bytes_per_step = 8;
// Bytes compared between two payments of compare_text.
inline constexpr std::size_t k_compare_window = std::size_t{1} << 16;

// StringToNumber of `text`, its bytes paid for first.
JsExpected<double> string_to_number_paid(Interpreter& interp, std::string_view text);
// StringToBigInt (absent where it has no value), the text's bytes paid for
// as it is read and the conversion's estimated work before it runs.
JsExpected<std::optional<BigInt>> string_to_bigint_paid(Interpreter& interp, std::string_view text);
// The digits of `value` in `radix`, their estimated work paid for first.
JsExpected<std::string> bigint_text_paid(Interpreter& interp, const BigInt& value, unsigned radix);
// The order of two texts by their bytes (code-point order for UTF-8):
// negative, zero or positive. Compared a window at a time up to the first
// difference, each window paid for through `meter` (units of bytes).
JsExpected<int> compare_text(std::string_view a, std::string_view b, WorkMeter& meter);

// A BigInt shifted by a BigInt count; a negative count shifts the other way.
JsResult bigint_shift(const BigInt& value, const BigInt& count, ShiftDirection direction);
// The BigInt of an operation that may have none: RangeError "Maximum BigInt
// size exceeded" when it has none.
JsResult bigint_result(std::optional<BigInt> value);

// `<`, `>`, `<=`, `>=`; the left operand is converted first for all four.
JsResult abstract_relational_compare(Interpreter& interp, const JsValue& left, const JsValue& right,
                                     ComparisonOp op);
// `==`.
JsExpected<bool> loose_equals(Interpreter& interp, const JsValue& x, const JsValue& y);
// `value instanceof target`.
JsResult instance_of(Interpreter& interp, const JsValue& value, const JsValue& target);
// [[HasProperty]] of a proxy one call level deeper.
JsExpected<bool> guarded_proxy_has(Interpreter& interp, ObjId proxy, const PropertyKey& key);

// ToInt32 and ToUint32 of a Number: NaN, ±0 and ±∞ give 0; anything else is
// truncated toward zero and wrapped modulo 2^32.
std::int32_t to_int32(double value);
std::uint32_t to_uint32(double value);

}  // namespace js
