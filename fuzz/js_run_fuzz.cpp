// Fuzz target for the whole engine: any byte string is parsed and, when it
// parses, run in a fresh realm under small limits (10,000 steps, 10,000
// objects, 1 MiB of ArrayBuffer bytes, 32 MiB of memory), exactly as
// run_code runs scripts but with tighter budgets so that every input ends
// quickly. The small memory budget makes refused allocations common, so the
// unwinding of a refused run is fuzzed too.
//
// Every outcome a script can reach is fine: a completion, a thrown error, a
// syntax error, a limit. What is not: a crash or sanitizer report, and an
// "internal error" answer, which means a broken engine invariant (an index
// the engine handed out that is not there, a library exception) surfaced as
// the run's end. The collector runs in its checking mode, at every safe
// point and never reusing a freed id, so that a reference it missed shows
// as that internal error at the reference's next use.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interpreter/collector.hpp"
#include "js/engine.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool is_internal_failure(const js::RunOutcome& outcome) {
    if (outcome.kind != js::RunOutcome::Kind::Aborted) return false;
    return std::string_view(outcome.message).starts_with("internal error: ");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    js::set_collection_mode(js::CollectionMode::Checking);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    js::RunLimits limits;
    limits.step_limit = 10'000;
    limits.object_limit = 10'000;
    limits.buffer_limit = std::uint64_t{1} << 20;
    limits.memory_limit = std::uint64_t{32} << 20;
    const js::RunOutcome outcome = js::run_script(source, limits);
    check(!is_internal_failure(outcome));
    return 0;
}
