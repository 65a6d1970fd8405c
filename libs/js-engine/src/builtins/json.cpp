// The JSON object's registration and the key reading that parse's reviver
// walk and stringify share.

#include "builtins/json.hpp"

#include "realm/realm_support.hpp"

namespace js {

JsExpected<std::vector<JsString>> json_enumerable_own_keys(Interpreter& interp, ObjId object) {
    // A proxy without key traps answers its target's keys; a chain of such
    // proxies is walked in a loop, each handler read charging a step.
    ObjId current = object;
    for (;;) {
        if (interp.objects.kind_if<ObjectKind::Proxy>(current) == nullptr)
            return interp.objects.own_enumerable_string_keys(current);
        const std::optional<std::pair<JsValue, JsValue>> parts = interp.objects.proxy_parts(current);
        if (!parts) return type_error("Cannot perform 'ownKeys' on a proxy that has been revoked");
        const auto& [target, handler] = *parts;
        for (std::string_view trap : {std::string_view("ownKeys"), std::string_view("getOwnPropertyDescriptor")}) {
            if (JS_TRY(interp.get_method_trap(handler, trap)))
                return Interpreter::internal_error("the proxy key traps are not built in this engine");
        }
        if (std::optional<ObjId> inner = interp.proxy_id_of(target)) current = *inner;
        else if (target.is_object()) current = target.as_object();
        else current = JS_TRY(interp.function_object(target.as_function()));
    }
}

void init_json(Interpreter& interp) {
    static constexpr realm::NativeSpec k_methods[] = {
        {"stringify", json_stringify_native, 3},
        {"parse", json_parse_native, 2},
        {"rawJSON", json_raw_json_native, 1},
        {"isRawJSON", json_is_raw_json_native, 1},
    };
    // The set-up may have made and bound the object already; else it is
    // made here.
    const JsResult bound = interp.get_binding_value("JSON", interp.global_env);
    ObjId json = 0;
    if (bound && bound->is_object()) {
        json = bound->as_object();
    } else {
        json = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
        interp.envs.declare_binding(interp.global_env, "JSON", true, true, JsValue::object(json));
    }
    realm::define_methods(interp, json, k_methods);
}

}  // namespace js
