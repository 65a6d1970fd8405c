// Parse throughput and peak memory of the JavaScript front end on large real
// scripts (the pinned packages of bench/js_inputs; run `npm ci` there first)
// and on a synthetic script of many tiny statements. Beside each parse runs
// its baseline in the same process: the lexer alone over the same text, the
// floor that any parse pays. bench/js_parse.sh adds the Node.js parser of
// bench/js_inputs on the same files.
//
// Counters: bytes_per_second (source bytes), peak_heap_per_source_byte (the
// most heap live at once during one parse, source text excluded, over the
// source's length).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "js/parser.hpp"
#include "lexer/lexer.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/stack_thread.hpp"

namespace {

struct Input {
    std::string name;
    std::string text;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Input> load_inputs() {
    const char* env = std::getenv("VARN_JS_INPUTS");
    const std::string root = env != nullptr ? env : "bench/js_inputs/node_modules";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"jquery", "jquery/dist/jquery.js"},
        {"lodash", "lodash/lodash.js"},
        {"three", "three/build/three.js"},
        {"typescript", "typescript/lib/typescript.js"},
    };
    std::vector<Input> inputs;
    for (const auto& [name, path] : files) {
        std::string text = read_file(root + "/" + path);
        if (!text.empty()) inputs.push_back({name, std::move(text)});
    }
    std::string tiny;
    for (int i = 0; i < 800000; ++i) tiny += "a;";
    inputs.push_back({"tiny_statements", std::move(tiny)});
    return inputs;
}

void bench_parse(benchmark::State& state, const std::string& text) {
    std::int64_t peak = 0;
    for (auto _ : state) {
        std::string refused;
        (void)js::run_with_stack(js::k_engine_stack_bytes, [&] {
            // The engine's own account of what this thread holds, as a run's
            // parse is charged; no limit is set.
            js::memory::AccountScope account(~std::uint64_t{0});
            {
                const js::JsExpected<js::Program> program = js::parse_program(text);
                if (!program) refused = js::debug_string(program.error());
                benchmark::DoNotOptimize(program);
            }
            peak = std::max(peak, account.account().peak);
        });
        if (!refused.empty()) {
            state.SkipWithError(refused.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak_heap_per_source_byte"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void bench_lex(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        js::Lexer lexer(text);
        std::size_t tokens = 0;
        while (true) {
            const js::JsExpected<js::Token> token = lexer.next_token();
            // Division-or-regexp needs the parser's view in a few places, so
            // a lexer alone may fail where the parse does not: stop there.
            if (!token || token->kind.is(js::TokenTag::Eof)) break;
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const std::vector<Input>& inputs() {
    static const std::vector<Input> loaded = load_inputs();
    return loaded;
}

const bool registered = [] {
    for (const Input& input : inputs()) {
        benchmark::RegisterBenchmark(("parse/" + input.name).c_str(),
                                     [&input](benchmark::State& state) { bench_parse(state, input.text); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();  // the parse runs on its own thread
        benchmark::RegisterBenchmark(("baseline_lex/" + input.name).c_str(),
                                     [&input](benchmark::State& state) { bench_lex(state, input.text); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
