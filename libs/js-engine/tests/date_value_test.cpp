/*
 * Checks date arithmetic on times held as doubles, counted in milliseconds from 1970-01-01 UTC,
 * with NaN standing for an invalid time. Day arithmetic is compared day by day with the Temporal
 * calendar functions and, block by block, with digests read from a fixture file. The other tests
 * keep their expected values in the code, mostly as rows of input and result. Results that may be
 * NaN or a signed zero go through a bitwise comparison, because plain equality would reject NaN
 * and accept the wrong zero. The last checks feed formatted texts back to the parser, which ties
 * both directions together.
 */
#include "runtime/date_value.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "temporal/iso_calendar.hpp"
#include "temporal_fixtures.hpp"
#include "same_double.hpp"

namespace js {
namespace {


// Same double bit for bit (so −0 differs from +0); any NaN matches NaN.
::testing::AssertionResult same_double(double expected, double actual) {
    // Tested before the bits, since two NaNs may carry different bit patterns and would fail the
    // comparison below.
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (std::bit_cast<std::uint64_t>(expected) == std::bit_cast<std::uint64_t>(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Every day from 0001-01-01 to 9999-12-31 against Python's datetime, through
// per-century digests written by tools/gen_day_arithmetic_fixture.py. The
// Temporal epoch-day functions must give the same fields.
TEST(DateValue, DayArithmeticMatchesPythonForEveryDay) {
    std::ifstream in(temporal_fixture_path("day_arithmetic_digests.txt"));
    // A fixture that can't be opened has to stop the test here; otherwise the loop would simply
    // see no lines.
    ASSERT_TRUE(in.is_open());
    int blocks = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::int64_t first_year = 0, last_year = 0, first_epoch = 0, count = 0;
        std::string digest_text;
        ASSERT_TRUE(fields >> first_year >> last_year >> first_epoch >> count >> digest_text) << line;
        SCOPED_TRACE(line);
        std::uint64_t h = 0xCBF29CE484222325ULL;
        // Each value is XORed in whole and the result multiplied, wrapping modulo 2^64, which is
        // well defined because h is unsigned. The digest depends on the order of the values as
        // well as on the values themselves.
        const auto fold = [&](std::int64_t v) { h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001B3ULL; };
        for (std::int64_t e = first_epoch; e < first_epoch + count; ++e) {
            // The product stays exact: the last day of year 9999 is about 2.5e14 ms, far below
            // 2^53.
            const double t = static_cast<double>(e) * k_ms_per_day;
            const double year = year_from_time(t);
            // month_from_time counts from 0, while the digest and IsoDate count from 1; make_day
            // below gets the 0-based month back.
            const double month = month_from_time(t) + 1;
            const double day = date_from_time(t);
            // Days since 1 January, plus one: for 1 February the difference is 31 and yday is 32.
            const double yday = date_day(t) - day_from_year(year) + 1;
            const double wday = week_day(t);
            // Six values per day, in exactly this order; adding, dropping or swapping one changes
            // every digest in the fixture.
            for (double v : {static_cast<double>(e), year, month, day, wday, yday}) fold(static_cast<std::int64_t>(v));
            // The way back from fields to day number. ASSERT ends the test at the first bad day,
            // so one mistake can't print a failure for each of millions of days.
            ASSERT_EQ(make_day(year, month - 1, day), static_cast<double>(e));

            const IsoDate iso = epoch_days_to_iso_date(e);
            ASSERT_EQ(iso.year, year);
            ASSERT_EQ(iso.month, month);
            ASSERT_EQ(iso.day, day);
            ASSERT_EQ(iso_date_to_epoch_days(iso), e);
            // ISO weekdays run from Monday 1 to Sunday 7 while week_day has Sunday as 0, so the
            // remainder changes only Sunday: 7 becomes 0 and Thursday stays 4.
            ASSERT_EQ(iso_day_of_week(iso) % 7, wday);
            ASSERT_EQ(iso_day_of_year(iso), yday);
        }
        // Sixteen hex digits, zero-padded, and the terminating null.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        EXPECT_EQ(std::string(hex), digest_text);
        EXPECT_EQ(year_from_time(static_cast<double>(first_epoch) * k_ms_per_day), first_year);
        ++blocks;
    }
    // Catches a fixture cut short, whose remaining lines would all still match.
    EXPECT_EQ(blocks, 100);
}

TEST(DateValue, TimeClip) {
    struct Row {
        double in;
        double out;
    };
    for (const Row& row : {Row{8.64e15, 8.64e15}, Row{-8.64e15, -8.64e15}, Row{8.64e15 + 1, k_nan},
                           Row{-8.64e15 - 1, k_nan}, Row{1.5, 1}, Row{-1.5, -1}, Row{-0.0, 0.0}, Row{-0.5, 0.0},
                           Row{k_inf, k_nan}, Row{-k_inf, k_nan}, Row{k_nan, k_nan}}) {
        SCOPED_TRACE(row.in);
        EXPECT_TRUE(same_double(row.out, time_clip(row.in)));
    }
}

// Time -1 is the last millisecond of 1969, so the split into day and time must round down: day -1
// with 86,399,999 ms left over. Rounding toward zero would give day 0 and a negative remainder.
TEST(DateValue, FieldsOfNegativeAndInvalidTimes) {
    EXPECT_EQ(hour_from_time(-1), 23);
    EXPECT_EQ(min_from_time(-1), 59);
    EXPECT_EQ(sec_from_time(-1), 59);
    EXPECT_EQ(ms_from_time(-1), 999);
    EXPECT_EQ(date_from_time(-1), 31);
    EXPECT_EQ(month_from_time(-1), 11);
    EXPECT_EQ(year_from_time(-1), 1969);
    EXPECT_EQ(time_within_day(-1), 86'399'999);
    // The unary plain functions share one signature, so a single loop can check that NaN passes
    // through each of them.
    for (double (*op)(double) : {year_from_time, month_from_time, date_from_time, week_day, hour_from_time,
                                 min_from_time, sec_from_time, ms_from_time, time_in_leap_year}) {
        EXPECT_TRUE(std::isnan(op(k_nan)));
    }
    EXPECT_TRUE(std::isnan(make_day(2020, k_nan, 1)));
    EXPECT_TRUE(std::isnan(make_time(0, k_inf, 0, 0)));
    EXPECT_TRUE(std::isnan(make_date(k_nan, 0)));
    // Huge but finite arguments give huge day numbers, refused by TimeClip,
    // and never hang the year search.
    EXPECT_TRUE(std::isnan(time_clip(make_date(make_day(1e300, 1e300, 1), 0))));
    // Called without TimeClip, on a time far outside the valid range; no particular year is
    // expected, only that a finite one comes back.
    EXPECT_TRUE(std::isfinite(year_from_time(1e300)));
}

TEST(DateValue, FromNumbers) {
    struct Row {
        const char* name;
        std::vector<double> numbers;
        double expected;
    };
    // Numbers are year, 0-based month, day, hours, minutes, seconds and milliseconds. The year
    // loses its fraction before the two-digit rule applies: 99.9 becomes 99 and then 1999, while
    // 100 and -1 are taken as they are. Months and days outside their range carry over, so month
    // 12 of 1999 is January 2000.
    const Row rows[] = {
        {"no argument", {}, k_nan},
        {"two-digit year", {99, 0}, 915148800000},
        {"fractional two-digit year", {99.9, 0}, 915148800000},
        {"year 100 unchanged", {100, 0}, -59011459200000},
        {"year -1 unchanged", {-1, 0}, -62198755200000},
        {"month 12 rolls into January", {1999, 12}, 946684800000},
        {"month -1 rolls into December", {2000, -1}, 944006400000},
        {"day 0 is the last of the month before", {2000, 0, 0}, 946598400000},
        {"all seven fields", {2020, 1, 29, 12, 34, 56, 789}, 1582979696789},
        {"an eighth argument is ignored", {2020, 1, 29, 12, 34, 56, 789, 12345}, 1582979696789},
        {"NaN field", {2020, k_nan}, k_nan},
        {"infinite year", {k_inf, 0}, k_nan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(same_double(row.expected, date_from_numbers(row.numbers)));
    }
}

TEST(DateValue, ParseIsoString) {
    struct Row {
        const char* text;
        double expected;
    };
    // An offset is subtracted to reach UTC: 10:00+01:00 is 09:00 and 10:00-00:30 is 10:30. Without
    // one the time is read as UTC, so both 24:00 rows give midnight at the start of 2 January.
    // Offsets need a time before them, a fraction needs exactly three digits, and signed years
    // need six, with minus zero refused.
    const Row rows[] = {
        {"2020", 1577836800000},
        {"2020-06", 1590969600000},
        {"2020-02-29", 1582934400000},
        {"2020-01-01T24:00", 1577923200000},
        {"2020-01-01T24:00:00.000Z", 1577923200000},
        {"2020-01-01T10:00+01:00", 1577869200000},
        {"2020-01-01T10:00:00-00:30", 1577874600000},
        {"2020-01-01T10:00:00.123Z", 1577872800123},
        {"+002020-01-01", 1577836800000},
        {"+000000-01-01", -62167219200000},
        {"-000001-01-01T00:00:00Z", -62198755200000},
        {"-271821-04-20T00:00:00.000Z", -8.64e15},
        {"+275760-09-13T00:00:00.000Z", 8.64e15},
        {"2019-02-29", k_nan},
        {"2020-13-01", k_nan},
        {"2020-00-10", k_nan},
        {"2020-04-31", k_nan},
        {"2020-01-01T24:00:01", k_nan},
        {"2020-01-01T25:00", k_nan},
        {"2020-01-01T10:60", k_nan},
        {"2020-01-01T10:00:60", k_nan},
        {"2020-01-01T10:00+0100", k_nan},
        {"2020-01-01T10:00+24:00", k_nan},
        {"2020-01-01T10:00+01:60", k_nan},
        {"2020-01-01Z", k_nan},
        {"2020-01-01+01:00", k_nan},
        {"2020-01-01T10Z", k_nan},
        {"2020-01-01T10:00:00.5Z", k_nan},
        {"2020-01-01T10:00:00.1234Z", k_nan},
        {"2020-01-01T10:00.123", k_nan},
        {"2020-01-01t10:00Z", k_nan},
        {"2020-01-01T10:00z", k_nan},
        {"2020-01-01 10:00", k_nan},
        {" 2020-01-01", k_nan},
        {"2020-01-01 ", k_nan},
        {"-000000-01-01", k_nan},
        {"275760-09-13", k_nan},
        {"+275760-09-13T00:00:00.001Z", k_nan},
        {"-271821-04-19T23:59:59.999Z", k_nan},
        {"Jan 1 2020", k_nan},
        {"", k_nan},
        {"202", k_nan},
        {"2020-1-01", k_nan},
        {"+20200-01-01", k_nan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(same_double(row.expected, parse_date_iso_string(row.text)));
    }
}

TEST(DateValue, Texts) {
    struct Row {
        double t;
        const char* iso;  // null: no ISO text
        const char* utc;
        const char* full;
    };
    const Row rows[] = {
        {0, "1970-01-01T00:00:00.000Z", "Thu, 01 Jan 1970 00:00:00 GMT",
         "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)"},
        {-1, "1969-12-31T23:59:59.999Z", "Wed, 31 Dec 1969 23:59:59 GMT",
         "Wed Dec 31 1969 23:59:59 GMT+0000 (Coordinated Universal Time)"},
        {-8.64e15, "-271821-04-20T00:00:00.000Z", "Tue, 20 Apr -271821 00:00:00 GMT",
         "Tue Apr 20 -271821 00:00:00 GMT+0000 (Coordinated Universal Time)"},
        {8.64e15, "+275760-09-13T00:00:00.000Z", "Sat, 13 Sep 275760 00:00:00 GMT",
         "Sat Sep 13 275760 00:00:00 GMT+0000 (Coordinated Universal Time)"},
        {-62198755200000, "-000001-01-01T00:00:00.000Z", "Fri, 01 Jan -001 00:00:00 GMT",
         "Fri Jan 01 -001 00:00:00 GMT+0000 (Coordinated Universal Time)"},
        {253402300800000, "+010000-01-01T00:00:00.000Z", "Sat, 01 Jan 10000 00:00:00 GMT",
         "Sat Jan 01 10000 00:00:00 GMT+0000 (Coordinated Universal Time)"},
        {-59011459200000, "0100-01-01T00:00:00.000Z", "Fri, 01 Jan 0100 00:00:00 GMT",
         "Fri Jan 01 0100 00:00:00 GMT+0000 (Coordinated Universal Time)"},
        {1582979696789, "2020-02-29T12:34:56.789Z", "Sat, 29 Feb 2020 12:34:56 GMT",
         "Sat Feb 29 2020 12:34:56 GMT+0000 (Coordinated Universal Time)"},
        {k_nan, nullptr, "Invalid Date", "Invalid Date"},
        {k_inf, nullptr, "Invalid Date", "Invalid Date"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.utc);
        std::optional<std::string> iso = format_date_iso_string(row.t);
        // The null pointer only marks a row without ISO text and must not reach the comparison,
        // which would read it as a C string.
        if (row.iso != nullptr) {
            EXPECT_EQ(iso, row.iso);
        } else {
            EXPECT_FALSE(iso.has_value());
        }
        EXPECT_EQ(date_to_utc_string(row.t), row.utc);
        EXPECT_EQ(date_to_string(row.t), row.full);
    }
    // The date and time halves of the full text for time 0 in the table above, each from its own
    // function.
    EXPECT_EQ(date_to_date_string(0), "Thu Jan 01 1970");
    EXPECT_EQ(time_to_string(0), "00:00:00 GMT+0000 (Coordinated Universal Time)");
    EXPECT_EQ(time_to_string(k_nan), "Invalid Date");
    EXPECT_EQ(invalid_date_string(), "Invalid Date");
    EXPECT_EQ(invalid_date_string().size(), 12u);
    // Every text reads back through the parser.
    for (double t : {0.0, -1.0, -8.64e15, 8.64e15, -62198755200000.0, 253402300800000.0, 1582979696789.0}) {
        SCOPED_TRACE(t);
        // The optional is dereferenced unchecked, so a time added to this list must be finite and
        // within 8.64e15 of zero. It must also be a whole number of milliseconds, as the text
        // holds no finer digits.
        EXPECT_TRUE(same_double(t, parse_date_iso_string(*format_date_iso_string(t))));
    }
}

}  // namespace
}  // namespace js
