// How long a script whose every step is a costly native takes to meet the
// step limit, against a plain loop in the same run. A `for (;;) X` loop of
// any priced native must reach run_code's 50,000,000 steps within 4x the
// time a plain loop takes, and well within the run's CPU budget of 10 s
// (12 s with the set-up); building a string of 1,000,000 characters by
// appending one at a time must stay linear (goal: under 0.5 s), and a
// million awaited async calls, or Promise.all over a hundred thousand, must
// complete within run_code's limits.
//
// Each row runs through js::run_script with run_code's limits in this
// process; the time is the process's CPU time (user plus system) across the
// run. The row's set-up (making the long string or array the loop works on)
// is timed in a run of its own and taken off, so that the ratio is the
// loop's. Every run is made `--runs` times (3 unless given) and the least
// time kept: on a shared machine the least disturbed run is the one that
// measures the work. A row that ends some other way than expected says so,
// and so does one past the goals.
//
// Then the holding table: what work that waits (reactions on pending
// promises, queued jobs, frames suspended at an await) costs as a run holds
// ever more of it, each shape grown to a fixed count with no step limit,
// with the steps it was charged. Its time per charged step against the plain
// loop's is the calibration of the price of holding (interpreter/promise.cpp):
// near 1, growth is priced at its cost; within the goal, an endless chain of
// it meets the step limit in time. The pipeline rows are the 100,000-item
// program agents write (bench_js_engine times it beside Node), with the
// most memory its run held.
//
// Usage: bench_js_limits [--only NAME] [--runs N]   (--only holding: the
//        plain loop and the holding table alone)

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/stack_thread.hpp"

namespace {

struct Row {
    const char* name;
    // What the loop needs, timed on its own and taken off the row's time.
    const char* setup;
    const char* loop;
    // How the run must end: "step" for the step limit, "limit" for the step
    // or the memory limit, else the completion.
    const char* expected;
};

const Row k_rows[] = {
    {"plain loop", "", "for (;;) {}", "step"},
    {"typed-array indexOf", "let t = new Uint8Array(2 ** 28);", "for (;;) t.indexOf(1)", "step"},
    {"typed-array fill", "let t = new Uint8Array(2 ** 28);", "for (;;) t.fill(1)", "step"},
    {"JSON.stringify", "let s = 'x'.repeat(2 ** 24);", "for (;;) JSON.stringify(s)", "step"},
    {"JSON.parse", "let j = JSON.stringify('x'.repeat(2 ** 24));", "for (;;) JSON.parse(j)", "step"},
    {"toUpperCase", "let s = 'x'.repeat(2 ** 24);", "for (;;) s.toUpperCase()", "step"},
    {"toLowerCase", "let s = 'X'.repeat(2 ** 24);", "for (;;) s.toLowerCase()", "step"},
    {"toUpperCase, not ASCII", "let s = '\\u00e9'.repeat(2 ** 23);", "for (;;) s.toUpperCase()", "step"},
    {"BigInt text", "let b = (1n << 2000000n) - 1n;", "for (;;) String(b)", "step"},
    {"BigInt multiply", "let b = (1n << 1000000n) - 1n;", "for (;;) b * b", "step"},
    {"apply with a long list", "let a = new Array(1048575).fill(0); function f() {}",
     "for (;;) f.apply(null, a)", "step"},
    {"spread call", "let a = new Array(1048575).fill(0); function f() {}", "for (;;) f(...a)", "step"},
    {"Reflect.apply", "let a = new Array(1048575).fill(0); function f() {}",
     "for (;;) Reflect.apply(f, null, a)", "step"},
    {"Reflect.construct", "let a = new Array(1048575).fill(0); function F() {}",
     "for (;;) Reflect.construct(F, a)", "step"},
    {"Object.assign", "let o = {}; for (let i = 0; i < 200000; i++) o['k' + i] = i;",
     "for (;;) Object.assign({}, o)", "step"},
    {"object spread", "let o = {}; for (let i = 0; i < 200000; i++) o['k' + i] = i;", "for (;;) ({...o})", "step"},
    {"new Error of a long message", "let s = 'x'.repeat(2 ** 24);", "for (;;) new Error(s)", "step"},
    // A million items cost more than the run's steps: the first sort stops
    // at its charge, before it moves anything.
    {"sort of numbers", "let a = []; for (let i = 0; i < 1048575; i++) a.push(i * 7919 % 1048573);",
     "for (;;) a.sort()", "step"},
    {"sort of strings", "let a = []; for (let i = 0; i < 1048575; i++) a.push('k' + i * 7919 % 1048573);",
     "for (;;) a.sort()", "step"},
    {"sort of 100,000 numbers", "let a = []; for (let i = 0; i < 100000; i++) a.push(i * 7919 % 100003);",
     "for (;;) a.sort()", "step"},
    {"sort of 100,000 strings", "let a = []; for (let i = 0; i < 100000; i++) a.push('k' + i * 7919 % 100003);",
     "for (;;) a.sort()", "step"},
    {"regexp exec", "let r = /(a)(b)/;", "for (;;) r.exec('abc')", "step"},
    // Searches that each compare a long literal at every position of a
    // text of its first character: scanned for, walked under i.
    {"regexp literal scan", "let s = 'a'.repeat(2 ** 16); let r = new RegExp('a'.repeat(2 ** 10) + 'b');",
     "for (;;) r.test(s)", "step"},
    {"regexp literal walk", "let s = 'a'.repeat(2 ** 16); let r = new RegExp('a'.repeat(2 ** 10) + 'b', 'i');",
     "for (;;) r.test(s)", "step"},
    {"regexp class at each position", "let s = 'a'.repeat(2 ** 16); let r = /[b]/;", "for (;;) r.test(s)", "step"},
    // Searches that scan for where a match can start: for a few code
    // points, for a table of them, for the line starts, and a split that
    // finds no separator.
    {"regexp scan for a few", "let s = 'x'.repeat(2 ** 16); let r = /(a|b)c/i;", "for (;;) r.test(s)", "step"},
    {"regexp scan by table", "let s = 'x'.repeat(2 ** 16); let r = /\\s+$/;", "for (;;) r.test(s)", "step"},
    {"regexp scan for line starts", "let s = 'x'.repeat(2 ** 16); let r = /^y/m;", "for (;;) r.test(s)", "step"},
    {"regexp split with no separator", "let s = 'x'.repeat(2 ** 16);", "for (;;) s.split(/\\r?\\n/)", "step"},
    // A lookbehind tried at every position of a text of its candidates.
    {"regexp lookbehind, each place", "let s = '7'.repeat(2 ** 16); let r = /(?<=\\$)\\d/;",
     "for (;;) r.test(s)", "step"},
    // A lookbehind that reads back to the text's start at every position:
    // one search is quadratic, and pays for every code point it reads.
    {"regexp lookbehind, reading back", "let s = 'a'.repeat(2 ** 16); let r = /(?<=a*)ab/;",
     "for (;;) r.test(s)", "step"},
    {"regexp backtracking", "let s = 'x'.repeat(40); let r = /(x+x+)+y/;", "for (;;) r.test(s)", "step"},
    {"join", "let a = []; for (let i = 0; i < 1048575; i++) a.push(i);", "for (;;) a.join()", "step"},
    // Each level adopts the next level's promise, which it keeps waiting on.
    {"async recursion", "async function f(n) { await null; return f(n + 1) }", "f(0)", "limit"},
    // Each call returns at once and its promise is awaited settled: nothing
    // is kept, so the steps alone must end it, before the objects do.
    {"awaited async calls", "async function g() {}", "(async () => { for (;;) await g() })()", "step"},
    // A call that never suspends settles its promise at once, as a plain
    // call returns; its promise counts towards the objects a run may make.
    {"async calls", "async function g() {}", "for (;;) g()", "limit"},
    // Each link waits on the one before, which never settles: kept.
    {"then chain", "let p = new Promise(() => {});", "for (;;) p = p.then(() => {})", "limit"},
    {"encodeURIComponent", "let s = '\\u00e9'.repeat(2 ** 21);", "for (;;) encodeURIComponent(s)", "step"},
    {"decodeURIComponent", "let s = encodeURIComponent('\\u00e9'.repeat(2 ** 21));",
     "for (;;) decodeURIComponent(s)", "step"},
    // A pattern compiled once and found again by its text.
    {"new RegExp, one pattern", "let p = 'a'.repeat(2 ** 16);", "for (;;) new RegExp(p)", "step"},
    // Every compiled pattern stays until the run ends.
    {"new RegExp, fresh patterns", "let p = 'a'.repeat(2 ** 12);", "for (let i = 0; ; i++) new RegExp(p + i)",
     "limit"},
    {"new RegExp, alternations", "let p = '(?:a|b)'.repeat(2 ** 10);",
     "for (let i = 0; ; i++) new RegExp(p + i)", "limit"},
    {"RegExp compile", "let r = /x/; let p = '[a-z]'.repeat(2 ** 10);",
     "for (let i = 0; ; i++) r.compile(p + i)", "limit"},
    {"RegExp source", "let r = new RegExp('a'.repeat(2 ** 16));", "for (;;) r.source", "step"},
    {"console of long strings", "let s = 'x'.repeat(2 ** 20);", "for (;;) console.log(s, s, s, s)", "step"},
    {"prototype miss", "let o = {}; for (let i = 0; i < 99990; i++) o = Object.create(o);",
     "for (;;) o.missing", "step"},
    // Misses that take turns between long chains: no one chain's answer can
    // be kept, so every read walks its chain out of cache.
    {"prototype miss, 2 chains", "let c = []; for (let k = 0; k < 2; k++) { let o = {}; "
     "for (let i = 0; i < 99990; i++) o = Object.create(o); c.push(o) } let [a, b] = c;",
     "for (;;) { a.missing; b.missing }", "step"},
    {"prototype miss, 8 chains", "let c = []; for (let k = 0; k < 8; k++) { let o = {}; "
     "for (let i = 0; i < 99990; i++) o = Object.create(o); c.push(o) }",
     "for (let k = 0; ; k = (k + 1) & 7) c[k].missing", "step"},
    {"prototype miss, 4,096 chains", "let c = []; for (let k = 0; k < 4096; k++) { let o = {}; "
     "for (let i = 0; i < 200; i++) o = Object.create(o); c.push(o) }",
     "for (let k = 0; ; k = (k + 1) & 4095) c[k].missing", "step"},
    // Chains just long enough for a walk to pay for its links.
    {"prototype miss, 131,072 chains", "let c = []; for (let k = 0; k < 131072; k++) { let o = {}; "
     "for (let i = 0; i < 8; i++) o = Object.create(o); c.push(o) }",
     "for (let k = 0; ; k = (k + 1) & 131071) c[k].missing", "step"},
    {"regexp flags loop", "var re = /b/; Object.defineProperty(re, 'flags', { value: 'g' });",
     "'abc'.replaceAll(re, 'x')", "step"},
    // The constructor takes the whole iterable before it reads an entry:
    // every value read stays until the run ends (the result objects are
    // collected meanwhile), so the object or memory limit ends it before the
    // step limit does.
    {"Map of an endless iterator",
     "const it = { [Symbol.iterator]() { return this }, next() { return { value: [], done: false } } };",
     "new Map(it)", "limit"},
    {"string += 1,000,000 times", "", "let s = ''; for (let i = 0; i < 1e6; i++) s += 'x'; s.length", "1000000"},
    {"1,000,000 awaited async calls", "async function f() { return 1 }",
     "(async () => { let n = 0; for (let i = 0; i < 1e6; i++) n += await f(); return n })()",
     "Promise { 1000000 }"},
    {"Promise.all of 100,000 async calls", "let rows = Array.from({length: 100000}, (_, i) => i);",
     "(async () => (await Promise.all(rows.map(async (r) => (await r) * 2))).length)()", "Promise { 100000 }"},
};

// Shapes of waiting work held as they grow: `source` holds `items` of it.
struct Holding {
    const char* name;
    const char* source;
    std::uint64_t items;
};

const Holding k_holdings[] = {
    // Each link waits on the one before; the first is kept settleable.
    {"then link held",
     "const f = () => {}; let settle; let p = new Promise((r) => { settle = r });"
     "for (let i = 0; i < 300000; i++) p = p.then(f)",
     300000},
    // Each link's job waits in the queue until the script ends.
    {"then job queued", "const f = () => {}; const q = Promise.resolve(0); for (let i = 0; i < 300000; i++) q.then(f)",
     300000},
    // Each level's frame waits on the next level's promise.
    {"await level held",
     "let k = 0; async function f() { await null; if (++k < 100000) await f(); else await new Promise(() => {}) } f()",
     100000},
    // Each level's promise adopts the next level's.
    {"adopting level held",
     "let k = 0; async function f() { await null; if (++k < 100000) return f(); await new Promise(() => {}) } f()",
     100000},
    // The same work as an await level, nothing held: what async work costs
    // per step without growth.
    {"awaited call, none held", "async function g() { await null } (async () => { for (let i = 0; i < 100000; i++) await g() })()",
     100000},
    {"pipeline item",
     "const N = 100000; const items = Array.from({ length: N }, (_, i) => ({ id: i, v: i % 97 }));"
     "Promise.all(items.map((x) => Promise.resolve(x).then((r) => ({ ...r, w: r.v * 2 })).then((r) => r.w + 1)"
     ".then((n) => n % 7))).then((a) => console.log(a.length, a.reduce((s, n) => s + n, 0)))",
     100000},
    {"async mapper pipeline item",
     "const N = 100000; const items = Array.from({ length: N }, (_, i) => ({ id: i, v: i % 97 }));"
     "async function step(i) { const r = await items[i]; return r.v * 2 + 1 }"
     "Promise.all(items.map((_, i) => step(i).then((n) => n % 7))).then((a) => console.log(a.length, a.reduce((s, n) => s + n, 0)))",
     100000},
};

// Goals of a loop: within this many times the plain loop's time, and within
// the run's CPU budget with the set-up.
constexpr double k_goal_ratio = 4.0;
constexpr double k_goal_seconds = 12.0;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The least CPU time of `runs` runs of `source` under `limits`, and the
// outcome of the last.
double timed_run(const std::string& source, const js::RunLimits& limits, int runs, js::RunOutcome& outcome) {
    double least = 0;
    for (int i = 0; i < runs; ++i) {
        const double start = cpu_seconds();
        outcome = js::run_script(source, limits);
        const double took = cpu_seconds() - start;
        if (i == 0 || took < least) least = took;
    }
    return least;
}

// One run of `source` with run_code's limits but no step limit, as the
// engine runs a script: its steps, the most memory it held and its text.
struct Held {
    double seconds = 0;
    std::uint64_t steps = 0;
    std::uint64_t peak = 0;
    std::string ended;
};

Held holding_run(const std::string& source, const js::RunLimits& run_code_limits) {
    js::RunLimits limits = run_code_limits;
    limits.step_limit = ~std::uint64_t{0} >> 1;
    limits.cpu_limit_ms = 60'000;
    Held held;
    const double start = cpu_seconds();
    const auto ran = js::run_with_stack(js::k_engine_stack_bytes, [&] {
        js::memory::AccountScope account(limits.memory_limit);
        std::optional<js::JsExpected<js::Program>> parsed;
        js::Interpreter interp(js::RealmSetup::Full);
        interp.set_limits(limits);
        js::JsExpected<js::Program>& program = parsed.emplace(js::parse_program(source, limits.step_limit));
        if (!program) {
            held.ended = "syntax error";
            return;
        }
        js::JsResult result = [&]() -> js::JsResult {
            try {
                return interp.run_program(*program);
            } catch (const std::bad_alloc&) {
                return js::fatal_error("allocation limit exceeded");
            }
        }();
        account.close_limit();
        held.steps = interp.steps;
        if (!result) {
            const js::EngineError::Fatal* fatal = result.error().fatal_if();
            held.ended = fatal ? fatal->message : interp.render_uncaught(result.error());
        } else if (!interp.console_lines.empty()) {
            held.ended = interp.console_lines.back();
        }
        held.peak = static_cast<std::uint64_t>(account.account().peak);
    });
    held.seconds = cpu_seconds() - start;
    if (!ran) held.ended = "cannot start the script thread";
    return held;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> only;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--only") only = argv[i + 1];
        if (std::string_view(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    js::RunLimits limits;
    limits.step_limit = 50'000'000;
    limits.object_limit = 5'000'000;
    limits.buffer_limit = 268'435'456;

    std::printf("CPU time of a loop to meet run_code's step limit (or to complete), set-up apart, against the plain "
                "loop;\nthe run's whole time must stay within the CPU budget\n\n");
    std::printf("%-30s%10s%10s%10s  %s\n", "script", "set-up s", "loop s", "/plain", "ended");
    double plain = 0;
    for (const Row& row : k_rows) {
        if (only && *only != row.name && std::string_view(row.name) != "plain loop") continue;
        js::RunOutcome outcome;
        const std::string setup = row.setup;
        const double setup_time = setup.empty() ? 0.0 : timed_run(setup + " 0", limits, runs, outcome);
        const double took = timed_run(setup + (setup.empty() ? "" : " ") + row.loop, limits, runs, outcome);
        const double loop = took > setup_time ? took - setup_time : 0.0;
        if (plain == 0) plain = loop;
        std::string ended =
            outcome.kind == js::RunOutcome::Kind::Completed ? outcome.completion.value_or("") : outcome.message;
        // A regexp search that runs out of the run's steps ends with the
        // matcher's own text.
        const bool step = outcome.kind == js::RunOutcome::Kind::Aborted &&
                          (ended.starts_with("step limit exceeded") ||
                           ended.starts_with("regular expression step limit exceeded"));
        const bool memory =
            outcome.kind == js::RunOutcome::Kind::Aborted && ended.starts_with("allocation limit exceeded");
        const std::string_view expected = row.expected;
        const bool as_expected = expected == "step" ? step : expected == "limit" ? step || memory : ended == expected;
        const bool is_loop = expected == "step" || expected == "limit";
        const double ratio = plain > 0 ? loop / plain : 0.0;
        if (ended.size() > 60) ended = ended.substr(0, 60) + "...";
        std::printf("%-30s%10.2f%10.2f%10.2f  %s%s%s\n", row.name, setup_time, loop, ratio,
                    step ? "step limit" : memory ? "allocation limit" : ended.c_str(),
                    as_expected ? "" : "  (UNEXPECTED)",
                    is_loop && (ratio > k_goal_ratio || took > k_goal_seconds) ? "  (PAST THE GOAL)" : "");
        std::fflush(stdout);
    }

    // The plain loop ran to the step limit: its time per step.
    const double plain_step = plain / static_cast<double>(limits.step_limit);
    std::printf("\nWhat holding waiting work costs as it grows, no step limit: time and steps charged per item, "
                "and the\ntime per charged step against the plain loop's (%.2f ns); near 1: priced at its cost\n\n",
                plain_step * 1e9);
    std::printf("%-28s%8s%10s%12s%10s%8s%10s  %s\n", "shape", "items", "CPU s", "steps/item", "ns/item", "/plain",
                "peak MiB", "ended");
    for (const Holding& shape : k_holdings) {
        if (only && *only != shape.name && *only != "holding") continue;
        Held least;
        for (int i = 0; i < runs; ++i) {
            Held held = holding_run(shape.source, limits);
            if (i == 0 || held.seconds < least.seconds) least = std::move(held);
        }
        const double items = static_cast<double>(shape.items);
        const double per_step = least.steps > 0 ? least.seconds / static_cast<double>(least.steps) : 0.0;
        const double ratio = plain_step > 0 ? per_step / plain_step : 0.0;
        std::printf("%-28s%8llu%10.2f%12.1f%10.0f%8.2f%10.1f  %s%s\n", shape.name,
                    static_cast<unsigned long long>(shape.items), least.seconds,
                    static_cast<double>(least.steps) / items, least.seconds / items * 1e9, ratio,
                    static_cast<double>(least.peak) / (1024.0 * 1024.0), least.ended.c_str(),
                    ratio > k_goal_ratio ? "  (PAST THE GOAL)" : "");
        std::fflush(stdout);
    }
    return 0;
}
