// The Proxy constructor, Proxy.revocable and its revoke function.

#include "builtins/proxy_constructor.hpp"

#include <utility>

#include "builtins/object_support.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

JsResult proxy_call(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Constructor Proxy requires 'new'");
}

JsResult proxy_revocable(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The proxy is created first, so a refused target or handler ends the call before a revoke
    // function exists.
    auto [proxy, proxy_id] = JS_TRY(interp.proxy_create(argument(args, 0), argument(args, 1)));
    // The function's own object is allocated ahead of its record because the record stores that
    // object's id.
    ObjId revoke_object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
    // The record keeps the proxy's id, so revoke reaches its proxy even after a script overwrites
    // the "proxy" property of the result.
    const std::uint32_t revoke =
        interp.functions.push_back(FunctionRecord{FunctionRecord::ProxyRevoker{proxy_id, revoke_object}});
    JS_TRY(give_unnamed_function_properties(interp, revoke));

    ObjId result = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    StoreResult<void> stored = interp.objects.set_own_value(result, "proxy", std::move(proxy));
    // The second store runs only if the first one succeeded, so the single check below reports
    // whichever error came first.
    if (stored) stored = interp.objects.set_own_value(result, "revoke", JsValue::function(revoke));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return JsValue::object(result);
}

VARN_EVERY_RUN void init_proxy(Interpreter& interp) {
    const std::uint32_t constructor = realm::make_native(interp, proxy_call, "Proxy", 2);
    // The id is kept among the intrinsics so that engine code can find this constructor even if a
    // script replaces the global "Proxy".
    interp.intrinsics.proxy_constructor = constructor;
    const std::uint32_t revocable = realm::make_native(interp, proxy_revocable, "revocable", 2);
    // "revocable" belongs on the object that carries the constructor's properties, so the function
    // id is first turned into that object.
    realm::define_value(interp, realm::function_object_of(interp, constructor), "revocable",
                        JsValue::function(revocable));
    realm::declare_global(interp, "Proxy", JsValue::function(constructor));
}

}  // namespace js
