// What a loop that keeps nothing holds at its peak when it meets
// run_code's step limit, against the loop of plain objects in the same run:
// the records behind generators, async functions, promises, compiled
// patterns, matchAll and iterator helpers, Temporal values and disposal
// scopes are freed with their objects, so every row must stay near the
// plain loop (goal: 16 MiB at most, whatever the row makes).
//
// Each row runs through js::run_script with run_code's step limit and the
// engine's memory and CPU budgets; the object limit is lifted so that the
// step limit, not the count of objects made, ends every row, or, where the
// steps cost more time than the budget allows, the CPU-time limit: either
// is as expected. The CPU time is the process's across the run, set-up
// included.
//
// The last two rows run the plain loop below 1 and 500 script calls, and
// their CPU times are compared: the deeper native stack must not make the
// collections dearer.
//
// Usage: bench_js_garbage_loops [--only NAME]

#include <sys/resource.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "js/engine.hpp"

namespace {

struct Row {
    const char* name;
    const char* source;
};

const Row k_rows[] = {
    {"empty run", "0"},
    {"plain objects", "for (;;) ({a: 1})"},
    {"generators", "for (;;) (function* () {})()"},
    {"async functions", "for (;;) (async function () {})()"},
    {"forever-pending awaits", "async function f() { await new Promise(() => {}) } for (;;) f()"},
    {"async generators", "for (;;) (async function* () {})().next()"},
    {"Promise.resolve", "for (;;) Promise.resolve(1)"},
    {"new Promise", "for (;;) new Promise((r) => r(1))"},
    {"Promise.all", "for (;;) Promise.all([])"},
    {"Temporal.Duration", "for (;;) Temporal.Duration.from({days: 1})"},
    {"matchAll", "for (;;) 'abc'.matchAll(/b/g)"},
    {"iterator helpers", "for (;;) [1].values().map((x) => x)"},
    {"Iterator.concat", "for (;;) Iterator.concat([1])"},
    {"new RegExp of one text", "for (;;) new RegExp('a')"},
    {"new RegExp of new texts", "for (let i = 0; ; i++) new RegExp('a' + i)"},
    {"DisposableStack", "for (;;) new DisposableStack()"},
    {"using scopes", "for (;;) { using x = null }"},
    // The plain loop again below 1 and 500 script calls: a collection's cost
    // must not grow with what the native stack holds beneath the loop.
    {"plain objects, depth 1", "function f(n) { if (n > 1) return f(n - 1); for (;;) ({a: 1}) } f(1)"},
    {"plain objects, depth 500", "function f(n) { if (n > 1) return f(n - 1); for (;;) ({a: 1}) } f(500)"},
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> only;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--only") only = argv[i + 1];
    js::RunLimits limits;
    limits.step_limit = 50'000'000;
    limits.object_limit = 1'000'000'000;
    limits.buffer_limit = 268'435'456;

    std::printf("Peak memory of loops that keep nothing, to run_code's step limit, against plain objects\n\n");
    std::printf("%-26s%12s%10s%10s  %s\n", "script", "peak MiB", "/plain", "CPU s", "ended");
    double plain = 0;
    double shallow_cpu = 0;
    double deep_cpu = 0;
    for (const Row& row : k_rows) {
        const std::string_view name = row.name;
        if (only && *only != name && name != "plain objects") continue;
        const double start = cpu_seconds();
        js::RunOutcome outcome = js::run_script(row.source, limits);
        const double took = cpu_seconds() - start;
        const double peak = mib(outcome.peak_memory);
        if (name == "plain objects") plain = peak;
        if (name == "plain objects, depth 1") shallow_cpu = took;
        if (name == "plain objects, depth 500") deep_cpu = took;
        std::string ended = outcome.kind == js::RunOutcome::Kind::Completed ? outcome.completion.value_or("") : outcome.message;
        if (ended.starts_with("step limit exceeded")) ended = "step limit";
        if (ended.starts_with("allocation limit exceeded")) ended = "allocation limit";
        if (ended.starts_with("CPU time limit exceeded")) ended = "CPU limit";
        const bool as_expected = name == "empty run" ? ended == "0" : ended == "step limit" || ended == "CPU limit";
        std::printf("%-26s%12.2f%10.2f%10.2f  %s%s%s\n", row.name, peak, plain > 0 ? peak / plain : 0.0, took,
                    ended.c_str(), as_expected ? "" : "  (UNEXPECTED)", peak > 16.0 ? "  (above 16 MiB)" : "");
        std::fflush(stdout);
    }
    if (shallow_cpu > 0 && deep_cpu > 0)
        std::printf("\nCPU of the plain loop at depth 500 against depth 1: %.2fx\n", deep_cpu / shallow_cpu);
    return 0;
}
