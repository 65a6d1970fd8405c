// Differences of exact times in time units.

#include "temporal/exact_time_difference.hpp"

#include "temporal/duration_arithmetic.hpp"

namespace js {

std::optional<DurationRecord> difference_exact_time(Int128 from, Int128 to, const DifferenceSettings& settings) {
    // Both ends lie within the instant limits, so the difference fits.
    const std::optional<TimeDuration> rounded = round_time_duration_to_increment(
        to - from, settings.rounding_increment, settings.smallest_unit, settings.rounding_mode);
    if (!rounded) return std::nullopt;
    return balance_time_duration(DateDuration{}, *rounded, settings.largest_unit);
}

}  // namespace js
