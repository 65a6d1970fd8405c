// Statechart throughput: events per second through a 50-state chart with
// three parallel regions and a deep history (null data model), the way the
// workflow gate drives it (queue one event, run until stable) and in
// batches; and the cost of parse_scxml on a 1 MiB chart against a bare
// expat pass over the same text.
//
// `bench_statechart_events --write-charts <dir>` writes both documents and
// the event script to <dir> and exits, so that a peer engine can run the
// very same input (bench/peers/statechart_peer.sh).

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "statecharts/interpreter.hpp"
#include "statecharts/scxml.hpp"

namespace {

using statecharts::ChartInterpreter;
using statecharts::Event;
using statecharts::EventType;

constexpr int k_regions = 3;
constexpr int k_states_per_region = 14;

// run > p (deep history h, regions r0..r2 of 14 states each, cycled by
// e0..e2), paused, idle: 50 states. `pause` leaves p through its history
// and `resume` restores every region.
std::string events_chart() {
    std::string out = R"(<scxml xmlns="http://www.w3.org/2005/07/scxml" version="1.0" name="bench" initial="run" datamodel="null">
  <state id="run" initial="p">
    <parallel id="p">
      <history id="h" type="deep"/>
)";
    for (int r = 0; r < k_regions; ++r) {
        std::string region = "r" + std::to_string(r);
        out += "      <state id=\"" + region + "\" initial=\"" + region + "_s0\">\n";
        for (int s = 0; s < k_states_per_region; ++s) {
            std::string next = region + "_s" + std::to_string((s + 1) % k_states_per_region);
            out += "        <state id=\"" + region + "_s" + std::to_string(s) + "\"><transition event=\"e" +
                   std::to_string(r) + "\" target=\"" + next + "\"/></state>\n";
        }
        out += "      </state>\n";
    }
    out += R"(    </parallel>
    <transition event="pause" target="paused"/>
  </state>
  <state id="paused"><transition event="resume" target="h"/></state>
  <state id="idle"/>
</scxml>
)";
    return out;
}

const std::vector<std::string> k_script = {"e0", "e1", "e2", "e0", "pause", "resume", "e1", "e2"};

// A chart of some 6000 states, each with entry content and two
// transitions, one of them guarded: about 1 MiB of SCXML.
std::string large_chart() {
    std::string out = R"(<scxml xmlns="http://www.w3.org/2005/07/scxml" version="1.0" name="large" initial="s0" datamodel="null">
)";
    int i = 0;
    for (; out.size() < (1u << 20); ++i) {
        std::string id = "s" + std::to_string(i);
        out += "  <state id=\"" + id + "\"><onentry><log label=\"entering " + id + "\" expr=\"'" + id +
               "'\"/></onentry><transition event=\"next\" target=\"s" + std::to_string(i + 1) +
               "\"/><transition event=\"back\" cond=\"In('" + id + "')\" target=\"s0\"/></state>\n";
    }
    // The last state's `next` target.
    const std::string missing = "s" + std::to_string(i);
    out += "  <final id=\"" + missing + "\"/>\n</scxml>\n";
    return out;
}

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "statechart_events: %s\n", why.c_str());
    std::exit(1);
}

ChartInterpreter started_session() {
    auto chart = statecharts::parse_scxml(events_chart());
    if (!chart) die(chart.error().debug_text());
    ChartInterpreter session(std::move(*chart));
    if (auto started = session.start(); !started) die(started.error().debug_text());
    return session;
}

// One event at a time, as the workflow gate does.
void BM_EventsOneByOne(benchmark::State& state) {
    auto session = started_session();
    std::size_t i = 0;
    for (auto _ : state) {
        session.enqueue_external(Event::named(k_script[i++ % k_script.size()], EventType::External));
        auto processed = session.run_macrosteps();
        benchmark::DoNotOptimize(processed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_EventsOneByOne);

// 8000 events queued, then one run.
void BM_EventsBatched(benchmark::State& state) {
    auto session = started_session();
    constexpr std::size_t k_batch = 8000;
    for (auto _ : state) {
        for (std::size_t i = 0; i < k_batch; ++i)
            session.enqueue_external(Event::named(k_script[i % k_script.size()], EventType::External));
        auto processed = session.run_macrosteps();
        if (!processed || *processed != k_batch) die("a batch was not processed in full");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_batch));
}
BENCHMARK(BM_EventsBatched);

void BM_ParseScxml1MiB(benchmark::State& state) {
    const std::string text = large_chart();
    for (auto _ : state) {
        auto chart = statecharts::parse_scxml(text);
        if (!chart) die(chart.error().debug_text());
        benchmark::DoNotOptimize(chart);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseScxml1MiB)->Unit(benchmark::kMillisecond);

// The floor under any reader built on expat: tokenising the same text with
// handlers that only count.
void BM_ExpatBaseline1MiB(benchmark::State& state) {
    const std::string text = large_chart();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
        long elements = 0;
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(
            parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); },
            [](void*, const XML_Char*) {});
        if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) die("expat refused the chart");
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExpatBaseline1MiB)->Unit(benchmark::kMillisecond);

int write_charts(const char* dir) {
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
        out << text;
        return static_cast<bool>(out);
    };
    std::string script;
    for (const auto& event : k_script) script += event + "\n";
    bool ok = write("events.scxml", events_chart()) && write("large.scxml", large_chart()) && write("script.txt", script);
    if (!ok) std::fprintf(stderr, "statechart_events: cannot write to %s\n", dir);
    // The state the script leaves a session in, for the peer to compare.
    auto session = started_session();
    for (int round = 0; round < 1000; ++round)
        for (const auto& event : k_script) session.enqueue_external(Event::named(event, EventType::External));
    if (!session.run_macrosteps()) return 1;
    std::string active;
    for (auto id : session.configuration()) active += *session.chart().state(id)->name + "\n";
    return ok && write("expected_active.txt", active) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-charts") == 0) return write_charts(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
