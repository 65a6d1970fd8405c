// Routes a call of a promise or disposal function to the module that owns
// its kind.

#include "interpreter/async_calls.hpp"

#include <utility>

#include "interpreter/disposal.hpp"
#include "interpreter/promise.hpp"

namespace js {

namespace {

// Adapts the general call shape, a `this` value and an argument list, to what each promise or
// disposal handler takes. Resolving functions, combinator elements and finally handlers work on
// one value, so a call without arguments hands them undefined and extra arguments are dropped. The
// list is each overload's own copy, which lets the first element be moved out.
JsValue first_argument(std::vector<JsValue>& args) { return args.empty() ? JsValue::undefined() : std::move(args[0]); }

}  // namespace

JsResult call_async_kind(Interpreter& interp, const PromiseResolvingFunction& function, JsValue,
                         std::vector<JsValue> args) {
    return call_resolving_function(interp, function, first_argument(args));
}

JsResult call_async_kind(Interpreter& interp, const CombinatorElementFunction& function, JsValue,
                         std::vector<JsValue> args) {
    return call_combinator_element(interp, function, first_argument(args));
}

JsResult call_async_kind(Interpreter& interp, const CapabilityExecutorFunction& function, JsValue,
                         std::vector<JsValue> args) {
    // The executor gets the whole list, not just its first value.
    return call_capability_executor(interp, function, std::move(args));
}

JsResult call_async_kind(Interpreter& interp, const FinallyHandlerFunction& function, JsValue,
                         std::vector<JsValue> args) {
    return call_finally_handler(interp, function, first_argument(args));
}

JsResult call_async_kind(Interpreter& interp, const AsyncDisposeWrapperFunction& function, JsValue this_value,
                         std::vector<JsValue>) {
    // The one kind here that uses `this`: the call's arguments are ignored.
    return call_async_dispose_wrapper(interp, function, std::move(this_value));
}

}  // namespace js
