// Date in the full realm: the constructor called and constructed, its
// statics, the prototype's getters, setters and texts, toJSON,
// [Symbol.toPrimitive], the registration and the console display.

#include "builtins/date.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// A logging number: v(n) converts to n and records n in `log` when it does.
#define VARN_TEST_LOG "var log = []; var v = n => ({ valueOf() { log.push(n); return n; } });"

// What Date() returns while the clock reads 0 in UTC. The array row below has to spell the text
// out again, because strings inside a displayed array are quoted.
constexpr const char* k_epoch_text = "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)";

// Later tests depend on this fixed clock: they write Date() where they mean the text of new
// Date(0), and would fail if time moved. Called without new, Date ignores its arguments and
// returns a string. That string is not in the ISO form the parser takes, so feeding it back gives
// NaN.
TEST(DateConstructor, ClockStaysAtTheEpoch) {
    const ScriptCase cases[] = {
        {"[Date.now(), new Date().getTime(), Date(1,2)]",
         "[ 0, 0, 'Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)' ]"},
        {"Date()", k_epoch_text},
        {"typeof Date('2020-01-01')", "string"},
        {"new Date(Date()).getTime()", "NaN"},
    };
    check_script_cases(cases);
}

// A date alone is read as UTC and a date with a time as local, yet both rows give the same number
// because the local offset here is zero. A Date argument hands over its time value directly: the
// copy succeeds although both conversion methods throw. Null converts to 0 and undefined to NaN,
// as with other numbers.
TEST(DateConstructor, OneArgument) {
    // Fractions are cut toward zero, so -1.9 becomes -1, and -0.5 must end as +0, which Object.is
    // tells apart from -0. The limit 8.64e15 is itself valid. It lies below 2^53, so adding 1 is
    // exact and the NaN comes from the range check, not from lost precision.
    const ScriptCase cases[] = {
        {"new Date('2020-01-01').getTime()", "1577836800000"},
        {"new Date('2020-01-01T00:00').getTime()", "1577836800000"},
        {"new Date('Jan 1 2020').toString()", "Invalid Date"},
        // A String wrapper converts to the Number 2020; only a string is parsed.
        {"new Date(new String('2020')).getTime()", "2020"},
        {"new Date('2020').getTime()", "1577836800000"},
        {"var d = new Date(5); d.valueOf = d.toString = () => { throw 'called'; }; new Date(d).getTime()", "5"},
        {"[new Date(true).getTime(), new Date(null).getTime(), new Date(undefined).getTime()]", "[ 1, 0, NaN ]"},
        {"[new Date(1.9).getTime(), new Date(-1.9).getTime(), Object.is(new Date(-0.5).getTime(), 0)]",
         "[ 1, -1, true ]"},
        {"[new Date(8.64e15).getTime(), new Date(8.64e15 + 1).getTime(), new Date(Infinity).getTime()]",
         "[ 8640000000000000, NaN, NaN ]"},
        {"new Date(1n)", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        {"new Date(Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
        {"class D extends Date {} var d = new D(5); [d instanceof D, d.getTime(), d.getUTCFullYear()]",
         "[ true, 5, 1970 ]"},
    };
    check_script_cases(cases);
}

// Months count from zero, so 2020, 1, 29 is 29 February: 1582934400000 for midnight plus 45296789
// for 12:34:56.789 makes 1582979696789. That value is the starting point of many getter and setter
// rows below. Years such as 99 are mapped into the 1900s here, which setFullYear does not do.
TEST(DateConstructor, Components) {
    // VARN_TEST_LOG is a string literal joined to the one after it, so a comma between them would
    // shift the row's fields. The numbers left in log show which arguments were converted and in
    // what order.
    const ScriptCase cases[] = {
        {"new Date(2020, 1, 29, 12, 34, 56, 789).getTime()", "1582979696789"},
        {"new Date(99, 0).getUTCFullYear()", "1999"},
        // The eighth argument is neither read nor converted.
        {VARN_TEST_LOG "new Date(v(2020), v(0), v(1), v(0), v(0), v(0), v(0), v(8)).getTime() + ' ' + log.join()",
         "1577836800000 2020,0,1,0,0,0,0"},
        // The first conversion that throws ends it; later ones do not run.
        {VARN_TEST_LOG "try { new Date(v(1), { valueOf() { throw 'second'; } }, v(3)); } catch (e) { log.push(e); }"
                       " log.join()",
         "1,second"},
    };
    check_script_cases(cases);
}

// Date.UTC follows the component rules of the constructor: 99 means 1999, and month 12 carries
// into January 2021, 366 days after the start of 2020. Unlike the constructor, it reads a single
// argument as a year, so 2020 gives the start of that year and 8.64e15 is far out of range.
TEST(DateStatics, UtcAndParse) {
    // Hour 24 with zero minutes is the end of the day, one day after 1577836800000. An offset is
    // subtracted, so 10:00+01:00 is 09:00 UTC. The NaN rows hold the parser to a strict form: a
    // colon in the offset, no zone after a bare date, three fraction digits, capital T, no leading
    // space, a sign before a six-digit year, no negative year zero, and real calendar days only.
    const ScriptCase cases[] = {
        {"Date.UTC()", "NaN"},
        {"Date.UTC(2020)", "1577836800000"},
        {"Date.UTC(99, 0)", "915148800000"},
        {"Date.UTC(8.64e15)", "NaN"},
        {"Date.UTC(2020, 12)", "1609459200000"},
        {"new Date(Date.UTC(-1, 0)).toUTCString()", "Fri, 01 Jan -001 00:00:00 GMT"},
        {"Date.UTC(2020, Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
        {"Date.parse('2020')", "1577836800000"},
        {"Date.parse('2020-02-29')", "1582934400000"},
        {"Date.parse('2020-01-01T24:00')", "1577923200000"},
        {"Date.parse('2020-01-01T10:00+01:00')", "1577869200000"},
        {"Date.parse('+000000-01-01')", "-62167219200000"},
        {"Date.parse('2019-02-29')", "NaN"},
        {"Date.parse('2020-01-01T10:00+0100')", "NaN"},
        {"Date.parse('2020-01-01Z')", "NaN"},
        {"Date.parse('2020-01-01T10:00:00.5Z')", "NaN"},
        {"Date.parse('2020-01-01t10:00Z')", "NaN"},
        {"Date.parse(' 2020-01-01')", "NaN"},
        {"Date.parse('-000000-01-01')", "NaN"},
        {"Date.parse('275760-09-13')", "NaN"},
        {"Date.parse('+275760-09-13T00:00:00.001Z')", "NaN"},
        {"Date.parse('Jan 1 2020')", "NaN"},
        {"Date.parse()", "NaN"},
        // The texts other than ISO are not read back; the ISO text is.
        {"[Date.parse(new Date(0)), Date.parse(new Date(0).toUTCString()), Date.parse(new Date(1234).toISOString())]",
         "[ NaN, NaN, 1234 ]"},
        {"Date.parse({ toString() { return '2020'; } })", "1577836800000"},
        {"Date.parse(Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
    };
    // Date.parse turns its argument into a string first. A Date thus goes through its toString
    // text and gives NaN, a missing argument is parsed as the text undefined, and a Symbol throws
    // because it has no implicit string conversion.
    check_script_cases(cases);
}

// Years outside four digits take a sign and six digits in the ISO text, while the UTC text puts no
// plus before 275760. An invalid date makes toISOString throw, but the other texts return Invalid
// Date. In the last row the template literal asks for a string, so it goes through toString.
TEST(DatePrototype, Texts) {
    const ScriptCase cases[] = {
        {"var d = new Date(-8.64e15); [d.toISOString(), d.toUTCString()]",
         "[ '-271821-04-20T00:00:00.000Z', 'Tue, 20 Apr -271821 00:00:00 GMT' ]"},
        {"new Date(8.64e15).toUTCString()", "Sat, 13 Sep 275760 00:00:00 GMT"},
        {"new Date(8.64e15).toISOString()", "+275760-09-13T00:00:00.000Z"},
        {"new Date(-1).toISOString()", "1969-12-31T23:59:59.999Z"},
        {"var d = new Date(1582979696789); [d.toString(), d.toDateString(), d.toTimeString()]",
         "[ 'Sat Feb 29 2020 12:34:56 GMT+0000 (Coordinated Universal Time)', 'Sat Feb 29 2020', "
         "'12:34:56 GMT+0000 (Coordinated Universal Time)' ]"},
        // The locale variants ignore locales and options.
        {"var d = new Date(0); [d.toLocaleString('de-DE') === d.toString(), d.toLocaleDateString() === d.toDateString(),"
         " d.toLocaleTimeString('x', {}) === d.toTimeString()]",
         "[ true, true, true ]"},
        {"var d = new Date(NaN); [d.toString(), d.toDateString(), d.toTimeString(), d.toUTCString(), d.toLocaleString()]",
         "[ 'Invalid Date', 'Invalid Date', 'Invalid Date', 'Invalid Date', 'Invalid Date' ]"},
        {"new Date(NaN).toISOString()", "Uncaught RangeError: Invalid time value"},
        {"`${new Date(0)}` === Date()", "true"},
    };
    check_script_cases(cases);
}

// Days and times must be split by rounding down. For -1 this gives day -1 and 86399999 ms into it,
// hence 23:59:59.999 on Wednesday 31 December 1969; cutting toward zero would leave day 0 and a
// negative time. Months count from 0 and weekdays from Sunday as 0, so 29 February 2020 reads 1,
// 29 and 6.
TEST(DatePrototype, Getters) {
    // An invalid date answers NaN everywhere, including the offset, which is otherwise the
    // constant 0. Object.is is used for that zero because === would also accept -0.
    const ScriptCase cases[] = {
        {"var d = new Date(1582979696789); [d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(),"
         " d.getMinutes(), d.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset()]",
         "[ 2020, 1, 29, 6, 12, 34, 56, 789, 0 ]"},
        {"var d = new Date(-1); [d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCDay(), d.getUTCHours(),"
         " d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds()]",
         "[ 1969, 11, 31, 3, 23, 59, 59, 999 ]"},
        {"var d = new Date(NaN); [d.getTime(), d.valueOf(), d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(),"
         " d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset()]",
         "[ NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN ]"},
        {"[new Date(0).getDay(), new Date(-8.64e15).getUTCDay(), new Date(8.64e15).getUTCDay()]", "[ 4, 2, 6 ]"},
        {"Object.is(new Date(0).getTimezoneOffset(), 0)", "true"},
    };
    // The weekday row can be checked by hand: 8.64e15 ms is 100000000 days, which leaves 2 after
    // division by 7. Counting from Thursday, 4, that gives 4 + 2 = 6 at the upper limit and 4 - 2
    // = 2 at the lower.
    check_script_cases(cases);
}

// Only a real Date passes. Date.prototype is an ordinary object without a time value, a Proxy does
// not pass on that of its target, and toJSON is not satisfied by an object that merely has a
// toISOString.
TEST(DatePrototype, Receivers) {
    // In the last two rows log receives both the conversions and the error message, so a leading 1
    // means that the argument was converted before the receiver was refused. Moving the check in
    // either kind of setter changes the result.
    const ScriptCase cases[] = {
        {"Date.prototype.getTime.call({})", "Uncaught TypeError: this is not a Date object"},
        {"Date.prototype.getTime()", "Uncaught TypeError: this is not a Date object"},
        {"Date.prototype.toISOString.call(0)", "Uncaught TypeError: this is not a Date object"},
        {"Date.prototype.toJSON.call({ toISOString() { return 'x'; } })",
         "Uncaught TypeError: this is not a Date object"},
        {"Date.prototype.getTimezoneOffset.call(new Proxy(new Date(0), {}))",
         "Uncaught TypeError: this is not a Date object"},
        // The receiver is checked before any argument is converted...
        {VARN_TEST_LOG "try { Date.prototype.setHours.call({}, v(1)); } catch (e) { log.push(e.message); } log.join()",
         "this is not a Date object"},
        // ...except by setTime, which converts first.
        {VARN_TEST_LOG "try { Date.prototype.setTime.call({}, v(1)); } catch (e) { log.push(e.message); } log.join()",
         "1,this is not a Date object"},
    };
    check_script_cases(cases);
}

// Components out of range carry over. From 29 February 2020, setDate(31) lands on 2 March, month 1
// with day 30 on 1 March, month 12 on 29 January 2021, and year 2021, which has no 29 February, on
// 1 March. Hour -1 is 23:00 the day before. Components not given keep their values: setMinutes(5)
// goes back 29 minutes, 1740000 ms, and leaves 56.789 seconds alone.
TEST(DatePrototype, Setters) {
    // Setting the full year is the way to revive an invalid date besides setTime: it starts from
    // time 0, so 2020 alone gives 1 January at midnight. The new value is stored only after every
    // conversion has succeeded, which is why the date still reads 5 after a throw. The range limit
    // applies to results as well, so one millisecond past 8.64e15 gives NaN.
    const ScriptCase cases[] = {
        {"var d = new Date(0); [d.setTime(1.9), d.getTime(), d.setTime(), d.getTime()]", "[ 1, 1, NaN, NaN ]"},
        {"var d = new Date(0); [d.setHours(1, 2, 3, 4), d.getTime()]", "[ 3723004, 3723004 ]"},
        {"new Date(1582979696789).setMinutes(5)", "1582977956789"},
        {"new Date(1582979696789).setUTCSeconds(1, 2)", "1582979641002"},
        {"new Date(1582979696789).setDate(31)", "1583152496789"},
        {"new Date(1582979696789).setUTCMonth(1, 30)", "1583066096789"},
        {"new Date(1582979696789).setMonth(12)", "1611923696789"},
        {"new Date(1582979696789).setUTCHours(-1) === Date.UTC(2020, 1, 28, 23, 34, 56, 789)", "true"},
        // The year is not mapped: 99 is year 99.
        {"new Date(0).setFullYear(99)", "-59042995200000"},
        {"new Date(1582979696789).setUTCFullYear(2021)", "1614602096789"},
        {"new Date(NaN).setFullYear(2020)", "1577836800000"},
        {"new Date(NaN).setFullYear(2020, 1, 29)", "1582934400000"},
        // An absent first argument is undefined, so NaN.
        {"var d = new Date(0); [d.setMilliseconds(), d.getTime()]", "[ NaN, NaN ]"},
        {"new Date(8.64e15).setMilliseconds(1)", "NaN"},
        // An invalid date stays invalid, but the arguments are still converted.
        {VARN_TEST_LOG "var d = new Date(NaN); [d.setHours(v(1), v(2)), d.setDate(v(3)), d.setUTCMonth(v(4)),"
                       " log.join()]",
         "[ NaN, NaN, NaN, '1,2,3,4' ]"},
        // Given arguments are converted left to right, absent ones are not.
        {VARN_TEST_LOG "new Date(0).setUTCHours(v(1), v(2), v(3), v(4), v(5)); log.join()", "1,2,3,4"},
        {VARN_TEST_LOG "new Date(0).setSeconds(v(1)); log.join()", "1"},
        // A failed conversion stores nothing.
        {"var d = new Date(5); try { d.setHours(1, { valueOf() { throw 'no'; } }); } catch (e) {} d.getTime()", "5"},
        {"var d = new Date(5); try { d.setFullYear(Symbol()); } catch (e) { d.getTime() + ' ' + e.name }",
         "5 TypeError"},
    };
    // The rows with several setters rely on array elements being evaluated left to right:
    // log.join() stands last so that it sees all the earlier conversions.
    check_script_cases(cases);
}

// An invalid date is answered with null before toISOString is called, since that method would
// throw. Otherwise toISOString is looked up on the object, so an own replacement wins. It runs
// with the date as this and without arguments: the 1 given to toJSON does not reach it. Its errors
// pass through unchanged.
TEST(DatePrototype, ToJson) {
    const ScriptCase cases[] = {
        {"new Date(0).toJSON()", "1970-01-01T00:00:00.000Z"},
        {"new Date(NaN).toJSON()", "null"},
        {"var d = new Date(7); d.toISOString = function (x) { return 'iso ' + this.getTime() + ' ' + x; }; d.toJSON(1)",
         "iso 7 undefined"},
        {"var d = new Date(0); d.toISOString = 1; d.toJSON()", "Uncaught TypeError: toISOString is not a function"},
        {"var d = new Date(0); d.toISOString = () => { throw new RangeError('own'); }; d.toJSON()",
         "Uncaught RangeError: own"},
        {"JSON.stringify({ d: new Date(0), n: new Date(NaN) })", "{\"d\":\"1970-01-01T00:00:00.000Z\",\"n\":null}"},
    };
    check_script_cases(cases);
}

// The hint must be exactly one of the strings number, string or default; a different case, a
// missing hint or a String object is refused. With number, valueOf is tried before toString. A
// method that is not callable is skipped, one that returns an object passes the turn on, and if
// neither gives a primitive the result is a TypeError.
TEST(DatePrototype, ToPrimitive) {
    // The default hint acts like string, so + joins texts while - works on numbers, 5 - 1 = 4. The
    // > comparison must use numbers too: dates 1 ms and 2 ms after the epoch have the same text,
    // and comparing texts would give false. A primitive need not be a string, so a toString that
    // returns 2 is accepted.
    const ScriptCase cases[] = {
        {"new Date(0)[Symbol.toPrimitive]('NUMBER')", "Uncaught TypeError: Invalid hint to Date[Symbol.toPrimitive]"},
        {"new Date(0)[Symbol.toPrimitive]()", "Uncaught TypeError: Invalid hint to Date[Symbol.toPrimitive]"},
        {"new Date(0)[Symbol.toPrimitive](new String('number'))",
         "Uncaught TypeError: Invalid hint to Date[Symbol.toPrimitive]"},
        {"new Date(3)[Symbol.toPrimitive]('number')", "3"},
        {"new Date(0)[Symbol.toPrimitive]('default') === Date()", "true"},
        {"new Date(0)[Symbol.toPrimitive]('string') === Date()", "true"},
        {"[new Date(5) - 1, new Date(0) + 1 === Date() + '1', new Date(2) > new Date(1)]", "[ 4, true, true ]"},
        // Any object will do; its valueOf answering itself moves on to toString.
        {"Date.prototype[Symbol.toPrimitive].call({}, 'number')", "[object Object]"},
        {VARN_TEST_LOG "var o = { valueOf() { log.push('valueOf'); return {}; }, toString() { log.push('toString');"
                       " return 't'; } }; Date.prototype[Symbol.toPrimitive].call(o, 'number') + ' ' + log.join()",
         "t valueOf,toString"},
        {VARN_TEST_LOG "var o = { valueOf: 1, toString() { log.push('toString'); return 2; } };"
                       " Date.prototype[Symbol.toPrimitive].call(o, 'number') + ' ' + log.join()",
         "2 toString"},
        {"Date.prototype[Symbol.toPrimitive].call({ valueOf() { return {}; }, toString() { return {}; } }, 'string')",
         "Uncaught TypeError: Cannot convert Date to a primitive value"},
        {"Date.prototype[Symbol.toPrimitive].call(1, 'number')",
         "Uncaught TypeError: Date.prototype[Symbol.toPrimitive] called on a non-object"},
        {"Date.prototype[Symbol.toPrimitive].call(function () {}, 'number')",
         "Uncaught TypeError: Date.prototype[Symbol.toPrimitive] called on a non-object"},
        {"Date.prototype[Symbol.toPrimitive].call({ toString() { throw new EvalError('ts'); } }, 'default')",
         "Uncaught EvalError: ts"},
    };
    check_script_cases(cases);
}

// Local and UTC methods are separate function objects even though they give equal results here,
// and so are valueOf and getTime. The 44 names are listed in creation order, so adding or moving a
// method means changing both the count and the list. Symbol.toPrimitive is checked apart because
// the name list omits symbols.
TEST(DateIntrinsics, Registration) {
    // Each length is the number of arguments the function can use: 7 for Date and Date.UTC, 4 for
    // setHours, 3 for setFullYear, 2 for setMonth. Without a Symbol.toStringTag, the text [object
    // Date] comes from the object being a real Date, which is why Date.prototype itself shows as
    // [object Object].
    const ScriptCase cases[] = {
        {"Date.prototype.getHours !== Date.prototype.getUTCHours", "true"},
        {"Date.prototype.valueOf !== Date.prototype.getTime", "true"},
        {"[Date.name, Date.length, Date.now.name, Date.now.length, Date.UTC.length, Date.parse.length].join()",
         "Date,7,now,0,7,1"},
        {"Object.getOwnPropertyNames(Date.prototype).length", "44"},
        {"Object.getOwnPropertyNames(Date.prototype).join()",
         "constructor,getTime,valueOf,toISOString,toJSON,getUTCFullYear,getUTCMonth,getUTCDate,getUTCDay,"
         "getUTCHours,getUTCMinutes,getUTCSeconds,getUTCMilliseconds,getFullYear,getMonth,getDate,getDay,getHours,"
         "getMinutes,getSeconds,getMilliseconds,getTimezoneOffset,toString,toDateString,toTimeString,toUTCString,"
         "toLocaleString,toLocaleDateString,toLocaleTimeString,setTime,setMilliseconds,setUTCMilliseconds,"
         "setSeconds,setUTCSeconds,setMinutes,setUTCMinutes,setHours,setUTCHours,setDate,setUTCDate,setMonth,"
         "setUTCMonth,setFullYear,setUTCFullYear"},
        {"Object.getOwnPropertySymbols(Date.prototype).map(String).join()", "Symbol(Symbol.toPrimitive)"},
        {"Object.getOwnPropertyNames(Date).join()", "length,name,prototype,now,UTC,parse"},
        {"var P = Date.prototype; [P.getUTCHours.name, P.setUTCFullYear.name, P.toJSON.length, P.setHours.length,"
         " P.setMonth.length, P.setFullYear.length, P.setTime.length, P.toLocaleString.name]",
         "[ 'getUTCHours', 'setUTCFullYear', 1, 4, 2, 3, 1, 'toLocaleString' ]"},
        {"[Date, Date.now, Date.UTC, Date.parse, Date.prototype[Symbol.toPrimitive]]"
         ".map(f => Object.getOwnPropertyNames(f).slice(0, 2).join('/') + ' ' + f.name).join()",
         "length/name Date,length/name now,length/name UTC,length/name parse,length/name [Symbol.toPrimitive]"},
        {"var p = Object.getOwnPropertyDescriptor(Date, 'prototype'); [p.writable, p.enumerable, p.configurable]",
         "[ false, false, true ]"},
        {"var p = Object.getOwnPropertyDescriptor(Date.prototype, Symbol.toPrimitive);"
         " [p.writable, p.enumerable, p.configurable]",
         "[ true, false, true ]"},
        {"var p = Object.getOwnPropertyDescriptor(Date, 'now'); [p.writable, p.enumerable, p.configurable]",
         "[ true, false, true ]"},
        {"[Date.prototype.constructor === Date, Object.getPrototypeOf(Date.prototype) === Object.prototype,"
         " Object.hasOwn(Date.prototype, Symbol.toStringTag)]",
         "[ true, true, false ]"},
        {"[Object.prototype.toString.call(new Date(0)), Object.prototype.toString.call(Date.prototype)]",
         "[ '[object Date]', '[object Object]' ]"},
    };
    check_script_cases(cases);
}

// The optional third field of a row lists the lines expected on the console; the second is then
// undefined, the result of console.log itself. An invalid date is displayed as Invalid Date, so
// the display cannot simply call toISOString, which would throw.
TEST(DateDisplay, IsoTextOrInvalidDate) {
    // In the last row the own properties appear in creation order. The arrow function is anonymous
    // because assigning to a property does not give a function a name.
    const ScriptCase cases[] = {
        {"new Date(0)", "1970-01-01T00:00:00.000Z"},
        {"console.log(new Date(-1), [new Date(NaN)], { d: new Date(8.64e15) })", "undefined",
         {"1969-12-31T23:59:59.999Z [ Invalid Date ] { d: +275760-09-13T00:00:00.000Z }"}},
        // A replaced toISOString does not change the text; own properties
        // follow it.
        {"var d = new Date(0); d.x = 1; d.toISOString = () => 'no'; console.log(d)", "undefined",
         {"1970-01-01T00:00:00.000Z { x: 1, toISOString: [Function (anonymous)] }"}},
    };
    check_script_cases(cases);
}

#undef VARN_TEST_LOG

}  // namespace
}  // namespace js
