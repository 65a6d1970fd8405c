// Date differences in years and months over growing spans, beside the day
// difference of the same pair (two epoch-day conversions and a subtraction)
// as the baseline. The counts come from a closed-form estimate and a
// correction, so the ratio to the baseline must stay flat from a span of one
// year to the whole Temporal range (about 6.6 million months); a search one
// month at a time would grow with the span.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "temporal/iso_calendar.hpp"

namespace {

// Spans in years; the last covers the whole range of dates.
constexpr std::int64_t k_spans[] = {1, 100, 10'000, 547'581};

// Start and end dates `span` years apart, with month-end days so the
// constrained-day path is taken.
std::pair<js::IsoDate, js::IsoDate> pair_for(std::int64_t span) {
    const auto start_year = static_cast<std::int32_t>(-271821 + (547'581 - span) / 2);
    return {js::IsoDate{start_year, 4, 30}, js::IsoDate{static_cast<std::int32_t>(start_year + span), 1, 31}};
}

void run(benchmark::State& state, js::TemporalUnit largest) {
    const auto [one, two] = pair_for(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(js::difference_iso_date(one, two, largest));
        benchmark::DoNotOptimize(js::difference_iso_date(two, one, largest));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_DifferenceMonths(benchmark::State& state) { run(state, js::TemporalUnit::Month); }
void BM_DifferenceYears(benchmark::State& state) { run(state, js::TemporalUnit::Year); }
void BM_DifferenceDays_Baseline(benchmark::State& state) { run(state, js::TemporalUnit::Day); }

void spans(benchmark::internal::Benchmark* bench) {
    for (std::int64_t span : k_spans) bench->Arg(span);
}

BENCHMARK(BM_DifferenceMonths)->Apply(spans);
BENCHMARK(BM_DifferenceYears)->Apply(spans);
BENCHMARK(BM_DifferenceDays_Baseline)->Apply(spans);

}  // namespace

BENCHMARK_MAIN();
