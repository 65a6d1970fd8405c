// Temporal.PlainMonthDay's computing members as scripts see them: with,
// equals and toPlainDate, and what happens to the reference year.

#include "temporal/plain_month_day_methods.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// The names are joined into one string, so a member added, dropped or moved changes the text. The
// slice skips the first four own names of the prototype, which makes the second row depend on
// exactly four names standing before with. Optional arguments do not count towards a length: with
// reports 1 although it also takes options.
TEST(PlainMonthDayMethods, MembersInDefinitionOrder) {
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.PlainMonthDay).join()", "length,name,prototype,from"},
        {"var p = Temporal.PlainMonthDay.prototype; Object.getOwnPropertyNames(p).slice(4)"
         ".map(k => k + ':' + p[k].length).join()",
         "with:1,equals:1,toString:0,toJSON:0,toLocaleString:0,valueOf:0,toPlainDate:1"},
    };
    check_script_cases(cases);
}

// Fields missing from the bag come from the receiver, and the merged date is then checked against
// the year in force. Changing 02-29 to monthCode M12 keeps day 29, while month 4 with day 31 is
// cut to 30. A year of 2023 has no 29 February, so the day drops to 28, or the call fails under
// overflow 'reject'. The last row logs each property read and so fixes the order: refused
// properties, date fields, then options.
TEST(PlainMonthDayMethods, With) {
    const ScriptCase cases[] = {
        // The reference year of the result is 1972 whatever year was given.
        {"var m = Temporal.PlainMonthDay.from('02-29'); [m.with({ day: 1 }), m.with({ year: 2023 }),"
         " m.with({ month: 4, day: 31 }), m.with({ monthCode: 'M12' }),"
         " new Temporal.PlainMonthDay(3, 5, undefined, 2001).with({ day: 6 })]"
         ".map(v => v.toString({ calendarName: 'always' }))",
         "[ '1972-02-01[u-ca=iso8601]', '1972-02-28[u-ca=iso8601]', '1972-04-30[u-ca=iso8601]',"
         " '1972-12-29[u-ca=iso8601]', '1972-03-06[u-ca=iso8601]' ]"},
        {"Temporal.PlainMonthDay.from('02-29').with({ year: 2023 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainMonthDay.from('02-29').with({ day: 30 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.PlainMonthDay.from('02-29').with({ hour: 1 })",
         "Uncaught TypeError: with() requires at least one of year, month, monthCode, or day"},
        {"Temporal.PlainMonthDay.from('02-29').with({ timeZone: '+01:00', day: 1 })",
         "Uncaught TypeError: with() does not accept a calendar or timeZone property"},
        {"Temporal.PlainMonthDay.from('02-29').with(Temporal.PlainMonthDay.from('03-01'))",
         "Uncaught TypeError: with() does not accept a Temporal object"},
        {"Temporal.PlainMonthDay.from('02-29').with(null)", "Uncaught TypeError: with() requires an object"},
        {"Temporal.PlainMonthDay.from('02-29').with({ day: 1 }, null)",
         "Uncaught TypeError: options must be an object or undefined"},
        {"var log = []; var spy = (o) => new Proxy(o, { get(t, k) { log.push(String(k)); return t[k]; } });"
         " Temporal.PlainMonthDay.from('02-29').with(spy({ day: 3 }), spy({})).toString() + ' ' + log.join()",
         "02-03 calendar,timeZone,day,month,monthCode,year,overflow"},
    };
    check_script_cases(cases);
}

// The argument is converted first, so strings and bags compare like real instances, but the
// receiver is not converted: a PlainYearMonth there is a TypeError. A PlainTime has no day
// property, and for that reason it fails as an incomplete bag and not as a wrong type.
TEST(PlainMonthDayMethods, Equals) {
    const ScriptCase cases[] = {
        // The reference year counts.
        {"var m = Temporal.PlainMonthDay.from('02-28'); [m.equals('02-28'), m.equals({ month: 2, day: 28 }),"
         " m.equals(new Temporal.PlainMonthDay(2, 28, undefined, 2001)), m.equals('--03-01')]",
         "[ true, true, false, false ]"},
        // A PlainDate is read as a bag through its getters; its year only
        // decides the month's length.
        {"Temporal.PlainMonthDay.from('02-28').equals(new Temporal.PlainDate(2020, 2, 28))", "true"},
        {"Temporal.PlainMonthDay.from('02-28').equals(new Temporal.PlainTime(2))",
         "Uncaught TypeError: missing required Temporal field: day"},
        {"Temporal.PlainMonthDay.prototype.equals.call(Temporal.PlainYearMonth.from('2020-02'), '02-28')",
         "Uncaught TypeError: receiver is not a Temporal.PlainMonthDay"},
    };
    check_script_cases(cases);
}

// Month and day come from the receiver and the year from the argument, with the day cut to the
// month's length. For 29 February, 2023 gives the 28th, while 2024, 0 and 2000 are leap years and
// keep the 29th. The year is converted to a number and truncated, so -1.5 becomes -1 and '2000'
// works. The range check covers the whole date: year 275760 is representable, but not as late as
// 31 December.
TEST(PlainMonthDayMethods, ToPlainDate) {
    const ScriptCase cases[] = {
        {"var m = Temporal.PlainMonthDay.from({ month: 2, day: 29 }); [m.toPlainDate({ year: 2023 }),"
         " m.toPlainDate({ year: 2024 }), m.toPlainDate({ year: 0 }), m.toPlainDate({ year: -1.5 }),"
         " m.toPlainDate({ year: '2000' })].map(String)",
         "[ '2023-02-28', '2024-02-29', '0000-02-29', '-000001-02-28', '2000-02-29' ]"},
        {"Temporal.PlainMonthDay.from('02-29').toPlainDate({ year: NaN })",
         "Uncaught RangeError: Temporal value must be a finite integer"},
        {"Temporal.PlainMonthDay.from('02-29').toPlainDate({ day: 1 })",
         "Uncaught TypeError: missing required Temporal field: year"},
        {"Temporal.PlainMonthDay.from('02-29').toPlainDate(2024)",
         "Uncaught TypeError: toPlainDate() requires an object with a year"},
        {"Temporal.PlainMonthDay.from('12-31').toPlainDate({ year: 275760 })",
         "Uncaught RangeError: date is outside the representable Temporal range"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
