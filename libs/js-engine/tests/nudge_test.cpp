/*
 * Checks that rounding, totalling and comparing a duration depend on the date it starts from,
 * since months and years have no fixed length. Small builders make the dates and durations, and
 * round_from converts a pair of date-times to epoch nanoseconds before calling the rounding under
 * test. Later tests reach similar arithmetic through functions that start from a difference or a
 * plain date, often with the same 2023 dates, so the different routes must agree. Many of the
 * results are optionals, empty where a limit or an unusable increment leaves no answer. The tests
 * share no state, so their order does not matter.
 */
#include "temporal/nudge.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace js {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of InternalDuration, outside the unnamed one below. Without it a failed comparison would show
// the raw bytes of the duration. The time part is an Int128 and goes through int128_to_string to
// become text.
void PrintTo(const InternalDuration& d, std::ostream* os) {
    *os << d.date.years << "Y " << d.date.months << "M " << d.date.weeks << "W " << d.date.days << "D "
        << int128_to_string(d.time) << "ns";
}

namespace {

// The casts are needed because brace initialization refuses to narrow an int. Nothing checks the
// range, so month and day must be real calendar values that fit 8 bits.
IsoDate date(std::int32_t y, int m, int d) { return IsoDate{y, static_cast<std::int8_t>(m), static_cast<std::int8_t>(d)}; }
IsoDateTime midnight(std::int32_t y, int m, int d) { return IsoDateTime{date(y, m, d), IsoTime{}}; }
// Sets the hour alone; the smaller time fields keep their initial values.
IsoDateTime at(std::int32_t y, int m, int d, int h) {
    return IsoDateTime{date(y, m, d), IsoTime{static_cast<std::int8_t>(h)}};
}

// The inner braces hold years, months, weeks and days in that order, so months_days(1, 15) is {0,
// 1, 0, 15} with a zero time part.
InternalDuration months_days(double months, double days) { return InternalDuration{{0, months, 0, days}, 0}; }

// Rounds a duration laid from midnight of `from`, as Duration.round with a
// relativeTo date does.
std::optional<InternalDuration> round_from(IsoDateTime from, IsoDateTime to, const InternalDuration& duration,
                                           TemporalUnit largest, TemporalUnit smallest, RoundingMode mode,
                                           std::int64_t increment = 1) {
    // The caller must pass a `to` that really lies `duration` after `from`: the two are handed on
    // separately and nothing here compares them. The increment goes between the largest and
    // smallest units in this call, though round_from takes it last so that it can default to 1.
    return nudge_to_calendar_unit(duration, iso_date_time_to_epoch_ns(from), iso_date_time_to_epoch_ns(to), from,
                                  largest, increment, smallest, mode);
}

// Each row rounds to whole months. The days left after the whole months are measured against the
// month they fall in: 15 days are 15/28 of February, above one half, but 15/31 of March, below it.
TEST(Nudge, RoundsToMonthsByWhereTheDurationStarts) {
    struct Row {
        const char* name;
        IsoDateTime start;
        IsoDateTime end;
        InternalDuration duration;
        // The largest unit a round-up may carry into. The two 11M20D rows differ in this alone:
        // both round to 12 months, which become 1 year only when years are allowed.
        TemporalUnit largest;
        RoundingMode mode;
        InternalDuration expected;
    };
    // For a tie, halfEven looks at the count of months: between 0 and 1 it picks 0. The 1M14D row
    // is no tie, as 14 of March's 31 days lie below the middle. In the negative rows the choice is
    // between -1 and -2 months, so floor moves away from zero to -2 while ceil and trunc both stop
    // at -1.
    const Row rows[] = {
        // Ends on 2023-02-16, inside February (28 days): past the middle.
        {"1M15D from January halfExpand", midnight(2023, 1, 1), midnight(2023, 2, 16), months_days(1, 15),
         TemporalUnit::Month, RoundingMode::HalfExpand, months_days(2, 0)},
        // Ends on 2023-03-16, inside March (31 days): before the middle.
        {"1M15D from February halfExpand", midnight(2023, 2, 1), midnight(2023, 3, 16), months_days(1, 15),
         TemporalUnit::Month, RoundingMode::HalfExpand, months_days(1, 0)},
        // 14 of February's 28 days: a tie.
        {"14D from February halfExpand", midnight(2023, 2, 1), midnight(2023, 2, 15), months_days(0, 14),
         TemporalUnit::Month, RoundingMode::HalfExpand, months_days(1, 0)},
        {"14D from February halfTrunc", midnight(2023, 2, 1), midnight(2023, 2, 15), months_days(0, 14),
         TemporalUnit::Month, RoundingMode::HalfTrunc, months_days(0, 0)},
        {"14D from February halfEven", midnight(2023, 2, 1), midnight(2023, 2, 15), months_days(0, 14),
         TemporalUnit::Month, RoundingMode::HalfEven, months_days(0, 0)},
        {"1M14D from February halfEven", midnight(2023, 2, 1), midnight(2023, 3, 15), months_days(1, 14),
         TemporalUnit::Month, RoundingMode::HalfEven, months_days(1, 0)},
        {"14D from February ceil", midnight(2023, 2, 1), midnight(2023, 2, 15), months_days(0, 14),
         TemporalUnit::Month, RoundingMode::Ceil, months_days(1, 0)},
        // 11 months 20 days fill the twelfth month and bubble into a year.
        {"11M20D bubbles into a year", midnight(2023, 1, 1), midnight(2023, 12, 21), months_days(11, 20),
         TemporalUnit::Year, RoundingMode::HalfExpand, InternalDuration{{1, 0, 0, 0}, 0}},
        {"11M20D without a larger unit", midnight(2023, 1, 1), midnight(2023, 12, 21), months_days(11, 20),
         TemporalUnit::Month, RoundingMode::HalfExpand, months_days(12, 0)},
        // Back from 2023-03-16 by 1 month 15 days ends on 2023-02-01: 15 days
        // into the 31 days from February 16 back to January 16.
        {"negative 1M15D halfExpand", midnight(2023, 3, 16), midnight(2023, 2, 1), months_days(-1, -15),
         TemporalUnit::Month, RoundingMode::HalfExpand, months_days(-1, 0)},
        {"negative 1M15D trunc", midnight(2023, 3, 16), midnight(2023, 2, 1), months_days(-1, -15),
         TemporalUnit::Month, RoundingMode::Trunc, months_days(-1, 0)},
        {"negative 1M15D floor", midnight(2023, 3, 16), midnight(2023, 2, 1), months_days(-1, -15),
         TemporalUnit::Month, RoundingMode::Floor, months_days(-2, 0)},
        {"negative 1M15D ceil", midnight(2023, 3, 16), midnight(2023, 2, 1), months_days(-1, -15),
         TemporalUnit::Month, RoundingMode::Ceil, months_days(-1, 0)},
        // The end point on the window's end is taken even with trunc.
        {"exactly one month trunc", midnight(2023, 2, 1), midnight(2023, 3, 1), months_days(0, 28),
         TemporalUnit::Month, RoundingMode::Trunc, months_days(1, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty optional never equals a duration, so a rounding that gives no answer fails the
        // row too.
        EXPECT_EQ(round_from(row.start, row.end, row.duration, row.largest, TemporalUnit::Month, row.mode),
                  row.expected);
    }
}

// The same window rule for other units. From 2021-01-01 to 2021-08-01 is 212 of 365 days, so 1
// year 7 months round up to 2. With an increment of 5 the window runs from 5 to 10 years. In the
// last case 2024-01-31 plus one month is constrained to February 29, and two weeks more reach
// March 14 exactly, so even ceil adds no third week.
TEST(Nudge, YearsAndWeeks) {
    // 1 year 7 months from 2020-01-01 to years: past the middle of 2021.
    EXPECT_EQ(round_from(midnight(2020, 1, 1), midnight(2021, 8, 1), InternalDuration{{1, 7, 0, 0}, 0},
                         TemporalUnit::Year, TemporalUnit::Year, RoundingMode::HalfExpand),
              (InternalDuration{{2, 0, 0, 0}, 0}));
    // Years by an increment of 5: 7 years truncate to 5.
    EXPECT_EQ(round_from(midnight(2000, 1, 1), midnight(2007, 1, 1), InternalDuration{{7, 0, 0, 0}, 0},
                         TemporalUnit::Year, TemporalUnit::Year, RoundingMode::Trunc, 5),
              (InternalDuration{{5, 0, 0, 0}, 0}));
    // 10 days to weeks: the window is 7..14 days, 10 lies below the middle.
    EXPECT_EQ(round_from(midnight(2024, 1, 1), midnight(2024, 1, 11), InternalDuration{{0, 0, 1, 3}, 0},
                         TemporalUnit::Week, TemporalUnit::Week, RoundingMode::HalfExpand),
              (InternalDuration{{0, 0, 1, 0}, 0}));
    // One day more than the case above: 11 days lie past the middle of 7..14, which is 10.5, so
    // the result is 2 weeks.
    EXPECT_EQ(round_from(midnight(2024, 1, 1), midnight(2024, 1, 12), InternalDuration{{0, 0, 1, 4}, 0},
                         TemporalUnit::Week, TemporalUnit::Week, RoundingMode::HalfExpand),
              (InternalDuration{{0, 0, 2, 0}, 0}));
    // An increment below 1 has no window.
    EXPECT_FALSE(round_from(midnight(2000, 1, 1), midnight(2007, 1, 1), InternalDuration{{7, 0, 0, 0}, 0},
                            TemporalUnit::Year, TemporalUnit::Year, RoundingMode::Trunc, 0)
                     .has_value());
    // Weeks after a month, with a time of day on the anchor.
    EXPECT_EQ(round_from(at(2024, 1, 31, 6), at(2024, 3, 14, 6), InternalDuration{{0, 1, 2, 0}, 0},
                         TemporalUnit::Month, TemporalUnit::Week, RoundingMode::Ceil),
              (InternalDuration{{0, 1, 2, 0}, 0}));
}

// A day counts as a fixed 24 hours here, so days and the time part can be added up and rounded as
// one amount.
TEST(Nudge, DaysAndTimeAsTwentyFourHourDays) {
    // One day and 12 hours, exactly 1.5 days, is a tie that separates the half modes.
    const InternalDuration one_and_a_half{{0, 0, 0, 1}, Int128{12} * k_ns_per_hour};
    const IsoDateTime from = midnight(2024, 1, 1);
    const IsoDateTime to = at(2024, 1, 2, 12);
    struct Row {
        RoundingMode mode;
        double days;
    };
    // Between 1 and 2 days halfEven picks 2, the even count, and so agrees with halfExpand; only
    // halfTrunc and floor stay at 1.
    for (const Row& row : {Row{RoundingMode::HalfExpand, 2}, Row{RoundingMode::HalfEven, 2},
                           Row{RoundingMode::HalfTrunc, 1}, Row{RoundingMode::Floor, 1}}) {
        SCOPED_TRACE(std::string(rounding_mode_name(row.mode)));
        EXPECT_EQ(round_from(from, to, one_and_a_half, TemporalUnit::Day, TemporalUnit::Day, row.mode),
                  (InternalDuration{{0, 0, 0, row.days}, 0}));
    }
    // To hours with largest hour: all in the time part.
    EXPECT_EQ(round_from(from, to, one_and_a_half, TemporalUnit::Hour, TemporalUnit::Hour, RoundingMode::Trunc),
              (InternalDuration{{}, Int128{36} * k_ns_per_hour}));
    // Rounding up to a whole day bubbles into a month with largest month.
    const InternalDuration almost{{0, 0, 0, 30}, Int128{23} * k_ns_per_hour};
    // 30 days 23 hours round to 31 days, and 31 days from 2024-01-01 end on February 1, exactly
    // one month later. The days therefore turn into a month and leave none behind.
    EXPECT_EQ(round_from(midnight(2024, 1, 1), at(2024, 1, 31, 23), almost, TemporalUnit::Month, TemporalUnit::Day,
                         RoundingMode::HalfExpand),
              (InternalDuration{{0, 1, 0, 0}, 0}));
    // A time part that rounds beyond the limit answers nothing.
    EXPECT_FALSE(round_from(from, to, InternalDuration{{}, MAX_TIME_DURATION}, TemporalUnit::Hour, TemporalUnit::Hour,
                            RoundingMode::Ceil)
                     .has_value());
}

// Here the function gets only the two date-times and works out the difference itself before
// rounding it. From January 1 05:00 to March 2 07:00 that is 2 months, 1 day and 2 hours.
TEST(Nudge, DifferenceWithRounding) {
    // Plain differences when nothing is to be rounded, and an equal pair.
    EXPECT_EQ(difference_plain_date_time_with_rounding(at(2024, 1, 1, 5), at(2024, 3, 2, 7), TemporalUnit::Month, 1,
                                                       TemporalUnit::Nanosecond, RoundingMode::HalfExpand),
              (InternalDuration{{0, 2, 0, 1}, Int128{2} * k_ns_per_hour}));
    // Equal ends give a zero duration whatever the settings: neither ceil nor an increment of 3
    // may push it up to a first step.
    EXPECT_EQ(difference_plain_date_time_with_rounding(at(2024, 1, 1, 5), at(2024, 1, 1, 5), TemporalUnit::Year, 3,
                                                       TemporalUnit::Month, RoundingMode::Ceil),
              InternalDuration{});
    // The two spans of 1 month 15 days from the first test must round to 2 and 1 months again, now
    // with the duration derived from the dates.
    EXPECT_EQ(difference_plain_date_time_with_rounding(midnight(2023, 1, 1), midnight(2023, 2, 16), TemporalUnit::Month,
                                                       1, TemporalUnit::Month, RoundingMode::HalfExpand),
              months_days(2, 0));
    EXPECT_EQ(difference_plain_date_time_with_rounding(midnight(2023, 2, 1), midnight(2023, 3, 16), TemporalUnit::Year,
                                                       1, TemporalUnit::Month, RoundingMode::HalfExpand),
              months_days(1, 0));
    // Outside the limits: no result.
    EXPECT_FALSE(difference_plain_date_time_with_rounding(midnight(-271821, 4, 19), midnight(2000, 1, 1),
                                                          TemporalUnit::Year, 1, TemporalUnit::Month,
                                                          RoundingMode::Trunc)
                     .has_value());
}

// Totals are compared for exact equality, with no tolerance, so a fraction that is off in its last
// bit fails. A total is the count of whole units plus the covered share of the next one.
TEST(Nudge, Totals) {
    // January is one whole month, then 15 of February's 28 days: 1 + 15/28.
    EXPECT_EQ(nudge_total(midnight(2023, 1, 1), midnight(2023, 2, 16), TemporalUnit::Month), 1.5357142857142856);
    // Swapping the ends does not merely flip the sign. One month back from February 16 is January
    // 16, and the remaining 15 days are measured against the 31 days back to December 16: -(1 +
    // 15/31).
    EXPECT_EQ(nudge_total(midnight(2023, 2, 16), midnight(2023, 1, 1), TemporalUnit::Month), -1.4838709677419355);
    EXPECT_EQ(nudge_total(midnight(2023, 1, 1), midnight(2023, 1, 1), TemporalUnit::Year), 0.0);
    // 2024 is a leap year, so the 182 days up to July 1 are divided by 366.
    EXPECT_EQ(nudge_total(midnight(2024, 1, 1), midnight(2024, 7, 1), TemporalUnit::Year), 182.0 / 366.0);
    EXPECT_EQ(nudge_total(midnight(2024, 1, 1), midnight(2024, 1, 11), TemporalUnit::Week), 1.0 + 3.0 / 7.0);
    EXPECT_EQ(nudge_total(midnight(2024, 1, 1), at(2024, 1, 2, 12), TemporalUnit::Day), 1.5);
    EXPECT_EQ(nudge_total(midnight(2024, 1, 1), at(2024, 1, 2, 12), TemporalUnit::Hour), 36.0);
    // 36 hours backwards are 36 * 60 minutes, with a negative sign.
    EXPECT_EQ(nudge_total(at(2024, 1, 2, 12), midnight(2024, 1, 1), TemporalUnit::Minute), -2160.0);
    EXPECT_EQ(nudge_total(midnight(2024, 1, 1), IsoDateTime{date(2024, 1, 1), IsoTime{0, 0, 0, 0, 0, 7}},
                          TemporalUnit::Nanosecond),
              7.0);
    // The last representable day is 275760-09-13; an end one day later has no total.
    EXPECT_FALSE(nudge_total(midnight(2000, 1, 1), midnight(275760, 9, 14), TemporalUnit::Day).has_value());
}

TEST(Nudge, LayDurationFromDate) {
    // A time part of minus one nanosecond steps back over midnight, and over a month boundary into
    // the leap day.
    std::optional<LaidDuration> back = lay_duration_from_date(date(2024, 3, 1), InternalDuration{{}, -1});
    ASSERT_TRUE(back.has_value());
    // The start is midnight of the given date, even when the target lies before it.
    EXPECT_EQ(back->start, midnight(2024, 3, 1));
    EXPECT_EQ(back->target, (IsoDateTime{date(2024, 2, 29), IsoTime{23, 59, 59, 999, 999, 999}}));
    // Months first (constrained), then weeks and the days of the time part.
    std::optional<LaidDuration> forward =
        lay_duration_from_date(date(2024, 1, 31), InternalDuration{{0, 1, 1, 99}, Int128{26} * k_ns_per_hour});
    ASSERT_TRUE(forward.has_value());
    // January 31 plus a month is February 29, plus a week is March 7, plus 26 hours is March 8 at
    // 02:00. The 99 in the days field leaves no trace in this result: days are taken from the time
    // part alone, so a caller must have folded them in there.
    EXPECT_EQ(forward->target, at(2024, 3, 8, 2));
    // 4294967296 is 2 to the 32nd, a year count past what a 32-bit integer holds; it must give no
    // result rather than wrap to a small one.
    EXPECT_FALSE(lay_duration_from_date(date(2024, 1, 1), InternalDuration{{4294967296.0, 0, 0, 0}, 0}).has_value());
    // Adding 24 hours to the last representable day leaves the range.
    EXPECT_FALSE(lay_duration_from_date(date(275760, 9, 13), InternalDuration{{}, k_ns_per_day}).has_value());
}

// Differences between plain dates, with no time of day. Going back from 2023-03-16 to 2023-02-01
// is minus 1 month 15 days, which floor takes to -2 months. In steps of 7, 10 days lie below 10.5,
// the middle of 7..14, and round down to 7.
TEST(Nudge, RoundDateDifference) {
    struct Row {
        const char* name;
        IsoDate start;
        IsoDate end;
        DifferenceSettings settings;
        InternalDuration expected;
    };
    // Takes the values in the member order of DifferenceSettings, with the mode ahead of the
    // increment.
    const auto settings = [](TemporalUnit largest, TemporalUnit smallest, RoundingMode mode, std::int64_t increment) {
        return DifferenceSettings{largest, smallest, mode, increment};
    };
    const Row rows[] = {
        {"1M15D to months, halfExpand", date(2023, 1, 1), date(2023, 2, 16),
         settings(TemporalUnit::Month, TemporalUnit::Month, RoundingMode::HalfExpand, 1), months_days(2, 0)},
        {"to years, trunc", date(2023, 1, 1), date(2024, 12, 31),
         settings(TemporalUnit::Year, TemporalUnit::Year, RoundingMode::Trunc, 1),
         InternalDuration{{1, 0, 0, 0}, 0}},
        {"backwards to months, floor", date(2023, 3, 16), date(2023, 2, 1),
         settings(TemporalUnit::Month, TemporalUnit::Month, RoundingMode::Floor, 1), months_days(-2, 0)},
        {"days in steps of 7", date(2024, 1, 1), date(2024, 1, 11),
         settings(TemporalUnit::Day, TemporalUnit::Day, RoundingMode::HalfExpand, 7), months_days(0, 7)},
        // 11 months 20 days fill the year: bubbling reaches the largest unit.
        {"bubbles into a year", date(2023, 1, 1), date(2023, 12, 21),
         settings(TemporalUnit::Year, TemporalUnit::Month, RoundingMode::HalfExpand, 1),
         InternalDuration{{1, 0, 0, 0}, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The difference must be split with the same largest unit that the rounding then uses:
        // 2023-01-01 to 2023-02-16 becomes 1 month 15 days for months, but would be 46 days for
        // days.
        const DateDuration difference = difference_iso_date(row.start, row.end, row.settings.largest_unit);
        EXPECT_EQ(round_date_difference(row.start, row.end, difference, row.settings), row.expected);
    }
    // A date at the first representable day lies outside the date-time
    // limits at midnight; the rounding still works on its epoch day.
    EXPECT_EQ(round_date_difference(date(-271821, 4, 19), date(-271821, 5, 19), DateDuration{0, 1, 0, 0},
                                    settings(TemporalUnit::Month, TemporalUnit::Month, RoundingMode::Trunc, 1)),
              months_days(1, 0));
}

// These functions take a duration and the date it is laid from, and find the end point themselves.
// Durations that hold days carry them as 24-hour multiples in the time part, not in the days
// field.
TEST(Nudge, DurationsFromADate) {
    // {months 1} from 2023-02-01 to days is February's 28.
    const InternalDuration one_month{{0, 1, 0, 0}, 0};
    std::optional<DurationRecord> rounded = round_duration_from_date(one_month, date(2023, 2, 1), TemporalUnit::Day, 1,
                                                                     TemporalUnit::Day, RoundingMode::HalfExpand);
    // Stops the test here when there is no value, so that the reads below never touch an empty
    // optional.
    ASSERT_TRUE(rounded.has_value());
    EXPECT_EQ(rounded->months, 0);
    EXPECT_EQ(rounded->days, 28);
    // 1 month 15 days rounds by where it starts.
    const InternalDuration month_and_half{{0, 1, 0, 0}, Int128{15} * k_ns_per_day};
    // January 1 plus a month leaves 15 of February's 28 days, which rounds up to 2; the same
    // duration from February 1 leaves 15 of March's 31 and rounds down to 1.
    EXPECT_EQ(round_duration_from_date(month_and_half, date(2023, 1, 1), TemporalUnit::Month, 1, TemporalUnit::Month,
                                       RoundingMode::HalfExpand)
                  ->months,
              2);
    EXPECT_EQ(round_duration_from_date(month_and_half, date(2023, 2, 1), TemporalUnit::Month, 1, TemporalUnit::Month,
                                       RoundingMode::HalfExpand)
                  ->months,
              1);
    // Hours below the largest unit hour: the days fold into hours.
    const InternalDuration day_and_hour{{}, Int128{25} * k_ns_per_hour};
    std::optional<DurationRecord> hours = round_duration_from_date(day_and_hour, date(2023, 1, 1), TemporalUnit::Hour,
                                                                   1, TemporalUnit::Nanosecond, RoundingMode::Trunc);
    ASSERT_TRUE(hours.has_value());
    EXPECT_EQ(hours->days, 0);
    // With hour as the largest unit, 25 hours stay whole and do not split into 1 day 1 hour.
    EXPECT_EQ(hours->hours, 25);
    EXPECT_FALSE(round_duration_from_date(InternalDuration{{}, k_ns_per_day}, date(275760, 9, 13), TemporalUnit::Day,
                                          1, TemporalUnit::Day, RoundingMode::Trunc)
                     .has_value());

    EXPECT_EQ(total_duration_from_date(one_month, date(2023, 2, 1), TemporalUnit::Day), 28.0);
    // The same figure as the direct total from 2023-01-01 to 2023-02-16, since this duration ends
    // on that date.
    EXPECT_EQ(total_duration_from_date(month_and_half, date(2023, 1, 1), TemporalUnit::Month), 1.5357142857142856);
    // One month after 275760-09-01 is past the last representable day, so there is no end point to
    // count to.
    EXPECT_FALSE(total_duration_from_date(one_month, date(275760, 9, 1), TemporalUnit::Day).has_value());

    // {months 1} against {days 30}: January is longer, February shorter,
    // April as long.
    const InternalDuration thirty_days{{}, Int128{30} * k_ns_per_day};
    // The answer is the sign of the comparison: 31 days against 30 give 1, February's 28 give -1,
    // and April's 30 give 0.
    EXPECT_EQ(compare_durations_from_date(one_month, thirty_days, date(2023, 1, 1)), 1);
    EXPECT_EQ(compare_durations_from_date(one_month, thirty_days, date(2023, 2, 1)), -1);
    EXPECT_EQ(compare_durations_from_date(one_month, thirty_days, date(2023, 4, 1)), 0);
    // When the durations cannot be laid within the date limits the result is empty, which keeps it
    // distinct from 0 for equal.
    EXPECT_FALSE(compare_durations_from_date(one_month, thirty_days, date(275760, 9, 1)).has_value());
}

// A zero count of the unit after whole larger units: the window begins
// after those, not at the origin.
TEST(Nudge, WindowAfterWholeLargerUnits) {
    const IsoDateTime anchor = midnight(2023, 1, 1);
    const Int128 origin = iso_date_time_to_epoch_ns(anchor);
    // One year, no months and 15 days: the zero in the months field is the case under test.
    const InternalDuration year_and_days{{1, 0, 0, 15}, 0};
    std::optional<NudgeWindow> months = compute_nudge_window(1, year_and_days, origin, anchor, 1, TemporalUnit::Month,
                                                             WindowShift::No);
    ASSERT_TRUE(months.has_value());
    // The whole year is laid first, so the month window is January 2024. A window starting at the
    // origin would measure the 15 days against the wrong month, a year too early.
    EXPECT_EQ(months->start_epoch_ns, iso_date_time_to_epoch_ns(midnight(2024, 1, 1)));
    EXPECT_EQ(months->end_epoch_ns, iso_date_time_to_epoch_ns(midnight(2024, 2, 1)));
    // 15 of January's 31 days: below the middle.
    EXPECT_EQ(round_from(anchor, midnight(2024, 1, 16), year_and_days, TemporalUnit::Year, TemporalUnit::Month,
                         RoundingMode::HalfExpand),
              (InternalDuration{{1, 0, 0, 0}, 0}));
    // One day more than above: 16 of 31 days pass the middle at 15.5, so a month is added next to
    // the year.
    EXPECT_EQ(round_from(anchor, midnight(2024, 1, 17), InternalDuration{{1, 0, 0, 16}, 0}, TemporalUnit::Year,
                         TemporalUnit::Month, RoundingMode::HalfExpand),
              (InternalDuration{{1, 1, 0, 0}, 0}));
    // Weeks after a whole month: 3 of 7 days.
    const InternalDuration month_and_days{{0, 1, 0, 3}, 0};
    std::optional<NudgeWindow> weeks =
        compute_nudge_window(1, month_and_days, origin, anchor, 1, TemporalUnit::Week, WindowShift::No);
    ASSERT_TRUE(weeks.has_value());
    // The month comes before the weeks, so the first week begins on February 1 and not on the
    // anchor's January 1.
    EXPECT_EQ(weeks->start_epoch_ns, iso_date_time_to_epoch_ns(midnight(2023, 2, 1)));
    EXPECT_EQ(round_from(anchor, midnight(2023, 2, 4), month_and_days, TemporalUnit::Month, TemporalUnit::Week,
                         RoundingMode::HalfExpand),
              (InternalDuration{{0, 1, 0, 0}, 0}));
    // Backwards: 15 days short of minus one year.
    EXPECT_EQ(round_from(anchor, midnight(2021, 12, 17), InternalDuration{{-1, 0, 0, -15}, 0}, TemporalUnit::Year,
                         TemporalUnit::Month, RoundingMode::HalfExpand),
              (InternalDuration{{-1, 0, 0, 0}, 0}));
    // With nothing before it the window still starts at the origin.
    std::optional<NudgeWindow> from_origin = compute_nudge_window(1, InternalDuration{{0, 0, 0, 15}, 0}, origin + 7,
                                                                  anchor, 1, TemporalUnit::Month, WindowShift::No);
    ASSERT_TRUE(from_origin.has_value());
    // The origin is moved 7 nanoseconds off the anchor to tell the two apart: the start must be
    // the origin as passed, not a value worked out again from the anchor.
    EXPECT_EQ(from_origin->start_epoch_ns, origin + 7);
}

}  // namespace
}  // namespace js
