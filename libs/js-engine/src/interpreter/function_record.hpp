#pragma once
// FunctionRecord: one entry of the interpreter's function table. A Function
// value is an index into that table; entries are appended and never removed
// or changed in kind, so an index stays valid for the whole run.
//
// Every kind owns one ordinary object (`object`) that carries the function's
// own properties ("length", "name", "prototype", ...), its prototype link and
// its extensibility. Script functions and builtins make those properties
// lazily (make_function_object): until first observed, the record keeps the
// pending name.
//
// Calls dispatch on the record where it stands: the table keeps its records
// in place while a call appends (FunctionTable). Fields that can be large
// are shared: the parameter and body trees and a class's instance-element
// lists are behind reference-counted handles.
//
// The kinds are the alternatives of `payload`, in tag order, each with its
// branch in call_function's dispatch. The promise and stepper kinds
// (resolving functions, await and async-generator continuations, combinator
// elements, capability executors, finally handlers, async-dispose wrappers)
// are defined beside the promise records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "interpreter/compiled_code.hpp"
#include "interpreter/promise_records.hpp"
#include "js/ast.hpp"
#include "js/engine_error.hpp"
#include "js/value.hpp"
#include "runtime/env_store.hpp"
#include "runtime/invariant.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/property.hpp"

namespace js {

class Interpreter;

// The shape of every builtin. `this_value` belongs to the native; the
// arguments are borrowed from the caller's list. A native reports failure by
// answering an EngineError; it never receives new.target (construction
// makes the `this` object first and then calls the native).
using NativeFn = JsResult (*)(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// A native's argument `index`, undefined when the caller passed fewer.
inline JsValue argument(std::span<const JsValue> args, std::size_t index) {
    return index < args.size() ? args[index] : JsValue::undefined();
}

// A class field's initialiser and its node (flat_body.hpp).
struct FieldInitializer;

// One instance field of a class, installed on every new instance in member
// order: a public field under its key (text or symbol), or a private field
// under its private-name identity.
struct InstanceField {
    std::variant<PropertyKey, PrivateNameId> key;
    // The initialiser; null when the field has none (it starts undefined).
    std::shared_ptr<const FieldInitializer> initializer;
    // The initialiser is an anonymous function or class, which takes the
    // field's name: the key's, or "#" and the private name.
    bool names_function = false;
};

// What a class constructor gives each new instance.
struct ClassElements {
    std::vector<InstanceField> instance_fields;
    // Private methods and accessors, by identity, in member order.
    std::vector<std::pair<PrivateNameId, PrivateElement>> private_methods;
};

struct FunctionRecord {
    // A function written in script text.
    struct ScriptFunction {
        // Present only on class constructors that have instance elements.
        std::shared_ptr<const ClassElements> class_elements;
        // The home object of a method, for `super` property access.
        std::optional<ObjId> home_object;
        // The heritage constructor of a derived class constructor.
        std::optional<std::uint32_t> parent_constructor;
        // The class private-name scope in force where the function was made;
        // installed for the duration of every ordinary call.
        std::optional<PrivateScopeId> private_scope;
        std::shared_ptr<const CompiledCode> code;
        // The "name" the object is to get while its properties are pending;
        // empty once they are made.
        JsString pending_name;
        // The environment in which the function was made.
        EnvId env = 0;
        ObjId object = 0;
        bool is_generator = false;
        bool is_async = false;
        bool strict = false;
        // A class without a `constructor` member: the record stands for the
        // implicit one.
        bool default_constructor = false;
        FunctionForm kind = FunctionForm::Normal;
    };
    struct Builtin {
        NativeFn native = nullptr;
        ObjId object = 0;
        bool can_construct = false;
        // The "length" and "name" the object is to get while its properties
        // are pending.
        std::uint32_t pending_length = 0;
        JsString pending_name;
        // Keeps everything it holds, while it calls back into script, where
        // the collector looks (its native stack, value vectors, records the
        // roots reach): collections may run inside its callbacks. Every
        // other builtin holds them off while it runs (CollectionHold).
        bool collects = false;
    };
    // Function.prototype.bind's result: calls `target` with `bound_this` and
    // `bound_args` before the call's own arguments.
    struct BoundFunction {
        std::vector<JsValue> bound_args;
        JsValue bound_this;
        std::uint32_t target = 0;
        ObjId object = 0;
    };
    // Answers (or, with `throws`, throws) a fixed value.
    struct ValueThunk {
        JsValue value;
        ObjId object = 0;
        bool throws = false;
    };
    // A proxy whose target is a function: every internal method goes to the
    // proxy record `proxy`; `object` holds the function's own properties.
    struct CallableProxy {
        ObjId proxy = 0;
        ObjId object = 0;
    };
    // Proxy.revocable's revoke function.
    struct ProxyRevoker {
        ObjId proxy = 0;
        ObjId object = 0;
    };

    // --- async (promise_records.hpp) ---
    using PromiseResolving = PromiseResolvingFunction;
    using CombinatorElement = CombinatorElementFunction;
    using CapabilityExecutor = CapabilityExecutorFunction;
    using FinallyHandler = FinallyHandlerFunction;
    using AsyncDisposeWrapper = AsyncDisposeWrapperFunction;

    std::variant<ScriptFunction, Builtin, BoundFunction, PromiseResolving, CombinatorElement, CapabilityExecutor,
                 FinallyHandler, ValueThunk, CallableProxy, ProxyRevoker, AsyncDisposeWrapper>
        payload;
    // Set while the record's index is free (FunctionTable::free_record).
    bool collected = false;

    ObjId object() const {
        return std::visit([](const auto& kind) { return kind.object; }, payload);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&payload);
    }
    template <class T>
    T* as() {
        return std::get_if<T>(&payload);
    }
};

// The function table: records in chunks of fixed capacity, so appending
// never moves a record. A call runs from a reference to its record while the
// functions it makes are appended, and nothing else holds the records, so
// they are not copied per call. The collector frees unreachable records; a
// later push_back takes a freed index again.
class FunctionTable {
public:
    // One past the highest index handed out; freed indices included.
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Freed indices waiting to be handed out again.
    std::size_t free_count() const { return m_free.size(); }
    FunctionRecord& operator[](std::size_t index) {
        FunctionRecord& record = m_chunks[index >> k_chunk_bits][index & k_chunk_mask];
        if (record.collected) [[unlikely]]
            collected_function(index);
        return record;
    }
    const FunctionRecord& operator[](std::size_t index) const {
        const FunctionRecord& record = m_chunks[index >> k_chunk_bits][index & k_chunk_mask];
        if (record.collected) [[unlikely]]
            collected_function(index);
        return record;
    }
    // The record at `index` whether or not it is free: for the collector.
    const FunctionRecord& raw(std::size_t index) const { return m_chunks[index >> k_chunk_bits][index & k_chunk_mask]; }
    // Stores `record` at a freed index when there is one, else at the end;
    // answers its index.
    std::uint32_t push_back(FunctionRecord record) {
        if (!m_free.empty()) {
            const std::uint32_t index = m_free.back();
            m_free.pop_back();
            memory::note_recycled(sizeof(FunctionRecord));
            m_chunks[index >> k_chunk_bits][index & k_chunk_mask] = std::move(record);
            m_reused.push_back(index);
            return index;
        }
        // A chunk is a vector that never grows past the capacity it reserved,
        // so its buffer stays put; moving the outer vector keeps the buffers.
        if (m_size == m_chunks.size() * k_chunk_size) m_chunks.emplace_back().reserve(k_chunk_size);
        m_chunks.back().push_back(std::move(record));
        return static_cast<std::uint32_t>(m_size++);
    }
    // Releases what the record at `index` holds and frees the index; with
    // reuse off it is never handed out again (the collector's checking mode).
    void free_record(std::uint32_t index, bool reuse) {
        FunctionRecord& record = (*this)[index];
        record = FunctionRecord{FunctionRecord::ValueThunk{}};
        record.collected = true;
        if (reuse) m_free.push_back(index);
    }
    // Calls f(first record, record count, index of the first) per chunk.
    template <class F>
    void for_each_chunk(F&& f) const {
        for (std::size_t i = 0; i < m_chunks.size(); ++i) f(m_chunks[i].data(), k_chunk_size, i * k_chunk_size);
    }
    // The freed indices handed out again since the last call, for indices
    // kept beside the table.
    std::vector<std::uint32_t> take_reused() { return std::exchange(m_reused, {}); }

private:
    // 256 records per chunk: the realm's builtins fill a few, and a run that
    // makes millions of closures grows without copying any record.
    static constexpr unsigned k_chunk_bits = 8;
    static constexpr std::size_t k_chunk_size = std::size_t{1} << k_chunk_bits;
    static constexpr std::size_t k_chunk_mask = k_chunk_size - 1;

    [[noreturn, gnu::cold, gnu::noinline]] static void collected_function(std::size_t index) {
        invariant_failure("function " + std::to_string(index) + " used after the collector freed it");
    }

    std::vector<std::vector<FunctionRecord>> m_chunks;
    std::size_t m_size = 0;
    std::vector<std::uint32_t> m_free;
    std::vector<std::uint32_t> m_reused;
};

}  // namespace js
