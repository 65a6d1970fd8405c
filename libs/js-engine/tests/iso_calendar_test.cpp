/*
 * Pins down ISO calendar arithmetic with hand-worked tables: day and nanosecond counts, weeks,
 * range limits, clamping, adding and subtracting dates, rounding times and parsing month codes.
 * The tests share no state; they build their values through two small factories, and the longer
 * tables trace each row so that a failure shows its input. Date differences are checked twice,
 * first against fixed rows and then on random pairs against a slow reference that counts one step
 * at a time with iso_date_surpasses. The PrintTo overloads live beside the types, because
 * GoogleTest finds them by argument-dependent lookup.
 */
#include "temporal/iso_calendar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace js {

// Readable failures: 2024-01-31, 12:34:56.789000000.
void PrintTo(const IsoDate& d, std::ostream* os) {
    *os << d.year << '-' << int{d.month} << '-' << int{d.day};
}
// int{...} widens the small fields before they are streamed: an 8-bit integer would be written as
// a character, so hour 10 would come out as a line feed.
void PrintTo(const IsoTime& t, std::ostream* os) {
    *os << int{t.hour} << ':' << int{t.minute} << ':' << int{t.second} << '.' << t.millisecond << '.'
        << t.microsecond << '.' << t.nanosecond;
}
// Each field keeps its own sign, so the duration {0, -1, 0, -1} prints as 0Y -1M 0W -1D.
void PrintTo(const DateDuration& d, std::ostream* os) {
    *os << d.years << "Y " << d.months << "M " << d.weeks << "W " << d.days << "D";
}

namespace {

// Nothing is validated here, which lets the tests build dates just outside the allowed range. The
// casts narrow silently, so month and day must fit in 8 bits.
IsoDate date(std::int32_t y, int m, int d) { return IsoDate{y, static_cast<std::int8_t>(m), static_cast<std::int8_t>(d)}; }
// The sub-second arguments are three separate fields, not one running total: 789, 12, 345 means
// .789012345 of a second.
IsoTime time_of(int h, int mi, int s = 0, int ms = 0, int us = 0, int ns = 0) {
    return IsoTime{static_cast<std::int8_t>(h),  static_cast<std::int8_t>(mi), static_cast<std::int8_t>(s),
                   static_cast<std::int16_t>(ms), static_cast<std::int16_t>(us), static_cast<std::int16_t>(ns)};
}

// Covers both directions of the conversion, with day 0 at 1970-01-01, and then the extremes where
// plain 64-bit arithmetic would overflow.
TEST(IsoCalendar, EpochDays) {
    struct Row {
        std::int64_t y, m, d, days;
    };
    // The two dates 100,000,000 days from the epoch are the ends of the range in whole days. A
    // month outside 1 to 12 carries into the neighbouring year instead of being refused, which
    // month arithmetic can build on.
    const Row rows[] = {
        {1970, 1, 1, 0},
        {1969, 12, 31, -1},
        {-271821, 4, 20, -100'000'000},
        {275760, 9, 13, 100'000'000},
        {2024, 13, 1, 20089},  // the same day as 2025-01-01
        {2025, 1, 1, 20089},
        {2025, 0, 1, 20058},   // 2024-12-01
        {2000, 3, 1, 11017},
        {0, 1, 1, -719528},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.y) + "-" + std::to_string(row.m) + "-" + std::to_string(row.d));
        EXPECT_EQ(iso_date_to_epoch_days(row.y, row.m, row.d), row.days);
    }
    EXPECT_EQ(epoch_days_to_iso_date(-719528), date(0, 1, 1));
    EXPECT_EQ(epoch_days_to_iso_date(-1), date(1969, 12, 31));
    // One day below -100,000,000 must convert exactly and not clamp, because the Limits test
    // accepts this same date.
    EXPECT_EQ(epoch_days_to_iso_date(-100'000'001), date(-271821, 4, 19));
    EXPECT_EQ(epoch_days_to_iso_date(100'000'000), date(275760, 9, 13));
    // Day 11016 is the leap day and 11017 in the table above is March 1, so together they show
    // that 2000, a century divisible by 400, is a leap year.
    EXPECT_EQ(epoch_days_to_iso_date(11016), date(2000, 2, 29));
    // Far outside any valid date: clamped to the 32-bit years, no overflow.
    EXPECT_EQ(epoch_days_to_iso_date(INT64_MAX), date(INT32_MAX, 12, 31));
    EXPECT_EQ(epoch_days_to_iso_date(INT64_MIN), date(INT32_MIN, 1, 1));
    // 800 billion days is about 2.19 billion years, a little past INT32_MAX (2,147,483,647). The
    // clamp therefore has to look at the resulting year and not just at the ends of the 64-bit day
    // count.
    EXPECT_EQ(epoch_days_to_iso_date(800'000'000'000), date(INT32_MAX, 12, 31));
    // Towards days the result saturates at the 64-bit ends, so a huge input keeps its sign instead
    // of wrapping round.
    EXPECT_EQ(iso_date_to_epoch_days(INT64_MAX, INT64_MAX, INT64_MAX), INT64_MAX);
    EXPECT_EQ(iso_date_to_epoch_days(INT64_MIN, INT64_MIN, INT64_MIN), INT64_MIN);
    // January of year 2^45 and month 13 of the year before are the same day. The count is about
    // 1.3 × 10^16 days, which fits in 64 bits, so this exercises the month carry far beyond 32-bit
    // years.
    EXPECT_EQ(iso_date_to_epoch_days(std::int64_t{1} << 45, 1, 1), iso_date_to_epoch_days((std::int64_t{1} << 45) - 1, 13, 1));
}

// Round trips over the whole Temporal range in strides that visit every
// position in the 400-year cycle, plus every day of a few leap boundaries.
TEST(IsoCalendar, EpochDaysRoundTrip) {
    // 997 is prime and does not divide 146,097, the days in 400 years. The loop takes about
    // 200,600 steps, more than one full cycle of 146,097, so each position in the cycle is
    // reached. One extra day is included at both ends.
    for (std::int64_t t = -100'000'001; t <= 100'000'001; t += 997) {
        const IsoDate d = epoch_days_to_iso_date(t);
        ASSERT_TRUE(is_valid_iso_date(d.year, d.month, d.day)) << t;
        // ASSERT stops at the first wrong day; a systematic error would otherwise report hundreds
        // of thousands of failures.
        ASSERT_EQ(iso_date_to_epoch_days(d), t);
    }
    // Two cycles before the epoch is 1170-01-01 and one cycle after it is 2370-01-01, so the walk
    // crosses leap centuries such as 1600 and 2000 as well as common ones such as 1900.
    IsoDate previous = epoch_days_to_iso_date(-146097 * 2);
    for (std::int64_t t = -146097 * 2 + 1; t <= 146097; ++t) {
        const IsoDate d = epoch_days_to_iso_date(t);
        // Consecutive days: the next day of the month or the first of the next.
        const bool next_day = d.year == previous.year && d.month == previous.month && d.day == previous.day + 1;
        // iso_days_in_month decides where a month must end. 1900-02-28 has to be followed by March
        // 1, while 2000-02-28 has to be followed by the 29th. A repeated or skipped day satisfies
        // neither condition.
        const bool next_month = d.day == 1 && previous.day == iso_days_in_month(previous.year, previous.month) &&
                                ((d.year == previous.year && d.month == previous.month + 1) ||
                                 (d.year == previous.year + 1 && d.month == 1 && previous.month == 12));
        ASSERT_TRUE(next_day || next_month) << t;
        previous = d;
    }
}

// Weekdays run from Monday as 1 to Sunday as 7, and the epoch was a Thursday.
TEST(IsoCalendar, WeekdayAndWeek) {
    EXPECT_EQ(iso_day_of_week(date(1970, 1, 1)), 4);
    EXPECT_EQ(iso_day_of_week(date(2024, 1, 1)), 1);
    EXPECT_EQ(iso_day_of_week(date(2023, 1, 1)), 7);
    // A negative day count needs a floored remainder. Day -100,000,001 plus 3 is -99,999,998, an
    // exact multiple of 7, which gives Monday; day 0 plus 3 leaves 3, which gives Thursday.
    EXPECT_EQ(iso_day_of_week(date(-271821, 4, 19)), 1);
    EXPECT_EQ(iso_day_of_year(date(2024, 12, 31)), 366);
    // 31 days of January, 28 of February and 1 of March make 60.
    EXPECT_EQ(iso_day_of_year(date(2023, 3, 1)), 60);
    struct Row {
        IsoDate date;
        int week;
        std::int32_t year;
    };
    // An ISO week belongs to the year that holds its Thursday, so the week year can differ from
    // the calendar year either way. 2021-01-01 is a Friday whose Thursday is 2020-12-31, hence
    // week 53 of 2020; 2024-12-30 is a Monday whose Thursday is 2025-01-02, hence week 1 of 2025.
    const Row rows[] = {
        {date(2021, 1, 1), 53, 2020}, {date(2024, 12, 30), 1, 2025}, {date(2026, 1, 1), 1, 2026},
        {date(2027, 1, 1), 53, 2026}, {date(2022, 1, 1), 52, 2021},  {date(2020, 12, 31), 53, 2020},
        {date(2024, 6, 15), 24, 2024}, {date(2016, 1, 2), 53, 2015}, {date(2005, 1, 1), 53, 2004},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.date));
        // The extra parentheses keep the preprocessor from splitting the braced value into two
        // macro arguments at its comma.
        EXPECT_EQ(iso_week_of_year(row.date), (IsoWeek{static_cast<std::uint8_t>(row.week), row.year}));
    }
}

TEST(IsoCalendar, MonthLengthsAndValidity) {
    EXPECT_EQ(iso_days_in_month(2000, 2), 29);
    EXPECT_EQ(iso_days_in_month(1900, 2), 28);
    // Year 0 exists and is divisible by 400. The leap rule carries on unchanged below it, so -100
    // is a common year while -4 and -400 are leap years; the remainder tests have to hold for
    // negative years.
    EXPECT_EQ(iso_days_in_month(0, 2), 29);
    EXPECT_EQ(iso_days_in_month(-100, 2), 28);
    EXPECT_EQ(iso_days_in_month(-4, 2), 29);
    EXPECT_EQ(iso_days_in_month(-400, 2), 29);
    EXPECT_EQ(iso_days_in_month(2023, 4), 30);
    EXPECT_EQ(iso_days_in_month(2023, 8), 31);
    EXPECT_TRUE(is_valid_iso_date(2024, 2, 29));
    // The refusals cover a leap day in a common year, then a month and a day just outside their
    // ranges.
    EXPECT_FALSE(is_valid_iso_date(2023, 2, 29));
    EXPECT_FALSE(is_valid_iso_date(2023, 0, 1));
    EXPECT_FALSE(is_valid_iso_date(2023, 13, 1));
    EXPECT_FALSE(is_valid_iso_date(2023, 1, 0));
}

// Date-times must lie strictly within 100,000,001 days of the epoch. Midnight on -271821-04-19 is
// exactly that far away and is refused, while one nanosecond later is accepted; the upper end
// closes at midnight on 275760-09-14.
TEST(IsoCalendar, Limits) {
    struct Row {
        IsoDateTime dt;
        bool inside;
    };
    const Row rows[] = {
        {{date(-271821, 4, 19), time_of(0, 0)}, false},
        {{date(-271821, 4, 19), time_of(0, 0, 0, 0, 0, 1)}, true},
        {{date(275760, 9, 13), time_of(23, 59, 59, 999, 999, 999)}, true},
        {{date(275760, 9, 14), time_of(0, 0)}, false},
        {{date(-271821, 4, 18), time_of(23, 0)}, false},
        {{date(1970, 1, 1), time_of(0, 0)}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.dt.date) + " " + ::testing::PrintToString(row.dt.time));
        EXPECT_EQ(iso_date_time_within_limits(row.dt), row.inside);
    }
    // The check for a bare date accepts -271821-04-19 although its midnight is refused above. A
    // date that passes here can still fail once a time is attached.
    EXPECT_TRUE(iso_date_within_limits(date(-271821, 4, 19)));
    EXPECT_FALSE(iso_date_within_limits(date(-271821, 4, 18)));
    EXPECT_TRUE(iso_date_within_limits(date(275760, 9, 13)));
    EXPECT_FALSE(iso_date_within_limits(date(275760, 9, 14)));
}

TEST(IsoCalendar, EpochNanoseconds) {
    const IsoDateTime dt{date(2024, 3, 10), time_of(12, 34, 56, 789, 12, 345)};
    const Int128 ns = iso_date_time_to_epoch_ns(dt);
    // 2024-03-10 is day 19,792, which is 1,710,028,800 seconds, and 12:34:56 adds 45,296. The
    // three sub-second fields supply the last nine digits.
    EXPECT_EQ(int128_to_string(ns), "1710074096789012345");
    EXPECT_EQ(epoch_ns_to_utc_date_time(ns), dt);
    // −1 ns is the last nanosecond of 1969.
    EXPECT_EQ(epoch_ns_to_utc_date_time(-1),
              (IsoDateTime{date(1969, 12, 31), time_of(23, 59, 59, 999, 999, 999)}));
    // +05:30 and −08:00 wall clocks of the epoch.
    EXPECT_EQ(epoch_ns_to_iso_date_time(0, 330), (IsoDateTime{date(1970, 1, 1), time_of(5, 30)}));
    // The offset is in minutes and is added to the instant: -480 moves midnight back eight hours,
    // into the previous day.
    EXPECT_EQ(epoch_ns_to_iso_date_time(0, -480), (IsoDateTime{date(1969, 12, 31), time_of(16, 0)}));
    // 100,000,000 days is 8.64 × 10^21 nanoseconds, beyond the 64-bit range, which is why these
    // counts are Int128.
    EXPECT_EQ(epoch_ns_to_utc_date_time(-k_epoch_ns_limit), (IsoDateTime{date(-271821, 4, 20), time_of(0, 0)}));
    EXPECT_EQ(epoch_ns_to_utc_date_time(k_epoch_ns_limit), (IsoDateTime{date(275760, 9, 13), time_of(0, 0)}));
}

// Constrain clamps and Reject answers with an empty optional.
TEST(IsoCalendar, Regulate) {
    // Each field is clamped by itself and nothing carries: 24:60:60 becomes 23:59:59 on the same
    // day, not a time on a later one.
    EXPECT_EQ(regulate_time(24, 60, 60, 1000, 1000, 1000, Overflow::Constrain), time_of(23, 59, 59, 999, 999, 999));
    EXPECT_EQ(regulate_time(-1, -5, 3, -1, 7, 8, Overflow::Constrain), time_of(0, 0, 3, 0, 7, 8));
    EXPECT_FALSE(regulate_time(24, 0, 0, 0, 0, 0, Overflow::Reject).has_value());
    EXPECT_FALSE(regulate_time(0, 0, 0, 0, 0, -1, Overflow::Reject).has_value());
    EXPECT_EQ(regulate_time(23, 59, 59, 999, 999, 999, Overflow::Reject), time_of(23, 59, 59, 999, 999, 999));
    EXPECT_EQ(regulate_iso_date(2023, 2, 31, Overflow::Constrain), date(2023, 2, 28));
    EXPECT_EQ(regulate_iso_date(2023, 13, 0, Overflow::Constrain), date(2023, 12, 1));
    // The month is settled before the day, because it decides how long the month is: month -3
    // becomes 1, and day 40 is then cut to January's 31.
    EXPECT_EQ(regulate_iso_date(2023, -3, 40, Overflow::Constrain), date(2023, 1, 31));
    EXPECT_FALSE(regulate_iso_date(2023, 2, 29, Overflow::Reject).has_value());
    EXPECT_EQ(regulate_iso_date(2024, 2, 29, Overflow::Reject), date(2024, 2, 29));
}

// Years and months are added first, the day is then fitted to the month reached, and weeks and
// days come last as a plain day count. From 2024-01-31, one month, one week and one day goes to
// February 29 and then eight days on, to March 8.
TEST(IsoCalendar, AddDateDuration) {
    struct Row {
        const char* name;
        IsoDate start;
        DateDuration duration;
        Overflow overflow;
        // Empty both for a rejected day and for a result outside the range; the caller is not told
        // which.
        std::optional<IsoDate> expected;
    };
    const double k_nan = std::numeric_limits<double>::quiet_NaN();
    const double k_inf = std::numeric_limits<double>::infinity();
    // The huge rows guard the step from double to integer, which is undefined in C++ when the
    // value does not fit, as with NaN, infinity or 2^63. 2e18 weeks does fit in 64 bits, but seven
    // times that does not, so the multiplication needs its own check.
    const Row rows[] = {
        {"month into leap February", date(2024, 1, 31), {0, 1, 0, 0}, Overflow::Constrain, date(2024, 2, 29)},
        {"month into leap February rejected", date(2024, 1, 31), {0, 1, 0, 0}, Overflow::Reject, std::nullopt},
        {"year from leap day", date(2024, 2, 29), {1, 0, 0, 0}, Overflow::Constrain, date(2025, 2, 28)},
        {"months carry into years", date(2024, 11, 15), {0, 14, 0, 0}, Overflow::Reject, date(2026, 1, 15)},
        {"negative months", date(2024, 3, 31), {0, -1, 0, 0}, Overflow::Constrain, date(2024, 2, 29)},
        {"negative months carry", date(2024, 1, 10), {0, -13, 0, 0}, Overflow::Constrain, date(2022, 12, 10)},
        {"weeks and days after the months", date(2024, 1, 31), {0, 1, 1, 1}, Overflow::Constrain, date(2024, 3, 8)},
        {"10^16 days", date(2024, 1, 1), {0, 0, 0, 1e16}, Overflow::Constrain, std::nullopt},
        {"2^63 days", date(2024, 1, 1), {0, 0, 0, 9223372036854775808.0}, Overflow::Constrain, std::nullopt},
        {"beyond 2^63 years", date(2024, 1, 1), {1e19, 0, 0, 0}, Overflow::Constrain, std::nullopt},
        {"NaN weeks", date(2024, 1, 1), {0, 0, k_nan, 0}, Overflow::Constrain, std::nullopt},
        {"infinite months", date(2024, 1, 1), {0, -k_inf, 0, 0}, Overflow::Constrain, std::nullopt},
        {"weeks overflow", date(2024, 1, 1), {0, 0, 2e18, 0}, Overflow::Constrain, std::nullopt},
        {"last valid date", date(275760, 9, 12), {0, 0, 0, 1}, Overflow::Constrain, date(275760, 9, 13)},
        {"past the last date", date(275760, 9, 13), {0, 0, 0, 1}, Overflow::Constrain, std::nullopt},
        {"first valid date", date(-271821, 4, 20), {0, 0, 0, -1}, Overflow::Constrain, date(-271821, 4, 19)},
        {"before the first date", date(-271821, 4, 19), {0, 0, 0, -1}, Overflow::Constrain, std::nullopt},
        {"year beyond 32 bits", date(2024, 1, 1), {3e9, 0, 0, 0}, Overflow::Constrain, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(add_iso_date_duration(row.start, row.duration, row.overflow), row.expected);
    }
}

// Asks whether the first date plus the years, months and days lands beyond the second in the
// direction of the sign. Landing exactly on it is not beyond.
TEST(IsoCalendar, Surpasses) {
    EXPECT_TRUE(iso_date_surpasses(1, date(2024, 1, 31), date(2024, 2, 28), 0, 1, 0));   // Feb 31 passes Feb 28
    EXPECT_FALSE(iso_date_surpasses(1, date(2024, 1, 31), date(2024, 3, 1), 0, 1, 0));
    EXPECT_FALSE(iso_date_surpasses(1, date(2024, 1, 31), date(2024, 3, 1), 0, 1, 1));   // Feb 29 + 1 = Mar 1
    EXPECT_TRUE(iso_date_surpasses(1, date(2024, 1, 31), date(2024, 3, 1), 0, 1, 2));
    EXPECT_TRUE(iso_date_surpasses(-1, date(2024, 3, 1), date(2024, 1, 31), 0, -2, 0));
    // Going backwards, March 1 less a month is February 1, and less a day is January 31: reached,
    // not passed. Two months back gives January 1, which is past it.
    EXPECT_FALSE(iso_date_surpasses(-1, date(2024, 3, 1), date(2024, 1, 31), 0, -1, -1));
}

TEST(IsoCalendar, DifferenceDates) {
    struct Row {
        IsoDate one;
        IsoDate two;
        TemporalUnit largest;
        DateDuration expected;
    };
    // The largest unit takes the highest count that does not pass the target, and smaller units
    // fill the rest. From 2024-02-29, a year would reach day 29 of February 2025, past the 28th,
    // so the answer is 11 months to January 29 and 30 days. Swapping the dates does not merely
    // negate the result, since days are counted from another month: 29 days one way, 30 the other.
    const Row rows[] = {
        {date(2024, 1, 31), date(2024, 3, 1), TemporalUnit::Month, {0, 1, 0, 1}},
        {date(2024, 1, 31), date(2024, 3, 1), TemporalUnit::Week, {0, 0, 4, 2}},
        {date(2024, 3, 1), date(2024, 1, 31), TemporalUnit::Month, {0, -1, 0, -1}},
        {date(2024, 3, 1), date(2024, 1, 31), TemporalUnit::Week, {0, 0, -4, -2}},
        {date(2024, 1, 31), date(2024, 3, 1), TemporalUnit::Day, {0, 0, 0, 30}},
        {date(2024, 2, 29), date(2025, 2, 28), TemporalUnit::Year, {0, 11, 0, 30}},
        {date(2024, 2, 29), date(2028, 2, 29), TemporalUnit::Year, {4, 0, 0, 0}},
        {date(2020, 5, 15), date(2024, 5, 14), TemporalUnit::Year, {3, 11, 0, 29}},
        {date(2024, 5, 14), date(2020, 5, 15), TemporalUnit::Year, {-3, -11, 0, -30}},
        {date(2024, 1, 1), date(2024, 1, 1), TemporalUnit::Year, {0, 0, 0, 0}},
        // The whole range in months, answered at once.
        {date(-271821, 4, 19), date(275760, 9, 13), TemporalUnit::Month, {0, 6570976, 0, 25}},
        {date(275760, 9, 13), date(-271821, 4, 19), TemporalUnit::Month, {0, -6570976, 0, -24}},
        {date(-271821, 4, 19), date(275760, 9, 13), TemporalUnit::Year, {547581, 4, 0, 25}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.one) + " to " + ::testing::PrintToString(row.two) + " in " +
                     std::string(temporal_unit_name(row.largest)));
        EXPECT_EQ(difference_iso_date(row.one, row.two, row.largest), row.expected);
    }
}

// The counts as the definition finds them, one step at a time.
DateDuration stepwise_difference(IsoDate one, IsoDate two, TemporalUnit largest) {
    // The negated comparison doubles as the step, +1 when the second date is later, so
    // compare_iso_date has to answer exactly -1, 0 or 1.
    const int order = compare_iso_date(one, two);
    if (order == 0) return {};
    const int sign = -order;
    std::int64_t years = 0;
    // The count is stored only after its step was found not to pass, so it stays 0 when even the
    // first step goes too far.
    if (largest == TemporalUnit::Year)
        for (std::int64_t c = sign; !iso_date_surpasses(sign, one, two, c, 0, 0); c += sign) years = c;
    std::int64_t months = 0;
    // Months are counted on top of the years already fixed, and days on top of both.
    for (std::int64_t c = sign; !iso_date_surpasses(sign, one, two, years, c, 0); c += sign) months = c;
    std::int64_t days = 0;
    for (std::int64_t c = sign; !iso_date_surpasses(sign, one, two, years, months, c); c += sign) days = c;
    // Weeks stay zero and months are counted whatever the unit, so this reference fits only Year
    // and Month as the largest unit.
    return DateDuration{static_cast<double>(years), static_cast<double>(months), 0, static_cast<double>(days)};
}

TEST(IsoCalendar, DifferenceMatchesStepwiseCounting) {
    // The fixed seed repeats the same pairs on each run with a given standard library.
    std::mt19937_64 rng(49);
    const auto random_date = [&](std::int32_t low, std::int32_t high) {
        const auto y = static_cast<std::int32_t>(std::uniform_int_distribution<std::int32_t>(low, high)(rng));
        const int m = std::uniform_int_distribution<int>(1, 12)(rng);
        // Month ends are where the constrained day and the carry matter.
        const int length = iso_days_in_month(y, static_cast<std::uint8_t>(m));
        // One time in four the day is one of the last three of its month, otherwise it is uniform.
        const int d = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                          ? length - std::uniform_int_distribution<int>(0, 2)(rng)
                          : std::uniform_int_distribution<int>(1, length)(rng);
        return date(y, m, d);
    };
    for (int i = 0; i < 3000; ++i) {
        const IsoDate one = random_date(1990, 2030);
        // Each tenth pair may lie centuries apart. Those have an even index and so use Year, which
        // keeps the reference to some thousands of steps instead of tens of thousands of months.
        const IsoDate two = i % 10 == 0 ? random_date(-400, 2400) : random_date(1990, 2030);
        const TemporalUnit largest = i % 2 == 0 ? TemporalUnit::Year : TemporalUnit::Month;
        SCOPED_TRACE(::testing::PrintToString(one) + " to " + ::testing::PrintToString(two));
        ASSERT_EQ(difference_iso_date(one, two, largest), stepwise_difference(one, two, largest));
    }
    // Once over the whole range, years counted one at a time.
    EXPECT_EQ(difference_iso_date(date(275760, 9, 13), date(-271821, 4, 19), TemporalUnit::Year),
              stepwise_difference(date(275760, 9, 13), date(-271821, 4, 19), TemporalUnit::Year));
}

// The date part and the time part must end with the same sign. From 23:00 to 01:00 the next day is
// one day and minus 22 hours, which has to become zero days and two hours.
TEST(IsoCalendar, DifferenceDateTimes) {
    const IsoDateTime one{date(2024, 1, 1), time_of(23, 0)};
    const IsoDateTime two{date(2024, 1, 2), time_of(1, 0)};
    const Int128 two_hours = Int128{2} * k_ns_per_hour;
    EXPECT_EQ(difference_iso_date_time(one, two, TemporalUnit::Hour), (InternalDuration{{}, two_hours}));
    EXPECT_EQ(difference_iso_date_time(one, two, TemporalUnit::Day), (InternalDuration{{}, two_hours}));
    EXPECT_EQ(difference_iso_date_time(two, one, TemporalUnit::Day), (InternalDuration{{}, -two_hours}));
    // Three days and an hour, with the days folded into hours below a day.
    const IsoDateTime three{date(2024, 1, 5), time_of(0, 0)};
    // January 1 at 23:00 to January 5 at 00:00 is four days less 23 hours, so one day is borrowed
    // to give three days and one hour. As hours alone that is 3 × 24 + 1 = 73.
    EXPECT_EQ(difference_iso_date_time(one, three, TemporalUnit::Day),
              (InternalDuration{{0, 0, 0, 3}, Int128{1} * k_ns_per_hour}));
    EXPECT_EQ(difference_iso_date_time(one, three, TemporalUnit::Minute),
              (InternalDuration{{}, Int128{73} * k_ns_per_hour}));
    EXPECT_EQ(difference_iso_date_time(one, three, TemporalUnit::Month),
              (InternalDuration{{0, 0, 0, 3}, Int128{1} * k_ns_per_hour}));
}

TEST(IsoCalendar, RoundTime) {
    struct Row {
        const char* name;
        IsoTime time;
        std::int64_t increment;
        TemporalUnit unit;
        RoundingMode mode;
        // The days carried out of the time come first, then the time that is left.
        BalancedTime expected;
    };
    // The time is rounded to a multiple of the increment, and a result of 24 hours becomes one
    // carried day and midnight: 13:00 up to a multiple of 12 hours is 24:00. An exact half is
    // settled by the mode, so 2.5 seconds goes to 2 under HalfEven while 59.5 goes to 60 and
    // carries.
    const Row rows[] = {
        {"second halfExpand", time_of(12, 34, 56, 789), 1, TemporalUnit::Second, RoundingMode::HalfExpand,
         {0, time_of(12, 34, 57)}},
        {"carry into the next day", time_of(23, 59, 59, 500), 1, TemporalUnit::Second, RoundingMode::HalfEven,
         {1, time_of(0, 0)}},
        {"half-even tie stays even", time_of(10, 0, 2, 500), 1, TemporalUnit::Second, RoundingMode::HalfEven,
         {0, time_of(10, 0, 2)}},
        {"noon to a day halfExpand", time_of(12, 0), 1, TemporalUnit::Day, RoundingMode::HalfExpand, {1, time_of(0, 0)}},
        {"noon to a day halfTrunc", time_of(12, 0), 1, TemporalUnit::Day, RoundingMode::HalfTrunc, {0, time_of(0, 0)}},
        {"hours by 6 ceil", time_of(13, 0, 0, 0, 0, 1), 6, TemporalUnit::Hour, RoundingMode::Ceil, {0, time_of(18, 0)}},
        {"hours by 12 ceil wraps", time_of(13, 0), 12, TemporalUnit::Hour, RoundingMode::Ceil, {1, time_of(0, 0)}},
        {"minutes by 15 floor", time_of(9, 44, 59, 999), 15, TemporalUnit::Minute, RoundingMode::Floor,
         {0, time_of(9, 30)}},
        {"microseconds by 250 expand", time_of(1, 2, 3, 4, 5, 6), 250, TemporalUnit::Microsecond,
         RoundingMode::Expand, {0, time_of(1, 2, 3, 4, 250)}},
        {"milliseconds trunc", time_of(1, 2, 3, 999, 999, 999), 1, TemporalUnit::Millisecond, RoundingMode::Trunc,
         {0, time_of(1, 2, 3, 999)}},
        {"nanoseconds by 10 carry", time_of(23, 59, 59, 999, 999, 995), 10, TemporalUnit::Nanosecond,
         RoundingMode::HalfExpand, {1, time_of(0, 0)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(round_time(row.time, row.increment, row.unit, row.mode), row.expected);
    }
    // Here the carried day has to reach the date, across the end of the year.
    EXPECT_EQ(round_iso_date_time(IsoDateTime{date(2024, 12, 31), time_of(23, 59, 59, 500)}, 1, TemporalUnit::Second,
                                  RoundingMode::HalfExpand),
              (IsoDateTime{date(2025, 1, 1), time_of(0, 0)}));
}

TEST(IsoCalendar, TotalTimeDuration) {
    EXPECT_EQ(total_time_duration(Int128{36} * k_ns_per_hour, TemporalUnit::Day), 1.5);
    EXPECT_EQ(total_time_duration(-Int128{90} * k_ns_per_second, TemporalUnit::Minute), -1.5);
    // One nanosecond is compared exactly with 1e-9, so the division must give the nearest double.
    EXPECT_EQ(total_time_duration(1, TemporalUnit::Second), 1e-9);
    // Whole units stay exact beyond 2^53 nanoseconds.
    EXPECT_EQ(total_time_duration(Int128{9'007'199'254'740'993} * k_ns_per_second + 1, TemporalUnit::Second),
              9007199254740992.0);
}

TEST(IsoCalendar, MonthCodesAndCalendarIds) {
    struct Row {
        const char* text;
        MonthCode expected;
    };
    // A code is a capital M, two digits and an optional L; anything else gives the empty
    // MonthCode. M13 passes, as this parser knows nothing of how many months a calendar has, and
    // month 0 is accepted only in its leap form.
    const Row rows[] = {
        {"M05", {5, MonthCodeKind::Normal}},  {"M05L", {5, MonthCodeKind::Leap}}, {"M12", {12, MonthCodeKind::Normal}},
        {"M13", {13, MonthCodeKind::Normal}}, {"M00", {}},                        {"m05", {}},
        {"M5", {}},                           {"M05X", {}},                       {"M005", {}},
        {"", {}},                             {"M0AL", {}},                       {"M00L", {0, MonthCodeKind::Leap}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_month_code(row.text), row.expected);
    }
    // Letter case is ignored, but the text is neither trimmed nor otherwise normalised.
    EXPECT_TRUE(is_iso8601_calendar_id("iso8601"));
    EXPECT_TRUE(is_iso8601_calendar_id("ISO8601"));
    EXPECT_FALSE(is_iso8601_calendar_id("iso-8601"));
    EXPECT_FALSE(is_iso8601_calendar_id("iso8601 "));
    EXPECT_FALSE(is_iso8601_calendar_id("gregory"));
}

}  // namespace
}  // namespace js
