// The Temporal namespace as the realm installs it: the eight constructors
// and their prototypes, attributes and tags, the getters' function shapes,
// Temporal.Now, and the intrinsic slots surviving what scripts do to the
// public names.

#include "temporal/temporal_setup.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Spliced into scripts as an array literal, hence the inner quotes. The expected lists below
// follow this order, so moving a name here means moving its entry in each of them.
constexpr const char* k_types = "['PlainDate','Duration','PlainTime','PlainDateTime','PlainYearMonth','PlainMonthDay',"
                                "'Instant','ZonedDateTime']";

std::string over_types(const std::string& body) { return std::string("var types = ") + k_types + "; " + body; }

// Most cases map one question over the eight types and join the answers, so a mismatch is found by
// its position in the list. The remaining cases look at the namespace object itself and at Now,
// which comes last among its names.
TEST(TemporalSetup, NamespaceAndConstructors) {
    // These script texts are named locals rather than temporaries, so the pointers taken with
    // c_str() stay valid until the cases have run. The lengths count required arguments: 3 for
    // PlainDate's year, month and day, but 0 for Duration and PlainTime, which can be built with
    // none.
    const std::string lengths = over_types("types.map(t => Temporal[t].length).join()");
    const std::string names = over_types("types.map(t => Temporal[t].name).join()");
    // The prototype property is neither writable nor enumerable, but it is configurable. That last
    // flag is what lets a script delete it, as SlotsOutliveThePublicNames does.
    const std::string prototype_attributes = over_types(
        "types.map(t => { var d = Object.getOwnPropertyDescriptor(Temporal[t], 'prototype');"
        " return [d.writable, d.enumerable, d.configurable].join('/'); }).join()");
    // Tag value, tag attributes and the link back to the constructor fold into one boolean per
    // type, and every() folds those into one. A failure therefore does not say which type or which
    // condition broke.
    const std::string tags = over_types(
        "types.map(t => { var p = Temporal[t].prototype, d = Object.getOwnPropertyDescriptor(p, Symbol.toStringTag);"
        " return d.value === 'Temporal.' + t && !d.writable && !d.enumerable && d.configurable"
        " && p.constructor === Temporal[t]; }).every(x => x)");
    // Only the first three names are compared, so static methods installed after them can change
    // without touching this case.
    const std::string constructor_keys =
        over_types("types.map(t => Object.getOwnPropertyNames(Temporal[t]).slice(0, 3).join('/')).join()");
    // A constructor that did not throw would leave an empty entry in the joined text, and an error
    // other than a TypeError would leave 'false', so both show up as mismatches.
    const std::string calls = over_types(
        "types.map(t => { try { Temporal[t](); } catch (e) { return e instanceof TypeError && e.message; } }).join('|')");
    const ScriptCase cases[] = {
        {lengths.c_str(), "3,0,0,3,2,2,1,2"},
        {names.c_str(), "PlainDate,Duration,PlainTime,PlainDateTime,PlainYearMonth,PlainMonthDay,Instant,ZonedDateTime"},
        {prototype_attributes.c_str(),
         "false/false/true,false/false/true,false/false/true,false/false/true,false/false/true,false/false/true,"
         "false/false/true,false/false/true"},
        {tags.c_str(), "true"},
        {constructor_keys.c_str(),
         "length/name/prototype,length/name/prototype,length/name/prototype,length/name/prototype,"
         "length/name/prototype,length/name/prototype,length/name/prototype,length/name/prototype"},
        {calls.c_str(),
         "Temporal.PlainDate must be called with new|Temporal.Duration must be called with new|"
         "Temporal.PlainTime must be called with new|Temporal.PlainDateTime must be called with new|"
         "Temporal.PlainYearMonth must be called with new|Temporal.PlainMonthDay must be called with new|"
         "Temporal.Instant must be called with new|Temporal.ZonedDateTime must be called with new"},
        {"Temporal.Duration()", "Uncaught TypeError: Temporal.Duration must be called with new"},
        {"Object.getOwnPropertyNames(Temporal).join()",
         "PlainDate,Duration,PlainTime,PlainDateTime,PlainYearMonth,PlainMonthDay,Instant,ZonedDateTime,Now"},
        {"var d = Object.getOwnPropertyDescriptor(Temporal, 'PlainDate'); [d.writable, d.enumerable, d.configurable]",
         "[ true, false, true ]"},
        {"[Object.prototype.toString.call(Temporal), Object.prototype.toString.call(Temporal.Now)]",
         "[ '[object Temporal]', '[object Temporal.Now]' ]"},
        {"var d = Object.getOwnPropertyDescriptor(Temporal, 'Now'); [d.writable, d.enumerable, d.configurable, "
         "Object.getPrototypeOf(Temporal.Now) === Object.prototype]",
         "[ true, false, true, true ]"},
        {"[Object.getPrototypeOf(Temporal) === Object.prototype, typeof Temporal, "
         "Object.getOwnPropertyDescriptor(globalThis, 'Temporal').enumerable]",
         "[ true, 'object', false ]"},
        {"Object.getPrototypeOf(Temporal.PlainDate.prototype) === Object.prototype", "true"},
    };
    check_script_cases(cases);
}

TEST(TemporalSetup, GettersAreNamedAccessorsWithoutSetters) {
    // Each slice ends with the last getter, so names installed later are not pinned. PlainDate's
    // 17 names are the constructor and 16 getters, and PlainDateTime's 23 add the six time fields
    // between day and dayOfWeek. Adding a getter means changing both the slice bound and the list.
    // The single symbol in the last case leaves room for the toStringTag and nothing else.
    const ScriptCase cases[] = {
        {"var d = Object.getOwnPropertyDescriptor(Temporal.PlainDate.prototype, 'year');"
         "[d.get.name, d.get.length, d.set, d.enumerable, d.configurable]",
         "[ 'get year', 0, undefined, false, true ]"},
        // era and eraYear share a native but not a function object.
        {"var p = Temporal.PlainDateTime.prototype, e = Object.getOwnPropertyDescriptor(p, 'era').get,"
         " y = Object.getOwnPropertyDescriptor(p, 'eraYear').get; [e === y, e.name, y.name]",
         "[ false, 'get era', 'get eraYear' ]"},
        {"Object.getOwnPropertyNames(Temporal.PlainDate.prototype).slice(0, 17).join()",
         "constructor,calendarId,era,eraYear,year,month,monthCode,day,dayOfWeek,dayOfYear,weekOfYear,yearOfWeek,"
         "daysInWeek,daysInMonth,daysInYear,monthsInYear,inLeapYear"},
        {"Object.getOwnPropertyNames(Temporal.PlainDateTime.prototype).slice(0, 23).join()",
         "constructor,calendarId,era,eraYear,year,month,monthCode,day,hour,minute,second,millisecond,microsecond,"
         "nanosecond,dayOfWeek,dayOfYear,weekOfYear,yearOfWeek,daysInWeek,daysInMonth,daysInYear,monthsInYear,"
         "inLeapYear"},
        {"Object.getOwnPropertyNames(Temporal.PlainYearMonth.prototype).slice(0, 11).join()",
         "constructor,calendarId,era,eraYear,year,month,monthCode,daysInMonth,daysInYear,monthsInYear,inLeapYear"},
        {"Object.getOwnPropertyNames(Temporal.PlainMonthDay.prototype).slice(0, 4).join()",
         "constructor,calendarId,monthCode,day"},
        {"Object.getOwnPropertyNames(Temporal.PlainTime.prototype).slice(0, 7).join()",
         "constructor,hour,minute,second,millisecond,microsecond,nanosecond"},
        {"['calendarId' in Temporal.PlainTime.prototype, 'compare' in Temporal.PlainMonthDay,"
         " Object.getOwnPropertySymbols(Temporal.PlainDate.prototype).length]",
         "[ false, false, 1 ]"},
    };
    check_script_cases(cases);
}

// The engine keeps its own references: objects it makes keep the intrinsic
// prototype, and `new` keeps working, whatever a script does to the names.
TEST(TemporalSetup, SlotsOutliveThePublicNames) {
    // The first script saves the prototype before deleting the property, because afterwards it can
    // only be compared through that variable. The subclass cases show that a derived instance
    // still passes the receiver checks of the inherited getters: twice() reads day 16 and gives
    // 32. T forwards its own argument plus a fixed 30 through super, so one constructor argument
    // yields both hour 7 and minute 30.
    const ScriptCase cases[] = {
        {"var P = Temporal.PlainDate, proto = P.prototype; delete P.prototype;"
         "var d = new P(2024, 1, 1); [Object.getPrototypeOf(d) === proto, d.year]",
         "[ true, 2024 ]"},
        {"class D extends Temporal.PlainDate { twice() { return this.day * 2; } }"
         "var d = new D(2024, 1, 16); [d instanceof D, d instanceof Temporal.PlainDate, d.twice(), d.month]",
         "[ true, true, 32, 1 ]"},
        {"class T extends Temporal.PlainTime { constructor(h) { super(h, 30); } }"
         "var t = new T(7); [t instanceof T, t.hour, t.minute]",
         "[ true, 7, 30 ]"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
