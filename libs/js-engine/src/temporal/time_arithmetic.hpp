#pragma once
// Arithmetic of a time of day and of a date-time moved by a duration: the
// nanoseconds since midnight, the time fields of a duration as exact
// nanoseconds, a time moved around the clock with the days it crosses, and
// a date-time moved by a whole duration.
//
// Pure computation over plain values, in checked or saturating 128-bit
// integers (never in doubles); a failure is an empty optional and the
// calling native chooses the message.

#include <optional>

#include "runtime/int128.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// 0 .. 86,399,999,999,999.
Int128 nanoseconds_since_midnight(IsoTime time);

// hours × 3.6e12 + minutes × 6e10 + … + nanoseconds, each field truncated
// to 128 bits first; years to days are not read. Saturates at the ends of
// the 128-bit range, which no valid duration comes near.
Int128 time_fields_to_nanoseconds(const DurationRecord& duration);

// The time moved by `ns` (either sign), wrapped into the day, with the
// whole days it crossed (rounded toward minus infinity): 00:00 − 1 ns is
// 23:59:59.999999999 one day earlier.
BalancedTime add_nanoseconds_to_time(IsoTime time, Int128 ns);

// The date-time moved by a duration: its days and time fields first, on the
// clock, carrying whole days; then years and months (the day regulated by
// `overflow`), then weeks and the carried days, as add_iso_date_duration
// does. None where that answers none. The range of the result is the
// creator's to check.
std::optional<IsoDateTime> add_iso_date_time_duration(const IsoDateTime& date_time, const DurationRecord& duration,
                                                      Overflow overflow);


}  // namespace js
