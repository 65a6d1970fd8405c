#pragma once
// The console display of values with its options: where the value stands,
// how deep objects are written out, whether keys that are not enumerable
// are shown, and the bound on the text (display.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

#include "interpreter/interpreter.hpp"

namespace js {

// Where a displayed value stands, which decides how strings and errors
// are written. Top: a console argument or the result line (strings bare,
// errors as "Name: message"). Nested: an element, property or entry
// (strings quoted, errors as "[Name: message]"). Inner: a promise's value,
// or a console %o or %O argument (strings quoted, errors unbracketed).
enum class DisplayPlace : std::uint8_t { Top, Nested, Inner };

// Objects nested this deep are shown by their short form ("[Object]").
inline constexpr std::uint64_t k_display_depth = 6;

struct DisplayOptions {
    DisplayPlace place = DisplayPlace::Top;
    // The depth of the value itself; objects at `depth_limit` or deeper
    // take their short form.
    std::uint64_t depth = 0;
    std::uint64_t depth_limit = k_display_depth;
    // Also the keys that are not enumerable, written "[key]" (console %o).
    bool hidden_keys = false;
    // The text stops here (then "…"); at most k_display_limit.
    std::size_t limit = k_display_limit;
};

// The work of one display beyond the bytes of its text: the estimated
// work of the BigInt digits written (runtime/bigint_work.hpp), and the
// prototype hops, holes, deleted collection slots and keys stepped over,
// which write nothing.
struct DisplayCost {
    std::uint64_t bigint_work = 0;
    std::uint64_t silent_work = 0;
};

// A number as the display writes it: its ToString text, but "-0" for -0.
std::string display_number(double value);

// The display of `value` under `options`; runs no script and never fails.
// `cost` gains the work done, for a caller that pays for it.
std::string display_value(const Interpreter& interp, const JsValue& value, const DisplayOptions& options,
                          DisplayCost& cost);

}  // namespace js
