// %TypedArray%.prototype.sort without a comparator on a Float64Array and an
// Int32Array of 1,000,000 elements, against std::stable_sort of the same
// values in the same run: "ratio" = the engine's time / the baseline's time
// shows the price of copying the elements out, the default order's -0 and
// NaN rules and the write-back. Both must stay O(n log n).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "builtins/typed_array.hpp"
#include "builtins/typed_array_prototype.hpp"
#include "interpreter/interpreter.hpp"
#include "runtime/buffers.hpp"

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

// A typed array of `kind` holding numbers(), made directly in the store.
js::JsValue filled_array(js::Interpreter& interp, js::ElementKind kind) {
    js::JsResult made = js::typed_array_create_same_type(interp, kind, k_count);
    if (!made) return js::JsValue::undefined();
    const js::TypedArrayView view = interp.objects.typed_array_view(made->as_object());
    for (std::size_t k = 0; k < k_count; ++k)
        js::write_buffer_element(interp.objects, view.buffer, view.byte_offset, kind, k, js::NumericValue{numbers()[k]});
    return *made;
}

void sort_kind(benchmark::State& state, js::ElementKind kind) {
    js::Interpreter interp(js::RealmSetup::Full);
    double total = 0;
    for (auto _ : state) {
        // Each run's buffers are charged to the budget, which never gives
        // bytes back: start every round from an empty count.
        interp.buffer_bytes = 0;
        const js::JsValue array = filled_array(interp, kind);
        if (array.is_undefined()) state.SkipWithError("allocation failed");
        const auto start = std::chrono::steady_clock::now();
        if (!js::typed_array_sort(interp, array, {})) state.SkipWithError("sort failed");
        total += seconds_since(start);
    }
    const double per_sort = total / static_cast<double>(state.iterations());
    if (g_baseline > 0) state.counters["ratio"] = per_sort / g_baseline;
}

void BM_Float64ArraySort(benchmark::State& state) { sort_kind(state, js::ElementKind::Float64); }
BENCHMARK(BM_Float64ArraySort)->Unit(benchmark::kMillisecond);

void BM_Int32ArraySort(benchmark::State& state) { sort_kind(state, js::ElementKind::Int32); }
BENCHMARK(BM_Int32ArraySort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
