#pragma once
// The call dispatch of the function kinds that belong to promises and
// resource disposal: one overload per kind for call_function's visitor,
// which knows none of their machinery.

#include <concepts>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

template <class Kind>
concept AsyncFunctionKind =
    std::same_as<Kind, PromiseResolvingFunction> || std::same_as<Kind, CombinatorElementFunction> ||
    std::same_as<Kind, CapabilityExecutorFunction> || std::same_as<Kind, FinallyHandlerFunction> ||
    std::same_as<Kind, AsyncDisposeWrapperFunction>;

// [[Call]] of one of these entries; the caller holds the call-depth level.
JsResult call_async_kind(Interpreter& interp, const PromiseResolvingFunction& function, JsValue this_value,
                         std::vector<JsValue> args);
JsResult call_async_kind(Interpreter& interp, const CombinatorElementFunction& function, JsValue this_value,
                         std::vector<JsValue> args);
JsResult call_async_kind(Interpreter& interp, const CapabilityExecutorFunction& function, JsValue this_value,
                         std::vector<JsValue> args);
JsResult call_async_kind(Interpreter& interp, const FinallyHandlerFunction& function, JsValue this_value,
                         std::vector<JsValue> args);
JsResult call_async_kind(Interpreter& interp, const AsyncDisposeWrapperFunction& function, JsValue this_value,
                         std::vector<JsValue> args);

}  // namespace js
