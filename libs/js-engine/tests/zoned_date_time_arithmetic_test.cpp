// ZonedDateTime arithmetic: calendar units on the local date and time
// units on the exact time, differences in time units across zones and in
// calendar units within one zone, and rounding on the local wall clock.

#include "temporal/zoned_date_time_arithmetic.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Feeds small scripts that do ZonedDateTime arithmetic to the shared script driver, each paired
// with the text its result or uncaught error should print as. Every test fills a local table and
// hands it over in one call, so the tests share no state and a row builds its own values. The rows
// lean on boundaries: month ends, half-way points, mixed signs and the instants
// 8640000000000000000000 ns either side of the epoch. Error rows pin the exact message, which also
// shows which check fired first.
TEST(ZonedDateTimeArithmetic, AddAndSubtract) {
    // Calendar units move the date first, then time units move the exact time. Subtracting
    // P1M2DT90M from 2024-03-09T12:00 goes to February 9, then February 7, then back 90 minutes to
    // 10:30. A day missing from the target month is lowered, January 31 to February 29, unless
    // overflow is reject. Two range errors are kept apart: 300000 years fails while the date is
    // being moved, whereas one day after +275760-09-12T01:00 is a valid date whose instant lies
    // one hour past the last one.
    const ScriptCase cases[] = {
        {"var a = Temporal.ZonedDateTime.from('2024-03-09T12:00+05:00[+05:00]'), b = a.add('P1D');"
         " [b.toString(), b.epochNanoseconds - a.epochNanoseconds]",
         "[ '2024-03-10T12:00:00+05:00[+05:00]', 86400000000000n ]"},
        {"Temporal.ZonedDateTime.from('2024-03-09T12:00+05:00[+05:00]').add({ hours: 25, nanoseconds: 1 }).toString()",
         "2024-03-10T13:00:00.000000001+05:00[+05:00]"},
        // The month is added to the local date: 23:30 on January 31 at −01:00
        // is already February 1 in UTC.
        {"Temporal.ZonedDateTime.from('2024-01-31T23:30-01:00[-01:00]').add({ months: 1 }).toString()",
         "2024-02-29T23:30:00-01:00[-01:00]"},
        {"Temporal.ZonedDateTime.from('2024-01-31T10:00[UTC]').add({ months: 1 }, { overflow: 'reject' })",
         "Uncaught RangeError: result is outside the supported range"},
        {"var a = Temporal.ZonedDateTime.from('2024-03-09T12:00[UTC]');"
         " [a.subtract('P1M2DT90M').equals(a.add('-P1M2DT90M')), a.subtract('P1M2DT90M').toString()]",
         "[ true, '2024-02-07T10:30:00+00:00[UTC]' ]"},
        {"var a = new Temporal.ZonedDateTime(5n, '+01:00'), c = a.add('PT0S'); [c !== a, c.equals(a)]",
         "[ true, true ]"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').add('P1D', { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').add('P1D', 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').add({ years: 300000 })",
         "Uncaught RangeError: result is outside the supported range"},
        // The moved date is valid, its exact time is not.
        {"Temporal.ZonedDateTime.from('+275760-09-12T01:00[UTC]').add('P1D')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC').add('PT1H')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"new Temporal.ZonedDateTime(-8640000000000000000000n, 'UTC').subtract({ nanoseconds: 1 })",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').add({ days: 1, hours: -1 })", "Uncaught RangeError: invalid duration"},
    };
    // The table takes its length from its initializer, so a row can be added without updating a
    // count.
    check_script_cases(cases);
}

// Time units compare two instants and ignore the zones, so UTC against +05:00 still gives PT50H. A
// largest unit of day or above needs both values in the same zone, and UTC and +00:00 count as
// different there even though their clocks agree.
TEST(ZonedDateTimeArithmetic, UntilAndSince) {
    // 180000000000000 ns is 180000 seconds, hence 50 hours or 2 days 2 hours. From January 1 to
    // February 15 at 12:00 is one month and 14.5 days, and halfExpand takes the tie up to 15. In
    // the floor row the signed difference is -1.5 hours, which floors to -2; flooring the positive
    // 1.5 and negating afterwards would give -1. The last row spans the whole range: 547581 years
    // reach April 20, four months August 20, and 24 days September 13.
    const ScriptCase cases[] = {
        // Hours are the default largest unit: 50 hours, not 2 days 2 hours.
        {"var p = new Temporal.ZonedDateTime(0n, 'UTC'), q = new Temporal.ZonedDateTime(180000000000000n, 'UTC');"
         " [p.until(q), p.until(q, { largestUnit: 'day' }), q.since(p, { largestUnit: 'days' }), p.since(q)]"
         ".join('|')",
         "PT50H|P2DT2H|P2DT2H|-PT50H"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').until(new Temporal.ZonedDateTime(180000000000000n, '+00:00'),"
         " { largestUnit: 'day' })",
         "Uncaught RangeError: a calendar-unit difference requires both Temporal.ZonedDateTimes in the same time zone"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').until(new Temporal.ZonedDateTime(180000000000000n, '+05:00'))"
         ".toString()",
         "PT50H"},
        // Calendar units count on the local wall clock: March 1 to April 1
        // at +05:00 is a month, while in UTC it runs from February 29 to
        // March 31.
        {"Temporal.ZonedDateTime.from('2020-03-01T02:00+05:00[+05:00]').until('2020-04-01T02:00+05:00[+05:00]',"
         " { largestUnit: 'month' }).toString()",
         "P1M"},
        {"Temporal.ZonedDateTime.from('2020-03-01T02:00+05:00[+05:00]').withTimeZone('UTC')"
         ".until(Temporal.ZonedDateTime.from('2020-04-01T02:00+05:00[+05:00]').withTimeZone('UTC'),"
         " { largestUnit: 'month' }).toString()",
         "P1M2D"},
        {"var a = Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC]'), b = '2020-02-15T12:00[UTC]';"
         " [a.until(b, { largestUnit: 'month' }), a.until(b, { largestUnit: 'month', smallestUnit: 'day',"
         " roundingMode: 'halfExpand' }), a.since(b, { largestUnit: 'month' }), a.until(b, { largestUnit: 'week' })]"
         ".join('|')",
         "P1M14DT12H|P1M15D|-P1M14DT12H|P6W3DT12H"},
        // With a time unit, since is the other's until with the same options.
        {"var p = new Temporal.ZonedDateTime(0n, 'UTC'), m = p.add({ minutes: 90 }),"
         " o = { smallestUnit: 'hour', roundingMode: 'floor' }; [p.since(m, o).toString(), m.until(p, o).toString()]",
         "[ '-PT2H', '-PT2H' ]"},
        {"var p = new Temporal.ZonedDateTime(0n, 'UTC'); [p.since(p, { largestUnit: 'year' }).toString(),"
         " p.since(p).toString()]",
         "[ 'PT0S', 'PT0S' ]"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').until(new Temporal.ZonedDateTime(0n, 'UTC'),"
         " { largestUnit: 'hour', smallestUnit: 'day' })",
         "Uncaught RangeError: largestUnit cannot be smaller than smallestUnit"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').until(new Temporal.ZonedDateTime(0n, 'UTC'), 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').until({ timeZone: 'UTC', year: 1970, month: 1, day: 2 }).toString()",
         "PT24H"},
        {"new Temporal.ZonedDateTime(-8640000000000000000000n, 'UTC').until("
         "new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC'), { largestUnit: 'year' }).toString()",
         "P547581Y4M24D"},
    };
    check_script_cases(cases);
}

// Rounding works on the local time of day and defaults to half up, so at +05:00 noon goes to the
// next midnight and one nanosecond less goes back. Measured in UTC, that noon would be 07:00 and
// would round down.
TEST(ZonedDateTimeArithmetic, Round) {
    // With an increment of 12 hours, 17:00 is nearer to 12:00 than to 24:00. Under ceil a time
    // already on a quarter hour stays, while 17:01 moves to 17:15. An hour increment of 24 is
    // refused although it divides 24, so an increment must also stay below the unit's maximum. The
    // proxy row fixes that all three options are read before a missing smallestUnit is reported.
    // The last instant is 23:00 at -01:00, so rounding to the nearest day leaves the range but
    // floor does not.
    const ScriptCase cases[] = {
        // A day rounds to a local midnight.
        {"[Temporal.ZonedDateTime.from('2020-01-01T12:00+05:00[+05:00]').round('day'),"
         " Temporal.ZonedDateTime.from('2020-01-01T11:59:59.999999999+05:00[+05:00]').round('day')].join('|')",
         "2020-01-02T00:00:00+05:00[+05:00]|2020-01-01T00:00:00+05:00[+05:00]"},
        {"var u = Temporal.ZonedDateTime.from('2020-01-01T17:00[UTC]'); [u.round({ smallestUnit: 'hour',"
         " roundingIncrement: 12 }), u.round({ smallestUnit: 'minute', roundingIncrement: 15, roundingMode: 'ceil' }),"
         " u.add({ minutes: 1 }).round({ smallestUnit: 'minutes', roundingIncrement: 15, roundingMode: 'ceil' })]"
         ".join('|')",
         "2020-01-01T12:00:00+00:00[UTC]|2020-01-01T17:00:00+00:00[UTC]|2020-01-01T17:15:00+00:00[UTC]"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').round({ smallestUnit: 'hour', roundingIncrement: 24 })",
         "Uncaught RangeError: roundingIncrement must evenly divide the unit maximum"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').round({ smallestUnit: 'minute', roundingIncrement: 7 })",
         "Uncaught RangeError: roundingIncrement must evenly divide the unit maximum"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').round({ smallestUnit: 'day', roundingIncrement: 2 })",
         "Uncaught RangeError: a day rounding increment must be 1"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').round('week')",
         "Uncaught RangeError: smallestUnit must be a time unit or day"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').round('auto')", "Uncaught RangeError: invalid smallestUnit"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').round()",
         "Uncaught TypeError: round() requires a smallestUnit or options"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').round(null)",
         "Uncaught TypeError: round() argument must be a string or an options object"},
        {"var log = [], o = new Proxy({}, { get(t, k) { log.push(k); return t[k]; } });"
         " try { new Temporal.ZonedDateTime(0n, 'UTC').round(o); } catch (e) { log.push(e.message); } log.join()",
         "roundingIncrement,roundingMode,smallestUnit,round() requires a smallestUnit"},
        {"var n = new Temporal.ZonedDateTime(7n, '-01:00'), r = n.round('nanosecond'); [r !== n, r.equals(n)]",
         "[ true, true ]"},
        // Local midnight after the last instant, seen from west of UTC.
        {"new Temporal.ZonedDateTime(8640000000000000000000n, '-01:00').round('day')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"new Temporal.ZonedDateTime(8640000000000000000000n, '-01:00').round({ smallestUnit: 'day',"
         " roundingMode: 'floor' }).toString()",
         "+275760-09-12T00:00:00-01:00[-01:00]"},
        {"Temporal.ZonedDateTime.prototype.round.call(new Temporal.Instant(0n), 'hour')",
         "Uncaught TypeError: receiver is not a Temporal.ZonedDateTime"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
