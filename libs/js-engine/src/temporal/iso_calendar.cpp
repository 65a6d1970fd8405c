// ISO calendar arithmetic. Day counts follow ECMA-262's DayFromYear; the
// date-duration and difference rules are those of TC39 Temporal's ISO
// calendar, with the year and month counts of a difference found in closed
// form instead of one step at a time.

#include "temporal/iso_calendar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "temporal/rounding.hpp"

namespace js {

namespace {

// Converts between ISO dates, day counts from 1970-01-01 and epoch nanoseconds, and builds date
// arithmetic, differences, rounding and field checks on those conversions. Most operations turn a
// date into a day count, do integer arithmetic, and turn the count back. Ordinary values take a
// 64-bit path, while extreme ones go through 128-bit arithmetic and are clamped, so callers must
// test limits themselves where clamping would hide an overflow. Differences search for the largest
// count that does not surpass the target, using the same predicate for years, months and days. The
// functions keep no state between calls.
constexpr std::array<std::array<int, 13>, 2> k_days_before_month = {{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

// Months 1, 3, 5, 7, 8, 10 and 12.
constexpr unsigned k_long_months = 0x15AA;

// Picks the table row for the year. Entry m, counted from 0, holds the days before that month, and
// the thirteenth entry is the length of the year.
const std::array<int, 13>& days_before(std::int64_t year) { return k_days_before_month[is_iso_leap_year(year) ? 1 : 0]; }

// Day number of January 1 of year y, with 1970 giving 0. The three quotients add the leap days
// passed since 1970. For 2000 this is 365 * 30 + 7 - 0 + 0 = 10957.
Int128 iso_day_from_year(Int128 y) {
    return 365 * (y - 1970) + floor_div(y - 1969, 4) - floor_div(y - 1901, 100) + floor_div(y - 1601, 400);
}

// Years and days that every valid date and every sum of them stays far
// inside: 64-bit arithmetic cannot overflow there, and 128-bit division
// (a library call) is kept for the extremes.
constexpr std::int64_t k_fast_year_bound = std::int64_t{1} << 40;

// Requires a positive divisor. C++ division truncates toward zero, so a negative remainder means
// the quotient is one too high: -1 / 4 gives 0 and is corrected to -1.
std::int64_t floor_div64(std::int64_t a, std::int64_t divisor) {
    std::int64_t q = a / divisor;
    if (a % divisor < 0) --q;
    return q;
}

// The same formula as iso_day_from_year in 64 bits; callers must keep y near the fast bound or
// below. The offset 1969 makes a leap day count from the following January 1: 1973 is the first
// year to include that of 1972, giving 1096.
std::int64_t day_from_year64(std::int64_t y) {
    return 365 * (y - 1970) + floor_div64(y - 1969, 4) - floor_div64(y - 1901, 100) + floor_div64(y - 1601, 400);
}

// The month must be 1 to 12, since it is used as a shift count into the mask.
int days_in_month64(std::int64_t year, int month) {
    if ((k_long_months >> month) & 1) return 31;
    if (month == 2) return is_iso_leap_year(year) ? 29 : 28;
    return 30;
}

// Values beyond 64 bits stick to the nearest end, so their sign and their being out of range
// survive the narrowing.
std::int64_t clamp_to_int64(Int128 value) {
    return static_cast<std::int64_t>(std::clamp<Int128>(value, INT64_MIN, INT64_MAX));
}

// For valid fields the result lies from 0 up to one nanosecond less than a day and orders times as
// a clock does.
Int128 nanoseconds_of_day(IsoTime t) {
    return Int128{t.hour} * k_ns_per_hour + Int128{t.minute} * k_ns_per_minute + Int128{t.second} * k_ns_per_second +
           Int128{t.millisecond} * 1'000'000 + Int128{t.microsecond} * 1'000 + t.nanosecond;
}

// Lexicographic comparison of (y, m, d) with a date, −1, 0 or +1.
int compare_fields(Int128 y, Int128 m, Int128 d, IsoDate target) {
    // The fields need not form a real date: February 31 is compared as written and sorts after
    // February 28. iso_date_surpasses depends on this.
    if (y != target.year) return y < target.year ? -1 : 1;
    if (m != target.month) return m < target.month ? -1 : 1;
    if (d != target.day) return d < target.day ? -1 : 1;
    return 0;
}

// Narrows without checking, so the caller must already have brought the year into 32 bits and the
// month and day into range.
IsoDate iso_make_date(Int128 year, int month, int day) {
    return IsoDate{static_cast<std::int32_t>(year), static_cast<std::int8_t>(month), static_cast<std::int8_t>(day)};
}

// The largest k ≥ 0 with passes(k) false, for a predicate that is false at
// 0 and stays true once it turns true. Starts from an estimate and corrects
// it; a good estimate makes this a step or two.
template <class Passes>
std::int64_t largest_not_passing(std::int64_t estimate, Passes passes) {
    // A negative estimate starts at 0, which is known not to pass. The first loop walks back from
    // an overshoot and the second walks forward, so the predicate must turn true at some point or
    // the search would not end.
    std::int64_t k = std::max<std::int64_t>(estimate, 0);
    while (k > 0 && passes(k)) --k;
    while (!passes(k + 1)) ++k;
    return k;
}

}  // namespace

bool is_iso_leap_year(std::int64_t year) {
    // A zero remainder is zero whatever the dividend's sign.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Month and day may lie outside their usual ranges: month 14 of 2021 is February 2022, month 0 is
// the previous December, and day 0 is the last day of the month before. Results too large for 64
// bits are clamped.
std::int64_t iso_date_to_epoch_days(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year > -k_fast_year_bound && year < k_fast_year_bound && month > -k_fast_year_bound &&
        month < k_fast_year_bound && day > -k_fast_year_bound && day < k_fast_year_bound) {
        const std::int64_t y = year + floor_div64(month - 1, 12);
        // The zero-based month after whole years are taken out, 0 to 11 even for negative input:
        // month 0 gives -1 - (-1 * 12) = 11.
        const int m = static_cast<int>((month - 1) - floor_div64(month - 1, 12) * 12);
        // The table counts days before the month and the day is 1-based, hence the -1: 1970-03-01
        // gives 0 + 59 + 1 - 1 = 59.
        return day_from_year64(y) + days_before(y)[m] + day - 1;
    }
    // Near the ends of the 64-bit range, year times 365 no longer fits 64 bits, so this path
    // widens before any addition.
    const Int128 y = Int128{year} + floor_div(Int128{month} - 1, 12);
    const int m = static_cast<int>(floor_mod(Int128{month} - 1, 12));
    // y is far inside the range where leap years repeat with period 400.
    const std::int64_t leap_year = static_cast<std::int64_t>(floor_mod(y, 400));
    return clamp_to_int64(iso_day_from_year(y) + days_before(leap_year)[m] + day - 1);
}

// Finds the year first, then the month from the day within that year. Counts whose year does not
// fit 32 bits give the last or first representable date instead of failing.
IsoDate epoch_days_to_iso_date(std::int64_t days) {
    if (days > -k_fast_year_bound && days < k_fast_year_bound) {
        // Dividing by the mean Gregorian year length only estimates the year. The two loops then
        // settle on the year whose January 1 is at or before the day and whose successor starts
        // after it.
        std::int64_t y = int64_from_double(std::floor(static_cast<double>(days) / 365.2425)) + 1970;
        while (day_from_year64(y) > days) --y;
        while (day_from_year64(y + 1) <= days) ++y;
        // 2^40 days span about three billion years, more than a 32-bit year holds, so the clamp is
        // needed on this path too.
        if (y > INT32_MAX) return IsoDate{INT32_MAX, 12, 31};
        if (y < INT32_MIN) return IsoDate{INT32_MIN, 1, 1};
        const int d = static_cast<int>(days - day_from_year64(y));
        const std::array<int, 13>& table = days_before(y);
        // Walks back from December to the month containing day d. It stops at the latest on entry
        // 0, which is 0, as d is never negative. Day 59 of 1970 stops at i = 2 and gives March 1.
        int i = 11;
        while (table[i] > d) --i;
        return iso_make_date(y, i + 1, d - table[i] + 1);
    }
    // Beyond 2^40 days the year no longer fits 32 bits.
    return days > 0 ? IsoDate{INT32_MAX, 12, 31} : IsoDate{INT32_MIN, 1, 1};
}

// Reads the fields as UTC. The sum is formed in 128 bits because nanosecond counts of distant
// years exceed 64.
Int128 iso_date_time_to_epoch_ns(const IsoDateTime& dt) {
    const Int128 days = iso_date_to_epoch_days(dt.date);
    const Int128 ms = days * 86'400'000 + Int128{dt.time.hour} * 3'600'000 + Int128{dt.time.minute} * 60'000 +
                      Int128{dt.time.second} * 1'000 + dt.time.millisecond;
    return ms * 1'000'000 + Int128{dt.time.microsecond} * 1'000 + dt.time.nanosecond;
}

// Without an offset the fields are those of UTC; with one, the offset is added first so that the
// split yields local time.
IsoDateTime epoch_ns_to_iso_date_time(Int128 epoch_ns, std::optional<std::int32_t> offset_minutes) {
    const Int128 local = offset_minutes ? saturating_add(epoch_ns, Int128{*offset_minutes} * k_ns_per_minute) : epoch_ns;
    // Flooring keeps the remainder within 0 to one day less a nanosecond for times before 1970. An
    // epoch value of -1 falls on day -1 and becomes 1969-12-31T23:59:59.999999999.
    const Int128 days = floor_div(local, k_ns_per_day);
    const Int128 r = local - days * k_ns_per_day;
    IsoDateTime result;
    result.date = epoch_days_to_iso_date(clamp_to_int64(days));
    result.time.hour = static_cast<std::int8_t>(r / k_ns_per_hour);
    result.time.minute = static_cast<std::int8_t>(r / k_ns_per_minute % 60);
    result.time.second = static_cast<std::int8_t>(r / k_ns_per_second % 60);
    result.time.millisecond = static_cast<std::int16_t>(r / 1'000'000 % 1000);
    result.time.microsecond = static_cast<std::int16_t>(r / 1'000 % 1000);
    result.time.nanosecond = static_cast<std::int16_t>(r % 1000);
    return result;
}

int iso_day_of_week(IsoDate date) {
    // Day 0, 1970-01-01, was a Thursday, so adding 4 gives Monday = 1 through Saturday = 6, with
    // Sunday as 0, which is returned as 7.
    const int r = static_cast<int>(floor_mod(Int128{iso_date_to_epoch_days(date)} + 4, 7));
    return r == 0 ? 7 : r;
}

int iso_day_of_year(IsoDate date) { return days_before(date.year)[date.month - 1] + date.day; }

// An ISO week belongs to the year that holds its Thursday, so the first days of January can fall
// in the previous year's last week and the last days of December in week 1 of the next.
IsoWeek iso_week_of_year(IsoDate date) {
    const int doy = iso_day_of_year(date);
    const int dow = iso_day_of_week(date);
    // doy − dow + 10 ≥ 4, so the division floors.
    const int week = (doy - dow + 10) / 7;
    const std::int64_t year = date.year;
    if (week < 1) {
        const int jan1 = iso_day_of_week(IsoDate{date.year, 1, 1});
        // The previous year has 53 weeks if it began or ended on a Thursday. January 1 on a Friday
        // means it ended on one; on a Saturday after a leap year, it began on one. 2021-01-01 is a
        // Friday, so it lies in week 53 of 2020.
        const bool long_year = jan1 == 5 || (jan1 == 6 && is_iso_leap_year(year - 1));
        return IsoWeek{static_cast<std::uint8_t>(long_year ? 53 : 52), static_cast<std::int32_t>(year - 1)};
    }
    const int days_in_year = is_iso_leap_year(year) ? 366 : 365;
    // Fewer days remain in the year than are needed to reach this week's Thursday. For Monday
    // 2024-12-30, one day remains and three are needed, so the date is in week 1 of 2025.
    if (week == 53 && days_in_year - doy < 4 - dow) return IsoWeek{1, static_cast<std::int32_t>(year + 1)};
    return IsoWeek{static_cast<std::uint8_t>(week), date.year};
}

int iso_days_in_month(std::int32_t year, std::uint8_t month) { return days_in_month64(year, month); }

bool is_valid_iso_date(std::int32_t year, std::int32_t month, std::int32_t day) {
    // The month is tested first because the days-in-month lookup is defined for 1 to 12.
    if (month < 1 || month > 12) return false;
    return day >= 1 && day <= days_in_month64(year, month);
}

int compare_iso_date(IsoDate one, IsoDate two) { return compare_fields(one.year, one.month, one.day, two); }

// Time decides only when the dates are equal. Both values are compared as written, without any
// offset.
int compare_iso_date_time(const IsoDateTime& one, const IsoDateTime& two) {
    if (int c = compare_iso_date(one.date, two.date); c != 0) return c;
    const Int128 a = nanoseconds_of_day(one.time);
    const Int128 b = nanoseconds_of_day(two.time);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool iso_date_time_within_limits(const IsoDateTime& date_time) {
    const std::int64_t days = iso_date_to_epoch_days(date_time.date);
    // Tests the day count cheaply before the exact comparison, whose bounds are both exclusive.
    if (days > k_epoch_days_limit || days < -k_epoch_days_limit) return false;
    const Int128 ns = iso_date_time_to_epoch_ns(date_time);
    return -k_date_time_ns_limit < ns && ns < k_date_time_ns_limit;
}

// The date is judged at noon, so a day whose midnight falls exactly on the excluded lower bound
// still counts as within the limits.
bool iso_date_within_limits(IsoDate date) { return iso_date_time_within_limits(IsoDateTime{date, IsoTime{12}}); }

// Reject answers nothing when a field is out of range. Otherwise the fields are clamped separately
// with no carry, so 25:61 becomes 23:59 and a second of 60 becomes 59.
std::optional<IsoTime> regulate_time(std::int64_t hour, std::int64_t minute, std::int64_t second,
                                     std::int64_t millisecond, std::int64_t microsecond, std::int64_t nanosecond,
                                     Overflow overflow) {
    const std::int64_t maxima[6] = {23, 59, 59, 999, 999, 999};
    std::int64_t fields[6] = {hour, minute, second, millisecond, microsecond, nanosecond};
    for (int i = 0; i < 6; ++i) {
        if (overflow == Overflow::Reject) {
            if (fields[i] < 0 || fields[i] > maxima[i]) return std::nullopt;
        } else {
            fields[i] = std::clamp<std::int64_t>(fields[i], 0, maxima[i]);
        }
    }
    return IsoTime{static_cast<std::int8_t>(fields[0]),   static_cast<std::int8_t>(fields[1]),
                   static_cast<std::int8_t>(fields[2]),   static_cast<std::int16_t>(fields[3]),
                   static_cast<std::int16_t>(fields[4]),  static_cast<std::int16_t>(fields[5])};
}

std::optional<IsoDate> regulate_iso_date(std::int32_t year, std::int32_t month, std::int32_t day, Overflow overflow) {
    if (overflow == Overflow::Reject) {
        if (!is_valid_iso_date(year, month, day)) return std::nullopt;
        return iso_make_date(year, month, day);
    }
    // The month is clamped before the day, whose upper limit depends on it: 2021-02-31 becomes
    // February 28, and month 13 with day 31 becomes December 31.
    const int m = std::clamp<std::int32_t>(month, 1, 12);
    const int d = std::clamp<std::int32_t>(day, 1, days_in_month64(year, m));
    return iso_make_date(year, m, d);
}

IsoDate balance_iso_date(IsoDate date, std::int64_t days) {
    // The sum is formed in 128 bits because days may be any 64-bit value, then clamped to what the
    // conversion back accepts.
    return epoch_days_to_iso_date(clamp_to_int64(Int128{iso_date_to_epoch_days(date)} + days));
}

// Years and months move first, the day is then fitted to the new month, and weeks and days are
// added last. The order matters: 2020-01-31 plus one month and one day is constrained to February
// 29, then becomes March 1. An empty result means overflow, a rejected day or a date outside the
// limits.
std::optional<IsoDate> add_iso_date_duration(IsoDate date, const DateDuration& duration, Overflow overflow) {
    constexpr double k_two_63 = 9223372036854775808.0;
    // Converting a NaN, an infinity or a magnitude beyond 64 bits to an integer would be
    // meaningless, so these are refused first.
    for (double field : {duration.years, duration.months, duration.weeks, duration.days})
        if (!std::isfinite(field) || std::fabs(field) > k_two_63) return std::nullopt;
    // ±2^63 itself saturates; it overflows below either way.
    const std::int64_t years = int64_from_double(duration.years);
    const std::int64_t months = int64_from_double(duration.months);
    const std::int64_t weeks = int64_from_double(duration.weeks);
    const std::int64_t days = int64_from_double(duration.days);

    std::int64_t total_months;
    std::int64_t year;
    if (__builtin_add_overflow(months, std::int64_t{date.month}, &total_months)) return std::nullopt;
    if (__builtin_add_overflow(years, std::int64_t{date.year}, &year)) return std::nullopt;
    // The month total is 1-based, so it is shifted to 0-based for the division. November plus 3
    // months gives 14, and 13 splits into one year and index 1, which is February.
    const Int128 carried_year = Int128{year} + floor_div(Int128{total_months} - 1, 12);
    const int month = static_cast<int>(floor_mod(Int128{total_months} - 1, 12)) + 1;
    // Must come before the narrowing below, which would otherwise wrap to an unrelated year.
    if (carried_year < INT32_MIN || carried_year > INT32_MAX) return std::nullopt;
    const auto y = static_cast<std::int32_t>(carried_year);

    int day = date.day;
    if (overflow == Overflow::Reject) {
        if (!is_valid_iso_date(y, month, day)) return std::nullopt;
    } else {
        day = std::clamp(day, 1, days_in_month64(y, month));
    }

    std::int64_t extra;
    std::int64_t week_days;
    if (__builtin_mul_overflow(weeks, std::int64_t{7}, &week_days)) return std::nullopt;
    if (__builtin_add_overflow(week_days, days, &extra)) return std::nullopt;
    std::int64_t epoch;
    if (__builtin_add_overflow(iso_date_to_epoch_days(y, month, day), extra, &epoch)) return std::nullopt;
    // Bounds the day count before conversion, since epoch_days_to_iso_date clamps silently. The
    // exact limits are then applied to the date itself.
    if (epoch > k_add_epoch_days_limit || epoch < -k_add_epoch_days_limit) return std::nullopt;
    const IsoDate result = epoch_days_to_iso_date(epoch);
    if (!iso_date_within_limits(result)) return std::nullopt;
    return result;
}

// Tells whether base moved by the given years, months and days lies beyond target in the direction
// of sign. Landing exactly on target does not count as surpassing it.
bool iso_date_surpasses(int sign, IsoDate base, IsoDate target, std::int64_t years, std::int64_t months,
                        std::int64_t days) {
    const auto passes = [&](Int128 y, Int128 m, Int128 d) { return sign * compare_fields(y, m, d, target) > 0; };
    const Int128 y0 = Int128{base.year} + years;
    // The day is compared unclamped. From 2020-02-29 one year on is taken as 2021-02-29, which
    // passes 2021-02-28, so that span is not yet a full year.
    if (passes(y0, base.month, base.day)) return true;
    if (months == 0 && days == 0) return false;
    const Int128 month_index = Int128{base.month} + months - 1;
    const Int128 y1 = y0 + floor_div(month_index, 12);
    const int m1 = static_cast<int>(floor_mod(month_index, 12)) + 1;
    const bool r = passes(y1, m1, base.day);
    // Once the month step has passed the target, days in the same direction can only lead further
    // away.
    if (days == 0 || r) return r;
    // Far outside the 64-bit years the comparison of years alone decides.
    if (y1 > INT64_MAX / 1024 || y1 < INT64_MIN / 1024) return sign * (y1 > target.year ? 1 : -1) > 0;
    const auto year1 = static_cast<std::int64_t>(y1);
    // Days are counted from a real date, so the day is clamped here, unlike in the year and month
    // tests above.
    const int day1 = std::clamp<int>(base.day, 1, days_in_month64(year1, m1));
    const Int128 epoch = Int128{iso_date_to_epoch_days(year1, m1, day1)} + days;
    const std::int64_t target_epoch = iso_date_to_epoch_days(target);
    return sign * (epoch > target_epoch ? 1 : (epoch < target_epoch ? -1 : 0)) > 0;
}

// The non-zero fields of the result share the sign of the direction from one to two. From
// 2021-01-31 to 2021-03-01 by months, the estimate 2 passes as March 31 and drops to 1; counting
// from the clamped February 28 leaves 1 day, so the answer is one month and one day.
DateDuration difference_iso_date(IsoDate one, IsoDate two, TemporalUnit largest) {
    const int order = compare_iso_date(one, two);
    if (order == 0) return DateDuration{};
    // The comparison is negative when one comes first, so the sign is +1 when two is later.
    const int sign = -order;

    if (largest == TemporalUnit::Year || largest == TemporalUnit::Month) {
        // Each count is the largest whose move does not pass two; the moves
        // are monotone in the count, so an estimate corrected in both
        // directions gives exactly the count a one-at-a-time search finds.
        std::int64_t years = 0;
        if (largest == TemporalUnit::Year) {
            // The plain year difference can be one too high: 2020-12-31 to 2021-01-01 estimates 1
            // and is corrected to 0.
            const std::int64_t estimate = sign * (std::int64_t{two.year} - one.year);
            years = sign * largest_not_passing(
                               estimate, [&](std::int64_t k) { return iso_date_surpasses(sign, one, two, sign * k, 0, 0); });
        }
        const std::int64_t y0 = one.year + years;
        const std::int64_t month_estimate = sign * ((two.year - y0) * 12 + (two.month - one.month));
        const std::int64_t months = sign * largest_not_passing(month_estimate, [&](std::int64_t k) {
                                        return iso_date_surpasses(sign, one, two, years, sign * k, 0);
                                    });
        // Repeats the month step of iso_date_surpasses, including its clamped day, so that the day
        // estimate starts from the same date the predicate uses.
        const std::int64_t month_index = one.month + months - 1;
        const std::int64_t carry = floor_div64(month_index, 12);
        const std::int64_t y1 = y0 + carry;
        const int m1 = static_cast<int>(month_index - carry * 12) + 1;
        const int day1 = std::clamp<int>(one.day, 1, days_in_month64(y1, m1));
        const std::int64_t day_estimate = sign * (iso_date_to_epoch_days(two) - iso_date_to_epoch_days(y1, m1, day1));
        const std::int64_t days = sign * largest_not_passing(day_estimate, [&](std::int64_t k) {
                                      return iso_date_surpasses(sign, one, two, years, months, sign * k);
                                  });
        return DateDuration{static_cast<double>(years), static_cast<double>(months), 0, static_cast<double>(days)};
    }

    // Quotient and remainder both truncate toward zero and so agree in sign: -10 days are -1 week
    // and -3 days.
    const std::int64_t days = iso_date_to_epoch_days(two) - iso_date_to_epoch_days(one);
    if (largest == TemporalUnit::Week)
        return DateDuration{0, 0, static_cast<double>(days / 7), static_cast<double>(days % 7)};
    return DateDuration{0, 0, 0, static_cast<double>(days)};
}

InternalDuration difference_iso_date_time(const IsoDateTime& one, const IsoDateTime& two, TemporalUnit largest) {
    Int128 time = nanoseconds_of_day(two.time) - nanoseconds_of_day(one.time);
    const int time_sign = sign_of(time);
    const int date_sign = compare_iso_date(one.date, two.date);
    IsoDate adjusted = two.date;
    // date_sign is positive when one has the later date, so equal signs mean that time and date
    // point in opposite directions. One day is then moved into the time. From January 1 20:00 to
    // January 3 08:00, -12 hours over two days becomes +12 hours over one.
    if (time != 0 && time_sign == date_sign) {
        adjusted = balance_iso_date(adjusted, time_sign);
        time -= Int128{time_sign} * k_ns_per_day;
    }
    // The date part is never measured in a unit smaller than a day, even when largest is a time
    // unit.
    const TemporalUnit date_largest = larger_unit(TemporalUnit::Day, largest);
    InternalDuration result{difference_iso_date(one.date, adjusted, date_largest), time};
    // When the caller wants time units, days are folded in at 24 hours each, so one day and 12
    // hours become 36 hours.
    if (is_time_unit(largest)) {
        result.time += int128_from_double(result.date.days) * k_ns_per_day;
        result.date.days = 0;
    }
    return result;
}

// Carries from the smallest field upward, since each step needs the carry of the one below.
// Flooring makes negative fields borrow: a lone nanosecond of -1 becomes 23:59:59.999999999 with a
// day count of -1.
BalancedTime balance_time(Int128 hour, Int128 minute, Int128 second, Int128 millisecond, Int128 microsecond,
                          Int128 nanosecond) {
    microsecond += floor_div(nanosecond, 1000);
    nanosecond = floor_mod(nanosecond, 1000);
    millisecond += floor_div(microsecond, 1000);
    microsecond = floor_mod(microsecond, 1000);
    second += floor_div(millisecond, 1000);
    millisecond = floor_mod(millisecond, 1000);
    minute += floor_div(second, 60);
    second = floor_mod(second, 60);
    hour += floor_div(minute, 60);
    minute = floor_mod(minute, 60);
    const Int128 days = floor_div(hour, 24);
    hour = floor_mod(hour, 24);
    return BalancedTime{clamp_to_int64(days),
                        IsoTime{static_cast<std::int8_t>(hour), static_cast<std::int8_t>(minute),
                                static_cast<std::int8_t>(second), static_cast<std::int16_t>(millisecond),
                                static_cast<std::int16_t>(microsecond), static_cast<std::int16_t>(nanosecond)}};
}

// Only the part of the time from the unit downward is rounded; larger fields are kept and receive
// any carry. Rounding 10:37:30 to 15 minutes takes 37.5 minutes, or 2.5 increments; with halves
// rounded up that is 3, giving 10:45.
BalancedTime round_time(IsoTime time, std::int64_t increment, TemporalUnit unit, RoundingMode mode) {
    const Int128 h = time.hour, mi = time.minute, s = time.second, ms = time.millisecond, us = time.microsecond,
                 ns = time.nanosecond;
    Int128 quantity;
    switch (unit) {
    // Days and hours are both measured from midnight, as no larger field of the time remains to be
    // kept.
    case TemporalUnit::Day:
    case TemporalUnit::Hour: quantity = (((((h * 60 + mi) * 60 + s) * 1000 + ms) * 1000 + us) * 1000) + ns; break;
    case TemporalUnit::Minute: quantity = ((((mi * 60 + s) * 1000 + ms) * 1000 + us) * 1000) + ns; break;
    case TemporalUnit::Second: quantity = (((s * 1000 + ms) * 1000 + us) * 1000) + ns; break;
    case TemporalUnit::Millisecond: quantity = (ms * 1000 + us) * 1000 + ns; break;
    case TemporalUnit::Microsecond: quantity = us * 1000 + ns; break;
    default: quantity = ns; break;
    }
    const Int128 length = unit_length_ns(is_calendar_unit(unit) ? TemporalUnit::Nanosecond : unit);
    // increment ≤ 2^63 and length < 2^47: the divisor fits.
    const Uint128 divisor = static_cast<Uint128>(std::max<std::int64_t>(increment, 1)) * static_cast<Uint128>(length);
    const RoundingDirection direction =
        rounding_direction(mode, quantity < 0 ? ValueSign::Negative : ValueSign::NonNegative);
    // The time of day is non-negative, so the rounded value is too.
    const Uint128 rounded = round_magnitude(abs128(quantity), divisor, direction) * divisor;
    // The rounded value is a multiple of the unit length, so this division is exact.
    const Int128 result = static_cast<Int128>(rounded / static_cast<Uint128>(length));
    // The rounded field may equal its limit, so balancing is still needed: 23:59:30 rounded up to
    // the minute yields minute 60, which carries to hour 24 and then to one day.
    switch (unit) {
    case TemporalUnit::Day: return BalancedTime{clamp_to_int64(result), IsoTime{}};
    case TemporalUnit::Hour: return balance_time(result, 0, 0, 0, 0, 0);
    case TemporalUnit::Minute: return balance_time(h, result, 0, 0, 0, 0);
    case TemporalUnit::Second: return balance_time(h, mi, result, 0, 0, 0);
    case TemporalUnit::Millisecond: return balance_time(h, mi, s, result, 0, 0);
    case TemporalUnit::Microsecond: return balance_time(h, mi, s, ms, result, 0);
    default: return balance_time(h, mi, s, ms, us, result);
    }
}

// A carry past midnight moves the date: 2021-12-31T23:59:59.6 rounded to the nearest second
// becomes 2022-01-01T00:00:00.
IsoDateTime round_iso_date_time(const IsoDateTime& date_time, std::int64_t increment, TemporalUnit unit,
                                RoundingMode mode) {
    const BalancedTime rounded = round_time(date_time.time, increment, unit, mode);
    return IsoDateTime{balance_iso_date(date_time.date, rounded.days), rounded.time};
}

// The quotient truncates, so the whole units and the fraction share a sign: -90 minutes in hours
// is -1 and -0.5, giving -1.5.
double total_time_duration(Int128 ns, TemporalUnit unit) {
    const Int128 length = unit_length_ns(is_calendar_unit(unit) ? TemporalUnit::Nanosecond : unit);
    const Int128 q = ns / length;
    const Int128 r = ns - q * length;
    return int128_to_double(q) + int128_to_double(r) / int128_to_double(length);
}

// Accepts M and two digits, optionally followed by L, and answers a default MonthCode for anything
// else. Whether a calendar has that month is not judged here, so M13 parses.
MonthCode parse_month_code(std::string_view text) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first so that the character reads stay in bounds.
    if ((text.size() != 3 && text.size() != 4) || text[0] != 'M' || !is_digit(text[1]) || !is_digit(text[2]))
        return MonthCode{};
    if (text.size() == 4 && text[3] != 'L') return MonthCode{};
    const auto month = static_cast<std::uint8_t>((text[1] - '0') * 10 + (text[2] - '0'));
    // The leap form returns before the zero test, so M00L is accepted while M00 is not.
    if (text.size() == 4) return MonthCode{month, MonthCodeKind::Leap};
    if (month == 0) return MonthCode{};
    return MonthCode{month, MonthCodeKind::Normal};
}

// Folds ASCII letters by hand, so the result does not depend on the locale, and the length test
// keeps the indexing in bounds.
bool is_iso8601_calendar_id(std::string_view text) {
    constexpr std::string_view k_id = "iso8601";
    if (text.size() != k_id.size()) return false;
    for (std::size_t i = 0; i < k_id.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != k_id[i]) return false;
    }
    return true;
}

}  // namespace js
