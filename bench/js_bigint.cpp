// BigInt work at the size limit (65,536 limbs): the largest product
// (32,768 × 32,768 limbs), the largest division (65,536 by 32,768 limbs),
// decimal text of a 65,536-limb value and reading it back. Each fast form
// runs after its schoolbook baseline on the same operands in the same run
// (schoolbook product, Knuth's long division, one pass over the whole value
// per nine digits), and reports "speedup" = baseline time / its own time.
// The fast forms should stay within about 50 ms each.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "js/bigint.hpp"
#include "runtime/bigint_magnitude.hpp"

namespace {

namespace mg = js::magnitude;

mg::Limbs random_limbs(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    mg::Limbs v(count);
    for (auto& limb : v) limb = static_cast<std::uint32_t>(random());
    v.back() |= 0x80000000u;
    return v;
}

const mg::Limbs& half_a() {
    static const mg::Limbs v = random_limbs(32768, 1);
    return v;
}
const mg::Limbs& half_b() {
    static const mg::Limbs v = random_limbs(32768, 2);
    return v;
}
const mg::Limbs& full() {
    static const mg::Limbs v = random_limbs(65536, 3);
    return v;
}

// Baseline seconds per operation, measured by the baseline benchmark that
// runs just before its fast counterpart.
double g_mul_baseline = 0, g_div_baseline = 0, g_text_baseline = 0, g_parse_baseline = 0;

template <class F>
void run_baseline(benchmark::State& state, double& seconds, F work) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

template <class F>
void run_fast(benchmark::State& state, double baseline, F work) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double per_op = total / static_cast<double>(state.iterations());
    if (baseline > 0) state.counters["speedup"] = baseline / per_op;
}

void BM_Multiply_Schoolbook(benchmark::State& state) {
    run_baseline(state, g_mul_baseline, [] { benchmark::DoNotOptimize(mg::mul_schoolbook(half_a(), half_b())); });
}
void BM_Multiply(benchmark::State& state) {
    run_fast(state, g_mul_baseline, [] { benchmark::DoNotOptimize(mg::mul(half_a(), half_b())); });
}

void BM_Divide_Schoolbook(benchmark::State& state) {
    run_baseline(state, g_div_baseline, [] { benchmark::DoNotOptimize(mg::div_rem_schoolbook(full(), half_b())); });
}
void BM_Divide(benchmark::State& state) {
    run_fast(state, g_div_baseline, [] { benchmark::DoNotOptimize(mg::div_rem(full(), half_b())); });
}

void BM_ToDecimal_Schoolbook(benchmark::State& state) {
    run_baseline(state, g_text_baseline, [] { benchmark::DoNotOptimize(mg::to_text_schoolbook(full(), 10)); });
}
void BM_ToDecimal(benchmark::State& state) {
    run_fast(state, g_text_baseline, [] {
        const js::BigInt value{false, full()};
        benchmark::DoNotOptimize(value.to_string_radix(10));
    });
}

const std::string& decimal_text() {
    static const std::string text = mg::to_text(full(), 10);
    return text;
}

// The reading baseline: one multiply-add over the whole value per nine
// digits.
void BM_FromDecimal_Schoolbook(benchmark::State& state) {
    run_baseline(state, g_parse_baseline, [] {
        const std::string& text = decimal_text();
        mg::Limbs value;
        for (std::size_t i = 0; i < text.size(); i += 9) {
            std::uint64_t chunk = 0, scale = 1;
            for (std::size_t k = i; k < i + 9 && k < text.size(); ++k) {
                chunk = chunk * 10 + static_cast<std::uint64_t>(text[k] - '0');
                scale *= 10;
            }
            std::uint64_t carry = chunk;
            for (auto& limb : value) {
                const std::uint64_t t = std::uint64_t{limb} * scale + carry;
                limb = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            if (carry != 0) value.push_back(static_cast<std::uint32_t>(carry));
        }
        benchmark::DoNotOptimize(value);
    });
}
void BM_FromDecimal(benchmark::State& state) {
    run_fast(state, g_parse_baseline, [] { benchmark::DoNotOptimize(js::string_to_bigint(decimal_text())); });
}

BENCHMARK(BM_Multiply_Schoolbook)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Multiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide_Schoolbook)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToDecimal_Schoolbook)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToDecimal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromDecimal_Schoolbook)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromDecimal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
