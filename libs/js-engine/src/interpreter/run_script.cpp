// One script run from source text to outcome: parse, a fresh interpreter
// with the caller's limits, the run, and the translation of its result.
// This is the engine's outer boundary: memory exhaustion and broken
// invariants unwind to here and end the run, never the process.

#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "interpreter/interpreter.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"
#include "base/every_run_code.hpp"
#include "runtime/invariant.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/stack_thread.hpp"

namespace js {

namespace {

RunOutcome aborted(std::string message, std::vector<std::string> console_lines = {}) {
    RunOutcome outcome;
    outcome.kind = RunOutcome::Kind::Aborted;
    outcome.message = std::move(message);
    outcome.console_lines = std::move(console_lines);
    return outcome;
}

// The run itself. A refused allocation unwinds to here, where the
// interpreter (and its console lines) still exists, and becomes the
// allocation-limit error like any other limit.
JsResult run_guarded(Interpreter& interp, const Program& program) {
    try {
        return interp.run_program(program);
    } catch (const std::bad_alloc&) {
        return fatal_error(std::string(k_allocation_limit_message));
    }
}

RunOutcome run_here(std::string_view source, const RunLimits& limits, memory::AccountScope& account) {
    // The limits first: the run's CPU time counts the realm's set-up and the
    // parse (with the compiles of its pattern literals) too. The program
    // outlives the interpreter, whose records point into it.
    std::optional<JsExpected<Program>> parsed;
    Interpreter interp(RealmSetup::Full);
    interp.set_limits(limits);
    JsExpected<Program>& program = parsed.emplace(parse_program(source, limits.step_limit));
    if (!program) {
        RunOutcome outcome;
        outcome.kind = RunOutcome::Kind::SyntaxError;
        outcome.message = render_uncaught_error(program.error());
        return outcome;
    }
    JsResult result = run_guarded(interp, *program);
    // The run is over: building its answer runs no script, and every text
    // of it is bounded, so it is charged but no longer refused.
    account.close_limit();
    RunOutcome outcome;
    outcome.console_lines = std::move(interp.console_lines);
    if (result) {
        outcome.completion = interp.display_completion(*result);
        return outcome;
    }
    const EngineError& error = result.error();
    if (const EngineError::Fatal* fatal = error.fatal_if()) return aborted(fatal->message, std::move(outcome.console_lines));
    outcome.kind = error.syntax_if() ? RunOutcome::Kind::SyntaxError : RunOutcome::Kind::Threw;
    outcome.message = interp.render_uncaught(error);
    return outcome;
}

}  // namespace

void set_process_memory_ceiling(std::uint64_t bytes) { memory::set_process_ceiling(bytes); }

std::uint64_t process_memory_ceiling() { return memory::process_ceiling(); }

VARN_EVERY_RUN RunOutcome run_script(std::string_view source, const RunLimits& limits) {
    RunOutcome outcome;
    std::expected<void, int> ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope account(limits.memory_limit);
        try {
            outcome = run_here(source, limits, account);
        } catch (const std::bad_alloc&) {
            // Refused during the parse or the realm's set-up, or by the
            // machine itself: the same limit, since memory is what ran out.
            account.close_limit();
            outcome = aborted(std::string(k_allocation_limit_message));
        } catch (const InvariantFailure& failure) {
            account.close_limit();
            outcome = aborted(std::string("internal error: ") + failure.what());
        } catch (const std::exception& failure) {
            // A library refusal (a length beyond what a container holds).
            account.close_limit();
            outcome = aborted(std::string("internal error: ") + failure.what());
        }
        outcome.peak_memory = static_cast<std::uint64_t>(account.account().peak);
    });
    if (!ran) return aborted(std::string("cannot start the script thread: ") + std::strerror(ran.error()));
    return outcome;
}

}  // namespace js
