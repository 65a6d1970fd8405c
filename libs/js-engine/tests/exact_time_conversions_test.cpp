// Conversions to exact time through Instant.from and ZonedDateTime.from:
// the Instant roads and range, the three ZonedDateTime roads with their
// read order, the offset option, and the two ways offsets are matched to
// a zone (by floored minutes for strings, exactly for property bags).

#include "temporal/exact_time_conversions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// `spy(target)` is a proxy logging every property read as "get <key>".
const std::string k_spy =
    "var spy = (t) => new Proxy(t, { get(o, k, r) { console.log('get ' + String(k)); return Reflect.get(o, k, r); } });";

// One row of the ReadOrder table. The source gets the text of k_spy put in front of it, so a row
// can call spy() without declaring it.
struct SpyCase {
    std::string source;
    const char* expected;
    // The lines the script should log, in order, whether they come from spy() or from a row's own
    // valueOf and toString. An empty list expects no output at all.
    std::vector<std::string> console;
};

void check_spy_cases(std::span<const SpyCase> cases) {
    // All texts are built before c_str() is taken from any of them: growing this vector may move
    // its strings, and a pointer taken earlier need not survive that. The vector also has to
    // outlive the check at the end, whose rows are made from those pointers.
    std::vector<std::string> sources;
    for (const SpyCase& c : cases) sources.push_back(k_spy + c.source);
    std::vector<ScriptCase> rows;
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows.push_back(ScriptCase{sources[i].c_str(), cases[i].expected, cases[i].console});
    check_script_cases(rows);
}

// The offset written in the string is subtracted from its wall clock, so 01:00+01:00 and 00:00Z
// are the same instant. Without 'Z' or an offset the wall clock fixes no point in time, and the
// string is refused with the same message as a malformed one.
TEST(ExactTimeConversions, InstantStrings) {
    // 00:00 less +23:59 is 00:01 on the day before, while 00:00 less −00:00:30.5 is 00:00:30.5, so
    // the seconds and fraction of an offset count here. The range reaches 8.64e21 ns on both sides
    // of 1970, which is 100 000 000 days of 86 400 seconds; one nanosecond more is refused. The
    // limit applies to the result, not to the wall clock: 01:00+01:00 on the last day lands
    // exactly on the upper end.
    const ScriptCase cases[] = {
        {"Temporal.Instant.from('2020-01-01T01:00+01:00').equals('2020-01-01T00:00Z')", "true"},
        {"Temporal.Instant.from('1970-01-01T00:00Z').epochNanoseconds", "0n"},
        {"Temporal.Instant.from('2020-01-01T00:00')", "Uncaught RangeError: invalid ISO 8601 Instant string"},
        {"Temporal.Instant.from('2020-01-01')", "Uncaught RangeError: invalid ISO 8601 Instant string"},
        // The offset moves the wall clock back across midnight.
        {"Temporal.Instant.from('2020-01-01T00:00:00+23:59').toString()", "2019-12-31T00:01:00Z"},
        {"Temporal.Instant.from('2020-01-01T00:00:00-00:00:30.5').toString()", "2020-01-01T00:00:30.5Z"},
        // Annotations are not looked at.
        {"Temporal.Instant.from('2020-01-01T00:00Z[Europe/Paris][u-ca=gregory]').epochMilliseconds",
         "1577836800000"},
        // Both ends of the range are included.
        {"Temporal.Instant.from('-271821-04-20T00:00Z').epochNanoseconds", "-8640000000000000000000n"},
        {"Temporal.Instant.from('-271821-04-19T23:59:59.999999999Z')",
         "Uncaught RangeError: Instant is outside the supported range"},
        {"Temporal.Instant.from('+275760-09-13T00:00Z').epochNanoseconds", "8640000000000000000000n"},
        {"Temporal.Instant.from('+275760-09-13T00:00:00.000000001Z')",
         "Uncaught RangeError: Instant is outside the supported range"},
        // An offset can bring a wall clock beyond the last day back in range.
        {"Temporal.Instant.from('+275760-09-13T01:00+01:00').epochNanoseconds", "8640000000000000000000n"},
    };
    check_script_cases(cases);
}

// An Instant or ZonedDateTime hands over its nanoseconds, and the result is a new object even when
// an Instant comes in. Other objects are converted to a primitive, which must be a string and is
// then parsed as in InstantStrings. A number or a missing argument is a TypeError.
TEST(ExactTimeConversions, InstantOtherValues) {
    // The kind of error shows how far a value got. A PlainDateTime does yield text, so it fails in
    // parsing with a RangeError; 0, and an object whose toString returns 0, yield no string and
    // give a TypeError. In the row that replaces both toString methods, a road through the text
    // would have to parse 'x', so 3n and 4n can only come from the slots.
    const ScriptCase cases[] = {
        {"Temporal.Instant.from(new Temporal.ZonedDateTime(5n, '+01:00')).epochNanoseconds", "5n"},
        {"var i = new Temporal.Instant(7n), j = Temporal.Instant.from(i); [j !== i, j.epochNanoseconds]",
         "[ true, 7n ]"},
        // Other Temporal objects go through their text, which lacks an offset.
        {"Temporal.Instant.from(new Temporal.PlainDateTime(2020, 1, 1))",
         "Uncaught RangeError: invalid ISO 8601 Instant string"},
        {"Temporal.Instant.from({ toString() { return '1970-01-01T00:00:01Z'; } }).epochMilliseconds", "1000"},
        // Instants and ZonedDateTimes are recognised by their slot: their
        // text is never asked for.
        {"Temporal.Instant.prototype.toString = Temporal.ZonedDateTime.prototype.toString = () => {"
         " console.log('toString'); return 'x'; };"
         " [Temporal.Instant.from(new Temporal.Instant(3n)).epochNanoseconds,"
         " Temporal.Instant.from(new Temporal.ZonedDateTime(4n, 'UTC')).epochNanoseconds]",
         "[ 3n, 4n ]"},
        {"Temporal.Instant.from({ toString() { throw new Error('text'); } })", "Uncaught Error: text"},
        {"Temporal.Instant.from(0)", "Uncaught TypeError: cannot convert value to a Temporal.Instant"},
        {"Temporal.Instant.from({ toString() { return 0; } })",
         "Uncaught TypeError: cannot convert value to a Temporal.Instant"},
        {"Temporal.Instant.from()", "Uncaught TypeError: cannot convert value to a Temporal.Instant"},
    };
    check_script_cases(cases);
}

// A zoned string needs a zone in brackets; an offset alone, enough for an Instant, is refused. If
// both are present they must agree, because the offset option defaults to 'reject'. With a zone
// only, the wall clock is read in that zone, and a missing time means midnight. The calendar
// annotation, which Instant.from ignores, is checked here.
TEST(ExactTimeConversions, ZonedStrings) {
    // For 00:00+02:00[+01:00], 'use' follows the offset: 1577836800000 − 7200000 = 1577829600000.
    // 'ignore' follows the zone, and so does 'prefer' once the offset fails to match:
    // 1577836800000 − 3600000 = 1577833200000. At the lower limit, 23:59 read in UTC is one minute
    // too early, so that row reports the range although −05:00 does not match UTC either. With
    // 'use' the same clock becomes 04:59 on the next day and is accepted.
    const ScriptCase cases[] = {
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00+01:00[+01:00]').toString()",
         "2020-01-01T00:00:00+01:00[+01:00]"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00+02:00[+01:00]')",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"['use', 'prefer', 'ignore'].map(o => "
         "Temporal.ZonedDateTime.from('2020-01-01T00:00+02:00[+01:00]', { offset: o }).epochMilliseconds)",
         "[ 1577829600000, 1577833200000, 1577833200000 ]"},
        // 'Z' is exact time: the offset option is not consulted.
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00Z[+01:00]', { offset: 'reject' }).toString()",
         "2020-01-01T01:00:00+01:00[+01:00]"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC]').epochMilliseconds", "1577836800000"},
        {"Temporal.ZonedDateTime.from('2020-01-01[-05:00]').toString()", "2020-01-01T00:00:00-05:00[-05:00]"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[utc][u-ca=ISO8601]').timeZoneId", "UTC"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00+01:00')",
         "Uncaught RangeError: invalid ISO 8601 ZonedDateTime string"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[Europe/Paris]')",
         "Uncaught RangeError: unsupported or invalid time zone in ZonedDateTime string"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC][u-ca=gregory]')",
         "Uncaught RangeError: unsupported calendar in ZonedDateTime string"},
        // The range is tested on the zone's reading before the offsets are
        // compared; 'use' reads the wall clock at the given offset instead.
        {"Temporal.ZonedDateTime.from('-271821-04-19T23:59-05:00[UTC]')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"Temporal.ZonedDateTime.from('-271821-04-19T23:59-05:00[UTC]', { offset: 'use' }).toString()",
         "-271821-04-20T04:59:00+00:00[UTC]"},
        {"Temporal.ZonedDateTime.from('-271821-04-19T23:59[UTC]')",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
        {"Temporal.ZonedDateTime.from('-271821-04-19T23:00-01:00[-01:00]').epochNanoseconds",
         "-8640000000000000000000n"},
        {"Temporal.ZonedDateTime.from(20200101)",
         "Uncaught TypeError: cannot convert value to a Temporal.ZonedDateTime"},
        {"Temporal.ZonedDateTime.from()", "Uncaught TypeError: cannot convert value to a Temporal.ZonedDateTime"},
    };
    check_script_cases(cases);
}

// A string's offset is matched by its floored minutes, a bag's exactly; in
// both directions of the sign.
TEST(ExactTimeConversions, OffsetMatchingByRoad) {
    // Flooring goes toward minus infinity, so the sign matters. +01:00:30 is 60.5 minutes and
    // becomes 60, matching +01:00; −01:00:30 is −60.5 and becomes −61, matching −01:01 but not
    // −01:00. +00:59:59.999999999 becomes 59, however close to 60 it is. After a match the zone's
    // offset is the one applied: the first row gives 1577836800000 − 3600000, with no trace of the
    // 30 seconds.
    const ScriptCase cases[] = {
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00+01:00:30[+01:00]').epochMilliseconds", "1577833200000"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00-01:00:30[-01:00]')",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00-01:00:30[-01:01]').offset", "-01:01"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00+00:59:59.999999999[+01:00]')",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"Temporal.ZonedDateTime.from({ timeZone: '+01:00', year: 2020, month: 1, day: 1, offset: '+01:00:30' })",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"Temporal.ZonedDateTime.from({ timeZone: '-01:00', year: 2020, month: 1, day: 1, offset: '-01:00:30' })",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"Temporal.ZonedDateTime.from({ timeZone: '-01:00', year: 2020, month: 1, day: 1, offset: '-01:00' })"
         ".toString()",
         "2020-01-01T00:00:00-01:00[-01:00]"},
    };
    check_script_cases(cases);
}

// A bag needs timeZone, day, year, and month or monthCode, while time fields left out count as 0.
// A required field that is absent gives a TypeError, and a value of the right type that cannot be
// used gives a RangeError. A PlainDateTime is taken as a bag too, and fails for want of a
// timeZone.
TEST(ExactTimeConversions, ZonedBags) {
    // Overflow defaults to constraining: in the +05:30 row, 30 February 2020 becomes the 29th,
    // hour 25 becomes 23, and minute 7.9 is cut to 7. Constraining does not rescue a value that
    // fails conversion, so month 0 and an infinite hour are refused even by default. The last row
    // is one hour past the final instant, 00:00Z on 13 September 275760.
    const ScriptCase cases[] = {
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1, day: 1, offset: '+01:00' })",
         "Uncaught RangeError: the supplied offset does not match the time zone"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1, day: 1, offset: '+01:00' },"
         " { offset: 'use' }).toString()",
         "2019-12-31T23:00:00+00:00[UTC]"},
        // UTC is not the zone +00:00, but its offset is 0 either way.
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1, day: 1, offset: '-00:00' }).offset",
         "+00:00"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1, day: 1, offset: 'abc' })",
         "Uncaught RangeError: invalid offset"},
        {"var z = Temporal.ZonedDateTime.from({ timeZone: '+05:30', year: 2020, monthCode: 'M02', day: 30,"
         " hour: 25, minute: 7.9 }); z.toString()",
         "2020-02-29T23:07:00+05:30[+05:30]"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 2, day: 30 }, { overflow: 'reject' })",
         "Uncaught RangeError: invalid ISO date"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 2, day: 3, hour: 24 },"
         " { overflow: 'reject' })",
         "Uncaught RangeError: invalid time"},
        {"Temporal.ZonedDateTime.from({ year: 2020, month: 1, day: 1 })",
         "Uncaught TypeError: missing required Temporal field: timeZone"},
        {"Temporal.ZonedDateTime.from(new Temporal.PlainDateTime(2020, 1, 1))",
         "Uncaught TypeError: missing required Temporal field: timeZone"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'Europe/Paris', year: 2020, month: 1, day: 1 })",
         "Uncaught RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
         "supported)"},
        {"Temporal.ZonedDateTime.from({ timeZone: 5, year: 2020, month: 1, day: 1 })",
         "Uncaught TypeError: Temporal time zone must be a string"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', calendar: 'gregory', year: 2020, month: 1, day: 1 })",
         "Uncaught RangeError: unsupported calendar"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1 })",
         "Uncaught TypeError: missing required Temporal field: day"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', month: 1, day: 1 })",
         "Uncaught TypeError: missing required Temporal field: year"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, day: 1 })",
         "Uncaught TypeError: missing required Temporal field: month or monthCode"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, monthCode: 'M13', day: 1 })",
         "Uncaught RangeError: invalid monthCode for the ISO 8601 calendar"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, monthCode: 'M00', day: 1 })",
         "Uncaught RangeError: invalid monthCode"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 2, monthCode: 'M03', day: 1 })",
         "Uncaught RangeError: month does not match monthCode"},
        // The code is judged before the month is converted.
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 0, monthCode: 'M01L', day: 1 })",
         "Uncaught RangeError: invalid monthCode for the ISO 8601 calendar"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 0, day: 1 })",
         "Uncaught RangeError: Temporal field must be a positive integer"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1, day: 1, hour: Infinity })",
         "Uncaught RangeError: Temporal value must be a finite integer"},
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 275760, month: 9, day: 13, hour: 1 })",
         "Uncaught RangeError: ZonedDateTime is outside the supported range"},
    };
    check_script_cases(cases);
}

// Copying a ZonedDateTime keeps its nanoseconds and zone but makes a new object. A shortcut that
// returned the copy before looking at the options would break the two rows with bad options.
TEST(ExactTimeConversions, ZonedObjectsAndOptions) {
    // 02:30 at +01:00 is 01:30 UTC, which is 1585445400000 on 29 March 2020. A fixed-offset zone
    // never skips or repeats a wall-clock time, so disambiguation has nothing to choose between
    // and even 'reject' succeeds.
    const ScriptCase cases[] = {
        {"var z = new Temporal.ZonedDateTime(5n, '+01:00'), c = Temporal.ZonedDateTime.from(z);"
         " [c !== z, c.epochNanoseconds, c.timeZoneId]",
         "[ true, 5n, '+01:00' ]"},
        // A ZonedDateTime's options are validated although none is used.
        {"Temporal.ZonedDateTime.from(new Temporal.ZonedDateTime(0n, 'UTC'), { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
        {"Temporal.ZonedDateTime.from(new Temporal.ZonedDateTime(0n, 'UTC'), 5)",
         "Uncaught TypeError: options must be an object or undefined"},
        // Disambiguation is read and checked, and never changes a result.
        {"['compatible', 'earlier', 'later', 'reject'].map(d =>"
         " Temporal.ZonedDateTime.from('2020-03-29T02:30[+01:00]', { disambiguation: d }).epochMilliseconds)"
         ".every(ms => ms === 1585445400000)",
         "true"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC]', { disambiguation: 'bogus' })",
         "Uncaught RangeError: invalid disambiguation option"},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC]', { offset: 'bogus' })",
         "Uncaught RangeError: invalid offset option"},
        // Without a date the options are read first: the option error wins.
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC' }, { overflow: 'bogus' })",
         "Uncaught RangeError: invalid overflow option"},
    };
    check_script_cases(cases);
}

// Scripts can observe property reads and conversions, so their order is part of the behaviour:
// moving a read or a conversion, even with the same final result, breaks these rows.
TEST(ExactTimeConversions, ReadOrder) {
    // In the first row 'get offset' appears twice, once for the bag's field and once for the
    // option of the same name. The bags in the next two rows are plain objects, so their log holds
    // only the option reads and the conversions that print a line themselves. In the row without a
    // zone, the log ends at timeZone because the error is raised there.
    const SpyCase cases[] = {
        {"Temporal.ZonedDateTime.from(spy({ timeZone: 'UTC', offset: '+00:00', year: 2020, month: 1, day: 1 }),"
         " spy({})).epochMilliseconds",
         "1577836800000",
         {"get calendar", "get timeZone", "get offset", "get day", "get month", "get monthCode", "get year",
          "get hour", "get minute", "get second", "get millisecond", "get microsecond", "get nanosecond",
          "get disambiguation", "get offset", "get overflow"}},
        // The day is converted after the options were read.
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1,"
         " day: { valueOf() { console.log('day'); return 2; } } }, spy({})).day",
         "2",
         {"get disambiguation", "get offset", "get overflow", "day"}},
        // The offset is converted as it is read, before the options.
        {"Temporal.ZonedDateTime.from({ timeZone: 'UTC', year: 2020, month: 1,"
         " offset: { toString() { console.log('offset'); return '+00:00'; } },"
         " day: { valueOf() { console.log('day'); return 2; } } }, spy({})).day",
         "2",
         {"offset", "get disambiguation", "get offset", "get overflow", "day"}},
        // No date field is read without a zone.
        {"Temporal.ZonedDateTime.from(spy({ year: 2020, month: 1, day: 1 }))",
         "Uncaught TypeError: missing required Temporal field: timeZone",
         {"get calendar", "get timeZone"}},
        // Strings that fail, or name an unknown zone or calendar, never have
        // their options read.
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00', spy({}))",
         "Uncaught RangeError: invalid ISO 8601 ZonedDateTime string",
         {}},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[Europe/Paris]', spy({}))",
         "Uncaught RangeError: unsupported or invalid time zone in ZonedDateTime string",
         {}},
        {"Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC]', spy({})).day",
         "1",
         {"get disambiguation", "get offset", "get overflow"}},
        {"Temporal.ZonedDateTime.from(new Temporal.ZonedDateTime(0n, 'UTC'), spy({})).day",
         "1",
         {"get disambiguation", "get offset", "get overflow"}},
    };
    check_spy_cases(cases);
}

}  // namespace
}  // namespace js
