#pragma once
// Number exponentiation, the one rule behind both `**` and Math.pow: the
// platform's pow answers 1 for a NaN exponent over base 1 and for an
// infinite exponent over base ±1, where a script must see NaN.

#include <cmath>
#include <limits>

namespace js {

inline double number_exponentiate(double base, double exponent) {
    if (std::isnan(exponent)) return std::numeric_limits<double>::quiet_NaN();
    if (std::fabs(base) == 1 && std::isinf(exponent)) return std::numeric_limits<double>::quiet_NaN();
    return std::pow(base, exponent);
}

}  // namespace js
