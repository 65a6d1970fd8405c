// The JSON object's registration and the key reading that parse's reviver
// walk and stringify share.

#include "builtins/json.hpp"

#include "interpreter/integrity.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

JsExpected<std::vector<JsString>> json_enumerable_own_keys(Interpreter& interp, ObjId object) {
    if (interp.objects.kind_if<ObjectKind::Proxy>(object)) return enumerable_own_properties(interp, object);
    return interp.list_enumerable_keys(object);
}

VARN_EVERY_RUN void init_json(Interpreter& interp) {
    static constexpr realm::NativeSpec k_methods[] = {
        {"stringify", json_stringify_native, 3, realm::k_collects},
        {"parse", json_parse_native, 2, realm::k_collects},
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
