#pragma once
// Tracer: the mark state of one collection of a run's stores.
//
// The collector marks every object, function and environment record that
// the interpreter can still reach and frees the rest. Each structure that
// holds values, ids or indices of those stores reports them to a Tracer;
// the tracer marks each one the first time it is reported and queues it,
// and the collector then traces the queued records in turn until nothing
// new is marked. A holder that forgets a field makes the collector free a
// record still in use, so every field is reported, including those that
// seem to be reachable some other way.
//
// The interpreter's side tables (generator frames, combinator states, ...) are
// marked the same way, by table and index: a record is kept while an object,
// a function, a job or another record that names it is, and freed with them.
//
// Ids at or beyond the sizes given at construction are ignored: they name
// nothing the stores hold.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "js/value.hpp"
#include "runtime/env_store.hpp"
#include "runtime/property.hpp"
#include "runtime/property_table.hpp"

namespace js {

// A visitor made of lambdas, one per alternative of a variant: a holder's
// tracer lists every alternative, so that a new one fails to compile until
// it is traced.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The interpreter's side tables the collector frees from: X(enumerator).
#define JS_SIDE_TABLES(X)   \
    X(CapabilityReactions)  \
    X(ResolvedFlags)        \
    X(Combinators)          \
    X(CombinatorFlags)      \
    X(CapabilityExecutors)  \
    X(StepperFrames)        \
    X(DisposalLists)        \
    X(DisposableStacks)     \
    X(TemporalRecords)      \
    X(WrappedIterators)     \
    X(IteratorHelpers)      \
    X(ConcatRecords)        \
    X(ZipRecords)           \
    X(RegExpPatterns)       \
    X(RegExpStringIterators) \
    X(PrivateScopes)

enum class SideTable : std::uint8_t {
#define JS_SIDE_TABLE_ENUM(name) name,
    JS_SIDE_TABLES(JS_SIDE_TABLE_ENUM)
#undef JS_SIDE_TABLE_ENUM
};
inline constexpr std::size_t k_side_table_count = 0
#define JS_SIDE_TABLE_COUNT(name) +1
    JS_SIDE_TABLES(JS_SIDE_TABLE_COUNT)
#undef JS_SIDE_TABLE_COUNT
    ;

class Tracer {
public:
    // `records` holds each side table's size, by SideTable.
    Tracer(std::size_t objects, std::size_t functions, std::size_t envs,
           const std::array<std::size_t, k_side_table_count>& records = {})
        : m_objects(objects), m_functions(functions), m_envs(envs), m_records(make_record_marks(records)) {}

    void object(ObjId id) { m_objects.mark(id); }
    void object(const std::optional<ObjId>& id) {
        if (id) object(*id);
    }
    // `index` is a function's index in the interpreter's function table.
    void function(std::uint32_t index) { m_functions.mark(index); }
    void function(const std::optional<std::uint32_t>& index) {
        if (index) function(*index);
    }
    void env(EnvId id) { m_envs.mark(id); }
    void env(const std::optional<EnvId>& id) {
        if (id) env(*id);
    }
    // The record at `index` of a side table.
    void record(SideTable table, std::uint32_t index) { m_records[static_cast<std::size_t>(table)].mark(index); }
    void record(SideTable table, const std::optional<std::uint32_t>& index) {
        if (index) record(table, *index);
    }
    // Objects and functions; the other kinds hold nothing of the stores.
    void value(const JsValue& v) {
        if (v.is_object())
            object(v.as_object());
        else if (v.is_function())
            function(v.as_function());
    }
    void value(const std::optional<JsValue>& v) {
        if (v) value(*v);
    }
    void values(std::span<const JsValue> vs) {
        for (const JsValue& v : vs) value(v);
    }
    void property(const Property& p) {
        if (const Property::Data* data = p.data_if()) {
            value(data->value);
        } else if (const Property::Accessor* accessor = p.accessor_if()) {
            value(accessor->get);
            value(accessor->set);
        }
    }
    void property(ConstPropertyRef p) {
        if (const JsValue* data = p.value()) {
            value(*data);
        } else if (const Property::Accessor* accessor = p.accessor()) {
            value(accessor->get);
            value(accessor->set);
        }
    }
    void element(const PrivateElement& e) {
        if (const auto* field = std::get_if<PrivateElement::Field>(&e.payload)) {
            value(field->value);
        } else if (const auto* method = std::get_if<PrivateElement::Method>(&e.payload)) {
            function(method->function);
        } else if (const auto* accessor = std::get_if<PrivateElement::Accessor>(&e.payload)) {
            function(accessor->get);
            function(accessor->set);
        }
    }

    bool object_marked(ObjId id) const { return m_objects.marked(id); }
    bool function_marked(std::uint32_t index) const { return m_functions.marked(index); }
    bool env_marked(EnvId id) const { return m_envs.marked(id); }
    bool record_marked(SideTable table, std::uint32_t index) const {
        return m_records[static_cast<std::size_t>(table)].marked(index);
    }

    // The next marked record still to be traced, if any.
    std::optional<ObjId> next_object() { return m_objects.next(); }
    std::optional<std::uint32_t> next_function() { return m_functions.next(); }
    std::optional<EnvId> next_env() { return m_envs.next(); }
    std::optional<std::uint32_t> next_record(SideTable table) {
        return m_records[static_cast<std::size_t>(table)].next();
    }

private:
    // One store's marks: a bit per record and the marked records not yet
    // traced.
    class Marks {
    public:
        explicit Marks(std::size_t size) : m_size(size), m_bits((size + 63) / 64) {}
        void mark(std::uint32_t id) {
            if (id >= m_size) return;
            std::uint64_t& word = m_bits[id >> 6];
            const std::uint64_t bit = std::uint64_t{1} << (id & 63);
            if (word & bit) return;
            word |= bit;
            m_pending.push_back(id);
        }
        bool marked(std::uint32_t id) const {
            return id < m_size && (m_bits[id >> 6] >> (id & 63) & 1) != 0;
        }
        std::optional<std::uint32_t> next() {
            if (m_pending.empty()) return std::nullopt;
            const std::uint32_t id = m_pending.back();
            m_pending.pop_back();
            return id;
        }

    private:
        std::size_t m_size;
        std::vector<std::uint64_t> m_bits;
        std::vector<std::uint32_t> m_pending;
    };

    using RecordMarks = std::array<Marks, k_side_table_count>;
    static RecordMarks make_record_marks(const std::array<std::size_t, k_side_table_count>& sizes) {
        return [&]<std::size_t... i>(std::index_sequence<i...>) {
            return RecordMarks{Marks(sizes[i])...};
        }(std::make_index_sequence<k_side_table_count>{});
    }

    Marks m_objects;
    Marks m_functions;
    Marks m_envs;
    RecordMarks m_records;
};

struct ObjectRecord;
struct EnvRecord;
struct PromiseReaction;

// Reports what an object record holds: its prototype, properties, elements,
// private elements and the values and ids of its kind, a kind's side-table
// record (a generator's frame, ...) and a promise's reactions among them.
void trace_object_record(const ObjectRecord& record, Tracer& tracer);

// Reports what a promise reaction names, for the promises and jobs that
// hold one.
void trace_promise_reaction(const PromiseReaction& reaction, Tracer& tracer);

// Reports what an environment record holds: its bindings' values, this,
// new.target, binding object, home object and parent.
void trace_env_record(const EnvRecord& record, Tracer& tracer);

}  // namespace js
