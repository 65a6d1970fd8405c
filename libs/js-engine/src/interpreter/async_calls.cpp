// Routes a call of a promise, continuation or disposal function to the
// module that owns its kind.

#include "interpreter/async_calls.hpp"

#include <utility>

#include "interpreter/promise.hpp"

namespace js {

JsResult call_async_kind(Interpreter& interp, const FunctionRecord& record, JsValue this_value,
                         std::vector<JsValue> args) {
    return call_promise_function(interp, record, std::move(this_value), std::move(args));
}

}  // namespace js
