// The Temporal option readers against script values: each reader is
// reached through a probe function that a test realm adds to the full
// realm, so options objects, getters and proxies are made by scripts and
// every read they observe is the reader's.

#include "temporal/option_readers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter/realm_support.hpp"

namespace js {
namespace {

using testing::ScriptCase;
using testing::ScriptOutcome;

// An index past the end gives a default JsValue, which the readers treat as undefined: overflow()
// passes no argument and prints constrain, while overflow(null) is a TypeError. Probes can
// therefore read fixed positions without checking the argument count.
JsValue arg(std::span<const JsValue> args, std::size_t i) { return i < args.size() ? args[i] : JsValue(); }
// A value that isn't a string becomes the empty text, with no conversion run on it. A script's
// toString thus runs only when the reader under test calls it, not because a probe looked at its
// own arguments.
std::string text_arg(std::span<const JsValue> args, std::size_t i) {
    const JsValue value = arg(args, i);
    return value.is_string() ? value.as_string().str() : std::string();
}

// Text other than these two words gives Any, including the empty text of a missing argument, so a
// misspelt group in a row widens the check and isn't reported.
UnitGroup group_named(std::string_view name) {
    if (name == "date") return UnitGroup::Date;
    if (name == "time") return UnitGroup::Time;
    return UnitGroup::Any;
}

// An empty optional stands for both an explicit 'auto' and an option that wasn't given. That is
// why unit({}, 'smallestUnit', 'time', false) prints auto although auto isn't allowed there.
std::string unit_text(std::optional<TemporalUnit> unit) {
    return unit ? std::string(temporal_unit_name(*unit)) : "auto";
}

// overflow(options)
JsResult probe_overflow(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // JS_TRY leaves the probe with the reader's error when there is one, so the script sees the
    // exception as the reader raised it and rows can match its type and message.
    const Overflow overflow = JS_TRY(get_overflow_option(interp, arg(args, 0)));
    return JsValue::string(overflow == Overflow::Reject ? "reject" : "constrain");
}

// roundingMode(options): the default is halfExpand.
JsResult probe_rounding_mode(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, arg(args, 0), RoundingMode::HalfExpand));
    return JsValue::string(rounding_mode_name(mode));
}

// roundingIncrement(options)
JsResult probe_rounding_increment(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // A script number is a double, hence the cast. The largest accepted increment, 1e9, is far
    // below 2^53, so no digit is lost.
    return JsValue::number(static_cast<double>(JS_TRY(get_rounding_increment_option(interp, arg(args, 0)))));
}

// unit(options, name, group, autoAllowed)
JsResult probe_unit(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // A missing fourth argument converts to false and so means No. That refuses an explicit 'auto'
    // only; an absent option is still accepted.
    const AutoAllowed auto_allowed = to_boolean(arg(args, 3)) ? AutoAllowed::Yes : AutoAllowed::No;
    const std::optional<TemporalUnit> unit = JS_TRY(
        get_temporal_unit_option(interp, arg(args, 0), text_arg(args, 1), auto_allowed, group_named(text_arg(args, 2))));
    return JsValue::string(unit_text(unit));
}

// fractionalSecondDigits(options): "auto" or the digit count.
JsResult probe_fractional_digits(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const FractionDigits digits = JS_TRY(get_fractional_second_digits_option(interp, arg(args, 0)));
    // The check is on whether a count is present, not on its value, because 0 is a valid digit
    // count and must print 0 rather than auto.
    return digits.count ? JsValue::number(*digits.count) : JsValue::string("auto");
}

// disambiguation(options), offset(options) with the default "reject".
JsResult probe_disambiguation(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The enumerator's value is the index, so these names must stay in the order Disambiguation
    // declares, with an entry for each enumerator. After a reorder the probe would print the wrong
    // word, and a value past the last entry would read outside the array.
    constexpr std::string_view k_names[] = {"compatible", "earlier", "later", "reject"};
    return JsValue::string(k_names[static_cast<std::size_t>(JS_TRY(get_disambiguation_option(interp, arg(args, 0))))]);
}
JsResult probe_offset(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // Indexed by OffsetOption's value under the same rule as the disambiguation names, but in that
    // enum's own order.
    constexpr std::string_view k_names[] = {"prefer", "use", "ignore", "reject"};
    const OffsetOption offset = JS_TRY(get_offset_option(interp, arg(args, 0), OffsetOption::Reject));
    return JsValue::string(k_names[static_cast<std::size_t>(offset)]);
}

// calendarName(options): the annotation.
JsResult probe_calendar_name(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The annotation is empty for both auto and never, so a row can't show which of the two was
    // read.
    return JsValue::string(calendar_annotation(JS_TRY(get_calendar_name_option(interp, arg(args, 0)))));
}

// timeZoneName(options): "show" or "hide", then "critical" when it is.
JsResult probe_time_zone_name(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const ShowTimeZoneName show = JS_TRY(get_time_zone_name_option(interp, arg(args, 0)));
    return JsValue::string(std::string(show.show ? "show" : "hide") + (show.critical ? " critical" : ""));
}

// differenceSettings(options, "since" | "until", caller): the caller is
// the type whose unit group and defaults are used.
JsResult probe_difference_settings(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The group limits which units the options may name. fallback_smallest applies when
    // smallestUnit is absent, and default_largest when largestUnit is absent, unless the smallest
    // unit is larger, in which case that one is used for both.
    struct Caller {
        std::string_view name;
        UnitGroup group;
        TemporalUnit fallback_smallest;
        TemporalUnit default_largest;
    };
    using U = TemporalUnit;
    // Empty options print a row's defaults: PlainYearMonth gives year month trunc 1. PlainDate has
    // Day for both, and smallestUnit 'year' lifts the largest unit with it, giving year year trunc
    // 1.
    constexpr Caller k_callers[] = {
        {"Instant", UnitGroup::Time, U::Nanosecond, U::Second},
        {"PlainDate", UnitGroup::Date, U::Day, U::Day},
        {"PlainTime", UnitGroup::Time, U::Nanosecond, U::Hour},
        {"PlainDateTime", UnitGroup::Any, U::Nanosecond, U::Day},
        {"ZonedDateTime", UnitGroup::Any, U::Nanosecond, U::Hour},
        {"PlainYearMonth", UnitGroup::Date, U::Month, U::Year},
    };
    const std::string caller_name = text_arg(args, 2);
    for (const Caller& caller : k_callers) {
        if (caller.name != caller_name) continue;
        // Any second argument other than since counts as until, so a misspelt operation isn't
        // reported. The rows tell the two apart by the rounding mode: floor comes out as ceil for
        // since and stays floor for until.
        const auto operation = text_arg(args, 1) == "since" ? DifferenceOperation::Since : DifferenceOperation::Until;
        // The increment's range is checked as it is read, before roundingMode. Whether it divides
        // evenly depends on the smallest unit, which is read last, so that error can come only
        // after the four reads.
        const DifferenceSettings settings = JS_TRY(get_difference_settings(
            interp, arg(args, 0), operation, caller.group, caller.fallback_smallest, caller.default_largest));
        // The printed order is largest unit, smallest unit, mode, increment, which isn't the order
        // of the reads. PlainTime with smallestUnit 'minute' and roundingIncrement 15 prints hour
        // minute trunc 15.
        return JsValue::string(std::string(temporal_unit_name(settings.largest_unit)) + " " +
                               std::string(temporal_unit_name(settings.smallest_unit)) + " " +
                               std::string(rounding_mode_name(settings.rounding_mode)) + " " +
                               std::to_string(settings.rounding_increment));
    }
    return type_error("unknown caller " + caller_name);
}

// Runs `source` in the full realm with the probes as global functions.
ScriptOutcome run_with_probes(std::string_view source) {
    ScriptOutcome outcome;
    // Parsing happens before run_with_stack. A source that fails to parse returns at once with the
    // rendered error as its text, and no realm is built for it.
    JsExpected<Program> program = parse_program(source);
    if (!program) {
        outcome.text = render_uncaught_error(program.error());
        return outcome;
    }
    // The lambda uses program and outcome by reference, so both are declared outside it, and
    // outcome is filled in only once run_with_stack has returned.
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        // Every source gets a new interpreter, so globals such as log and logged from one row
        // can't reach the next.
        Interpreter interp(RealmSetup::Full);
        const std::pair<std::string_view, NativeFn> probes[] = {
            {"overflow", probe_overflow},
            {"roundingMode", probe_rounding_mode},
            {"roundingIncrement", probe_rounding_increment},
            {"unit", probe_unit},
            {"fractionalSecondDigits", probe_fractional_digits},
            {"disambiguation", probe_disambiguation},
            {"offset", probe_offset},
            {"calendarName", probe_calendar_name},
            {"timeZoneName", probe_time_zone_name},
            {"differenceSettings", probe_difference_settings},
        };
        for (const auto& [name, fn] : probes)
            realm::define_value(interp, interp.global_object, name, JsValue::function(realm::make_native(interp, fn, name, 1)));
        JsResult result = interp.run_program(*program);
        // Success and failure share one text field, so a row expects either a displayed value or a
        // line starting with Uncaught. A string result prints bare, as reject, but is quoted
        // inside an array, as in [ 'later', 'reject' ]. Both renderers belong to interp, so this
        // has to happen before the lambda ends.
        outcome.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        outcome.console = std::move(interp.console_lines);
    });
    // GoogleTest's ASSERT macros return without a value and don't compile in a function that
    // returns one, so this is an EXPECT. After a failed run the test is marked failed and the
    // outcome is still returned.
    EXPECT_TRUE(ran.has_value());
    return outcome;
}

// The EXPECT checks let the remaining rows run after a mismatch, and the trace names the source
// that failed.
void check_probe_cases(std::span<const ScriptCase> cases) {
    for (const ScriptCase& row : cases) {
        SCOPED_TRACE(row.source);
        ScriptOutcome outcome = run_with_probes(row.source);
        EXPECT_EQ(outcome.text, row.expected);
        EXPECT_EQ(outcome.console, row.console);
    }
}

// A proxy over `target` that logs the name of every property read.
#define VARN_TEST_LOGGING_PROXY                                                                    \
    "var log = []; var logged = object => new Proxy(object, { get(t, k, r) { log.push(String(k));" \
    " return Reflect.get(t, k, r); } });"

// Overflow, disambiguation, calendarName and differenceSettings refuse null, primitives and
// functions, and take only undefined as no options. The remaining readers fall back to their
// defaults, so a function carrying roundingMode 'floor' still gives halfExpand.
TEST(TemporalOptionReaders, OptionsArgument) {
    const ScriptCase cases[] = {
        {"overflow(5)", "Uncaught TypeError: options must be an object or undefined"},
        {"overflow(null)", "Uncaught TypeError: options must be an object or undefined"},
        {"overflow(function () {})", "Uncaught TypeError: options must be an object or undefined"},
        {"disambiguation('later')", "Uncaught TypeError: options must be an object or undefined"},
        {"calendarName(true)", "Uncaught TypeError: options must be an object or undefined"},
        {"differenceSettings(1n, 'until', 'PlainTime')", "Uncaught TypeError: options must be an object or undefined"},
        {"[overflow(), disambiguation(), calendarName(), differenceSettings(undefined, 'until', 'PlainTime')]",
         "[ 'constrain', 'compatible', '', 'hour nanosecond trunc 1' ]"},
        // The other readers take a non-object for no options and read nothing.
        {"var f = function () {}; f.roundingMode = 'floor'; f.offset = 'use';"
         " [roundingMode(5), roundingMode(f), roundingIncrement('x'), offset(f), timeZoneName(null),"
         " fractionalSecondDigits(9), unit(3, 'smallestUnit', 'any', false)]",
         "[ 'halfExpand', 'halfExpand', 1, 'reject', 'show', 'auto', 'auto' ]"},
        // Properties come through the prototype chain and getters.
        {"[overflow(Object.create({ overflow: 'reject' })), roundingMode({ get roundingMode() { return 'ceil'; } })]",
         "[ 'reject', 'ceil' ]"},
        // An undefined value is the default.
        {"[overflow({ overflow: undefined }), offset({ offset: undefined }), roundingIncrement({ roundingIncrement:"
         " undefined })]",
         "[ 'constrain', 'reject', 1 ]"},
    };
    check_probe_cases(cases);
}

// Words match by exact case, so Reject and HalfEven are RangeErrors. Conversion to text comes
// first and its errors keep their type: a Symbol gives a TypeError, and an EvalError thrown by
// toString comes out unchanged. The accepted words differ by option: always is valid for
// calendarName but refused for timeZoneName.
TEST(TemporalOptionReaders, TextOptions) {
    const ScriptCase cases[] = {
        {"overflow({ overflow: 'reject' })", "reject"},
        {"overflow({ overflow: 'Reject' })", "Uncaught RangeError: invalid overflow option"},
        // ToString runs on the value.
        {"overflow({ overflow: { toString() { return 'reject'; } } })", "reject"},
        {"overflow({ overflow: Symbol() })", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        {"overflow({ overflow: { toString() { throw new EvalError('own'); } } })", "Uncaught EvalError: own"},
        {"roundingMode({ roundingMode: 'halfEven' })", "halfEven"},
        {"roundingMode({ roundingMode: 'HalfEven' })", "Uncaught RangeError: invalid roundingMode"},
        {"[disambiguation({ disambiguation: 'later' }), disambiguation({ disambiguation: 'reject' })]",
         "[ 'later', 'reject' ]"},
        {"disambiguation({ disambiguation: 'latest' })", "Uncaught RangeError: invalid disambiguation option"},
        {"[offset({ offset: 'prefer' }), offset({ offset: 'ignore' })]", "[ 'prefer', 'ignore' ]"},
        {"offset({ offset: '+01:00' })", "Uncaught RangeError: invalid offset option"},
        {"['auto', 'never', 'always', 'critical'].map(c => calendarName({ calendarName: c }))",
         "[ '', '', '[u-ca=iso8601]', '[!u-ca=iso8601]' ]"},
        {"calendarName({ calendarName: 'ALWAYS' })", "Uncaught RangeError: invalid calendarName option"},
        {"['auto', 'never', 'critical'].map(c => timeZoneName({ timeZoneName: c }))",
         "[ 'show', 'hide', 'show critical' ]"},
        {"timeZoneName({ timeZoneName: 'always' })", "Uncaught RangeError: invalid timeZoneName option"},
    };
    check_probe_cases(cases);
}

// roundingIncrement converts its value to a number, so '7' and an object with valueOf work, while
// 1n is a TypeError. The fraction is dropped, giving 2 for 2.5, yet 1e9 + 0.5 is refused, so the
// upper limit applies to the value before its fraction goes.
TEST(TemporalOptionReaders, NumericOptions) {
    // fractionalSecondDigits takes only a number primitive as a count. Other values are judged as
    // text that must be auto, so '3', 3n and new Number(3) fail, while an object whose toString
    // returns auto passes. Among numbers, 9.7 gives 9 but -0.5 is refused, although cutting off
    // its fraction would leave 0.
    const ScriptCase cases[] = {
        {"[2.5, 1.9, 1, 1e9, '7', { valueOf() { return 3; } }].map(i => roundingIncrement({ roundingIncrement: i }))",
         "[ 2, 1, 1, 1000000000, 7, 3 ]"},
        {"roundingIncrement({ roundingIncrement: 0 })",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        {"roundingIncrement({ roundingIncrement: 1e9 + 1 })",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        {"roundingIncrement({ roundingIncrement: 1e9 + 0.5 })",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        {"roundingIncrement({ roundingIncrement: NaN })",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        {"roundingIncrement({ roundingIncrement: Infinity })",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        {"roundingIncrement({ roundingIncrement: 1n })",
         "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        {"[9.7, 0, 3, 'auto', { toString() { return 'auto'; } }]"
         ".map(d => fractionalSecondDigits({ fractionalSecondDigits: d }))",
         "[ 9, 0, 3, 'auto', 'auto' ]"},
        {"fractionalSecondDigits({ fractionalSecondDigits: -0.5 })",
         "Uncaught RangeError: fractionalSecondDigits must be between 0 and 9"},
        {"fractionalSecondDigits({ fractionalSecondDigits: 10 })",
         "Uncaught RangeError: fractionalSecondDigits must be between 0 and 9"},
        {"fractionalSecondDigits({ fractionalSecondDigits: NaN })",
         "Uncaught RangeError: fractionalSecondDigits must be between 0 and 9"},
        {"fractionalSecondDigits({ fractionalSecondDigits: '3' })",
         "Uncaught RangeError: fractionalSecondDigits must be 'auto' or an integer 0-9"},
        {"fractionalSecondDigits({ fractionalSecondDigits: 3n })",
         "Uncaught RangeError: fractionalSecondDigits must be 'auto' or an integer 0-9"},
        {"fractionalSecondDigits({ fractionalSecondDigits: new Number(3) })",
         "Uncaught RangeError: fractionalSecondDigits must be 'auto' or an integer 0-9"},
    };
    check_probe_cases(cases);
}

// With auto not allowed, an absent option yields no unit but an explicit auto is a RangeError.
// Plural names give the singular unit, so days prints day. An unknown name and a known unit
// outside the group, such as hours in the date group, have separate messages.
TEST(TemporalOptionReaders, UnitOptions) {
    const ScriptCase cases[] = {
        {"[unit({ smallestUnit: 'days' }, 'smallestUnit', 'date', false), unit({}, 'smallestUnit', 'time', false),"
         " unit({ largestUnit: 'auto' }, 'largestUnit', 'any', true), unit({ unit: 'hours' }, 'unit', 'any', false)]",
         "[ 'day', 'auto', 'auto', 'hour' ]"},
        {"unit({ smallestUnit: 'Day' }, 'smallestUnit', 'any', false)", "Uncaught RangeError: invalid Temporal unit"},
        {"unit({ smallestUnit: 'auto' }, 'smallestUnit', 'any', false)",
         "Uncaught RangeError: 'auto' is not a valid unit for this option"},
        {"unit({ largestUnit: 'hours' }, 'largestUnit', 'date', true)",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"unit({ largestUnit: 'day' }, 'largestUnit', 'time', true)",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
    };
    check_probe_cases(cases);
}

// An increment must divide the unit's maximum and stay below it. 60 minutes divided by 7 leaves 4
// over, so 7 is refused, while 15 passes. For hours, 24 divides 24 but isn't below it, so 12 is
// accepted and 24 isn't. Days have no such limit here, and 1e9 passes.
TEST(TemporalOptionReaders, DifferenceSettings) {
    // The proxy macro is a string literal that joins the one after it, so log and logged are
    // declared in the same source as the call. Where a read fails, the catch block pushes the
    // error onto the same log, and the expected text shows which reads came before it.
    const ScriptCase cases[] = {
        {"differenceSettings({}, 'until', 'PlainTime')", "hour nanosecond trunc 1"},
        {"differenceSettings({}, 'since', 'Instant')", "second nanosecond trunc 1"},
        {"differenceSettings({}, 'until', 'PlainYearMonth')", "year month trunc 1"},
        {"differenceSettings({ smallestUnit: 'year' }, 'until', 'PlainDate')", "year year trunc 1"},
        {"differenceSettings({ smallestUnit: 'minute' }, 'until', 'ZonedDateTime')", "hour minute trunc 1"},
        // since negates floor and ceil; halfEven is kept.
        {"differenceSettings({ roundingMode: 'floor' }, 'since', 'PlainTime')", "hour nanosecond ceil 1"},
        {"differenceSettings({ roundingMode: 'halfCeil' }, 'since', 'PlainTime')", "hour nanosecond halfFloor 1"},
        {"differenceSettings({ roundingMode: 'floor' }, 'until', 'PlainTime')", "hour nanosecond floor 1"},
        {"differenceSettings({ roundingMode: 'halfEven' }, 'since', 'PlainTime')", "hour nanosecond halfEven 1"},
        {"differenceSettings({ largestUnit: 'second', smallestUnit: 'hour' }, 'until', 'PlainTime')",
         "Uncaught RangeError: largestUnit cannot be smaller than smallestUnit"},
        {"differenceSettings({ largestUnit: 'hours' }, 'until', 'PlainDate')",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"differenceSettings({ largestUnit: 'day' }, 'until', 'PlainTime')",
         "Uncaught RangeError: Temporal unit is not allowed for this operation"},
        {"differenceSettings({ smallestUnit: 'auto' }, 'until', 'PlainTime')",
         "Uncaught RangeError: 'auto' is not a valid unit for this option"},
        {"differenceSettings({ smallestUnit: 'minute', roundingIncrement: 7 }, 'until', 'PlainTime')",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"differenceSettings({ smallestUnit: 'minute', roundingIncrement: 15 }, 'until', 'PlainTime')",
         "hour minute trunc 15"},
        {"differenceSettings({ smallestUnit: 'hour', roundingIncrement: 24 }, 'until', 'PlainTime')",
         "Uncaught RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
        {"differenceSettings({ smallestUnit: 'hour', roundingIncrement: 12 }, 'until', 'PlainTime')",
         "hour hour trunc 12"},
        {"differenceSettings({ smallestUnit: 'day', roundingIncrement: 1e9 }, 'until', 'PlainDate')",
         "day day trunc 1000000000"},
        {"differenceSettings({ roundingIncrement: 2.5 }, 'until', 'PlainDate')", "day day trunc 2"},
        {"differenceSettings({ roundingIncrement: 1e9 + 1 }, 'until', 'PlainDate')",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        {"differenceSettings({ roundingIncrement: NaN }, 'until', 'PlainDate')",
         "Uncaught RangeError: roundingIncrement must be between 1 and 1e9"},
        // The four reads, in order, through a proxy.
        {VARN_TEST_LOGGING_PROXY
         "differenceSettings(logged({ largestUnit: 'day', smallestUnit: 'hour' }), 'since', 'PlainDateTime') + ' '"
         " + log.join()",
         "day hour trunc 1 largestUnit,roundingIncrement,roundingMode,smallestUnit"},
        // A failing read ends it before the later reads.
        {VARN_TEST_LOGGING_PROXY
         "try { differenceSettings(logged({ roundingIncrement: 0 }), 'until', 'PlainTime'); }"
         " catch (e) { log.push(e.message); } log.join()",
         "largestUnit,roundingIncrement,roundingIncrement must be between 1 and 1e9"},
        {VARN_TEST_LOGGING_PROXY
         "try { differenceSettings(logged({ roundingMode: 'sideways' }), 'until', 'PlainTime'); }"
         " catch (e) { log.push(e.message); } log.join()",
         "largestUnit,roundingIncrement,roundingMode,invalid roundingMode"},
        // The options type is checked before any read.
        {VARN_TEST_LOGGING_PROXY
         "try { differenceSettings(5, 'until', 'PlainTime'); } catch (e) { log.push(e.name); } log.join()",
         "TypeError"},
    };
    check_probe_cases(cases);
}

#undef VARN_TEST_LOGGING_PROXY

}  // namespace
}  // namespace js
