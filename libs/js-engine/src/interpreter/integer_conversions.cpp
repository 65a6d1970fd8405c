// ToIntegerOrInfinity and ToIndex over ToNumber.

#include "interpreter/integer_conversions.hpp"

#include <cmath>

namespace js {

JsExpected<double> to_integer_or_infinity(Interpreter& interp, const std::optional<JsValue>& value) {
    const double number = JS_TRY(interp.to_number(value ? *value : JsValue::undefined()));
    if (std::isnan(number)) return 0.0;
    if (std::isinf(number)) return number;
    const double truncated = std::trunc(number);
    return truncated == 0 ? 0.0 : truncated;  // −0 answers +0
}

JsExpected<std::uint64_t> to_index(Interpreter& interp, const std::optional<JsValue>& value) {
    const double number = JS_TRY(interp.to_number(value ? *value : JsValue::undefined()));
    if (std::isnan(number)) return 0;
    const double truncated = std::trunc(number);
    // −0 passes as 0; the infinities fail the range test before any cast.
    if (!(truncated >= 0 && truncated <= static_cast<double>(k_max_index)))
        return range_error("Invalid index");
    return static_cast<std::uint64_t>(truncated);
}

}  // namespace js
