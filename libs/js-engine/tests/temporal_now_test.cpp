// Temporal.Now: its functions as registered, the answers at the epoch in
// the zones a script names, and that every answer is read from the
// interpreter's clock field rather than the host's clock.

#include "temporal/temporal_now.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// The script flattens each function's descriptor into name/length/own name
// matches/writable/enumerable/configurable, so one expected string covers a function added,
// dropped, renamed or moved. The length is 0 even where a time zone may be passed, because that
// argument is optional.
TEST(TemporalNow, Members) {
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(Temporal.Now).map(k => { var d = Object.getOwnPropertyDescriptor(Temporal.Now, k);"
         " return [k, d.value.length, d.value.name === k, d.writable, d.enumerable, d.configurable].join('/'); })"
         ".join()",
         "instant/0/true/true/false/true,timeZoneId/0/true/true/false/true,zonedDateTimeISO/0/true/true/false/true,"
         "plainDateTimeISO/0/true/true/false/true,plainDateISO/0/true/true/false/true,"
         "plainTimeISO/0/true/true/false/true"},
    };
    check_script_cases(cases);
}

// No case here sets a clock, so the expected texts rely on the interpreter's clock standing at 0.
// An offset moves only the wall time: '-00:01' turns midnight into 23:59 on the last day of 1969.
// A missing or undefined zone means UTC, while null is refused as a non-string. timeZoneId ignores
// its argument.
TEST(TemporalNow, AtTheEpoch) {
    const ScriptCase cases[] = {
        {"var a = Temporal.Now.instant(), b = Temporal.Now.instant(); [a.epochNanoseconds, a !== b, a.equals(b)]",
         "[ 0n, true, true ]"},
        {"[Temporal.Now.timeZoneId(), Temporal.Now.timeZoneId('+05:00')]", "[ 'UTC', 'UTC' ]"},
        {"[Temporal.Now.plainDateISO(), Temporal.Now.plainDateISO('-05:00'), Temporal.Now.plainDateISO(undefined)]"
         ".join()",
         "1970-01-01,1969-12-31,1970-01-01"},
        {"Temporal.Now.plainTimeISO('+05:30').toString()", "05:30:00"},
        {"Temporal.Now.plainDateTimeISO('-00:01').toString()", "1969-12-31T23:59:00"},
        {"[Temporal.Now.zonedDateTimeISO(), Temporal.Now.zonedDateTimeISO('+01:00'),"
         " Temporal.Now.zonedDateTimeISO(new Temporal.ZonedDateTime(5n, '-03:00'))].join('|')",
         "1970-01-01T00:00:00+00:00[UTC]|1970-01-01T01:00:00+01:00[+01:00]|1969-12-31T21:00:00-03:00[-03:00]"},
        {"Temporal.Now.plainDateISO(null)", "Uncaught TypeError: Temporal time zone must be a string"},
        {"Temporal.Now.zonedDateTimeISO(0)", "Uncaught TypeError: Temporal time zone must be a string"},
        {"Temporal.Now.plainTimeISO('Europe/Paris')",
         "Uncaught RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are "
         "supported)"},
    };
    check_script_cases(cases);
}

// The completion display of `source` run on an interpreter whose clock was
// set to `clock_epoch_ns`.
std::string run_at_clock(std::string_view source, Int128 clock_epoch_ns) {
    JsExpected<Program> program = parse_program(source);
    // A parse failure comes back as text, so a broken script shows up as a mismatch in the
    // caller's comparison.
    if (!program) return render_uncaught_error(program.error());
    std::string text;
    // The interpreter lives only inside the callback, so the result must be rendered to text
    // there, before its objects are gone.
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        // Set before the run, so that even the script's first read sees this clock.
        interp.clock_epoch_ns = clock_epoch_ns;
        JsResult result = interp.run_program(*program);
        text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
    });
    // An ASSERT macro returns void and would not compile in a function that returns a string.
    EXPECT_TRUE(ran.has_value());
    return text;
}

TEST(TemporalNow, ReadsTheInterpreterClock) {
    // 2021-06-15T10:20:30.123456789Z.
    const Int128 clock = Int128{1'623'752'430'123'456'789};
    EXPECT_EQ(run_at_clock("Temporal.Now.instant().epochNanoseconds", clock), "1623752430123456789n");
    // 10:20:30 less eleven hours is 23:20:30 on the day before; the nanoseconds stay as they were.
    EXPECT_EQ(run_at_clock("Temporal.Now.zonedDateTimeISO('-11:00').toString()", clock),
              "2021-06-14T23:20:30.123456789-11:00[-11:00]");
    // Fourteen hours ahead, 10:20:30 becomes 00:20:30 on the 16th, so date and time must both
    // carry the shift. The last call names no zone and stays in UTC.
    EXPECT_EQ(run_at_clock("[Temporal.Now.plainDateISO('+14:00'), Temporal.Now.plainTimeISO('+14:00'),"
                           " Temporal.Now.plainDateTimeISO()].join()",
                           clock),
              "2021-06-16,00:20:30.123456789,2021-06-15T10:20:30.123456789");
    EXPECT_EQ(run_at_clock("Temporal.Now.instant().epochNanoseconds", 0), "0n");
}

}  // namespace
}  // namespace js
