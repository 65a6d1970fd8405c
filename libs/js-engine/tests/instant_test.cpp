// Temporal.Instant: its members as registered, the epoch statics and
// getters, arithmetic, differences, rounding on the time line, and the
// receiver checked before any argument.

#include "temporal/instant.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// The order of the names matters as much as the names: getOwnPropertyNames lists string keys in
// the order they were created, so registering members in another order fails the test. Symbol keys
// are not in that list and are not covered. A length counts only required parameters, which is why
// until and since show 1 although they also accept options.
TEST(Instant, Members) {
    // slice(3) leaves out the constructor's first three own names, so the list starts at the
    // statics. An accessor's descriptor has no value, so reading value.length would throw; the
    // script prints get for it instead.
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.Instant).slice(3).map(k => k + '/' + Temporal.Instant[k].length)"
         ".join()",
         "from/1,fromEpochMilliseconds/1,fromEpochNanoseconds/1,compare/2"},
        {"var p = Temporal.Instant.prototype; Object.getOwnPropertyNames(p).map(k => {"
         " var d = Object.getOwnPropertyDescriptor(p, k); return k + '/' + (d.get ? 'get' : d.value.length); })"
         ".join()",
         "constructor/1,epochMilliseconds/get,epochNanoseconds/get,add/1,subtract/1,until/1,since/1,round/1,"
         "equals/1,toString/0,toJSON/0,toLocaleString/0,valueOf/0,toZonedDateTimeISO/1"},
    };
    check_script_cases(cases);
}

// Milliseconds are converted to a Number first, so '1000' works and 1n is a TypeError. The integer
// check comes before the range check: Infinity is reported as no integer, while 1e300 is an
// integer and out of range. Nanoseconds are converted to a BigInt, which takes a string but
// refuses the Number 0.
TEST(Instant, EpochStaticsAndGetters) {
    // The limit of 8.64e15 milliseconds is itself allowed, at both ends; one more is refused. 2n
    // ** 200n does not fit in 128 bits and must give a RangeError, not a wrapped value. For
    // -1000001n, flooring gives -2 where truncation would give -1. 18446744073709551617n is 2^64 +
    // 1, so keeping only 64 bits would turn it into 1.
    const ScriptCase cases[] = {
        {"[1.5, NaN, Infinity].map(v => { try { Temporal.Instant.fromEpochMilliseconds(v); }"
         " catch (e) { return e.constructor.name + ': ' + e.message; } }).join('|')",
         "RangeError: epochMilliseconds must be an integer|RangeError: epochMilliseconds must be an integer|"
         "RangeError: epochMilliseconds must be an integer"},
        {"Temporal.Instant.fromEpochMilliseconds('1000').epochNanoseconds", "1000000000n"},
        {"[Temporal.Instant.fromEpochMilliseconds(8.64e15).epochNanoseconds,"
         " Temporal.Instant.fromEpochMilliseconds(-8.64e15).epochNanoseconds,"
         " Temporal.Instant.fromEpochMilliseconds(-0).epochNanoseconds]",
         "[ 8640000000000000000000n, -8640000000000000000000n, 0n ]"},
        {"Temporal.Instant.fromEpochMilliseconds(8640000000000001)",
         "Uncaught RangeError: epochMilliseconds is outside the supported range"},
        {"Temporal.Instant.fromEpochMilliseconds(1e300)",
         "Uncaught RangeError: epochMilliseconds is outside the supported range"},
        {"Temporal.Instant.fromEpochMilliseconds(1n)", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        {"Temporal.Instant.fromEpochNanoseconds(0)", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        {"Temporal.Instant.fromEpochNanoseconds(8640000000000000000000n).epochMilliseconds", "8640000000000000"},
        {"Temporal.Instant.fromEpochNanoseconds('-8640000000000000000000').epochNanoseconds",
         "-8640000000000000000000n"},
        {"Temporal.Instant.fromEpochNanoseconds(8640000000000000000001n)",
         "Uncaught RangeError: epochNanoseconds is outside the supported range"},
        {"Temporal.Instant.fromEpochNanoseconds(2n ** 200n)",
         "Uncaught RangeError: epochNanoseconds is outside the supported range"},
        {"Temporal.Instant.fromEpochNanoseconds()", "Uncaught TypeError: Cannot convert the value to a BigInt"},
        // Milliseconds floor toward the past.
        {"[-1n, 1999999n, -1000000n, -1000001n, 0n].map(n => new Temporal.Instant(n).epochMilliseconds)",
         "[ -1, 1, -1, -2, 0 ]"},
        {"[0n, -4294967296n, 18446744073709551617n].map(n => new Temporal.Instant(n).epochNanoseconds)",
         "[ 0n, -4294967296n, 18446744073709551617n ]"},
    };
    check_script_cases(cases);
}

// Strings are parsed to instants before the comparison, so different spellings of one moment are
// equal: 01:00 at offset +01:00 is midnight UTC, epoch 0. A ZonedDateTime counts by its exact time
// alone, so its +05:00 zone makes no difference.
TEST(Instant, CompareAndEquals) {
    // In the 'bad' case the second argument would log a line if it were converted. The expected
    // text has only the error, so the first argument must fail before the second is touched.
    const ScriptCase cases[] = {
        {"Temporal.Instant.compare('1970-01-01T00:00Z', '1970-01-01T00:00:00+00:00')", "0"},
        {"var a = new Temporal.Instant(1n), b = new Temporal.Instant(2n);"
         " [Temporal.Instant.compare(a, b), Temporal.Instant.compare(b, a)]",
         "[ -1, 1 ]"},
        {"Temporal.Instant.compare('bad', { toString() { console.log('second'); return ''; } })",
         "Uncaught RangeError: invalid ISO 8601 Instant string"},
        {"var i = new Temporal.Instant(0n); [i.equals('1970-01-01T01:00+01:00'), i.equals(new Temporal.Instant(1n)),"
         " i.equals(new Temporal.ZonedDateTime(0n, '+05:00'))]",
         "[ true, false, true ]"},
    };
    check_script_cases(cases);
}

// Hours have a fixed length, so PT24H is accepted and adds 86400000000000 ns, while P1D is refused
// as a calendar unit even though both may seem to mean one day. Subtracting a duration equals
// adding its negation: 5 - 3600000000000 is -3599999999995.
TEST(Instant, AddAndSubtract) {
    // The nanoseconds of -0 count as zero, so they don't clash in sign with the positive
    // milliseconds. At either end of the range, one nanosecond further is an error and the result
    // is not clamped.
    const ScriptCase cases[] = {
        {"new Temporal.Instant(0n).add('PT1H').epochNanoseconds", "3600000000000n"},
        {"new Temporal.Instant(0n).add('PT24H').epochNanoseconds", "86400000000000n"},
        {"new Temporal.Instant(0n).add({ milliseconds: 1, nanoseconds: -0 }).epochNanoseconds", "1000000n"},
        {"new Temporal.Instant(0n).add('P1D')",
         "Uncaught RangeError: Temporal.Instant arithmetic cannot use calendar units (years, months, weeks, or days)"},
        {"new Temporal.Instant(0n).subtract({ weeks: 1 })",
         "Uncaught RangeError: Temporal.Instant arithmetic cannot use calendar units (years, months, weeks, or days)"},
        {"var i = new Temporal.Instant(5n); [i.subtract('PT1H').equals(i.add('-PT1H')),"
         " i.subtract('PT1H').epochNanoseconds]",
         "[ true, -3599999999995n ]"},
        {"new Temporal.Instant(8640000000000000000000n).add({ nanoseconds: 1 })",
         "Uncaught RangeError: result is outside the supported range"},
        {"new Temporal.Instant(-8640000000000000000000n).subtract({ nanoseconds: 1 })",
         "Uncaught RangeError: result is outside the supported range"},
        {"new Temporal.Instant(0n).add()", "Uncaught TypeError: cannot convert value to a Temporal.Duration"},
    };
    check_script_cases(cases);
}

// Without options the largest unit is the second, so 3661 seconds stay PT3661S; with largestUnit
// 'hour' they are balanced into 1 h, 1 min and 1 s. Rounding truncates by default, so 1.5 s
// becomes 1 s for both until and since.
TEST(Instant, UntilAndSince) {
    // Floor works on the signed result: a.since(b) is -1.5 s and becomes -2 s, while a.until(b) is
    // 1.5 s and becomes 1 s. An increment of 7 minutes fails because 60 is not a multiple of 7.
    // The full span is 1.728e22 ns, more than 64 bits hold, and divided by 3.6e12 ns it gives
    // 4800000000 hours.
    const ScriptCase cases[] = {
        {"var a = new Temporal.Instant(0n), b = new Temporal.Instant(3661000000000n);"
         " [a.until(b).toString(), a.until(b, { largestUnit: 'hour' }).toString(), b.since(a).toString(),"
         " a.since(b).toString()]",
         "[ 'PT3661S', 'PT1H1M1S', 'PT3661S', '-PT3661S' ]"},
        {"new Temporal.Instant(0n).until(new Temporal.Instant(1n), { largestUnit: 'day' })",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"var a = new Temporal.Instant(0n), b = new Temporal.Instant(1500000000n), s = { smallestUnit: 'second' };"
         " [a.until(b, s).toString(), b.since(a, s).toString(),"
         " a.since(b, { smallestUnit: 'second', roundingMode: 'floor' }).toString(),"
         " a.until(b, { smallestUnit: 'second', roundingMode: 'floor' }).toString()]",
         "[ 'PT1S', 'PT1S', '-PT2S', 'PT1S' ]"},
        {"var a = new Temporal.Instant(0n); a.until('1970-01-01T00:00:00.000001001Z', { largestUnit: 'microseconds' })"
         ".toString()",
         "PT0.000001001S"},
        {"var a = new Temporal.Instant(9n); a.since(a).toString()", "PT0S"},
        {"new Temporal.Instant(0n).until(new Temporal.Instant(1n), { smallestUnit: 'minute', roundingIncrement: 7 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"new Temporal.Instant(0n).until(new Temporal.Instant(1n), 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        // The full span of the range in hours.
        {"new Temporal.Instant(-8640000000000000000000n).until(new Temporal.Instant(8640000000000000000000n),"
         " { largestUnit: 'hour' }).toString()",
         "PT4800000000H"},
    };
    check_script_cases(cases);
}

// An increment must divide a whole day and may equal it, so 24 hours and 1440 minutes pass while
// 48 hours and 7 minutes fail. Unit names are case-sensitive but may be plural. 'day' is a known
// unit that is not a time unit, so its message differs from the one for 'auto' or 'Hour'.
TEST(Instant, Round) {
    // Half modes follow the time line too: -500n lies midway between -1000 and 0, and the default
    // goes to the later one, 0, while halfTrunc goes to the earlier, -1000. The upper limit is a
    // whole number of hours, so ceil leaves it unchanged instead of passing the range.
    const ScriptCase cases[] = {
        // 01:30 rounds up to 02:00 by default (halfExpand).
        {"new Temporal.Instant(5400000000000n).round('hour').epochNanoseconds", "7200000000000n"},
        {"new Temporal.Instant(5400000000000n).round('hours').epochNanoseconds", "7200000000000n"},
        {"new Temporal.Instant(5400000000000n).round({ smallestUnit: 'hour', roundingMode: 'halfTrunc' })"
         ".epochNanoseconds",
         "3600000000000n"},
        // A whole day of hours rounds to a UTC midnight.
        {"Temporal.Instant.from('2020-01-01T13:00Z').round({ smallestUnit: 'hour', roundingIncrement: 24 })"
         ".toString()",
         "2020-01-02T00:00:00Z"},
        {"Temporal.Instant.from('2020-01-01T00:07Z').round({ smallestUnit: 'minute', roundingIncrement: 1440,"
         " roundingMode: 'floor' }).toString()",
         "2020-01-01T00:00:00Z"},
        // The time line decides, not the magnitude: floor and trunc go to the past.
        {"[new Temporal.Instant(-1n).round({ smallestUnit: 'microsecond', roundingMode: 'trunc' }).epochNanoseconds,"
         " new Temporal.Instant(-500n).round('microsecond').epochNanoseconds,"
         " new Temporal.Instant(-500n).round({ smallestUnit: 'microsecond', roundingMode: 'halfTrunc' })"
         ".epochNanoseconds]",
         "[ -1000n, 0n, -1000n ]"},
        {"new Temporal.Instant(0n).round({ smallestUnit: 'minute', roundingIncrement: 7 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and not exceed the unit maximum"},
        {"new Temporal.Instant(0n).round({ smallestUnit: 'hour', roundingIncrement: 48 })",
         "Uncaught RangeError: roundingIncrement must evenly divide and not exceed the unit maximum"},
        {"new Temporal.Instant(0n).round('day')", "Uncaught RangeError: smallestUnit must be a time unit"},
        {"new Temporal.Instant(0n).round('auto')", "Uncaught RangeError: invalid smallestUnit"},
        {"new Temporal.Instant(0n).round('Hour')", "Uncaught RangeError: invalid smallestUnit"},
        {"new Temporal.Instant(0n).round()", "Uncaught TypeError: round() requires a smallestUnit or options"},
        {"new Temporal.Instant(0n).round({})", "Uncaught RangeError: round() requires a smallestUnit"},
        {"new Temporal.Instant(0n).round(5)",
         "Uncaught TypeError: round() argument must be a string or an options object"},
        {"new Temporal.Instant(0n).round(() => {})",
         "Uncaught TypeError: round() argument must be a string or an options object"},
        {"new Temporal.Instant(0n).round({ smallestUnit: 'second', roundingIncrement: 0 })",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        // The increment, then the mode, then the unit.
        {"var log = [], o = new Proxy({ smallestUnit: 'second' }, { get(t, k) { log.push(k); return t[k]; } });"
         " new Temporal.Instant(0n).round(o); log.join()",
         "roundingIncrement,roundingMode,smallestUnit"},
        {"new Temporal.Instant(8640000000000000000000n).round({ smallestUnit: 'hour', roundingMode: 'ceil' })"
         ".epochNanoseconds",
         "8640000000000000000000n"},
    };
    check_script_cases(cases);
}

// A zone may be given as an offset or taken from a full date-time string, of which only the -03:00
// is kept. A missing zone is a TypeError, while a name that is not supported is a RangeError. The
// instant itself is unchanged by the conversion: 5 ns stay 5 ns, and only the local hour becomes
// 1.
TEST(Instant, ToZonedDateTimeAndReceivers) {
    // The receiver case calls each method on a ZonedDateTime, an object of a related type that
    // must still be refused. The argument's hours getter records whether it was read. A method
    // that fails to throw yields undefined, which does not match the message, so the final result
    // would be false.
    const ScriptCase cases[] = {
        {"var z = new Temporal.Instant(5n).toZonedDateTimeISO('+01:00'); [z.offset, z.epochNanoseconds, z.hour]",
         "[ '+01:00', 5n, 1 ]"},
        {"new Temporal.Instant(0n).toZonedDateTimeISO('2020-01-01T00:00-03:00').timeZoneId", "-03:00"},
        {"new Temporal.Instant(0n).toZonedDateTimeISO()", "Uncaught TypeError: Temporal time zone must be a string"},
        {"new Temporal.Instant(0n).toZonedDateTimeISO('Europe/Paris')",
         "Uncaught RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
         "supported)"},
        // The receiver is checked before an argument is converted.
        {"var touched = false, arg = { get hours() { touched = true; return 1; } };"
         " ['add', 'subtract', 'until', 'since', 'round', 'equals', 'toZonedDateTimeISO'].map(m => {"
         " try { Temporal.Instant.prototype[m].call(new Temporal.ZonedDateTime(0n, 'UTC'), arg); }"
         " catch (e) { return e instanceof TypeError && e.message; } }).every(m => m ==="
         " 'receiver is not a Temporal.Instant') && !touched",
         "true"},
        {"Object.getOwnPropertyDescriptor(Temporal.Instant.prototype, 'epochNanoseconds').get.call({})",
         "Uncaught TypeError: receiver is not a Temporal.Instant"},
        {"new Temporal.Instant(-1n).epochMilliseconds", "-1"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
