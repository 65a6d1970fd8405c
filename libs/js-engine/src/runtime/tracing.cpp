// What object and environment records hold, for the collector's marking.

#include <variant>

#include "runtime/env_store.hpp"
#include "runtime/object_record.hpp"
#include "runtime/tracer.hpp"

namespace js {

namespace {

// A weak collection's identity packs a value's kind beside its id.
void trace_identity(std::uint64_t identity, Tracer& tracer) {
    // The kind sits in the upper 32 bits and the id in the lower 32: identity 0x0000000500000007
    // splits into kind 5 and id 7. The cast to 32 bits drops the kind, so the two parts cannot
    // mix.
    const auto kind = static_cast<JsValue::Kind>(identity >> 32);
    const auto id = static_cast<std::uint32_t>(identity);
    // Object ids and function ids are marked through separate calls, so the kind has to be read
    // first. An identity of any other kind matches neither test and marks nothing.
    if (kind == JsValue::Kind::Object) tracer.object(id);
    if (kind == JsValue::Kind::Function) tracer.function(id);
}

// The id k_none means that no handler was given. It must not reach the tracer, which would take it
// for the id of a real function.
void trace_function_unless_none(std::uint32_t function, Tracer& tracer) {
    if (function != PromiseReaction::k_none) tracer.function(function);
}

}  // namespace

// Skipped: what an awaiting frame waits for, and an element's position.
void trace_promise_reaction(const PromiseReaction& reaction, Tracer& tracer) {
    // std::visit needs a handler for every alternative of the variant, so a new kind of reaction
    // target has to say here what it keeps alive.
    std::visit(Overloaded{
                   [&](const PromiseReaction::Then& then) {
                       // The derived promise may be held by nothing but this reaction, so it has
                       // to be marked here together with the handlers that settle it.
                       tracer.object(then.derived);
                       trace_function_unless_none(then.on_fulfilled, tracer);
                       trace_function_unless_none(then.on_rejected, tracer);
                   },
                   [&](const PromiseReaction::ThenCapability& then) {
                       // A side table's records are named by an index that means something only
                       // within that table, so the table goes to the tracer with each index.
                       tracer.record(SideTable::CapabilityReactions, then.record);
                   },
                   [&](const AwaitingFrame& awaiting) { tracer.record(SideTable::StepperFrames, awaiting.frame); },
                   [&](const PromiseReaction::Adopt& adopt) { tracer.object(adopt.promise); },
                   [&](const PromiseReaction::Element& element) {
                       tracer.record(SideTable::Combinators, element.combinator);
                   },
               },
               reaction.target);
}

namespace {

// Marks what the kind-specific part of an object names; trace_object_record calls it after the
// parts that all objects share. Kinds that name nothing for the collector have an empty handler
// rather than a catch-all, so a new kind cannot be left out unnoticed.
void trace_kind(const ObjectKind& kind, Tracer& tracer) {
    // Weak collections hold their keys strongly: a key is unreachable only
    // when nothing can ask for it again, but its id would be reused, and the
    // entry would then answer for another object.
    std::visit(Overloaded{
                   [&](const ObjectKind::Map& map) {
                       // An entry keeps both halves alive: a key that is an object must outlive
                       // the entry just as its value must.
                       for (const MapEntry& entry : map.entries) {
                           tracer.value(entry.key);
                           tracer.value(entry.value);
                       }
                   },
                   [&](const ObjectKind::Set& set) {
                       // A slot can be empty. The optional is handed on as it is, so the loop
                       // needs no test of its own.
                       for (const std::optional<JsValue>& slot : set.slots) tracer.value(slot);
                   },
                   [&](const ObjectKind::ArrayIterator& it) { tracer.object(it.array); },
                   [&](const ObjectKind::TypedArrayIterator& it) { tracer.object(it.typed_array); },
                   [&](const ObjectKind::CollectionIterator& it) { tracer.object(it.collection); },
                   [&](const ObjectKind::Generator& generator) { tracer.record(SideTable::StepperFrames, generator.frame); },
                   [&](const ObjectKind::Promise& promise) {
                       // The result and the reactions are both marked whatever the state of the
                       // promise, so no state has to be checked here.
                       tracer.value(promise.result);
                       // Each reaction goes through the same function that is visible outside this
                       // file, so reactions are traced alike wherever they are stored.
                       promise.for_each_reaction([&](const PromiseReaction& reaction) { trace_promise_reaction(reaction, tracer); });
                   },
                   [&](const ObjectKind::AsyncGenerator& generator) {
                       tracer.record(SideTable::StepperFrames, generator.frame);
                   },
                   [&](const ObjectKind::PrimitiveWrapper& wrapper) { tracer.value(wrapper.value); },
                   [&](const ObjectKind::RawJson&) {},
                   [&](const ObjectKind::RegExp& regexp) { tracer.record(SideTable::RegExpPatterns, regexp.index); },
                   [&](const ObjectKind::RegExpStringIterator& iterator) {
                       tracer.record(SideTable::RegExpStringIterators, iterator.index);
                   },
                   [&](const ObjectKind::Boxed<ObjectKind::WeakMap>& map) {
                       // The key is stored only as a packed identity and has to be unpacked by
                       // trace_identity, while the value is a full JsValue and goes to the tracer
                       // directly.
                       for (const auto& [identity, value] : map->pairs) {
                           trace_identity(identity, tracer);
                           tracer.value(value);
                       }
                   },
                   [&](const ObjectKind::Boxed<ObjectKind::WeakSet>& set) {
                       for (std::uint64_t identity : set->values) trace_identity(identity, tracer);
                   },
                   [&](const ObjectKind::Date&) {},
                   [&](const ObjectKind::Error&) {},
                   [&](const ObjectKind::Arguments&) {},
                   [&](const ObjectKind::ArrayBuffer&) {},
                   [&](const ObjectKind::TypedArray& view) { tracer.object(view.buffer); },
                   [&](const ObjectKind::DataView& view) { tracer.object(view.buffer); },
                   [&](const ObjectKind::Proxy& proxy) {
                       // Target and handler are held as full values, not as bare object ids, so
                       // they go through tracer.value and not tracer.object.
                       tracer.value(proxy.target);
                       tracer.value(proxy.handler);
                   },
                   [&](const ObjectKind::Temporal& temporal) { tracer.record(SideTable::TemporalRecords, temporal.index); },
                   [&](const ObjectKind::IteratorHelper& helper) { tracer.record(SideTable::IteratorHelpers, helper.index); },
                   [&](const ObjectKind::IteratorWrapper& wrapper) {
                       tracer.record(SideTable::WrappedIterators, wrapper.index);
                   },
                   [&](const ObjectKind::Concat& concat) { tracer.record(SideTable::ConcatRecords, concat.index); },
                   [&](const ObjectKind::Zip& zip) { tracer.record(SideTable::ZipRecords, zip.index); },
                   [&](const ObjectKind::DisposableStack& stack) {
                       tracer.record(SideTable::DisposableStacks, stack.index);
                   },
               },
               kind.payload);
}

}  // namespace

// Reports everything an object record names: prototype, the three property tables, elements,
// private elements and the payload of its kind. A field added to ObjectRecord that can name a
// value, object or function has to be reported here too, or the collector could free something
// still in use.
void trace_object_record(const ObjectRecord& record, Tracer& tracer) {
    tracer.object(record.prototype);
    // Only the property is reported; its key is ignored, here and in the symbol, index and private
    // tables below.
    record.properties.for_each([&](KeyId, ConstPropertyRef p) { tracer.property(p); });
    record.symbol_properties.for_each([&](std::uint32_t, const Property& p) { tracer.property(p); });
    record.index_descriptors.for_each([&](std::uint32_t, const Property& p) { tracer.property(p); });
    // The stored slots as one span: marking writes memory the compiler
    // cannot tell from the slots', so an index loop would load their bounds
    // again at every slot.
    if (record.elements)
        for (const ElementSlots::Slot& slot : record.elements->stored()) tracer.value(slot);
    record.private_elements.for_each([&](PrivateNameId, const PrivateElement& element) { tracer.element(element); });
    // An object without a special kind has no payload, so there is nothing more to mark.
    if (record.kind) trace_kind(*record.kind, tracer);
}

// Reports what one scope holds. Only the direct parent is named; scopes further out are the
// business of the parent's own record. As with objects, a new field that holds a value must be
// added here.
void trace_env_record(const EnvRecord& record, Tracer& tracer) {
    for (const Binding& binding : record.slots) tracer.value(binding.value);
    tracer.value(record.this_value);
    tracer.value(record.new_target);
    // The binding object is marked beside the slots because names resolved through an object have
    // their values there, not in this record.
    tracer.value(record.binding_object);
    tracer.env(record.parent);
    tracer.object(record.home_object);
}

}  // namespace js
