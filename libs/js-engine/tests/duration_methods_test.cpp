// Temporal.Duration's computing members as scripts see them: the getters,
// with, negated, abs, add and subtract, round, total and compare, with and
// without a relativeTo date, and the order in which they read arguments.

#include "temporal/duration_methods.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// getOwnPropertyNames lists string keys in the order they were created, so these texts pin the
// order in which members are installed as well as their names; moving a definition changes the
// output. A function's length leaves out optional parameters: compare reports 2 although it also
// takes options.
TEST(DurationMethods, MembersInDefinitionOrder) {
    // Each case pairs a script with the printed form of its last value. Arrays print like [ 'get
    // blank', 0 ], a top-level string prints without quotes, and an exception prints as "Uncaught"
    // with its type and message, so the wording of messages is pinned too. The third script looks
    // at the descriptor before it touches p[k], because reading an accessor from the prototype
    // would run it with the prototype as receiver, which is not a Duration.
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.Duration).join()", "length,name,prototype,from,compare"},
        {"Temporal.Duration.compare.length", "2"},
        {"var p = Temporal.Duration.prototype; Object.getOwnPropertyNames(p)"
         ".map(k => k + (typeof Object.getOwnPropertyDescriptor(p, k).get === 'function' ? ':get' :"
         " ':' + p[k].length)).join()",
         "constructor:0,years:get,months:get,weeks:get,days:get,hours:get,minutes:get,seconds:get,"
         "milliseconds:get,microseconds:get,nanoseconds:get,sign:get,blank:get,with:1,add:1,subtract:1,"
         "negated:0,abs:0,round:1,total:1,toString:0,toJSON:0,toLocaleString:0,valueOf:0"},
        {"var g = Object.getOwnPropertyDescriptor(Temporal.Duration.prototype, 'blank');"
         " [g.get.name, g.get.length, g.set, g.enumerable, g.configurable]",
         "[ 'get blank', 0, undefined, false, true ]"},
    };
    check_script_cases(cases);
}

// The ten fields hold ten different values, so a getter wired to the wrong field shows in the
// joined text. A single nanosecond is enough for sign 1, and −0 months still counts as blank.
TEST(DurationMethods, GettersSignAndBlank) {
    // The last two cases take a getter out of its descriptor and call it on a foreign receiver. A
    // PlainTime and a plain object with an hours property are both refused, so the getter goes by
    // the kind of receiver and does not look up a property of the same name.
    const ScriptCase cases[] = {
        {"var d = new Temporal.Duration(1, 2, 3, 4, 5, 6, 7, 8, 9, 10); ['years', 'months', 'weeks', 'days',"
         " 'hours', 'minutes', 'seconds', 'milliseconds', 'microseconds', 'nanoseconds', 'sign', 'blank']"
         ".map(k => d[k]).join()",
         "1,2,3,4,5,6,7,8,9,10,1,false"},
        {"[new Temporal.Duration().sign, new Temporal.Duration().blank, new Temporal.Duration(0, 0, 0, 0, -3).sign,"
         " new Temporal.Duration(0, 0, 0, 0, 0, 0, 0, 0, 0, 1).sign, new Temporal.Duration(0, -0).blank]",
         "[ 0, true, -1, 1, true ]"},
        {"Object.getOwnPropertyDescriptor(Temporal.Duration.prototype, 'hours').get"
         ".call(new Temporal.PlainTime(1))",
         "Uncaught TypeError: receiver is not a Temporal.Duration"},
        {"Object.getOwnPropertyDescriptor(Temporal.Duration.prototype, 'sign').get.call({ hours: 1 })",
         "Uncaught TypeError: receiver is not a Temporal.Duration"},
    };
    check_script_cases(cases);
}

// with() lays the given fields over those of the receiver: 1 year 2 months 5 hours with months 0,
// hours −0 and minutes 7 keeps the year, clears two fields and sets one, giving P1YT7M. An
// explicit zero therefore replaces a value, while a bag without a recognized name, such as the
// singular hour, is an error. Validity is judged on the merged record: years: 1 is fine alone but
// fails on a duration of −1 hour, because the signs then differ.
TEST(DurationMethods, NegatedAbsAndWith) {
    // Zero fields are tested with Object.is, since === and the printed duration would not tell −0
    // from 0. In the first logging case the bag defines its keys out of alphabetical order, so the
    // log shows the order of the reads and not that of the properties. In the last case the getter
    // in the bag would throw 1; getting the TypeError instead shows that the receiver is checked
    // before the bag is read.
    const ScriptCase cases[] = {
        // 0 − field: no −0 comes out of a zero duration.
        {"var n = new Temporal.Duration().negated(); [n.sign, Object.is(n.years, 0), Object.is(n.nanoseconds, 0)]",
         "[ 0, true, true ]"},
        {"[new Temporal.Duration(1, 0, 0, 2, 3).negated(), new Temporal.Duration(0, 0, 0, 0, -3, -5).abs(),"
         " new Temporal.Duration(0, 0, 0, 0, 3).abs()].map(String)",
         "[ '-P1Y2DT3H', 'PT3H5M', 'PT3H' ]"},
        {"var n = new Temporal.Duration(0, 0, 0, 0, 2).negated().abs(); Object.is(n.days, 0) && n.hours", "2"},
        {"new Temporal.Duration(1, 2, 0, 0, 5).with({ months: 0, hours: -0, minutes: 7 }).toString()", "P1YT7M"},
        {"new Temporal.Duration().with({})",
         "Uncaught TypeError: with() requires at least one recognized duration field"},
        {"new Temporal.Duration().with({ hour: 1 })",
         "Uncaught TypeError: with() requires at least one recognized duration field"},
        {"new Temporal.Duration().with({ hours: 1.5 })",
         "Uncaught RangeError: Temporal.Duration field must be an integer"},
        {"new Temporal.Duration(0, 0, 0, 0, -1).with({ years: 1 })", "Uncaught RangeError: invalid Temporal.Duration"},
        {"new Temporal.Duration().with(5)", "Uncaught TypeError: with() requires a duration-like object"},
        {"new Temporal.Duration().with(function () {})", "Uncaught TypeError: with() requires a duration-like object"},
        {"new Temporal.Duration().with()", "Uncaught TypeError: with() requires a duration-like object"},
        // Alphabetical reads; the first failing field stops the reading.
        {"var log = []; var bag = {}; ['years', 'days', 'hours', 'weeks', 'seconds'].forEach(k =>"
         " Object.defineProperty(bag, k, { get() { log.push(k); return 1; } }));"
         " new Temporal.Duration().with(bag).toString() + ' ' + log.join()",
         "P1Y1W1DT1H1S days,hours,seconds,weeks,years"},
        {"var log = []; var bag = { get days() { log.push('days'); return 1; },"
         " get hours() { log.push('hours'); throw new Error('stop'); },"
         " get years() { log.push('years'); return 1; } };"
         " try { new Temporal.Duration().with(bag); } catch (e) { log.push(e.message); } log.join()",
         "days,hours,stop"},
        {"Temporal.Duration.prototype.with.call(new Temporal.PlainDate(2020, 1, 1), { get hours() { throw 1; } })",
         "Uncaught TypeError: receiver is not a Temporal.Duration"},
    };
    check_script_cases(cases);
}

// Days count as 24 hours, and the sum is split from the larger of the two operands' largest units.
// 23 h + 2 h therefore stays PT25H, while 1 day + 2 h gives P1DT2H and 90 min less 30 s gives
// PT89M30S with no hour. 1 day − 30 h is −6 h, so the days field goes back to zero. 1 ms − 1 ns is
// 999999 ns, printed as a fraction of a second.
TEST(DurationMethods, AddAndSubtract) {
    // The range is tested at both ends: 2^53 − 1 seconds plus one second reaches 2^53, and the
    // most negative duration less one nanosecond reaches −2^53 seconds. Weeks or years are refused
    // in the receiver and in the argument alike. A relativeTo passed as second argument leaves the
    // sum of plain hours unchanged. Strings, bags and Durations work as operands, while a
    // PlainDate or a number is a TypeError.
    const ScriptCase cases[] = {
        {"[Temporal.Duration.from({ days: 1 }).add({ hours: -30 }),"
         " Temporal.Duration.from({ hours: 23 }).add({ hours: 2 }),"
         " Temporal.Duration.from({ days: 1 }).add('PT2H'),"
         " Temporal.Duration.from({ hours: 1 }).subtract({ hours: 1 }),"
         " Temporal.Duration.from({ minutes: 90 }).subtract(Temporal.Duration.from({ seconds: 30 })),"
         " Temporal.Duration.from({ milliseconds: 1 }).add({ nanoseconds: -1 })].map(String)",
         "[ '-PT6H', 'PT25H', 'P1DT2H', 'PT0S', 'PT89M30S', 'PT0.000999999S' ]"},
        {"Temporal.Duration.from({ seconds: 9007199254740991 }).add({ seconds: 1 })",
         "Uncaught RangeError: Temporal.Duration sum is out of range"},
        {"Temporal.Duration.from({ seconds: -9007199254740991, nanoseconds: -999999999 }).subtract({ nanoseconds: 1 })",
         "Uncaught RangeError: Temporal.Duration sum is out of range"},
        {"Temporal.Duration.from({ years: 1 }).add({ days: 1 })",
         "Uncaught RangeError: Temporal.Duration add/subtract: years, months, or weeks require a relativeTo"},
        {"Temporal.Duration.from({ hours: 1 }).subtract({ weeks: 1 })",
         "Uncaught RangeError: Temporal.Duration add/subtract: years, months, or weeks require a relativeTo"},
        {"Temporal.Duration.from({ hours: 1 }).add({ hours: 1 }, { relativeTo: '2020-01-01' }).toString()", "PT2H"},
        {"Temporal.Duration.from({ hours: 1 }).add(new Temporal.PlainDate(2020, 1, 1))",
         "Uncaught TypeError: expected a Temporal.Duration"},
        {"Temporal.Duration.from({ hours: 1 }).add(5)",
         "Uncaught TypeError: cannot convert value to a Temporal.Duration"},
        {"Temporal.Duration.prototype.subtract.call(5, 'PT1H')",
         "Uncaught TypeError: receiver is not a Temporal.Duration"},
    };
    check_script_cases(cases);
}

// With no date to measure from, a day is 24 hours, and weeks, months and years are refused both in
// the duration and as a requested unit. A bare string stands for smallestUnit. By default the tie
// of 36 h, 1.5 days, goes up to P2D, and halfTrunc brings it down to P1D. Without a largestUnit
// the result uses the larger of the duration's own largest unit and smallestUnit, so 1 day rounded
// to hours stays P1D.
TEST(DurationMethods, RoundWithoutRelativeTo) {
    // 100 min are 6.67 steps of 15, so 7 steps or 105 min, printed as PT1H45M; 12 days are 2.4
    // steps of 5, so 10 days. For hours the increment must divide 24 and be below it: 7 fails the
    // first rule and 24 the second. The case of 10 days with largestUnit month also lacks a
    // relativeTo, yet the increment is what it reports, so that check comes earlier. The Proxy
    // logs reads of absent options too, which makes the whole reading order visible.
    const ScriptCase cases[] = {
        {"[Temporal.Duration.from({ hours: 25 }).round({ largestUnit: 'day' }),"
         " Temporal.Duration.from({ days: 1 }).round({ smallestUnit: 'hour' }),"
         " Temporal.Duration.from({ hours: 36 }).round('days'),"
         " Temporal.Duration.from({ hours: 36 }).round({ smallestUnit: 'day', roundingMode: 'halfEven' }),"
         " Temporal.Duration.from({ hours: 36 }).round({ smallestUnit: 'day', roundingMode: 'halfTrunc' }),"
         " Temporal.Duration.from({ hours: 1, nanoseconds: 5 }).round({ largestUnit: 'auto' }),"
         " Temporal.Duration.from({ minutes: 100 }).round({ largestUnit: 'hours', smallestUnit: 'minutes',"
         " roundingIncrement: 15 }),"
         " Temporal.Duration.from({ days: 12 }).round({ smallestUnit: 'day', roundingIncrement: 5 }),"
         " Temporal.Duration.from({ hours: -1, minutes: -30 }).round({ smallestUnit: 'hour', roundingMode: 'floor' }),"
         " Temporal.Duration.from({ days: 1, hours: 2 }).round({ largestUnit: 'minute' })].map(String)",
         "[ 'P1DT1H', 'P1D', 'P2D', 'P2D', 'P1D', 'PT1H0.000000005S', 'PT1H45M', 'P10D', '-PT2H', 'PT1560M' ]"},
        {"Temporal.Duration.from({ months: 1 }).round({ smallestUnit: 'day' })",
         "Uncaught RangeError: rounding a calendar unit requires a relativeTo"},
        {"Temporal.Duration.from({ hours: 1 }).round({ largestUnit: 'week' })",
         "Uncaught RangeError: rounding a calendar unit requires a relativeTo"},
        {"Temporal.Duration.from({ hours: 1 }).round()",
         "Uncaught TypeError: round() requires a smallestUnit or options"},
        {"Temporal.Duration.from({ hours: 1 }).round(null)",
         "Uncaught TypeError: round() argument must be a string or an options object"},
        {"Temporal.Duration.from({ hours: 1 }).round(() => 'hour')",
         "Uncaught TypeError: round() argument must be a string or an options object"},
        {"Temporal.Duration.from({ hours: 1 }).round('bogus')", "Uncaught RangeError: invalid smallestUnit"},
        {"Temporal.Duration.from({ hours: 1 }).round('auto')", "Uncaught RangeError: invalid smallestUnit"},
        {"Temporal.Duration.from({ hours: 1 }).round({})",
         "Uncaught RangeError: round() requires a smallestUnit or largestUnit"},
        {"Temporal.Duration.from({ hours: 1 }).round({ largestUnit: 'bogus' })",
         "Uncaught RangeError: invalid largestUnit"},
        {"Temporal.Duration.from({ hours: 1 }).round({ smallestUnit: 'Hour' })",
         "Uncaught RangeError: invalid Temporal unit"},
        {"Temporal.Duration.from({ hours: 1 }).round({ smallestUnit: 'auto' })",
         "Uncaught RangeError: 'auto' is not a valid unit for this option"},
        {"Temporal.Duration.from({ hours: 1 }).round({ largestUnit: 'second', smallestUnit: 'hour' })",
         "Uncaught RangeError: largestUnit cannot be smaller than smallestUnit"},
        {"Temporal.Duration.from({ hours: 1 }).round({ smallestUnit: 'hour', roundingIncrement: 7 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"Temporal.Duration.from({ hours: 1 }).round({ smallestUnit: 'hour', roundingIncrement: 24 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"Temporal.Duration.from({ days: 10 }).round({ smallestUnit: 'day', largestUnit: 'month',"
         " roundingIncrement: 5 })",
         "Uncaught RangeError: a calendar smallestUnit forbids a roundingIncrement > 1"},
        {"Temporal.Duration.from({ hours: 1 }).round({ smallestUnit: 'hour', roundingMode: 'up' })",
         "Uncaught RangeError: invalid roundingMode"},
        {"new Temporal.Duration(0, 0, 0, 0, 0, 0, 9007199254740991, 999).round({ smallestUnit: 'second',"
         " roundingMode: 'ceil' })",
         "Uncaught RangeError: rounded Temporal.Duration is out of range"},
        // The options in their order, each read once.
        {"var log = []; var o = new Proxy({ smallestUnit: 'hour' }, { get(t, k) { log.push(k); return t[k]; } });"
         " Temporal.Duration.from({ minutes: 90 }).round(o).toString() + ' ' + log.join()",
         "PT2H largestUnit,relativeTo,roundingIncrement,roundingMode,smallestUnit"},
        {"Temporal.Duration.prototype.round.call({}, 'hour')",
         "Uncaught TypeError: receiver is not a Temporal.Duration"},
    };
    // The kind of error depends on the argument: none at all, null or a function is a TypeError,
    // while a string or an options object with an unusable unit is a RangeError. Unit names are
    // case-sensitive, so 'Hour' fails, and 'auto' is accepted for largestUnit but not for
    // smallestUnit. The ceil case starts 1 ms below 2^53 seconds and would round onto it, which is
    // out of range.
    check_script_cases(cases);
}

// relativeTo gives calendar units a length. Whole months are added first, and the rest is compared
// with the length of the month that follows. From 2023-01-01, 1 month 15 days leaves 15 of the 28
// days of February and goes up to P2M; from 2023-02-01 it leaves 15 of the 31 days of March and
// goes down to P1M. 11 months 20 days leaves 20 of 31 days in December, and the resulting 12
// months are carried into P1Y because largestUnit is year.
TEST(DurationMethods, RoundRelativeToADate) {
    // Negative durations walk backwards from the date: −45 days from 2024-03-31 is February 15.
    // One month back lands on February 29, constrained from the 31st, and 14 more days reach the
    // 15th, hence -P1M14D.
    const ScriptCase cases[] = {
        // 45 days from January 31: a month reaches February 29 (constrained)
        // and 16 days more reach March 16.
        {"[Temporal.Duration.from({ months: 1 }).round({ largestUnit: 'day', relativeTo: '2023-02-01' }),"
         " Temporal.Duration.from({ months: 1 }).round({ smallestUnit: 'day', largestUnit: 'day',"
         " relativeTo: '2023-02-01' }),"
         " Temporal.Duration.from({ months: 1, days: 15 }).round({ smallestUnit: 'month',"
         " relativeTo: '2023-01-01' }),"
         " Temporal.Duration.from({ months: 1, days: 15 }).round({ smallestUnit: 'month',"
         " relativeTo: '2023-02-01' }),"
         " Temporal.Duration.from({ months: 11, days: 20 }).round({ smallestUnit: 'month', largestUnit: 'year',"
         " relativeTo: '2023-01-01' }),"
         " Temporal.Duration.from({ days: 45 }).round({ largestUnit: 'month', relativeTo: '2024-01-31' }),"
         " Temporal.Duration.from({ days: -45 }).round({ largestUnit: 'month', relativeTo: '2024-03-31' }),"
         " Temporal.Duration.from({ hours: 50 }).round({ largestUnit: 'week', relativeTo: '2024-01-01' })]"
         ".map(String)",
         "[ 'P28D', 'P28D', 'P2M', 'P1M', 'P1Y', 'P1M16D', '-P1M14D', 'P2DT2H' ]"},
        // After a whole year, 15 days of a 31-day January round down.
        {"[Temporal.Duration.from({ years: 1, days: 15 }), Temporal.Duration.from({ years: 1, days: 16 })]"
         ".map(d => d.round({ smallestUnit: 'month', relativeTo: '2023-01-01' }).toString())",
         "[ 'P1Y', 'P1Y1M' ]"},
        // A PlainDateTime gives only its date; a PlainDate and a bag work too.
        {"[new Temporal.PlainDateTime(2023, 2, 1, 23, 59), new Temporal.PlainDate(2023, 2, 1),"
         " { year: 2023, month: 2, day: 1 }].map(r =>"
         " Temporal.Duration.from({ months: 1 }).round({ largestUnit: 'day', relativeTo: r }).days)",
         "[ 28, 28, 28 ]"},
        {"Temporal.Duration.from({ months: 1 }).round({ largestUnit: 'day',"
         " relativeTo: new Temporal.ZonedDateTime(0n, 'UTC') })",
         "Uncaught RangeError: a ZonedDateTime relativeTo is not yet supported"},
        {"Temporal.Duration.from({ months: 1 }).round({ largestUnit: 'day', relativeTo: '2023-02-30' })",
         "Uncaught RangeError: invalid ISO 8601 date string"},
        {"Temporal.Duration.from({ months: 1 }).round({ largestUnit: 'day', relativeTo: new Temporal.PlainTime(1) })",
         "Uncaught TypeError: missing required Temporal field: day"},
        {"new Temporal.Duration(0, 0, 0, 100000000).round({ smallestUnit: 'day', relativeTo: '2000-01-01' })",
         "Uncaught RangeError: rounded Temporal.Duration is out of range"},
        // Unit errors are found before the relativeTo date is used.
        {"Temporal.Duration.from({ months: 1 }).round({ smallestUnit: 'week', roundingIncrement: 2,"
         " largestUnit: 'month', relativeTo: '2023-01-01' })",
         "Uncaught RangeError: a calendar smallestUnit forbids a roundingIncrement > 1"},
    };
    // 100000000 days make a valid duration, but counted from 2000-01-01 they end after the last
    // date Temporal can represent, so rounding throws. The string 2023-02-30 is refused and not
    // constrained to the end of the month, unlike a day that month arithmetic overshoots. A
    // PlainTime gets no special treatment as relativeTo: it is read for date fields and fails on
    // the missing day.
    check_script_cases(cases);
}

// total() keeps the fraction that round() would drop. In calendar units it counts whole units from
// relativeTo and adds the rest over the length of the next unit: 1 month 15 days from 2023-01-01
// is 1 + 15/28 months, and 366 days from 2024-01-01 fill that leap year for exactly 1. The long
// decimal is compared to its last digit, so a calculation that loses precision on the way can fail
// here.
TEST(DurationMethods, Total) {
    // A week counts as a calendar unit, so even 1 day cannot be totalled in weeks without a
    // relativeTo. A missing argument is a TypeError, but an object without a unit is a RangeError.
    // As in round(), the reads are alphabetical, so relativeTo is read before unit, although the
    // hours here do not need it.
    const ScriptCase cases[] = {
        {"[Temporal.Duration.from({ days: 1 }).total('hours'), Temporal.Duration.from({ hours: 36 }).total('day'),"
         " Temporal.Duration.from({ minutes: -90 }).total({ unit: 'hour' }),"
         " Temporal.Duration.from({ months: 1 }).total({ unit: 'day', relativeTo: '2023-02-01' }),"
         " Temporal.Duration.from({ months: 1, days: 15 }).total({ unit: 'months', relativeTo: '2023-01-01' }),"
         " Temporal.Duration.from({ weeks: 1 }).total({ unit: 'hour', relativeTo: '2023-01-01' }),"
         " Temporal.Duration.from({ days: 366 }).total({ unit: 'year', relativeTo: '2024-01-01' })]",
         "[ 24, 1.5, -1.5, 28, 1.5357142857142856, 168, 1 ]"},
        {"Temporal.Duration.from({ months: 1 }).total('days')",
         "Uncaught RangeError: totalling a calendar unit requires a relativeTo"},
        {"Temporal.Duration.from({ days: 1 }).total('weeks')",
         "Uncaught RangeError: totalling a calendar unit requires a relativeTo"},
        {"Temporal.Duration.from({ days: 1 }).total()", "Uncaught TypeError: total() requires a unit or options"},
        {"Temporal.Duration.from({ days: 1 }).total({})", "Uncaught RangeError: total() requires a unit"},
        {"Temporal.Duration.from({ days: 1 }).total('bogus')", "Uncaught RangeError: invalid unit"},
        {"Temporal.Duration.from({ days: 1 }).total({ unit: 'auto' })",
         "Uncaught RangeError: 'auto' is not a valid unit for this option"},
        {"Temporal.Duration.from({ days: 1 }).total(true)",
         "Uncaught TypeError: total() argument must be a string or an options object"},
        {"new Temporal.Duration(0, 0, 0, 100000000).total({ unit: 'day', relativeTo: '2000-01-01' })",
         "Uncaught RangeError: Temporal.Duration total is out of range"},
        {"var log = []; var o = new Proxy({ unit: 'hour' }, { get(t, k) { log.push(k); return t[k]; } });"
         " Temporal.Duration.from({ minutes: 90 }).total(o) + ' ' + log.join()",
         "1.5 relativeTo,unit"},
    };
    check_script_cases(cases);
}

// Without calendar fields a day is 24 hours, so 24 hours equal 1 day. With months, both durations
// are measured from relativeTo, and one pair gives three answers: a month against 30 days is 31 to
// 30 from January 1, 28 to 30 from February 1 and 30 to 30 from April 1.
TEST(DurationMethods, Compare) {
    // These cases pin the order of steps: convert both durations, check the options and read
    // relativeTo, answer 0 if the fields are equal, and then demand a relativeTo for calendar
    // units. That is why 5 or null as options fails even for two equal durations. The date
    // +275760-01-01 is itself accepted, but a year after it lies past the last date Temporal can
    // represent, so that comparison throws.
    const ScriptCase cases[] = {
        {"[Temporal.Duration.compare({ hours: 24 }, { days: 1 }), Temporal.Duration.compare('PT1S', 'PT2S'),"
         " Temporal.Duration.compare({ days: 1 }, { hours: 23, minutes: 59 })]",
         "[ 0, -1, 1 ]"},
        {"['2023-01-01', '2023-02-01', '2023-04-01'].map(d =>"
         " Temporal.Duration.compare({ months: 1 }, { days: 30 }, { relativeTo: d }))",
         "[ 1, -1, 0 ]"},
        {"Temporal.Duration.compare({ months: 1 }, { days: 30 })",
         "Uncaught RangeError: comparing a Temporal.Duration with calendar units requires a relativeTo"},
        // Equal fields need no relativeTo, and the answer is +0.
        {"Object.is(Temporal.Duration.compare({ months: 1 }, { months: 1 }), 0)", "true"},
        {"Temporal.Duration.compare({ hours: 1 }, { hours: 1 }, 5)",
         "Uncaught TypeError: Iterator.zip options must be undefined or an object"},
        {"Temporal.Duration.compare({ hours: 1 }, { hours: 1 }, null)",
         "Uncaught TypeError: Iterator.zip options must be undefined or an object"},
        // A function is accepted as options, but it is no object to read a
        // relativeTo from.
        {"Temporal.Duration.compare({ hours: 1 }, { hours: 2 }, function () {})", "-1"},
        {"var f = function () {}; f.relativeTo = '2023-01-01'; Temporal.Duration.compare({ months: 1 }, { days: 30 }, f)",
         "Uncaught RangeError: comparing a Temporal.Duration with calendar units requires a relativeTo"},
        {"Temporal.Duration.compare({ years: 1 }, { days: 1 }, { relativeTo: '+275760-01-01' })",
         "Uncaught RangeError: Temporal.Duration.compare is out of range"},
        {"Temporal.Duration.compare({ months: 1 }, { days: 30 },"
         " { relativeTo: new Temporal.ZonedDateTime(0n, 'UTC') })",
         "Uncaught RangeError: a ZonedDateTime relativeTo is not yet supported"},
        // Both durations are converted before the options are read, and
        // relativeTo is read even when the durations are equal.
        {"Temporal.Duration.compare({ hours: 1 }, 'bogus', { get relativeTo() { throw new Error('read'); } })",
         "Uncaught RangeError: invalid ISO 8601 duration string"},
        {"Temporal.Duration.compare({ hours: 1 }, { hours: 1 }, { get relativeTo() { throw new Error('read'); } })",
         "Uncaught Error: read"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
