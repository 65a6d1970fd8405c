/*
 * Checks the Temporal string parsers for ISO dates and times, durations, UTC offsets and time zone
 * ids. For ISO strings each row names a text, the forms it may match and the expected record;
 * check_rows parses the text, renders the record as one line and compares the lines, and a null
 * expectation means the parse must fail. The other parsers have tables of their own that compare
 * numbers or fields. One further test feeds every prefix of some long texts to all the parsers and
 * ignores the results, since only the memory reads matter there.
 */
#include "temporal/grammar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace js {
namespace {

// The record as one line: "2020-01-01 T12:30:00.000000000 off=+05:30
// tz=UTC Z cal=iso8601"; the year is "-" when absent.
std::string render(const IsoParseRecord& r) {
    std::string out = r.year ? std::to_string(*r.year) : "-";
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    // Month and day are printed even when the text had none, so a bare time shows the record's
    // 01-01. In "--01-01" the first dash stands for the missing year and the second is the
    // separator.
    out += "-" + two(r.month) + "-" + two(r.day);
    if (r.time) {
        // With fields in range the text takes 20 characters, as in " T23:59:59.999999999", and
        // snprintf cuts off anything beyond the buffer.
        char buf[64];
        std::snprintf(buf, sizeof buf, " T%02d:%02d:%02d.%03d%03d%03d", r.time->hour, r.time->minute, r.time->second,
                      r.time->millisecond, r.time->microsecond, r.time->nanosecond);
        out += buf;
    }
    // Offset, zone and calendar are strings in the record, so rows expect the spelling of the
    // input, such as -0130 without a colon.
    if (r.offset) out += " off=" + *r.offset;
    if (r.time_zone) out += " tz=" + *r.time_zone;
    if (r.utc_designator) out += " Z";
    if (r.calendar) out += " cal=" + *r.calendar;
    return out;
}

using Forms = std::vector<IsoStringForm>;
// The lists live at namespace scope because each IsoRow keeps only a pointer to one of them.
const Forms k_date_time{IsoStringForm::DateTime};
const Forms k_zoned{IsoStringForm::ZonedDateTime};
const Forms k_instant{IsoStringForm::Instant};
const Forms k_time{IsoStringForm::Time};
const Forms k_year_month{IsoStringForm::YearMonth};
const Forms k_month_day{IsoStringForm::MonthDay};
// A copy of the parser's own list in its own order, which matters because a refused annotation
// stops the search through the forms.
const Forms k_all(std::begin(k_time_zone_string_forms), std::end(k_time_zone_string_forms));

struct IsoRow {
    const char* text;
    const Forms* forms;
    const char* expected;  // null: no match
};

void check_rows(std::span<const IsoRow> rows) {
    for (const IsoRow& row : rows) {
        SCOPED_TRACE(row.text);
        const auto got = parse_temporal_iso_string(row.text, *row.forms);
        if (row.expected == nullptr) {
            // The streamed part is evaluated only when the check fails, that is when got holds a
            // record, so the dereference is valid.
            EXPECT_FALSE(got.has_value()) << render(*got);
        } else {
            // ASSERT leaves the function on failure, which keeps the next line from reading an
            // empty optional; the remaining rows of the table are then skipped.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(render(*got), row.expected);
        }
    }
}

// Separators go everywhere or nowhere, so 2020-01-01 and 20200101 match but 2020-0101 does not. A
// signed year needs exactly six digits, and -000000 is refused while +000000 is year 0. The day
// must exist in its month: 1900 has no February 29 because it divides by 100 but not by 400. Text
// left over after the date, even one space, fails the match.
TEST(TemporalGrammar, Dates) {
    const IsoRow rows[] = {
        {"2020-01-01", &k_date_time, "2020-01-01"},
        {"20200101", &k_date_time, "2020-01-01"},
        {"2020-0101", &k_date_time, nullptr},
        {"202001-01", &k_date_time, nullptr},
        {"+002020-01-01", &k_date_time, "2020-01-01"},
        {"-000000-01-01", &k_date_time, nullptr},
        {"+000000-01-01", &k_date_time, "0-01-01"},
        {"-000001-12-31", &k_date_time, "-1-12-31"},
        {"+999999-12-31", &k_date_time, "999999-12-31"},
        {"+02020-01-01", &k_date_time, nullptr},
        {"202-01-01", &k_date_time, nullptr},
        {"2021-02-29", &k_date_time, nullptr},
        {"2020-02-29", &k_date_time, "2020-02-29"},
        {"1900-02-29", &k_date_time, nullptr},
        {"2020-13-01", &k_date_time, nullptr},
        {"2020-00-01", &k_date_time, nullptr},
        {"2020-04-31", &k_date_time, nullptr},
        {"2020-04-00", &k_date_time, nullptr},
        {"2020-01-01 ", &k_date_time, nullptr},
        {"2020-01-01x", &k_date_time, nullptr},
        {"", &k_all, nullptr},
    };
    check_rows(rows);
}

// Second 60 is accepted and stored as 59, but 61 is refused. A fraction must follow seconds, has
// one to nine digits after a point or comma, and is padded on the right, so ",5" is 500
// milliseconds. T, t or a space may separate date and time, and the time must use colons
// throughout or not at all.
TEST(TemporalGrammar, DateTimes) {
    // The form decides what must follow. A plain date-time refuses Z but accepts an offset; a
    // zoned one needs a bracketed zone, though not a time; an instant needs a time together with Z
    // or an offset. An offset needs a time before it, so "2020-01-01+01:00" fails.
    const IsoRow rows[] = {
        {"2020-01-01T23:59:60", &k_date_time, "2020-01-01 T23:59:59.000000000"},
        {"2020-01-01T24:00", &k_date_time, nullptr},
        {"2020-01-01T12:60", &k_date_time, nullptr},
        {"2020-01-01T12:30:61", &k_date_time, nullptr},
        {"2020-01-01T12:30:45.123456789", &k_date_time, "2020-01-01 T12:30:45.123456789"},
        {"2020-01-01T12:30:45.1234567891", &k_date_time, nullptr},
        {"2020-01-01T12:30:45.", &k_date_time, nullptr},
        {"2020-01-01T12:30,5", &k_date_time, nullptr},
        {"2020-01-01T12:30:00,5", &k_date_time, "2020-01-01 T12:30:00.500000000"},
        {"2020-01-01t12", &k_date_time, "2020-01-01 T12:00:00.000000000"},
        {"2020-01-01 123045.5", &k_date_time, "2020-01-01 T12:30:45.500000000"},
        {"2020-01-01T12:3045", &k_date_time, nullptr},
        {"2020-01-01T1230:45", &k_date_time, nullptr},
        {"2020-01-01T12:", &k_date_time, nullptr},
        {"2020-01-01T1", &k_date_time, nullptr},
        {"2020-01-01T", &k_date_time, nullptr},
        {"2020-01-01T12.5", &k_date_time, nullptr},
        {"2020-01-01T10:00+01:00[Europe/Paris]", &k_date_time,
         "2020-01-01 T10:00:00.000000000 off=+01:00 tz=Europe/Paris"},
        {"2020-01-01T10:00-0130", &k_date_time, "2020-01-01 T10:00:00.000000000 off=-0130"},
        {"2020-01-01T10:00+05:30:15.5", &k_date_time, "2020-01-01 T10:00:00.000000000 off=+05:30:15.5"},
        {"2020-01-01T10:00+5", &k_date_time, nullptr},
        {"2020-01-01+01:00", &k_date_time, nullptr},
        {"2020-01-01T10:00Z", &k_date_time, nullptr},
        {"2020-01-01T10:00Z", &k_zoned, nullptr},
        {"2020-01-01T10:00z[UTC]", &k_zoned, "2020-01-01 T10:00:00.000000000 tz=UTC Z"},
        {"2020-01-01T10:00+01:00[+01:00]", &k_zoned, "2020-01-01 T10:00:00.000000000 off=+01:00 tz=+01:00"},
        {"2020-01-01[UTC]", &k_zoned, "2020-01-01 tz=UTC"},
        {"2020-01-01T10:00", &k_zoned, nullptr},
        {"2020-01-01T10:00", &k_instant, nullptr},
        {"2020-01-01", &k_instant, nullptr},
        {"2020-01-01Z", &k_instant, nullptr},
        {"2020-01-01T10:00Z", &k_instant, "2020-01-01 T10:00:00.000000000 Z"},
        {"2020-01-01 10:00:00.5-05:30:15.25[Asia/Kolkata]", &k_instant,
         "2020-01-01 T10:00:00.500000000 off=-05:30:15.25 tz=Asia/Kolkata"},
        {"2020-01-01T10:00Zx", &k_instant, nullptr},
        {"2020-01-01T00:00Z", &k_all, "2020-01-01 T00:00:00.000000000 Z"},
    };
    check_rows(rows);
}

// A bare time that could also be a month-day or year-month is refused: 1214 might be December 14,
// and 202112 might be December 2021. A leading T or a colon settles it. 1232 is accepted because
// no month has a day 32, and 2021-13 because there is no month 13, so it reads as 20:21 with
// offset -13. A full date-time also matches, but a date alone or a Z does not.
TEST(TemporalGrammar, Times) {
    const IsoRow rows[] = {
        {"1214", &k_time, nullptr},
        {"12-14", &k_time, nullptr},
        {"2021-12", &k_time, nullptr},
        {"202112", &k_time, nullptr},
        {"T1214", &k_time, "--01-01 T12:14:00.000000000"},
        {"T202112", &k_time, "--01-01 T20:21:12.000000000"},
        {"12:14", &k_time, "--01-01 T12:14:00.000000000"},
        {"1232", &k_time, "--01-01 T12:32:00.000000000"},
        {"2021-13", &k_time, "--01-01 T20:21:00.000000000 off=-13"},
        {"t12:30:00.25+05:30[UTC]", &k_time, "--01-01 T12:30:00.250000000 off=+05:30 tz=UTC"},
        {"12:30Z", &k_time, nullptr},
        {"T", &k_time, nullptr},
        {"2020-01-01T12:00", &k_time, "2020-01-01 T12:00:00.000000000"},
        {"2020-01-01", &k_time, nullptr},
    };
    check_rows(rows);
}

// A year-month without a day gets day 1. These short forms take only the ISO calendar, in any
// letter case, while a full date may name another one. With no year to check against, 02-29 is
// always a valid month-day, but 02-30 is not. The month-day prefix is two dashes or none.
TEST(TemporalGrammar, YearMonthsAndMonthDays) {
    const IsoRow rows[] = {
        {"2020-01", &k_year_month, "2020-01-01"},
        {"202001", &k_year_month, "2020-01-01"},
        {"-000001-12", &k_year_month, "-1-12-01"},
        {"2020-13", &k_year_month, nullptr},
        {"2020-01[u-ca=gregory]", &k_year_month, nullptr},
        {"2020-01[u-ca=ISO8601]", &k_year_month, "2020-01-01 cal=ISO8601"},
        {"2020-01-15[u-ca=gregory]", &k_year_month, "2020-01-15 cal=gregory"},
        {"2020-01-15T12:00", &k_year_month, "2020-01-15 T12:00:00.000000000"},
        {"02-29", &k_month_day, "--02-29"},
        {"--02-29", &k_month_day, "--02-29"},
        {"0229", &k_month_day, "--02-29"},
        {"-02-29", &k_month_day, nullptr},
        {"02-30", &k_month_day, nullptr},
        {"04-31", &k_month_day, nullptr},
        {"12-31[u-ca=iso8601]", &k_month_day, "--12-31 cal=iso8601"},
        {"02-29[u-ca=gregory]", &k_month_day, nullptr},
        {"2021-02-28[u-ca=gregory]", &k_month_day, "2021-02-28 cal=gregory"},
        {"13-01", &k_month_day, nullptr},
    };
    check_rows(rows);
}

// A bracket without = is a time zone; it must come first and may occur once. The others are
// key=value pairs with lowercase keys. Unknown keys are ignored unless marked with !, which makes
// them fatal. Of several u-ca calendars the first one wins, but if any of them carries ! the whole
// text is refused.
TEST(TemporalGrammar, Annotations) {
    // An offset used as a zone stops at minutes, so [+05:30:00] is refused, although the same
    // offset with seconds is allowed directly after a time.
    const IsoRow rows[] = {
        {"2020-01-01[u-ca=iso8601]", &k_date_time, "2020-01-01 cal=iso8601"},
        {"2020-01-01[!u-ca=x][u-ca=y]", &k_date_time, nullptr},
        {"2020-01-01[u-ca=x][!u-ca=y]", &k_date_time, nullptr},
        {"2020-01-01[u-ca=x][u-ca=y]", &k_date_time, "2020-01-01 cal=x"},
        {"2020-01-01[!u-ca=x]", &k_date_time, "2020-01-01 cal=x"},
        {"2020-01-01[!foo=bar]", &k_date_time, nullptr},
        {"2020-01-01[foo=bar]", &k_date_time, "2020-01-01"},
        {"2020-01-01[Foo=bar]", &k_date_time, nullptr},
        {"2020-01-01[_a-1=b2-c3-d]", &k_date_time, "2020-01-01"},
        {"2020-01-01[foo=bar-]", &k_date_time, nullptr},
        {"2020-01-01[foo=]", &k_date_time, nullptr},
        {"2020-01-01[foo]", &k_date_time, "2020-01-01 tz=foo"},
        {"2020-01-01[foo][bar]", &k_date_time, nullptr},
        {"2020-01-01[foo=bar", &k_date_time, nullptr},
        {"2020-01-01[", &k_date_time, nullptr},
        {"2020-01-01[!", &k_date_time, nullptr},
        {"2020-01-01[!Europe/Paris]", &k_date_time, "2020-01-01 tz=Europe/Paris"},
        {"2020-01-01[Etc/GMT+5][u-ca=iso8601]", &k_date_time, "2020-01-01 tz=Etc/GMT+5 cal=iso8601"},
        {"2020-01-01[Europe/]", &k_date_time, nullptr},
        {"2020-01-01[.a/_b]", &k_date_time, "2020-01-01 tz=.a/_b"},
        {"2020-01-01[+05:30]", &k_date_time, "2020-01-01 tz=+05:30"},
        {"2020-01-01[-0530]", &k_date_time, "2020-01-01 tz=-0530"},
        {"2020-01-01[+05:30:00]", &k_date_time, nullptr},
        {"2020-01-01[UTC][UTC]", &k_date_time, nullptr},
        {"2020-01-01[utc][utc]", &k_date_time, nullptr},
        {"2020-01-01[u-ca=iso8601][UTC]", &k_date_time, nullptr},
        // A refused annotation ends the parse; later forms are not tried.
        {"2020-01-01T00:00Z[UTC][!x=y]", &k_all, nullptr},
    };
    check_rows(rows);
}

// Every prefix of texts that reach each branch, through every form: the
// look-aheads stay within the text (the sanitizers watch the reads).
TEST(TemporalGrammar, PrefixesStayInBounds) {
    const char* texts[] = {
        "+002020-01-01T12:30:45.123456789+05:30:15.123456789[!Europe/Paris][u-ca=iso8601][!u-ca=x]",
        "20200101 123045,5-053015,5[-0530][_k-1=v-2]",
        "--12-31[u-ca=iso8601]",
        "t12:30:00.25+05:30[UTC]",
        "-000001-12[u-ca=ISO8601]",
        "2021-13",
    };
    for (const char* full : texts) {
        const std::string text = full;
        // The upper bound is inclusive, so both the empty text and the complete text are tried.
        for (std::size_t n = 0; n <= text.size(); ++n) {
            // A separate string, so the characters cut off do not follow the prefix in memory
            // where a stray read would find them.
            const std::string prefix = text.substr(0, n);
            // One form per call; with the whole list, a match or a refused annotation would keep
            // the later forms from seeing this prefix.
            for (const IsoStringForm form : k_all) (void)parse_temporal_iso_string(prefix, std::span(&form, 1));
            (void)parse_duration_string(prefix);
            (void)parse_utc_offset(prefix);
            (void)parse_time_zone_id(prefix);
        }
    }
    const char* durations = "-P1Y2M3W4DT5H6M7.123456789S";
    // These prefixes are views into one literal, with no terminator at their end, so the parser
    // has to stop by the length alone.
    for (std::size_t n = 0; n <= std::string_view(durations).size(); ++n)
        (void)parse_duration_string(std::string_view(durations, n));
}

// Ten values in the order years to nanoseconds, so that a loop can compare a record with its row
// by index.
struct Fields {
    double f[10];
};

// The order here must match the order of the numbers in the rows below; swapping two members would
// compare the wrong units.
Fields fields_of(const DurationRecord& d) {
    return {{d.years, d.months, d.weeks, d.days, d.hours, d.minutes, d.seconds, d.milliseconds, d.microseconds,
             d.nanoseconds}};
}

// Units come in falling order, each at most once, with at least one after P and at least one after
// T. Only the last time unit may have a fraction, of one to nine digits, and date units may not
// have one. A leading minus negates every field.
TEST(TemporalGrammar, Durations) {
    struct Row {
        const char* text;
        bool matches;
        Fields expected;  // years .. nanoseconds
    };
    // A fraction is carried down into the smaller units: 0.123456789 hours are 444.4444404
    // seconds, so the row expects 7 minutes, 24 seconds, 444 milliseconds, 440 microseconds and
    // 400 nanoseconds.
    const Row rows[] = {
        {"PT1.5H", true, {{0, 0, 0, 0, 1, 30, 0, 0, 0, 0}}},
        {"PT0.5M", true, {{0, 0, 0, 0, 0, 0, 30, 0, 0, 0}}},
        {"PT1H30.5M", true, {{0, 0, 0, 0, 1, 30, 30, 0, 0, 0}}},
        {"PT1,5S", true, {{0, 0, 0, 0, 0, 0, 1, 500, 0, 0}}},
        {"PT1.123456789H", true, {{0, 0, 0, 0, 1, 7, 24, 444, 440, 400}}},
        {"PT0.000000001H", true, {{0, 0, 0, 0, 0, 0, 0, 0, 3, 600}}},
        {"p1dt2h", true, {{0, 0, 0, 1, 2, 0, 0, 0, 0, 0}}},
        {"+P1Y2M3W4DT5H6M7.000000008S", true, {{1, 2, 3, 4, 5, 6, 7, 0, 0, 8}}},
        {"-P1Y2M3W4DT5H6M7.000000008S", true, {{-1, -2, -3, -4, -5, -6, -7, 0, 0, -8}}},
        {"P1W", true, {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}}},
        {"PT0S", true, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"P0012D", true, {{0, 0, 0, 12, 0, 0, 0, 0, 0, 0}}},
        {"P99999999999999999999999Y", true, {{1e23, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"P", false, {}},
        {"PT", false, {}},
        {"P1DT", false, {}},
        {"PT1.5H1M", false, {}},
        {"P1.5D", false, {}},
        {"P1M1Y", false, {}},
        {"P1D1D", false, {}},
        {"PT1S1H", false, {}},
        {"PT1.S", false, {}},
        {"PT1.0123456789S", false, {}},
        {"PT1", false, {}},
        {"P1", false, {}},
        {"PD", false, {}},
        {"1D", false, {}},
        {"", false, {}},
        {"-", false, {}},
        {"+-P1D", false, {}},
        {"P1DT1H ", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<DurationRecord> got = parse_duration_string(row.text);
        // Both sides agree after this line, so an empty result below means that the row expected
        // no match.
        ASSERT_EQ(got.has_value(), row.matches);
        if (!got) continue;
        const Fields f = fields_of(*got);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(f.f[i], row.expected.f[i]) << "field " << i;
            // The comparison above treats -0 and 0 as equal, so the sign needs its own check. It
            // matters for negative durations, where negating an unused field would leave -0.
            if (f.f[i] == 0) {
                EXPECT_FALSE(std::signbit(f.f[i])) << "field " << i << " is -0";
            }
        }
    }
    // No limit on the digit count: the nearest double, or infinity beyond.
    const auto huge = parse_duration_string("PT" + std::string(400, '9') + "S");
    ASSERT_TRUE(huge.has_value());
    // 400 nines lie far above the largest double, about 1.8e308, yet the text still parses.
    EXPECT_EQ(huge->seconds, std::numeric_limits<double>::infinity());
    const auto minus_day = parse_duration_string("-P1D");
    ASSERT_TRUE(minus_day.has_value());
    EXPECT_EQ(minus_day->days, -1);
    EXPECT_FALSE(std::signbit(minus_day->hours));
}

// The result is in nanoseconds, and the sign covers the whole sum: "-00:00:00.000000001" is -1
// although its hours are zero. The sign is required, hours have two digits and stay below 24, and
// colons are used throughout or not at all.
TEST(TemporalGrammar, UtcOffsets) {
    // Nanoseconds per hour, minute and second, so that a row reads like its text: +05:30 is 5 * h
    // + 30 * m, or 19,800,000,000,000.
    constexpr Int128 h = 3'600'000'000'000;
    constexpr Int128 m = 60'000'000'000;
    constexpr Int128 s = 1'000'000'000;
    struct Row {
        const char* text;
        std::optional<Int128> ns;
    };
    const Row rows[] = {
        {"+05", 5 * h},
        {"+0530", 5 * h + 30 * m},
        {"+05:30", 5 * h + 30 * m},
        {"-05:30", -(5 * h + 30 * m)},
        {"+05:30:15.5", 5 * h + 30 * m + 15 * s + s / 2},
        {"+053015", 5 * h + 30 * m + 15 * s},
        {"+053015,123456789", 5 * h + 30 * m + 15 * s + 123'456'789},
        {"-00:00:00.000000001", -1},
        {"+23:59:59.999999999", 24 * h - 1},
        {"+5", std::nullopt},
        {"+05:", std::nullopt},
        {"+05:3015", std::nullopt},
        {"+0530:15", std::nullopt},
        {"+24:00", std::nullopt},
        {"+05:60", std::nullopt},
        {"+05:30:60", std::nullopt},
        {"+05:30:15.", std::nullopt},
        {"+05:30:15.1234567891", std::nullopt},
        {"+05:30:15Z", std::nullopt},
        {"05:30", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Compares the optionals themselves, so an empty result equals only a row with nullopt.
        EXPECT_EQ(parse_utc_offset(row.text), row.ns);
    }
}

// Accepts only UTC, in any letter case, and offsets down to the minute. Seconds are refused here,
// unlike in parse_utc_offset, and so are names such as Europe/Paris, which the ISO grammar does
// take as an annotation.
TEST(TemporalGrammar, TimeZoneIds) {
    const TimeZone utc{TimeZoneKind::Utc, 0};
    // The offset is in signed minutes, so -0530 becomes -(5 * 60 + 30) = -330.
    auto fixed = [](std::int32_t minutes) { return TimeZone{TimeZoneKind::FixedOffset, minutes}; };
    struct Row {
        const char* text;
        std::optional<TimeZone> zone;
    };
    const Row rows[] = {
        {"UTC", utc},
        {"utc", utc},
        {"uTc", utc},
        {"+05", fixed(300)},
        {"-0530", fixed(-330)},
        {"+05:30", fixed(330)},
        {"+23:59", fixed(1439)},
        {"-00", fixed(0)},
        {"+00:00", fixed(0)},
        {"Z", std::nullopt},
        {"GMT", std::nullopt},
        {"+5", std::nullopt},
        {"+05:30:00", std::nullopt},
        {"+24", std::nullopt},
        {"+05:60", std::nullopt},
        {"+05:3", std::nullopt},
        {"+05300", std::nullopt},
        {"+05-30", std::nullopt},
        {"UTC ", std::nullopt},
        {"Europe/Paris", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<TimeZone> got = parse_time_zone_id(row.text);
        // Stops the test on a mismatch, so that below this point got and row.zone are either both
        // set or both empty.
        ASSERT_EQ(got.has_value(), row.zone.has_value());
        if (!got) continue;
        // The kind is compared separately because UTC and +00:00 share offset 0 but are different
        // zones: the second stays a fixed offset.
        EXPECT_EQ(got->kind, row.zone->kind);
        EXPECT_EQ(got->offset_minutes, row.zone->offset_minutes);
    }
}

}  // namespace
}  // namespace js
