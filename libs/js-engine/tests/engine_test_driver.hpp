#pragma once
// The engine test drivers: source text in, console lines, result or error
// text out, with the run limits overridable per case. Programs run on a
// thread with the engine's stack, as every script run does.
//
// run_in_realm and check_script_cases run each source on a fresh
// interpreter with the full realm (what run_code runs scripts in):
//
//     const ScriptCase cases[] = {
//         {"Symbol('x').toString()", "Symbol(x)"},
//         {"console.log('a', [1])", "undefined", {"a [ 1 ]"}},
//         {"null.x", "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
//         {"while (true) {}", k_step_limit_text, {}, step_limit(1000)},
//     };
//     check_script_cases(cases);
//
// ScriptRun runs in the small test realm plus a few global getters that let
// a program observe the engine without builtins:
//   tick   logs "tick" and answers 1
//   fatal  ends the run with the Fatal error "test abort"
//   boom   throws the TypeError "boom"
//   requeue  logs "job", queues a job that reads `requeue` again

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter_test_support.hpp"
#include "js/parser.hpp"
#include "runtime/invariant.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/stack_thread.hpp"

namespace js::testing {

struct ScriptOutcome {
    std::vector<std::string> console;
    // The completion value's display, or the error that ended the run.
    std::string text;
};

namespace driver_natives {

inline JsResult tick(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("tick");
    return JsValue::number(1);
}
inline JsResult fatal(Interpreter&, JsValue, std::span<const JsValue>) { return fatal_error("test abort"); }
inline JsResult boom(Interpreter&, JsValue, std::span<const JsValue>) { return type_error("boom"); }
// A job that reads the global getter `requeue`, which queues it again.
inline JsResult requeue(Interpreter& interp, JsValue, std::span<const JsValue>);
inline JsResult requeue_job(Interpreter& interp, JsValue, std::span<const JsValue>) {
    JS_TRY(interp.get_v(JsValue::object(interp.global_object), "requeue"));
    return JsValue::undefined();
}
inline JsResult requeue(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("job");
    std::uint32_t job = JS_TRY(interp.make_native_function(requeue_job, "requeue_job", 0));
    interp.jobs.push_back(Job{Job::Call{job, JsValue::undefined()}});
    return JsValue::undefined();
}

}  // namespace driver_natives

class ScriptRun : public TestRealm {
public:
    ScriptRun() {
        getter("tick", driver_natives::tick);
        getter("fatal", driver_natives::fatal);
        getter("boom", driver_natives::boom);
        getter("requeue", driver_natives::requeue);
        interp.object_baseline = interp.objects.size();
    }

    void getter(std::string_view name, NativeFn fn) {
        define(global(), name, Property::accessor(native(fn, name), std::nullopt, false, true));
    }

    ScriptOutcome run(std::string_view source, std::optional<RunLimits> limits = std::nullopt) {
        ScriptOutcome outcome;
        JsExpected<Program> program = parse_program(source);
        if (!program) {
            outcome.text = render_uncaught_error(program.error());
            return outcome;
        }
        if (limits) interp.set_limits(*limits);
        JsResult result = JsValue::undefined();
        auto ran = run_with_stack(k_engine_stack_bytes, [&] { result = interp.run_program(*program); });
        EXPECT_TRUE(ran.has_value());
        outcome.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        outcome.console = take_log();
        return outcome;
    }
};

// --- Runs in the full realm ------------------------------------------------------

// The texts of the limits that end runs, as error texts.
inline constexpr const char k_cpu_limit_text[] =
    "Fatal: CPU time limit exceeded \xE2\x80\x94 execution aborted (excessive CPU time)";
inline constexpr const char k_step_limit_text[] =
    "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)";
inline constexpr const char k_allocation_limit_text[] =
    "Fatal: allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)";

// Runs `source` on a new interpreter with the full realm, under `limits`
// (the engine's defaults without). The text is the completion value's
// console display, or the error that ended the run ("Uncaught TypeError:
// ...", "SyntaxError: ... (at a..b)", "Fatal: ..."). The console lines are
// kept whichever way the run ended. The run's memory is charged to an
// account with the limits' memory limit, as run_script does, and `peak`
// (when given) receives the most it held.
// `edit`, when given, changes the parsed program before it runs.
inline ScriptOutcome run_in_realm(std::string_view source, std::optional<RunLimits> limits = std::nullopt,
                                  std::uint64_t* peak = nullptr, const std::function<void(Program&)>& edit = {}) {
    ScriptOutcome outcome;
    JsExpected<Program> program = parse_program(source);
    if (!program) {
        outcome.text = render_uncaught_error(program.error());
        return outcome;
    }
    if (edit) edit(*program);
    const RunLimits run_limits = limits.value_or(RunLimits{});
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope account(run_limits.memory_limit);
        try {
            Interpreter interp(RealmSetup::Full);
            interp.set_limits(run_limits);
            JsResult result = JsValue::undefined();
            try {
                result = interp.run_program(*program);
            } catch (const std::bad_alloc&) {
                result = fatal_error(std::string(k_allocation_limit_message));
            }
            account.close_limit();
            outcome.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
            outcome.console = std::move(interp.console_lines);
        } catch (const std::bad_alloc&) {
            account.close_limit();
            outcome.text = std::string("Fatal: ") + std::string(k_allocation_limit_message);
        } catch (const InvariantFailure& failure) {
            outcome.text = std::string("Fatal: internal error: ") + failure.what();
        }
        if (peak) *peak = static_cast<std::uint64_t>(account.account().peak);
    });
    EXPECT_TRUE(ran.has_value());
    return outcome;
}

// What the run of `source` held at its peak beyond an empty run's peak,
// both under a memory limit far above either; the run must answer
// `expected`. For tests that bound what a kind of data costs: memory is
// what they measure, so the runs get a CPU limit that no machine's speed
// decides, in any collection mode.
inline std::uint64_t peak_above_empty_run(std::string_view source, std::string_view expected) {
    RunLimits limits;
    limits.memory_limit = std::uint64_t{256} << 20;
    limits.cpu_limit_ms = 600'000;
    std::uint64_t empty_peak = 0;
    EXPECT_EQ(run_in_realm("0", limits, &empty_peak).text, "0");
    std::uint64_t peak = 0;
    EXPECT_EQ(run_in_realm(source, limits, &peak).text, expected) << source;
    return peak > empty_peak ? peak - empty_peak : 0;
}

// One row of a script table: the source, the expected text (the
// completion's display or the error, see run_in_realm), the console lines
// the run must print, and the limits (the engine's defaults without).
struct ScriptCase {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
    std::optional<RunLimits> limits = std::nullopt;
};

inline void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.source; }
// The name of a parameterised row of any table: its index.
struct CaseName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return "case" + std::to_string(info.index);
    }
};
inline constexpr CaseName case_name{};

// Runs every row in its own realm and checks its text and console lines.
inline void check_script_cases(std::span<const ScriptCase> cases) {
    for (const ScriptCase& row : cases) {
        SCOPED_TRACE(row.source);
        ScriptOutcome outcome = run_in_realm(row.source, row.limits);
        EXPECT_EQ(outcome.text, row.expected);
        EXPECT_EQ(outcome.console, row.console);
    }
}

// Runs with a step limit of `steps` and the default object and buffer
// limits.
inline RunLimits step_limit(std::uint64_t steps) {
    RunLimits limits;
    limits.step_limit = steps;
    return limits;
}

// What a program cost: its steps, the objects it counted as made and those
// it stored, and how it ended.
struct RunCost {
    std::uint64_t steps = 0;
    std::uint64_t objects = 0;
    std::uint64_t stored = 0;
    ScriptOutcome outcome;
};

// Runs `setup`, then `source` as a second program in the same realm (each
// program's counters start at zero), this one under `steps` when given.
inline RunCost run_after(std::string_view setup, std::string_view source,
                         std::optional<std::uint64_t> steps = std::nullopt) {
    RunCost cost;
    JsExpected<Program> first = parse_program(setup);
    JsExpected<Program> second = parse_program(source);
    EXPECT_TRUE(first.has_value() && second.has_value());
    if (!first || !second) return cost;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        EXPECT_TRUE(interp.run_program(*first).has_value());
        if (steps) interp.set_limits(step_limit(*steps));
        const std::uint64_t stored_before = interp.objects.size();
        JsResult result = interp.run_program(*second);
        cost.steps = interp.steps;
        cost.objects = interp.objects_created();
        cost.stored = interp.objects.size() - stored_before;
        cost.outcome.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        cost.outcome.console = std::move(interp.console_lines);
    });
    EXPECT_TRUE(ran.has_value());
    return cost;
}

// For a fast path that stands in for work a script could see: `source` run
// after `fast_setup` (the fast path taken) and after `protocol_setup` (the
// work done) must charge the same steps, count the same objects and end the
// same way, and so must it under a step limit of a quarter, a half and one
// short of its steps. Answers the two unlimited runs' costs.
inline std::pair<RunCost, RunCost> expect_same_cost(std::string_view fast_setup, std::string_view protocol_setup,
                                                    std::string_view source) {
    RunCost fast = run_after(fast_setup, source);
    RunCost protocol = run_after(protocol_setup, source);
    EXPECT_EQ(fast.steps, protocol.steps);
    EXPECT_EQ(fast.objects, protocol.objects);
    EXPECT_EQ(fast.outcome.text, protocol.outcome.text);
    EXPECT_EQ(fast.outcome.console, protocol.outcome.console);
    for (const std::uint64_t limit : {fast.steps / 4, fast.steps / 2, fast.steps - 1}) {
        SCOPED_TRACE(limit);
        const RunCost cut = run_after(fast_setup, source, limit);
        const RunCost cut_protocol = run_after(protocol_setup, source, limit);
        EXPECT_EQ(cut.outcome.text, k_step_limit_text);
        EXPECT_EQ(cut.outcome.text, cut_protocol.outcome.text);
        EXPECT_EQ(cut.outcome.console, cut_protocol.outcome.console);
        EXPECT_EQ(cut.objects, cut_protocol.objects);
    }
    return {std::move(fast), std::move(protocol)};
}

}  // namespace js::testing
