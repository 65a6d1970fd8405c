// Generator objects, async functions and async generators on the stepper.

#include "interpreter/generators.hpp"

#include <algorithm>
#include <utility>

#include "interpreter/activation_plan.hpp"
#include "interpreter/block_declarations.hpp"
#include "interpreter/compiled_code.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/lowering.hpp"
#include "interpreter/promise.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

// A frame's resumption by the job of what it awaited, beyond the job's own
// step: the stepper re-entered at its cursors and the statement finished
// with the value, about what a plain call costs.
constexpr std::uint64_t k_resumption_steps = 10;

// Calls a one-argument function with an undefined `this` and drops its result; only a failure
// comes back. Queue requests are settled this way, through the resolve or reject function of their
// capability.
JsExpected<void> call_with(Interpreter& interp, std::uint32_t function, JsValue argument) {
    std::vector<JsValue> args;
    args.push_back(std::move(argument));
    JS_TRY(interp.call_function(function, JsValue::undefined(), std::move(args)));
    return {};
}

// A next has no pending form: whatever is not a return becomes a throw here, so callers must take
// ResumeKind::Next out before calling. A return keeps its value as it is, while a throw wraps its
// value in an Exception.
PendingCompletion pending_of(ResumeCompletion completion) {
    if (completion.kind == ResumeKind::Return) return PendingCompletion::returned(std::move(completion.value));
    return PendingCompletion::thrown(Exception::from_value(std::move(completion.value)));
}

// The yield* cursor the frame is stopped at, or null when the top cursor is of another kind or
// there is none. The pointer aims into the frame's cursor stack, so it must be used before the
// stepper runs again.
YieldDelegateCursor* delegate_on_top(StepperFrame& frame) {
    return frame.cursors.empty() ? nullptr : std::get_if<YieldDelegateCursor>(&frame.cursors.back());
}

// Awaits `value` on behalf of an async generator: its settlement resumes
// the frame for `wait`. The frame stays Running meanwhile, so new requests
// only queue.
JsExpected<void> async_generator_await(Interpreter& interp, std::uint32_t frame, JsValue value,
                                       AsyncGeneratorWait wait) {
    // Besides holding new requests back, Running ends the loop in async_generator_drain_queue on
    // its next turn. The job of the settled promise gives the frame its next state in
    // resume_awaiting_frame.
    frame_at(interp, frame).state = FrameState::Running;
    return await_value(interp, std::move(value), AwaitingFrame{frame, true, wait});
}

// The two kinds do not stand in for each other: an async generator passed with `async` false gives
// nullopt, as does a value that is not an object. Callers turn nullopt into their
// incompatible-receiver error, one by throwing and one by rejecting.
std::optional<std::uint32_t> frame_of(const Interpreter& interp, const JsValue& value, bool async) {
    if (!value.is_object()) return std::nullopt;
    if (async) {
        const auto* generator = interp.objects.kind_if<ObjectKind::AsyncGenerator>(value.as_object());
        return generator ? std::optional<std::uint32_t>(generator->frame) : std::nullopt;
    }
    const auto* generator = interp.objects.kind_if<ObjectKind::Generator>(value.as_object());
    return generator ? std::optional<std::uint32_t>(generator->frame) : std::nullopt;
}

}  // namespace

// Makes the frame only: its cursors and hoisted declarations come from start_activation on the
// first resumption. The answer is the frame's index, which generator objects and awaiting
// reactions keep in place of a pointer.
std::uint32_t new_stepper_frame(Interpreter& interp, FrameKind kind, std::uint32_t function_index, EnvId env,
                                std::shared_ptr<const CompiledCode> code, std::optional<PrivateScopeId> private_scope,
                                std::optional<ObjId> promise) {
    // A suspended frame names its activation, and every record the stepper
    // makes below it, after the call that made it has returned.
    interp.envs.mark_captured(env);
    StepperFrame frame;
    frame.env = env;
    frame.function_index = function_index;
    frame.code = std::move(code);
    frame.private_scope = private_scope;
    // The queue exists for async generators alone, and async_generator_enqueue treats a frame
    // without one as a broken invariant.
    if (kind == FrameKind::AsyncGenerator) frame.requests = std::make_unique<std::deque<AsyncGeneratorRequest>>();
    // `promise` is ignored for the generator kinds. drive_async_function insists on it, so an
    // async function's frame must be given one here.
    if (kind == FrameKind::AsyncFunction) frame.promise = promise;
    return interp.stepper_frames.add(std::move(frame));
}

// Readies a frame for its first run: hoists the body's declarations into its activation and leaves
// one cursor at the start of the body. No statement runs here, and the state is not touched; the
// caller moves it on by running the stepper.
JsExpected<void> start_activation(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    // A frame without an environment has nothing to hoist or walk, and counts as started with the
    // cursors it has.
    if (!f.env) return {};
    const EnvId env = *f.env;
    StatementListCursor list;
    list.env = env;
    // The local handle keeps the code alive on its own. `f` is not read once hoisting begins; the
    // frame is looked up afresh for each later write.
    if (const std::shared_ptr<const CompiledCode> code = f.code) {
        // The function's own body hoists from its plan, without walking it.
        const FunctionRecord* record =
            f.function_index < interp.functions.size() ? &interp.functions[f.function_index] : nullptr;
        const auto* script = record ? record->as<FunctionRecord::ScriptFunction>() : nullptr;
        // The plan route is right only when the frame runs the very code its function record
        // holds, so the handles are compared. An index past the table, a record of another kind or
        // different code takes the general walk over the body instead.
        if (script && script->code == code) {
            JS_TRY(hoist_activation_declarations(interp, *script, env));
        } else {
            JS_TRY(interp.hoist_declarations(code->body, env));
        }
        // One new scope serves as both the list's disposal scope and its registration scope. A
        // body that declares nothing with `using` makes none.
        if (declares_using(code->body)) list.disposal_scope = list.registration_scope = push_disposal_scope(interp);
        // The stepper walks the body's flat form whether or not other code
        // runs in its own.
        std::shared_ptr<const FlatBody> flat = flat_stepper_body(*code);
        // The statements are taken before the handle moves into the frame, because `flat` is null
        // afterwards. The frame then holds the flat body for as long as its cursors walk it.
        list.statements = flat->statements;
        frame_at(interp, frame).flat = std::move(flat);
    }
    StepperFrame& started = frame_at(interp, frame);
    started.cursors.clear();
    started.cursors.push_back(std::move(list));
    return {};
}

namespace {

// Runs a synchronous generator until it yields, returns, ends or fails. Running is set first so
// that a body calling its own next meets the "already running" error, and the frame leaves here
// either Suspended or Completed, never still Running.
JsExpected<GeneratorStep> run_step(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input) {
    frame_at(interp, frame).state = FrameState::Running;
    JsExpected<StepOutcome> outcome = stepper_run(interp, frame, std::move(input));
    // Looked up after the run, since the script that ran may have made frames of its own.
    StepperFrame& f = frame_at(interp, frame);
    if (!outcome) {
        // A failure finishes the generator for good: the error goes to this caller, and a later
        // next gets undefined with done true.
        f.state = FrameState::Completed;
        return std::unexpected(std::move(outcome).error());
    }
    switch (outcome->kind) {
    case StepOutcome::Kind::Yield: f.state = FrameState::Suspended; return GeneratorStep{std::move(outcome->value), false};
    case StepOutcome::Kind::Return: f.state = FrameState::Completed; return GeneratorStep{std::move(outcome->value), true};
    case StepOutcome::Kind::Completed: break;
    }
    f.state = FrameState::Completed;
    return GeneratorStep{JsValue::undefined(), true};
}

// A failed step passes through as the error itself; only a successful one is wrapped in a {value,
// done} object.
JsResult to_iter_result(Interpreter& interp, JsExpected<GeneratorStep> step) {
    if (!step) return std::unexpected(std::move(step).error());
    return create_iter_result_object(interp, std::move(step->value), step->done);
}

}  // namespace

// Runs the frame from its cursors as they stand, without the state test and the start_activation
// that generator_resume_step does first. The caller must have seen to both.
JsResult run_generator_step(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input) {
    return to_iter_result(interp, run_step(interp, frame, std::move(input)));
}

// Applies next, return or throw according to the frame's state, and answers the bare step so that
// in-place callers need no result object. For a body `yield 1; return 2`, successive nexts give
// {1, false}, {2, true} and then {undefined, true}.
JsExpected<GeneratorStep> generator_resume_step(Interpreter& interp, const JsValue& this_value,
                                                ResumeCompletion completion) {
    std::optional<std::uint32_t> frame = frame_of(interp, this_value, false);
    if (!frame) return type_error("Generator.prototype method called on incompatible receiver");
    StepperFrame& f = frame_at(interp, *frame);
    switch (f.state) {
    case FrameState::NotStarted:
        if (completion.kind == ResumeKind::Next) {
            JS_TRY(start_activation(interp, *frame));
            // The first next's argument has no yield to receive it.
            return run_step(interp, *frame, std::nullopt);
        }
        // A return or throw before the first next finishes the generator without hoisting or
        // running any of its body. So return(5) on a fresh generator answers {5, true}, and no
        // `finally` in the body is reached.
        f.state = FrameState::Completed;
        if (completion.kind == ResumeKind::Return) return GeneratorStep{std::move(completion.value), true};
        return throw_value(std::move(completion.value));
    case FrameState::Suspended:
        // At a yield* the whole completion, a next included, belongs to the inner iterator. It
        // travels in the cursor's `received`, which is why the stepper gets no input value.
        if (YieldDelegateCursor* delegate = delegate_on_top(f)) {
            delegate->received = std::move(completion);
            return run_step(interp, *frame, std::nullopt);
        }
        if (completion.kind == ResumeKind::Next) return run_step(interp, *frame, std::move(completion.value));
        // At a plain yield, a return or throw is left on the frame for the stepper to take up,
        // since `input` can carry only the value of a next.
        f.pending = pending_of(std::move(completion));
        return run_step(interp, *frame, std::nullopt);
    // Reached when the body, or something it calls, resumes its own generator. The state stays
    // Running, so the outer run goes on undisturbed after the error.
    case FrameState::Running: return type_error("Generator is already running");
    case FrameState::Completed: break;
    }
    // A finished generator runs nothing more: return(7) answers {7, true}, a throw throws its
    // value again, and a next drops its argument.
    switch (completion.kind) {
    case ResumeKind::Next: return GeneratorStep{JsValue::undefined(), true};
    case ResumeKind::Return: return GeneratorStep{std::move(completion.value), true};
    case ResumeKind::Throw: break;
    }
    return throw_value(std::move(completion.value));
}

JsResult generator_resume(Interpreter& interp, const JsValue& this_value, ResumeCompletion completion) {
    return to_iter_result(interp, generator_resume_step(interp, this_value, std::move(completion)));
}

// The address of this function is also an identity: resume_generator_in_place compares a builtin's
// `native` with it to recognise the unmodified next method. A missing argument is sent as
// undefined.
JsResult generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return generator_resume(interp, this_value,
                            ResumeCompletion{ResumeKind::Next, args.empty() ? JsValue::undefined() : args[0]});
}

// Resumes a generator without the native call and result object of `iterator.next(sent)`. nullopt
// means that `next` is not the builtin and nothing has happened yet, so the caller must make the
// ordinary call. Only `next` is tested: an `iterator` that is no generator gets the same TypeError
// from generator_resume_step as a real call would.
std::optional<JsExpected<GeneratorStep>> resume_generator_in_place(Interpreter& interp, const JsValue& iterator,
                                                                   const JsValue& next, JsValue sent) {
    if (!next.is_function()) return std::nullopt;
    JsExpected<const FunctionRecord*> found = interp.function_record(next.as_function());
    // An index without a usable record is left to the ordinary call, which reports it in its own
    // way.
    if (!found) return std::nullopt;
    const auto* builtin = std::get_if<FunctionRecord::Builtin>(&(*found)->payload);
    if (!builtin || builtin->native != generator_prototype_next) return std::nullopt;
    using Answer = JsExpected<GeneratorStep>;
    // The call's depth test.
    if (JsExpected<void> entered = interp.enter_call(); !entered) return Answer(std::unexpected(std::move(entered).error()));
    // The outcome is held rather than returned at once, so that leave_call balances enter_call on
    // failure as well as on success.
    Answer step = generator_resume_step(interp, iterator, ResumeCompletion{ResumeKind::Next, std::move(sent)});
    interp.leave_call();
    // The result object the call would have made, counted as made.
    if (step) interp.objects.count_unstored();
    return step;
}

// One iteration step with three layers of answer: an outer nullopt when the in-place route does
// not apply, an error, or an optional value that is empty once the generator is done. A `yield 4`
// gives 4; the value of a final `return` is dropped, as iteration ignores it.
std::optional<JsExpected<std::optional<JsValue>>> step_generator_in_place(Interpreter& interp,
                                                                         const JsValue& iterator,
                                                                         const JsValue& next) {
    std::optional<JsExpected<GeneratorStep>> resumed =
        resume_generator_in_place(interp, iterator, next, JsValue::undefined());
    if (!resumed) return std::nullopt;
    using Answer = JsExpected<std::optional<JsValue>>;
    if (!*resumed) return Answer(std::unexpected(std::move(*resumed).error()));
    GeneratorStep& step = **resumed;
    // Reading the result's "done", then its "value" unless done: a step each.
    if (JsExpected<void> charged = interp.charge_step(); !charged) return Answer(std::unexpected(std::move(charged).error()));
    if (step.done) return Answer(std::optional<JsValue>());
    if (JsExpected<void> charged = interp.charge_step(); !charged) return Answer(std::unexpected(std::move(charged).error()));
    return Answer(std::optional<JsValue>(std::move(step.value)));
}

// Runs an async function's frame on to its next await or its end, both for the start and for each
// settled await. On a first run the completion is ignored, since no await is there to receive it.
JsExpected<void> resume_stepper(Interpreter& interp, std::uint32_t frame, ResumeCompletion completion) {
    std::optional<JsValue> input;
    switch (frame_at(interp, frame).state) {
    case FrameState::NotStarted: JS_TRY(start_activation(interp, frame)); break;
    case FrameState::Suspended:
        if (completion.kind == ResumeKind::Next) {
            // The fulfilled value becomes the result of the await the body stopped at; a rejection
            // goes in as a pending throw instead.
            input = std::move(completion.value);
        } else {
            frame_at(interp, frame).pending = pending_of(std::move(completion));
        }
        break;
    // There is no suspended await to answer, so the completion is dropped and the promise left
    // alone.
    case FrameState::Running:
    case FrameState::Completed: return {};
    }
    frame_at(interp, frame).state = FrameState::Running;
    return drive_async_function(interp, frame, stepper_run(interp, frame, std::move(input)));
}

// Turns what the stepper reported into the promise's fate: await again, resolve, fulfil or reject.
// A script exception ends up as a rejection, so a failure answered from here is one the script's
// promise could not carry.
JsExpected<void> drive_async_function(Interpreter& interp, std::uint32_t frame, JsExpected<StepOutcome> outcome) {
    StepperFrame& f = frame_at(interp, frame);
    if (!f.promise) invariant_failure("an async stepper carries its promise");
    const ObjId promise = *f.promise;
    if (!outcome) {
        // An error without a thrown value is not made into a rejection. It goes to the caller, and
        // the promise stays unsettled.
        if (!outcome.error().thrown_if()) return std::unexpected(std::move(outcome).error());
        f.state = FrameState::Completed;
        JsValue reason = JS_TRY(interp.thrown_value(outcome.error()));
        reject_promise(interp, promise, std::move(reason));
        return {};
    }
    switch (outcome->kind) {
    case StepOutcome::Kind::Yield:
        f.state = FrameState::Suspended;
        // An async function has no yields, so this outcome is an await. The `false` sends the
        // settlement back through resume_stepper, which makes no use of the wait kind.
        return await_value(interp, std::move(outcome->value), AwaitingFrame{frame, false, AsyncGeneratorWait::Await});
    case StepOutcome::Kind::Return:
        f.state = FrameState::Completed;
        // Resolving, not fulfilling, lets a returned promise or thenable be followed. The
        // undefined of a body that falls off its end can be neither, so it is fulfilled directly
        // below.
        JS_TRY(promise_resolve_function(interp, promise, std::move(outcome->value)));
        return {};
    case StepOutcome::Kind::Completed: break;
    }
    f.state = FrameState::Completed;
    fulfill_promise(interp, promise, JsValue::undefined());
    return {};
}

// Queues one next, return or throw and answers its promise. A wrong receiver rejects that promise
// instead of failing the call, so script sees the error where it awaits the result.
JsResult async_generator_enqueue(Interpreter& interp, const JsValue& this_value, ResumeCompletion completion) {
    PromiseCapability capability = JS_TRY(new_promise(interp));
    std::optional<std::uint32_t> frame = frame_of(interp, this_value, true);
    if (!frame) {
        ObjId error =
            JS_TRY(interp.make_error_object(ErrorKind::TypeError, "AsyncGenerator.prototype method called on incompatible receiver"));
        JS_TRY(call_with(interp, capability.reject, JsValue::object(error)));
        return capability.promise;
    }
    StepperFrame& f = frame_at(interp, *frame);
    if (!f.requests) invariant_failure("an async generator frame without its request queue");
    // The request goes in before the drain, which serves whatever is at the head. The capability
    // is copied because its promise is still to be returned.
    f.requests->push_back(AsyncGeneratorRequest{std::move(completion), capability});
    // With the frame Running this does nothing, and the request waits its turn. Two next calls in
    // a row therefore settle in order, the second once the first has been served.
    JS_TRY(async_generator_drain_queue(interp, *frame));
    return capability.promise;
}

// Copies the completion and leaves the request in the queue. The request must stay at the head
// until async_generator_resolve_request pops it, because it holds the capability that settles the
// outcome.
ResumeCompletion front_completion(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    if (!f.requests || f.requests->empty()) invariant_failure("no request at the head of the queue");
    return f.requests->front().completion;
}

// Serves requests in order until the queue is empty or the frame is Running. With next and
// return(3) queued on a completed generator, the first turn answers the next, the second starts
// awaiting 3 and makes the frame Running, and the third returns. The job that settles 3 calls this
// again.
JsExpected<void> async_generator_drain_queue(Interpreter& interp, std::uint32_t frame) {
    // Each `break` below leaves only the switch, so the next turn reads the frame and its state
    // afresh; no reference is carried from one turn to the next.
    while (true) {
        StepperFrame& f = frame_at(interp, frame);
        if (!f.requests || f.requests->empty()) return {};
        switch (f.state) {
        case FrameState::NotStarted: {
            ResumeCompletion completion = front_completion(interp, frame);
            if (completion.kind == ResumeKind::Next) {
                JS_TRY(start_activation(interp, frame));
                JS_TRY(resume_after_await(interp, frame, std::nullopt, PendingCompletion::none()));
                break;
            }
            // Completed comes first because the body is never to run after this. For a return,
            // async_generator_await makes the frame Running while the value is awaited, and
            // ReturnWhenDone sets Completed again.
            f.state = FrameState::Completed;
            if (completion.kind == ResumeKind::Return) {
                // The value is awaited before it settles the request.
                JS_TRY(async_generator_await(interp, frame, std::move(completion.value),
                                             AsyncGeneratorWait::ReturnWhenDone));
                break;
            }
            // With `thrown` set, the `done` argument plays no part: the request is rejected with
            // the bare value.
            JS_TRY(async_generator_resolve_request(interp, frame, std::move(completion.value), true, true));
            break;
        }
        case FrameState::Suspended: {
            ResumeCompletion completion = front_completion(interp, frame);
            if (completion.kind == ResumeKind::Return) {
                // return(v) at a yield awaits v first; the generator (or the
                // iterator it delegates to) then receives the return, or the
                // rejection as a throw.
                JS_TRY(async_generator_await(interp, frame, std::move(completion.value),
                                             AsyncGeneratorWait::ReturnAtYield));
                break;
            }
            // Only next and throw get this far. A return was awaited above, and reaches the
            // delegate later through ReturnAtYield.
            if (YieldDelegateCursor* delegate = delegate_on_top(f)) {
                // yield* forwards the request itself to its inner iterator.
                delegate->received = std::move(completion);
                JS_TRY(resume_after_await(interp, frame, std::nullopt, PendingCompletion::none()));
            } else if (completion.kind == ResumeKind::Next) {
                JS_TRY(resume_after_await(interp, frame, std::move(completion.value), PendingCompletion::none()));
            } else {
                // Only a throw is left here, which pending_of can express.
                JS_TRY(resume_after_await(interp, frame, std::nullopt, pending_of(std::move(completion))));
            }
            break;
        }
        // Whoever resumes the frame drains the queue afterwards, so leaving the requests where
        // they are loses none.
        case FrameState::Running: return {};
        case FrameState::Completed: {
            ResumeCompletion completion = front_completion(interp, frame);
            if (completion.kind == ResumeKind::Return) {
                JS_TRY(async_generator_await(interp, frame, std::move(completion.value),
                                             AsyncGeneratorWait::ReturnWhenDone));
                break;
            }
            // A completed generator answers next with {undefined, done} and
            // throw(e) with a rejection.
            const bool thrown = completion.kind == ResumeKind::Throw;
            JS_TRY(async_generator_resolve_request(interp, frame, thrown ? std::move(completion.value) : JsValue::undefined(),
                                                   thrown, true));
            break;
        }
        }
    }
}

// Runs an async generator's body on and gives the outcome to the request at the head of the queue,
// or awaits first. It serves first starts and resumptions from a yield as well as from an await.
// Callers pass an input or a pending completion, not both; with neither, the body simply starts or
// a yield* cursor holds what it received.
JsExpected<void> resume_after_await(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input,
                                    PendingCompletion pending) {
    if (!pending.is_none()) frame_at(interp, frame).pending = std::move(pending);
    frame_at(interp, frame).state = FrameState::Running;
    JsExpected<StepOutcome> outcome = stepper_run(interp, frame, std::move(input));
    StepperFrame& f = frame_at(interp, frame);
    if (!outcome) {
        // As in drive_async_function, an error that holds no thrown value goes to the caller; the
        // request keeps its place in the queue, unsettled.
        if (!outcome.error().thrown_if()) return std::unexpected(std::move(outcome).error());
        f.state = FrameState::Completed;
        JsValue reason = JS_TRY(interp.thrown_value(outcome.error()));
        return async_generator_resolve_request(interp, frame, std::move(reason), true, true);
    }
    switch (outcome->kind) {
    case StepOutcome::Kind::Yield: {
        // The exchange stands first so that every yield outcome clears the flag, even when the
        // body stopped at an await. With the two tests swapped, a flag left set could let a later
        // plain yield skip its await.
        if (std::exchange(f.yield_unawaited, false) && !f.suspended_at_await) {
            // A yield* hands on its inner iterator's value as it is.
            f.state = FrameState::Suspended;
            return async_generator_resolve_request(interp, frame, std::move(outcome->value), false, false);
        }
        // A yielded value is awaited before its request receives it.
        return async_generator_await(interp, frame, std::move(outcome->value),
                                     f.suspended_at_await ? AsyncGeneratorWait::Await : AsyncGeneratorWait::Yield);
    }
    case StepOutcome::Kind::Return:
        f.state = FrameState::Completed;
        return async_generator_resolve_request(interp, frame, std::move(outcome->value), false, true);
    case StepOutcome::Kind::Completed: break;
    }
    f.state = FrameState::Completed;
    return async_generator_resolve_request(interp, frame, JsValue::undefined(), false, true);
}

// Settles the oldest request: a rejection with the bare value, or a {value, done} object. Callers
// set the frame's state beforehand, because settling can run script that enters this generator
// again. With no request waiting, the value is dropped and the call succeeds.
JsExpected<void> async_generator_resolve_request(Interpreter& interp, std::uint32_t frame, JsValue value,
                                                 bool thrown, bool done) {
    StepperFrame& f = frame_at(interp, frame);
    if (!f.requests || f.requests->empty()) return {};
    AsyncGeneratorRequest request = std::move(f.requests->front());
    // The request leaves the queue before its capability is called, so a re-entrant call finds the
    // next request at the head and cannot settle this one twice.
    f.requests->pop_front();
    if (thrown) return call_with(interp, request.capability.reject, std::move(value));
    JsValue result = JS_TRY(create_iter_result_object(interp, std::move(value), done));
    return call_with(interp, request.capability.resolve, std::move(result));
}

// The job side of every await: the settled promise brings back the AwaitingFrame made when the
// wait began, and its `wait` tells what the value is for. Async functions go to resume_stepper;
// async generators also serve their queue afterwards.
JsExpected<void> resume_awaiting_frame(Interpreter& interp, const AwaitingFrame& awaiting, ReactionKind settled,
                                       JsValue argument) {
    // Charged before the frame is touched, so a refused charge leaves its state and queue as they
    // were.
    JS_TRY(interp.charge_steps(k_resumption_steps));
    const bool is_reject = settled == ReactionKind::Reject;
    const std::uint32_t frame = awaiting.frame;
    if (!awaiting.async_generator)
        return resume_stepper(interp, frame,
                              ResumeCompletion{is_reject ? ResumeKind::Throw : ResumeKind::Next, std::move(argument)});
    switch (awaiting.wait) {
    case AsyncGeneratorWait::Await:
    case AsyncGeneratorWait::Yield:
        // A rejection is thrown into the body at the point where it stopped, whether that was an
        // await or the implicit await of a yield, so a surrounding `try` can catch it.
        if (is_reject) {
            JS_TRY(resume_after_await(interp, frame, std::nullopt,
                                      PendingCompletion::thrown(Exception::from_value(std::move(argument)))));
        } else if (awaiting.wait == AsyncGeneratorWait::Yield) {
            // The body does not run here: it stays at its yield while the request gets the awaited
            // value. For `yield p` with p fulfilled as 3, the request receives {3, false} and the
            // frame is Suspended, ready for the drain below to resume it with the next request.
            frame_at(interp, frame).state = FrameState::Suspended;
            JS_TRY(async_generator_resolve_request(interp, frame, std::move(argument), false, false));
        } else {
            JS_TRY(resume_after_await(interp, frame, std::move(argument), PendingCompletion::none()));
        }
        break;
    case AsyncGeneratorWait::ReturnAtYield: {
        // return(v) goes on as a return of the awaited value when v fulfils, and as a throw of the
        // reason when it rejects.
        ResumeCompletion completion{is_reject ? ResumeKind::Throw : ResumeKind::Return, std::move(argument)};
        if (YieldDelegateCursor* delegate = delegate_on_top(frame_at(interp, frame))) {
            delegate->received = std::move(completion);
            JS_TRY(resume_after_await(interp, frame, std::nullopt, PendingCompletion::none()));
        } else {
            JS_TRY(resume_after_await(interp, frame, std::nullopt, pending_of(std::move(completion))));
        }
        break;
    }
    case AsyncGeneratorWait::ReturnWhenDone:
        // Undoes the Running that async_generator_await set. Without it the drain below would stop
        // at once and later requests would wait forever.
        frame_at(interp, frame).state = FrameState::Completed;
        JS_TRY(async_generator_resolve_request(interp, frame, std::move(argument), is_reject, true));
        break;
    }
    // Requests that arrived during the wait were only queued, so every branch must end here to
    // have them served. When the body has stopped at another await the frame is Running, and this
    // returns at once.
    return async_generator_drain_queue(interp, frame);
}

namespace {

// The record of a script function, where it stands in the table (which
// never moves it); the caller dispatched on its kind.
JsExpected<const FunctionRecord::ScriptFunction*> script_record(Interpreter& interp, std::uint32_t function) {
    const FunctionRecord* record = JS_TRY(interp.function_record(function));
    const auto* script = record->as<FunctionRecord::ScriptFunction>();
    if (!script) return Interpreter::internal_error("a generator start of a function that is not a script function");
    return script;
}

// The generator object of a new frame: its prototype is the function's
// "prototype" when that is an object, else `fallback`.
JsResult start_generator_object(Interpreter& interp, std::uint32_t function, JsValue this_value,
                                std::span<const JsValue> args, bool async) {
    const FunctionRecord::ScriptFunction& script = *JS_TRY(script_record(interp, function));
    // Parameters are bound at the call, so a throwing default fails the call itself and not the
    // first next. The body stays untouched until then.
    EnvId env = JS_TRY(instantiate_function_activation(interp, function, std::move(this_value), args));
    // Read after the parameters are bound, so a default expression that replaces the function's
    // "prototype" affects this very generator.
    JsValue prototype = JS_TRY(interp.get_v(JsValue::function(function), "prototype"));
    std::optional<ObjId> proto = async ? interp.intrinsics.async_generator_prototype : interp.intrinsics.generator_prototype;
    // A function counts as an object here. Anything else, null included, leaves the intrinsic
    // prototype in place.
    if (prototype.is_object() || prototype.is_function()) proto = JS_TRY(prototype_link(interp, prototype));
    const std::uint32_t frame = new_stepper_frame(interp, async ? FrameKind::AsyncGenerator : FrameKind::Generator,
                                                  function, env, script.code, script.private_scope, std::nullopt);
    ObjId object = interp.objects.alloc_object(proto);
    if (async) {
        interp.objects.set_kind(object, ObjectKind{ObjectKind::AsyncGenerator{frame}});
    } else {
        interp.objects.set_kind(object, ObjectKind{ObjectKind::Generator{frame}});
    }
    return JsValue::object(object);
}

}  // namespace

JsResult start_generator(Interpreter& interp, std::uint32_t function, JsValue this_value, std::span<const JsValue> args) {
    return start_generator_object(interp, function, std::move(this_value), args, false);
}

JsResult start_async_generator(Interpreter& interp, std::uint32_t function, JsValue this_value,
                               std::span<const JsValue> args) {
    return start_generator_object(interp, function, std::move(this_value), args, true);
}

namespace {

// What an async call costs beyond the steps of a plain call of the same
// body: its promise made and settled (a plain call's work again), and for
// a body that suspends, its frame on the stepper (two to three plain calls
// more, with the resumption below).
constexpr std::uint64_t k_async_call_steps = 8;
// Added to the 8 above when the body can suspend; each resumption then charges 10 more. A body
// that awaits twice pays 8 + 12 + 2 * 10 = 40 steps beyond those of its own statements.
constexpr std::uint64_t k_stepper_frame_steps = 12;

// Tells whether the body needs the stepper. The answer is stored on the code, which is shared by
// every function made from the definition, so the body is walked on the first call only.
// Parameters are not looked at: they are bound before either route begins.
bool body_suspends(const CompiledCode& code) {
    if (code.suspends == CompiledCode::Suspends::Unknown) {
        const bool suspends = stmt_list_contains_await_using(code.body) ||
                              std::any_of(code.body.begin(), code.body.end(),
                                          [](const Stmt& stmt) { return stmt_contains_yield_or_await(stmt); });
        code.suspends = suspends ? CompiledCode::Suspends::Yes : CompiledCode::Suspends::No;
    }
    return code.suspends == CompiledCode::Suspends::Yes;
}

// An async call whose body cannot suspend: the body runs to its end as a
// plain call's does, and its outcome settles the promise. The stepper would
// run each of its statements as that same code, and settle alike.
JsResult run_async_body_at_once(Interpreter& interp, const FunctionRecord::ScriptFunction& script, EnvId env,
                                const OwnPromise& promise) {
    // The body must see the private names of the class it was written in, not the caller's. The
    // old scope is put back before the outcome is examined, so a failed run restores it too.
    const std::optional<PrivateScopeId> saved_scope = interp.private_scope;
    interp.private_scope = script.private_scope;
    JsResult ran =
        run_function_body(interp, script, activation_plan(*script.code, script.kind == FunctionForm::Arrow), env);
    interp.private_scope = saved_scope;
    if (ran) {
        // Resolved and not merely fulfilled, so a returned promise is followed just as it is on
        // the stepper route.
        JS_TRY(promise_resolve_function(interp, promise.object, std::move(*ran)));
        return promise.promise;
    }
    if (!ran.error().thrown_if()) return std::unexpected(std::move(ran).error());
    JsValue reason = JS_TRY(interp.thrown_value(ran.error()));
    reject_promise(interp, promise.object, std::move(reason));
    return promise.promise;
}

}  // namespace

JsResult start_async_function(Interpreter& interp, std::uint32_t function, JsValue this_value,
                              std::span<const JsValue> args) {
    const FunctionRecord::ScriptFunction& script = *JS_TRY(script_record(interp, function));
    const bool suspends = body_suspends(*script.code);
    // Charged before the promise and the activation are made, so a call that passes the step limit
    // makes neither.
    JS_TRY(interp.charge_steps(k_async_call_steps + (suspends ? k_stepper_frame_steps : 0)));
    const OwnPromise promise = new_own_promise(interp);
    // An error binding the parameters is the call's error; the promise is
    // dropped unsettled.
    EnvId env = JS_TRY(instantiate_function_activation(interp, function, std::move(this_value), args));
    if (!suspends) return run_async_body_at_once(interp, script, env, promise);
    const std::uint32_t frame = new_stepper_frame(interp, FrameKind::AsyncFunction, function, env, script.code,
                                                  script.private_scope, promise.object);
    // The body runs at once, up to its first await, before the caller has the promise. The next
    // passed here only starts the frame; its undefined reaches no await.
    JS_TRY(resume_stepper(interp, frame, ResumeCompletion{ResumeKind::Next, JsValue::undefined()}));
    return promise.promise;
}

}  // namespace js
