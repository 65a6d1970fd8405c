#pragma once
// Number text: Number::toString in radix 10 and StringToNumber.

#include <cstdint>
#include <string>
#include <string_view>

namespace js {

// Number::toString(10). Integral values below 1e18 in magnitude are written
// exactly ("36028797018963968" for 2^55); every other finite value takes the
// shortest digits that read back as the same double, with the standard
// thresholds for plain and exponential forms ("1e+21", "1e-7").
std::string number_to_string(double value);

// Decimal digits of `value`, "-" first when negative.
std::string format_i32(std::int32_t value);

// StringToNumber: NaN when the text is not a number; never fails. Accepts
// surrounding white space and line terminators, "Infinity" with an optional
// sign, 0x/0o/0b integers (unsigned, up to 128 bits) and decimal literals,
// correctly rounded.
double string_to_number(std::string_view text);

}  // namespace js
