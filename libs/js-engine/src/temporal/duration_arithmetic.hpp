#pragma once
// Exact duration arithmetic: the validity rule of a duration record, time
// durations in checked 128-bit nanoseconds with 24-hour days, balancing them
// back into fields, and rounding to an increment under every rounding mode.
//
// Pure computation over plain values: nothing allocates or throws; a failure
// is false or an empty optional and the caller chooses the message. Doubles
// appear only where fields are read or written.

#include <cstdint>
#include <optional>

#include "runtime/int128.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// Nanoseconds, days counted as 24 hours; valid while |t| ≤ MAX_TIME_DURATION.
using TimeDuration = Int128;

// 2^53 × 10^9 − 1: 2^53 seconds less one nanosecond.
inline constexpr TimeDuration MAX_TIME_DURATION = static_cast<Int128>(9'007'199'254'740'992) * 1'000'000'000 - 1;

inline bool within_time_duration_limit(Int128 t) { return t >= -MAX_TIME_DURATION && t <= MAX_TIME_DURATION; }

// All fields finite, no mixed signs, years, months and weeks below 2^32 in
// magnitude, and the days and time fields together within
// MAX_TIME_DURATION without any 128-bit overflow on the way.
bool is_valid_duration(const DurationRecord& duration);

// A DateDuration tested as a record whose time fields are zero.
bool is_valid_date_duration(const DateDuration& duration);

// The unit of the first non-zero field from years to microseconds (NaN
// counts as non-zero); nanosecond when all of them are zero.
TemporalUnit default_largest_unit(const DurationRecord& duration);

// The record with its days and time fields folded into nanoseconds (days 0
// in the result); none on overflow or beyond the limits.
std::optional<InternalDuration> time_duration_from_fields(const DurationRecord& duration);

// The date part with the time spread into fields up to `largest` (days
// added to the given days for a date unit); fields carry the time's sign.
DurationRecord balance_time_duration(const DateDuration& date, TimeDuration time, TemporalUnit largest);

// Rounded by magnitude to a multiple of increment × the unit's length; none
// for year, month or week, or when the result passes MAX_TIME_DURATION.
std::optional<TimeDuration> round_time_duration_to_increment(TimeDuration time, std::int64_t increment,
                                                             TemporalUnit unit, RoundingMode mode);

// The same with the divisor given (|divisor|, or 1 when it is 0).
std::optional<TimeDuration> apply_rounding_mode(TimeDuration time, Int128 divisor, RoundingMode mode);

// Every field 0 − field: the negation of subtract and of since, which never
// leaves a −0 field.
DurationRecord negate_duration_record(const DurationRecord& duration);

// −1, 0 or +1: the sign of the first non-zero field from years to
// nanoseconds (−0 counts as zero).
int duration_record_sign(const DurationRecord& duration);

// Days .. nanoseconds as one nanosecond count with 24-hour days, each field
// truncated to 128 bits first. A valid record stays within
// MAX_TIME_DURATION; any other saturates at the ends of the 128-bit range.
TimeDuration day_time_nanoseconds(const DurationRecord& duration);

// The fields of a since/until result: the difference balanced up to
// `largest` (the time part split into days for a date unit), then negated
// for since. Every date type's difference ends here.
DurationRecord difference_to_duration_record(const InternalDuration& difference, TemporalUnit largest,
                                             DifferenceOperation operation);

// A time duration with 24-hour days rounded to increment × `smallest` and
// balanced up to `largest` (day or a smaller unit, not below `smallest`):
// whole days for smallest day, round_time_duration_to_increment below it.
// None when the rounded value passes the limits. The rounding of a
// duration that needs no calendar.
std::optional<DurationRecord> round_time_duration_to_fields(TimeDuration time, std::int64_t increment,
                                                            TemporalUnit smallest, TemporalUnit largest,
                                                            RoundingMode mode);

// Epoch nanoseconds rounded on the number line (as if positive) to
// increment × the unit's length (day .. microsecond; other units count as
// 1 ns). No range test; saturates at the ends of the 128-bit range.
Int128 round_epoch_ns_to_increment(Int128 epoch_ns, std::int64_t increment, TemporalUnit unit, RoundingMode mode);

}  // namespace js
