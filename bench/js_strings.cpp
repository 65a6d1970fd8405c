// String searching at scale: indexOf, split and replaceAll on haystacks of
// 1 MiB and 8 MiB made to defeat a plain search ("aaaa…" against a needle of
// 1,024 a's then "b", which a byte-by-byte search compares almost in full at
// every position). Each 8 MiB run follows its 1 MiB run and reports "ratio"
// = its time / the 1 MiB time: about 8 for a linear search, 64 for a
// quadratic one. A CSV-like split rides along as the everyday case.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "builtins/string_regexp_methods.hpp"
#include "builtins/string_searching.hpp"
#include "interpreter/interpreter.hpp"

namespace {

constexpr std::size_t k_mib = std::size_t{1} << 20;

const js::JsValue& repetitive_haystack(std::size_t bytes) {
    static std::map<std::size_t, js::JsValue> cache;
    auto [it, inserted] = cache.try_emplace(bytes);
    if (inserted) it->second = js::JsValue::string(std::string(bytes, 'a'));
    return it->second;
}

const js::JsValue& csv_haystack(std::size_t bytes) {
    static std::map<std::size_t, js::JsValue> cache;
    auto [it, inserted] = cache.try_emplace(bytes);
    if (inserted) {
        std::string text;
        text.reserve(bytes);
        while (text.size() + 16 <= bytes) text += "field-\u00E9t\u00E9-42,";
        it->second = js::JsValue::string(text);
    }
    return it->second;
}

const js::JsValue& needle() {
    static const js::JsValue value = js::JsValue::string(std::string(1024, 'a') + "b");
    return value;
}

// Seconds per call of the 1 MiB run of each benchmark, read by its 8 MiB run.
std::map<std::string, double> g_small_seconds;

template <class F>
void run_sized(benchmark::State& state, const std::string& name, F call) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * k_mib;
    js::Interpreter interp;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        js::JsResult result = call(interp, bytes);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError("the call failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    const double per_call = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    if (bytes == k_mib) g_small_seconds[name] = per_call;
    else if (g_small_seconds.contains(name)) state.counters["ratio"] = per_call / g_small_seconds[name];
}

void BM_IndexOf(benchmark::State& state) {
    run_sized(state, "indexOf", [](js::Interpreter& interp, std::size_t bytes) {
        const js::JsValue args[] = {needle()};
        return js::string_prototype_index_of(interp, repetitive_haystack(bytes), args);
    });
}
BENCHMARK(BM_IndexOf)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_LastIndexOf(benchmark::State& state) {
    run_sized(state, "lastIndexOf", [](js::Interpreter& interp, std::size_t bytes) {
        const js::JsValue args[] = {needle()};
        return js::string_prototype_last_index_of(interp, repetitive_haystack(bytes), args);
    });
}
BENCHMARK(BM_LastIndexOf)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Split(benchmark::State& state) {
    run_sized(state, "split", [](js::Interpreter& interp, std::size_t bytes) {
        const js::JsValue args[] = {needle()};
        return js::string_prototype_split(interp, repetitive_haystack(bytes), args);
    });
}
BENCHMARK(BM_Split)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
    run_sized(state, "replaceAll", [](js::Interpreter& interp, std::size_t bytes) {
        const js::JsValue args[] = {needle(), js::JsValue::string("x")};
        return js::string_prototype_replace_all(interp, repetitive_haystack(bytes), args);
    });
}
BENCHMARK(BM_ReplaceAll)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SplitCsv(benchmark::State& state) {
    run_sized(state, "splitCsv", [](js::Interpreter& interp, std::size_t bytes) {
        const js::JsValue args[] = {js::JsValue::string(",")};
        return js::string_prototype_split(interp, csv_haystack(bytes), args);
    });
}
BENCHMARK(BM_SplitCsv)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
