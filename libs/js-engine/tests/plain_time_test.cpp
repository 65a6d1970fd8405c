// Temporal.PlainTime's computing natives: wrap-around arithmetic,
// differences that never wrap, rounding, field replacement, comparison,
// the order of the reads scripts can see, and the texts of each failure.

#include "temporal/plain_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// `spy(target)` is a proxy logging every property read as "get <key>";
// `T(text)` a PlainTime.
const std::string k_plain_time_prelude =
    "var spy = (t) => new Proxy(t, { get(o, k, r) { console.log('get ' + String(k)); return Reflect.get(o, k, r); } });"
    "var T = (s) => Temporal.PlainTime.from(s);";

// A row for scripts that use the spy and T helpers; the body is appended to the prelude and is not
// a whole program by itself.
struct SpyCase {
    const char* body;
    const char* expected;
    // Lines the script must log, in order. A row that leaves this out passes an empty list, so a
    // spy in such a row states that none of its properties is read.
    std::vector<std::string> console;
};

// Turns each spy row into a ScriptCase with the prelude in front. The declarations come from var
// statements, so a body may follow them directly and its last expression gives the row's result.
void check_spy_cases(std::span<const SpyCase> cases) {
    // Owns the joined texts. The rows below hold bare pointers into these strings, so this vector
    // has to outlive the check.
    std::vector<std::string> sources;
    // All the texts are built before the first pointer is taken. A push_back that reallocates
    // moves the strings, and a c_str() pointer taken earlier could then dangle.
    for (const SpyCase& c : cases) sources.push_back(k_plain_time_prelude + c.body);
    std::vector<ScriptCase> rows;
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows.push_back(ScriptCase{sources[i].c_str(), cases[i].expected, cases[i].console});
    // Checked before the function returns, while the strings behind the source pointers still
    // exist.
    check_script_cases(rows);
}

// The filter on functions drops length, name and prototype, leaving the static methods. The slice
// skips seven names of the prototype, so a new member ahead of add shifts the whole second text.
// Here too the second, optional argument is not counted: until and since have length 1 although
// they accept options.
TEST(PlainTime, MembersInOrderWithTheirLengths) {
    const SpyCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.PlainTime).filter((k) => typeof Temporal.PlainTime[k] === 'function')"
         ".map((k) => k + Temporal.PlainTime[k].length).join()",
         "from1,compare2"},
        {"var p = Temporal.PlainTime.prototype; Object.getOwnPropertyNames(p).slice(7)"
         ".map((k) => k + p[k].length).join()",
         "add1,subtract1,until1,since1,round1,with1,equals1,toString0,toJSON0,toLocaleString0,valueOf0"},
    };
    check_spy_cases(cases);
}

// The sum is reduced to one day, so 25 hours from midnight gives 01:00 and one nanosecond before
// midnight gives the last nanosecond of the day. Subtracting a negative duration adds it: 00:00
// minus -PT25H is also 01:00. Years, weeks and days are accepted and dropped, while the time
// fields beside them still count, as in the row that takes off a year and an hour and lands on
// 11:00.
TEST(PlainTime, AddAndSubtractWrapAroundMidnight) {
    // The two large rows can be checked by hand. 9007199254740991 seconds leave 27391 after whole
    // days of 86400, which is 07:36:31; in nanoseconds that sum is about 9.0e24, more than a
    // 64-bit integer holds. The same count of nanoseconds is 9007199.254740991 seconds, or 104
    // days and 21599.254740991 seconds, which is 05:59:59.254740991. Adding zero hours still
    // returns a new object, and a fraction such as 1.5 hours is refused, not truncated.
    const SpyCase cases[] = {
        {"T('00:00').add({ hours: 25 }).toString()", "01:00:00"},
        {"T('00:00').subtract({ nanoseconds: 1 }).toString()", "23:59:59.999999999"},
        {"T('00:30').add('-PT1H').toString()", "23:30:00"},
        {"T('00:00').subtract('-PT25H').toString()", "01:00:00"},
        {"T('23:59:59.999999999').add({ nanoseconds: 1 }).toString()", "00:00:00"},
        // Date fields never fail and never move the time.
        {"[T('12:00').add({ days: 1 }), T('12:00').add({ weeks: 1 }), T('12:00').subtract({ years: 1, hours: 1 })]"
         ".map(String).join()",
         "12:00:00,12:00:00,11:00:00"},
        // Exact in 128 bits: 2^53 − 1 seconds and nanoseconds, far past any
        // double's nanosecond precision.
        {"T('00:00').add({ seconds: 9007199254740991 }).toString()", "07:36:31"},
        {"T('00:00').add({ nanoseconds: 9007199254740991 }).toString()", "05:59:59.254740991"},
        {"var t = T('10:00'); var u = t.add({ hours: 0 }); [u !== t, u.toString()]", "[ true, '10:00:00' ]"},
        {"T('10:00').add()", "Uncaught TypeError: cannot convert value to a Temporal.Duration"},
        {"T('10:00').add({})", "Uncaught TypeError: duration-like object has no recognized properties"},
        {"T('10:00').subtract(T('01:00'))", "Uncaught TypeError: expected a Temporal.Duration"},
        {"T('10:00').add({ hours: 1.5 })", "Uncaught RangeError: Temporal.Duration field must be an integer"},
        {"Temporal.PlainTime.prototype.add.call(new Temporal.PlainDate(2020, 1, 1), { hours: 1 })",
         "Uncaught TypeError: receiver is not a Temporal.PlainTime"},
        // The receiver is checked before the argument is looked at.
        {"Temporal.PlainTime.prototype.subtract.call({}, spy({ hours: 1 }))",
         "Uncaught TypeError: receiver is not a Temporal.PlainTime"},
    };
    check_spy_cases(cases);
}

// The result is a signed distance within one day: until takes the receiver from the argument,
// since does the reverse. From 23:00 until 01:00 is therefore minus 22 hours and not plus two. The
// argument may be a string, a bag or a PlainDateTime, of which the time part counts; an
// out-of-range bag field is cut to its limit, so minute 90 becomes 59, whereas the string '25:00'
// is refused.
TEST(PlainTime, UntilAndSinceNeverWrap) {
    // A largestUnit folds the bigger units into it: 12:34 is 754 minutes, and 754 minutes and 56
    // seconds are 45296 seconds. Rounding truncates unless a mode is given, so 2:29:31 becomes
    // 2:29, and with an increment of 15 it becomes 2:15. An increment has to divide the next unit
    // and stay below it: 7 does not divide 60, and 24 hours equals the maximum. The negative floor
    // row shows the sign counting, since -2:29:31 goes down to -2:30. The 'overflow' setting in
    // the spy row is not read.
    const SpyCase cases[] = {
        {"T('23:00').until('01:00').toString()", "-PT22H"},
        {"T('01:00').since('23:00').toString()", "-PT22H"},
        {"T('01:00').until('23:00').toString()", "PT22H"},
        {"[T('12:00').until('12:00'), T('12:00').since('12:00')].map(String).join()", "PT0S,PT0S"},
        {"T('00:00').until('12:34:56.789').toString()", "PT12H34M56.789S"},
        {"T('00:00').until('12:34:56.789', { largestUnit: 'minutes' }).toString()", "PT754M56.789S"},
        {"T('00:00').until('12:34:56.789', { largestUnit: 'second' }).toString()", "PT45296.789S"},
        {"T('08:00').until('10:29:31', { smallestUnit: 'minute' }).toString()", "PT2H29M"},
        {"T('08:00').until('10:29:31', { smallestUnit: 'minute', roundingMode: 'halfExpand' }).toString()",
         "PT2H30M"},
        {"T('08:00').until('10:29:31', { smallestUnit: 'minute', roundingIncrement: 15 }).toString()", "PT2H15M"},
        // since mirrors the mode: floor of +2:29:31 stays 2:29, ceil
        // reaches 2:30.
        {"[T('10:29:31').since('08:00', { smallestUnit: 'minute', roundingMode: 'floor' }),"
         " T('10:29:31').since('08:00', { smallestUnit: 'minute', roundingMode: 'ceil' }),"
         " T('08:00').since('10:29:31', { smallestUnit: 'minute', roundingMode: 'floor' })].map(String).join()",
         "PT2H29M,PT2H30M,-PT2H30M"},
        {"T('00:00').until({ hour: 1, minute: 90 }).toString()", "PT1H59M"},
        {"T('00:00').until(new Temporal.PlainDateTime(2020, 1, 1, 5)).toString()", "PT5H"},
        {"T('00:00').until('01:00', { largestUnit: 'day' })",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"T('00:00').until('01:00', { smallestUnit: 'minute', roundingIncrement: 7 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"T('00:00').since('01:00', { smallestUnit: 'hour', roundingIncrement: 24 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"T('00:00').until('01:00', { largestUnit: 'second', smallestUnit: 'hour' })",
         "Uncaught RangeError: largestUnit cannot be smaller than smallestUnit"},
        {"T('00:00').until('01:00', 5)", "Uncaught TypeError: options must be an object or undefined"},
        {"T('00:00').until('25:00')", "Uncaught RangeError: invalid ISO 8601 time string"},
        {"T('00:00').until({})", "Uncaught TypeError: time-like object has no recognized properties"},
        // The other time is converted first and without the options; then
        // the four settings are read in their order.
        {"T('00:00').until(spy({ hour: 1 }), spy({ overflow: 'bogus' })).toString()", "PT1H",
         {"get hour", "get microsecond", "get millisecond", "get minute", "get nanosecond", "get second",
          "get largestUnit", "get roundingIncrement", "get roundingMode", "get smallestUnit"}},
        {"T('00:00').since('bogus', spy({}))", "Uncaught RangeError: invalid ISO 8601 time string"},
        {"Temporal.PlainTime.prototype.until.call(new Temporal.PlainDateTime(2020, 1, 1), spy({ hour: 1 }))",
         "Uncaught TypeError: receiver is not a Temporal.PlainTime"},
    };
    check_spy_cases(cases);
}

// The argument is either a unit name or an options object, and the failures tell the cases apart:
// no argument is a TypeError, an object without a unit a RangeError. Plural names are accepted,
// but the spelling is case-sensitive, so 'Hour' is unknown. 'day' is a known unit that this method
// does not allow and gets its own message. The order of the reads decides which error wins: an
// increment of 0 fails before the mode or the unit is read.
TEST(PlainTime, Round) {
    // With no mode given, a half rounds up, so 12:30 goes to 13:00. Increments count from
    // midnight: 12:37:30 lies exactly between 12:30 and 12:45, the 50th and 51st quarter hours,
    // and halfEven takes the even one. Rounding 13:00 up to a multiple of 12 hours reaches 24:00,
    // which wraps to midnight. The increment 60 for minutes is refused because it must be smaller
    // than the unit's maximum as well as divide it.
    const SpyCase cases[] = {
        {"T('12:30').round('hour').toString()", "13:00:00"},
        {"T('12:30').round({ smallestUnit: 'hour', roundingMode: 'floor' }).toString()", "12:00:00"},
        // Rounding up past the end of the day gives midnight.
        {"T('23:59:59.6').round('second').toString()", "00:00:00"},
        {"T('12:34:56').round({ smallestUnit: 'minutes', roundingIncrement: 15 }).toString()", "12:30:00"},
        {"T('12:37:30').round({ smallestUnit: 'minute', roundingIncrement: 15, roundingMode: 'halfEven' })"
         ".toString()",
         "12:30:00"},
        {"T('12:34:56.123456789').round('microsecond').toString()", "12:34:56.123457"},
        {"T('13:00').round({ smallestUnit: 'hour', roundingIncrement: 12, roundingMode: 'ceil' }).toString()",
         "00:00:00"},
        {"T('12:30').round()", "Uncaught TypeError: round() requires a smallestUnit or options"},
        {"T('12:30').round({})", "Uncaught RangeError: round() requires a smallestUnit"},
        {"T('12:30').round(null)", "Uncaught TypeError: round() argument must be a string or an options object"},
        {"T('12:30').round(5)", "Uncaught TypeError: round() argument must be a string or an options object"},
        {"T('12:30').round(function () {})",
         "Uncaught TypeError: round() argument must be a string or an options object"},
        {"T('12:30').round('auto')", "Uncaught RangeError: invalid smallestUnit"},
        {"T('12:30').round('Hour')", "Uncaught RangeError: invalid smallestUnit"},
        {"T('12:30').round('day')", "Uncaught RangeError: smallestUnit must be a time unit"},
        {"T('12:30').round({ smallestUnit: 'minute', roundingIncrement: 7 })",
         "Uncaught RangeError: roundingIncrement must evenly divide the unit maximum"},
        {"T('12:30').round({ smallestUnit: 'minute', roundingIncrement: 60 })",
         "Uncaught RangeError: roundingIncrement must evenly divide the unit maximum"},
        {"T('12:30').round({ smallestUnit: 'hour', roundingIncrement: 0 })",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        {"T('12:30').round({ smallestUnit: 'hour', roundingMode: 'up' })", "Uncaught RangeError: invalid roundingMode"},
        // The increment and the mode are read before the unit, and the unit
        // is looked up only after all three reads.
        {"T('12:30').round(spy({ smallestUnit: 'day' }))", "Uncaught RangeError: smallestUnit must be a time unit",
         {"get roundingIncrement", "get roundingMode", "get smallestUnit"}},
        {"T('12:30').round(spy({ roundingIncrement: 0, smallestUnit: 'hour' }))",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9", {"get roundingIncrement"}},
        {"T('12:30').round({ smallestUnit: { toString() { return 'hour'; } } }).toString()", "13:00:00"},
    };
    check_spy_cases(cases);
}

TEST(PlainTime, WithReplacesTheGivenFields) {
    // The checks run from the outside in: the argument must be an object, not a Temporal one, then
    // without a calendar or time zone, then with at least one known field. A calendar that is
    // present but undefined counts as absent. Plural names such as 'hours' are not fields, so a
    // bag holding nothing else fails like an empty one. A calendar that is set ends the call
    // before timeZone is read.
    const SpyCase cases[] = {
        {"T('12:30').with({ hour: 25 }).toString()", "23:30:00"},
        {"T('12:30').with({ hour: -1 }).toString()", "00:30:00"},
        {"T('12:30').with({ hour: 25 }, { overflow: 'reject' })", "Uncaught RangeError: invalid time"},
        {"T('12:30:15.123').with({ minute: 5, nanosecond: 7 }).toString()", "12:05:15.123000007"},
        {"T('12:30').with({ minute: 5, calendar: undefined }).toString()", "12:05:00"},
        {"T('12:30').with({})", "Uncaught TypeError: with() requires at least one recognized time field"},
        {"T('12:30').with({ hours: 1 })", "Uncaught TypeError: with() requires at least one recognized time field"},
        {"T('12:30').with({ minute: 5, timeZone: 'UTC' })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"T('12:30').with({ calendar: 'iso8601' })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"T('12:30').with(T('01:00'))", "Uncaught TypeError: with() does not accept a Temporal object"},
        {"T('12:30').with(new Temporal.Duration(1))", "Uncaught TypeError: with() does not accept a Temporal object"},
        {"T('12:30').with(function () {})", "Uncaught TypeError: with() requires an object"},
        {"T('12:30').with('13:00')", "Uncaught TypeError: with() requires an object"},
        {"T('12:30').with()", "Uncaught TypeError: with() requires an object"},
        {"T('12:30').with({ minute: Infinity })", "Uncaught RangeError: Temporal value must be a finite integer"},
        {"T('12:30').with({ minute: 5 }, 5)", "Uncaught TypeError: options must be an object or undefined"},
        // calendar, timeZone, the six fields alphabetically, then overflow.
        {"T('12:30').with(spy({ second: 9 }), spy({})).toString()", "12:30:09",
         {"get calendar", "get timeZone", "get hour", "get microsecond", "get millisecond", "get minute",
          "get nanosecond", "get second", "get overflow"}},
        // A field error comes before the options are read.
        {"T('12:30').with(spy({}), spy({ overflow: 'bogus' }))",
         "Uncaught TypeError: with() requires at least one recognized time field",
         {"get calendar", "get timeZone", "get hour", "get microsecond", "get millisecond", "get minute",
          "get nanosecond", "get second"}},
        {"T('12:30').with(spy({ calendar: 'iso8601' }))",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property", {"get calendar"}},
    };
    check_spy_cases(cases);
}

// Both operations convert their arguments as until does and compare down to the nanosecond. A
// PlainDateTime gives up its date: 05:00 in 2020 sorts before 06:00 in 1999. The receiver of
// equals is not converted, so an undefined receiver is a TypeError even with a valid argument.
TEST(PlainTime, CompareAndEquals) {
    // compare gives -1, 0 or 1, and the first pair of calls swaps its arguments to show both
    // signs. A missing second argument is undefined and fails the conversion; it does not count as
    // midnight.
    const SpyCase cases[] = {
        {"[Temporal.PlainTime.compare('12:00', '12:00:00.000000001'),"
         " Temporal.PlainTime.compare('12:00:00.000000001', '12:00'),"
         " Temporal.PlainTime.compare({ hour: 12 }, T('12:00')),"
         " Temporal.PlainTime.compare('23:00', '01:59:59.999')]",
         "[ -1, 1, 0, 1 ]"},
        {"Temporal.PlainTime.compare(new Temporal.PlainDateTime(2020, 1, 1, 5),"
         " new Temporal.PlainDateTime(1999, 1, 1, 6))",
         "-1"},
        // A bad first argument fails before the second is looked at.
        {"Temporal.PlainTime.compare('bogus', spy({ hour: 1 }))", "Uncaught RangeError: invalid ISO 8601 time string"},
        {"Temporal.PlainTime.compare('12:00')", "Uncaught TypeError: cannot convert value to a Temporal.PlainTime"},
        {"[T('12:00').equals('12:00'), T('12:00').equals({ hour: 12, nanosecond: 1 }),"
         " T('05:00').equals(new Temporal.PlainDateTime(2020, 1, 1, 5))]",
         "[ true, false, true ]"},
        {"T('12:00').equals(5)", "Uncaught TypeError: cannot convert value to a Temporal.PlainTime"},
        {"Temporal.PlainTime.prototype.equals.call(undefined, '12:00')",
         "Uncaught TypeError: receiver is not a Temporal.PlainTime"},
    };
    check_spy_cases(cases);
}

}  // namespace
}  // namespace js
