// The promise core below the builtins: resolving functions and their shared
// flag, the resolve step (self-resolution, thenables, functions), reactions
// and their jobs, IfAbruptRejectPromise, Invoke and combinator elements.

#include "interpreter/promise.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "interpreter/generators.hpp"
#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::TestRealm;
namespace natives = testing::natives;

// Returns a TypeError that script could catch, so the promise core turns it into a rejection;
// native_fatal below returns the kind that must pass through and leave promises alone.
JsResult native_type_error(Interpreter&, JsValue, std::span<const JsValue>) { return type_error("bad"); }
JsResult native_fatal(Interpreter&, JsValue, std::span<const JsValue>) { return fatal_error("stop"); }

// Fixture that drives the promise core directly, without script. A test makes capabilities,
// registers reactions with then, settles through call, and runs the queued jobs with drain; state
// and slots then read the outcome from the promise's record. The natives from the test support log
// their calls, so take_log shows which handlers ran and with what receiver and arguments.
class PromiseCore : public TestRealm {
public:
    // The tests hold capabilities the interpreter cannot see while they
    // drain its jobs: nothing is collected at those safe points.
    PromiseCore() { interp.collection_mode = CollectionMode::WhenDue; }

    PromiseCapability make() {
        JsExpected<PromiseCapability> made = new_promise(interp);
        // A failure is recorded without leaving the helper, because the ASSERT macros of
        // GoogleTest work only in functions returning void; the empty capability merely gives the
        // caller something to hold.
        EXPECT_TRUE(made.has_value());
        return made ? *made : PromiseCapability{};
    }
    ObjId index(const PromiseCapability& capability) { return capability.promise.as_object(); }
    // The id must name a promise object: the pointer from kind_if is dereferenced without a check.
    const PromiseSlots& slots(ObjId promise) { return *interp.objects.kind_if<ObjectKind::Promise>(promise); }
    // "pending", or the state and the displayed result.
    std::string state(const PromiseCapability& capability) {
        const PromiseSlots& record = slots(index(capability));
        switch (record.state) {
        case PromiseState::Pending: return "pending";
        case PromiseState::Fulfilled: return "fulfilled " + interp.display_value(record.result, false, 0);
        case PromiseState::Rejected: return "rejected " + interp.display_value(record.result, false, 0);
        }
        // Reached only if the state is none of the three enumerators; it gives the function a
        // value on that path too.
        return "?";
    }
    // Calls a function by its index with undefined as this and one argument. Settling a promise
    // this way queues reaction jobs but runs none of them, so a test can look at the queue before
    // calling drain.
    JsResult call(std::uint32_t function, JsValue argument) {
        return interp.call_function(function, JsValue::undefined(), {std::move(argument)});
    }
    // Drains the job queue as a program run does after its statements.
    JsResult drain() { return interp.run_program(Program{}); }
    std::uint32_t function_index(const JsValue& value) { return value.as_function(); }
    // perform_promise_then on `promise`'s record; whether it registered.
    bool then(const PromiseCapability& promise, std::optional<std::uint32_t> on_fulfilled,
              std::optional<std::uint32_t> on_rejected, PromiseCapability derived) {
        // Reduces the result to a bool, so the text of an error is lost; nullopt stands for a
        // handler that was not given.
        return perform_promise_then(interp, index(promise), on_fulfilled, on_rejected, std::move(derived)).has_value();
    }
};

// resolve and reject of one capability share a flag that the first call sets. Later calls still
// succeed and return undefined, but change nothing: after resolve(1), reject(2) and resolve(3) the
// result stays 1.
TEST_F(PromiseCore, OnlyTheFirstCallOfThePairSettles) {
    PromiseCapability p = make();
    JsResult resolved = call(p.resolve, JsValue::number(1));
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(resolved->is_undefined());
    JsResult rejected = call(p.reject, JsValue::number(2));
    ASSERT_TRUE(rejected.has_value());
    EXPECT_TRUE(rejected->is_undefined());
    ASSERT_TRUE(call(p.resolve, JsValue::number(3)).has_value());
    EXPECT_EQ(state(p), "fulfilled 1");

    // The same rule with reject first; the string reason is shown in quotes by display_value.
    PromiseCapability q = make();
    ASSERT_TRUE(call(q.reject, JsValue::string("r")).has_value());
    ASSERT_TRUE(call(q.resolve, JsValue::number(1)).has_value());
    EXPECT_EQ(state(q), "rejected 'r'");
}

TEST_F(PromiseCore, ResolvingFunctionsHaveLengthOneAndAnEmptyName) {
    PromiseCapability p = make();
    for (std::uint32_t function : {p.resolve, p.reject}) {
        ObjId object = *interp.function_object(function);
        std::vector<JsString> keys = interp.objects.own_string_keys(object);
        // Must stop the test on a mismatch, since the next lines index both keys; their order,
        // length before name, is checked as well.
        ASSERT_EQ(keys.size(), 2U);
        EXPECT_EQ(keys[0].view(), "length");
        EXPECT_EQ(keys[1].view(), "name");
        std::optional<Property> length = interp.objects.get_own_property(object, "length");
        ASSERT_TRUE(length.has_value());
        EXPECT_EQ(interp.display_value(*interp.objects.get_own_value(object, "length"), false, 0), "1");
        EXPECT_EQ(interp.objects.get_own_value(object, "name")->as_string().view(), "");
    }
}

TEST_F(PromiseCore, ResolvingWithItselfRejectsWithTheChainingError) {
    PromiseCapability p = make();
    // The resolve call itself succeeds: the chaining error becomes the promise's rejection reason
    // and is not returned to the caller. It happens at once, with no job in between.
    ASSERT_TRUE(call(p.resolve, p.promise).has_value());
    const PromiseSlots& record = slots(index(p));
    ASSERT_EQ(record.state, PromiseState::Rejected);
    ASSERT_TRUE(record.result.is_object());
    ObjId error = record.result.as_object();
    EXPECT_TRUE(interp.objects.kind_if<ObjectKind::Error>(error));
    EXPECT_EQ(interp.objects.get_plain_value(error, "message").as_string().view(),
              "Chaining cycle: a promise cannot be resolved with itself");
    EXPECT_EQ(interp.objects.get_plain_value(error, "name").as_string().view(), "TypeError");
}

// Resolving with a thenable reads its then property at once but only queues the call, so p stays
// pending with one job waiting until the drain.
TEST_F(PromiseCore, AThenableIsAdoptedInALaterJob) {
    JsValue thenable = new_object();
    put(thenable, "then", native(natives::return_this, "then"));
    PromiseCapability p = make();
    ASSERT_TRUE(call(p.resolve, thenable).has_value());
    EXPECT_EQ(state(p), "pending");
    EXPECT_TRUE(take_log().empty()) << "then runs only as a job";
    ASSERT_EQ(interp.jobs.size(), 1U);
    ASSERT_TRUE(drain().has_value());
    std::vector<std::string> log = take_log();
    ASSERT_EQ(log.size(), 1U);
    // The receiver is the thenable itself, and the two arguments are the functions that can settle
    // p; they show as anonymous because resolving functions have an empty name.
    EXPECT_EQ(log[0], "return_this this={ then: [Function: then] } [Function (anonymous)] [Function (anonymous)]");
}

TEST_F(PromiseCore, AFunctionWithACallableThenIsAPlainValue) {
    JsValue function = native(natives::return_42, "f");
    put(function, "then", native(natives::return_this, "then"));
    PromiseCapability p = make();
    ASSERT_TRUE(call(p.resolve, function).has_value());
    EXPECT_EQ(state(p), "fulfilled [Function: f] { then: [Function: then] }");
    // The empty queue tells the two paths apart: adoption would have left p pending with one job,
    // as in the test before.
    EXPECT_TRUE(interp.jobs.empty());
}

// The getter for then runs inside the resolve call, so a value it throws rejects the promise
// without a drain, while the resolve call still succeeds.
TEST_F(PromiseCore, AThrowingThenGetterRejectsAtOnce) {
    JsValue thenable = new_object();
    define(thenable, "then", Property::accessor(native(natives::throw_boom), std::nullopt, true, true));
    PromiseCapability p = make();
    ASSERT_TRUE(call(p.resolve, thenable).has_value());
    EXPECT_EQ(state(p), "rejected 'boom'");

    // A fatal error from the same getter takes the other way out: the resolve call returns it and
    // the promise stays pending, so a run that must stop cannot be kept going by a rejection
    // handler.
    JsValue fatal = new_object();
    define(fatal, "then", Property::accessor(native(native_fatal), std::nullopt, true, true));
    PromiseCapability q = make();
    EXPECT_EQ(testing::error_text(call(q.resolve, fatal)), "Fatal: stop");
    EXPECT_EQ(state(q), "pending");
}

// Three reactions wait on one pending promise, each with its own derived promise. Fulfilling with
// 5 queues their jobs in order of registration; the first handler returns its argument, 5, the
// second returns 42, and the third reaction has no fulfilment handler.
TEST_F(PromiseCore, ReactionsRunInRegistrationOrderAndFeedTheirDerivedPromises) {
    PromiseCapability p = make();
    PromiseCapability first = make();
    PromiseCapability second = make();
    PromiseCapability skipped = make();
    ASSERT_TRUE(then(p, function_index(native(natives::return_first)), std::nullopt, first));
    ASSERT_TRUE(then(p, function_index(native(natives::return_42)), function_index(native(natives::throw_boom)), second));
    ASSERT_TRUE(then(p, std::nullopt, function_index(native(natives::throw_boom)), skipped));
    ASSERT_TRUE(call(p.resolve, JsValue::number(5)).has_value());
    EXPECT_TRUE(take_log().empty()) << "settling only queues jobs";
    ASSERT_TRUE(drain().has_value());
    // Two entries for three reactions: a value passed through calls no handler, and the rejection
    // handlers, which would have thrown, are not called on fulfilment.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_first this=undefined 5", "return_42 this=undefined 5"}));
    EXPECT_EQ(state(first), "fulfilled 5");
    EXPECT_EQ(state(second), "fulfilled 42");
    EXPECT_EQ(state(skipped), "fulfilled 5") << "no fulfilment handler passes the value through";
    // The settled promise keeps no reactions, so what they referred to is no longer held through
    // it.
    EXPECT_EQ(slots(index(p)).reaction_count(), 0U);
}

TEST_F(PromiseCore, ThenOnASettledPromiseQueuesExactlyOneJob) {
    PromiseCapability p = make();
    ASSERT_TRUE(call(p.reject, JsValue::number(7)).has_value());
    PromiseCapability derived = make();
    // The count is taken after the rejection, so the difference below measures the registration
    // alone.
    const std::size_t before = interp.jobs.size();
    // Registering marks p as handled even though no rejection handler is given. The reason 7
    // passes on to derived, so derived is the promise the drain reports.
    ASSERT_TRUE(then(p, function_index(native(natives::return_42)), std::nullopt, derived));
    EXPECT_EQ(interp.jobs.size(), before + 1);
    // Nothing handles `derived`: its rejection ends the drain.
    EXPECT_EQ(testing::error_text(drain()), "Uncaught (in promise) 7");
    EXPECT_TRUE(take_log().empty()) << "the fulfilment handler of a rejected promise never runs";
    EXPECT_EQ(state(derived), "rejected 7");
}

// A handler can fail by throwing a plain value or by returning a native error; either way the
// failure goes to that reaction's own derived promise and the other reaction still runs.
TEST_F(PromiseCore, AThrowingHandlerRejectsTheDerivedPromise) {
    PromiseCapability p = make();
    PromiseCapability by_value = make();
    PromiseCapability by_native = make();
    ASSERT_TRUE(then(p, function_index(native(natives::throw_boom)), std::nullopt, by_value));
    ASSERT_TRUE(then(p, function_index(native(native_type_error)), std::nullopt, by_native));
    ASSERT_TRUE(call(p.resolve, JsValue::number(1)).has_value());
    // Both derived promises end up rejected and unhandled, but only the first is reported. The
    // report waits until the queued jobs have run: by_native is already rejected when it is
    // checked below.
    EXPECT_EQ(testing::error_text(drain()), "Uncaught (in promise) boom");
    EXPECT_EQ(state(by_value), "rejected 'boom'");
    const JsValue& reason = slots(index(by_native)).result;
    ASSERT_TRUE(reason.is_object());
    // Comparing prototypes shows that the native error became a real TypeError object of this
    // realm, not just a text.
    EXPECT_EQ(interp.objects.record(reason.as_object()).prototype,
              interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::TypeError)]);
}

// Unlike a thrown error, a fatal one leaves the drain directly, and the derived promise is not
// settled on the way.
TEST_F(PromiseCore, AFatalHandlerEndsTheDrainAndRejectsNothing) {
    PromiseCapability p = make();
    PromiseCapability derived = make();
    ASSERT_TRUE(then(p, function_index(native(native_fatal)), std::nullopt, derived));
    ASSERT_TRUE(call(p.resolve, JsValue::number(1)).has_value());
    EXPECT_EQ(testing::error_text(drain()), "Fatal: stop");
    EXPECT_EQ(state(derived), "pending");
}

// A rejection is unhandled until a reaction is registered on the promise,
// whenever that is; the drain reports the first still unhandled.
TEST_F(PromiseCore, AnUnhandledRejectionEndsTheDrain) {
    PromiseCapability lost = make();
    PromiseCapability handled_late = make();
    // This promise is rejected first, so it would be the one reported if a later registration did
    // not take it off the unhandled ones.
    ASSERT_TRUE(call(handled_late.reject, JsValue::string("late")).has_value());
    ASSERT_TRUE(call(lost.reject, JsValue::string("lost")).has_value());
    // The handler returns 42, so the unnamed derived promise is fulfilled and adds no unhandled
    // rejection of its own.
    ASSERT_TRUE(then(handled_late, std::nullopt, function_index(native(natives::return_42)), make()));
    EXPECT_EQ(testing::error_text(drain()), "Uncaught (in promise) lost");
    // Reported once: the next drain starts afresh.
    JsResult again = drain();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->is_undefined());
}

// An await hangs its frame's resumption on the promise itself: one
// reaction, no derived promise, and the promise counts as handled. A value
// that is no object needs no promise at all: its job is queued at once.
TEST_F(PromiseCore, AnAwaitRegistersOneReactionAndDerivesNoPromise) {
    PromiseCapability p = make();
    const OwnPromise owner = new_own_promise(interp);
    // The frame serves only as the target of the awaits; nothing is drained here, so it is never
    // resumed.
    const std::uint32_t frame = new_stepper_frame(interp, FrameKind::AsyncFunction, 0, interp.global_env, nullptr,
                                                  std::nullopt, owner.object);
    // Counted after the promise and the frame exist, so the equality further down shows that
    // neither await allocated an object.
    const std::size_t objects = interp.objects.size();
    ASSERT_TRUE(await_value(interp, p.promise, AwaitingFrame{frame}).has_value());
    const PromiseSlots& record = slots(index(p));
    ASSERT_EQ(record.reaction_count(), 1U);
    EXPECT_TRUE(std::holds_alternative<AwaitingFrame>(record.first.target));
    EXPECT_TRUE(record.handled);
    // The promise is still pending, so its reaction waits on the record and no job is due yet.
    EXPECT_TRUE(interp.jobs.empty());
    ASSERT_TRUE(await_value(interp, JsValue::number(3), AwaitingFrame{frame}).has_value());
    EXPECT_EQ(interp.objects.size(), objects);
    ASSERT_EQ(interp.jobs.size(), 1U);
    const auto* job = std::get_if<Job::Reaction>(&interp.jobs.front().payload);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->kind, ReactionKind::Fulfill);
    EXPECT_EQ(job->argument.as_number(), 3);
}

// A promise comes back as the same object, not a new one around it; the number 3 gets a new
// promise that is already fulfilled, with no drain needed.
TEST_F(PromiseCore, PromiseResolveIntrinsicKeepsPromisesAndWrapsOtherValues) {
    PromiseCapability p = make();
    JsExpected<ObjId> same = promise_resolve_intrinsic(interp, p.promise);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(*same, index(p));
    JsExpected<ObjId> wrapped = promise_resolve_intrinsic(interp, JsValue::number(3));
    ASSERT_TRUE(wrapped.has_value());
    EXPECT_NE(*wrapped, index(p));
    EXPECT_EQ(slots(*wrapped).state, PromiseState::Fulfilled);
}

// Three outcomes go through the helper. A thrown error rejects the capability and the answer
// becomes its promise, a fatal error is returned as it is, and a normal value passes through; the
// last two leave the capability pending.
TEST_F(PromiseCore, IfAbruptRejectPromiseRejectsOnlyThrownErrors) {
    PromiseCapability thrown = make();
    JsResult answered = if_abrupt_reject_promise(interp, type_error("no"), thrown);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(JsValue::strict_equals(*answered, thrown.promise));
    // Compares just the eight letters of "rejected", so the way the error object is displayed is
    // not fixed here.
    EXPECT_EQ(state(thrown).substr(0, 8), "rejected");

    PromiseCapability fatal = make();
    EXPECT_EQ(testing::error_text(if_abrupt_reject_promise(interp, fatal_error("limit"), fatal)), "Fatal: limit");
    EXPECT_EQ(state(fatal), "pending");

    PromiseCapability normal = make();
    JsResult passed = if_abrupt_reject_promise(interp, JsValue::number(9), normal);
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->as_number(), 9);
    EXPECT_EQ(state(normal), "pending");
}

// The method is found on the number prototype, but the receiver stays the primitive: the log shows
// this=4 rather than a wrapper object.
TEST_F(PromiseCore, InvokeMethodReadsThroughPrimitivePrototypes) {
    put(JsValue::object(*interp.intrinsics.number_prototype), "m", native(natives::return_this, "m"));
    JsResult called = invoke_method(interp, JsValue::number(4), "m", {JsValue::string("a")});
    ASSERT_TRUE(called.has_value());
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_this this=4 'a'"}));
    EXPECT_EQ(testing::error_text(invoke_method(interp, new_object(), "then", {})),
              "Uncaught TypeError: then is not a function");
}

// The fulfilled and rejected functions of one slot are given the same flag, so whichever runs
// first fills the slot and uses up its share of the count. Without the shared flag the second call
// would overwrite the value and take the count from 1 to 0, settling the combined promise too
// early.
TEST_F(PromiseCore, AllSettledElementsOfOneSlotShareTheirFlag) {
    PromiseCapability combined = make();
    // The count starts at 2, one for the single slot and one released by the direct call at the
    // end. The add calls must return 0, because the calls below use literal zeros as indices.
    ASSERT_EQ(interp.combinators.add(CombinatorRecord{{JsValue::undefined()}, combined, 2}), 0U);
    ASSERT_EQ(interp.combinator_element_flags.add(0), 0U);
    JsExpected<std::uint32_t> fulfilled =
        make_combinator_element_function(interp, 0, 0, CombinatorElementKind::AllSettledFulfilled, 0);
    JsExpected<std::uint32_t> rejected =
        make_combinator_element_function(interp, 0, 0, CombinatorElementKind::AllSettledRejected, 0);
    ASSERT_TRUE(fulfilled && rejected);
    ASSERT_TRUE(call(*fulfilled, JsValue::number(1)).has_value());
    ASSERT_TRUE(call(*rejected, JsValue::number(2)).has_value());
    EXPECT_EQ(interp.combinators[0].remaining, 1U) << "the second call of the slot does nothing";
    EXPECT_EQ(interp.display_value(interp.combinators[0].values[0], false, 0), "{ status: 'fulfilled', value: 1 }");
    // Releases the last share, 1 to 0, and that is what fulfils the combined promise with the
    // collected values.
    ASSERT_TRUE(promise_combinator_element(interp, 0, CombinatorElementKind::AllSettledFulfilled).has_value());
    EXPECT_EQ(state(combined), "fulfilled [ { status: 'fulfilled', value: 1 } ]");
}

TEST_F(PromiseCore, AnyWithoutElementsRejectsWithAnEmptyAggregateError) {
    PromiseCapability combined = make();
    // With no elements only one share is counted, so the single call below brings it to 0; for
    // Any, reaching 0 means rejecting with the collected errors, here none.
    ASSERT_EQ(interp.combinators.add(CombinatorRecord{{}, combined, 1}), 0U);
    ASSERT_TRUE(promise_combinator_element(interp, 0, CombinatorElementKind::Any).has_value());
    const JsValue& reason = slots(index(combined)).result;
    ASSERT_TRUE(reason.is_object());
    ObjId error = reason.as_object();
    // The error has no message property of its own, rather than an empty one, while errors is
    // present as an own, empty array.
    EXPECT_FALSE(interp.objects.has_own_property(error, "message"));
    EXPECT_EQ(interp.display_value(*interp.objects.get_own_value(error, "errors"), false, 0), "[]");
    EXPECT_EQ(interp.objects.record(error).prototype,
              interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::AggregateError)]);
}

}  // namespace
}  // namespace js
