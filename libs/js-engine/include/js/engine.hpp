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
    // Bytes the run may hold at once: everything it allocates, the parse
    // included. Exceeding it ends the run with the allocation-limit error.
    std::uint64_t memory_limit = std::uint64_t{1} << 30;
    // CPU time of the run's thread, in milliseconds, counted from the start
    // of the run: a bound whatever the steps cost. A monitor thread reads
    // the clock of every run in progress, so a run ends soon after it passes
    // it, whatever it is doing, with the CPU-time-limit error.
    std::uint64_t cpu_limit_ms = 10'000;
};

// The bound on what all runs in progress hold together, across threads:
// half the machine's physical memory unless set. A run whose allocation
// would pass it ends with the allocation-limit error.
void set_process_memory_ceiling(std::uint64_t bytes);
std::uint64_t process_memory_ceiling();

struct RunOutcome {
    enum class Kind : std::uint8_t {
        Completed,    // `completion` holds the display of the value
        Threw,        // `message`: "Uncaught ..."
        SyntaxError,  // `message`: "SyntaxError: ... (at a..b)"
        Aborted,      // `message`: the Fatal message alone (a limit, memory, an internal failure)
    };

    Kind kind = Kind::Completed;
    std::string message;
    std::vector<std::string> console_lines;
    std::optional<std::string> completion;
    // The most bytes the run held at once.
    std::uint64_t peak_memory = 0;
};

// Parses and runs `source` under `limits`. Never fails as a call: every
// failure of the run, memory exhaustion and broken engine invariants
// included, is an outcome.
RunOutcome run_script(std::string_view source, const RunLimits& limits);

}  // namespace js
