// Time-of-day and date-time arithmetic: exact nanoseconds, wrapping with
// the days crossed (floor, also below zero), and a date-time moved by a
// duration with the day carry applied after years and months.

#include "temporal/time_arithmetic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "temporal/duration_arithmetic.hpp"

namespace js {
namespace {

// Checks clock and calendar arithmetic by comparing results with whole expected values, so one
// wrong field fails a row. The first tests pin the conversion of a time, and of a duration's time
// part, to a 128-bit count of nanoseconds. Later ones add such a count to a time, then a duration
// to a date-time, where midnights crossed move the date. The tests share one constant, the last
// nanosecond of a day, and do not depend on each other's order.
constexpr IsoTime k_last{23, 59, 59, 999, 999, 999};

TEST(TimeArithmetic, NanosecondsSinceMidnight) {
    EXPECT_EQ(nanoseconds_since_midnight(IsoTime{}), 0);
    // One of each unit is 3,661 s, 1 ms, 1 µs and 1 ns, so a field scaled by the wrong factor
    // changes the sum.
    EXPECT_EQ(nanoseconds_since_midnight(IsoTime{1, 1, 1, 1, 1, 1}), Int128{3'661'001'001'001});
    EXPECT_EQ(nanoseconds_since_midnight(k_last), Int128{k_ns_per_day - 1});
}

TEST(TimeArithmetic, TimeFieldsIgnoreTheDateFields) {
    DurationRecord d;
    d.years = 5;
    d.days = 3;
    d.hours = -1;
    d.nanoseconds = -2;
    EXPECT_EQ(time_fields_to_nanoseconds(d), -Int128{k_ns_per_hour} - 2);
    // 2^53 − 1 seconds is exact, far beyond a double's nanoseconds.
    DurationRecord big;
    big.seconds = 9007199254740991.0;
    // The product is about 9.0e24, which no longer fits in 64 bits.
    EXPECT_EQ(time_fields_to_nanoseconds(big), Int128{9007199254740991} * k_ns_per_second);
    // Unvalidated extremes saturate instead of wrapping.
    DurationRecord huge;
    huge.hours = std::numeric_limits<double>::max();
    huge.minutes = std::numeric_limits<double>::max();
    EXPECT_EQ(time_fields_to_nanoseconds(huge), k_int128_max);
}

TEST(TimeArithmetic, AddNanosecondsToTimeCarriesWholeDays) {
    struct Row {
        IsoTime time;
        Int128 ns;
        BalancedTime expected;
    };
    // The time stays inside one day and the day count takes the sign: 01:00 less two hours is -1
    // h, which becomes day -1 at 23:00, not day 0 with a negative hour.
    const Row rows[] = {
        {IsoTime{}, -1, BalancedTime{-1, k_last}},
        {k_last, 1, BalancedTime{1, IsoTime{}}},
        {IsoTime{}, Int128{k_ns_per_hour} * 25, BalancedTime{1, IsoTime{1}}},
        {IsoTime{12}, -Int128{k_ns_per_day} * 3, BalancedTime{-3, IsoTime{12}}},
        {IsoTime{1}, -Int128{k_ns_per_hour} * 2, BalancedTime{-1, IsoTime{23}}},
        {IsoTime{}, Int128{k_ns_per_day} * 2 - 1, BalancedTime{1, k_last}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int128_to_string(row.ns));
        EXPECT_EQ(add_nanoseconds_to_time(row.time, row.ns), row.expected);
    }
}

TEST(TimeArithmetic, AddIsoDateTimeDuration) {
    const auto duration = [](double months, double days, double hours) {
        DurationRecord d;
        d.months = months;
        d.days = days;
        d.hours = hours;
        return d;
    };
    struct Row {
        IsoDateTime start;
        DurationRecord duration;
        Overflow overflow;
        std::optional<IsoDateTime> expected;
    };
    // 23:00 plus 25 hours is 48 hours, so two days carry and 1 January becomes midnight on 3
    // January. One month after 31 January 2020 is cut to 29 February under Constrain, but gives
    // nullopt under Reject.
    const Row rows[] = {
        {IsoDateTime{{2020, 1, 1}, IsoTime{23}}, duration(0, 0, 25), Overflow::Constrain,
         IsoDateTime{{2020, 1, 3}, IsoTime{}}},
        {IsoDateTime{{2020, 1, 1}, IsoTime{}}, duration(0, 0, -1), Overflow::Constrain,
         IsoDateTime{{2019, 12, 31}, IsoTime{23}}},
        // The month moves first (the day constrained), then the carry.
        {IsoDateTime{{2020, 1, 31}, IsoTime{12}}, duration(1, 0, 12), Overflow::Constrain,
         IsoDateTime{{2020, 3, 1}, IsoTime{}}},
        {IsoDateTime{{2020, 1, 31}, IsoTime{12}}, duration(1, 1, 0), Overflow::Constrain,
         IsoDateTime{{2020, 3, 1}, IsoTime{12}}},
        {IsoDateTime{{2020, 1, 31}, IsoTime{12}}, duration(1, 0, 0), Overflow::Reject, std::nullopt},
        {IsoDateTime{{2020, 1, 1}, IsoTime{}}, duration(0, 1e9, 0), Overflow::Constrain, std::nullopt},
    };
    for (const Row& row : rows) {
        // Months and hours share one label: one month and 12 hours traces as 1012.
        SCOPED_TRACE(row.duration.months * 1000 + row.duration.hours);
        EXPECT_EQ(add_iso_date_time_duration(row.start, row.duration, row.overflow), row.expected);
    }
}

TEST(TimeArithmetic, NegatedDurationKeepsZeroPositive) {
    DurationRecord d;
    d.hours = 2;
    d.minutes = -0.0;
    const DurationRecord n = negate_duration_record(d);
    EXPECT_EQ(n.hours, -2);
    EXPECT_FALSE(std::signbit(n.minutes));
    // Since -0.0 == 0.0 holds, signbit is needed here. `years` was left at zero, which a plain
    // minus would turn into -0.0.
    EXPECT_FALSE(std::signbit(n.years));
}

}  // namespace
}  // namespace js
