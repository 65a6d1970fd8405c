// Duration validity, time durations and their rounding, in exact checked
// 128-bit arithmetic.

#include "temporal/duration_arithmetic.hpp"

#include <cmath>

#include "temporal/rounding.hpp"

namespace js {

namespace {

// Σ field × nanoseconds per unit over days .. nanoseconds, each field
// truncated to 128 bits first; none on any overflow.
std::optional<Int128> checked_weighted_sum(const double* fields, const std::int64_t* weights, int count) {
    Int128 total = 0;
    for (int i = 0; i < count; ++i) {
        // The conversion to an integer comes before the multiplication, so the sum is exact and
        // not subject to the rounding of doubles.
        std::optional<Int128> product = checked_mul(int128_from_double(fields[i]), weights[i]);
        if (!product) return std::nullopt;
        std::optional<Int128> sum = checked_add(total, *product);
        if (!sum) return std::nullopt;
        total = *sum;
    }
    return total;
}

// Exclusive bound on the size of years, months and weeks: 4294967295 passes and 4294967296 does
// not.
constexpr double k_two_32 = 4294967296.0;

// Fields carried by `sign` as doubles; an integer zero gives +0.
double signed_field(Uint128 magnitude, int sign) {
    const double value = uint128_to_double(magnitude);
    return sign < 0 && magnitude != 0 ? -value : value;
}

}  // namespace

// Three rules in turn: all fields are finite and share one sign, the calendar fields stay below
// 2^32, and days to nanoseconds together stay within the time limit. The order matters, because
// the sum converts fields to integers, which has no meaning for NaN or infinity.
bool is_valid_duration(const DurationRecord& d) {
    const double fields[10] = {d.years,        d.months,       d.weeks,        d.days,        d.hours,
                               d.minutes,      d.seconds,      d.milliseconds, d.microseconds, d.nanoseconds};
    int sign = 0;
    for (double field : fields) {
        if (!std::isfinite(field)) return false;
        // A zero, of either sign, fits with both directions and must not set the sign.
        if (field == 0) continue;
        const int field_sign = field < 0 ? -1 : 1;
        // One year with minus one day fails here: the first sets sign to 1 and the second has -1.
        if (sign != 0 && field_sign != sign) return false;
        sign = field_sign;
    }
    if (std::fabs(d.years) >= k_two_32 || std::fabs(d.months) >= k_two_32 || std::fabs(d.weeks) >= k_two_32)
        return false;
    // The weights line up with fields[3] to fields[9], days to nanoseconds; the sum starts at
    // fields + 3 to skip the calendar fields.
    const std::int64_t weights[7] = {k_ns_per_day, k_ns_per_hour, k_ns_per_minute, k_ns_per_second, 1'000'000, 1'000, 1};
    std::optional<Int128> total = checked_weighted_sum(fields + 3, weights, 7);
    // Only the total is limited, so a single field may be far above its usual range, such as
    // 100000 hours.
    return total && within_time_duration_limit(*total);
}

// Reuses the full check with the time fields left at their defaults, so that days alone make up
// the time total.
bool is_valid_date_duration(const DateDuration& duration) {
    DurationRecord record;
    record.years = duration.years;
    record.months = duration.months;
    record.weeks = duration.weeks;
    record.days = duration.days;
    return is_valid_duration(record);
}

// The loop index is cast to the unit, so TemporalUnit must number its units from Year = 0 in the
// order of this array. A duration of just 90 minutes stops at index 5, which has to be Minute.
TemporalUnit default_largest_unit(const DurationRecord& d) {
    const double fields[9] = {d.years,   d.months,  d.weeks,        d.days,        d.hours,
                              d.minutes, d.seconds, d.milliseconds, d.microseconds};
    for (int i = 0; i < 9; ++i)
        if (fields[i] != 0) return static_cast<TemporalUnit>(i);  // NaN != 0 holds
    // Nanoseconds are not tested, as the answer is the same for a duration of nanoseconds only and
    // for an empty one.
    return TemporalUnit::Nanosecond;
}

std::optional<InternalDuration> time_duration_from_fields(const DurationRecord& d) {
    // ((((h × 60 + min) × 60 + s) × 1000 + ms) × 1000 + µs) × 1000 + ns.
    const double fields[6] = {d.hours, d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
    // Each step scales the total so far to the next smaller unit and adds that field. For 1 h 30
    // min the total goes 1, 90, 5400 and then three times by 1000, to 5400000000000 ns. The first
    // factor does nothing, as the total is still 0.
    const std::int64_t radix[6] = {1, 60, 60, 1000, 1000, 1000};
    Int128 t = 0;
    for (int i = 0; i < 6; ++i) {
        std::optional<Int128> scaled = checked_mul(t, radix[i]);
        if (!scaled) return std::nullopt;
        std::optional<Int128> sum = checked_add(*scaled, int128_from_double(fields[i]));
        if (!sum) return std::nullopt;
        t = *sum;
    }
    // The clock fields must fit the limit by themselves, before days of the opposite sign could
    // bring the total back into range.
    if (!within_time_duration_limit(t)) return std::nullopt;
    std::optional<Int128> day_ns = checked_mul(int128_from_double(d.days), k_ns_per_day);
    if (!day_ns) return std::nullopt;
    std::optional<Int128> with_days = checked_add(t, *day_ns);
    if (!with_days || !within_time_duration_limit(*with_days)) return std::nullopt;
    // The days are now part of the time total, so they are 0 here; otherwise they would count
    // twice.
    const DateDuration date{d.years, d.months, d.weeks, 0};
    if (!is_valid_date_duration(date)) return std::nullopt;
    return InternalDuration{date, *with_days};
}

DurationRecord balance_time_duration(const DateDuration& date, TimeDuration time, TemporalUnit largest) {
    const int s = time < 0 ? -1 : 1;
    // Splitting works on the magnitude and the sign is put back on each field, so minus 90 minutes
    // becomes -1 h and -30 min, never a mix of signs.
    const Uint128 m = abs128(time);
    const Uint128 day = k_ns_per_day, hour = k_ns_per_hour, minute = k_ns_per_minute, second = k_ns_per_second;
    Uint128 days = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0, microseconds = 0, nanoseconds = 0;
    // The largest unit takes its whole quotient, and each smaller one only the remainder within
    // the next. 90061 seconds give 1 day, 1 h, 1 min and 1 s for Day, but 25 h, 1 min and 1 s for
    // Hour.
    switch (largest) {
    case TemporalUnit::Year:
    case TemporalUnit::Month:
    case TemporalUnit::Week:
    case TemporalUnit::Day:
        days = m / day;
        hours = m / hour % 24;
        minutes = m / minute % 60;
        seconds = m / second % 60;
        break;
    case TemporalUnit::Hour:
        hours = m / hour;
        minutes = m / minute % 60;
        seconds = m / second % 60;
        break;
    case TemporalUnit::Minute:
        minutes = m / minute;
        seconds = m / second % 60;
        break;
    case TemporalUnit::Second: seconds = m / second; break;
    // For units below the second nothing is set here: days to seconds stay 0 and the next switch
    // takes the whole magnitude.
    default: break;
    }
    // The same rule below the second: 1500000 ns give 1 ms and 500 µs for Millisecond, but 1500 µs
    // for Microsecond. For Second and larger units all three fields are remainders.
    switch (largest) {
    case TemporalUnit::Millisecond:
        milliseconds = m / 1'000'000;
        microseconds = m / 1000 % 1000;
        nanoseconds = m % 1000;
        break;
    case TemporalUnit::Microsecond:
        microseconds = m / 1000;
        nanoseconds = m % 1000;
        break;
    case TemporalUnit::Nanosecond: nanoseconds = m; break;
    default:
        milliseconds = m / 1'000'000 % 1000;
        microseconds = m / 1000 % 1000;
        nanoseconds = m % 1000;
        break;
    }
    DurationRecord result;
    result.years = date.years;
    result.months = date.months;
    result.weeks = date.weeks;
    // Days already in the date part are kept and those split off from the time are added. With
    // Hour or smaller as the largest unit, the date's own days stay days.
    result.days = date.days + signed_field(days, s);
    result.hours = signed_field(hours, s);
    result.minutes = signed_field(minutes, s);
    result.seconds = signed_field(seconds, s);
    result.milliseconds = signed_field(milliseconds, s);
    result.microseconds = signed_field(microseconds, s);
    result.nanoseconds = signed_field(nanoseconds, s);
    return result;
}

// Rounds the magnitude to a multiple of the divisor and restores the sign. A time of -7 with
// divisor 2 has the quotient 3 and remainder 1, so the result is -6 or -8, depending on the mode.
std::optional<TimeDuration> apply_rounding_mode(TimeDuration time, Int128 divisor, RoundingMode mode) {
    Uint128 d = abs128(divisor);
    // A divisor of zero would make the division undefined; 1 leaves the time as it is.
    if (d == 0) d = 1;
    // The mode has to be translated for the sign: rounding towards negative infinity makes a
    // negative value's magnitude grow but a positive one's shrink.
    const RoundingDirection direction = rounding_direction(mode, time < 0 ? ValueSign::Negative : ValueSign::NonNegative);
    const Uint128 q = round_magnitude(abs128(time), d, direction);
    // q ≤ |time| / d + 1; the product passes the limit long before 2^128.
    Uint128 rounded;
    if (__builtin_mul_overflow(q, d, &rounded)) return std::nullopt;
    // Rounding up can carry a time that was within the limit past it. The test also ensures that
    // the cast to a signed number below cannot overflow.
    if (rounded > static_cast<Uint128>(MAX_TIME_DURATION)) return std::nullopt;
    const Int128 result = static_cast<Int128>(rounded);
    return time < 0 ? -result : result;
}

std::optional<TimeDuration> round_time_duration_to_increment(TimeDuration time, std::int64_t increment,
                                                             TemporalUnit unit, RoundingMode mode) {
    // Calendar units have no fixed length in nanoseconds, so there is no divisor to round by.
    if (is_calendar_unit(unit)) return std::nullopt;
    std::optional<Int128> divisor = checked_mul(increment, unit_length_ns(unit));
    if (!divisor) return std::nullopt;
    return apply_rounding_mode(time, *divisor, mode);
}

DurationRecord negate_duration_record(const DurationRecord& d) {
    // 0 − x rather than −x: zero fields come out +0.
    return DurationRecord{0 - d.years,        0 - d.months,       0 - d.weeks,        0 - d.days,
                          0 - d.hours,        0 - d.minutes,      0 - d.seconds,      0 - d.milliseconds,
                          0 - d.microseconds, 0 - d.nanoseconds};
}

// The first field that is not zero decides, which is enough when all fields share one sign, as
// is_valid_duration demands.
int duration_record_sign(const DurationRecord& d) {
    for (double field : {d.years, d.months, d.weeks, d.days, d.hours, d.minutes, d.seconds, d.milliseconds,
                         d.microseconds, d.nanoseconds}) {
        if (field < 0) return -1;
        if (field > 0) return 1;
    }
    return 0;
}

// Unlike checked_weighted_sum this always gives an answer: a total out of range stays at the
// nearest end of the 128-bit range.
TimeDuration day_time_nanoseconds(const DurationRecord& d) {
    const double fields[7] = {d.days, d.hours, d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
    const std::int64_t weights[7] = {k_ns_per_day, k_ns_per_hour, k_ns_per_minute, k_ns_per_second, 1'000'000, 1'000, 1};
    Int128 total = 0;
    for (int i = 0; i < 7; ++i) {
        const Int128 field = int128_from_double(fields[i]);
        std::optional<Int128> product = checked_mul(field, weights[i]);
        // The weights are positive, so the sign of an overflowed product is that of its field and
        // tells which end to use.
        total = saturating_add(total, product ? *product : (field < 0 ? k_int128_min : k_int128_max));
    }
    return total;
}

DurationRecord difference_to_duration_record(const InternalDuration& difference, TemporalUnit largest,
                                             DifferenceOperation operation) {
    const DurationRecord fields = balance_time_duration(difference.date, difference.time, largest);
    // Negation comes after balancing, so both operations split the time in the same way and differ
    // only in sign.
    return operation == DifferenceOperation::Since ? negate_duration_record(fields) : fields;
}

std::optional<DurationRecord> round_time_duration_to_fields(TimeDuration time, std::int64_t increment,
                                                            TemporalUnit smallest, TemporalUnit largest,
                                                            RoundingMode mode) {
    // Whole days are returned through the date part. The time passed to balance_time_duration is
    // 0, so the days are not broken up into hours even when `largest` is a smaller unit.
    if (smallest == TemporalUnit::Day) {
        std::optional<Int128> divisor = checked_mul(increment, k_ns_per_day);
        if (!divisor) return std::nullopt;
        std::optional<TimeDuration> rounded = apply_rounding_mode(time, *divisor, mode);
        if (!rounded) return std::nullopt;
        // The division is exact, as the rounded time is a multiple of a day: 36 hours with
        // increment 1 have become 24 or 48 hours, so 1 or 2 days.
        const DateDuration days{0, 0, 0, int128_to_double(*rounded / k_ns_per_day)};
        if (!is_valid_date_duration(days)) return std::nullopt;
        return balance_time_duration(days, 0, largest);
    }
    std::optional<TimeDuration> rounded = round_time_duration_to_increment(time, increment, smallest, mode);
    if (!rounded) return std::nullopt;
    return balance_time_duration(DateDuration{}, *rounded, largest);
}

Int128 round_epoch_ns_to_increment(Int128 epoch_ns, std::int64_t increment, TemporalUnit unit, RoundingMode mode) {
    // Units outside the range Day to Microsecond, Nanosecond among them, count as one nanosecond.
    // The test relies on the enum running from larger to smaller units.
    const std::int64_t length = unit >= TemporalUnit::Day && unit <= TemporalUnit::Microsecond ? unit_length_ns(unit) : 1;
    Int128 d = Int128{increment} * length;  // |increment| < 2^63, length < 2^47
    // Zero or negative increments end up as 1, so the division below always has a positive
    // divisor.
    if (d <= 1) d = 1;
    // Floor division keeps the remainder between 0 and d - 1 for instants before the epoch too: -1
    // with d = 10 gives q = -1 and r = 9, where truncation would give 0 and -1.
    const Int128 q = floor_div(epoch_ns, d);
    const Int128 r = epoch_ns - q * d;
    // The sign is fixed, so a mode moves every instant the same way along the time line. With d =
    // 10, -1 goes down to -10 or up to 0, just as 9 goes to 0 or 10.
    const RoundingDirection direction = rounding_direction(mode, ValueSign::NonNegative);
    // Rounding as if positive: the floor quotient and its remainder decide.
    const bool up = rounds_up(static_cast<Uint128>(q) & 1, static_cast<Uint128>(r), static_cast<Uint128>(d), direction);
    const Int128 chosen = up ? q + 1 : q;
    std::optional<Int128> result = checked_mul(chosen, d);
    // On overflow the result stays at the end of the range on the side of the chosen multiple, so
    // callers get no error to handle.
    if (!result) return chosen < 0 ? k_int128_min : k_int128_max;
    return *result;
}

}  // namespace js
