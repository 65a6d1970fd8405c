// Generator and async generator prototype methods.

#include "builtins/generator_prototype.hpp"

#include "interpreter/generators.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// Turns the script-visible generator methods into resume requests. Each method packs its kind and
// first argument through this helper, with undefined standing in for a missing argument, and
// passes the receiver on unchanged. Synchronous methods call generator_resume and async ones
// async_generator_enqueue, so the receiver is not examined in these wrappers. Two tables bind the
// methods to their prototypes during set-up.
ResumeCompletion completion(ResumeKind kind, std::span<const JsValue> args) {
    return ResumeCompletion{kind, args.empty() ? JsValue::undefined() : args[0]};
}

}  // namespace

// For a generator paused at a yield outside any try block, g.return(5) finishes it and answers {
// value: 5, done: true }.
JsResult generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return generator_resume(interp, this_value, completion(ResumeKind::Return, args));
}

JsResult generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return generator_resume(interp, this_value, completion(ResumeKind::Throw, args));
}

// Requests are queued because a script may call next again before an earlier request has settled.
JsResult async_generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return async_generator_enqueue(interp, this_value, completion(ResumeKind::Next, args));
}

JsResult async_generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return async_generator_enqueue(interp, this_value, completion(ResumeKind::Return, args));
}

JsResult async_generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return async_generator_enqueue(interp, this_value, completion(ResumeKind::Throw, args));
}

namespace {

constexpr realm::NativeSpec k_generator_methods[] = {
    {"next", generator_prototype_next, 1},
    {"return", generator_prototype_return, 1},
    {"throw", generator_prototype_throw, 1},
};

constexpr realm::NativeSpec k_async_generator_methods[] = {
    {"next", async_generator_prototype_next, 1},
    {"return", async_generator_prototype_return, 1},
    {"throw", async_generator_prototype_throw, 1},
};

}  // namespace

VARN_EVERY_RUN void init_generator_prototypes(Interpreter& interp) {
    // Each prototype slot is tested by itself, so an empty one skips only its own table.
    if (interp.intrinsics.generator_prototype)
        realm::define_methods(interp, *interp.intrinsics.generator_prototype, k_generator_methods);
    if (interp.intrinsics.async_generator_prototype)
        realm::define_methods(interp, *interp.intrinsics.async_generator_prototype, k_async_generator_methods);
}

}  // namespace js
