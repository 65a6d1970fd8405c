// One script run from source text to outcome: parse, a fresh interpreter
// with the caller's limits, the run, and the translation of its result.
// This is the engine's outer boundary: memory exhaustion and broken
// invariants unwind to here and end the run, never the process.

#include <cstring>
#include <exception>
#include <new>

#include "interpreter/interpreter.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"
#include "runtime/invariant.hpp"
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

RunOutcome run_here(std::string_view source, const RunLimits& limits) {
    JsExpected<Program> program = parse_program(source);
    if (!program) {
        RunOutcome outcome;
        outcome.kind = RunOutcome::Kind::SyntaxError;
        outcome.message = render_uncaught_error(program.error());
        return outcome;
    }
    Interpreter interp(RealmSetup::Full);
    interp.set_limits(limits);
    JsResult result = interp.run_program(*program);
    RunOutcome outcome;
    outcome.console_lines = std::move(interp.console_lines);
    if (result) {
        outcome.completion = result->to_display_string();
        return outcome;
    }
    const EngineError& error = result.error();
    if (const EngineError::Fatal* fatal = error.fatal_if()) return aborted(fatal->message, std::move(outcome.console_lines));
    outcome.kind = error.syntax_if() ? RunOutcome::Kind::SyntaxError : RunOutcome::Kind::Threw;
    outcome.message = interp.render_uncaught(error);
    return outcome;
}

}  // namespace

RunOutcome run_script(std::string_view source, const RunLimits& limits) {
    RunOutcome outcome;
    std::expected<void, int> ran = run_with_stack(k_engine_stack_bytes, [&] {
        try {
            outcome = run_here(source, limits);
        } catch (const std::bad_alloc&) {
            outcome = aborted("out of memory \xE2\x80\x94 execution aborted");
        } catch (const InvariantFailure& failure) {
            outcome = aborted(std::string("internal error: ") + failure.what());
        } catch (const std::exception& failure) {
            // A library refusal (a length beyond what a container holds).
            outcome = aborted(std::string("internal error: ") + failure.what());
        }
    });
    if (!ran) return aborted(std::string("cannot start the script thread: ") + std::strerror(ran.error()));
    return outcome;
}

}  // namespace js
