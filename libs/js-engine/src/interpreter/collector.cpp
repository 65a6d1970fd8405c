// The collector: marks from the interpreter's roots, then frees every
// object, function and environment record left unmarked.

#include "interpreter/collector.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "runtime/invariant.hpp"
#include "runtime/memory_account.hpp"

namespace js {

namespace {

std::atomic<CollectionMode> g_mode{CollectionMode::WhenDue};

// The first collection waits for this much memory, and each later one for
// the memory the previous left live again, at least this much more: a run
// that keeps little pays for few collections, one that keeps much for a
// collection per doubling.
constexpr std::uint64_t k_min_collection_bytes = std::uint64_t{8} << 20;
// The same policy by object count, for an interpreter run without an account.
constexpr std::uint64_t k_min_collection_objects = 65536;

constexpr std::uint32_t k_no_function = std::numeric_limits<std::uint32_t>::max();

std::uint64_t account_bytes() {
    const memory::Account* account = memory::current_account();
    return account && account->live > 0 ? static_cast<std::uint64_t>(account->live) : 0;
}

// A record the tracer marked after the collector had freed it: a live
// holder kept a freed id, so some earlier collection missed a reference.
[[noreturn]] void freed_record_reached(const char* what, std::uint32_t id) {
    invariant_failure(std::string("the collector reached freed ") + what + " " + std::to_string(id));
}

}  // namespace

void set_collection_mode(CollectionMode mode) { g_mode.store(mode, std::memory_order_relaxed); }
CollectionMode collection_mode_now() { return g_mode.load(std::memory_order_relaxed); }

void Interpreter::collect_if_due(std::span<const JsValue> roots) {
    if (collection_mode == CollectionMode::WhenDue) {
        if (memory::current_account()) {
            if (account_bytes() < std::max(collect_at_bytes, k_min_collection_bytes)) return;
        } else if (objects.created() < std::max(collect_at_objects, k_min_collection_objects)) {
            return;
        }
    }
    collect(roots);
}

void Interpreter::collect(std::span<const JsValue> roots) {
    const bool checking = collection_mode == CollectionMode::Checking;
    const bool reuse = !checking;
    Tracer tracer(objects.size(), functions.size(), envs.size());
    tracer.values(roots);
    trace_interpreter_roots(*this, tracer);

    // A prototype link names a function by its own object: reaching that
    // object reaches the function.
    std::vector<std::uint32_t> owner(objects.size(), k_no_function);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const FunctionRecord& record = functions.raw(i);
        if (record.collected) continue;
        const ObjId object = record.object();
        if (object < owner.size()) owner[object] = static_cast<std::uint32_t>(i);
    }

    for (;;) {
        if (std::optional<ObjId> id = tracer.next_object()) {
            const ObjectRecord& record = objects.raw_record(*id);
            if (record.collected) {
                if (checking) freed_record_reached("object", *id);
                continue;
            }
            trace_object_record(record, tracer);
            if (owner[*id] != k_no_function) tracer.function(owner[*id]);
        } else if (std::optional<std::uint32_t> index = tracer.next_function()) {
            const FunctionRecord& record = functions.raw(*index);
            if (record.collected) {
                if (checking) freed_record_reached("function", *index);
                continue;
            }
            trace_function_record(record, tracer);
        } else if (std::optional<EnvId> env = tracer.next_env()) {
            // A released record holds nothing; its index waits for reuse.
            const EnvRecord& record = envs.records[*env];
            if (!record.released) trace_env_record(record, tracer);
        } else {
            break;
        }
    }

    for (std::size_t i = 0; i < functions.size(); ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        if (tracer.function_marked(index) || functions.raw(i).collected) continue;
        functions.free_record(index, reuse);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto id = static_cast<ObjId>(i);
        if (tracer.object_marked(id) || objects.raw_record(id).collected) continue;
        objects.free_record(id, reuse);
    }
    // The global record is never freed: every run names it.
    for (std::size_t i = 1; i < envs.size(); ++i) {
        const auto env = static_cast<EnvId>(i);
        if (!tracer.env_marked(env)) envs.free_unreachable(env, reuse);
    }
    // The index from functions' objects is rebuilt on its next use.
    function_object_index.clear();
    function_object_indexed = 0;
    functions.take_reused();

    ++collections;
    collect_at_bytes = std::max(account_bytes() * 2, account_bytes() + k_min_collection_bytes);
    collect_at_objects = objects.created() + std::max<std::uint64_t>(objects.live(), k_min_collection_objects);
}

}  // namespace js
