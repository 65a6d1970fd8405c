// Temporal.PlainDate's computing members as scripts see them: compare,
// equals, add and subtract, until and since with rounding, with,
// withCalendar, toPlainDateTime and toZonedDateTime, and the order in which
// they read their arguments.

#include "temporal/plain_date_methods.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Runs scripts against the engine and compares each result with a fixed text. A test builds a
// table of rows, each pairing a script with the text its result must print as, and hands the table
// to check_script_cases. A script that ends in a throw is matched by its "Uncaught" line, so the
// error type and message show which check fired first. Argument order is probed with getters that
// throw or log and with proxies that record keys. Rows that map results through String compare the
// ISO text of several calls at once.
TEST(PlainDateMethods, MembersInDefinitionOrder) {
    // Both lists are compared as joined text, so the definition order counts as well as the names.
    // slice(17) skips the first seventeen prototype names and leaves thirteen; a member added
    // before toString shifts that window and breaks the row. The numbers are the functions' length
    // values: toPlainDateTime has 0 because its time may be omitted, while toZonedDateTime needs
    // its argument and has 1.
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.PlainDate).join()", "length,name,prototype,from,compare"},
        {"Temporal.PlainDate.compare.length", "2"},
        // The two conversions to later types close the prototype.
        {"var p = Temporal.PlainDate.prototype; Object.getOwnPropertyNames(p).slice(17)"
         ".map(k => k + ':' + p[k].length).join()",
         "toString:0,toJSON:0,toLocaleString:0,valueOf:0,equals:1,add:1,subtract:1,until:1,since:1,with:1,"
         "withCalendar:1,toPlainDateTime:0,toZonedDateTime:1"},
    };
    check_script_cases(cases);
}

// The arguments may be strings, field bags or other Temporal objects, and a PlainDateTime is cut
// down to its date: 23:00 on 2020-01-01 compares as 0 with '2020-01-01', and equals is true at
// 05:00. The pair around year 0 checks signed years, since -000001-12-31 is the day just before
// 0000-01-01.
TEST(PlainDateMethods, CompareAndEquals) {
    // The arguments of compare are converted from left to right: 'bogus' fails before the second
    // argument's getter can throw 'second read'. equals throws for a number instead of returning
    // false. A PlainDateTime is welcome as an argument but refused as the receiver, so the
    // receiver is checked for its exact type and not converted.
    const ScriptCase cases[] = {
        {"[Temporal.PlainDate.compare('2020-01-01', '2020-01-02'),"
         " Temporal.PlainDate.compare({ year: 2020, month: 1, day: 2 }, new Temporal.PlainDate(2020, 1, 1)),"
         " Temporal.PlainDate.compare(new Temporal.PlainDateTime(2020, 1, 1, 23), '2020-01-01'),"
         " Temporal.PlainDate.compare('-000001-12-31', '0000-01-01')]",
         "[ -1, 1, 0, -1 ]"},
        {"Temporal.PlainDate.compare('bogus', { get year() { throw new Error('second read'); } })",
         "Uncaught RangeError: invalid ISO 8601 date string"},
        {"var d = new Temporal.PlainDate(2020, 1, 1); [d.equals('2020-01-01'), d.equals({ year: 2020, month: 1, day: 2 }),"
         " d.equals(new Temporal.PlainDateTime(2020, 1, 1, 5))]",
         "[ true, false, true ]"},
        {"new Temporal.PlainDate(2020, 1, 1).equals(5)",
         "Uncaught TypeError: cannot convert value to a Temporal.PlainDate"},
        {"Temporal.PlainDate.prototype.equals.call(new Temporal.PlainDateTime(2020, 1, 1), '2020-01-01')",
         "Uncaught TypeError: receiver is not a Temporal.PlainDate"},
    };
    check_script_cases(cases);
}

// A date has no time of day, so the time units of the duration are first reduced to whole days,
// cut toward zero. 25 hours count as one day and 23 hours as none, in both directions; -2880
// minutes are exactly -2 days, giving 2024-01-29. Months and years move the date first and clamp
// the day: 2024-01-31 plus a month would be February 31 and becomes 2024-02-29, and 2024-02-29
// plus a year becomes 2025-02-28.
TEST(PlainDateMethods, AddAndSubtract) {
    // With overflow 'reject' the missing February 31 is refused with the same text as a result
    // beyond the calendar limits. Those limits are pinned one day at a time: 275760-09-13 is the
    // last date and -271821-04-19 the first. A bad overflow value is an error even when only days
    // are added and nothing needs clamping.
    const ScriptCase cases[] = {
        {"var d = Temporal.PlainDate.from('2024-01-31'); [d.add({ months: 1 }), d.add({ hours: 25 }),"
         " d.add({ hours: 23 }), d.subtract({ hours: 1 }), d.subtract({ hours: 25 }), d.add({ weeks: 1, days: 1 }),"
         " d.subtract('P1M'), Temporal.PlainDate.from('2024-02-29').add('P1Y'), d.add({ minutes: -2880 }),"
         " d.add({ nanoseconds: 86400000000000 })].map(String)",
         "[ '2024-02-29', '2024-02-01', '2024-01-31', '2024-01-31', '2024-01-30', '2024-02-08', '2023-12-31',"
         " '2025-02-28', '2024-01-29', '2024-02-01' ]"},
        {"Temporal.PlainDate.from('2024-01-31').add({ months: 1 }, { overflow: 'reject' })",
         "Uncaught RangeError: Temporal.PlainDate arithmetic is outside the representable range"},
        {"new Temporal.PlainDate(275760, 9, 13).add({ days: 1 })",
         "Uncaught RangeError: Temporal.PlainDate arithmetic is outside the representable range"},
        {"new Temporal.PlainDate(-271821, 4, 19).subtract({ days: 1 })",
         "Uncaught RangeError: Temporal.PlainDate arithmetic is outside the representable range"},
        {"Temporal.PlainDate.from('2024-01-31').add({ days: 1 }, { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"Temporal.PlainDate.from('2024-01-31').add({ days: 1 }, 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        // The duration is converted before the options are read.
        {"Temporal.PlainDate.from('2024-01-31').add('bogus', { get overflow() { throw new Error('read'); } })",
         "Uncaught RangeError: invalid ISO 8601 duration string"},
    };
    check_script_cases(cases);
}

// The largest units are counted first and the rest is given in smaller ones. From 2024-01-31 to
// 2024-03-01 are 30 days: with weeks that is P4W2D, with months one month reaches February 29 and
// one day remains, P1M1D. Going backwards, 2024-03-01 to 2023-01-15 steps a year to 2023-03-01, a
// month to 2023-02-01 and then 17 days.
TEST(PlainDateMethods, UntilAndSince) {
    // Rounding measures the remainder against the real length of the unit it falls in. 2023-01-01
    // to 2023-02-16 is one month and 15 of February's 28 days, past the middle, so halfExpand
    // gives P2M and the default cut gives P1M. In days it is 46, which an increment of 7 takes to
    // 49. Rounding can also carry upwards: 11 months and 20 days become 12 months, shown as P1Y.
    // With 'expand' the full calendar span needs a year boundary after the last date and fails,
    // though the same span unrounded is fine.
    const ScriptCase cases[] = {
        {"var a = Temporal.PlainDate.from('2024-01-31'), b = Temporal.PlainDate.from('2024-03-01');"
         " [a.until(b, { largestUnit: 'month' }), a.until(b, { largestUnit: 'week' }), a.until(b),"
         " a.until(b, { largestUnit: 'years' }), a.since(b, { largestUnit: 'month' }), b.since(a, { largestUnit: 'month' }),"
         " a.until(a, { smallestUnit: 'year' }), b.until('2023-01-15', { largestUnit: 'year' })].map(String)",
         "[ 'P1M1D', 'P4W2D', 'P30D', 'P1M1D', '-P1M1D', 'P1M1D', 'PT0S', '-P1Y1M17D' ]"},
        // since negates; zero fields stay +0.
        {"var d = Temporal.PlainDate.from('2024-03-01').since('2024-02-01');"
         " [d.days, Object.is(d.years, 0), Object.is(d.hours, 0), Object.is(Temporal.PlainDate.from('2024-01-01')"
         ".since('2024-01-01').days, 0)]",
         "[ 29, true, true, true ]"},
        {"var a = Temporal.PlainDate.from('2023-01-01'), b = Temporal.PlainDate.from('2023-02-16');"
         " [a.until(b, { smallestUnit: 'month', roundingMode: 'halfExpand' }),"
         " a.until(b, { smallestUnit: 'month' }), a.until(b, { smallestUnit: 'month', roundingMode: 'ceil' }),"
         " b.since(a, { smallestUnit: 'month', roundingMode: 'floor' }),"
         " b.since(a, { smallestUnit: 'month', roundingMode: 'ceil' }),"
         " a.until(b, { smallestUnit: 'week' }), a.until(b, { smallestUnit: 'day', roundingIncrement: 7,"
         " roundingMode: 'halfExpand' }),"
         " a.until('2023-12-21', { smallestUnit: 'month', largestUnit: 'year', roundingMode: 'halfExpand' })]"
         ".map(String)",
         "[ 'P2M', 'P1M', 'P2M', 'P1M', 'P2M', 'P6W', 'P49D', 'P1Y' ]"},
        // Rounding to months after a whole year looks at the thirteenth month
        // alone: 15 of January's 31 days stay below its middle, whether the
        // year is counted as a year or as twelve months.
        {"var a = Temporal.PlainDate.from('2023-01-01');"
         " [a.until('2024-01-16', { largestUnit: 'year', smallestUnit: 'month', roundingMode: 'halfExpand' }),"
         " a.until('2024-01-16', { largestUnit: 'month', smallestUnit: 'month', roundingMode: 'halfExpand' }),"
         " a.until('2024-01-17', { largestUnit: 'year', smallestUnit: 'month', roundingMode: 'halfExpand' }),"
         " a.until('2023-02-04', { largestUnit: 'month', smallestUnit: 'week', roundingMode: 'halfExpand' })]"
         ".map(String)",
         "[ 'P1Y', 'P12M', 'P1Y1M', 'P1M' ]"},
        {"Temporal.PlainDate.from('2024-01-31').until('2024-03-01', { largestUnit: 'hours' })",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        // The options are read and checked before the dates are compared.
        {"Temporal.PlainDate.from('2024-01-31').until('2024-01-31', { largestUnit: 'hour' })",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"Temporal.PlainDate.from('2024-01-31').until('2024-03-01', { largestUnit: 'week', smallestUnit: 'month' })",
         "Uncaught RangeError: largestUnit cannot be smaller than smallestUnit"},
        {"Temporal.PlainDate.from('2024-01-31').since('2024-03-01', 'month')",
         "Uncaught TypeError: options must be an object or undefined"},
        {"new Temporal.PlainDate(-271821, 4, 19).until(new Temporal.PlainDate(275760, 9, 13),"
         " { smallestUnit: 'year', roundingMode: 'expand' })",
         "Uncaught RangeError: Temporal.PlainDate difference is out of range"},
        {"new Temporal.PlainDate(-271821, 4, 19).until(new Temporal.PlainDate(275760, 9, 13), { largestUnit: 'year' })"
         ".toString()",
         "P547581Y4M25D"},
        {"var log = []; var o = new Proxy({}, { get(t, k) { log.push(k); return t[k]; } });"
         " Temporal.PlainDate.from('2024-01-31').until('2024-01-31', o).toString() + ' ' + log.join()",
         "PT0S largestUnit,roundingIncrement,roundingMode,smallestUnit"},
        // The other date is converted before the options are read.
        {"Temporal.PlainDate.from('2024-01-31').until('2024-13-01', { get largestUnit() { throw new Error('read'); } })",
         "Uncaught RangeError: invalid ISO 8601 date string"},
    };
    check_script_cases(cases);
}

// The given fields replace those of the receiver and the merged date is then clamped, unless
// overflow is 'reject'. From 2024-02-29, month 13 becomes 12 and keeps day 29, and year 2023
// shortens the day to 28. A monthCode given alone displaces the receiver's own month, which would
// otherwise contradict it. A timeZone that is present but undefined counts as absent.
TEST(PlainDateMethods, With) {
    // Clamping has its limits: day 0 is refused even by default, since fields must be positive
    // before they are regulated, and 275760-09-14 is a real calendar day but one past the range. A
    // bag holding just a calendar gets the calendar error and not the one about missing fields, so
    // that check comes first. The logging row fixes the whole sequence: calendar and timeZone,
    // then the date fields in alphabetical order, then overflow.
    const ScriptCase cases[] = {
        {"var d = Temporal.PlainDate.from('2024-02-29'); [d.with({ timeZone: undefined, day: 1 }),"
         " d.with({ year: 2023 }), d.with({ month: 13 }), d.with({ monthCode: 'M04', day: 31 }),"
         " Temporal.PlainDate.from('2023-01-30').with({ monthCode: 'M02' }), d.with({ month: 3, monthCode: 'M03' }),"
         " d.with({ year: -1, month: 1 })].map(String)",
         "[ '2024-02-01', '2023-02-28', '2024-12-29', '2024-04-30', '2023-02-28', '2024-03-29', '-000001-01-29' ]"},
        {"Temporal.PlainDate.from('2024-01-30').with({ monthCode: 'M02' }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainDate.from('2024-02-29').with({ year: 2023 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainDate.from('2024-02-29').with({ month: 13 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainDate.from('2024-02-29').with({ day: 0 })",
         "Uncaught RangeError: Temporal field must be a positive integer"},
        {"Temporal.PlainDate.from('2024-02-29').with({ month: 3, monthCode: 'M02' })",
         "Uncaught RangeError: month does not match monthCode"},
        {"Temporal.PlainDate.from('2024-02-29').with({ year: 275760, month: 9, day: 14 })",
         "Uncaught RangeError: date is outside the representable Temporal range"},
        {"Temporal.PlainDate.from('2024-02-29').with({})",
         "Uncaught TypeError: with() requires at least one recognized field"},
        {"Temporal.PlainDate.from('2024-02-29').with({ calendar: 'iso8601' })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"Temporal.PlainDate.from('2024-02-29').with({ timeZone: 'UTC', day: 1 })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"Temporal.PlainDate.from('2024-02-29').with(new Temporal.PlainDate(2020, 1, 1))",
         "Uncaught TypeError: with() does not accept a Temporal object"},
        {"Temporal.PlainDate.from('2024-02-29').with(new Temporal.Duration(1))",
         "Uncaught TypeError: with() does not accept a Temporal object"},
        {"Temporal.PlainDate.from('2024-02-29').with('2020-01-01')", "Uncaught TypeError: with() requires an object"},
        {"Temporal.PlainDate.from('2024-02-29').with(function () {})", "Uncaught TypeError: with() requires an object"},
        // Fields are checked before the options are read.
        {"Temporal.PlainDate.from('2024-02-29').with({}, 5)",
         "Uncaught TypeError: with() requires at least one recognized field"},
        {"Temporal.PlainDate.from('2024-02-29').with({ day: 1 }, 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        {"var log = []; var spy = (o) => new Proxy(o, { get(t, k) { log.push(String(k)); return t[k]; } });"
         " Temporal.PlainDate.from('2024-02-29').with(spy({ day: 5 }), spy({})).toString() + ' ' + log.join()",
         "2024-02-05 calendar,timeZone,day,month,monthCode,year,overflow"},
        {"Temporal.PlainDate.prototype.with.call({}, { get day() { throw new Error('read'); } })",
         "Uncaught TypeError: receiver is not a Temporal.PlainDate"},
    };
    check_script_cases(cases);
}

// withCalendar ignores the case of the name and returns a new object even when the calendar stays
// the same. Both conversions use midnight when no time is given. Other arguments contribute just
// the part that is asked for: a PlainDateTime gives its 09:09 but not its 1999 date, and
// '2021-06-01T10:00+02:00' gives the +02:00 zone while its date and time are dropped.
TEST(PlainDateMethods, WithCalendarAndConversions) {
    // The first representable date cannot become a PlainDateTime at midnight, because the
    // date-time range begins later than that midnight. For zones the limit applies to the instant
    // and not to the local date: midnight on -271821-04-20 is accepted in UTC, but at +01:00 the
    // same local time lies an hour earlier and is refused. A bag without timeZone fails with the
    // same TypeError as a missing argument, so the zone has no default.
    const ScriptCase cases[] = {
        {"var d = new Temporal.PlainDate(2020, 1, 1); var c = d.withCalendar('ISO8601');"
         " [String(c), c !== d, c.calendarId]",
         "[ '2020-01-01', true, 'iso8601' ]"},
        {"new Temporal.PlainDate(2020, 1, 1).withCalendar('gregory')", "Uncaught RangeError: unknown Temporal calendar"},
        {"new Temporal.PlainDate(2020, 1, 1).withCalendar({})", "Uncaught TypeError: calendar must be a string"},
        {"new Temporal.PlainDate(2020, 1, 1).withCalendar()", "Uncaught TypeError: calendar must be a string"},
        {"var d = new Temporal.PlainDate(2020, 1, 1); [d.toPlainDateTime(), d.toPlainDateTime(undefined),"
         " d.toPlainDateTime('12:30'), d.toPlainDateTime({ hour: 5 }),"
         " d.toPlainDateTime(new Temporal.PlainDateTime(1999, 9, 9, 9, 9))].map(String)",
         "[ '2020-01-01T00:00:00', '2020-01-01T00:00:00', '2020-01-01T12:30:00', '2020-01-01T05:00:00',"
         " '2020-01-01T09:09:00' ]"},
        {"new Temporal.PlainDate(2020, 1, 1).toPlainDateTime('bogus')",
         "Uncaught RangeError: invalid ISO 8601 time string"},
        {"new Temporal.PlainDate(-271821, 4, 19).toPlainDateTime()",
         "Uncaught RangeError: date-time is outside the representable Temporal range"},
        {"var d = new Temporal.PlainDate(2020, 1, 1); [d.toZonedDateTime('UTC'), d.toZonedDateTime({ timeZone: '+05:00' }),"
         " d.toZonedDateTime({ timeZone: 'UTC', plainTime: '12:30' }),"
         " d.toZonedDateTime({ timeZone: '-01:30', plainTime: new Temporal.PlainTime(23, 59) }),"
         " d.toZonedDateTime(new Temporal.ZonedDateTime(0n, '+01:00')),"
         " d.toZonedDateTime('2021-06-01T10:00+02:00')].map(String)",
         "[ '2020-01-01T00:00:00+00:00[UTC]', '2020-01-01T00:00:00+05:00[+05:00]', '2020-01-01T12:30:00+00:00[UTC]',"
         " '2020-01-01T23:59:00-01:30[-01:30]', '2020-01-01T00:00:00+01:00[+01:00]',"
         " '2020-01-01T00:00:00+02:00[+02:00]' ]"},
        {"new Temporal.PlainDate(2020, 1, 1).toZonedDateTime()",
         "Uncaught TypeError: Temporal time zone must be a string"},
        {"new Temporal.PlainDate(2020, 1, 1).toZonedDateTime({ plainTime: '12:00' })",
         "Uncaught TypeError: Temporal time zone must be a string"},
        // The zone is converted before plainTime is read.
        {"var log = []; try { new Temporal.PlainDate(2020, 1, 1).toZonedDateTime({"
         " get timeZone() { log.push('timeZone'); return 5; }, get plainTime() { log.push('plainTime'); } }); }"
         " catch (e) { log.push(e.message); } log.join()",
         "timeZone,Temporal time zone must be a string"},
        // Both ends of the instant range are included.
        {"String(new Temporal.PlainDate(-271821, 4, 20).toZonedDateTime('UTC'))",
         "-271821-04-20T00:00:00+00:00[UTC]"},
        {"new Temporal.PlainDate(-271821, 4, 20).toZonedDateTime('+01:00')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"new Temporal.PlainDate(-271821, 4, 19).toZonedDateTime('UTC')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
