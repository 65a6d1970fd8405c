// The calendar and clock field getters of the plain Temporal types: the
// ISO week and leap rules through the getters, what each type shows and
// hides, and the receiver check of every getter.

#include "temporal/calendar_getters.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Each script ends in an array literal, so one expected text pins several getters of the same date
// together.
TEST(CalendarGetters, DateFields) {
    // An ISO week belongs to the year that holds its Thursday. 2021-01-01 is a Friday, so it falls
    // in week 53 of 2020, and Monday 2024-12-30 already opens week 1 of 2025. February 10 is day
    // 31 + 10 = 41. 1900 divides by 100 but not by 400, so it is no leap year. The year -271821
    // row is the earliest date a PlainDate can hold; its day of the year is 31 + 28 + 31 + 19 =
    // 109.
    const ScriptCase cases[] = {
        {"var d = new Temporal.PlainDate(2021, 1, 1); [d.year, d.dayOfWeek, d.weekOfYear, d.yearOfWeek]",
         "[ 2021, 5, 53, 2020 ]"},
        {"var d = new Temporal.PlainDate(2024, 12, 30); [d.weekOfYear, d.yearOfWeek]", "[ 1, 2025 ]"},
        {"var d = new Temporal.PlainDate(2024, 2, 10);"
         "[d.daysInMonth, d.daysInYear, d.inLeapYear, d.dayOfYear, d.daysInWeek, d.monthsInYear]",
         "[ 29, 366, true, 41, 7, 12 ]"},
        {"var d = new Temporal.PlainDate(1900, 2, 10); [d.daysInMonth, d.daysInYear, d.inLeapYear]",
         "[ 28, 365, false ]"},
        {"var d = new Temporal.PlainDate(2023, 9, 5); [d.monthCode, d.month, d.day, d.calendarId]",
         "[ 'M09', 9, 5, 'iso8601' ]"},
        {"var d = new Temporal.PlainDate(-271821, 4, 19); [d.year, d.dayOfWeek, d.dayOfYear]", "[ -271821, 1, 109 ]"},
        {"var d = new Temporal.PlainDate(2024, 1, 1); [d.era, d.eraYear]", "[ undefined, undefined ]"},
        {"var d = new Temporal.PlainDate(2024, 12, 31); [d.dayOfYear, d.dayOfWeek]", "[ 366, 2 ]"},
        {"Object.prototype.toString.call(new Temporal.PlainDate(2024, 1, 1))", "[object Temporal.PlainDate]"},
    };
    check_script_cases(cases);
}

TEST(CalendarGetters, EachTypeShowsItsOwnFields) {
    // An undefined in the expected text can come from a missing property or from a getter that
    // answers undefined, as era does; these rows do not tell the two apart. The date and time row
    // repeats the week 53 of 2020 case to show that the clock fields leave the week calculation
    // alone.
    const ScriptCase cases[] = {
        {"var t = new Temporal.PlainTime(23, 59, 59, 999, 999, 999);"
         "[t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond]",
         "[ 23, 59, 59, 999, 999, 999 ]"},
        {"var d = new Temporal.PlainDateTime(2021, 1, 1, 13, 14, 15, 16, 17, 18);"
         "[d.year, d.monthCode, d.day, d.weekOfYear, d.yearOfWeek, d.hour, d.minute, d.second, d.millisecond,"
         " d.microsecond, d.nanosecond, d.era, d.calendarId]",
         "[ 2021, 'M01', 1, 53, 2020, 13, 14, 15, 16, 17, 18, undefined, 'iso8601' ]"},
        // The reference day and year never show through.
        {"var y = new Temporal.PlainYearMonth(2024, 2, undefined, 17);"
         "[y.year, y.month, y.monthCode, y.daysInMonth, y.daysInYear, y.inLeapYear, y.monthsInYear, y.day, y.era]",
         "[ 2024, 2, 'M02', 29, 366, true, 12, undefined, undefined ]"},
        {"var m = new Temporal.PlainMonthDay(12, 25, undefined, 2000);"
         "[m.monthCode, m.day, m.calendarId, m.year, m.month, m.dayOfWeek]",
         "[ 'M12', 25, 'iso8601', undefined, undefined, undefined ]"},
        {"var t = new Temporal.PlainTime(1); [t.year, t.calendarId]", "[ undefined, undefined ]"},
    };
    check_script_cases(cases);
}

// Every getter of every plain prototype refuses a receiver of another kind
// (a plain object, a Temporal object of a neighbouring type) with its own
// type's text.
TEST(CalendarGetters, ReceiverChecks) {
    // The last script finds the getters by walking each prototype, so a new getter is covered
    // without being listed. It calls each one on 8 strangers and counts the refusals: 456 is 57
    // getters times 8, so adding one getter raises the expected count by 8. A call that succeeds
    // or throws anything else puts its name into wrong, which makes the second element say which
    // getter failed. The first two scripts cover what the strangers leave out, a PlainDateTime
    // passed to a PlainDate getter and an object with a matching property name.
    const ScriptCase cases[] = {
        {"var get = (T, k) => Object.getOwnPropertyDescriptor(T.prototype, k).get;"
         "get(Temporal.PlainDate, 'year').call(new Temporal.PlainDateTime(2024, 1, 1))",
         "Uncaught TypeError: receiver is not a Temporal.PlainDate"},
        {"var get = (T, k) => Object.getOwnPropertyDescriptor(T.prototype, k).get;"
         "get(Temporal.PlainDate, 'year').call({ year: 1 })",
         "Uncaught TypeError: receiver is not a Temporal.PlainDate"},
        {"var strangers = [undefined, 1, 'x', {}, function () {}, new Error('x'), new Temporal.Duration(),"
         " new Temporal.Instant(0n)];"
         "var types = ['PlainDate', 'PlainTime', 'PlainDateTime', 'PlainYearMonth', 'PlainMonthDay'];"
         "var refused = 0, wrong = [];"
         "for (var t of types) for (var k of Object.getOwnPropertyNames(Temporal[t].prototype)) {"
         "  var d = Object.getOwnPropertyDescriptor(Temporal[t].prototype, k); if (!d.get) continue;"
         "  for (var s of strangers) { try { d.get.call(s); wrong.push(t + '.' + k); }"
         "    catch (e) { if (e instanceof TypeError && e.message === 'receiver is not a Temporal.' + t) refused++;"
         "      else wrong.push(t + '.' + k + ': ' + e.message); } } }"
         "[refused, wrong.join()]",
         "[ 456, '' ]"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
