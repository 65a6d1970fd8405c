// Making error objects: a new object of internal kind Error, its message,
// cause and the "errors", "error" and "suppressed" of the two aggregate
// kinds.

#include "interpreter/error_objects.hpp"

#include <string>
#include <utility>

#include "interpreter/iteration.hpp"
#include "interpreter/operators.hpp"

namespace js {

namespace {

// The message of argument `index`: its display text when present and not
// undefined. No script runs. A string is shared, not copied, so that an
// error costs the same whatever the length of its message; a BigInt's
// digits are paid for as String(b) pays for them.
JsExpected<std::optional<JsValue>> message_value(Interpreter& interp, std::span<const JsValue> args,
                                                 std::size_t index) {
    if (index >= args.size() || args[index].is_undefined()) return std::optional<JsValue>();
    const JsValue& value = args[index];
    if (value.is_string()) return std::optional<JsValue>(value);
    if (value.is_bigint())
        return std::optional<JsValue>(JsValue::string(JS_TRY(bigint_text_paid(interp, value.as_bigint(), 10))));
    return std::optional<JsValue>(JsValue::string(value.to_display_string()));
}

JsExpected<void> define_own(Interpreter& interp, ObjId object, std::string_view key, JsValue value) {
    StoreResult<void> defined = interp.objects.define_property(object, key, Property::data(std::move(value), true, false, true));
    if (!defined) return std::unexpected(object_error_completion(defined.error()));
    return {};
}

// A new object of internal kind Error with an own "message" when given.
// Making it (the object, its kind, its property table) costs a few hundred
// nanoseconds, tens of interpreted steps: the call pays part of that beside
// its own step, so that a loop of constructions meets the step limit in
// about the time a plain loop does rather than running to the object limit.
JsExpected<ObjId> new_error_object(Interpreter& interp, std::optional<ObjId> prototype,
                                   std::optional<JsValue> message) {
    constexpr std::uint64_t k_error_object_steps = 16;
    JS_TRY(interp.charge_steps(k_error_object_steps));
    const ObjId error = interp.objects.alloc_object(prototype);
    interp.objects.set_kind(error, ObjectKind{ObjectKind::Error{}});
    if (message) JS_TRY(define_own(interp, error, "message", std::move(*message)));
    return error;
}

ObjId intrinsic_prototype(const Interpreter& interp, ErrorKind kind) {
    return *interp.intrinsics.error_prototypes[static_cast<std::size_t>(kind)];
}

}  // namespace

JsExpected<void> install_error_cause(Interpreter& interp, ObjId error, const JsValue& options) {
    // A function value as options does not count.
    if (!options.is_object()) return {};
    const ObjId object = options.as_object();
    // Found along the stored prototype links, without traps; the walk pays
    // for its links.
    if (!JS_TRY(interp.ordinary_has_property(object, "cause"))) return {};
    JsValue cause = JS_TRY(interp.ordinary_get(object, "cause", options));
    return define_own(interp, error, "cause", std::move(cause));
}

JsResult error_from_arguments(Interpreter& interp, std::span<const JsValue> args, std::optional<ObjId> prototype) {
    const ObjId error = JS_TRY(new_error_object(interp, prototype, JS_TRY(message_value(interp, args, 0))));
    if (args.size() >= 2) JS_TRY(install_error_cause(interp, error, args[1]));
    return JsValue::object(error);
}

namespace {

// Own "errors" (w-c): a new array of `errors`.
JsExpected<void> install_errors(Interpreter& interp, ObjId error, std::vector<JsValue> errors) {
    // Past the element limit the array could not be indexed.
    if (errors.size() > k_max_elements)
        return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayLength));
    ElementSlots slots;
    slots.reserve(errors.size());
    for (JsValue& value : errors) slots.emplace_back(std::move(value));
    const ObjId array = interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots));
    return define_own(interp, error, "errors", JsValue::object(array));
}

}  // namespace

JsResult aggregate_error_from_arguments(Interpreter& interp, std::span<const JsValue> args, ObjId prototype) {
    std::vector<JsValue> errors;
    JS_TRY(iterable_to_list(interp, argument(args, 0), errors));
    const ObjId error = JS_TRY(new_error_object(interp, prototype, JS_TRY(message_value(interp, args, 1))));
    JS_TRY(install_errors(interp, error, std::move(errors)));
    if (args.size() >= 3) JS_TRY(install_error_cause(interp, error, args[2]));
    return JsValue::object(error);
}

JsResult suppressed_error_from_arguments(Interpreter& interp, std::span<const JsValue> args, ObjId prototype) {
    const ObjId error = JS_TRY(new_error_object(interp, prototype, JS_TRY(message_value(interp, args, 2))));
    JS_TRY(define_own(interp, error, "error", argument(args, 0)));
    JS_TRY(define_own(interp, error, "suppressed", argument(args, 1)));
    return JsValue::object(error);
}

JsExpected<ObjId> aggregate_error_set_errors(Interpreter& interp, std::vector<JsValue> errors,
                                             std::optional<std::string_view> message) {
    std::optional<JsValue> text;
    if (message) text.emplace(JsValue::string(*message));
    const ObjId error =
        JS_TRY(new_error_object(interp, intrinsic_prototype(interp, ErrorKind::AggregateError), text));
    JS_TRY(install_errors(interp, error, std::move(errors)));
    return error;
}

JsExpected<ObjId> make_suppressed_error(Interpreter& interp, JsValue error, JsValue suppressed,
                                        std::optional<std::string_view> message) {
    std::optional<JsValue> text;
    if (message) text.emplace(JsValue::string(*message));
    const ObjId object =
        JS_TRY(new_error_object(interp, intrinsic_prototype(interp, ErrorKind::SuppressedError), text));
    JS_TRY(define_own(interp, object, "error", std::move(error)));
    JS_TRY(define_own(interp, object, "suppressed", std::move(suppressed)));
    return object;
}

}  // namespace js
