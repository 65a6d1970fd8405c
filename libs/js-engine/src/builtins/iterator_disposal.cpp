// Iterator.prototype[Symbol.dispose] and
// %AsyncIteratorPrototype%[Symbol.asyncDispose].

#include "builtins/iterator_disposal.hpp"

#include <optional>
#include <utility>

#include "interpreter/iteration.hpp"
#include "interpreter/promise.hpp"
#include "interpreter/realm_support.hpp"

namespace js {

namespace {

// The fulfilment handler that turns whatever `return` settled with into
// undefined.
JsResult async_dispose_return_undefined(Interpreter&, JsValue, std::span<const JsValue>) {
    return JsValue::undefined();
}

// Looks up and calls `return` with one argument, undefined; answers the
// promise of its result, or none when there is no `return` method.
JsExpected<std::optional<std::uint32_t>> call_async_return(Interpreter& interp, const JsValue& iterator) {
    std::optional<std::uint32_t> method = JS_TRY(get_iterator_method(interp, iterator, "return"));
    if (!method) return std::optional<std::uint32_t>();
    JsValue result = JS_TRY(interp.call_function(*method, iterator, {JsValue::undefined()}));
    return std::optional<std::uint32_t>(JS_TRY(promise_resolve_intrinsic(interp, std::move(result))));
}

}  // namespace

JsResult iterator_prototype_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    std::optional<std::uint32_t> method = JS_TRY(get_iterator_method(interp, this_value, "return"));
    // Whatever `return` answers is dropped, even a primitive.
    if (method) JS_TRY(interp.call_function(*method, std::move(this_value), {}));
    return JsValue::undefined();
}

JsResult async_iterator_prototype_async_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    PromiseCapability capability = JS_TRY(new_promise(interp));
    JsExpected<std::optional<std::uint32_t>> returned = call_async_return(interp, this_value);
    // A thrown error rejects the promise; a Syntax or Fatal error is the
    // native's own.
    if (!returned) return if_abrupt_reject_promise(interp, std::unexpected(std::move(returned).error()), capability);
    if (!*returned) {
        JS_TRY(interp.call_function(capability.resolve, JsValue::undefined(), {JsValue::undefined()}));
        return capability.promise;
    }
    const std::uint32_t on_fulfilled = realm::make_bare_native(interp, async_dispose_return_undefined);
    JsValue promise = capability.promise;
    JS_TRY(perform_promise_then(interp, **returned, on_fulfilled, std::nullopt, std::move(capability)));
    return promise;
}

}  // namespace js
