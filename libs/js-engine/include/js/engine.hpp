#pragma once
// The engine's entry for one script run: source text in; the outcome, the
// console lines and the completion text out. Every run gets a fresh
// interpreter on a thread with the engine's large fixed stack, and nothing
// of it survives the call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace js {

// The limits an embedding sets for a run. Exceeding one ends the run with a
// Fatal error that scripts cannot catch.
struct RunLimits {
    std::uint64_t step_limit = 100'000'000;
    std::uint64_t object_limit = 10'000'000;
    std::uint64_t buffer_limit = std::uint64_t{8} << 30;
};

struct RunOutcome {
    enum class Kind : std::uint8_t {
        Completed,    // `completion` holds the display string of the value
        Threw,        // `message`: "Uncaught ..."
        SyntaxError,  // `message`: "SyntaxError: ... (at a..b)"
        Aborted,      // `message`: the Fatal message alone (a limit, memory, an internal failure)
    };

    Kind kind = Kind::Completed;
    std::string message;
    std::vector<std::string> console_lines;
    std::optional<std::string> completion;
};

// Parses and runs `source` under `limits`. Never fails as a call: every
// failure of the run, memory exhaustion and broken engine invariants
// included, is an outcome.
RunOutcome run_script(std::string_view source, const RunLimits& limits);

}  // namespace js
