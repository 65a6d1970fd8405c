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

// Whether reading "next" from an array iterator finds the realm's own: the
// iterator has no own properties, so the read starts at its prototype.
bool realm_next_in_place(const Interpreter& interp) {
    const PropertyLookup found = interp.objects.find_property(*interp.intrinsics.array_iterator_prototype, "next");
    const PropertyLookup::Data* data = found.data_if();
    return data && data->value.is_function() && data->value.as_function() == *interp.intrinsics.array_iterator_next;
}

}  // namespace

bool realm_array_iteration_in_place(const Interpreter& interp, std::uint32_t method, const JsValue& value) {
    return is_realm_array_iteration(interp, method, value) && realm_next_in_place(interp);
}

bool array_iterator_closes_without_script(const Interpreter& interp) {
    const PropertyLookup found = interp.objects.find_property(*interp.intrinsics.array_iterator_prototype, "return");
    if (found.absent()) return true;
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

bool DeferredIterator::closes_without_script(const Interpreter& interp) const {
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
