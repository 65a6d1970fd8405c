#pragma once
// String.prototype methods that build a new string from the receiver:
// concatenation, repetition, padding, trimming and case conversion.
//
// Growth is capped before anything is allocated: repeat at
// k_max_repeat_bytes of UTF-8, padding at k_max_pad_length characters,
// concat at the engine's string size limit; past a cap the answer is
// RangeError "Invalid string length".

#include <cstddef>
#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

inline constexpr std::size_t k_max_repeat_bytes = std::size_t{1} << 24;
inline constexpr double k_max_pad_length = 16777216.0;

// Where string_pad puts the filler.
enum class PadSide : unsigned char { Start, End };

// The common work of padStart and padEnd on an already converted receiver.
JsResult string_pad(Interpreter& interp, const JsString& text, std::span<const JsValue> args, PadSide side);

JsResult string_prototype_concat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_repeat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_pad_start(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_pad_end(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_trim(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_trim_start(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_trim_end(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Also the natives of toLocaleUpperCase and toLocaleLowerCase, which ignore
// their locale arguments and report the receiver error under these names.
JsResult string_prototype_to_upper_case(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_to_lower_case(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
