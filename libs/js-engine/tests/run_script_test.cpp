#include "js/engine.hpp"

#include <gtest/gtest.h>

#include <string>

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
        {"[1, 2]", RunOutcome::Kind::Completed, "[object Object]"},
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

// A broken invariant unwinds to the run's entry instead of stopping the
// process.
TEST(RunScript, BrokenInvariantsEndTheRunNotTheProcess) {
    ObjectStore store;
    store.alloc_object(std::nullopt);
    EXPECT_THROW((void)store.record(5), InvariantFailure);
    EXPECT_THROW((void)store.interner().resolve(1000), InvariantFailure);
}

}  // namespace
}  // namespace js
