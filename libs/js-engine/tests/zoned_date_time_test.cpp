// Temporal.ZonedDateTime: its members as registered, the getters of the
// local date-time and the zone, equality against comparison, `with` and
// its offset option, the zone, time and calendar replacements, the
// conversions, startOfDay and getTimeZoneTransition.

#include "temporal/zoned_date_time.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// `z` is 12:00 on 2020-01-01 in the zone +01:00; `spy(target)` logs reads.
const std::string k_zoned_date_time_prelude =
    "var z = Temporal.ZonedDateTime.from('2020-01-01T12:00+01:00[+01:00]');"
    "var spy = (t) => new Proxy(t, { get(o, k, r) { console.log('get ' + String(k)); return Reflect.get(o, k, r); } });";

// Checks Temporal.ZonedDateTime from script: its property list, getters, comparison, field
// replacement, conversions and errors. A test lists rows of script, expected text and, where the
// order of reads matters, expected console lines, which are empty by default. The rows go through
// one helper that puts the shared prelude in front of each script and passes the batch to the
// script driver. Scripts can therefore use z and spy without declaring them. Several tests depend
// on the order in which arguments are read, converted and checked, so reordering those steps in
// the implementation changes their results even when the final value is the same.
struct ZonedDateTimeRow {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

// Works in two passes because a ScriptCase is given a bare pointer to its script. All the joined
// strings are built first; a pointer taken while the vector was still growing could be left
// dangling when its strings move.
void check_rows(std::span<const ZonedDateTimeRow> rows) {
    // Owns the joined script texts that the cases point into, so it must outlive the call to
    // check_script_cases and must not be changed once the cases are built.
    std::vector<std::string> sources;
    for (const ZonedDateTimeRow& row : rows) sources.push_back(k_zoned_date_time_prelude + row.source);
    std::vector<ScriptCase> cases;
    // Walks by index because sources[i] was built from rows[i]; the script and its expectations
    // stay paired only while both keep the same order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        cases.push_back(ScriptCase{sources[i].c_str(), rows[i].expected, rows[i].console});
    check_script_cases(cases);
}

// Compares the complete property lists in creation order, so adding, renaming or moving a member
// in the registration changes the expected text. Getters appear by name alone, methods as
// name/length.
TEST(ZonedDateTime, Members) {
    // slice(3) drops the constructor's built-in length, name and prototype, leaving the static
    // methods. A length counts required arguments, which is why withPlainTime, callable with none,
    // shows 0.
    const ZonedDateTimeRow rows[] = {
        {"Object.getOwnPropertyNames(Temporal.ZonedDateTime).slice(3).map(k => k + '/' +"
         " Temporal.ZonedDateTime[k].length).join()",
         "from/1,compare/2"},
        {"var p = Temporal.ZonedDateTime.prototype; Object.getOwnPropertyNames(p).map(k => {"
         " var d = Object.getOwnPropertyDescriptor(p, k); return d.get ? k : k + '/' + d.value.length; }).join()",
         "constructor/2,calendarId,timeZoneId,era,eraYear,year,month,monthCode,day,hour,minute,second,millisecond,"
         "microsecond,nanosecond,epochMilliseconds,epochNanoseconds,dayOfWeek,dayOfYear,weekOfYear,yearOfWeek,"
         "hoursInDay,daysInWeek,daysInMonth,daysInYear,monthsInYear,inLeapYear,offsetNanoseconds,offset,with/1,"
         "withPlainTime/0,withTimeZone/1,withCalendar/1,add/1,subtract/1,until/1,since/1,round/1,equals/1,"
         "toString/0,toLocaleString/0,toJSON/0,valueOf/0,startOfDay/0,getTimeZoneTransition/1,toInstant/0,"
         "toPlainDate/0,toPlainTime/0,toPlainDateTime/0"},
        {"var g = Object.getOwnPropertyDescriptor(Temporal.ZonedDateTime.prototype, 'offset').get; [g.name, g.length]",
         "[ 'get offset', 0 ]"},
    };
    check_rows(rows);
}

// Getters read the instant shifted by the zone's offset, so fields can fall on a different day or
// year than in UTC. The borrowed getter rows check that another Temporal type is refused as
// receiver.
TEST(ZonedDateTime, Getters) {
    // At -00:01 the epoch reads as Wednesday 1969-12-31 23:59, yet its ISO week is week 1 of 1970,
    // because that week's Thursday is January 1. epochMilliseconds rounds down, not toward zero:
    // -1 ns gives -1, and 1999999 ns gives 1. Zone names are normalized, utc to UTC and -00:00 to
    // +00:00, but UTC and +00:00 stay distinct. hoursInDay must answer 24 even where a midnight
    // bounding the day lies outside the range of instants.
    const ZonedDateTimeRow rows[] = {
        // One minute west of UTC, the epoch is the last minute of 1969.
        {"var w = new Temporal.ZonedDateTime(0n, '-00:01'); [w.year, w.month, w.monthCode, w.day, w.hour, w.minute,"
         " w.dayOfWeek, w.dayOfYear, w.weekOfYear, w.yearOfWeek, w.daysInMonth, w.daysInYear, w.inLeapYear,"
         " w.daysInWeek, w.monthsInYear, w.era, w.eraYear, w.calendarId].map(String).join()",
         "1969,12,M12,31,23,59,3,365,1,1970,31,365,false,7,12,undefined,undefined,iso8601"},
        {"var u = new Temporal.ZonedDateTime(-1n, 'UTC'); [u.hour, u.minute, u.second, u.millisecond, u.microsecond,"
         " u.nanosecond]",
         "[ 23, 59, 59, 999, 999, 999 ]"},
        {"var u = new Temporal.ZonedDateTime(123456789n, '+05:30'); [u.second, u.millisecond, u.microsecond,"
         " u.nanosecond, u.hour, u.minute]",
         "[ 0, 123, 456, 789, 5, 30 ]"},
        {"var n = new Temporal.ZonedDateTime(0n, '-00:30'); [n.offset, n.offsetNanoseconds, n.timeZoneId]",
         "[ '-00:30', -1800000000000, '-00:30' ]"},
        {"var u = new Temporal.ZonedDateTime(0n, 'utc'); [u.offset, u.offsetNanoseconds, u.timeZoneId]",
         "[ '+00:00', 0, 'UTC' ]"},
        {"[new Temporal.ZonedDateTime(0n, '+00:00').timeZoneId, new Temporal.ZonedDateTime(0n, '-00:00').timeZoneId]",
         "[ '+00:00', '+00:00' ]"},
        {"[[-1n, 'UTC'], [1999999n, '+01:00']].map(([n, zone]) => new Temporal.ZonedDateTime(n, zone)"
         ".epochMilliseconds)",
         "[ -1, 1 ]"},
        {"z.epochNanoseconds", "1577876400000000000n"},
        // Every day lasts 24 hours, the first and last representable ones too.
        {"[[0n, 'UTC'], [0n, '+05:45'], [-8640000000000000000000n, '-23:59'], [8640000000000000000000n, '+23:59'],"
         " [8640000000000000000000n, 'UTC']].map(([n, zone]) => new Temporal.ZonedDateTime(n, zone).hoursInDay)",
         "[ 24, 24, 24, 24, 24 ]"},
        {"Object.getOwnPropertyDescriptor(Temporal.ZonedDateTime.prototype, 'year').get.call("
         "new Temporal.PlainDateTime(2020, 1, 1))",
         "Uncaught TypeError: receiver is not a Temporal.ZonedDateTime"},
        {"Object.getOwnPropertyDescriptor(Temporal.ZonedDateTime.prototype, 'hoursInDay').get"
         ".call(new Temporal.Instant(0n))",
         "Uncaught TypeError: receiver is not a Temporal.ZonedDateTime"},
    };
    check_rows(rows);
}

// compare looks at the instant alone, while equals also requires the same zone, so a pair can
// compare as 0 and still be unequal.
TEST(ZonedDateTime, EqualsAndCompare) {
    // z is 11:00 in UTC, so it sorts before 12:00[UTC]. In the row with 'bad' the first argument
    // must fail before the second is touched: the spy would log any read, and the row expects no
    // console lines.
    const ZonedDateTimeRow rows[] = {
        // UTC and +00:00 name different zones at the same exact time.
        {"var a = new Temporal.ZonedDateTime(0n, 'UTC'), b = new Temporal.ZonedDateTime(0n, '+00:00');"
         " [a.equals(b), Temporal.ZonedDateTime.compare(a, b), b.equals(new Temporal.ZonedDateTime(0n, '-00:00'))]",
         "[ false, 0, true ]"},
        {"[z.equals('2020-01-01T11:00Z[+01:00]'), z.equals('2020-01-01T11:00Z[UTC]'),"
         " z.equals({ timeZone: '+01:00', year: 2020, month: 1, day: 1, hour: 12 })]",
         "[ true, false, true ]"},
        {"[Temporal.ZonedDateTime.compare(z, '2020-01-01T12:00[UTC]'),"
         " Temporal.ZonedDateTime.compare('2020-01-01T12:00[UTC]', z)]",
         "[ -1, 1 ]"},
        {"Temporal.ZonedDateTime.compare('bad', spy({}))",
         "Uncaught RangeError: invalid ISO 8601 ZonedDateTime string"},
        {"z.equals('2020-01-01T12:00+02:00[+01:00]')",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"var f = Temporal.ZonedDateTime.from(z); [f !== z, f.equals(z)]", "[ true, true ]"},
    };
    check_rows(rows);
}

// Fields absent from the argument come from the receiver. By default values that are too large are
// lowered, February 30 to 29 and minute 61 to 59, but day 0 is an error even then.
TEST(ZonedDateTime, WithFields) {
    // A calendar or timeZone property is refused by its value, so an undefined one passes. M5 is
    // malformed, whereas M05L is well formed but names a leap month the ISO calendar lacks, hence
    // two messages. The spy rows fix the order: calendar and timeZone, then the fields, then the
    // options. Converting the values read comes later still, with the offset last, so a script's
    // valueOf or toString can observe any change in that sequence.
    const ZonedDateTimeRow rows[] = {
        {"z.with({ year: 2021 }).toString()", "2021-01-01T12:00:00+01:00[+01:00]"},
        {"z.with({ calendar: undefined, hour: 3 }).toString()", "2020-01-01T03:00:00+01:00[+01:00]"},
        {"z.with({ month: 2, day: 30 }).toString()", "2020-02-29T12:00:00+01:00[+01:00]"},
        {"z.with({ monthCode: 'M03', minute: 61 }).toString()", "2020-03-01T12:59:00+01:00[+01:00]"},
        {"Temporal.ZonedDateTime.from('2020-04-15T00:00[UTC]').with({ day: 31 }).toString()",
         "2020-04-30T00:00:00+00:00[UTC]"},
        {"Temporal.ZonedDateTime.from('2020-04-15T00:00[UTC]').with({ day: 31 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"z.with({ hour: 24 }, { overflow: 'reject' })", "Uncaught RangeError: invalid time"},
        {"z.with({ monthCode: 'M05L' })", "Uncaught RangeError: invalid monthCode for the ISO 8601 calendar"},
        {"z.with({ monthCode: 'M5' })", "Uncaught RangeError: invalid monthCode"},
        {"z.with({ month: 2, monthCode: 'M03' })", "Uncaught RangeError: month does not match monthCode"},
        {"z.with({ day: 0 })", "Uncaught RangeError: Temporal field must be a positive integer"},
        {"z.with({ offset: 5 })", "Uncaught RangeError: invalid offset"},
        {"z.with({})", "Uncaught TypeError: with() requires at least one recognized field"},
        {"z.with({ timeZone: 'UTC', hour: 1 })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"z.with({ calendar: 'iso8601' })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"z.with(z)", "Uncaught TypeError: with() does not accept a Temporal object"},
        {"z.with(new Temporal.PlainTime(1))", "Uncaught TypeError: with() does not accept a Temporal object"},
        {"[5, undefined, 'x', () => {}].map(v => { try { z.with(v); } catch (e) { return e.message; } }).join('|')",
         "with() requires an object|with() requires an object|with() requires an object|with() requires an object"},
        {"z.with({ hour: 1 }, { disambiguation: 'bogus' })", "Uncaught RangeError: invalid disambiguation option"},
        {"z.with({ hour: 1 }, 5)", "Uncaught TypeError: options must be an object or undefined"},
        {"z.with(spy({ hour: 1 }), spy({})).hour",
         "1",
         {"get calendar", "get timeZone", "get year", "get month", "get monthCode", "get day", "get offset",
          "get hour", "get minute", "get second", "get millisecond", "get microsecond", "get nanosecond",
          "get disambiguation", "get offset", "get overflow"}},
        // The year is converted after the options, and before the day.
        {"z.with({ year: { valueOf() { console.log('year'); return 2021; } },"
         " day: { valueOf() { console.log('day'); return 2; } } }, spy({})).toString()",
         "2021-01-02T12:00:00+01:00[+01:00]",
         {"get disambiguation", "get offset", "get overflow", "year", "day"}},
        // The offset is converted last, after the date and time were regulated.
        {"z.with({ offset: { toString() { console.log('offset'); return '+01:00'; } },"
         " day: { valueOf() { console.log('day'); return 2; } } }).day",
         "2",
         {"day", "offset"}},
    };
    check_rows(rows);
}

// The offset option decides what happens when the given offset disagrees with the zone. With
// +05:00 and use, 12:00 means 07:00 UTC, which the zone shows as 08:00; ignore and prefer keep
// 12:00.
TEST(ZonedDateTime, WithOffset) {
    // Offsets are compared in whole minutes rounded down. +01:00:30 is 60.5 minutes and becomes
    // 60, matching +01:00, but -01:00:30 becomes -61 and does not match -60. At the last instant,
    // hour 1 in UTC is out of range, and that error comes before the offset mismatch. Under use
    // the same fields mean 20:00 UTC the day before, which is in range.
    const ZonedDateTimeRow rows[] = {
        // prefer (the default) keeps the zone's reading; use reads the wall
        // clock at the given offset and keeps the zone.
        {"z.with({ offset: '+05:00' }).toString()", "2020-01-01T12:00:00+01:00[+01:00]"},
        {"z.with({ offset: '+05:00' }, { offset: 'use' }).toString()", "2020-01-01T08:00:00+01:00[+01:00]"},
        {"z.with({ offset: '+05:00' }, { offset: 'ignore' }).toString()", "2020-01-01T12:00:00+01:00[+01:00]"},
        {"z.with({ offset: '+05:00' }, { offset: 'reject' })",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        // Matched by floored minutes, in both directions of the sign.
        {"z.with({ offset: '+01:00:30' }, { offset: 'reject' }).equals(z)", "true"},
        {"Temporal.ZonedDateTime.from('2020-01-01T12:00-01:00[-01:00]').with({ offset: '-01:00:30' },"
         " { offset: 'reject' })",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"z.with({ hour: 13 }, { offset: 'reject' }).hour", "13"},
        // The range is tested before the offsets are compared.
        {"new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC').with({ hour: 1, offset: '+05:00' },"
         " { offset: 'reject' })",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC').with({ hour: 1, offset: '+05:00' },"
         " { offset: 'use' }).toString()",
         "+275760-09-12T20:00:00+00:00[UTC]"},
        {"new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC').with({ hour: 1 })",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
    };
    check_rows(rows);
}

// withTimeZone keeps the instant and changes the clock reading; withPlainTime and startOfDay keep
// the local date and zone and find a new instant, which can therefore fall out of range.
TEST(ZonedDateTime, ReplacementsAndConversions) {
    // The earliest instant is 01:00 local time at +01:00, so its midnight lies an hour too early,
    // while withPlainTime('01:00') lands exactly on the limit. At -23:59 the same instant reads as
    // 00:01 on April 19, a date the plain types must still be able to hold. A missing time means
    // midnight, but null is a TypeError.
    const ZonedDateTimeRow rows[] = {
        {"var t = z.withTimeZone('+02:00'); [t.epochNanoseconds === z.epochNanoseconds, t.hour, t.timeZoneId]",
         "[ true, 13, '+02:00' ]"},
        {"z.withTimeZone(new Temporal.ZonedDateTime(0n, 'UTC')).toString()", "2020-01-01T11:00:00+00:00[UTC]"},
        {"z.withTimeZone()", "Uncaught TypeError: Temporal time zone must be a string"},
        {"z.withTimeZone('Europe/Paris')",
         "Uncaught RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
         "supported)"},
        {"[z.withPlainTime(), z.withPlainTime('13:45'), z.withPlainTime({ hour: 25 })].join('|')",
         "2020-01-01T00:00:00+01:00[+01:00]|2020-01-01T13:45:00+01:00[+01:00]|2020-01-01T23:00:00+01:00[+01:00]"},
        {"z.withPlainTime(null)", "Uncaught TypeError: cannot convert value to a Temporal.PlainTime"},
        {"z.startOfDay().toString()", "2020-01-01T00:00:00+01:00[+01:00]"},
        // The local midnight of the earliest instant east of UTC is earlier still.
        {"new Temporal.ZonedDateTime(-8640000000000000000000n, '+01:00').startOfDay()",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"new Temporal.ZonedDateTime(-8640000000000000000000n, 'UTC').startOfDay().epochNanoseconds",
         "-8640000000000000000000n"},
        {"new Temporal.ZonedDateTime(-8640000000000000000000n, '+01:00').withPlainTime('01:00').epochNanoseconds",
         "-8640000000000000000000n"},
        {"var c = z.withCalendar('ISO8601'); [c !== z, c.equals(z)]", "[ true, true ]"},
        {"z.withCalendar('gregory')", "Uncaught RangeError: unknown Temporal calendar"},
        {"z.withCalendar()", "Uncaught TypeError: calendar must be a string"},
        {"var k = new Temporal.ZonedDateTime(0n, '+05:30'); [k.toInstant().epochNanoseconds,"
         " k.toPlainDate().toString(), k.toPlainTime().toString(), k.toPlainDateTime().toString()]",
         "[ 0n, '1970-01-01', '05:30:00', '1970-01-01T05:30:00' ]"},
        {"var k = new Temporal.ZonedDateTime(-8640000000000000000000n, '-23:59');"
         " [k.toPlainDate().toString(), k.toPlainDateTime().toString()]",
         "[ '-271821-04-19', '-271821-04-19T00:01:00' ]"},
    };
    check_rows(rows);
}

TEST(ZonedDateTime, TimeZoneTransition) {
    // UTC and fixed offsets have no transitions, so a valid direction gives null, but the argument
    // is still checked. A missing argument is a TypeError and an object without a direction a
    // RangeError. In the row that tries several values, a call that fails to throw maps to
    // undefined and makes the whole check false.
    const ZonedDateTimeRow rows[] = {
        {"[z.getTimeZoneTransition('next'), z.getTimeZoneTransition('previous'),"
         " z.getTimeZoneTransition({ direction: 'next' }), z.getTimeZoneTransition({ direction: { toString() {"
         " return 'previous'; } } })]",
         "[ null, null, null, null ]"},
        {"z.getTimeZoneTransition()", "Uncaught TypeError: getTimeZoneTransition requires a direction"},
        {"z.getTimeZoneTransition({})", "Uncaught RangeError: getTimeZoneTransition requires a direction"},
        {"z.getTimeZoneTransition('NEXT')", "Uncaught RangeError: direction must be \"next\" or \"previous\""},
        {"z.getTimeZoneTransition({ direction: 'later' })",
         "Uncaught RangeError: direction must be \"next\" or \"previous\""},
        {"[null, 5, true, () => 'next'].map(v => { try { z.getTimeZoneTransition(v); }"
         " catch (e) { return e instanceof TypeError && e.message; } }).every(m => m ==="
         " 'getTimeZoneTransition direction must be a string or an options object')",
         "true"},
        {"Temporal.ZonedDateTime.prototype.getTimeZoneTransition.call(new Temporal.Instant(0n), 'next')",
         "Uncaught TypeError: receiver is not a Temporal.ZonedDateTime"},
    };
    check_rows(rows);
}

// Calls the methods on a PlainDateTime with an argument whose hour getter sets a flag. The
// receiver check must come first, so the flag stays false and the same TypeError comes from each
// call. The method names are written out by hand, so a new method is covered only once it is added
// to the list.
TEST(ZonedDateTime, ReceiverBeforeArguments) {
    const ZonedDateTimeRow rows[] = {
        {"var touched = false, arg = { get hour() { touched = true; return 1; } };"
         " ['with', 'withPlainTime', 'withTimeZone', 'withCalendar', 'add', 'subtract', 'until', 'since', 'round',"
         " 'equals', 'startOfDay', 'getTimeZoneTransition', 'toInstant', 'toPlainDate', 'toPlainTime',"
         " 'toPlainDateTime'].map(m => { try { Temporal.ZonedDateTime.prototype[m].call("
         "new Temporal.PlainDateTime(2020, 1, 1), arg); } catch (e) { return e instanceof TypeError && e.message; } })"
         ".every(m => m === 'receiver is not a Temporal.ZonedDateTime') && !touched",
         "true"},
    };
    check_rows(rows);
}

}  // namespace
}  // namespace js
