// Temporal.PlainYearMonth's computing members as scripts see them: compare,
// equals, with, add and subtract limited to years and months, until and
// since, toPlainDate, and what happens to the reference day.

#include "temporal/plain_year_month_methods.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// As the names are joined in definition order, moving a member in the setup code fails this test
// even if the member still works. The slice skips the eleven names before with; a new one among
// them shifts the text.
TEST(PlainYearMonthMethods, MembersInDefinitionOrder) {
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.PlainYearMonth).join()", "length,name,prototype,from,compare"},
        {"Temporal.PlainYearMonth.compare.length", "2"},
        {"var p = Temporal.PlainYearMonth.prototype; Object.getOwnPropertyNames(p).slice(11)"
         ".map(k => k + ':' + p[k].length).join()",
         "with:1,add:1,subtract:1,until:1,since:1,equals:1,toString:0,toJSON:0,toLocaleString:0,valueOf:0,"
         "toPlainDate:1"},
    };
    check_script_cases(cases);
}

// The reference day takes part in compare and equals but not in the differences. With days 17 and
// 1 in the same month, compare gives 1 and -1 and equals gives false, yet until and since both
// give PT0S. A string such as '2020-05' gets day 1 and so equals the instance built without a day.
// Month 13 in a string is a syntax failure, unlike month 13 in a bag given to with.
TEST(PlainYearMonthMethods, CompareAndEqualsCountTheReferenceDay) {
    const ScriptCase cases[] = {
        {"var a = new Temporal.PlainYearMonth(2020, 5, undefined, 17), b = new Temporal.PlainYearMonth(2020, 5);"
         " [Temporal.PlainYearMonth.compare(a, b), Temporal.PlainYearMonth.compare(b, a), a.equals(b),"
         " b.equals('2020-05'), Temporal.PlainYearMonth.compare('2020-01', { year: 2019, month: 12 }),"
         " Temporal.PlainYearMonth.compare('2020-01', '2020-01'), String(a.until(b)), String(a.since(b))]",
         "[ 1, -1, false, true, 1, 0, 'PT0S', 'PT0S' ]"},
        {"Temporal.PlainYearMonth.compare('2020-13', '2020-01')",
         "Uncaught RangeError: invalid ISO 8601 year-month string"},
        {"Temporal.PlainYearMonth.prototype.equals.call(new Temporal.PlainDate(2020, 5, 1), '2020-05')",
         "Uncaught TypeError: receiver is not a Temporal.PlainYearMonth"},
    };
    check_script_cases(cases);
}

// Month 13 is cut to 12 by default and refused under 'reject'. The range check is separate from
// that choice: October 275760 lies past the last representable month and fails although no
// overflow option was given. Since day is not a field here, a bag holding only a day counts as
// empty. Negative years print with a sign and six digits.
TEST(PlainYearMonthMethods, With) {
    const ScriptCase cases[] = {
        // The result's reference day is always 1.
        {"var y = new Temporal.PlainYearMonth(2024, 1, undefined, 17); [y.with({ month: 3 }), y.with({ year: 2021 }),"
         " y.with({ month: 13 }), y.with({ monthCode: 'M02', year: -5 })]"
         ".map(v => v.toString({ calendarName: 'always' }))",
         "[ '2024-03-01[u-ca=iso8601]', '2021-01-01[u-ca=iso8601]', '2024-12-01[u-ca=iso8601]',"
         " '-000005-02-01[u-ca=iso8601]' ]"},
        {"new Temporal.PlainYearMonth(2024, 1).with({ day: 5 })",
         "Uncaught TypeError: with() requires at least one of year, month, or monthCode"},
        {"new Temporal.PlainYearMonth(2024, 1).with({ month: 13 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"new Temporal.PlainYearMonth(2024, 1).with({ year: 275760, month: 10 })",
         "Uncaught RangeError: year-month is outside the representable Temporal range"},
        {"new Temporal.PlainYearMonth(2024, 1).with({ calendar: 'iso8601', month: 2 })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"new Temporal.PlainYearMonth(2024, 1).with(new Temporal.PlainYearMonth(2020, 1))",
         "Uncaught TypeError: with() does not accept a Temporal object"},
        {"new Temporal.PlainYearMonth(2024, 1).with('2020-01')", "Uncaught TypeError: with() requires an object"},
        // A "day" property is never read.
        {"var log = []; var spy = (o) => new Proxy(o, { get(t, k) { log.push(String(k)); return t[k]; } });"
         " new Temporal.PlainYearMonth(2024, 1).with(spy({ month: 7, day: 9 }), spy({})).toString() + ' ' + log.join()",
         "2024-07 calendar,timeZone,month,monthCode,year,overflow"},
    };
    check_script_cases(cases);
}

// The arithmetic runs on whole months. From 2024-12, minus 25 months is 2022-11, and taking off a
// year and two months gives 2023-10. What matters for smaller units is their value and not their
// presence: days: 0 passes, while hours: 24 is refused although it makes a whole day. When both
// the duration and the options are bad, the overflow error is the one reported, so the option is
// checked first.
TEST(PlainYearMonthMethods, AddAndSubtract) {
    const ScriptCase cases[] = {
        {"var y = Temporal.PlainYearMonth.from('2024-12'); [y.add({ months: 1 }), y.subtract({ years: 1, months: 2 }),"
         " y.add({ months: 0, days: 0 }), y.add('-P25M'), y.subtract({ months: -1 })].map(String)",
         "[ '2025-01', '2023-10', '2024-12', '2022-11', '2025-01' ]"},
        {"new Temporal.PlainYearMonth(2020, 5, undefined, 17).add({ months: 1 }).toString({ calendarName: 'always' })",
         "2020-06-01[u-ca=iso8601]"},
        {"Temporal.PlainYearMonth.from('2024-12').add({ days: 1 })",
         "Uncaught RangeError: Temporal.PlainYearMonth arithmetic only supports years and months"},
        {"Temporal.PlainYearMonth.from('2024-12').subtract({ months: 0, hours: 24 })",
         "Uncaught RangeError: Temporal.PlainYearMonth arithmetic only supports years and months"},
        {"Temporal.PlainYearMonth.from('2024-12').add({ weeks: 1 })",
         "Uncaught RangeError: Temporal.PlainYearMonth arithmetic only supports years and months"},
        // The overflow option is read and checked although it cannot matter.
        {"Temporal.PlainYearMonth.from('2024-12').add({ months: 1 }, { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"Temporal.PlainYearMonth.from('2024-12').add({ days: 1 }, { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"new Temporal.PlainYearMonth(275760, 9).add({ months: 1 })",
         "Uncaught RangeError: Temporal.PlainYearMonth arithmetic is out of range"},
    };
    check_script_cases(cases);
}

// A difference is counted in months and split into years unless largestUnit says otherwise:
// January 2019 to March 2020 is 14 months, or P1Y2M. Week and day are turned away with a message
// of their own. A bare largestUnit of 'week' fails earlier, since it is smaller than the month
// that smallestUnit defaults to. An error thrown by an option getter reaches the script unchanged.
TEST(PlainYearMonthMethods, UntilAndSince) {
    // January 2019 to August 2020 is one year and seven months, so rounding to years gives 2 with
    // halfExpand and 1 by default. With an increment of 6 months, the two left over in P1Y2M are
    // under half and drop to zero. With an increment of 4 and 'ceil', 14 months become 16.
    // Object.is tells +0 from -0, which a plain comparison would not. Expanding the widest
    // possible difference to whole years steps past the range and fails.
    const ScriptCase cases[] = {
        {"var a = Temporal.PlainYearMonth.from('2019-01'), b = Temporal.PlainYearMonth.from('2020-03');"
         " [a.until(b), a.until(b, { largestUnit: 'month' }), a.since(b), b.since(a), b.until(a),"
         " a.until('2020-08', { smallestUnit: 'year', roundingMode: 'halfExpand' }),"
         " a.until('2020-08', { smallestUnit: 'year' }),"
         " a.until(b, { smallestUnit: 'month', roundingIncrement: 6, roundingMode: 'halfExpand' }),"
         " a.until(b, { largestUnit: 'month', roundingIncrement: 4, roundingMode: 'ceil' })].map(String)",
         "[ 'P1Y2M', 'P14M', '-P1Y2M', 'P1Y2M', '-P1Y2M', 'P2Y', 'P1Y', 'P1Y', 'P16M' ]"},
        // Zero fields of since stay +0.
        {"var d = Temporal.PlainYearMonth.from('2019-01').since('2020-01'); [d.years, Object.is(d.months, 0)]",
         "[ -1, true ]"},
        {"Temporal.PlainYearMonth.from('2019-01').until('2020-03', { smallestUnit: 'day' })",
         "Uncaught RangeError: week and day units are not allowed for a PlainYearMonth difference"},
        {"Temporal.PlainYearMonth.from('2019-01').until('2020-03', { largestUnit: 'day', smallestUnit: 'day' })",
         "Uncaught RangeError: week and day units are not allowed for a PlainYearMonth difference"},
        {"Temporal.PlainYearMonth.from('2019-01').until('2020-03', { largestUnit: 'week' })",
         "Uncaught RangeError: largestUnit cannot be smaller than smallestUnit"},
        {"Temporal.PlainYearMonth.from('2019-01').until('2020-03', { largestUnit: 'hour' })",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"new Temporal.PlainYearMonth(-271821, 4).until(new Temporal.PlainYearMonth(275760, 9),"
         " { smallestUnit: 'year', roundingMode: 'expand' })",
         "Uncaught RangeError: Temporal.PlainYearMonth difference is out of range"},
        {"Temporal.PlainYearMonth.from('2019-01').since('2020-03', { get largestUnit() { throw new Error('read'); } })",
         "Uncaught Error: read"},
    };
    check_script_cases(cases);
}

// The day is converted to a number and truncated, so '5' and 1.9 work, and a day past the month's
// end is cut to its last: 31 becomes 28 in February 2023. Cutting works from above only, and day 0
// is an error. April of -271821 is a valid year-month, but the range of dates starts later in that
// month, so its first day is refused.
TEST(PlainYearMonthMethods, ToPlainDate) {
    const ScriptCase cases[] = {
        {"var y = Temporal.PlainYearMonth.from('2023-02'); [y.toPlainDate({ day: 31 }), y.toPlainDate({ day: '5' }),"
         " y.toPlainDate({ day: 1.9 }), Temporal.PlainYearMonth.from('2024-02').toPlainDate({ day: 29 })].map(String)",
         "[ '2023-02-28', '2023-02-05', '2023-02-01', '2024-02-29' ]"},
        {"Temporal.PlainYearMonth.from('2023-02').toPlainDate({ day: 0 })",
         "Uncaught RangeError: Temporal field must be a positive integer"},
        {"Temporal.PlainYearMonth.from('2023-02').toPlainDate({ day: Infinity })",
         "Uncaught RangeError: Temporal value must be a finite integer"},
        {"Temporal.PlainYearMonth.from('2023-02').toPlainDate({})",
         "Uncaught TypeError: missing required Temporal field: day"},
        {"Temporal.PlainYearMonth.from('2023-02').toPlainDate(31)",
         "Uncaught TypeError: toPlainDate() requires an object with a day"},
        {"Temporal.PlainYearMonth.from('2023-02').toPlainDate()",
         "Uncaught TypeError: toPlainDate() requires an object with a day"},
        {"new Temporal.PlainYearMonth(-271821, 4).toPlainDate({ day: 1 })",
         "Uncaught RangeError: date is outside the representable Temporal range"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
