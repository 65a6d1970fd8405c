#pragma once
// ToIntegerOrInfinity and ToIndex: how a script value becomes a count, a
// position or a byte index. Both run ToNumber, so user code may run (a
// valueOf) and its errors pass through unchanged.

#include <cmath>
#include <cstdint>
#include <optional>

#include "interpreter/interpreter.hpp"

namespace js {

// The largest index: 2^53 − 1.
inline constexpr std::uint64_t k_max_index = 9'007'199'254'740'991;

// ToLength of a number: NaN and values not above 0 give 0, others their
// floor, at most k_max_index.
inline std::uint64_t to_length(double number) {
    if (!(number > 0)) return 0;
    if (number >= static_cast<double>(k_max_index)) return k_max_index;
    return static_cast<std::uint64_t>(std::floor(number));
}

// An integral double, +Infinity or −Infinity; never NaN (which gives +0)
// and never −0. An absent value reads as undefined. Callers clamp it
// themselves.
JsExpected<double> to_integer_or_infinity(Interpreter& interp, const std::optional<JsValue>& value);

// 0 … k_max_index, after NaN → 0 and truncation toward zero; anything else
// (−1 and below, 2^53 and above, the infinities) is RangeError "Invalid
// index". An absent value reads as undefined.
JsExpected<std::uint64_t> to_index(Interpreter& interp, const std::optional<JsValue>& value);

}  // namespace js
