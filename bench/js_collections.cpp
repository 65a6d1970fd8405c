// Set construction and lookups at two sizes in one run: `new Set` over an
// array of n distinct numbers followed by n `has` calls, for n = 100,000
// and n = 1,000,000, through the natives and through a whole script.
// "per_item" is the time per value (one insertion and one lookup);
// "growth" = per_item at this n / per_item at 100,000 measured just before
// in the same run. A collection whose lookups scan would show growth near
// 10; hashed lookups keep it near 1 (cache effects add a little at 1M).
// The std::unordered_set baseline does the same work with the standard
// container, and "ratio" compares the natives with it at the same n.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "builtins/collections.hpp"
#include "interpreter/interpreter.hpp"
#include "js/parser.hpp"
#include "runtime/stack_thread.hpp"

namespace {

constexpr std::int64_t k_small = 100'000;
constexpr std::int64_t k_large = 1'000'000;

// Distinct numbers, not in order, so that neighbouring values do not share
// their hash layout by accident.
double value_at(std::int64_t i) { return static_cast<double>((i * 7919) % 1'000'003) + 0.5; }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Per-item seconds by benchmark family and n, for the growth and ratio
// counters.
std::map<std::pair<std::string, std::int64_t>, double> g_per_item;

void report(benchmark::State& state, const std::string& family, double total, std::int64_t n) {
    const double per_item = total / static_cast<double>(state.iterations()) / static_cast<double>(n);
    g_per_item[{family, n}] = per_item;
    state.counters["per_item_ns"] = per_item * 1e9;
    if (auto small = g_per_item.find({family, k_small}); small != g_per_item.end() && small->second > 0)
        state.counters["growth"] = per_item / small->second;
    if (auto baseline = g_per_item.find({"baseline", n}); family != "baseline" && baseline != g_per_item.end())
        state.counters["ratio"] = per_item / baseline->second;
}

void BM_UnorderedSetBaseline(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unordered_set<double> set;
        for (std::int64_t i = 0; i < n; ++i) set.insert(value_at(i));
        std::int64_t hits = 0;
        for (std::int64_t i = 0; i < n; ++i) hits += set.contains(value_at(n - 1 - i));
        total += seconds_since(start);
        if (hits != n) state.SkipWithError("lookups missed");
    }
    report(state, "baseline", total, n);
}
BENCHMARK(BM_UnorderedSetBaseline)->Arg(k_small)->Arg(k_large)->Unit(benchmark::kMillisecond);

// The Set constructor over an array, then `has` per value, called as the
// interpreter calls natives.
void BM_SetNatives(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    js::Interpreter interp(js::RealmSetup::Full);
    double total = 0;
    for (auto _ : state) {
        js::ElementSlots slots;
        slots.reserve(static_cast<std::uint64_t>(n));
        for (std::int64_t i = 0; i < n; ++i) slots.push_back(js::JsValue::number(value_at(i)));
        const js::JsValue array =
            js::JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
        const js::JsValue set = js::JsValue::object(interp.objects.alloc_object(interp.intrinsics.set_prototype));
        const auto start = std::chrono::steady_clock::now();
        const js::JsValue args[] = {array};
        if (!js::set_constructor(interp, set, args)) state.SkipWithError("construction failed");
        std::int64_t hits = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const js::JsValue probe[] = {js::JsValue::number(value_at(n - 1 - i))};
            js::JsResult found = js::set_prototype_has(interp, set, probe);
            hits += found && found->as_bool();
        }
        total += seconds_since(start);
        if (hits != n) state.SkipWithError("lookups missed");
    }
    report(state, "natives", total, n);
}
BENCHMARK(BM_SetNatives)->Arg(k_small)->Arg(k_large)->Unit(benchmark::kMillisecond);

// The same through a script: filling the array, `new Set` and the `has`
// loop, all interpreted.
void BM_SetScript(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::string source = "var n = " + std::to_string(n) +
                               "; var a = []; for (var i = 0; i < n; i++) a.push((i * 7919) % 1000003 + 0.5);"
                               "var s = new Set(a); var hits = 0;"
                               "for (var i = n - 1; i >= 0; i--) if (s.has(a[i])) hits++; hits";
    js::JsExpected<js::Program> program = js::parse_program(source);
    if (!program) {
        state.SkipWithError("parse failed");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        bool ok = false;
        const auto start = std::chrono::steady_clock::now();
        auto ran = js::run_with_stack(js::k_engine_stack_bytes, [&] {
            js::Interpreter interp(js::RealmSetup::Full);
            js::JsResult result = interp.run_program(*program);
            ok = result && result->is_number() && result->as_number() == static_cast<double>(n);
        });
        total += seconds_since(start);
        if (!ran || !ok) state.SkipWithError("script failed");
    }
    report(state, "script", total, n);
}
BENCHMARK(BM_SetScript)->Arg(k_small)->Arg(k_large)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
