#pragma once
// String.prototype: the receiver operations every method starts with, the
// argument conversions they share, toString and valueOf, and the
// registration of the whole method table. The methods themselves live by
// concern beside this file:
//   string_access          at, charAt, charCodeAt, codePointAt, slice, substring, substr
//   string_searching       indexOf, lastIndexOf, includes, startsWith, endsWith, localeCompare
//   string_building        concat, repeat, padStart, padEnd, the trims, the case conversions
//   string_html            the thirteen HTML methods
//   string_regexp_methods  match, matchAll, search, split, replace, replaceAll
//
// Strings are sequences of code points: every position, length and count a
// method takes or answers counts code points, never UTF-16 units.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "interpreter/integer_conversions.hpp"
#include "interpreter/interpreter.hpp"
#include "base/mapped_blocks.hpp"
#include "runtime/text_work.hpp"

namespace js {

inline constexpr std::string_view k_invalid_string_length = "Invalid string length";

// How many new blocks of its size a text is made in: a text built in a
// buffer is copied once more into the engine string; a part of another text
// is copied straight into it. Blocks of k_mapped_block_bytes or more cost
// their pages' faults each.
enum class TextBlocks : std::uint8_t { Built, Copied };

// The price of a new text of `bytes` bytes made at `bytes_per_step`.
inline JsExpected<void> charge_new_text(Interpreter& interp, std::size_t bytes, std::uint64_t bytes_per_step,
                                        TextBlocks blocks = TextBlocks::Built) {
    const std::uint64_t mapped = mapped_block_steps(bytes) * (blocks == TextBlocks::Built ? 2 : 1);
    JS_TRY(interp.charge_steps(mapped));
    JS_TRY(interp.charge_work(bytes, bytes_per_step));
    // Paid: the text this makes costs nothing more where it is made.
    text_work::prepay(bytes);
    return {};
}

// RequireObjectCoercible then ToString: undefined and null give TypeError
// "String.prototype.{method} called on null or undefined"; a string is
// taken as it is; anything else goes through ToString (a symbol fails, an
// object may run script code).
JsExpected<JsString> coerce_this_to_string(Interpreter& interp, const JsValue& receiver, std::string_view method);

// thisStringValue: a string, or a String wrapper object's string; anything
// else is TypeError "String.prototype.{method} called on a non-string
// value". Converts nothing and runs no script code.
JsExpected<JsString> this_string_value(Interpreter& interp, const JsValue& receiver, std::string_view method);

// A position already clamped to [0, limit] as a count; the clamp keeps the
// cast defined for every double, infinities included.
std::size_t clamp_position(double position, std::size_t limit);

JsResult string_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Fills String.prototype (an ordinary object with prototype
// %Object.prototype%, made here when the realm has not made it yet) with its
// 45 methods. Runs early in the realm set-up, before the String constructor
// is made (init_string); the set-up then adds the trimLeft and trimRight
// aliases, which hold the very functions of trimStart and trimEnd.
void init_string_prototype(Interpreter& interp);

}  // namespace js
