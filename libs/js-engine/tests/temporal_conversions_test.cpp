// Conversions to the plain Temporal types and Duration through the `from`
// statics: the three roads, the order of the reads scripts can see, the
// options read on every road (and never for a string that fails), and
// the texts of each failure.

#include "temporal/temporal_conversions.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// `spy(target)` is a proxy logging every property read as "get <key>".
const std::string k_spy =
    "var spy = (t) => new Proxy(t, { get(o, k, r) { console.log('get ' + String(k)); return Reflect.get(o, k, r); } });";

// Puts the helper in front of the test script. The prelude is a complete var statement, which
// yields no value of its own, so the script's result is still that of the body.
std::string with_spy(const char* body) { return k_spy + body; }

// Owns its source text, because with_spy builds a new string at run time, whereas the plain tables
// elsewhere use string literals that live for the whole run.
struct SpyCase {
    std::string source;
    const char* expected;
    // The complete log in order. An empty list states that the script read nothing through the
    // spy.
    std::vector<std::string> console;
};

// Turns the cases into ordinary script rows and runs them together. The rows are built from
// pointers into each case's source, so the cases must stay alive and unchanged until the check
// returns; the caller's array sees to that.
void check_spy_cases(std::span<const SpyCase> cases) {
    std::vector<ScriptCase> rows;
    for (const SpyCase& c : cases) rows.push_back(ScriptCase{c.source.c_str(), c.expected, c.console});
    check_script_cases(rows);
}

// The roads are a string, a Temporal object and a bag of properties. A PlainDate comes back as a
// new object, not as itself, and its options are still validated though nothing needs adjusting. A
// PlainDateTime gives its date part. A function is an object in JavaScript but is not accepted as
// a bag.
TEST(TemporalConversions, DateRoads) {
    // Overflow defaults to clamping: February 30 becomes the 29th in 2024, and month 13 becomes
    // 12. Clamping does not pull a date into the Temporal range, so -271821-04-18 still fails. In
    // strings a numeric offset is accepted but not applied, so 10:00+05:00 keeps the written date,
    // while a Z is refused. A bracketed zone such as Europe/Paris is accepted here, although the
    // ZonedDateTime constructor refuses it.
    const ScriptCase cases[] = {
        {"var d = Temporal.PlainDate.from({ year: 2024, month: 2, day: 30 }); [d.year, d.month, d.day]",
         "[ 2024, 2, 29 ]"},
        {"Temporal.PlainDate.from({ year: 2024, month: 2, day: 30 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainDate.from({ year: 2024, month: 13, day: 31 }).month", "12"},
        {"Temporal.PlainDate.from({ year: 2024, month: 1 })", "Uncaught TypeError: missing required Temporal field: day"},
        {"Temporal.PlainDate.from({ month: 1, day: 1 })", "Uncaught TypeError: missing required Temporal field: year"},
        {"Temporal.PlainDate.from({})", "Uncaught TypeError: missing required Temporal field: day"},
        {"Temporal.PlainDate.from({ year: 2024, day: 1 })",
         "Uncaught TypeError: missing required Temporal field: month or monthCode"},
        // The options come before the required-field checks.
        {"Temporal.PlainDate.from({ year: 2024, month: 1 }, { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"var d = new Temporal.PlainDate(2024, 3, 4); var e = Temporal.PlainDate.from(d); [e !== d, e.day]",
         "[ true, 4 ]"},
        {"Temporal.PlainDate.from(new Temporal.PlainDate(2024, 3, 4), { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"Temporal.PlainDate.from(new Temporal.PlainDate(2024, 3, 4), 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        {"Temporal.PlainDate.from(new Temporal.PlainDateTime(2024, 3, 4, 23)).day", "4"},
        {"Temporal.PlainDate.from({ year: -271821, month: 4, day: 18 })",
         "Uncaught RangeError: date is outside the representable Temporal range"},
        {"Temporal.PlainDate.from('2020-01-01T10:00Z')", "Uncaught RangeError: invalid ISO 8601 date string"},
        {"var d = Temporal.PlainDate.from('2020-01-01T10:00+05:00[UTC]'); [d.year, d.month, d.day]",
         "[ 2020, 1, 1 ]"},
        {"Temporal.PlainDate.from('2020-01-01[Europe/Paris]').day", "1"},
        {"Temporal.PlainDate.from('2020-01-01[u-ca=gregory]')", "Uncaught RangeError: unsupported calendar in date string"},
        {"Temporal.PlainDate.from('2020-01-01[u-ca=ISO8601]').year", "2020"},
        {"Temporal.PlainDate.from('-271821-04-18')",
         "Uncaught RangeError: date is outside the representable Temporal range"},
        {"Temporal.PlainDate.from('2020-01-01', 5)", "Uncaught TypeError: options must be an object or undefined"},
        {"Temporal.PlainDate.from(20200101)", "Uncaught TypeError: cannot convert value to a Temporal.PlainDate"},
        {"Temporal.PlainDate.from(function () {})", "Uncaught TypeError: cannot convert value to a Temporal.PlainDate"},
        {"Temporal.PlainDate.from()", "Uncaught TypeError: cannot convert value to a Temporal.PlainDate"},
    };
    check_script_cases(cases);
}

// Bag fields are converted and truncated like constructor arguments, but month and day must then
// be at least 1 whatever the overflow option says: day 0.5 truncates to 0 and fails instead of
// being clamped to 1. The year has no such rule, and -0.5 becomes 0.
TEST(TemporalConversions, BagFieldsAndMonthCodes) {
    // When month and monthCode are both given they must agree. The monthCode loop separates two
    // failures: M13 and M05L have the right form but name months the ISO calendar lacks, while the
    // other six, M00 and the number 3 among them, are refused with the shorter text. The script
    // catches each error, so a code accepted by mistake would show as 'ok' in the joined result.
    const ScriptCase cases[] = {
        {"var d = Temporal.PlainDate.from({ year: 2024.9, month: '3', day: 1 }); [d.year, d.month]", "[ 2024, 3 ]"},
        {"Temporal.PlainDate.from({ year: -0.5, month: 1, day: 1 }).year", "0"},
        {"Temporal.PlainDate.from({ year: Infinity, month: 1, day: 1 })",
         "Uncaught RangeError: Temporal value must be a finite integer"},
        {"Temporal.PlainDate.from({ year: 2024, month: 0, day: 1 })",
         "Uncaught RangeError: Temporal field must be a positive integer"},
        {"Temporal.PlainDate.from({ year: 2024, month: 1, day: 0.5 })",
         "Uncaught RangeError: Temporal field must be a positive integer"},
        {"Temporal.PlainDate.from({ year: 2024, monthCode: 'M12', day: 1 }).month", "12"},
        {"Temporal.PlainDate.from({ year: 2024, monthCode: 'M03', month: 3, day: 1 }).month", "3"},
        {"Temporal.PlainDate.from({ year: 2024, monthCode: 'M03', month: 4, day: 1 })",
         "Uncaught RangeError: month does not match monthCode"},
        {"var r = []; for (var c of ['M13', 'M05L', 'M00', 'm01', 'M1', 'M01X', '', 3]) {"
         " try { Temporal.PlainDate.from({ year: 2024, monthCode: c, day: 1 }); r.push('ok'); }"
         " catch (e) { r.push(e.constructor.name + ': ' + e.message); } } r.join('\\n')",
         "RangeError: invalid monthCode for the ISO 8601 calendar\n"
         "RangeError: invalid monthCode for the ISO 8601 calendar\n"
         "RangeError: invalid monthCode\nRangeError: invalid monthCode\nRangeError: invalid monthCode\n"
         "RangeError: invalid monthCode\nRangeError: invalid monthCode\nRangeError: invalid monthCode"},
        {"Temporal.PlainDate.from({ year: 2024, month: 1, day: 1, calendar: 'ISO8601' }).day", "1"},
        {"Temporal.PlainDate.from({ year: 2024, month: 1, day: 1, calendar: 'gregory' })",
         "Uncaught RangeError: unsupported calendar"},
        {"Temporal.PlainDate.from({ year: 2024, month: 1, day: 1, calendar: null })",
         "Uncaught TypeError: calendar must be a string"},
        {"Temporal.PlainDate.from({ year: 2024, month: 1, day: Symbol() })",
         "Uncaught TypeError: Cannot convert a Symbol value to a number"},
    };
    check_script_cases(cases);
}

// Scripts can watch these reads through getters and proxies, so their order is part of the
// behavior. Fields are read in alphabetical order, not by size of unit: hour, microsecond,
// millisecond, minute, nanosecond, second. The overflow option follows after the last field.
// Absent fields are logged too, because the proxy's trap runs whether or not the property exists.
TEST(TemporalConversions, ReadOrder) {
    // Each field is converted as soon as it is read, which is why month 0 ends the log at "get
    // month". PlainYearMonth never asks for the day, so day: 40 does no harm, whereas
    // PlainMonthDay does ask for the year. In the last row the 'calendar' getter returns 'x',
    // which would fail as a calendar if it were used.
    const SpyCase cases[] = {
        {with_spy("Temporal.PlainDate.from(spy({ year: 2024, month: 1, day: 1 }), spy({})).day"), "1",
         {"get calendar", "get day", "get month", "get monthCode", "get year", "get overflow"}},
        // A read fails: the fields after it are not read, nor the options.
        {with_spy("Temporal.PlainDate.from(spy({ year: 2024, month: 0, day: 1 }), spy({}))"),
         "Uncaught RangeError: Temporal field must be a positive integer",
         {"get calendar", "get day", "get month"}},
        {with_spy("Temporal.PlainDateTime.from(spy({ year: 2024, month: 1, day: 1 }), spy({})).hour"), "0",
         {"get calendar", "get day", "get hour", "get microsecond", "get millisecond", "get minute", "get month",
          "get monthCode", "get nanosecond", "get second", "get year", "get overflow"}},
        {with_spy("Temporal.PlainTime.from(spy({ minute: 30 }), spy({})).minute"), "30",
         {"get hour", "get microsecond", "get millisecond", "get minute", "get nanosecond", "get second",
          "get overflow"}},
        {with_spy("Temporal.PlainYearMonth.from(spy({ year: 2024, month: 5, day: 40 }), spy({})).month"), "5",
         {"get calendar", "get month", "get monthCode", "get year", "get overflow"}},
        {with_spy("Temporal.PlainMonthDay.from(spy({ month: 5, day: 4 }), spy({})).day"), "4",
         {"get calendar", "get day", "get month", "get monthCode", "get year", "get overflow"}},
        {with_spy("Temporal.Duration.from(spy({ hours: 1 })) instanceof Temporal.Duration"), "true",
         {"get days", "get hours", "get microseconds", "get milliseconds", "get minutes", "get months",
          "get nanoseconds", "get seconds", "get weeks", "get years"}},
        // The options of every road are read once, even when unused...
        {with_spy("Temporal.PlainDate.from('2020-01-01', spy({})).day"), "1", {"get overflow"}},
        {with_spy("Temporal.PlainTime.from(new Temporal.PlainTime(1), spy({})).hour"), "1", {"get overflow"}},
        // ...but never for a string that fails to parse or a value of no road.
        {with_spy("Temporal.PlainDate.from('2020-13-01', spy({}))"), "Uncaught RangeError: invalid ISO 8601 date string",
         {}},
        {with_spy("Temporal.PlainDate.from('2020-01-01[u-ca=x]', spy({}))"),
         "Uncaught RangeError: unsupported calendar in date string", {}},
        {with_spy("Temporal.PlainMonthDay.from(null, spy({}))"),
         "Uncaught TypeError: cannot convert value to a Temporal.PlainMonthDay", {}},
        // A Temporal object of another kind is a bag read through its
        // getters, without its "calendar".
        {with_spy("Object.defineProperty(Temporal.PlainDate.prototype, 'calendar', { get() { console.log('calendar');"
                  " return 'x'; } }); Temporal.PlainYearMonth.from(new Temporal.PlainDate(2024, 5, 17)).month"),
         "5", {}},
    };
    // Goes through the spy helper because these sources are strings built at run time.
    check_spy_cases(cases);
}

// A time bag needs at least one field with a known name; the rest count as 0. The plural hours
// belongs to durations and is not recognized, and a PlainDate has no time properties, so both fail
// like an empty bag. Clamping works on both sides: hour -1 is accepted, unlike month 0, and second
// 61 becomes 59.
TEST(TemporalConversions, TimesAndDateTimes) {
    // 'T1214' is a time, but a bare '1214' could also mean December 14 and is refused. The
    // fraction in 45.5 seconds becomes 500 milliseconds. Fields are clamped one by one without a
    // carry, so nanosecond 1000 becomes 999 and leaves the microseconds alone. A date without a
    // time gives midnight. Under 'reject' the date is checked before the time, so February 30 at
    // hour 25 reports the date.
    const ScriptCase cases[] = {
        {"Temporal.PlainTime.from({ hour: 25 }).hour", "23"},
        {"Temporal.PlainTime.from({ hour: 25 }, { overflow: 'reject' })", "Uncaught RangeError: invalid time"},
        {"Temporal.PlainTime.from({ hour: -1, second: 61 }).second", "59"},
        {"Temporal.PlainTime.from({})", "Uncaught TypeError: time-like object has no recognized properties"},
        {"Temporal.PlainTime.from({ hours: 1 })", "Uncaught TypeError: time-like object has no recognized properties"},
        {"Temporal.PlainTime.from(new Temporal.PlainDate(2024, 1, 1))",
         "Uncaught TypeError: time-like object has no recognized properties"},
        {"var t = Temporal.PlainTime.from(new Temporal.PlainDateTime(2024, 1, 1, 5, 6)); [t.hour, t.minute]",
         "[ 5, 6 ]"},
        {"var t = Temporal.PlainTime.from('T1214'); [t.hour, t.minute]", "[ 12, 14 ]"},
        {"var t = Temporal.PlainTime.from('2020-01-01T12:30:45.5+05:00[Europe/Paris]'); [t.second, t.millisecond]",
         "[ 45, 500 ]"},
        {"Temporal.PlainTime.from('1214')", "Uncaught RangeError: invalid ISO 8601 time string"},
        {"Temporal.PlainTime.from('12:00Z')", "Uncaught RangeError: invalid ISO 8601 time string"},
        {"Temporal.PlainTime.from(12)", "Uncaught TypeError: cannot convert value to a Temporal.PlainTime"},
        {"var d = Temporal.PlainDateTime.from(new Temporal.PlainDate(2024, 1, 2)); [d.day, d.hour]", "[ 2, 0 ]"},
        {"var d = Temporal.PlainDateTime.from({ year: 2024, month: 2, day: 30, hour: 25, nanosecond: 1000 });"
         "[d.day, d.hour, d.nanosecond]",
         "[ 29, 23, 999 ]"},
        {"Temporal.PlainDateTime.from({ year: 2024, month: 2, day: 30, hour: 25 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainDateTime.from({ year: 2024, month: 2, day: 1, hour: 25 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid time"},
        {"var d = Temporal.PlainDateTime.from('2020-01-01'); [d.year, d.hour]", "[ 2020, 0 ]"},
        {"Temporal.PlainDateTime.from('2020-01-01T25:00')", "Uncaught RangeError: invalid ISO 8601 date-time string"},
        {"Temporal.PlainDateTime.from('2020-01-01[u-ca=x]')",
         "Uncaught RangeError: unsupported calendar in date-time string"},
        // The conversion accepts what the creator then refuses.
        {"Temporal.PlainDateTime.from('-271821-04-18')",
         "Uncaught RangeError: date-time is outside the representable Temporal range"},
        {"Temporal.PlainDateTime.from(undefined)", "Uncaught TypeError: cannot convert value to a Temporal.PlainDateTime"},
    };
    check_script_cases(cases);
}

// For a month-day bag the year serves to settle the day: February 29 with year 2023 is clamped to
// 28, and without a year it stays 29. A full date string is accepted for both types, and the part
// that is not needed is dropped: '2020-05-17' gives May 2020, '2021-07-04' gives M07 and day 4.
TEST(TemporalConversions, YearMonthsAndMonthDays) {
    // The two 'gregory' rows fail at different stages. The short form '2020-01' does not parse
    // with another calendar, while the full date parses and is then refused for its calendar,
    // hence the different texts. Clamping applies to bags and not to strings: '02-30' is a parse
    // error even though overflow is left at its default.
    const ScriptCase cases[] = {
        {"Temporal.PlainYearMonth.from({ year: 275760, month: 9 }).month", "9"},
        {"Temporal.PlainYearMonth.from({ year: 275760, month: 10 })",
         "Uncaught RangeError: year-month is outside the representable Temporal range"},
        {"Temporal.PlainYearMonth.from({ year: -271821, month: 3 })",
         "Uncaught RangeError: year-month is outside the representable Temporal range"},
        {"Temporal.PlainYearMonth.from({ month: 3 })", "Uncaught TypeError: missing required Temporal field: year"},
        {"Temporal.PlainYearMonth.from({ year: 2024, month: 13 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"var y = Temporal.PlainYearMonth.from('2020-05-17'); [y.year, y.month]", "[ 2020, 5 ]"},
        {"Temporal.PlainYearMonth.from('2020-01[u-ca=gregory]')",
         "Uncaught RangeError: invalid ISO 8601 year-month string"},
        {"Temporal.PlainYearMonth.from('2020-01-15[u-ca=gregory]')",
         "Uncaught RangeError: unsupported calendar in year-month string"},
        {"Temporal.PlainYearMonth.from('+275760-10')",
         "Uncaught RangeError: year-month is outside the representable Temporal range"},
        {"Temporal.PlainYearMonth.from(new Temporal.PlainDate(2024, 1, 1)).year", "2024"},
        {"Temporal.PlainYearMonth.from(1)", "Uncaught TypeError: cannot convert value to a Temporal.PlainYearMonth"},
        {"var m = Temporal.PlainMonthDay.from({ month: 2, day: 29 }); [m.monthCode, m.day]", "[ 'M02', 29 ]"},
        {"Temporal.PlainMonthDay.from({ year: 2023, month: 2, day: 29 }).day", "28"},
        {"Temporal.PlainMonthDay.from({ year: 2023, month: 2, day: 29 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainMonthDay.from({ month: 2 })", "Uncaught TypeError: missing required Temporal field: day"},
        {"var m = Temporal.PlainMonthDay.from('2021-07-04'); [m.monthCode, m.day]", "[ 'M07', 4 ]"},
        {"Temporal.PlainMonthDay.from('02-30')", "Uncaught RangeError: invalid ISO 8601 month-day string"},
        {"Temporal.PlainMonthDay.from('2021-07-04[u-ca=x]')",
         "Uncaught RangeError: unsupported calendar in month-day string"},
        {"Temporal.PlainMonthDay.from(1n)", "Uncaught TypeError: cannot convert value to a Temporal.PlainMonthDay"},
    };
    check_script_cases(cases);
}

// A Duration is copied into a new object, and a Temporal object of another kind is refused
// outright instead of being read as a bag. A bag needs at least one plural field name, so { hour:
// 1 } has nothing recognized. As in the constructor, fractions and mixed signs are errors, though
// the text for mixed signs differs between the two.
TEST(TemporalConversions, Durations) {
    // 'P' has no component, and a sign may not stand inside the string as in 'P1Y-1D'; both are
    // parse errors. 400 nines do match the grammar, but the number is beyond the largest finite
    // double, about 1.8 * 10^308, so it is reported as an invalid duration and not as an invalid
    // string.
    const ScriptCase cases[] = {
        {"Temporal.Duration.from(new Temporal.PlainDate(2020, 1, 1))", "Uncaught TypeError: expected a Temporal.Duration"},
        {"Temporal.Duration.from({ hours: 1.5 })", "Uncaught RangeError: Temporal.Duration field must be an integer"},
        {"Temporal.Duration.from({ years: 1, days: -1 })", "Uncaught RangeError: invalid duration"},
        {"Temporal.Duration.from({ hour: 1 })", "Uncaught TypeError: duration-like object has no recognized properties"},
        {"Temporal.Duration.from('P')", "Uncaught RangeError: invalid ISO 8601 duration string"},
        {"Temporal.Duration.from('P1Y-1D')", "Uncaught RangeError: invalid ISO 8601 duration string"},
        {"Temporal.Duration.from('P' + '9'.repeat(400) + 'D')", "Uncaught RangeError: invalid duration"},
        {"Temporal.Duration.from(1)", "Uncaught TypeError: cannot convert value to a Temporal.Duration"},
        {"var d = new Temporal.Duration(1); [Temporal.Duration.from(d) !== d, "
         "Temporal.Duration.from(d) instanceof Temporal.Duration]",
         "[ true, true ]"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
