// `new` on the eight Temporal constructors: argument conversion and its
// order, the calendar argument, validity and range checks with their
// texts, new.target's prototype, and the object limit.

#include "temporal/temporal_constructors.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Arguments are converted to numbers and truncated before any check, so 2.9 becomes month 2 and
// '3.7' day 3. A missing argument is undefined, which converts to NaN and fails as not finite. The
// two ends of the range are tested as pairs: -271821-04-19 and 275760-09-13 are accepted, and the
// day beyond each is refused.
TEST(TemporalConstructors, PlainDate) {
    // A row holds the script, the expected text and, where given, the console lines in order. In
    // the ordering rows v(n) logs as it is converted. With month 13 and calendar 'gregory' all
    // three numbers are logged and the calendar error wins over the invalid month. With Infinity
    // as the month the third number is never logged, because the conversion stops there.
    const ScriptCase cases[] = {
        {"new Temporal.PlainDate()", "Uncaught RangeError: Temporal value must be a finite integer"},
        {"new Temporal.PlainDate(2024, 2, 30)", "Uncaught RangeError: invalid ISO date"},
        {"new Temporal.PlainDate(2024, 2, 29).day", "29"},
        {"new Temporal.PlainDate(-271821, 4, 19).year", "-271821"},
        {"new Temporal.PlainDate(-271821, 4, 18)", "Uncaught RangeError: date is outside the representable Temporal range"},
        {"new Temporal.PlainDate(275760, 9, 13).day", "13"},
        {"new Temporal.PlainDate(275760, 9, 14)", "Uncaught RangeError: date is outside the representable Temporal range"},
        // A huge year saturates and passes the validity test, then fails the
        // range; a huge month fails validity.
        {"new Temporal.PlainDate(1e300, 1, 1)", "Uncaught RangeError: date is outside the representable Temporal range"},
        {"new Temporal.PlainDate(2024, 1e300, 1)", "Uncaught RangeError: invalid ISO date"},
        {"new Temporal.PlainDate(2024, 1, Infinity)", "Uncaught RangeError: Temporal value must be a finite integer"},
        {"var d = new Temporal.PlainDate('2024', 2.9, '3.7'); [d.year, d.month, d.day]", "[ 2024, 2, 3 ]"},
        {"new Temporal.PlainDate(2024, 1, 1, 'ISO8601').calendarId", "iso8601"},
        {"new Temporal.PlainDate(2024, 1, 1, undefined).year", "2024"},
        {"new Temporal.PlainDate(2024, 1, 1, 'gregory')", "Uncaught RangeError: unknown Temporal calendar"},
        {"new Temporal.PlainDate(2024, 1, 1, 1)", "Uncaught TypeError: Temporal calendar must be a string"},
        {"Temporal.PlainDate(2024, 1, 1)", "Uncaught TypeError: Temporal.PlainDate must be called with new"},
        {"new Temporal.PlainDate(2024, 1, Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
        // Arguments convert left to right, all before the calendar, which
        // comes before validity.
        {"var v = n => ({ valueOf() { console.log(n); return n; } });"
         "new Temporal.PlainDate(v(2024), v(13), v(1), 'gregory')",
         "Uncaught RangeError: unknown Temporal calendar", {"2024", "13", "1"}},
        {"var v = n => ({ valueOf() { console.log(n); return n; } });"
         "new Temporal.PlainDate(v(2024), v(Infinity), v(1))",
         "Uncaught RangeError: Temporal value must be a finite integer", {"2024", "Infinity"}},
    };
    check_script_cases(cases);
}

// Time fields may be left out or undefined and then count as 0, while year, month and day are
// required. The lower limit differs from PlainDate's: midnight on -271821-04-19 is refused, and
// the first accepted date-time is one nanosecond later. The upper limit is the last nanosecond of
// 275760-09-13.
TEST(TemporalConstructors, PlainTimeAndPlainDateTime) {
    // Truncation comes before the range check, so 23.9 is hour 23 and -0.5 is hour 0, printed
    // without a minus sign, while -1 is refused. When date and time are both wrong, as in February
    // 30 at hour 25, the date error is reported.
    const ScriptCase cases[] = {
        {"var t = new Temporal.PlainTime(); [t.hour, t.minute, t.second, t.nanosecond]", "[ 0, 0, 0, 0 ]"},
        {"new Temporal.PlainTime(24)", "Uncaught RangeError: invalid time"},
        {"new Temporal.PlainTime(-1)", "Uncaught RangeError: invalid time"},
        {"new Temporal.PlainTime(0, 0, 0, 0, 0, 1000)", "Uncaught RangeError: invalid time"},
        {"new Temporal.PlainTime(23.9).hour", "23"},
        {"new Temporal.PlainTime(-0.5).hour", "0"},
        {"var t = new Temporal.PlainTime(1, undefined, 3); [t.hour, t.minute, t.second]", "[ 1, 0, 3 ]"},
        {"var t = new Temporal.PlainTime(23, 59, 59, 999, 999, 999); [t.millisecond, t.microsecond, t.nanosecond]",
         "[ 999, 999, 999 ]"},
        {"new Temporal.PlainTime(NaN)", "Uncaught RangeError: Temporal value must be a finite integer"},
        {"var d = new Temporal.PlainDateTime(2024, 1, 2, 3, 4, 5, 6, 7, 8); [d.day, d.hour, d.second, d.nanosecond]",
         "[ 2, 3, 5, 8 ]"},
        {"new Temporal.PlainDateTime(2024, 1, 1).hour", "0"},
        // The calendar is checked after all nine fields, validity after it.
        {"new Temporal.PlainDateTime(2024, 2, 30, 0, 0, 0, 0, 0, 0, 'x')", "Uncaught RangeError: unknown Temporal calendar"},
        {"new Temporal.PlainDateTime(2024, 2, 30, 25)", "Uncaught RangeError: invalid ISO date"},
        {"new Temporal.PlainDateTime(2024, 2, 1, 25)", "Uncaught RangeError: invalid time"},
        {"new Temporal.PlainDateTime(-271821, 4, 19)",
         "Uncaught RangeError: date-time is outside the representable Temporal range"},
        {"new Temporal.PlainDateTime(-271821, 4, 19, 0, 0, 0, 0, 0, 1).nanosecond", "1"},
        {"new Temporal.PlainDateTime(275760, 9, 13, 23, 59, 59, 999, 999, 999).day", "13"},
        {"new Temporal.PlainDateTime(275760, 9, 14)",
         "Uncaught RangeError: date-time is outside the representable Temporal range"},
    };
    check_script_cases(cases);
}

// PlainYearMonth takes year, month, calendar, reference day; PlainMonthDay takes month, day,
// calendar, reference year. The optional last argument completes a full date that must be valid,
// so February with day 30 fails, and so does February 29 in 2023. With no reference year, February
// 29 is accepted.
TEST(TemporalConstructors, YearMonthAndMonthDay) {
    // The year-month range is counted in whole months: April of -271821 is accepted although that
    // month begins before the first accepted PlainDate. A month-day is checked with its reference
    // year as a full date, so in -271821 April 18 is refused and April 19 is accepted.
    const ScriptCase cases[] = {
        {"var y = new Temporal.PlainYearMonth(-271821, 4); [y.year, y.month]", "[ -271821, 4 ]"},
        {"new Temporal.PlainYearMonth(275760, 9).month", "9"},
        {"new Temporal.PlainYearMonth(-271821, 3)",
         "Uncaught RangeError: year-month is outside the representable Temporal range"},
        {"new Temporal.PlainYearMonth(275760, 10)",
         "Uncaught RangeError: year-month is outside the representable Temporal range"},
        {"new Temporal.PlainYearMonth(2024, 2, undefined, 30)", "Uncaught RangeError: invalid ISO date"},
        {"new Temporal.PlainYearMonth(2024, 13)", "Uncaught RangeError: invalid ISO date"},
        {"new Temporal.PlainYearMonth(2024, 2, 'gregory')", "Uncaught RangeError: unknown Temporal calendar"},
        // Without a calendar argument the reference day is never read.
        {"new Temporal.PlainYearMonth(2024, 2).daysInMonth", "29"},
        {"new Temporal.PlainMonthDay(2, 29).day", "29"},
        {"new Temporal.PlainMonthDay(2, 29, undefined, 2023)", "Uncaught RangeError: invalid ISO date"},
        {"new Temporal.PlainMonthDay(2, 28, undefined, 2023).monthCode", "M02"},
        {"new Temporal.PlainMonthDay(4, 18, undefined, -271821)",
         "Uncaught RangeError: month-day is outside the representable Temporal range"},
        {"new Temporal.PlainMonthDay(4, 19, undefined, -271821).day", "19"},
        {"new Temporal.PlainMonthDay(2, 29, 1)", "Uncaught TypeError: Temporal calendar must be a string"},
    };
    check_script_cases(cases);
}

// Duration does not truncate as the date types do: 1.5 is an error. Its fields must also share one
// sign, where undefined counts as 0 and so conflicts with neither: (-1, undefined, -2) is valid.
// Instant and ZonedDateTime want a BigInt; a Number is refused even when it is whole, but the
// string '12' converts.
TEST(TemporalConstructors, DurationInstantZonedDateTime) {
    // The epoch limit is 100 million days either way: 10^8 * 86,400 * 10^9 = 8.64 * 10^21
    // nanoseconds. Both limits are accepted and one nanosecond more is refused. 2n ** 200n does
    // not fit even a 128-bit integer, so it has to be refused before it is narrowed. Time zone and
    // calendar names match in any case, as 'utc' and 'ISO8601' show.
    const ScriptCase cases[] = {
        {"new Temporal.Duration(1.5)", "Uncaught RangeError: Temporal.Duration field must be an integer"},
        {"new Temporal.Duration(1, -1)", "Uncaught RangeError: invalid Temporal.Duration"},
        {"new Temporal.Duration(0, 0, 0, 0, 0, 0, 0, 0, 0, NaN)",
         "Uncaught RangeError: Temporal.Duration field must be an integer"},
        {"new Temporal.Duration(2 ** 32)", "Uncaught RangeError: invalid Temporal.Duration"},
        {"Object.getPrototypeOf(new Temporal.Duration(-1, undefined, -2)) === Temporal.Duration.prototype", "true"},
        {"new Temporal.Instant(0)", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        {"new Temporal.Instant()", "Uncaught TypeError: Cannot convert the value to a BigInt"},
        {"new Temporal.Instant(8640000000000000000001n)",
         "Uncaught RangeError: epochNanoseconds is outside the supported range"},
        {"new Temporal.Instant(-8640000000000000000001n)",
         "Uncaught RangeError: epochNanoseconds is outside the supported range"},
        {"new Temporal.Instant(2n ** 200n)", "Uncaught RangeError: epochNanoseconds is outside the supported range"},
        {"[new Temporal.Instant(8640000000000000000000n), new Temporal.Instant(-8640000000000000000000n),"
         " new Temporal.Instant('12')].every(i => i instanceof Temporal.Instant)",
         "true"},
        {"new Temporal.ZonedDateTime(0n, '2020-01-01T00:00Z')",
         "Uncaught RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
         "supported)"},
        {"new Temporal.ZonedDateTime(0n, 'Europe/Paris')",
         "Uncaught RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
         "supported)"},
        {"new Temporal.ZonedDateTime(0n)", "Uncaught TypeError: Temporal time zone must be a string"},
        {"new Temporal.ZonedDateTime(0n, 'utc', 'gregory')", "Uncaught RangeError: unsupported calendar"},
        {"new Temporal.ZonedDateTime(0n, '+05:30', 1)", "Uncaught TypeError: Temporal calendar must be a string"},
        {"new Temporal.ZonedDateTime(1n, 'utc', 'ISO8601') instanceof Temporal.ZonedDateTime", "true"},
        // The epoch nanoseconds come first.
        {"new Temporal.ZonedDateTime(1, 'Europe/Paris')", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
    };
    check_script_cases(cases);
}

// The prototype comes from new.target when its "prototype" is an object, and from the Temporal
// constructor otherwise, as with F.prototype = 3. An object with a foreign prototype is still a
// real PlainDate: P has no year getter, so the test borrows the one from PlainDate.prototype and
// reads 2024.
TEST(TemporalConstructors, NewTargetPrototype) {
    // The proxy's get trap shows when the prototype is read. With a valid duration the read
    // happens and its error becomes the result. With mixed signs the duration error comes out
    // instead, so the arguments were refused before the trap could run.
    const ScriptCase cases[] = {
        {"function F() {} var P = { marker: 1 }; F.prototype = P;"
         "var d = Reflect.construct(Temporal.PlainDate, [2024, 1, 1], F); [Object.getPrototypeOf(d) === P, "
         "Object.getOwnPropertyDescriptor(Temporal.PlainDate.prototype, 'year').get.call(d)]",
         "[ true, 2024 ]"},
        {"function F() {} F.prototype = 3;"
         "Object.getPrototypeOf(Reflect.construct(Temporal.PlainTime, [], F)) === Temporal.PlainTime.prototype",
         "true"},
        // Reading new.target's prototype comes after every check of the
        // arguments, and its error is the result.
        {"var F = new Proxy(function () {}, { get(t, k) { console.log('get ' + String(k)); throw new Error('boom'); } });"
         "Reflect.construct(Temporal.Duration, [1], F)",
         "Uncaught Error: boom", {"get prototype"}},
        {"var F = new Proxy(function () {}, { get(t, k) { console.log('get ' + String(k)); } });"
         "Reflect.construct(Temporal.Duration, [1, -1], F)",
         "Uncaught RangeError: invalid Temporal.Duration"},
    };
    check_script_cases(cases);
}

// Temporal objects must count like other objects, or a script could create them without end. The
// first loop has no exit condition and keeps each object reachable through the array, so only the
// limit can stop it.
TEST(TemporalConstructors, ObjectsCountAgainstTheObjectLimit) {
    RunLimits limits;
    // Small enough to be reached quickly, yet with room for the 100 dates that the second script
    // makes.
    limits.object_limit = 500;
    // The empty braces stand for the console lines, which must be given here because the limits
    // follow them in the row.
    const ScriptCase cases[] = {
        {"var keep = []; for (var i = 0; ; i++) keep.push(new Temporal.PlainTime())", testing::k_allocation_limit_text,
         {}, limits},
        {"for (var i = 0; i < 100; i++) new Temporal.PlainDate(2024, 1, 1); 'ok'", "ok", {}, limits},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
