// Object-model throughput: string-keyed property reads and writes on an
// object of 1,000 keys, and element writes and reads on an array of 100,000
// elements, each beside a baseline doing the same work with the standard
// containers (std::unordered_map keyed by text, std::vector indexed
// directly). Compare the pairs in one run: the ratio is the figure of merit.

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/object_store.hpp"

namespace {

// Serves both as the object's size and as the factor in SetItemsProcessed, so one item is one
// property operation: 10 iterations count as 10,000 items.
constexpr int k_key_count = 1000;
constexpr int k_element_count = 100000;

// Yields "property_0" to "property_999", all distinct and none of them an array index in text
// form. Callers build the list before their timed loop, so formatting costs nothing in the
// figures.
std::vector<std::string> make_keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < k_key_count; ++i) keys.push_back("property_" + std::to_string(i));
    return keys;
}

// Position i holds the decimal text of i, "0" to "99999", so a read by key text must land on slot
// i.
std::vector<std::string> make_index_keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < k_element_count; ++i) keys.push_back(std::to_string(i));
    return keys;
}

// is_transparent here together with std::equal_to<> in TextMap lets find take a string_view
// without first building a std::string. Without either one, the find calls below would not
// compile.
struct TextHash {
    using is_transparent = void;
    // Stored std::string keys convert to string_view here, so a stored key and a looked-up view of
    // the same text hash alike.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextMap = std::unordered_map<std::string, js::JsValue, TextHash, std::equal_to<>>;

// --- Properties ---------------------------------------------------------------

void BM_PropertyGet_Store(benchmark::State& state) {
    std::vector<std::string> keys = make_keys();
    js::ObjectStore store;
    js::ObjId obj = store.alloc_object(std::nullopt);
    // Fills the object before timing starts. The read loop dereferences each result unchecked, so
    // it relies on every key having been set here.
    for (int i = 0; i < k_key_count; ++i) (void)store.set_own_value(obj, keys[i], js::JsValue::number(i));
    for (auto _ : state) {
        // Starts afresh each pass and ends at 0 + 1 + ... + 999 = 499,500, which a double holds
        // exactly.
        double sum = 0;
        for (const std::string& key : keys) sum += store.get_own_value(obj, key)->as_number();
        // Makes the sum count as used; otherwise the compiler could drop the reads that feed it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
// Registration follows source order, so each store benchmark is listed just before its baseline.
BENCHMARK(BM_PropertyGet_Store);

void BM_PropertyGet_Baseline(benchmark::State& state) {
    std::vector<std::string> keys = make_keys();
    TextMap map;
    for (int i = 0; i < k_key_count; ++i) map.emplace(keys[i], js::JsValue::number(i));
    for (auto _ : state) {
        double sum = 0;
        // The iterator is dereferenced without a comparison to end(), which holds only because the
        // same keys were emplaced above.
        for (const std::string& key : keys) sum += map.find(std::string_view(key))->second.as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_PropertyGet_Baseline);

// Reads through the prototype-chain lookup (own hit), as property access does.
void BM_PropertyFind_Store(benchmark::State& state) {
    std::vector<std::string> keys = make_keys();
    js::ObjectStore store;
    js::ObjId proto = store.alloc_object(std::nullopt);
    // The prototype stays empty and every key is set on obj itself, so no lookup has to go on to
    // proto.
    js::ObjId obj = store.alloc_object(proto);
    for (int i = 0; i < k_key_count; ++i) (void)store.set_own_value(obj, keys[i], js::JsValue::number(i));
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& key : keys) sum += store.get_plain_value(obj, key).as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_PropertyFind_Store);

void BM_PropertySet_Store(benchmark::State& state) {
    std::vector<std::string> keys = make_keys();
    js::ObjectStore store;
    js::ObjId obj = store.alloc_object(std::nullopt);
    for (int i = 0; i < k_key_count; ++i) (void)store.set_own_value(obj, keys[i], js::JsValue::number(i));
    // Kept across passes so that each pass writes a new number: all zeros in the first, all ones
    // in the second.
    double n = 0;
    for (auto _ : state) {
        // Every key already exists, so this times overwriting; adding new keys is timed by
        // BM_PropertyInsert_Store.
        for (const std::string& key : keys) (void)store.set_own_value(obj, key, js::JsValue::number(n));
        n += 1;
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_PropertySet_Store);

void BM_PropertySet_Baseline(benchmark::State& state) {
    std::vector<std::string> keys = make_keys();
    TextMap map;
    for (int i = 0; i < k_key_count; ++i) map.emplace(keys[i], js::JsValue::number(i));
    double n = 0;
    for (auto _ : state) {
        // Finds and then assigns through the iterator, so the map never grows or allocates a node
        // during timing.
        for (const std::string& key : keys) map.find(std::string_view(key))->second = js::JsValue::number(n);
        n += 1;
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_PropertySet_Baseline);

// Building a 1,000-key object in a fresh run: each key is interned (its
// text copied once, as the baseline copies it into its node) and inserted
// into the object's own map. Setting up and tearing down the store or map
// is left out of the timing on both sides.
void BM_PropertyInsert_Store(benchmark::State& state) {
    std::vector<std::string> keys = make_keys();
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed at a chosen point. A plain local would be
        // destroyed at the end of the loop body, after timing has resumed. The same seed is passed
        // in each iteration.
        auto store = std::make_unique<js::ObjectStore>(js::HashSeed{1, 2});
        js::ObjId obj = store->alloc_object(std::nullopt);
        state.ResumeTiming();
        for (const std::string& key : keys) (void)store->set_own_value(obj, key, js::JsValue::number(1));
        state.PauseTiming();
        // Must stay between the pause and the resume to keep teardown untimed. The timer has to be
        // running again when the body ends, since the next iteration opens with PauseTiming.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_PropertyInsert_Store);

void BM_PropertyInsert_Baseline(benchmark::State& state) {
    std::vector<std::string> keys = make_keys();
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<TextMap>();
        state.ResumeTiming();
        // No reserve is made, so the rehashes as the map grows to 1,000 entries are part of the
        // measured time.
        for (const std::string& key : keys) map->emplace(key, js::JsValue::number(1));
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k_key_count);
}
BENCHMARK(BM_PropertyInsert_Baseline);

// --- Elements -------------------------------------------------------------------

void BM_ElementWrite_Store(benchmark::State& state) {
    js::ObjectStore store;
    // The slots are created from the full count up front, like the baseline's vector; the read
    // benchmarks below start from {} and fill by set_element instead.
    js::ObjId arr = store.alloc_array(std::nullopt, js::ElementSlots(k_element_count));
    double n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_element_count; ++i) (void)store.set_element(arr, i, js::JsValue::number(n));
        n += 1;
    }
    state.SetItemsProcessed(state.iterations() * k_element_count);
}
BENCHMARK(BM_ElementWrite_Store);

void BM_ElementWrite_Baseline(benchmark::State& state) {
    // Starts as 100,000 empty optionals. The first pass gives each one a value, and later passes
    // overwrite it.
    std::vector<std::optional<js::JsValue>> slots(k_element_count);
    double n = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_element_count; ++i) slots[i] = js::JsValue::number(n);
        n += 1;
        // Exposes the buffer's address, so the compiler must assume the slots are read and keep
        // each pass's writes.
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetItemsProcessed(state.iterations() * k_element_count);
}
BENCHMARK(BM_ElementWrite_Baseline);

// Reads by key text, as property access with a computed key does: the index
// is parsed from the text, then the slot read.
void BM_ElementReadByKey_Store(benchmark::State& state) {
    std::vector<std::string> keys = make_index_keys();
    js::ObjectStore store;
    js::ObjId arr = store.alloc_array(std::nullopt, {});
    // Writes in ascending order from index 0, so the array grows one element at a time without
    // gaps, before timing starts.
    for (int i = 0; i < k_element_count; ++i) (void)store.set_element(arr, i, js::JsValue::number(i));
    for (auto _ : state) {
        // Reaches 4,999,950,000 for the indexes 0 to 99,999: too large for 32 bits, exact in a
        // double.
        double sum = 0;
        for (const std::string& key : keys) sum += store.get_own_value(arr, key)->as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_element_count);
}
BENCHMARK(BM_ElementReadByKey_Store);

void BM_ElementReadByKey_Baseline(benchmark::State& state) {
    std::vector<std::string> keys = make_index_keys();
    std::vector<std::optional<js::JsValue>> slots;
    for (int i = 0; i < k_element_count; ++i) slots.emplace_back(js::JsValue::number(i));
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& key : keys) {
            std::uint32_t index = 0;
            // The returned status can be ignored because make_index_keys yields only digits that
            // fit: "4217" gives 4217. The text needs no terminator, as its end is passed
            // explicitly.
            std::from_chars(key.data(), key.data() + key.size(), index);
            sum += slots[index]->as_number();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_element_count);
}
BENCHMARK(BM_ElementReadByKey_Baseline);

// Reads by index through the record's slots, the interpreter's fast path.
void BM_ElementReadByIndex_Store(benchmark::State& state) {
    js::ObjectStore store;
    js::ObjId arr = store.alloc_array(std::nullopt, {});
    for (int i = 0; i < k_element_count; ++i) (void)store.set_element(arr, i, js::JsValue::number(i));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < k_element_count; ++i) {
            // Fetched anew for every element, so the cost of getting from the object id to its
            // slots is counted in each read, not once per pass.
            const js::ElementSlots& slots = *store.record(arr).elements;
            sum += slots[i]->as_number();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_element_count);
}
BENCHMARK(BM_ElementReadByIndex_Store);

// The floor for reads by index: no id to resolve and no key to parse, only the vector access and
// the unwrapping of the optional.
void BM_ElementReadByIndex_Baseline(benchmark::State& state) {
    std::vector<std::optional<js::JsValue>> slots;
    for (int i = 0; i < k_element_count; ++i) slots.emplace_back(js::JsValue::number(i));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < k_element_count; ++i) sum += slots[i]->as_number();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_element_count);
}
BENCHMARK(BM_ElementReadByIndex_Baseline);

}  // namespace

// Expands to main, which runs the benchmarks registered above, so it has to stand outside the
// unnamed namespace.
BENCHMARK_MAIN();
