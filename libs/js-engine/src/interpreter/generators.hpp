#pragma once
// Generators, async functions and async generators around the stepper:
// starting a frame's body, the generator protocol, the driver that settles
// an async function's promise and turns each await into reactions, and the
// request queue of an async generator.
//
// `state` of a frame is written here only; the stepper never changes it.
// A Syntax or Fatal error passes through every operation unchanged: nothing
// is rejected for it and the run ends.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/stepper.hpp"

namespace js {

enum class FrameKind : std::uint8_t { Generator, AsyncFunction, AsyncGenerator };

// Appends a NotStarted frame over `code`'s body (none: an empty list) in
// the activation environment `env` (parameters already bound); an async
// function's frame carries the promise object its call returns (an
// OwnPromise: the frame settles it).
std::uint32_t new_stepper_frame(Interpreter& interp, FrameKind kind, std::uint32_t function_index, EnvId env,
                                std::shared_ptr<const CompiledCode> code, std::optional<PrivateScopeId> private_scope,
                                std::optional<ObjId> promise);

// Hoists the body's declarations into the frame's environment and installs
// the body as the frame's one list.
JsExpected<void> start_activation(Interpreter& interp, std::uint32_t frame);

// next, return and throw of a generator object: an iterator result, or the
// error the body threw.
JsResult generator_resume(Interpreter& interp, const JsValue& this_value, ResumeCompletion completion);
JsResult run_generator_step(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input);

// What one resumption gave: the value yielded or returned, and whether the
// generator is done.
struct GeneratorStep {
    JsValue value;
    bool done = false;
};
// generator_resume without the iterator result object.
JsExpected<GeneratorStep> generator_resume_step(Interpreter& interp, const JsValue& this_value,
                                                ResumeCompletion completion);

// %GeneratorPrototype%.next; the realm registers it.
JsResult generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The call `next(sent)` on `iterator` when `next` is %GeneratorPrototype%.next
// itself: the generator is resumed without making the result object, which
// is counted as made; the caller charges the reads of its "done" and
// "value". None when `next` is anything else (the caller then calls it).
std::optional<JsExpected<GeneratorStep>> resume_generator_in_place(Interpreter& interp, const JsValue& iterator,
                                                                   const JsValue& next, JsValue sent);
// One step of the iteration protocol over `iterator` whose `next` is
// %GeneratorPrototype%.next itself: the generator is resumed without making
// the result object, which is counted as made, and the reads of its "done"
// and "value" are charged as they would be. None when `next` is anything
// else (the caller then calls it).
std::optional<JsExpected<std::optional<JsValue>>> step_generator_in_place(Interpreter& interp,
                                                                         const JsValue& iterator,
                                                                         const JsValue& next);

// Resumes an async function's frame and hands the outcome to the driver.
JsExpected<void> resume_stepper(Interpreter& interp, std::uint32_t frame, ResumeCompletion completion);
// Settles the frame's promise at the end of its body, or registers the
// continuations of an await.
JsExpected<void> drive_async_function(Interpreter& interp, std::uint32_t frame, JsExpected<StepOutcome> outcome);

// next, return and throw of an async generator: the request's promise. A
// wrong receiver rejects that promise instead of throwing.
JsResult async_generator_enqueue(Interpreter& interp, const JsValue& this_value, ResumeCompletion completion);
JsExpected<void> async_generator_drain_queue(Interpreter& interp, std::uint32_t frame);
JsExpected<void> resume_after_await(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input,
                                    PendingCompletion pending);
// Settles the head request with {value, done}, or rejects it with a thrown
// `value`; nothing when no request waits.
JsExpected<void> async_generator_resolve_request(Interpreter& interp, std::uint32_t frame, JsValue value,
                                                 bool thrown, bool done);
ResumeCompletion front_completion(Interpreter& interp, std::uint32_t frame);

// The job of an await's settlement: resumes the awaiting frame with the
// value (the reason thrown there, when rejected), or for an async
// generator, does what it waited for.
JsExpected<void> resume_awaiting_frame(Interpreter& interp, const AwaitingFrame& awaiting, ReactionKind settled,
                                       JsValue argument);

// Calls of generator, async and async generator functions: the activation
// is made (parameters bound) at once, so an error of a default is the
// call's error; the body runs later (at once up to the first await for an
// async function). Private names in the body resolve against the
// function's own class scope wherever the frame is resumed.
JsResult start_generator(Interpreter& interp, std::uint32_t function, JsValue this_value, std::span<const JsValue> args);
JsResult start_async_function(Interpreter& interp, std::uint32_t function, JsValue this_value,
                              std::span<const JsValue> args);
JsResult start_async_generator(Interpreter& interp, std::uint32_t function, JsValue this_value,
                               std::span<const JsValue> args);

}  // namespace js
