// Time-of-day and date-time arithmetic in exact 128-bit nanoseconds.

#include "temporal/time_arithmetic.hpp"

namespace js {

namespace {

// When the product does not fit, the signs of the operands pick the end: opposite signs give the
// minimum, equal signs the maximum. A zero operand cannot overflow, so it never reaches that
// choice.
Int128 saturating_mul(Int128 a, Int128 b) {
    Int128 result;
    if (__builtin_mul_overflow(a, b, &result)) return (a < 0) != (b < 0) ? k_int128_min : k_int128_max;
    return result;
}

}  // namespace

Int128 nanoseconds_since_midnight(IsoTime t) {
    // The hour is widened first, so the whole chain runs in 128 bits. For 01:02:03 the inner steps
    // give 62 minutes, then 3,723 seconds, before the sub-second fields are scaled in.
    return ((((Int128{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond) * 1000 + t.microsecond) *
               1000 +
           t.nanosecond;
}

Int128 time_fields_to_nanoseconds(const DurationRecord& d) {
    const std::pair<double, std::int64_t> terms[] = {
        {d.hours, k_ns_per_hour}, {d.minutes, k_ns_per_minute}, {d.seconds, k_ns_per_second},
        {d.milliseconds, 1'000'000}, {d.microseconds, 1'000},   {d.nanoseconds, 1},
    };
    Int128 total = 0;
    for (const auto& [field, weight] : terms)
        total = saturating_add(total, saturating_mul(int128_from_double(field), weight));
    return total;
}

BalancedTime add_nanoseconds_to_time(IsoTime time, Int128 ns) {
    return balance_time(0, 0, 0, 0, 0, saturating_add(nanoseconds_since_midnight(time), ns));
}

std::optional<IsoDateTime> add_iso_date_time_duration(const IsoDateTime& date_time, const DurationRecord& duration,
                                                      Overflow overflow) {
    const Int128 day_ns = saturating_mul(int128_from_double(duration.days), k_ns_per_day);
    const BalancedTime moved =
        add_nanoseconds_to_time(date_time.time, saturating_add(day_ns, time_fields_to_nanoseconds(duration)));
    // The carry of a valid duration stays near 10^11 days: exact as a double.
    const DateDuration date{duration.years, duration.months, duration.weeks, static_cast<double>(moved.days)};
    // The carried days already include the duration's own days: 23:00 plus 1 day 2 hours is 49
    // hours after midnight, so 2 days are passed here and the clock reads 01:00.
    const std::optional<IsoDate> moved_date = add_iso_date_duration(date_time.date, date, overflow);
    if (!moved_date) return std::nullopt;
    return IsoDateTime{*moved_date, moved.time};
}

}  // namespace js
