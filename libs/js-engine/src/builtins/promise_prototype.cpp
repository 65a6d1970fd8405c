// Promise.prototype.then, catch and finally.

#include <utility>
#include <vector>

#include "builtins/promise_builtins.hpp"
#include "interpreter/promise.hpp"

namespace js {

namespace {

// Turns an argument into a function id. Anything that is not a function gives nullopt instead of
// an error, so then(5) goes on exactly as then(undefined) does.
std::optional<std::uint32_t> handler(const JsValue& value) {
    if (!value.is_function()) return std::nullopt;
    return value.as_function();
}

}  // namespace

JsResult promise_prototype_then(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // The receiver is checked before the handlers and the species constructor are looked at, so a
    // non-promise gets the TypeError whatever the arguments are.
    const std::optional<ObjId> promise = promise_object_of(interp, this_value);
    if (!promise) return type_error("Promise.prototype method called on a non-Promise");
    const std::optional<std::uint32_t> on_fulfilled = handler(argument(args, 0));
    // A rejection handler counts only when it was passed as such.
    const std::optional<std::uint32_t> on_rejected = args.size() >= 2 ? handler(args[1]) : std::nullopt;
    // Finding the species constructor can fail, for instance when a "constructor" getter throws.
    // It runs before promise_then_with, so such an error leaves the promise without a new
    // reaction.
    const std::uint32_t constructor = JS_TRY(promise_species_constructor(interp, this_value));
    return promise_then_with(interp, *promise, on_fulfilled, on_rejected, constructor);
}

// Does not check the receiver or touch promise state itself: it looks up "then" on the receiver,
// so an overriding then is honoured.
JsResult promise_prototype_catch(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::vector<JsValue> then_args;
    then_args.push_back(JsValue::undefined());
    // The handler must be the second entry, since promise_prototype_then reads its rejection
    // handler from args[1]: catch(f) becomes then(undefined, f).
    then_args.push_back(argument(args, 0));
    return invoke_method(interp, this_value, "then", std::move(then_args));
}

JsResult promise_prototype_finally(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // An object or function is enough here, because the work goes through the receiver's own
    // "then".
    if (!this_value.is_object() && !this_value.is_function())
        return type_error("Promise.prototype.finally called on a non-object");
    std::uint32_t constructor = JS_TRY(promise_species_constructor(interp, this_value));
    JsValue on_finally = argument(args, 0);
    std::vector<JsValue> then_args;
    if (on_finally.is_function()) {
        // Both wrappers hold the same callback and constructor; the flag tells them apart, false
        // for the fulfilled path and true for the rejected one. Their order in then_args must
        // match.
        std::uint32_t then_finally = JS_TRY(make_finally_function(interp, on_finally.as_function(), false, constructor));
        std::uint32_t catch_finally = JS_TRY(make_finally_function(interp, on_finally.as_function(), true, constructor));
        then_args.push_back(JsValue::function(then_finally));
        then_args.push_back(JsValue::function(catch_finally));
    } else {
        // A non-callable value is passed on twice unwrapped, so finally(undefined) calls
        // then(undefined, undefined) and leaves the decision to that method.
        then_args.push_back(on_finally);
        then_args.push_back(on_finally);
    }
    return invoke_method(interp, this_value, "then", std::move(then_args));
}

}  // namespace js
