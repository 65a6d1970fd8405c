// Routes a call of a promise, continuation or disposal function to the
// module that owns its kind.

#include "interpreter/async_calls.hpp"

#include <utility>

#include "interpreter/disposal.hpp"
#include "interpreter/generators.hpp"
#include "interpreter/promise.hpp"

namespace js {

JsResult call_async_kind(Interpreter& interp, const FunctionRecord& record, JsValue this_value,
                         std::vector<JsValue> args) {
    if (std::holds_alternative<AwaitContinuationFunction>(record.payload) ||
        std::holds_alternative<AsyncGeneratorContinuationFunction>(record.payload))
        return call_continuation(interp, record, std::move(args));
    if (const auto* wrapper = std::get_if<AsyncDisposeWrapperFunction>(&record.payload))
        return call_async_dispose_wrapper(interp, *wrapper, std::move(this_value));
    return call_promise_function(interp, record, std::move(this_value), std::move(args));
}

}  // namespace js
