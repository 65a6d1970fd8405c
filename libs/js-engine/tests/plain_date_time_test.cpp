// Temporal.PlainDateTime's computing natives: arithmetic that carries days
// into the date, differences rounded relative to the receiver, rounding to
// a time unit or the day, field replacement, the conversions to the other
// types, the order of the reads scripts can see, and the texts of each
// failure.

#include "temporal/plain_date_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// `spy(target)` is a proxy logging every property read as "get <key>";
// `D(text)` a PlainDateTime.
const std::string k_plain_date_time_prelude =
    "var spy = (t) => new Proxy(t, { get(o, k, r) { console.log('get ' + String(k)); return Reflect.get(o, k, r); } });"
    "var D = (s) => Temporal.PlainDateTime.from(s);";

// One row of a table for check_cases, which turns it into a ScriptCase by putting the shared
// prelude in front of the body. A row is written with two or three values; when the third is left
// out, console is an empty vector.
struct PlainDateTimeCase {
    // Not a complete script: it may use D and spy, which exist only once the prelude has been put
    // in front.
    const char* body;
    // The printed form of the last value, or the "Uncaught" line if the script throws. Strings
    // appear without quotes at the top level but with them inside an array.
    const char* expected;
    // The lines the script logs, in order. With spy these are the property reads, so the list pins
    // both which keys are read and when.
    std::vector<std::string> console;
};

// Runs a table of rows through check_script_cases after completing their scripts. The work is
// split into two passes because the rows refer to text that is built here.
void check_cases(std::span<const PlainDateTimeCase> cases) {
    // Owns the joined scripts. The rows below receive plain pointers into these strings, so this
    // vector has to stay alive and unchanged until check_script_cases has returned.
    std::vector<std::string> sources;
    for (const PlainDateTimeCase& c : cases) sources.push_back(k_plain_date_time_prelude + c.body);
    std::vector<ScriptCase> rows;
    // Starts only after sources is complete: a pointer taken while that vector was still growing
    // would not be guaranteed to survive a reallocation. The shared index keeps each script with
    // its own expectation, since sources was filled in the order of cases.
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows.push_back(ScriptCase{sources[i].c_str(), cases[i].expected, cases[i].console});
    check_script_cases(rows);
}

// The reads made when a field bag is converted to a date-time: calendar first, then the ten fields
// in alphabetical order. Absent properties are logged too, because the proxy sees the read and not
// the presence of the key; a bag with just year, month and day still yields all eleven lines.
// Calendar has to stay at the front, as the row for with() skips the first entry by position.
const std::vector<std::string> k_bag_reads = {"get calendar", "get day",   "get hour",       "get microsecond",
                                              "get millisecond", "get minute", "get month", "get monthCode",
                                              "get nanosecond",  "get second", "get year"};

// Builds the expected log of a call that converts a field bag and then reads further properties,
// such as the settings of until.
std::vector<std::string> bag_reads_then(std::initializer_list<std::string> more) {
    // A copy, so that the shared list stays as it is for other rows.
    std::vector<std::string> lines = k_bag_reads;
    lines.insert(lines.end(), more);
    return lines;
}

TEST(PlainDateTime, MembersInOrderWithTheirLengths) {
    // The filter drops the static properties that are not functions, such as prototype, and leaves
    // from and compare. slice(23) skips the first twenty-three prototype names, so a member
    // inserted before add shifts the window and breaks the row. The digit after each name is its
    // length: withPlainTime has 0 because the time may be left out, withCalendar has 1.
    const PlainDateTimeCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.PlainDateTime)"
         ".filter((k) => typeof Temporal.PlainDateTime[k] === 'function')"
         ".map((k) => k + Temporal.PlainDateTime[k].length).join()",
         "from1,compare2"},
        {"var p = Temporal.PlainDateTime.prototype; Object.getOwnPropertyNames(p).slice(23)"
         ".map((k) => k + p[k].length).join()",
         "add1,subtract1,until1,since1,round1,with1,withPlainTime0,withCalendar1,equals1,toString0,toJSON0,"
         "toLocaleString0,valueOf0,toPlainDate0,toPlainTime0,toZonedDateTime1"},
    };
    check_cases(cases);
}

// The time of day and the time part of the duration are summed, and whole days go over into the
// date. 23:00 plus 25 hours is 48:00, which is two days and midnight, so 2020-01-01 becomes
// 2020-01-03. Subtraction borrows in the same way: one nanosecond before midnight is the last one
// of the previous day.
TEST(PlainDateTime, AddAndSubtractCarryIntoTheDate) {
    // The order shows when the month clamps: January 31 plus one month is February 29, and only
    // then do the 12 hours added to 12:00 carry into March 1. Two weeks, a day and 13 hours from
    // 12:00 make 15 days and 25:00, hence January 17 at 01:00, and the subtraction returns to the
    // start. 2^53 − 1 seconds are about 9 × 10^24 nanoseconds, too many for 64 bits; the row
    // expects a clean range error and not a wrapped result.
    const PlainDateTimeCase cases[] = {
        {"D('2020-01-01T23:00').add('PT25H').toString()", "2020-01-03T00:00:00"},
        {"D('2020-01-01T00:00').subtract({ nanoseconds: 1 }).toString()", "2019-12-31T23:59:59.999999999"},
        {"D('2020-01-31T12:00').add({ months: 1 }).toString()", "2020-02-29T12:00:00"},
        {"D('2020-03-31T12:00').subtract({ months: 1 }).toString()", "2020-02-29T12:00:00"},
        {"D('2020-01-31T12:00').add({ months: 1 }, { overflow: 'reject' })",
         "Uncaught RangeError: Temporal.PlainDateTime arithmetic is outside the representable range"},
        // Years and months first, then the days and the carried time.
        {"D('2020-01-31T12:00').add({ months: 1, hours: 12 }).toString()", "2020-03-01T00:00:00"},
        {"D('2020-01-31T12:00').add({ months: 1, days: 1 }).toString()", "2020-03-01T12:00:00"},
        {"D('2020-01-01T12:00').add({ weeks: 2, days: 1, hours: 13 }).toString()", "2020-01-17T01:00:00"},
        {"D('2020-01-17T01:00').subtract({ weeks: 2, days: 1, hours: 13 }).toString()", "2020-01-01T12:00:00"},
        {"D('2020-01-01T00:00').subtract('-P1DT1S').toString()", "2020-01-02T00:00:01"},
        // Exact in 128 bits: 2^53 − 1 nanoseconds are 104 days and a rest.
        {"D('2020-01-01T00:00').add({ nanoseconds: 9007199254740991 }).toString()", "2020-04-14T05:59:59.254740991"},
        {"D('2020-01-01T00:00').add({ seconds: 9007199254740991 })",
         "Uncaught RangeError: Temporal.PlainDateTime arithmetic is outside the representable range"},
        {"D('+275760-09-13T23:59:59.999999999').add({ nanoseconds: 1 })",
         "Uncaught RangeError: Temporal.PlainDateTime arithmetic is outside the representable range"},
        // A date that is still representable at noon, at a time that is not.
        {"D('-271821-04-19T00:00:00.000000001').subtract({ nanoseconds: 1 })",
         "Uncaught RangeError: date-time is outside the representable Temporal range"},
        {"D('+275760-09-12T23:59').add({ days: 1 }).toString()", "+275760-09-13T23:59:00"},
        {"D('2020-01-01T00:00').add({ hours: 1 }, 5)", "Uncaught TypeError: options must be an object or undefined"},
        // The duration is converted before the options are read.
        {"D('2020-01-01T00:00').add({}, spy({ overflow: 'bogus' }))",
         "Uncaught TypeError: duration-like object has no recognized properties"},
        {"D('2020-01-01T00:00').add({ days: 1 }, spy({ overflow: 'bogus' }))",
         "Uncaught RangeError: invalid overflow option", {"get overflow"}},
        {"Temporal.PlainDateTime.prototype.add.call(Temporal.PlainTime.from('10:00'), { hours: 1 })",
         "Uncaught TypeError: receiver is not a Temporal.PlainDateTime"},
    };
    check_cases(cases);
}

// Days and time must share one sign. From January 31 at 12:00 to March 1 at 00:00 the last day is
// twelve hours short, so only 29 full days and 12 hours fit; ending at 12:00 completes the day and
// gives P1M1D. Without largestUnit the result is counted in days, 'hour' folds them into PT60H,
// and a smallestUnit of 'month' raises the largest unit with it instead of failing.
TEST(PlainDateTime, UntilAndSince) {
    // since negates the difference, so its directed rounding modes have to be swapped beforehand:
    // -2.5 days with 'floor' must give -P3D, which means rounding the positive 2.5 up. Three days
    // with an increment of 2 lie halfway between 2 and 4, and halfExpand takes 4. An increment of
    // 60 seconds is refused because it must stay below the 60 that make a minute. The bag with a
    // bogus overflow passes, since until has no such option and the log shows no read of it.
    const PlainDateTimeCase cases[] = {
        {"D('2020-01-01T00:00').until('2020-01-03T12:00').toString()", "P2DT12H"},
        {"D('2020-01-01T00:00').until('2020-01-03T12:00', { largestUnit: 'hour' }).toString()", "PT60H"},
        {"D('2020-01-01T00:00').since('2020-01-03T12:00').toString()", "-P2DT12H"},
        {"D('2020-01-03T12:00').since('2020-01-01T00:00', { largestUnit: 'hours' }).toString()", "PT60H"},
        {"[D('2020-01-01T00:00').until('2020-01-01T00:00'), D('2020-01-01T00:00').since('2020-01-01')]"
         ".map(String).join()",
         "PT0S,PT0S"},
        // January 31 plus a month passes February 29: no whole month.
        {"D('2020-01-31T12:00').until('2020-03-01T00:00', { largestUnit: 'month' }).toString()", "P29DT12H"},
        {"D('2020-01-31T12:00').until('2020-03-01T12:00', { largestUnit: 'month' }).toString()", "P1M1D"},
        {"D('2020-01-01T00:00').until('2020-01-20T06:00', { largestUnit: 'week' }).toString()", "P2W5DT6H"},
        {"D('2019-01-01T00:00').until('2020-03-01T00:00', { largestUnit: 'year' }).toString()", "P1Y2M"},
        // Rounding relative to the receiver.
        {"D('2020-01-01T00:00').until('2020-01-03T12:00', { smallestUnit: 'day' }).toString()", "P2D"},
        {"D('2020-01-01T00:00').until('2020-01-03T12:00', { smallestUnit: 'day', roundingMode: 'halfExpand' })"
         ".toString()",
         "P3D"},
        {"D('2020-01-01T00:00').until('2020-01-04T00:00', { smallestUnit: 'day', roundingIncrement: 2,"
         " roundingMode: 'halfExpand' }).toString()",
         "P4D"},
        {"D('2020-01-01T00:00').until('2020-02-20T00:00', { smallestUnit: 'month', roundingMode: 'halfExpand' })"
         ".toString()",
         "P2M"},
        {"D('2020-01-01T00:00').until('2020-01-01T10:29:31', { smallestUnit: 'minute', roundingMode: 'halfExpand' })"
         ".toString()",
         "PT10H30M"},
        // since mirrors the mode.
        {"D('2020-01-03T12:00').since('2020-01-01T00:00', { smallestUnit: 'day', roundingMode: 'floor' })"
         ".toString()",
         "P2D"},
        {"D('2020-01-01T00:00').since('2020-01-03T12:00', { smallestUnit: 'day', roundingMode: 'floor' })"
         ".toString()",
         "-P3D"},
        {"D('-271821-04-20T00:00').until('+275760-09-13T00:00').toString()", "P200000000D"},
        {"D('2020-01-01T00:00').until(new Temporal.PlainDate(2020, 1, 2)).toString()", "P1D"},
        {"D('2020-01-01T00:00').until('2020-01-02', { largestUnit: 'hour', smallestUnit: 'day' })",
         "Uncaught RangeError: largestUnit cannot be smaller than smallestUnit"},
        {"D('2020-01-01T00:00').until('2020-01-02', { smallestUnit: 'second', roundingIncrement: 60 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"D('2020-01-01T00:00').until('2020-01-02', { largestUnit: 'fortnight' })",
         "Uncaught RangeError: invalid Temporal unit"},
        // The other date-time is converted without a range check; the
        // difference refuses it.
        {"D('2020-01-01T00:00').until('-271821-04-19T00:00')",
         "Uncaught RangeError: Temporal.PlainDateTime difference is out of range"},
        {"D('2020-01-01T00:00').since({ year: 300000, month: 1, day: 1 })",
         "Uncaught RangeError: Temporal.PlainDateTime difference is out of range"},
        // The other is converted first, without the options; then the four
        // settings are read in their order.
        {"D('2020-01-01T00:00')"
         ".until(spy({ year: 2020, month: 1, day: 2 }), spy({ overflow: 'bogus' })).toString()",
         "P1D",
         bag_reads_then({"get largestUnit", "get roundingIncrement", "get roundingMode", "get smallestUnit"})},
        {"D('2020-01-01T00:00').until('2020-13-01', spy({}))",
         "Uncaught RangeError: invalid ISO 8601 date-time string"},
        {"D('2020-01-01T00:00').until('2020-01-02', 5)", "Uncaught TypeError: options must be an object or undefined"},
    };
    check_cases(cases);
}

// Rounds the time of day, half up unless a mode is given, and carries a full day into the date.
// 12:00 is exactly half a day and goes to the next midnight, one nanosecond less falls back to the
// same one. On 2020-12-31, 23:59:59.5 becomes 24:00:00 and therefore 2021-01-01.
TEST(PlainDateTime, Round) {
    // A plain string stands for smallestUnit. 'month' and 'weeks' are known units that do not fit
    // here, while 'auto' is no valid value at all, hence the different texts. An hour increment
    // must divide 24, so 5 fails, and a day allows just 1. The last row shows that the three
    // settings are read before the unit is refused. A result equal to the receiver is still a new
    // object, and rounding up past the last day is a range error.
    const PlainDateTimeCase cases[] = {
        {"D('2020-01-01T12:00').round('day').toString()", "2020-01-02T00:00:00"},
        {"D('2020-01-01T11:59:59.999999999').round('day').toString()", "2020-01-01T00:00:00"},
        {"D('2020-12-31T23:59:59.5').round('second').toString()", "2021-01-01T00:00:00"},
        {"D('2020-01-01T12:34:56').round({ smallestUnit: 'minute', roundingIncrement: 20, roundingMode: 'floor' })"
         ".toString()",
         "2020-01-01T12:20:00"},
        {"D('2020-01-01T12:00').round({ smallestUnit: 'day', roundingIncrement: 2 })",
         "Uncaught RangeError: a day rounding increment must be 1"},
        {"D('2020-01-01T12:00').round('month')", "Uncaught RangeError: smallestUnit must be a time unit or day"},
        {"D('2020-01-01T12:00').round('weeks')", "Uncaught RangeError: smallestUnit must be a time unit or day"},
        {"D('2020-01-01T12:00').round({ smallestUnit: 'hour', roundingIncrement: 5 })",
         "Uncaught RangeError: roundingIncrement must evenly divide the unit maximum"},
        {"D('2020-01-01T12:00').round('auto')", "Uncaught RangeError: invalid smallestUnit"},
        {"D('2020-01-01T12:00').round()", "Uncaught TypeError: round() requires a smallestUnit or options"},
        {"D('2020-01-01T12:00').round({})", "Uncaught RangeError: round() requires a smallestUnit"},
        {"D('2020-01-01T12:00').round(true)",
         "Uncaught TypeError: round() argument must be a string or an options object"},
        {"var d = D('2020-01-01T12:00:00.000000001'); var r = d.round('nanosecond'); [r !== d, r.equals(d)]",
         "[ true, true ]"},
        {"D('+275760-09-13T23:59:59.9').round('second')",
         "Uncaught RangeError: date-time is outside the representable Temporal range"},
        {"D('2020-01-01T12:00').round(spy({ smallestUnit: 'year' }))",
         "Uncaught RangeError: smallestUnit must be a time unit or day",
         {"get roundingIncrement", "get roundingMode", "get smallestUnit"}},
    };
    check_cases(cases);
}

// Date and time fields are merged with those of the receiver and then clamped separately. Hour 24
// becomes 23 on the same day and does not carry into the next one. Fields left out keep their
// value: nanosecond 9 on a time with .5 seconds gives .500000009, because the 500 milliseconds
// remain.
TEST(PlainDateTime, WithReplacesTheGivenFields) {
    // A year of 1e10 is accepted as a field and fails only at the range check of the finished
    // date-time. A timeZone of null is refused like a real zone, so null does not count as absent.
    // When month and monthCode disagree and overflow is also invalid, the overflow error wins.
    const PlainDateTimeCase cases[] = {
        {"D('2020-01-31T12:00').with({ monthCode: 'M02' }).toString()", "2020-02-29T12:00:00"},
        {"D('2020-02-29T12:00').with({ year: 2021 }).toString()", "2021-02-28T12:00:00"},
        {"D('2020-02-29T12:00').with({ year: 2021 }, { overflow: 'reject' })", "Uncaught RangeError: invalid ISO date"},
        {"D('2020-02-29T12:00').with({ hour: 24 }).toString()", "2020-02-29T23:00:00"},
        {"D('2020-02-29T12:00').with({ hour: 24 }, { overflow: 'reject' })", "Uncaught RangeError: invalid time"},
        // The date is regulated before the time.
        {"D('2020-02-29T12:00').with({ day: 30, hour: 24 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"D('2020-02-29T12:00:00.5').with({ month: 3, minute: 7, nanosecond: 9 }).toString()",
         "2020-03-29T12:07:00.500000009"},
        {"D('2020-01-01T12:00').with({ year: 1e10 })",
         "Uncaught RangeError: date-time is outside the representable Temporal range"},
        {"D('2020-01-01T12:00').with({})", "Uncaught TypeError: with() requires at least one recognized field"},
        {"D('2020-01-01T12:00').with({ month: 3, monthCode: 'M04' })",
         "Uncaught RangeError: month does not match monthCode"},
        // The overflow option is read before month and monthCode meet.
        {"D('2020-01-01T12:00').with({ month: 3, monthCode: 'M04' }, { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"D('2020-01-01T12:00').with({ month: 0 })", "Uncaught RangeError: Temporal field must be a positive integer"},
        {"D('2020-01-01T12:00').with(new Temporal.PlainDate(2020, 1, 1))",
         "Uncaught TypeError: with() does not accept a Temporal object"},
        {"D('2020-01-01T12:00').with({ day: 1, calendar: 'iso8601' })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"D('2020-01-01T12:00').with({ day: 1, timeZone: null })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"D('2020-01-01T12:00').with(null)", "Uncaught TypeError: with() requires an object"},
        {"D('2020-01-01T12:00').with(spy({ day: 2 }), spy({})).toString()", "2020-01-02T12:00:00",
         [] {
             // These two are read ahead of the fields because their presence alone makes with()
             // throw.
             std::vector<std::string> lines = {"get calendar", "get timeZone"};
             // Starts at the second entry: calendar has already been read above and is not read
             // again with the fields.
             lines.insert(lines.end(), k_bag_reads.begin() + 1, k_bag_reads.end());
             // The options come last, after the whole bag.
             lines.push_back("get overflow");
             return lines;
         }()},
    };
    check_cases(cases);
}

// withPlainTime replaces the whole time and does not merge: { hour: 25 } is clamped to 23 and the
// receiver's 34 minutes are gone. No argument means midnight, and a PlainDateTime lends its time
// but not its date.
TEST(PlainDateTime, WithPlainTimeAndWithCalendar) {
    // withCalendar takes a calendar name and nothing else. A date string with a calendar
    // annotation is treated as an unknown name, and an object is refused without calling its
    // toString. Leaving the argument out is a TypeError, not a default calendar.
    const PlainDateTimeCase cases[] = {
        {"D('2020-01-01T12:34').withPlainTime().toString()", "2020-01-01T00:00:00"},
        {"D('2020-01-01T12:34').withPlainTime('10:30').toString()", "2020-01-01T10:30:00"},
        {"D('2020-01-01T12:34').withPlainTime({ hour: 25 }).toString()", "2020-01-01T23:00:00"},
        {"D('2020-01-01T12:34').withPlainTime(new Temporal.PlainDateTime(1999, 9, 9, 5)).toString()",
         "2020-01-01T05:00:00"},
        {"D('2020-01-01T12:34').withPlainTime(5)", "Uncaught TypeError: cannot convert value to a Temporal.PlainTime"},
        {"var d = D('2020-01-01T12:34'); var c = d.withCalendar('ISO8601'); [c !== d, c.toString()]",
         "[ true, '2020-01-01T12:34:00' ]"},
        {"D('2020-01-01T12:34').withCalendar('iso8601').calendarId", "iso8601"},
        {"D('2020-01-01T12:34').withCalendar('gregory')", "Uncaught RangeError: unknown Temporal calendar"},
        {"D('2020-01-01T12:34').withCalendar('2020-01-01[u-ca=iso8601]')",
         "Uncaught RangeError: unknown Temporal calendar"},
        {"D('2020-01-01T12:34').withCalendar()", "Uncaught TypeError: calendar must be a string"},
        {"D('2020-01-01T12:34').withCalendar({ toString() { return 'iso8601'; } })",
         "Uncaught TypeError: calendar must be a string"},
    };
    check_cases(cases);
}

// Comparison goes down to the nanosecond, and a PlainDate counts as midnight of its day: it equals
// 00:00, while a single nanosecond more already compares as 1.
TEST(PlainDateTime, CompareAndEquals) {
    // When the first argument of compare fails, the spied second one is not converted, so the row
    // expects no reads. A PlainTime is not rejected by its type: it is read as a field bag, and
    // the error names day, the first required field it lacks.
    const PlainDateTimeCase cases[] = {
        {"[Temporal.PlainDateTime.compare('-000001-12-31T23:59', '2020-01-01'),"
         " Temporal.PlainDateTime.compare('2020-01-01T00:00:00.000000001', '2020-01-01'),"
         " Temporal.PlainDateTime.compare(new Temporal.PlainDate(2020, 1, 1), '2020-01-01T00:00')]",
         "[ -1, 1, 0 ]"},
        {"Temporal.PlainDateTime.compare('bogus', spy({ year: 2020, month: 1, day: 1 }))",
         "Uncaught RangeError: invalid ISO 8601 date-time string"},
        {"[D('2020-01-01T12:00').equals('2020-01-01T12:00'), D('2020-01-01T12:00').equals('2020-01-01T12:00:00.001'),"
         " D('2020-01-01T00:00').equals(new Temporal.PlainDate(2020, 1, 1))]",
         "[ true, false, true ]"},
        {"D('2020-01-01T00:00').equals(Temporal.PlainTime.from('00:00'))",
         "Uncaught TypeError: missing required Temporal field: day"},
    };
    check_cases(cases);
}

// The date-time is taken as local time in the zone, so the offset is subtracted to reach the
// instant. Midnight on 2020-01-01 at +01:00 is 1577836800 − 3600 = 1577833200 seconds, and at
// -05:30 it is 19800 seconds later than UTC midnight, 1577856600.
TEST(PlainDateTime, ConversionsToTheOtherTypes) {
    // The limits apply to the instant. 12:00 on the last day at +12:00 is midnight in UTC and just
    // fits; one nanosecond more does not. At the other end, 23:00 on April 19 fits at -01:00,
    // where it is midnight of April 20 in UTC, but not in UTC itself. disambiguation is validated
    // even for UTC, where a local time is never ambiguous. A string such as '2020-01-01T00:00Z'
    // serves as a zone argument and gives UTC.
    const PlainDateTimeCase cases[] = {
        {"var d = D('2020-01-02T03:04:05.006'); [d.toPlainDate().toString(), d.toPlainTime().toString()]",
         "[ '2020-01-02', '03:04:05.006' ]"},
        {"D('2020-01-01T00:00').toZonedDateTime('+01:00').toString()", "2020-01-01T00:00:00+01:00[+01:00]"},
        // The same instant as the one constructed from its epoch
        // nanoseconds.
        {"D('2020-01-01T00:00').toZonedDateTime('+01:00').toString() ==="
         " new Temporal.ZonedDateTime(1577833200000000000n, '+01:00').toString()",
         "true"},
        {"D('2020-01-01T00:00').toZonedDateTime('-05:30').toString() ==="
         " new Temporal.ZonedDateTime(1577856600000000000n, '-05:30').toString()",
         "true"},
        {"D('2020-01-01T00:00').toZonedDateTime('UTC', { disambiguation: 'reject' }).toString()",
         "2020-01-01T00:00:00+00:00[UTC]"},
        {"D('2020-01-01T00:00').toZonedDateTime('2020-01-01T00:00Z').toString()", "2020-01-01T00:00:00+00:00[UTC]"},
        {"D('2020-01-01T00:00').toZonedDateTime('UTC', { disambiguation: 'bogus' })",
         "Uncaught RangeError: invalid disambiguation option"},
        {"D('2020-01-01T00:00').toZonedDateTime('UTC', 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        {"D('2020-01-01T00:00').toZonedDateTime()", "Uncaught TypeError: Temporal time zone must be a string"},
        // Both ends of the instant range are included.
        {"D('+275760-09-13T12:00').toZonedDateTime('+12:00').toString()", "+275760-09-13T12:00:00+12:00[+12:00]"},
        {"D('+275760-09-13T12:00:00.000000001').toZonedDateTime('+12:00')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"D('-271821-04-19T23:00').toZonedDateTime('-01:00').toString()", "-271821-04-19T23:00:00-01:00[-01:00]"},
        {"D('-271821-04-19T23:00').toZonedDateTime('UTC')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"Temporal.PlainDateTime.prototype.toPlainDate.call(new Temporal.PlainDate(2020, 1, 1))",
         "Uncaught TypeError: receiver is not a Temporal.PlainDateTime"},
    };
    check_cases(cases);
}

}  // namespace
}  // namespace js
