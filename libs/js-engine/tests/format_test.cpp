/*
 * Checks the text that the Temporal formatters produce, in tables whose rows pair an input and its
 * options with the exact string expected. The dates, times, fractions and offsets come first, then
 * the plain, instant, zoned and duration texts that contain such parts. Options meet the
 * formatters in two steps: to_string_rounding turns a smallest unit or a digit count into a
 * precision, unit and increment, and the instant and zoned tests pass its result on to the
 * formatter. One table goes the other way round, reading duration texts with the grammar before
 * writing them back. Each row is traced by its text, input or index, so a failure names its row.
 */
#include "temporal/format.hpp"

#include "temporal/grammar.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace js {
namespace {

// Only the month and day are narrowed, so they must fit in eight bits; the year keeps its full 32
// bits, which the INT32_MIN check below depends on.
IsoDate date(std::int32_t y, int m, int d) {
    return IsoDate{y, static_cast<std::int8_t>(m), static_cast<std::int8_t>(d)};
}
// Fields left out are zero. The three sub-second fields are 16 bits wide because each can reach
// 999, which eight bits cannot hold.
IsoTime time_of(int h, int mi, int s = 0, int ms = 0, int us = 0, int ns = 0) {
    return IsoTime{static_cast<std::int8_t>(h),   static_cast<std::int8_t>(mi),  static_cast<std::int8_t>(s),
                   static_cast<std::int16_t>(ms), static_cast<std::int16_t>(us), static_cast<std::int16_t>(ns)};
}

constexpr FractionDigits k_auto = FractionDigits::automatic();
FractionDigits digits(std::uint8_t n) { return FractionDigits::exactly(n); }

// Years 0 to 9999 print as four digits with no sign; outside that range the year takes a sign and
// at least six digits. The rows at 9999 and 10000 stand on either side of the switch, and year -1
// shows that a small negative year is padded too, to -000001.
TEST(TemporalFormat, Dates) {
    struct Row {
        IsoDate date;
        ShowCalendar calendar;
        const char* text;
    };
    const Row rows[] = {
        {date(12345, 1, 1), ShowCalendar::Auto, "+012345-01-01"},
        {date(-1, 1, 1), ShowCalendar::Auto, "-000001-01-01"},
        {date(0, 1, 1), ShowCalendar::Auto, "0000-01-01"},
        {date(9999, 12, 31), ShowCalendar::Auto, "9999-12-31"},
        {date(10000, 1, 1), ShowCalendar::Auto, "+010000-01-01"},
        {date(-271821, 4, 19), ShowCalendar::Auto, "-271821-04-19"},
        {date(275760, 9, 13), ShowCalendar::Auto, "+275760-09-13"},
        {date(2020, 1, 15), ShowCalendar::Always, "2020-01-15[u-ca=iso8601]"},
        {date(2020, 1, 15), ShowCalendar::Critical, "2020-01-15[!u-ca=iso8601]"},
        {date(2020, 1, 15), ShowCalendar::Never, "2020-01-15"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_iso_date(row.date, calendar_annotation(row.calendar)), row.text);
    }
    // The magnitude of INT32_MIN, 2147483648, does not fit in an int32, so a formatter that
    // negated the year in 32 bits would overflow. The ten digits also show that six is a minimum
    // width and not a limit.
    EXPECT_EQ(format_iso_date(date(INT32_MIN, 1, 1), ""), "-2147483648-01-01");
}

TEST(TemporalFormat, TimesAndFractions) {
    struct Row {
        IsoTime time;
        SecondsPrecision precision;
        const char* text;
    };
    // A fixed digit count cuts the fraction and never rounds it: 987 ms at one digit is .9, and at
    // zero digits the seconds stay 00. Automatic precision drops trailing zeros instead, so 10
    // microseconds, .000010000 in full, print as .00001. Rounding, where it is wanted, has to
    // happen before the time reaches this formatter.
    const Row rows[] = {
        {time_of(12, 30), SecondsPrecision::automatic(), "12:30:00"},
        {time_of(12, 30, 0, 500), SecondsPrecision::automatic(), "12:30:00.5"},
        {time_of(12, 30, 0, 500), SecondsPrecision::exactly(3), "12:30:00.500"},
        {time_of(12, 30, 0, 987), SecondsPrecision::exactly(1), "12:30:00.9"},
        {time_of(12, 30, 0, 987), SecondsPrecision::exactly(0), "12:30:00"},
        {time_of(12, 30, 0, 0, 0, 1), SecondsPrecision::automatic(), "12:30:00.000000001"},
        {time_of(12, 30, 0, 0, 10), SecondsPrecision::automatic(), "12:30:00.00001"},
        {time_of(23, 59, 59, 999, 999, 999), SecondsPrecision::exactly(9), "23:59:59.999999999"},
        {time_of(23, 59, 59, 999, 999, 999), SecondsPrecision::exactly(8), "23:59:59.99999999"},
        {time_of(1, 2, 3, 4), SecondsPrecision::minute(), "01:02"},
        {time_of(0, 0), SecondsPrecision::exactly(2), "00:00:00.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_time_string(row.time, row.precision), row.text);
    }
    // The fraction text brings its own dot, so an empty result must leave the dot out as well.
    // Zero gives nothing under automatic precision but .00 when two digits are asked for.
    EXPECT_EQ(format_fraction_digits(0, k_auto), "");
    EXPECT_EQ(format_fraction_digits(0, digits(0)), "");
    EXPECT_EQ(format_fraction_digits(0, digits(2)), ".00");
    EXPECT_EQ(format_fraction_digits(120'000'000, k_auto), ".12");
    EXPECT_EQ(format_fraction_digits(999'999'999, digits(1)), ".9");
    // This overload takes the sub-second part as a single count of nanoseconds: 5'000 is five
    // microseconds, hence .000005.
    EXPECT_EQ(format_time_string(7, 8, 9, 5'000, SecondsPrecision::automatic()), "07:08:09.000005");
}

// The string form takes whole minutes, the getter form nanoseconds. In both the sign has to come
// from the whole offset: at -30 minutes the hour part is zero and could not carry the minus.
TEST(TemporalFormat, Offsets) {
    EXPECT_EQ(format_offset_string(0), "+00:00");
    EXPECT_EQ(format_offset_string(330), "+05:30");
    EXPECT_EQ(format_offset_string(-30), "-00:30");
    EXPECT_EQ(format_offset_string(-1439), "-23:59");
    // Being an Int128, this makes the products below Int128 as well; the factors in front of it
    // are small enough to be worked out as int.
    constexpr Int128 s = 1'000'000'000;
    struct Row {
        Int128 ns;
        const char* text;
    };
    // Seconds appear only when the offset is not a whole number of minutes. A lone nanosecond is
    // enough: -1 has zero hours, minutes and seconds, yet prints all of them so that the fraction
    // has a place to stand.
    const Row rows[] = {
        {0, "+00:00"},
        {-30 * 60 * s, "-00:30"},
        {(5 * 3600 + 30 * 60) * s, "+05:30"},
        {(5 * 3600 + 30 * 60 + 15) * s, "+05:30:15"},
        {(5 * 3600 + 30 * 60 + 15) * s + s / 2, "+05:30:15.5"},
        {-1, "-00:00:00.000000001"},
        {(23 * 3600 + 59 * 60 + 59) * s + s - 1, "+23:59:59.999999999"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_offset_getter(row.ns), row.text);
    }
}

TEST(TemporalFormat, PlainTypes) {
    const IsoDateTime dt{date(2020, 1, 15), time_of(12, 30, 0, 500)};
    EXPECT_EQ(format_plain_date_time_string(dt, k_auto, ""), "2020-01-15T12:30:00.5");
    EXPECT_EQ(format_plain_date_time_string(dt, digits(0), calendar_annotation(ShowCalendar::Critical)),
              "2020-01-15T12:30:00[!u-ca=iso8601]");
    EXPECT_EQ(format_plain_date_time_string({date(-5, 3, 1), time_of(0, 0)}, digits(4), ""),
              "-000005-03-01T00:00:00.0000");

    // The day of a year-month is left out until a calendar annotation is shown; then the full date
    // is printed, with the day held in the record.
    EXPECT_EQ(format_year_month_string(date(2020, 1, 1), ""), "2020-01");
    EXPECT_EQ(format_year_month_string(date(2020, 1, 1), calendar_annotation(ShowCalendar::Always)),
              "2020-01-01[u-ca=iso8601]");
    EXPECT_EQ(format_year_month_string(date(12345, 6, 1), ""), "+012345-06");

    // The same rule for a month-day, where the hidden part is the year: 1972 comes out only beside
    // an annotation.
    EXPECT_EQ(format_month_day_string(date(1972, 2, 29), ""), "02-29");
    EXPECT_EQ(format_month_day_string(date(1972, 2, 29), calendar_annotation(ShowCalendar::Always)),
              "1972-02-29[u-ca=iso8601]");
    EXPECT_EQ(format_month_day_string(date(1972, 12, 1), calendar_annotation(ShowCalendar::Critical)),
              "1972-12-01[!u-ca=iso8601]");
}

// A smallest unit wins over the digit count: Minute with five digits still gives minute precision.
// Without one, the digits pick the unit and the increment that makes up the rest: four digits are
// steps of 0.0001 s, so 100 microseconds, and seven are 100 nanoseconds. Units coarser than a
// minute, here Hour and Day, have no rounding and give nullopt.
TEST(TemporalFormat, ToStringRoundingTable) {
    using U = TemporalUnit;
    struct Row {
        std::optional<TemporalUnit> smallest;
        FractionDigits fraction;
        std::optional<ToStringRounding> expected;
    };
    const auto r = [](SecondsPrecision p, TemporalUnit u, std::int64_t inc) {
        return std::optional<ToStringRounding>(ToStringRounding{p, u, inc});
    };
    const Row rows[] = {
        {U::Minute, digits(5), r(SecondsPrecision::minute(), U::Minute, 1)},
        {U::Second, k_auto, r(SecondsPrecision::exactly(0), U::Second, 1)},
        {U::Millisecond, digits(9), r(SecondsPrecision::exactly(3), U::Millisecond, 1)},
        {U::Microsecond, k_auto, r(SecondsPrecision::exactly(6), U::Microsecond, 1)},
        {U::Nanosecond, digits(0), r(SecondsPrecision::exactly(9), U::Nanosecond, 1)},
        {std::nullopt, k_auto, r(SecondsPrecision::automatic(), U::Nanosecond, 1)},
        {std::nullopt, digits(0), r(SecondsPrecision::exactly(0), U::Second, 1)},
        {std::nullopt, digits(1), r(SecondsPrecision::exactly(1), U::Millisecond, 100)},
        {std::nullopt, digits(3), r(SecondsPrecision::exactly(3), U::Millisecond, 1)},
        {std::nullopt, digits(4), r(SecondsPrecision::exactly(4), U::Microsecond, 100)},
        {std::nullopt, digits(6), r(SecondsPrecision::exactly(6), U::Microsecond, 1)},
        {std::nullopt, digits(7), r(SecondsPrecision::exactly(7), U::Nanosecond, 100)},
        {std::nullopt, digits(9), r(SecondsPrecision::exactly(9), U::Nanosecond, 1)},
        {U::Hour, k_auto, std::nullopt},
        {U::Day, k_auto, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // These rows have no text of their own, so the index identifies them.
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(to_string_rounding(rows[i].smallest, rows[i].fraction), rows[i].expected);
    }
}

TEST(TemporalFormat, Instants) {
    // The result is dereferenced unchecked, so callers may pass only what the table above accepts;
    // Hour or Day would dereference an empty optional.
    const auto rounding = [](std::optional<TemporalUnit> unit, FractionDigits fraction) {
        return *to_string_rounding(unit, fraction);
    };
    const TimeZone utc{TimeZoneKind::Utc, 0};
    // A fixed offset is held in minutes: 330 is 5 * 60 + 30.
    const TimeZone plus_0530{TimeZoneKind::FixedOffset, 330};
    struct Row {
        Int128 epoch_ns;
        ToStringRounding rounding;
        RoundingMode mode;
        std::optional<TimeZone> zone;
        const char* text;
    };
    // No zone prints Z, while an explicit UTC zone prints +00:00. The 125 ms rows are exact ties:
    // two digits mean steps of 10 ms, and 12.5 steps go to the even 12 under HalfEven but to 13
    // under HalfExpand. The last row shifts the latest instant by minus one minute, which moves
    // its local date back from 13 to 12 September.
    const Row rows[] = {
        {0, rounding(std::nullopt, k_auto), RoundingMode::Trunc, std::nullopt, "1970-01-01T00:00:00Z"},
        {0, rounding(TemporalUnit::Minute, k_auto), RoundingMode::Trunc, std::nullopt, "1970-01-01T00:00Z"},
        {0, rounding(std::nullopt, k_auto), RoundingMode::Trunc, plus_0530, "1970-01-01T05:30:00+05:30"},
        {0, rounding(std::nullopt, k_auto), RoundingMode::Trunc, utc, "1970-01-01T00:00:00+00:00"},
        {500'000'000, rounding(std::nullopt, digits(0)), RoundingMode::Trunc, std::nullopt, "1970-01-01T00:00:00Z"},
        {500'000'000, rounding(std::nullopt, digits(0)), RoundingMode::HalfExpand, std::nullopt,
         "1970-01-01T00:00:01Z"},
        {125'000'000, rounding(std::nullopt, digits(2)), RoundingMode::HalfEven, std::nullopt,
         "1970-01-01T00:00:00.12Z"},
        {125'000'000, rounding(std::nullopt, digits(2)), RoundingMode::HalfExpand, std::nullopt,
         "1970-01-01T00:00:00.13Z"},
        // Trunc rounds on the number line: before the epoch it goes down.
        {-1, rounding(std::nullopt, digits(0)), RoundingMode::Trunc, std::nullopt, "1969-12-31T23:59:59Z"},
        {-1, rounding(std::nullopt, k_auto), RoundingMode::Trunc, std::nullopt, "1969-12-31T23:59:59.999999999Z"},
        {-k_epoch_ns_limit, rounding(std::nullopt, k_auto), RoundingMode::Trunc, std::nullopt,
         "-271821-04-20T00:00:00Z"},
        {k_epoch_ns_limit, rounding(std::nullopt, k_auto), RoundingMode::Trunc, TimeZone{TimeZoneKind::FixedOffset, -1},
         "+275760-09-12T23:59:00-00:01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_instant(row.epoch_ns, row.rounding, row.mode, row.zone), row.text);
    }
}

TEST(TemporalFormat, ZonedDateTimes) {
    const ToStringRounding plain = *to_string_rounding(std::nullopt, k_auto);
    // The first flag shows the zone name and the second marks it critical, which puts the
    // exclamation mark inside the brackets.
    const ShowTimeZoneName shown{true, false};
    const ShowTimeZoneName critical{true, true};
    const ShowTimeZoneName hidden{false, false};
    const ZonedDateTimeRecord utc{0, {TimeZoneKind::Utc, 0}};
    const ZonedDateTimeRecord plus{0, {TimeZoneKind::FixedOffset, 330}};
    // 1.5 s after the epoch, seen 30 minutes behind UTC, is 23:30:01.5 on the day before, so this
    // record tests the date borrow together with the fraction.
    const ZonedDateTimeRecord minus{1'500'000'000, {TimeZoneKind::FixedOffset, -30}};
    struct Row {
        ZonedDateTimeRecord zoned;
        ToStringRounding rounding;
        ShowCalendar calendar;
        ShowOffset offset;
        ShowTimeZoneName name;
        const char* text;
    };
    // The parts come in a fixed order: date and time, offset, zone name, calendar. Each has its
    // own switch, so hiding the name leaves the offset in place, and hiding the offset leaves the
    // name.
    const Row rows[] = {
        {utc, plain, ShowCalendar::Auto, ShowOffset::Auto, shown, "1970-01-01T00:00:00+00:00[UTC]"},
        {utc, plain, ShowCalendar::Auto, ShowOffset::Never, shown, "1970-01-01T00:00:00[UTC]"},
        {utc, plain, ShowCalendar::Auto, ShowOffset::Auto, critical, "1970-01-01T00:00:00+00:00[!UTC]"},
        {utc, plain, ShowCalendar::Auto, ShowOffset::Auto, hidden, "1970-01-01T00:00:00+00:00"},
        {utc, plain, ShowCalendar::Always, ShowOffset::Never, hidden, "1970-01-01T00:00:00[u-ca=iso8601]"},
        {plus, plain, ShowCalendar::Critical, ShowOffset::Auto, shown,
         "1970-01-01T05:30:00+05:30[+05:30][!u-ca=iso8601]"},
        {minus, plain, ShowCalendar::Auto, ShowOffset::Auto, shown, "1969-12-31T23:30:01.5-00:30[-00:30]"},
        {minus, *to_string_rounding(TemporalUnit::Second, k_auto), ShowCalendar::Auto, ShowOffset::Auto, hidden,
         "1969-12-31T23:30:01-00:30"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_zoned_date_time(row.zoned, row.rounding, RoundingMode::Trunc, row.calendar, row.offset,
                                         row.name),
                  row.text);
    }
}

TEST(TemporalFormat, Durations) {
    struct Row {
        DurationRecord duration;
        FractionDigits fraction;
        const char* text;
    };
    DurationRecord d90m;
    d90m.minutes = 90;
    DurationRecord d1500ms;
    d1500ms.milliseconds = 1500;
    DurationRecord d1d;
    d1d.days = 1;
    // Both fields are negative, yet the text has a single minus in front of the P and unsigned
    // numbers after it.
    DurationRecord dneg;
    dneg.days = -1;
    dneg.hours = -2;
    DurationRecord d1h;
    d1h.hours = 1;
    // The fields run from years down to nanoseconds. The last four join into one seconds number: 7
    // s, 8 ms, 9 us and 10 ns make 7.008009010, printed without its final zero.
    DurationRecord full{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    DurationRecord big;
    // This is 2^53 - 1, where a double has no bits left for a fraction, so adding the nanoseconds
    // in a double would lose them. The expected text keeps all nine fraction digits.
    big.seconds = 9'007'199'254'740'991;
    big.nanoseconds = 999'999'999;
    DurationRecord micro;
    micro.microseconds = -1;
    DurationRecord nanos;
    // 1e18 ns are 1e9 whole seconds: sub-second units carry into the seconds, whatever their size.
    nanos.nanoseconds = 1e18;
    // Seconds are not carried any further, and neither are minutes, so 90 minutes stay PT90M. A
    // zero seconds part is dropped under automatic precision unless the whole duration is zero,
    // but an explicit digit count forces it out: one day at three digits is P1DT0.000S, and one
    // hour at zero digits is PT1H0S.
    const Row rows[] = {
        {DurationRecord{}, k_auto, "PT0S"},
        {DurationRecord{}, digits(2), "PT0.00S"},
        {d90m, k_auto, "PT90M"},
        {d1500ms, k_auto, "PT1.5S"},
        {d1d, k_auto, "P1D"},
        {dneg, k_auto, "-P1DT2H"},
        {d1d, digits(3), "P1DT0.000S"},
        {d1h, digits(0), "PT1H0S"},
        {d1500ms, digits(0), "PT1S"},
        {full, k_auto, "P1Y2M3W4DT5H6M7.00800901S"},
        {big, k_auto, "PT9007199254740991.999999999S"},
        {micro, k_auto, "-PT0.000001S"},
        {nanos, k_auto, "PT1000000000S"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_duration_string(row.duration, row.fraction), row.text);
    }
}

// A duration text read by the grammar and written back: fractions of hours
// and minutes come out in the smaller units.
TEST(TemporalFormat, DurationTextsReadAndWritten) {
    struct Row {
        const char* in;
        const char* out;
    };
    // Lower-case letters, a decimal comma and a leading plus are read but not written back. The
    // smallest row works out exactly: 0.000000001 h is 3600 ns, or 0.0000036 s.
    const Row rows[] = {
        {"PT1.5H", "PT1H30M"},   {"PT0.5M", "PT30S"},         {"p1dt2h", "P1DT2H"},
        {"-P1D", "-P1D"},        {"PT1,5S", "PT1.5S"},        {"PT1H30.5M", "PT1H30M30S"},
        {"+P0D", "PT0S"},        {"PT0.000000001H", "PT0.0000036S"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        const std::optional<DurationRecord> parsed = parse_duration_string(row.in);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(format_duration_string(*parsed, k_auto), row.out);
    }
}

// An absent unit keeps the digits passed in, here two, while nanosecond replaces them with nine.
// The refusals fall into three groups with their own messages: hours and minutes are too coarse,
// seconds to microseconds would need rounding, and other names, days among them, are invalid.
// Singular and plural are both taken, but case matters.
TEST(TemporalFormat, DurationSmallestUnit) {
    struct Row {
        std::optional<std::string_view> unit;
        std::optional<FractionDigits> digits;  // none: refused with `error`
        const char* error;
    };
    const Row rows[] = {
        {std::nullopt, digits(2), nullptr},
        {"nanosecond", digits(9), nullptr},
        {"nanoseconds", digits(9), nullptr},
        {"hour", std::nullopt, "smallestUnit must be a sub-minute unit for Temporal.Duration.toString"},
        {"minutes", std::nullopt, "smallestUnit must be a sub-minute unit for Temporal.Duration.toString"},
        {"second", std::nullopt, "rounded Temporal.Duration.toString (smallestUnit) is not yet implemented"},
        {"microseconds", std::nullopt, "rounded Temporal.Duration.toString (smallestUnit) is not yet implemented"},
        {"days", std::nullopt, "invalid smallestUnit"},
        {"Nanosecond", std::nullopt, "invalid smallestUnit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.unit.value_or("(absent)")));
        const auto got = duration_to_string_digits(digits(2), row.unit);
        if (row.digits) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, *row.digits);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), row.error);
        }
    }
}

}  // namespace
}  // namespace js
