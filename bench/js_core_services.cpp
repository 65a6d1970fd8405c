// Engine core services: property reads through the interpreter against the
// object store's own lookup, identifier reads by slot and by name against a
// plain vector, and the statement loop's steps per second on a program of
// expression statements. Compare each pair in one run: the ratio is the
// figure of merit (a run of 50,000,000 steps is meant to take under 2 s).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "js/parser.hpp"

namespace {

// Each group of benchmarks builds its fixture outside the timed loop, then performs the same 100
// reads per iteration by different routes, so only the route differs. Sums go through
// DoNotOptimize to keep the reads from being optimised away, and items are counted per read or per
// step, which makes the rates comparable across rows. The last benchmark runs a generated program
// instead and counts its steps.
constexpr int k_key_count = 100;

std::vector<std::string> make_names(const char* prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < k_key_count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

// --- Property reads ----------------------------------------------------------------

void BM_GetV_Interpreter(benchmark::State& state) {
    js::Interpreter interp;
    std::vector<std::string> keys = make_names("p");
    // The prototype stays empty and every key is an own property of obj, so the reads succeed on
    // the object itself.
    js::ObjId proto = interp.objects.alloc_object(std::nullopt);
    js::ObjId obj = interp.objects.alloc_object(proto);
    for (int i = 0; i < k_key_count; ++i) (void)interp.objects.set_own_value(obj, keys[i], js::JsValue::number(i));
    const js::JsValue base = js::JsValue::object(obj);
    for (auto _ : state) {
        // Starts each iteration at zero so that steps do not add up over a long run.
        interp.steps = 0;
        double sum = 0;
        // The result is read without a check because every key was set to a number above; the sum
        // is 0 + 1 + ... + 99 = 4950.
        for (const std::string& key : keys) sum += interp.get_v(base, key)->as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_GetV_Interpreter);

// Keep this set-up the same as in BM_GetV_Interpreter, or the ratio would also measure a
// difference between the objects.
void BM_GetV_StoreBaseline(benchmark::State& state) {
    js::Interpreter interp;
    std::vector<std::string> keys = make_names("p");
    js::ObjId proto = interp.objects.alloc_object(std::nullopt);
    js::ObjId obj = interp.objects.alloc_object(proto);
    for (int i = 0; i < k_key_count; ++i) (void)interp.objects.set_own_value(obj, keys[i], js::JsValue::number(i));
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& key : keys) sum += interp.objects.get_plain_value(obj, key).as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_GetV_StoreBaseline);

// --- Identifier reads -----------------------------------------------------------------

struct Scopes {
    js::Interpreter interp;
    std::vector<std::string> names = make_names("v");
    js::EnvId inner = 0;

    // Builds three nested environments: the global one holding v0 to v99, a function environment
    // inside it, and an empty declarative one inside that. Reads start at inner, so each variable
    // lies two levels out.
    Scopes() {
        for (int i = 0; i < k_key_count; ++i)
            interp.envs.declare_binding(interp.global_env, names[i], true, true, js::JsValue::number(i));
        js::EnvId fn = interp.envs.new_function_env(interp.global_env, js::JsValue::undefined(), std::nullopt,
                                                    std::nullopt);
        inner = interp.envs.new_declarative_env(fn);
    }
};

void BM_IdentifierBySlot(benchmark::State& state) {
    Scopes scopes;
    for (auto _ : state) {
        double sum = 0;
        // The slot {2, i} means two environments out from inner, then binding i. It matches
        // names[i] only because the constructor declares the names in index order and nests
        // exactly two environments.
        for (std::uint32_t i = 0; i < k_key_count; ++i)
            sum += scopes.interp.get_identifier_value(scopes.names[i], js::BindingSlot{2, i}, scopes.inner)->as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_IdentifierBySlot);

void BM_IdentifierByName(benchmark::State& state) {
    Scopes scopes;
    for (auto _ : state) {
        double sum = 0;
        // The same reads with no slot given, leaving only the name and the starting environment to
        // find the binding by.
        for (std::uint32_t i = 0; i < k_key_count; ++i)
            sum += scopes.interp.get_identifier_value(scopes.names[i], std::nullopt, scopes.inner)->as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_IdentifierByName);

void BM_IdentifierVectorBaseline(benchmark::State& state) {
    std::vector<js::JsValue> values;
    for (int i = 0; i < k_key_count; ++i) values.push_back(js::JsValue::number(i));
    for (auto _ : state) {
        double sum = 0;
        for (const js::JsValue& value : values) {
            // The copy is deliberate: the baseline then pays for copying one JsValue per read
            // rather than just looking through a reference.
            js::JsValue copy = value;
            sum += copy.as_number();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_IdentifierVectorBaseline);

// --- Steps ----------------------------------------------------------------------------------

// Items are steps: each statement `x;` is two (the statement and its
// expression).
void BM_ProgramSteps(benchmark::State& state) {
    std::string source = "let x = 1;\n";
    constexpr int k_statements = 10000;
    for (int i = 0; i < k_statements; ++i) source += "x;\n";
    // Parsed once, outside the loop, so the timing covers execution alone.
    js::JsExpected<js::Program> program = js::parse_program(source);
    if (!program) {
        state.SkipWithError("parse failed");
        return;
    }
    js::Interpreter interp;
    for (auto _ : state) {
        js::JsResult result = interp.run_program(*program);
        benchmark::DoNotOptimize(result);
    }
    // Comes to 20,002 per run: two for each of the 10,000 `x;` lines and two more for the `let`
    // line. A change to the generated source needs a matching change here.
    state.SetItemsProcessed(state.iterations() * (2 * k_statements + 2));
}
BENCHMARK(BM_ProgramSteps);

}  // namespace

BENCHMARK_MAIN();
