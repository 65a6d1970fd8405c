// The interpreter's roots for the collector: everything the Interpreter
// holds outside the records of its three stores and its side tables, which
// the collector traces as it marks them.
//
// Each record is taken apart whole with a structured binding, so that a
// field added to it later fails to compile here until it is traced or
// skipped on purpose; each variant is visited with every alternative
// listed, for the same reason.
//
// The side tables' records are traced here too, each when something that
// names it is marked (trace_side_record).

#include <variant>

#include "interpreter/collector.hpp"
#include "interpreter/interpreter.hpp"

namespace js {

namespace {

void trace_intrinsics(const Intrinsics& intrinsics, Tracer& tracer) {
    const auto& [array_prototype, string_prototype, number_prototype, boolean_prototype, number_constructor,
                 boolean_constructor, string_constructor, regexp_prototype, regexp_constructor,
                 regexp_string_iterator_prototype, weak_map_prototype, weak_set_prototype, date_prototype,
                 date_constructor, temporal_prototypes, temporal_constructors, bigint_constructor, symbol_constructor,
                 bigint_prototype, array_buffer_prototype, array_buffer_constructor, proxy_constructor,
                 typed_array_prototype, typed_array_constructor, array_constructor, object_constructor,
                 data_view_prototype, data_view_constructor, object_prototype, function_prototype, error_prototypes,
                 error_constructors, symbol_prototype, map_prototype, set_prototype, iterator_prototype,
                 array_iterator_prototype, array_iterator_method, array_iterator_next, map_iterator_prototype,
                 set_iterator_prototype, string_iterator_prototype, iterator_constructor, iterator_helper_prototype,
                 wrap_for_valid_iterator_prototype, disposable_stack_prototype, async_disposable_stack_prototype,
                 generator_prototype, async_generator_prototype, generator_function_prototype,
                 async_function_prototype, async_generator_function_prototype, async_iterator_prototype,
                 promise_prototype, promise_constructor, promise_then, promise_species_getter, promise_resolve] = intrinsics;
    tracer.object(array_prototype);
    tracer.object(string_prototype);
    tracer.object(number_prototype);
    tracer.object(boolean_prototype);
    tracer.function(number_constructor);
    tracer.function(boolean_constructor);
    tracer.function(string_constructor);
    tracer.object(regexp_prototype);
    tracer.function(regexp_constructor);
    tracer.object(regexp_string_iterator_prototype);
    tracer.object(weak_map_prototype);
    tracer.object(weak_set_prototype);
    tracer.object(date_prototype);
    tracer.function(date_constructor);
    for (const Intrinsics::ObjectSlot& slot : temporal_prototypes) tracer.object(slot);
    for (const Intrinsics::FunctionSlot& slot : temporal_constructors) tracer.function(slot);
    tracer.function(bigint_constructor);
    tracer.function(symbol_constructor);
    tracer.object(bigint_prototype);
    tracer.object(array_buffer_prototype);
    tracer.function(array_buffer_constructor);
    tracer.function(proxy_constructor);
    tracer.object(typed_array_prototype);
    tracer.function(typed_array_constructor);
    tracer.function(array_constructor);
    tracer.function(object_constructor);
    tracer.object(data_view_prototype);
    tracer.function(data_view_constructor);
    tracer.object(object_prototype);
    tracer.object(function_prototype);
    for (const Intrinsics::ObjectSlot& slot : error_prototypes) tracer.object(slot);
    for (const Intrinsics::FunctionSlot& slot : error_constructors) tracer.function(slot);
    tracer.object(symbol_prototype);
    tracer.object(map_prototype);
    tracer.object(set_prototype);
    tracer.object(iterator_prototype);
    tracer.object(array_iterator_prototype);
    tracer.function(array_iterator_method);
    tracer.function(array_iterator_next);
    tracer.object(map_iterator_prototype);
    tracer.object(set_iterator_prototype);
    tracer.object(string_iterator_prototype);
    tracer.function(iterator_constructor);
    tracer.object(iterator_helper_prototype);
    tracer.object(wrap_for_valid_iterator_prototype);
    tracer.object(disposable_stack_prototype);
    tracer.object(async_disposable_stack_prototype);
    tracer.object(generator_prototype);
    tracer.object(async_generator_prototype);
    tracer.object(generator_function_prototype);
    tracer.object(async_function_prototype);
    tracer.object(async_generator_function_prototype);
    tracer.object(async_iterator_prototype);
    tracer.object(promise_prototype);
    tracer.function(promise_constructor);
    tracer.function(promise_then);
    tracer.function(promise_species_getter);
    tracer.function(promise_resolve);
}

void trace_typed_array_constructor(const TypedArrayConstructorEntry& entry, Tracer& tracer) {
    [[maybe_unused]] const auto& [constructor, kind, prototype] = entry;
    tracer.function(constructor);
    tracer.object(prototype);
}

void trace_builtin_construct(const BuiltinConstructEntry& entry, Tracer& tracer) {
    [[maybe_unused]] const auto& [constructor, construct] = entry;
    tracer.function(constructor);
}

void trace_job(const Job& job, Tracer& tracer) {
    const auto& [payload] = job;
    std::visit(Overloaded{
                   [&](const Job::Call& call) {
                       const auto& [function, this_value] = call;
                       tracer.function(function);
                       tracer.value(this_value);
                   },
                   [&](const Job::Reaction& reaction) {
                       [[maybe_unused]] const auto& [argument, registered, kind] = reaction;
                       tracer.value(argument);
                       trace_promise_reaction(registered, tracer);
                   },
                   [&](const Job::ResolveThenable& adoption) {
                       const auto& [thenable, promise, then] = adoption;
                       tracer.value(thenable);
                       tracer.object(promise);
                       tracer.function(then);
                   },
               },
               payload);
}

void trace_derived_constructor(const Interpreter::DerivedConstructorFrame& frame, Tracer& tracer) {
    [[maybe_unused]] const auto& [this_object, super_called] = frame;
    tracer.object(this_object);
}

// A Temporal record is all numbers: the calendar is ISO 8601 and not
// stored, a time zone is a kind and an offset.
void trace_record(const TemporalRecord& record, Tracer&) {
    std::visit(Overloaded{
                   [](const IsoDate&) {},
                   [](const IsoTime&) {},
                   [](const IsoDateTime&) {},
                   [](const DurationRecord&) {},
                   [](const InstantRecord&) {},
                   [](const ZonedDateTimeRecord&) {},
               },
               record.payload());
}

void trace_iterator_record(const IteratorRecord& record, Tracer& tracer) {
    const auto& [iterator, next_method] = record;
    tracer.value(iterator);
    tracer.value(next_method);
}

void trace_optional_iterator_record(const std::optional<IteratorRecord>& record, Tracer& tracer) {
    if (record) trace_iterator_record(*record, tracer);
}

void trace_record(const IteratorRecord& record, Tracer& tracer) { trace_iterator_record(record, tracer); }

void trace_record(const IteratorHelperRecord& record, Tracer& tracer) {
    [[maybe_unused]] const auto& [underlying, callback, inner, counter, done, running, kind] = record;
    trace_iterator_record(underlying, tracer);
    tracer.value(callback);
    trace_optional_iterator_record(inner, tracer);
}

void trace_record(const ConcatRecord& record, Tracer& tracer) {
    [[maybe_unused]] const auto& [iterables, inner, next_index, done, running] = record;
    for (const auto& [item, method] : iterables) {
        tracer.value(item);
        tracer.value(method);
    }
    trace_optional_iterator_record(inner, tracer);
}

// `open` holds positions in `iterators`; `keys` are strings and symbols.
void trace_record(const ZipRecord& record, Tracer& tracer) {
    [[maybe_unused]] const auto& [iterators, open, padding, keys, mode, state] = record;
    for (const std::optional<IteratorRecord>& iterator : iterators) trace_optional_iterator_record(iterator, tracer);
    tracer.values(padding);
}

void trace_record(const DisposableStackData& stack, Tracer& tracer) {
    [[maybe_unused]] const auto& [list, disposed, async] = stack;
    tracer.record(SideTable::DisposalLists, list);
}

void trace_record(const std::vector<DisposableResource>& list, Tracer& tracer) {
    for (const DisposableResource& resource : list) trace_disposable_resource(resource, tracer);
}

void trace_record(const StepperFrame& frame, Tracer& tracer) { trace_stepper_frame(frame, tracer); }

// A flag, resolved or called, holds nothing.
void trace_record(std::uint8_t, Tracer&) {}

void trace_record(const CapabilityReaction& record, Tracer& tracer) {
    const auto& [capability, on_fulfilled, on_rejected] = record;
    trace_capability(capability, tracer);
    tracer.function(on_fulfilled);
    tracer.function(on_rejected);
}

void trace_record(const CombinatorRecord& record, Tracer& tracer) {
    [[maybe_unused]] const auto& [values, capability, remaining] = record;
    tracer.values(values);
    trace_capability(capability, tracer);
}

void trace_record(const CapabilityExecutorRecord& record, Tracer& tracer) {
    const auto& [resolve, reject] = record;
    tracer.value(resolve);
    tracer.value(reject);
}

void trace_record(const RegExpStringIteratorRecord& record, Tracer& tracer) {
    [[maybe_unused]] const auto& [text, regexp, global, done] = record;
    tracer.object(regexp);
}

// A compiled pattern holds texts, code points and the pattern's nodes; its
// source string is a text.
void trace_record(const RegExpPatternRecord&, Tracer&) {}

// A private-name scope keeps the scopes around it: its names resolve
// outward through them.
void trace_record(const PrivateNameScope& scope, Tracer& tracer) {
    [[maybe_unused]] const auto& [names, first, parent, stamp] = scope;
    tracer.record(SideTable::PrivateScopes, parent);
}

// The patterns and string iterators are side tables; the compile cache,
// the input cache and the match scratch hold texts, code points and capture
// positions only.
void trace_regexp_state(const RegExpState& state, Tracer&) {
    [[maybe_unused]] const auto& [patterns, string_iterators, compiled_by_text, input, scratch] = state;
}

}  // namespace

// Deliberately not traced: the three stores and the side tables (the
// collector traces their records as it marks them); function_object_index
// (the collector's sweep keeps it); symbols, symbol_registry,
// well_known_symbols and private_name_counter (symbols and private names are
// not collected); console_lines; the counters, limits and
// clocks; m_global_twin_keys (interned key ids); and m_spare_argument_lists,
// whose lists are cleared before they are kept.
void trace_interpreter_roots(const Interpreter& interp, Tracer& tracer) {
    tracer.env(interp.global_env);
    tracer.object(interp.global_object);
    // The scope of the code running now. Those it replaced wait in locals of
    // the native code that installed it, which a collection inside running
    // code reads as it reads every other id kept there.
    tracer.record(SideTable::PrivateScopes, interp.private_scope);
    trace_intrinsics(interp.intrinsics, tracer);
    for (const TypedArrayConstructorEntry& entry : interp.typed_array_constructors)
        trace_typed_array_constructor(entry, tracer);
    for (const BuiltinConstructEntry& entry : interp.builtin_constructs) trace_builtin_construct(entry, tracer);
    for (const Job& job : interp.jobs) trace_job(job, tracer);
    for (const Interpreter::DerivedConstructorFrame& frame : interp.derived_constructors)
        trace_derived_constructor(frame, tracer);
    for (ObjId object : interp.join_stack) tracer.object(object);
    for (ObjId object : interp.template_objects) tracer.object(object);
    for (std::uint32_t scope : interp.disposal_scopes) tracer.record(SideTable::DisposalLists, scope);
    // unhandled_rejections holds promise objects; the first job failure a
    // thrown value.
    for (ObjId promise : interp.unhandled_rejections) tracer.object(promise);
    if (interp.job_failure)
        if (const EngineError::Thrown* thrown = interp.job_failure->thrown_if())
            if (const Exception::Value* value = thrown->exception.value_if()) tracer.value(value->value);
    trace_regexp_state(interp.regexp, tracer);
}

void trace_side_record(const Interpreter& interp, SideTable table, std::uint32_t index, Tracer& tracer) {
    for_each_side_table(interp, [&](SideTable each, const auto& records) {
        if (each == table) trace_record(records[index], tracer);
    });
}

}  // namespace js
