// Boolean and Boolean.prototype.

#include "builtins/boolean.hpp"

#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

// Converts a value to a boolean when Boolean is called as a function, and serves valueOf and
// toString for booleans and their wrapper objects. Both methods take their receiver through
// this_boolean_value, so they accept and refuse the same values. Set-up fills the prototype slot
// first, then creates the constructor, links the two to each other and declares the global name
// last.
JsResult boolean_native(Interpreter&, JsValue, std::span<const JsValue> args) {
    // A call without arguments gives false, and the emptiness test also guards the read of
    // args[0].
    return JsValue::boolean(!args.empty() && to_boolean(args[0]));
}

JsExpected<bool> this_boolean_value(const Interpreter& interp, const JsValue& value) {
    if (value.is_bool()) return value.as_bool();
    if (value.is_object()) {
        const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(value.as_object());
        // The wrapper's content is checked too: a wrapper holding a number or a string ends in the
        // TypeError below.
        if (wrapper && wrapper->value.is_bool()) return wrapper->value.as_bool();
    }
    return type_error("Boolean.prototype method called on a non-Boolean");
}

JsResult boolean_value_of_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::boolean(JS_TRY(this_boolean_value(interp, this_value)));
}

JsResult boolean_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::string(JS_TRY(this_boolean_value(interp, this_value)) ? "true" : "false");
}

VARN_EVERY_RUN void init_boolean(Interpreter& interp) {
    static constexpr realm::NativeSpec k_methods[] = {
        {"valueOf", boolean_value_of_native, 0},
        {"toString", boolean_to_string_native, 0},
    };
    // The prototype holds no primitive value, so the methods refuse it as
    // their this value.
    // The set-up may have made the prototype already.
    Intrinsics& in = interp.intrinsics;
    // Only an empty slot gets a new object, so a prototype that is already in use keeps its
    // identity.
    if (!in.boolean_prototype) in.boolean_prototype = realm::make_plain_object(interp, in.object_prototype);
    const ObjId prototype = *in.boolean_prototype;
    realm::define_methods(interp, prototype, k_methods);

    const std::uint32_t boolean = realm::make_native(interp, boolean_native, "Boolean", 1);
    // Construction recognises Boolean by this slot, so it must hold the same number as the global
    // binding below.
    interp.intrinsics.boolean_constructor = boolean;
    realm::define_value(interp, realm::function_object_of(interp, boolean), "prototype", JsValue::object(prototype),
                        realm::Attributes::C);
    realm::define_value(interp, prototype, "constructor", JsValue::function(boolean), realm::Attributes::WC);
    interp.envs.declare_binding(interp.global_env, "Boolean", true, true, JsValue::function(boolean));
}

}  // namespace js
