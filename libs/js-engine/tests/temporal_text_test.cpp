// The text of the eight Temporal types: toString with its options and
// their read order, toJSON and toLocaleString, valueOf refusing, and the
// time-zone argument of Instant's toString.

#include "temporal/temporal_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Years from 0 to 9999 print as four digits, so 999 becomes 0999; others take a sign and six
// digits, so 12345 becomes +012345 and -1 becomes -000001. For a plain date, 'auto' and 'never'
// both leave the calendar out, 'always' appends it and 'critical' appends it with an exclamation
// mark. Option words are case-sensitive, which is why 'ALWAYS' is refused.
TEST(TemporalText, PlainTypes) {
    // A digit count cuts the fraction and does not round it: 987 milliseconds at one digit give
    // .9. 'auto' drops trailing zeros, so 120 milliseconds print as .12, while a count of five
    // pads them to .12000. For PlainTime and PlainDateTime, a smallestUnit other than undefined is
    // refused before its value is judged, so 'bogus' gets the same message as 'second'. Passing
    // null as the options is an error, unlike leaving them out.
    const ScriptCase cases[] = {
        {"[new Temporal.PlainDate(12345, 1, 1), new Temporal.PlainDate(-1, 1, 1), new Temporal.PlainDate(0, 1, 1),"
         " new Temporal.PlainDate(999, 12, 31)].map(String).join()",
         "+012345-01-01,-000001-01-01,0000-01-01,0999-12-31"},
        {"var d = new Temporal.PlainDate(2020, 1, 15); ['auto', 'always', 'never', 'critical']"
         ".map(c => d.toString({ calendarName: c })).join()",
         "2020-01-15,2020-01-15[u-ca=iso8601],2020-01-15,2020-01-15[!u-ca=iso8601]"},
        {"new Temporal.PlainDate(2020, 1, 15).toString({ calendarName: 'ALWAYS' })",
         "Uncaught RangeError: invalid calendarName option"},
        {"new Temporal.PlainDate(2020, 1, 15).toString(5)", "Uncaught TypeError: options must be an object or undefined"},
        {"var t = new Temporal.PlainTime(12, 30, 0, 987); [t.toString(), t.toString({ fractionalSecondDigits: 1 }),"
         " t.toString({ fractionalSecondDigits: 0 }), t.toString({ fractionalSecondDigits: 'auto' }),"
         " new Temporal.PlainTime(12, 30, 0, 500).toString({ fractionalSecondDigits: 3 }), String(new Temporal.PlainTime(12, 30))]",
         "[ '12:30:00.987', '12:30:00.9', '12:30:00', '12:30:00.987', '12:30:00.500', '12:30:00' ]"},
        {"new Temporal.PlainTime(12).toString({ smallestUnit: 'second' })",
         "Uncaught RangeError: rounded Temporal.PlainTime.toString (smallestUnit) is not yet implemented"},
        {"new Temporal.PlainTime(12).toString({ smallestUnit: 'bogus' })",
         "Uncaught RangeError: rounded Temporal.PlainTime.toString (smallestUnit) is not yet implemented"},
        {"new Temporal.PlainTime(12).toString({ smallestUnit: undefined })", "12:00:00"},
        {"new Temporal.PlainTime(12).toString(null)", "Uncaught TypeError: options must be an object or undefined"},
        {"new Temporal.PlainTime(12).toString({ fractionalSecondDigits: 10 })",
         "Uncaught RangeError: fractionalSecondDigits must be between 0 and 9"},
        {"new Temporal.PlainTime(12).toString({ fractionalSecondDigits: '3' })",
         "Uncaught RangeError: fractionalSecondDigits must be 'auto' or an integer 0-9"},
        {"var d = new Temporal.PlainDateTime(2020, 1, 15, 8, 5, 3, 120); [d.toString(),"
         " d.toString({ calendarName: 'always', fractionalSecondDigits: 5 }), d.toJSON()]",
         "[ '2020-01-15T08:05:03.12', '2020-01-15T08:05:03.12000[u-ca=iso8601]', '2020-01-15T08:05:03.12' ]"},
        {"new Temporal.PlainDateTime(2020, 1, 15).toString({ smallestUnit: 'minute' })",
         "Uncaught RangeError: rounded Temporal.PlainDateTime.toString (smallestUnit) is not yet implemented"},
        {"var y = new Temporal.PlainYearMonth(2020, 1); [y.toString(), y.toString({ calendarName: 'always' }),"
         " y.toString({ calendarName: 'never' })]",
         "[ '2020-01', '2020-01-01[u-ca=iso8601]', '2020-01' ]"},
        {"new Temporal.PlainYearMonth(-300, 12, undefined, 31).toString({ calendarName: 'critical' })",
         "-000300-12-31[!u-ca=iso8601]"},
        {"var m = new Temporal.PlainMonthDay(2, 29); [m.toString(), m.toString({ calendarName: 'always' }), m.toJSON()]",
         "[ '02-29', '1972-02-29[u-ca=iso8601]', '02-29' ]"},
        // The conversions keep what they are given as the reference fields.
        {"[Temporal.PlainYearMonth.from('2020-05-17').toString({ calendarName: 'always' }),"
         " Temporal.PlainYearMonth.from(new Temporal.PlainYearMonth(2020, 5, undefined, 17))"
         ".toString({ calendarName: 'always' }),"
         " Temporal.PlainMonthDay.from({ year: 2023, month: 2, day: 29 }).toString({ calendarName: 'always' })]",
         "[ '2020-05-01[u-ca=iso8601]', '2020-05-17[u-ca=iso8601]', '1972-02-28[u-ca=iso8601]' ]"},
        {"JSON.stringify({ d: new Temporal.PlainDate(2024, 2, 29), t: new Temporal.PlainTime(1, 2, 3, 4, 5, 6) })",
         "{\"d\":\"2024-02-29\",\"t\":\"01:02:03.004005006\"}"},
    };
    // Showing the calendar also shows the reference field that the short form hides: the day of a
    // year-month, the year of a month-day. Parsing '2020-05-17' sets that day to 1, but converting
    // an existing year-month keeps its 17. The property bag's 29 February is first clamped to the
    // 28th, as 2023 is no leap year, and only then given the reference year 1972.
    check_script_cases(cases);
}

// Larger units are not balanced, so 90 minutes stay PT90M, and an empty duration still prints
// PT0S. A negative duration carries one sign in front, so -1 day and -2 hours give -P1DT2H. The
// sub-second fields do merge: 8 milliseconds, 9 microseconds and 10 nanoseconds after 7 seconds
// give 7.00800901.
TEST(TemporalText, Durations) {
    // An explicit digit count forces the seconds part out even when it is zero, so one day at
    // three digits prints P1DT0.000S. When both options are given, smallestUnit wins:
    // 'nanoseconds' prints nine digits although two were asked for. The smallestUnit refusals
    // differ: 'minute' is too coarse, 'seconds' is not implemented for rounding, and 'days' is not
    // a valid unit here.
    const ScriptCase cases[] = {
        {"[new Temporal.Duration(), new Temporal.Duration(0, 0, 0, 0, 0, 90), "
         "new Temporal.Duration(0, 0, 0, 0, 0, 0, 0, 1500), new Temporal.Duration(0, 0, 0, -1, -2),"
         " new Temporal.Duration(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), new Temporal.Duration(0, 0, 0, 1)].map(String).join()",
         "PT0S,PT90M,PT1.5S,-P1DT2H,P1Y2M3W4DT5H6M7.00800901S,P1D"},
        {"var d = new Temporal.Duration(0, 0, 0, 1); [d.toString({ fractionalSecondDigits: 3 }),"
         " new Temporal.Duration(0, 0, 0, 0, 1).toString({ fractionalSecondDigits: 0 }),"
         " new Temporal.Duration().toString({ fractionalSecondDigits: 2 }),"
         " new Temporal.Duration(0, 0, 0, 0, 0, 0, 1).toString({ smallestUnit: 'nanoseconds', fractionalSecondDigits: 2 })]",
         "[ 'P1DT0.000S', 'PT1H0S', 'PT0.00S', 'PT1.000000000S' ]"},
        {"new Temporal.Duration(1).toString({ smallestUnit: 'minute' })",
         "Uncaught RangeError: smallestUnit must be a sub-minute unit for Temporal.Duration.toString"},
        {"new Temporal.Duration(1).toString({ smallestUnit: 'seconds' })",
         "Uncaught RangeError: rounded Temporal.Duration.toString (smallestUnit) is not yet implemented"},
        {"new Temporal.Duration(1).toString({ smallestUnit: 'days' })", "Uncaught RangeError: invalid smallestUnit"},
        {"new Temporal.Duration(1).toString(1)", "Uncaught TypeError: options must be an object or undefined"},
        // Sub-second fields balance into the seconds, whatever their size.
        {"new Temporal.Duration(0, 0, 0, 0, 0, 0, 1, 2500, 0, -0).toString()", "PT3.5S"},
        {"new Temporal.Duration(0, 0, 0, 0, 0, 0, Number.MAX_SAFE_INTEGER, 999, 999, 999).toJSON()",
         "PT9007199254740991.999999999S"},
        {"[Temporal.Duration.from('PT1.5H'), Temporal.Duration.from('-P1Y2M3W4DT5H6M7.000000008S'),"
         " Temporal.Duration.from({ seconds: -0, days: 2 }), Temporal.Duration.from('p1dt2h')].map(String).join()",
         "PT1H30M,-P1Y2M3W4DT5H6M7.000000008S,P2D,P1DT2H"},
        {"new Temporal.Duration(1, undefined, 2).toString()", "P1Y2W"},
    };
    // One second and 2500 milliseconds add up to 3.5 seconds. The case with
    // Number.MAX_SAFE_INTEGER needs every digit of its fraction kept, which a sum held in a double
    // would lose. When parsing, a fractional hour spreads into minutes, lower-case designators are
    // accepted, and a negative zero does not make the duration negative.
    check_script_cases(cases);
}

// An instant prints Z only when no zone was asked for; naming 'UTC' switches to the numeric form
// +00:00. A zone also moves the wall time, so the epoch at '+05:30' reads 05:30:00.
TEST(TemporalText, InstantsAndZonedDateTimes) {
    // Without a roundingMode an instant rounds towards the past, not towards zero: one nanosecond
    // before the epoch, shown to the second, is 23:59:59 of the day before. 'halfExpand' takes
    // exactly half a second up to 1, and 'ceil' at four digits takes .123456789 to .1235.
    const ScriptCase cases[] = {
        {"var i = new Temporal.Instant(0n); [i.toString(), i.toString({ smallestUnit: 'minute' }),"
         " i.toString({ timeZone: '+05:30' }), i.toString({ timeZone: 'UTC' }), i.toJSON(), i.toLocaleString()]",
         "[ '1970-01-01T00:00:00Z', '1970-01-01T00:00Z', '1970-01-01T05:30:00+05:30', '1970-01-01T00:00:00+00:00',"
         " '1970-01-01T00:00:00Z', '1970-01-01T00:00:00Z' ]"},
        {"var i = new Temporal.Instant(500000000n); [i.toString({ fractionalSecondDigits: 0 }),"
         " i.toString({ fractionalSecondDigits: 0, roundingMode: 'halfExpand' }),"
         " new Temporal.Instant(-1n).toString(), new Temporal.Instant(-1n).toString({ smallestUnit: 'second' }),"
         " new Temporal.Instant(123456789n).toString({ fractionalSecondDigits: 4, roundingMode: 'ceil' })]",
         "[ '1970-01-01T00:00:00Z', '1970-01-01T00:00:01Z', '1969-12-31T23:59:59.999999999Z',"
         " '1969-12-31T23:59:59Z', '1970-01-01T00:00:00.1235Z' ]"},
        {"new Temporal.Instant(0n).toString({ smallestUnit: 'day' })",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"new Temporal.Instant(0n).toString({ smallestUnit: 'auto' })",
         "Uncaught RangeError: 'auto' is not a valid unit for this option"},
        {"new Temporal.Instant(0n).toString({ roundingMode: 'up' })", "Uncaught RangeError: invalid roundingMode"},
        // The hour refusal comes only after the zone was read and converted.
        {"new Temporal.Instant(0n).toString({ smallestUnit: 'hour', timeZone: 'Europe/Paris' })",
         "Uncaught RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
         "supported)"},
        {"new Temporal.Instant(0n).toString({ smallestUnit: 'hour', timeZone: 'UTC' })",
         "Uncaught RangeError: smallestUnit 'hour' is not allowed for Temporal.Instant.toString"},
        {"var z = new Temporal.ZonedDateTime(0n, 'UTC'); [z.toString(), z.toString({ offset: 'never' }),"
         " z.toString({ timeZoneName: 'critical' }), z.toString({ timeZoneName: 'never' }),"
         " z.toString({ calendarName: 'always', smallestUnit: 'millisecond' }), z.toJSON()]",
         "[ '1970-01-01T00:00:00+00:00[UTC]', '1970-01-01T00:00:00[UTC]', '1970-01-01T00:00:00+00:00[!UTC]',"
         " '1970-01-01T00:00:00+00:00', '1970-01-01T00:00:00.000+00:00[UTC][u-ca=iso8601]',"
         " '1970-01-01T00:00:00+00:00[UTC]' ]"},
        {"[new Temporal.ZonedDateTime(0n, '+05:30').toString(), new Temporal.ZonedDateTime(0n, '-00:30').toLocaleString()]",
         "[ '1970-01-01T05:30:00+05:30[+05:30]', '1969-12-31T23:30:00-00:30[-00:30]' ]"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').toString({ offset: 'always' })",
         "Uncaught RangeError: invalid offset display option"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').toString({ smallestUnit: 'hour' })",
         "Uncaught RangeError: smallestUnit 'hour' is not allowed for Temporal.ZonedDateTime.toString"},
        {"new Temporal.ZonedDateTime(0n, 'UTC').toString({ timeZoneName: 'always' })",
         "Uncaught RangeError: invalid timeZoneName option"},
    };
    // In a zoned text the offset and the bracketed zone are switched off separately, and the
    // calendar follows the zone. The option words are not shared: 'always' is valid for
    // calendarName but refused for offset and timeZoneName. At '-00:30' the epoch falls on the
    // previous day, which checks that the date follows the offset too.
    check_script_cases(cases);
}

// The zone argument of Instant's toString: identifiers, ISO texts naming a
// zone, a ZonedDateTime's own zone, and the refusals.
TEST(TemporalText, TimeZoneArguments) {
    // slice(19) cuts off the date and the time to the second, leaving just the printed offset.
    // Where an ISO text has both an offset and a bracketed zone, the bracket wins, so
    // '+01:00[UTC]' gives +00:00. Short forms come back in full: '+05' as +05:00 and '-0800' as
    // -08:00.
    const ScriptCase cases[] = {
        {"var i = new Temporal.Instant(0n); ['UTC', 'utc', '+05:30', '-0800', '+05', '2020-01-01T00:00Z',"
         " '2020-01-01T00:00+01:00', '2020-01-01T00:00+01:00[UTC]', '2020-01-01T00:00[-03:00]',"
         " new Temporal.ZonedDateTime(0n, '+02:00')].map(z => i.toString({ timeZone: z }).slice(19)).join()",
         "+00:00,+00:00,+05:30,-08:00,+05:00,+00:00,+01:00,+00:00,-03:00,+02:00"},
        {"var i = new Temporal.Instant(0n), r = [];"
         "for (var z of ['2020-01-01T00:00+01:00:30', '2020-01-01', 'Europe/Paris', '2020-01-01T00:00[Europe/Paris]', ''])"
         " try { i.toString({ timeZone: z }); r.push('ok'); } catch (e) { r.push(e instanceof RangeError); }"
         "r.join()",
         "true,true,true,true,true"},
        {"new Temporal.Instant(0n).toString({ timeZone: new Temporal.Instant(0n) })",
         "Uncaught TypeError: Temporal time zone must be a string"},
        {"new Temporal.Instant(0n).toString({ timeZone: 0 })", "Uncaught TypeError: Temporal time zone must be a string"},
    };
    // The refusals split by type. A string that names no supported zone is a RangeError, such as a
    // plain date or an offset with seconds, and a value of the wrong type is a TypeError. An
    // Instant belongs to the second group because, unlike a ZonedDateTime, it has no zone to lend.
    // The loop catches inside each round, so one refusal does not hide the next.
    check_script_cases(cases);
}

TEST(TemporalText, OptionsReadOrder) {
    // The proxy logs each key as it is read and then forwards the read, so the joined log is the
    // order a script can observe. Only get is trapped; a test for a key's presence would not be
    // logged.
    const std::string spy =
        "var log = []; var spy = (t) => new Proxy(t, { get(o, k, r) { log.push(String(k)); return Reflect.get(o, k, r); } });";
    // The order is alphabetical in every case below, so a newly supported option has to be read at
    // its alphabetical place and not at the end.
    const std::string instant = spy +
                                "new Temporal.Instant(0n).toString(spy({ timeZone: 'UTC' })); log.join()";
    const std::string zoned = spy + "new Temporal.ZonedDateTime(0n, 'UTC').toString(spy({})); log.join()";
    // A duration has no calendar and reads no roundingMode, so two reads are the whole log.
    const std::string duration = spy + "new Temporal.Duration(1).toString(spy({})); log.join()";
    const std::string date_time = spy + "new Temporal.PlainDateTime(2020, 1, 1).toString(spy({})); log.join()";
    const std::string time = spy + "new Temporal.PlainTime().toString(spy({})); log.join()";
    // A failing read stops the reading.
    const std::string stopped =
        spy + "try { new Temporal.ZonedDateTime(0n, 'UTC').toString(spy({ offset: 'x' })); } catch (e) {} log.join()";
    // In the last row 'x' is refused as soon as offset is read, so roundingMode, smallestUnit and
    // timeZoneName never reach the log. Each option is thus checked when it is read; collecting
    // all of them first and checking afterwards would make the log longer.
    const ScriptCase cases[] = {
        {instant.c_str(), "fractionalSecondDigits,roundingMode,smallestUnit,timeZone"},
        {zoned.c_str(), "calendarName,fractionalSecondDigits,offset,roundingMode,smallestUnit,timeZoneName"},
        {duration.c_str(), "fractionalSecondDigits,smallestUnit"},
        {date_time.c_str(), "calendarName,fractionalSecondDigits,smallestUnit"},
        {time.c_str(), "fractionalSecondDigits,smallestUnit"},
        {stopped.c_str(), "calendarName,fractionalSecondDigits,offset"},
    };
    check_script_cases(cases);
}

// toJSON and toLocaleString must be separate function objects, each with its own name, even though
// they give the same text. Both ignore their arguments: a calendarName of 'always' passed to
// toLocaleString adds no annotation.
TEST(TemporalText, JsonLocaleAndValueOf) {
    // The comparison v < v makes the engine ask for a primitive value, which reaches valueOf
    // without a direct call. If a type failed to throw, its line would be absent from the joined
    // messages. valueOf refuses before looking at its receiver, so calling it on 1 gives the same
    // advice and no receiver error. PlainMonthDay is pointed to equals because it has no compare.
    const ScriptCase cases[] = {
        {"var r = []; for (var t of ['PlainDate', 'Duration', 'PlainTime', 'PlainDateTime', 'PlainYearMonth',"
         " 'PlainMonthDay', 'Instant', 'ZonedDateTime']) { var p = Temporal[t].prototype;"
         " r.push(p.toJSON !== p.toLocaleString && p.toJSON.name === 'toJSON' && p.toLocaleString.name === 'toLocaleString'"
         " && p.toString.length === 0 && p.valueOf.length === 0); } r.every(x => x)",
         "true"},
        {"var d = new Temporal.PlainDate(2024, 1, 1); [d.toLocaleString('de-DE', { calendarName: 'always' }), d.toJSON(5)]",
         "[ '2024-01-01', '2024-01-01' ]"},
        {"Temporal.Duration.prototype.valueOf.call(1)",
         "Uncaught TypeError: Temporal.Duration has no valueOf; use Temporal.Duration.compare"},
        {"var r = []; for (var v of [new Temporal.PlainDate(2024, 1, 1), new Temporal.PlainTime(),"
         " new Temporal.PlainDateTime(2024, 1, 1), new Temporal.PlainYearMonth(2024, 1), new Temporal.PlainMonthDay(1, 1),"
         " new Temporal.Instant(0n), new Temporal.ZonedDateTime(0n, 'UTC')]) try { v < v; } catch (e) { r.push(e.message); }"
         "r.join('\\n')",
         "Temporal.PlainDate has no valueOf; use Temporal.PlainDate.compare\n"
         "Temporal.PlainTime has no valueOf; use Temporal.PlainTime.compare\n"
         "Temporal.PlainDateTime has no valueOf; use Temporal.PlainDateTime.compare\n"
         "Temporal.PlainYearMonth has no valueOf; use Temporal.PlainYearMonth.compare\n"
         "Temporal.PlainMonthDay has no valueOf; use equals\n"
         "Temporal.Instant has no valueOf; use Temporal.Instant.compare or equals\n"
         "Temporal.ZonedDateTime has no valueOf; use Temporal.ZonedDateTime.compare or equals"},
        {"Temporal.PlainDate.prototype.toString.call(new Temporal.PlainDateTime(2024, 1, 1))",
         "Uncaught TypeError: receiver is not a Temporal.PlainDate"},
        {"Temporal.ZonedDateTime.prototype.toJSON.call(new Temporal.Instant(0n))",
         "Uncaught TypeError: receiver is not a Temporal.ZonedDateTime"},
        // The receiver is checked before the options are looked at.
        {"Temporal.Instant.prototype.toString.call({}, 5)", "Uncaught TypeError: receiver is not a Temporal.Instant"},
        {"Object.getOwnPropertyNames(Temporal.ZonedDateTime.prototype)"
         ".filter(k => ['toString', 'toLocaleString', 'toJSON', 'valueOf'].includes(k)).join()",
         "toString,toLocaleString,toJSON,valueOf"},
    };
    // The receiver must be of the exact type: a PlainDateTime is turned away by PlainDate's
    // toString although it holds a date as well.
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
