// Array.prototype.sort without a comparator on 1,000,000 numbers, against
// std::stable_sort of the same doubles in the same run. The default order
// compares the numbers' texts, so each number is converted once and the
// texts are sorted: "ratio" = the engine's time / the baseline's time shows
// the price of that conversion and of the generic element reads and writes
// (the whole method) or of the sort of values alone. Both must stay
// O(n log n): a quadratic sort would not finish.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "builtins/array_prototype.hpp"
#include "builtins/array_sort.hpp"
#include "interpreter/interpreter.hpp"

namespace {

constexpr std::size_t k_count = 1'000'000;

const std::vector<double>& numbers() {
    static const std::vector<double> values = [] {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> spread(-1e6, 1e6);
        std::vector<double> out(k_count);
        for (double& value : out) value = random() % 4 == 0 ? std::floor(spread(random)) : spread(random);
        return out;
    }();
    return values;
}

// Seconds per baseline sort, measured just before the engine's runs.
double g_baseline = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StableSortDoubles(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        std::vector<double> values = numbers();
        const auto start = std::chrono::steady_clock::now();
        std::stable_sort(values.begin(), values.end());
        total += seconds_since(start);
        benchmark::DoNotOptimize(values.data());
    }
    g_baseline = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StableSortDoubles)->Unit(benchmark::kMillisecond);

void report(benchmark::State& state, double total) {
    const double per_sort = total / static_cast<double>(state.iterations());
    if (g_baseline > 0) state.counters["ratio"] = per_sort / g_baseline;
}

void BM_SortValues(benchmark::State& state) {
    js::Interpreter interp;
    double total = 0;
    for (auto _ : state) {
        std::vector<js::JsValue> items;
        items.reserve(k_count);
        for (double value : numbers()) items.push_back(js::JsValue::number(value));
        const auto start = std::chrono::steady_clock::now();
        if (!js::sort_values(interp, std::nullopt, items)) state.SkipWithError("sort failed");
        total += seconds_since(start);
    }
    report(state, total);
}
BENCHMARK(BM_SortValues)->Unit(benchmark::kMillisecond);

void BM_ArrayPrototypeSort(benchmark::State& state) {
    js::Interpreter interp(js::RealmSetup::Full);
    double total = 0;
    for (auto _ : state) {
        js::ElementSlots slots;
        slots.reserve(k_count);
        for (double value : numbers()) slots.push_back(js::JsValue::number(value));
        const js::JsValue array =
            js::JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
        interp.steps = 0;
        const auto start = std::chrono::steady_clock::now();
        if (!js::array_sort(interp, array, {})) state.SkipWithError("sort failed");
        total += seconds_since(start);
    }
    report(state, total);
}
BENCHMARK(BM_ArrayPrototypeSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
