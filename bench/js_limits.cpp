// How long a script whose every step is a costly native takes to meet the
// step limit, against a plain loop in the same run. A `for (;;) X` loop of
// any native must reach run_code's 50,000,000 steps in about the time a
// plain loop does (goal: every family within 10x, most within 2x), and
// building a string of 1,000,000 characters by appending one at a time must
// stay linear (goal: under 0.5 s).
//
// Each row runs through js::run_script with run_code's limits in this
// process; the time is the process's CPU time (user plus system) across the
// run, set-up included. A row that ends some other way than expected says
// so.
//
// Usage: bench_js_limits [--only NAME]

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
    // How the run must end: "step" for the step limit, "limit" for the step
    // or the memory limit, else the completion.
    const char* expected;
};

const Row k_rows[] = {
    {"plain loop", "for (;;) {}", "step"},
    {"typed-array indexOf", "let t = new Uint8Array(2 ** 28); for (;;) t.indexOf(1)", "step"},
    {"typed-array fill", "let t = new Uint8Array(2 ** 28); for (;;) t.fill(1)", "step"},
    {"JSON.stringify", "let s = 'x'.repeat(2 ** 24); for (;;) JSON.stringify(s)", "step"},
    {"JSON.parse", "let j = JSON.stringify('x'.repeat(2 ** 24)); for (;;) JSON.parse(j)", "step"},
    {"toUpperCase", "let s = 'x'.repeat(2 ** 24); for (;;) s.toUpperCase()", "step"},
    {"BigInt text", "let b = (1n << 2000000n) - 1n; for (;;) String(b)", "step"},
    {"BigInt multiply", "let b = (1n << 1000000n) - 1n; for (;;) b * b", "step"},
    {"apply with a long list", "let a = new Array(1048575).fill(0); function f() {} for (;;) f.apply(null, a)", "step"},
    {"spread call", "let a = new Array(1048575).fill(0); function f() {} for (;;) f(...a)", "step"},
    {"console of long strings", "let s = 'x'.repeat(2 ** 20); for (;;) console.log(s, s, s, s)", "step"},
    {"prototype miss", "let o = {}; for (let i = 0; i < 99990; i++) o = Object.create(o); for (;;) o.missing", "step"},
    {"regexp flags loop", "var re = /b/; Object.defineProperty(re, 'flags', { value: 'g' }); 'abc'.replaceAll(re, 'x')",
     "step"},
    // Every result object and pair it reads stays until the run ends, so the
    // memory budget may end it before the step limit does.
    {"Map of an endless iterator",
     "const it = { [Symbol.iterator]() { return this }, next() { return { value: [], done: false } } }; new Map(it)",
     "limit"},
    {"string += 1,000,000 times", "let s = ''; for (let i = 0; i < 1e6; i++) s += 'x'; s.length", "1000000"},
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> only;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--only") only = argv[i + 1];
    js::RunLimits limits;
    limits.step_limit = 50'000'000;
    limits.object_limit = 5'000'000;
    limits.buffer_limit = 268'435'456;

    std::printf("CPU time to meet run_code's step limit (or to complete), against the plain loop\n\n");
    std::printf("%-30s%12s%10s  %s\n", "script", "CPU s", "/plain", "ended");
    double plain = 0;
    for (const Row& row : k_rows) {
        if (only && *only != row.name && std::string_view(row.name) != "plain loop") continue;
        const double start = cpu_seconds();
        js::RunOutcome outcome = js::run_script(row.source, limits);
        const double took = cpu_seconds() - start;
        if (plain == 0) plain = took;
        std::string ended = outcome.kind == js::RunOutcome::Kind::Completed ? outcome.completion.value_or("") : outcome.message;
        const bool step = outcome.kind == js::RunOutcome::Kind::Aborted && ended.starts_with("step limit exceeded");
        const bool memory = outcome.kind == js::RunOutcome::Kind::Aborted && ended.starts_with("allocation limit exceeded");
        const std::string_view expected = row.expected;
        const bool as_expected = expected == "step" ? step : expected == "limit" ? step || memory : ended == expected;
        if (ended.size() > 60) ended = ended.substr(0, 60) + "...";
        std::printf("%-30s%12.2f%10.2f  %s%s\n", row.name, took, plain > 0 ? took / plain : 0.0,
                    step ? "step limit" : ended.c_str(), as_expected ? "" : "  (UNEXPECTED)");
        std::fflush(stdout);
    }
    return 0;
}
