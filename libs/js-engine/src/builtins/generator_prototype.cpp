// Generator and async generator prototype methods.

#include "builtins/generator_prototype.hpp"

#include "interpreter/generators.hpp"

namespace js {

namespace {

ResumeCompletion completion(ResumeKind kind, std::span<const JsValue> args) {
    return ResumeCompletion{kind, args.empty() ? JsValue::undefined() : args[0]};
}

}  // namespace

JsResult generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return generator_resume(interp, this_value, completion(ResumeKind::Next, args));
}

JsResult generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return generator_resume(interp, this_value, completion(ResumeKind::Return, args));
}

JsResult generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return generator_resume(interp, this_value, completion(ResumeKind::Throw, args));
}

JsResult async_generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return async_generator_enqueue(interp, this_value, completion(ResumeKind::Next, args));
}

JsResult async_generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return async_generator_enqueue(interp, this_value, completion(ResumeKind::Return, args));
}

JsResult async_generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return async_generator_enqueue(interp, this_value, completion(ResumeKind::Throw, args));
}

}  // namespace js
