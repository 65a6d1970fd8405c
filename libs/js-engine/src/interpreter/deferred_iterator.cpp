// The array iterator that is not made until a script could see it. Each
// deferred operation below names the protocol reads and calls it stands
// for, in their order, with the charge each makes.

#include "interpreter/deferred_iterator.hpp"

#include <utility>

#include "interpreter/iteration.hpp"

namespace js {

namespace {

bool ends_the_run(const EngineError& error) { return error.syntax_if() || error.fatal_if(); }

// Whether GetIterator of `value` with its @@iterator `method` is the realm's
// array iteration: the method the realm put on Array.prototype, on an
// object with element storage (the receiver that method accepts).
bool is_realm_array_iteration(const Interpreter& interp, std::uint32_t method, const JsValue& value) {
    const Intrinsics& in = interp.intrinsics;
    return in.array_iterator_method && method == *in.array_iterator_method && in.array_iterator_next &&
           in.array_iterator_prototype && value.is_object() && interp.objects.record(value.as_object()).elements;
}

bool is_function(const JsValue* value, std::uint32_t function) {
    return value && value->is_function() && value->as_function() == function;
}

// The spots of the realm's array iteration; null while the realm lacks a
// part of it.
ArrayIterationSpots* iteration_spots(Interpreter& interp) {
    ArrayIterationSpots& spots = interp.array_iteration_spots;
    if (spots.array_prototype) [[likely]]
        return &spots;
    const Intrinsics& in = interp.intrinsics;
    const std::optional<KeyId> next_key = interp.objects.interner().lookup("next");
    if (!in.array_prototype || !in.array_iterator_prototype || !in.array_iterator_method || !in.array_iterator_next ||
        !next_key)
        return nullptr;
    spots.array_prototype_id = *in.array_prototype;
    spots.array_prototype = &interp.objects.record(*in.array_prototype);
    spots.iterator_prototype = &interp.objects.record(*in.array_iterator_prototype);
    spots.iterator_symbol = interp.symbol(WellKnownSymbol::Iterator);
    spots.next_key = *next_key;
    spots.method = *in.array_iterator_method;
    spots.next = *in.array_iterator_next;
    return &spots;
}

// Whether reading "next" from an array iterator finds the realm's own: the
// iterator has no own properties, so the read starts at its prototype.
// Its own "next" is read where it was last found; only when it has none
// does the read walk on.
bool realm_next_in_place(Interpreter& interp) {
    if (ArrayIterationSpots* spots = iteration_spots(interp); spots && spots->iterator_prototype->lazy_tag == 0)
        [[likely]] {
        const PropertyTable& properties = spots->iterator_prototype->properties;
        ConstPropertyRef next = properties.at(spots->next_pos, spots->next_key);
        if (!next) [[unlikely]]
            next = properties.find(spots->next_key, spots->next_pos);
        if (next) [[likely]]
            return is_function(next.value(), spots->next);
    }
    const PropertyLookup found = interp.objects.find_property(*interp.intrinsics.array_iterator_prototype, "next");
    const PropertyLookup::Data* data = found.data_if();
    return data && is_function(&data->value, *interp.intrinsics.array_iterator_next);
}

// Whether Array.prototype holds the realm's @@iterator as its own data
// property, read where it was last found.
bool realm_method_on_array_prototype(ArrayIterationSpots& spots) {
    const IdMap<Property>& symbols = spots.array_prototype->symbol_properties;
    const Property* method = symbols.at(spots.method_pos, spots.iterator_symbol);
    if (!method) [[unlikely]]
        method = symbols.find(spots.iterator_symbol, spots.method_pos);
    const Property::Data* data = method ? method->data_if() : nullptr;
    return data && is_function(&data->value, spots.method);
}

// Watches every link of the chain from `id`, so that a key one gains or
// loses, or a new link, moves the prototype epoch on. False, with the walk
// left midway, at a link whose kind may answer a key otherwise than its
// table does (a proxy above all), or past a chain no script builds.
bool watch_plain_chain(ObjectStore& objects, ObjId id) {
    constexpr std::uint32_t k_most_links = 64;
    std::optional<ObjId> at = id;
    for (std::uint32_t links = 0; at; ++links) {
        const ObjectRecord& record = objects.record(*at);
        if (record.kind || links == k_most_links) return false;
        objects.watch(*at);
        at = record.prototype;
    }
    return true;
}

}  // namespace

bool realm_array_iteration_in_place(Interpreter& interp, std::uint32_t method, const JsValue& value) {
    return is_realm_array_iteration(interp, method, value) && realm_next_in_place(interp);
}

bool plain_array_iterates_in_place_found_again(Interpreter& interp, const ObjectRecord& array) {
    ArrayIterationSpots* spots = iteration_spots(interp);
    if (!spots || array.prototype != spots->array_prototype_id) return false;
    return realm_method_on_array_prototype(*spots) && realm_next_in_place(interp);
}

bool array_iterator_closes_without_script_found_again(Interpreter& interp) {
    ArrayIterationSpots& spots = interp.array_iteration_spots;
    const ObjId prototype = *interp.intrinsics.array_iterator_prototype;
    const PropertyLookup found = interp.objects.find_property(prototype, "return");
    if (found.absent()) {
        // A proxy that ends the chain answers the read through its traps.
        if (found.proxy_at_end()) return false;
        if (watch_plain_chain(interp.objects, prototype))
            spots.return_absent_epoch = interp.objects.prototype_epoch();
        return true;
    }
    const PropertyLookup::Data* data = found.data_if();
    return data && data->value.is_nullish();
}

JsValue make_array_iterator_at(Interpreter& interp, std::optional<ObjId> array, std::uint64_t position) {
    const ObjId iterator = interp.objects.alloc_object(interp.intrinsics.array_iterator_prototype);
    interp.objects.set_kind(iterator, ObjectKind{ObjectKind::ArrayIterator{array, std::nullopt, position}});
    return JsValue::object(iterator);
}

JsExpected<DeferredIterator> DeferredIterator::open(Interpreter& interp, const JsValue& value) {
    const std::uint32_t method = JS_TRY(interp.iterator_method_of(value));
    DeferredIterator opened;
    if (!is_realm_array_iteration(interp, method, value)) {
        opened.m_iterator = JS_TRY(interp.call_iterator_method(value, method));
        return opened;
    }
    // The call of Array.prototype[@@iterator]: its depth test and the
    // iterator object it makes.
    JS_TRY(interp.enter_call());
    interp.leave_call();
    interp.objects.count_unstored();
    opened.m_array = value.as_object();
    opened.m_deferred = true;
    return opened;
}

JsExpected<std::optional<JsValue>> DeferredIterator::next(Interpreter& interp) {
    if (!m_deferred || !realm_next_in_place(interp)) return iterator_next(interp, materialised(interp));
    // Reading "next": one step.
    JS_TRY(interp.charge_step());
    // Calling it: a depth test, the element read as the iterator reads it,
    // and the result object it makes.
    JS_TRY(interp.enter_call());
    JsExpected<std::optional<JsValue>> value =
        m_array ? array_iteration_value(interp, *m_array, m_position) : std::optional<JsValue>();
    interp.leave_call();
    if (!value) return std::unexpected(std::move(value).error());
    if (*value) {
        ++m_position;
    } else {
        m_array.reset();
    }
    interp.objects.count_unstored();
    // Reading "done", then "value" unless done: a step each.
    JS_TRY(interp.charge_step());
    if (*value) JS_TRY(interp.charge_step());
    return std::move(*value);
}

JsExpected<void> DeferredIterator::close_normal(Interpreter& interp) {
    if (!closes_without_script(interp)) return iterator_close_normal(interp, materialised(interp));
    // Reading "return", which finds nothing to call: one step.
    return interp.charge_step();
}

EngineError DeferredIterator::close_after_error(Interpreter& interp, EngineError error) {
    if (!closes_without_script(interp)) return iterator_close_after_error(interp, materialised(interp), std::move(error));
    if (ends_the_run(error)) return error;
    // Reading "return": its step limit ends the run; otherwise nothing is
    // called and the error stands.
    JsExpected<void> charged = interp.charge_step();
    if (!charged) return std::move(charged).error();
    return error;
}

bool DeferredIterator::closes_without_script(Interpreter& interp) const {
    return m_deferred && array_iterator_closes_without_script(interp);
}

const JsValue& DeferredIterator::materialised(Interpreter& interp) {
    if (!m_deferred) return m_iterator;
    m_iterator = make_array_iterator_at(interp, m_array, m_position);
    // It was counted as made when the iterator was opened.
    interp.objects.uncount_unstored();
    m_deferred = false;
    return m_iterator;
}

}  // namespace js
