// The error kinds: their constructors (as functions; construction of the
// plain kinds is recognised by their intrinsic slots, that of the two
// aggregate kinds is registered here), Error.isError, the stack accessor
// and Error.prototype.toString.

#include "builtins/error.hpp"

#include <string>
#include <utility>

#include "builtins/string_prototype.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/error_objects.hpp"
#include "interpreter/property_definition.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// Defines the natives behind the error classes and wires them into the realm. Prototypes live in
// interp.intrinsics.error_prototypes, indexed by ErrorKind: init_errors fills the slots, and the
// natives read them back on later calls. A plain call uses the intrinsic prototype of its kind,
// while `new` on the two aggregate kinds takes the prototype from new.target; both routes end in
// the same *_from_arguments builders. This accessor dereferences the slot, so it may run only once
// the kind has been registered.
ObjId intrinsic_prototype(const Interpreter& interp, ErrorKind kind) {
    return *interp.intrinsics.error_prototypes[static_cast<std::size_t>(kind)];
}

// `new AggregateError(...)` and `new SuppressedError(...)`: the kind's
// object with new.target's prototype.
template <ErrorKind Kind>
JsResult construct_aggregate_kind(Interpreter& interp, std::uint32_t, std::span<const JsValue> args,
                                  std::uint32_t new_target) {
    // The lookup on new.target can run script, for example a getter for "prototype", and can
    // therefore throw. It comes before the error object is built, so a throw here leaves nothing
    // half made. The kind's intrinsic slot is passed along as the default.
    std::optional<ObjId> prototype = JS_TRY(get_prototype_from_constructor(
        interp, new_target, interp.intrinsics.error_prototypes[static_cast<std::size_t>(Kind)]));
    if constexpr (Kind == ErrorKind::AggregateError) return aggregate_error_from_arguments(interp, args, *prototype);
    else return suppressed_error_from_arguments(interp, args, *prototype);
}

}  // namespace

// --- Natives -----------------------------------------------------------------------

template <ErrorKind Kind>
JsResult error_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return error_from_arguments(interp, args, intrinsic_prototype(interp, Kind));
}

JsResult aggregate_error_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return aggregate_error_from_arguments(interp, args, intrinsic_prototype(interp, ErrorKind::AggregateError));
}

JsResult suppressed_error_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return suppressed_error_from_arguments(interp, args, intrinsic_prototype(interp, ErrorKind::SuppressedError));
}

// Tests the kind of the object, not its prototype chain, so an ordinary object that merely
// inherits from Error.prototype answers false. The is_object test comes first because as_object
// applies only to object values; primitives and functions answer false through it.
JsResult error_is_error(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue value = argument(args, 0);
    return JsValue::boolean(value.is_object() && interp.objects.kind_if<ObjectKind::Error>(value.as_object()));
}

// Functions are a separate value type from objects here, so they need their own test, or they
// would fall into the TypeError meant for primitives. Receivers that are not error objects get
// undefined rather than an exception.
JsResult error_prototype_stack_get(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // No stack traces are recorded: every error's stack is empty.
    if (this_value.is_function()) return JsValue::undefined();
    if (!this_value.is_object()) return type_error("Error.prototype 'stack' getter called on a non-object");
    if (interp.objects.kind_if<ObjectKind::Error>(this_value.as_object())) return JsValue::string("");
    return JsValue::undefined();
}

// The checks run in a fixed order that scripts can observe through the message: receiver, then
// value type, then the Error.prototype exclusion. None of them changes the receiver, so a refused
// assignment leaves it as it was.
JsResult error_prototype_stack_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object() && !this_value.is_function())
        return type_error("Error.prototype 'stack' setter called on a non-object");
    JsValue value = argument(args, 0);
    if (!value.is_string()) return type_error("Error.prototype 'stack' setter requires a String value");
    // Slot 0 is read as the prototype of Error itself, which relies on ErrorKind::Error having the
    // value 0. register_kind makes the same assumption.
    const std::optional<ObjId>& error_prototype = interp.intrinsics.error_prototypes[0];
    if (this_value.is_object() && error_prototype && this_value.as_object() == *error_prototype)
        return type_error("Error.prototype 'stack' setter may not be called on %Error.prototype%");
    // An assignment that reached the setter: the first one gives the
    // receiver its own data property; later ones write that.
    std::optional<Property> own =
        JS_TRY(value_get_own_property(interp, this_value, PropertyKey::string(JsString("stack"))));
    // Without an own "stack", an ordinary set would find the inherited accessor and enter this
    // setter again without end, so the property is created directly on the receiver. Once it
    // exists, set_property finds it first.
    if (!own) {
        if (!JS_TRY(create_data_property(interp, this_value, "stack", std::move(value))))
            return type_error("Cannot create property 'stack'");
    } else {
        JS_TRY(interp.set_property(this_value, "stack", std::move(value)));
    }
    return JsValue::undefined();
}

// Name is read and converted to a string before message is read. Both steps can run script, so
// swapping them would change the order of side effects and which exception wins.
JsResult error_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (!this_value.is_object() && !this_value.is_function())
        return type_error("Error.prototype.toString called on a non-object");
    JsValue name_value = JS_TRY(interp.get_v(this_value, "name"));
    // Only undefined selects the default: a null name goes through to_string and becomes "null".
    JsString name = name_value.is_undefined() ? JsString("Error") : JS_TRY(interp.to_string(name_value));
    JsValue message_value = JS_TRY(interp.get_v(this_value, "message"));
    JsString message = message_value.is_undefined() ? JsString() : JS_TRY(interp.to_string(message_value));
    // With both strings empty, this line returns the empty message, so no lone ": " appears.
    if (name.empty()) return JsValue::string(std::move(message));
    if (message.empty()) return JsValue::string(std::move(name));
    // Name "TypeError" and message "bad" give "TypeError: " here and "TypeError: bad" after the
    // second concat. An empty optional means the result would be too long; the later steps are
    // then skipped, so the single check at the end covers both concats.
    std::optional<JsString> joined = JsString::concat(name, JsString(": "));
    // The message is copied into the result.
    if (joined) JS_TRY(charge_new_text(interp, joined->byte_size() + message.byte_size(), k_bytes_per_step,
                                       TextBlocks::Copied));
    if (joined) joined = JsString::concat(*joined, message);
    if (!joined) return range_error("Invalid string length");
    return JsValue::string(std::move(*joined));
}

// The template body is in this source file and the header only declares it, so each kind used from
// another translation unit needs an explicit instantiation or linking fails.
#define JS_ERROR_CONSTRUCTOR_INSTANCE(kind) \
    template JsResult error_constructor<ErrorKind::kind>(Interpreter&, JsValue, std::span<const JsValue>);
JS_ERROR_CONSTRUCTOR_INSTANCE(Error)
JS_ERROR_CONSTRUCTOR_INSTANCE(TypeError)
JS_ERROR_CONSTRUCTOR_INSTANCE(RangeError)
JS_ERROR_CONSTRUCTOR_INSTANCE(ReferenceError)
JS_ERROR_CONSTRUCTOR_INSTANCE(SyntaxError)
JS_ERROR_CONSTRUCTOR_INSTANCE(UriError)
JS_ERROR_CONSTRUCTOR_INSTANCE(EvalError)
#undef JS_ERROR_CONSTRUCTOR_INSTANCE

// --- Registration ------------------------------------------------------------------

namespace {

// One kind's prototype (inheriting from `parent`, with its own "name"),
// recorded in its slot, and its constructor, linked with it.
VARN_EVERY_RUN std::uint32_t register_kind(Interpreter& interp, ErrorKind kind, NativeFn native, std::uint32_t length) {
    // Defines only "name" on the new prototype; "message", "toString" and "stack" are inherited
    // from Error's prototype. Slot 0 must therefore be filled before the first call. The
    // constructor is returned, not stored, because only the plain kinds get a constructor slot.
    const std::string_view name = error_kind_name(kind);
    Intrinsics& in = interp.intrinsics;
    const ObjId prototype = realm::make_plain_object(interp, in.error_prototypes[0]);
    realm::define_value(interp, prototype, "name", JsValue::string(name));
    in.error_prototypes[static_cast<std::size_t>(kind)] = prototype;
    const std::uint32_t constructor = realm::make_native(interp, native, name, length);
    realm::link_constructor(interp, constructor, prototype);
    return constructor;
}

}  // namespace

// Error is set up by hand because its prototype inherits from object_prototype and carries the
// shared members; the other kinds go through register_kind. object_prototype must already be set
// when this runs.
VARN_EVERY_RUN void init_errors(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    const ObjId error_prototype = realm::make_plain_object(interp, in.object_prototype);
    realm::define_value(interp, error_prototype, "name", JsValue::string("Error"));
    realm::define_value(interp, error_prototype, "message", JsValue::string(""));
    realm::define_method(interp, error_prototype, "toString", error_prototype_to_string, 0);
    realm::define_getter(interp, error_prototype, "stack", error_prototype_stack_get, error_prototype_stack_set);
    // Must precede the register_kind calls below, which read this slot as the parent of their
    // prototypes.
    in.error_prototypes[static_cast<std::size_t>(ErrorKind::Error)] = error_prototype;

    const std::uint32_t error = realm::make_native(interp, error_constructor<ErrorKind::Error>, "Error", 1);
    in.error_constructors[static_cast<std::size_t>(ErrorKind::Error)] = error;
    realm::link_constructor(interp, error, error_prototype);
    // Defined on the constructor's function object, not on the prototype, so scripts call it as
    // Error.isError(value).
    realm::define_method(interp, realm::function_object_of(interp, error), "isError", error_is_error, 1);
    realm::declare_global(interp, "Error", JsValue::function(error));

    struct Plain {
        ErrorKind kind;
        NativeFn native;
    };
    // Each row must pair a kind with the instantiation for that same kind, since the template
    // argument picks the prototype used in a plain call. Row order is also the order in which the
    // globals are declared.
    static constexpr Plain k_plain[] = {
        {ErrorKind::TypeError, error_constructor<ErrorKind::TypeError>},
        {ErrorKind::RangeError, error_constructor<ErrorKind::RangeError>},
        {ErrorKind::ReferenceError, error_constructor<ErrorKind::ReferenceError>},
        {ErrorKind::SyntaxError, error_constructor<ErrorKind::SyntaxError>},
        {ErrorKind::UriError, error_constructor<ErrorKind::UriError>},
        {ErrorKind::EvalError, error_constructor<ErrorKind::EvalError>},
    };
    for (const Plain& plain : k_plain) {
        const std::uint32_t constructor = register_kind(interp, plain.kind, plain.native, 1);
        in.error_constructors[static_cast<std::size_t>(plain.kind)] = constructor;
        realm::declare_global(interp, error_kind_name(plain.kind), JsValue::function(constructor));
    }

    // The constructor slots of AggregateError and SuppressedError stay
    // empty: construction reaches them through their registrations.
    const std::uint32_t aggregate = register_kind(interp, ErrorKind::AggregateError, aggregate_error_constructor, 2);
    // `new` is routed to construct_aggregate_kind, while the native given to register_kind serves
    // the call without `new`.
    register_builtin_construct(interp, aggregate, construct_aggregate_kind<ErrorKind::AggregateError>);
    realm::declare_global(interp, "AggregateError", JsValue::function(aggregate));
    const std::uint32_t suppressed = register_kind(interp, ErrorKind::SuppressedError, suppressed_error_constructor, 3);
    register_builtin_construct(interp, suppressed, construct_aggregate_kind<ErrorKind::SuppressedError>);
    realm::declare_global(interp, "SuppressedError", JsValue::function(suppressed));
}

}  // namespace js
