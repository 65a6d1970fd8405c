#pragma once
// Differences of exact times measured in time units, shared by Instant and
// by ZonedDateTime when its largest unit is an hour or smaller: the
// nanoseconds between two instants rounded to the increment of the
// smallest unit, then spread from the largest unit down. Pure functions;
// a failure is none and the caller chooses the RangeError.

#include <optional>

#include "runtime/int128.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// The duration from `from` to `to` (the direction of until) under settings
// whose units are time units; none when the rounded difference passes the
// largest time duration.
std::optional<DurationRecord> difference_exact_time(Int128 from, Int128 to, const DifferenceSettings& settings);


}  // namespace js
