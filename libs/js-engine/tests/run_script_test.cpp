#include "js/engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "js/run_stop.hpp"
#include "runtime/invariant.hpp"
#include "runtime/object_store.hpp"

namespace js {
namespace {

TEST(RunScript, OutcomesByKind) {
    struct Row {
        const char* source;
        RunOutcome::Kind kind;
        const char* text;  // the completion, or the message
    };
    const Row rows[] = {
        {"1; 'two'", RunOutcome::Kind::Completed, "two"},
        {"var x;", RunOutcome::Kind::Completed, "undefined"},
        {"[1, 2]", RunOutcome::Kind::Completed, "[ 1, 2 ]"},
        {"({a: [1, {b: 'c'}]})", RunOutcome::Kind::Completed, "{ a: [ 1, { b: 'c' } ] }"},
        {"throw {code: 42}", RunOutcome::Kind::Threw, "Uncaught { code: 42 }"},
        {"x; let x = 1", RunOutcome::Kind::Threw, "Uncaught ReferenceError: Cannot access 'x' before initialization"},
        {"with (null) {}", RunOutcome::Kind::Threw, "Uncaught TypeError: Cannot convert undefined or null to object"},
        {"let", RunOutcome::Kind::SyntaxError, "SyntaxError: expected an identifier in declaration (at 3..3)"},
        {"1; 1; 1; 1", RunOutcome::Kind::Aborted,
         "step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)"},
    };
    RunLimits limits;
    limits.step_limit = 7;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        RunOutcome outcome = run_script(row.source, limits);
        EXPECT_EQ(outcome.kind, row.kind);
        if (row.kind == RunOutcome::Kind::Completed) {
            ASSERT_TRUE(outcome.completion);
            EXPECT_EQ(*outcome.completion, row.text);
        } else {
            EXPECT_FALSE(outcome.completion);
            EXPECT_EQ(outcome.message, row.text);
        }
    }
}

// Every text of an outcome is bounded like a displayed value, however long
// the value: a completion, a thrown string, an error's message. The console
// lines of a run that fails stay in its outcome.
TEST(RunScript, AnswerTextsAreBounded) {
    constexpr std::size_t k_bound = std::size_t{1} << 20;
    const std::string cut = std::string(k_bound, 'x') + "\xE2\x80\xA6";
    struct Row {
        const char* source;
        RunOutcome::Kind kind;
        std::string text;
        std::vector<std::string> console = {};
    };
    const Row rows[] = {
        {"'x'.repeat(3 * 2 ** 20)", RunOutcome::Kind::Completed, cut},
        {"['x'.repeat(3 * 2 ** 20)]", RunOutcome::Kind::Completed, "[ '" + std::string(k_bound - 3, 'x') + "\xE2\x80\xA6"},
        {"console.log('before'); throw 'x'.repeat(3 * 2 ** 20)", RunOutcome::Kind::Threw, "Uncaught " + cut, {"before"}},
        {"throw new Error('x'.repeat(3 * 2 ** 20))", RunOutcome::Kind::Threw, "Uncaught Error: " + cut},
        {"'\\u00e9'.repeat(2 ** 20)", RunOutcome::Kind::Completed,
         [] {
             std::string text;
             for (std::size_t i = 0; i < k_bound / 2; ++i) text += "\u00E9";
             return text + "\xE2\x80\xA6";
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        RunOutcome outcome = run_script(row.source, RunLimits{});
        EXPECT_EQ(outcome.kind, row.kind);
        const std::string& text = row.kind == RunOutcome::Kind::Completed ? *outcome.completion : outcome.message;
        EXPECT_EQ(text.size(), row.text.size());
        EXPECT_TRUE(text == row.text);
        EXPECT_EQ(outcome.console_lines, row.console);
    }
}

// A broken invariant unwinds to the run's entry instead of stopping the
// process.
TEST(RunScript, BrokenInvariantsEndTheRunNotTheProcess) {
    ObjectStore store;
    store.alloc_object(std::nullopt);
    EXPECT_THROW((void)store.record(5), InvariantFailure);
    EXPECT_THROW((void)store.interner().resolve(1000), InvariantFailure);
}

// A host that stops every run ends runs in progress at their next step and
// runs that start at their first, however far their own limits are, and
// no script can catch it; once runs may go on again they do.
TEST(RunScript, StoppedRunsEnd) {
    const std::string stopped = "Fatal: " + std::string(k_runs_stopped_message);
    const testing::ScriptCase cases[] = {
        {"for (;;) {}", stopped.c_str(), {}, testing::step_limit(10'000'000)},
        {"try { for (;;) {} } catch (e) { 'caught' }", stopped.c_str(), {}, testing::step_limit(10'000'000)},
        {"console.log('before'); while (true) {}", stopped.c_str(), {}, testing::step_limit(10'000'000)},
    };
    set_runs_stopped(true);
    testing::check_script_cases(cases);
    set_runs_stopped(false);
    const testing::ScriptCase again[] = {{"let n = 0; for (let i = 0; i < 100000; i++) n++; n", "100000"}};
    testing::check_script_cases(again);
}

}  // namespace
}  // namespace js
