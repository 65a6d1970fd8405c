// Generator objects, yield* delegation, async functions and async
// generators: the protocol around the stepper, receivers and states, and
// the order in which awaits and requests settle.

#include "interpreter/generators.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "stepper_test_support.hpp"

namespace js {
namespace {

using testing::StepperRealm;

// The text that resume() renders for a finished generator with no value left to give. The tests
// compare whole strings, so a change to the rendering's spacing, quoting or property order breaks
// these expectations without any change in generator behaviour.
constexpr const char* k_done = "{ value: undefined, done: true }";

// Resumes whatever the global `it` holds when this runs. Looking the name up at call time lets a
// test install this function first and create the generator afterwards. Installed as a getter, it
// makes a plain read of `resume_it` in a body re-enter the generator that is running that body.
JsResult resume_it(Interpreter& interp, JsValue, std::span<const JsValue>) {
    JsValue it = JS_TRY(interp.get_identifier_value("it", std::nullopt, interp.global_env));
    return generator_resume(interp, it, ResumeCompletion{ResumeKind::Next, {}});
}
// An iterator step that never ends, and a "return" that logs.
JsResult next_one(Interpreter& interp, JsValue, std::span<const JsValue>) {
    // Each call builds a fresh result and no state is kept between calls, so one iterator object
    // can serve several delegating generators in a row and each of them sees the value 1 first.
    ObjId result = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    (void)interp.objects.set_own_value(result, "value", JsValue::number(1));
    (void)interp.objects.set_own_value(result, "done", JsValue::boolean(false));
    return JsValue::object(result);
}
// The log line is how a test sees that the iterator was closed. The answer has to be an object: a
// primitive returned from "return" would itself be a TypeError under the iterator protocol and
// would hide the error the test is looking for.
JsResult logged_return(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("return called");
    return JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype));
}
// Used as a `next` method: the number 3 stands where the protocol demands a result object.
JsResult answer_primitive(Interpreter&, JsValue, std::span<const JsValue>) { return JsValue::number(3); }
// Meant to be installed as a getter, so that evaluating the bare name throws and a test body needs
// no call expression to raise an error in the middle of a statement.
JsResult throw_boom(Interpreter&, JsValue, std::span<const JsValue>) { return type_error("boom"); }

class GeneratorObjects : public StepperRealm {
public:
    // The markers give the bodies names such as `log_a`, whose evaluation adds "a" to the log.
    // They let a test tell which parts of a body ran, and in which order, without calling a
    // function.
    GeneratorObjects() {
        markers();
        // An accessor with a getter and no setter: the statement `boom;` is enough to throw
        // TypeError "boom" at exactly that point of the body.
        define(global(), "boom", Property::accessor(native(throw_boom, "boom"), std::nullopt, false, true));
    }
    // An iterator object with the given next and, optionally, return.
    JsValue iterator(NativeFn next, NativeFn on_return = nullptr) {
        // Leaving out on_return leaves the "return" property absent, not set to undefined or null.
        // The tests depend on that difference, because delegation takes another path when the
        // method is missing.
        JsValue object = new_object();
        put(object, "next", native(next, "next"));
        if (on_return) put(object, "return", native(on_return, "return"));
        // `yield*` first calls the Symbol.iterator method and then works with what that hands
        // back. The tests expect the next and return given here to run, so this method has to
        // answer with the object itself.
        define_symbol(object, interp.symbol(WellKnownSymbol::Iterator),
                      Property::plain(native(testing::stepper_natives::identity)));
        return object;
    }
};

// A generator that has not started has no `try` to unwind, so Return and Throw complete it on the
// spot: Return echoes its value and Throw gives its error back to the caller. The Next after each
// one shows that the generator is finished and does not start late, and the empty log shows that
// `log_a` was never reached.
TEST_F(GeneratorObjects, ReturnAndThrowBeforeTheStartRunNothing) {
    JsValue returned = generator("function* g(){ log_a; yield 1; }");
    EXPECT_EQ(resume(returned, ResumeKind::Return, JsValue::number(5)), "{ value: 5, done: true }");
    EXPECT_EQ(resume(returned, ResumeKind::Next), k_done);
    JsValue thrown = generator("function* g(){ log_a; yield 1; }");
    EXPECT_EQ(resume(thrown, ResumeKind::Throw, JsValue::string("x")), "Uncaught x");
    EXPECT_EQ(resume(thrown, ResumeKind::Next), k_done);
    EXPECT_TRUE(take_log().empty());
}

// The first Next runs the empty body to its end; the later calls meet a completed generator. Next
// then gives undefined, Return still wraps its own argument, and Throw still throws its own, with
// the state staying completed throughout.
TEST_F(GeneratorObjects, ACompletedGeneratorAnswersEachResumption) {
    JsValue it = generator("function* g(){ }");
    EXPECT_EQ(resume(it, ResumeKind::Next, JsValue::number(9)), k_done) << "the first argument is ignored";
    EXPECT_EQ(resume(it, ResumeKind::Next), k_done);
    EXPECT_EQ(resume(it, ResumeKind::Return, JsValue::number(4)), "{ value: 4, done: true }");
    EXPECT_EQ(resume(it, ResumeKind::Throw, JsValue::string("late")), "Uncaught late");
}

// Covers both an ordinary object, which lacks the generator state, and a primitive, which is not
// an object at all. Two different resume kinds are used, and both must give the same message.
TEST_F(GeneratorObjects, AWrongReceiverIsATypeError) {
    EXPECT_EQ(resume(new_object(), ResumeKind::Next),
              "Uncaught TypeError: Generator.prototype method called on incompatible receiver");
    EXPECT_EQ(resume(JsValue::number(1), ResumeKind::Return),
              "Uncaught TypeError: Generator.prototype method called on incompatible receiver");
}

TEST_F(GeneratorObjects, AGeneratorResumingItselfIsAlreadyRunning) {
    define(global(), "resume_it", Property::accessor(native(resume_it), std::nullopt, false, true));
    // The operand of `yield` is evaluated while the generator is running, so the getter's
    // resumption is refused. That TypeError is raised inside the body, where nothing catches it,
    // and so it also ends the outer resumption and the generator.
    JsValue it = generator("function* g(){ yield resume_it; }");
    global_value("it", it);
    EXPECT_EQ(resume(it, ResumeKind::Next), "Uncaught TypeError: Generator is already running");
    EXPECT_EQ(resume(it, ResumeKind::Next), k_done) << "the error completed the generator";
}

// The error strikes between two yields. The third resumption must not continue after `boom` and
// deliver 2, since an uncaught error leaves nothing to resume.
TEST_F(GeneratorObjects, AnErrorOfTheBodyCompletesTheGenerator) {
    JsValue it = generator("function* g(){ yield 1; boom; yield 2; }");
    EXPECT_EQ(resume(it, ResumeKind::Next), "{ value: 1, done: false }");
    EXPECT_EQ(resume(it, ResumeKind::Next), "Uncaught TypeError: boom");
    EXPECT_EQ(resume(it, ResumeKind::Next), k_done);
}

// The values 1 and 2 pass through the outer generator unchanged. The inner return value 3 is not
// yielded: it becomes the value of the `yield*` expression, is stored in `r`, and shows up with
// done: true because the outer body returns it.
TEST_F(GeneratorObjects, DelegationYieldsTheInnerValuesAndTakesItsResult) {
    global_value("inner", generator("function* g(){ yield 1; yield 2; return 3; }"));
    JsValue it = generator("function* g(){ const r = yield* inner; return r; }");
    EXPECT_EQ(resume(it, ResumeKind::Next), "{ value: 1, done: false }");
    EXPECT_EQ(resume(it, ResumeKind::Next), "{ value: 2, done: false }");
    EXPECT_EQ(resume(it, ResumeKind::Next), "{ value: 3, done: true }");
}

// The argument of the first Next is dropped, as no yield is waiting for it. The second one, 'v',
// travels through `yield*` into the inner `a` and comes back out of `yield a`. Return(7) is passed
// to the inner generator, and once that has finished the outer one returns as well, so neither
// 'never' nor 'after' appears.
TEST_F(GeneratorObjects, DelegationForwardsNextValuesAndReturn) {
    global_value("inner", generator("function* g(){ let a = yield 1; yield a; yield 'never'; }"));
    JsValue it = generator("function* g(){ yield* inner; yield 'after'; }");
    EXPECT_EQ(resume(it, ResumeKind::Next, JsValue::string("ignored")), "{ value: 1, done: false }");
    EXPECT_EQ(resume(it, ResumeKind::Next, JsValue::string("v")), "{ value: 'v', done: false }");
    EXPECT_EQ(resume(it, ResumeKind::Return, JsValue::number(7)), "{ value: 7, done: true }");
}

// With no `throw` method to forward to, delegation calls "return" to let the iterator clean up and
// then raises its own TypeError, which takes the place of the thrown 0. The error is raised at the
// `yield*` expression, so the second generator can catch it there and go on yielding.
TEST_F(GeneratorObjects, ThrowIntoAnIteratorWithoutThrowClosesItFirst) {
    global_value("it_no_throw", iterator(next_one, logged_return));
    JsValue uncaught = generator("function* g(){ yield* it_no_throw; }");
    EXPECT_EQ(resume(uncaught, ResumeKind::Next), "{ value: 1, done: false }");
    EXPECT_EQ(resume(uncaught, ResumeKind::Throw, JsValue::number(0)),
              "Uncaught TypeError: The iterator does not provide a 'throw' method");
    EXPECT_EQ(take_log(), std::vector<std::string>{"return called"});

    JsValue caught = generator("function* g(){ try { yield* it_no_throw; } catch (e) { yield 'caught'; } }");
    EXPECT_EQ(resume(caught, ResumeKind::Next), "{ value: 1, done: false }");
    EXPECT_EQ(resume(caught, ResumeKind::Throw, JsValue::number(0)), "{ value: 'caught', done: false }");
}

// There is nothing to forward the Return to, so it takes effect in the outer generator as a return
// at the `yield*`. It still has to unwind the body: the "a" in the log proves that the `finally`
// block ran before 7 was handed out.
TEST_F(GeneratorObjects, ReturnIntoAnIteratorWithoutReturnEndsTheGenerator) {
    global_value("plain", iterator(next_one));
    JsValue it = generator("function* g(){ try { yield* plain; } finally { log_a; } }");
    EXPECT_EQ(resume(it, ResumeKind::Next), "{ value: 1, done: false }");
    EXPECT_EQ(resume(it, ResumeKind::Return, JsValue::number(7)), "{ value: 7, done: true }");
    EXPECT_EQ(take_log(), std::vector<std::string>{"a"});
}

TEST_F(GeneratorObjects, AnInnerResultThatIsNotAnObjectIsAnError) {
    global_value("bad", iterator(answer_primitive));
    JsValue it = generator("function* g(){ yield* bad; }");
    EXPECT_EQ(resume(it, ResumeKind::Next), "Uncaught TypeError: iterator result is not an object");
}

// --- Async functions -------------------------------------------------------------

class AsyncFunctions : public StepperRealm {
public:
    // No `boom` here, unlike in the generator fixture; a test that needs the throwing getter
    // defines it for itself.
    AsyncFunctions() { markers(); }
};

TEST_F(AsyncFunctions, TheBodyRunsToItsFirstAwaitAndResumesInAJob) {
    // The awaited 1 is not a promise, yet the await must still suspend. The log order a, sync, b
    // shows this: "a" is written during the call, "sync" after the call has come back, and "b"
    // once drain() runs the queued job.
    JsValue promise = call_async("async function f(){ log_a; var x = await 1; log_b; return x; }");
    interp.console_lines.emplace_back("sync");
    EXPECT_EQ(promise_state(promise), "pending");
    ASSERT_TRUE(drain().has_value());
    EXPECT_EQ(take_log(), (std::vector<std::string>{"a", "sync", "b"}));
    EXPECT_EQ(promise_state(promise), "fulfilled 1");
}

// The state is read without a drain, because the body throws during the call itself: the promise
// has to come back already rejected, and the call must not throw.
TEST_F(AsyncFunctions, AThrowBeforeTheFirstAwaitRejects) {
    JsValue promise = call_async("async function f(){ throw 'early'; }");
    EXPECT_EQ(promise_state(promise), "rejected 'early'");
}

TEST_F(AsyncFunctions, ARejectedAwaitThrowsAtTheAwait) {
    // Both functions await this one promise, which therefore counts as handled. What stays
    // unhandled is the promise returned by the second function, and the error from drain() belongs
    // to that one.
    global_value("rejected", settled_promise(false, JsValue::string("no")));
    JsValue caught = call_async("async function f(){ try { await rejected; } catch (e) { return `caught ${e}`; } }");
    JsValue uncaught = call_async("async function f(){ await rejected; return 'unreached'; }");
    // Nothing handles `uncaught`'s rejection: the run ends with it.
    JsResult drained = drain();
    // The run reports an error, yet both functions must have settled by then; the states checked
    // below would show a queue abandoned too early.
    ASSERT_FALSE(drained.has_value());
    EXPECT_EQ(interp.render_uncaught(drained.error()), "Uncaught (in promise) no");
    EXPECT_EQ(promise_state(caught), "fulfilled 'caught no'");
    EXPECT_EQ(promise_state(uncaught), "rejected 'no'");
}

TEST_F(AsyncFunctions, AThrowingAwaitOperandIsCaughtByTheBody) {
    define(global(), "boom", Property::accessor(native(throw_boom, "boom"), std::nullopt, false, true));
    // The getter throws while the operand is being evaluated, before there is any value to wait
    // for. The error must take the ordinary route to the surrounding `catch` and not end up
    // rejecting the promise.
    JsValue promise = call_async("async function f(){ try { await boom; } catch (e) { return 'caught'; } }");
    ASSERT_TRUE(drain().has_value());
    EXPECT_EQ(promise_state(promise), "fulfilled 'caught'");
}

TEST_F(AsyncFunctions, AwaitedPromisesSettleInJobOrder) {
    // Each call runs as far as its await, which gives a and b. The continuations are queued in the
    // order of the calls, so c comes before d; resuming them in any other order would change the
    // log.
    JsValue first = call_async("async function f(){ log_a; await 0; log_c; }");
    JsValue second = call_async("async function f(){ log_b; await 0; log_d; }");
    ASSERT_TRUE(drain().has_value());
    EXPECT_EQ(take_log(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(promise_state(first), "fulfilled undefined");
    EXPECT_EQ(promise_state(second), "fulfilled undefined");
}

// --- Async generators --------------------------------------------------------------

class AsyncGenerators : public StepperRealm {
public:
    // Puts one request on the generator's queue and gives back its promise. Even a misuse such as
    // a wrong receiver has to arrive as a rejected promise, so an error result here is a test
    // failure. The expectation does not stop the test, hence the default value in place of
    // dereferencing an empty result.
    JsValue request(const JsValue& generator, ResumeKind kind, JsValue value = {}) {
        JsResult promise = async_generator_enqueue(interp, generator, ResumeCompletion{kind, std::move(value)});
        EXPECT_TRUE(promise.has_value());
        return promise ? *promise : JsValue();
    }
};

TEST_F(AsyncGenerators, RequestsSettleInOrder) {
    JsValue it = generator("async function* g(){ yield 1; yield 2; }", FrameKind::AsyncGenerator);
    // All three requests are made before any job is drained, so the later ones must wait in the
    // queue. Each has a promise of its own, and the third, for which there is no yield left, is
    // answered by the end of the body.
    JsValue first = request(it, ResumeKind::Next);
    JsValue second = request(it, ResumeKind::Next);
    JsValue third = request(it, ResumeKind::Next);
    EXPECT_FALSE(JsValue::strict_equals(first, second));
    ASSERT_TRUE(drain().has_value());
    EXPECT_EQ(promise_state(first), "fulfilled { value: 1, done: false }");
    EXPECT_EQ(promise_state(second), "fulfilled { value: 2, done: false }");
    EXPECT_EQ(promise_state(third), "fulfilled { value: undefined, done: true }");
}

TEST_F(AsyncGenerators, AYieldedPromiseIsAwaitedAndItsRejectionThrownAtTheYield) {
    global_value("fulfilled", settled_promise(true, JsValue::string("f")));
    global_value("rejected", settled_promise(false, JsValue::string("r")));
    // The first result holds 'f' and not the promise, since `yield` awaits its operand. The second
    // request resumes after that yield and reaches `yield rejected`. The rejection is thrown there
    // and does not settle the request; the `catch` yields 'caught r', which answers the same
    // request.
    JsValue it = generator("async function* g(){ yield fulfilled; try { yield rejected; } catch (e) { yield `caught ${e}`; } }",
                           FrameKind::AsyncGenerator);
    JsValue first = request(it, ResumeKind::Next);
    JsValue second = request(it, ResumeKind::Next);
    ASSERT_TRUE(drain().has_value());
    EXPECT_EQ(promise_state(first), "fulfilled { value: 'f', done: false }");
    EXPECT_EQ(promise_state(second), "fulfilled { value: 'caught r', done: false }");
}

TEST_F(AsyncGenerators, AWrongReceiverRejectsWithoutThrowing) {
    JsValue promise = request(new_object(), ResumeKind::Next);
    // No drain is needed: the promise is already rejected when the request returns.
    EXPECT_EQ(promise_state(promise), "rejected TypeError: AsyncGenerator.prototype method called on incompatible receiver");
}

TEST_F(AsyncGenerators, ReturnOnACompletedGeneratorAwaitsItsValue) {
    JsValue it = generator("async function* g(){ }", FrameKind::AsyncGenerator);
    // Runs the empty body to its end first, so that both Return requests below meet a completed
    // generator.
    request(it, ResumeKind::Next);
    ASSERT_TRUE(drain().has_value());
    JsValue returned = request(it, ResumeKind::Return, settled_promise(true, JsValue::number(1)));
    // The value passed in is a promise that has already settled, but awaiting it still takes a
    // job, so the request cannot be fulfilled yet.
    EXPECT_EQ(promise_state(returned), "pending");
    // Made while the first Return is still waiting. Its rejected value must reject this request
    // alone and leave the earlier one to be fulfilled with 1; being unhandled, it is also the
    // error that drain() reports.
    JsValue refused = request(it, ResumeKind::Return, settled_promise(false, JsValue::string("no")));
    JsResult drained = drain();
    ASSERT_FALSE(drained.has_value());
    EXPECT_EQ(interp.render_uncaught(drained.error()), "Uncaught (in promise) no");
    EXPECT_EQ(promise_state(returned), "fulfilled { value: 1, done: true }");
    EXPECT_EQ(promise_state(refused), "rejected 'no'");
}

TEST_F(AsyncGenerators, AThrowingBodyRejectsTheHeadRequestAndCompletes) {
    // Two requests meet a body that throws. The first takes the error; the second must be neither
    // rejected with it nor left pending, and gets the plain answer of a completed generator.
    JsValue it = generator("async function* g(){ throw 'bad'; }", FrameKind::AsyncGenerator);
    JsValue first = request(it, ResumeKind::Next);
    JsValue second = request(it, ResumeKind::Next);
    JsResult drained = drain();
    ASSERT_FALSE(drained.has_value());
    EXPECT_EQ(interp.render_uncaught(drained.error()), "Uncaught (in promise) bad");
    EXPECT_EQ(promise_state(first), "rejected 'bad'");
    EXPECT_EQ(promise_state(second), "fulfilled { value: undefined, done: true }");
}

// --- Whole scripts ----------------------------------------------------------------

class GeneratorScripts : public testing::AsyncScriptRun, public ::testing::WithParamInterface<testing::CoreCase> {};

// The text is the script's final value or its uncaught error, and the console holds the logged
// lines. The source is added to each failure message because the cases share this one test body. A
// case that names no console lines expects none.
TEST_P(GeneratorScripts, Run) {
    const testing::CoreCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// In the first script the 7 is dropped and the 5 becomes `x`, so add(x, x) gives 10. In the last,
// the first next stops at `yield a` inside the loop head and the second sends in src(); with a = 1
// the body appends 10 + 1 and 20 + 1 to the string, which gives "1121".
const testing::CoreCase k_generator_scripts[] = {
    {"function* g(){ let x = yield 1; return add(x, x); } var it = g(); [it.next(7), it.next(5), it.next()]",
     "[ { value: 1, done: false }, { value: 10, done: true }, { value: undefined, done: true } ]"},
    {"function* g(){ it.next(); } var it = g(); it.next()", "Uncaught TypeError: Generator is already running"},
    {"function* inner(){ yield 1; yield 2; return 3; } function* outer(){ const r = yield* inner(); yield r; }"
     "var o = outer(); [o.next().value, o.next().value, o.next().value, o.next().done]",
     "[ 1, 2, 3, true ]"},
    {"function* g(){ yield this; } var o = { g: g }; o.g().next().value === o", "true"},
    {"var o = { *m(){ yield this.v; }, v: 'own' }; o.m().next().value", "own"},
    // The generator's "prototype" object is the prototype of its objects.
    {"function* g(){} g.prototype.tag = 'mine'; g().tag", "mine"},
    // Private names resolve against the method's own class wherever the
    // frame is started or resumed.
    {"class A { #x = 1; *g(){ yield this.#x; yield this.#x + 1; } } var it = new A().g(); [it.next().value, it.next().value]",
     "[ 1, 2 ]"},
    {"class A { #x = 'p'; async m(){ await 0; log(this.#x); } } new A().m(); 0", "0", {"p"}},
    {"class A { static #s = 's'; static *g(){ yield A.#s; } } class B { #s = 'other'; static run(){ return A.g().next().value; } } B.run()",
     "s"},
    // Parameters are bound at the call, before the first next.
    {"function* g(a = log('default')){ log('body'); } var it = g(); log('called'); it.next(); 0", "0",
     {"default", "called", "body"}},
    // A `let` or `const` head's names are in their dead zone while the
    // head's expression runs, as outside a generator.
    {"function* g(x){ try { for (const x of x) yield x; } catch (e) { yield e.message; } } g([1]).next().value",
     "Cannot access 'x' before initialization"},
    {"function* g(x){ for (var x in x) yield x; } g({ k: 1 }).next().value", "k"},
    // So is a head whose expression suspends, which runs rewritten.
    {"function* g(x){ try { for (const x of (yield x)) yield x; } catch (e) { yield e.message; } } g([1]).next().value",
     "Cannot access 'x' before initialization"},
    {"function* src(){ yield 10; yield 20; } function* g(a){ let s = ''; for (const x of (yield a)) s = s + (x + a); return s; }"
     "var it = g(1); it.next(); it.next(src()).value",
     "1121"},
};
// This table and the async one below feed the same test body; the prefix keeps their test names
// apart.
INSTANTIATE_TEST_SUITE_P(Scripts, GeneratorScripts, ::testing::ValuesIn(k_generator_scripts), testing::case_name);

// The text is the value the script had at its end, before its jobs ran: the first case reads
// "pending" although "after 1" is logged later. The case with 'early' awaits `p` in a second
// function so that its rejection counts as handled. In the last case `a` is 'pq', so `for of` logs
// each character with length 2 and `for in` logs the indices 0 and 1.
const testing::CoreCase k_async_scripts[] = {
    {"async function f(){ var x = await 1; log('after', x); return x + 1; } var p = f(); log('sync'); state(p)", "pending",
     {"sync", "after 1"}},
    {"async function* ag(){ yield 1; yield 2; }"
     "async function f(){ for await (const v of ag()) { log(v); } log('done'); } f(); log('sync');",
     "undefined", {"sync", "1", "2", "done"}},
    // Leaving the loop closes the iterator, and awaits its closing.
    {"async function* ag(){ try { yield 1; yield 2; } finally { log('closed'); } }"
     "async function f(){ for await (const v of ag()) { log(v); break; } log('after'); } f(); 0",
     "0", {"1", "closed", "after"}},
    {"function* g(){ yield 'a'; yield 'b'; }"
     "async function f(){ for await (const v of g()) { log(v); } } f(); 0",
     "0", {"a", "b"}},
    // yield* in an async generator delegates to a synchronous iterator.
    {"function* g(){ yield 1; yield 2; } async function* ag(){ yield* g(); yield 3; }"
     "async function f(){ for await (const v of ag()) { log(v); } } f(); 0",
     "0", {"1", "2", "3"}},
    {"async function f(){ try { await notAFunction(); } catch (e) { log('caught', e.name); } } f(); 0", "0",
     {"caught ReferenceError"}},
    // An error binding the parameters is the call's error.
    {"async function f(a = boom){ } f()", "Uncaught TypeError: boom"},
    {"async function f(){ throw 'early'; } var p = f(); (async function(){ try { await p; } catch (e) {} })(); state(p)",
     "rejected 'early'"},
    {"async function f(x){ try { for (let x in x) await 0; } catch (e) { log(e.message); } } f({ a: 1 }); 0", "0",
     {"Cannot access 'x' before initialization"}},
    {"async function f(x){ try { for (const x of await x) log(x); } catch (e) { log(e.message); } } f([1]); 0", "0",
     {"Cannot access 'x' before initialization"}},
    {"async function f(a){ for (const x of await a) log(x, a.length); for (var y in await a) log(y); } f('pq'); 0",
     "0", {"p 2", "q 2", "0", "1"}},
};
INSTANTIATE_TEST_SUITE_P(Async, GeneratorScripts, ::testing::ValuesIn(k_async_scripts), testing::case_name);

// --- In the full realm -------------------------------------------------------------

// yield* in an async generator drives an async iterator with the async
// protocol (each result awaited), and a synchronous one through the async
// wrapper (each value awaited, a rejected one closing it).
TEST(AsyncGeneratorsInTheRealm, YieldStarUsesTheAsyncProtocol) {
    // Nearly all scripts end in `0`, so the console lines carry the real expectation. With the
    // counter, `value: i` is read before `i++`: the calls give 0 and 1, then 2 with done: true,
    // which becomes `r`. The case comparing with `p` shows that a value from an async iterator
    // stays a promise, whereas the array's Promise.resolve('a') arrives as 'a'. With a rejected
    // synchronous value, "closed" must come before "caught no".
    const testing::ScriptCase cases[] = {
        {"async function* inner(){ yield 1 } async function* outer(){ yield* inner() }"
         "outer().next().then(r => console.log(JSON.stringify(r))); 0",
         "0", {"{\"value\":1,\"done\":false}"}},
        {"async function* inner(){ yield 1; yield 2; return 'r' } async function* outer(){ const r = yield* inner(); yield r }"
         "(async () => { for await (const v of outer()) console.log(v) })(); 0",
         "0", {"1", "2", "r"}},
        {"async function* inner(){ const a = yield 1; console.log('got', a) } async function* outer(){ yield* inner() }"
         "const it = outer(); it.next('x').then(r => { console.log(r.value); return it.next('y') })"
         ".then(r => console.log(r.done)); 0",
         "0", {"1", "got y", "true"}},
        {"async function* inner(){ try { yield 1; yield 2 } finally { console.log('inner closed') } }"
         "async function* outer(){ try { yield* inner() } finally { console.log('outer closed') } }"
         "const it = outer(); it.next().then(() => it.return(Promise.resolve(5))).then(r => console.log(r.value, r.done)); 0",
         "0", {"inner closed", "outer closed", "5 true"}},
        {"async function* inner(){ try { yield 1 } catch (e) { console.log('inner caught', e); yield 2 } }"
         "async function* outer(){ yield* inner() }"
         "const it = outer(); it.next().then(() => it.throw('boom')).then(r => console.log(r.value)); 0",
         "0", {"inner caught boom", "2"}},
        // An async iterator's result is awaited; its value is handed on as
        // it is.
        {"let i = 0; const it = { [Symbol.asyncIterator](){ return this },"
         " next(){ return Promise.resolve({ value: i, done: i++ >= 2 }) } };"
         "async function* outer(){ const r = yield* it; console.log('r', r) }"
         "(async () => { for await (const v of outer()) console.log(v) })(); 0",
         "0", {"0", "1", "r 2"}},
        {"const p = Promise.resolve(7); const it = { [Symbol.asyncIterator](){ return this },"
         " next(){ return Promise.resolve({ value: p, done: false }) } };"
         "async function* outer(){ yield* it } outer().next().then(r => console.log(r.value === p)); 0",
         "0", {"true"}},
        {"const it = { [Symbol.asyncIterator](){ return this }, next(){ return Promise.resolve({ value: 1, done: false }) },"
         " return(){ console.log('return'); return Promise.resolve({ done: true }) } };"
         "async function* outer(){ try { yield* it } catch (e) { console.log(e.message) } }"
         "const o = outer(); o.next().then(() => o.throw(0)).then(r => console.log(r.done)); 0",
         "0", {"return", "The iterator does not provide a 'throw' method", "true"}},
        {"const it = { [Symbol.asyncIterator](){ return this }, next(){ return Promise.reject('refused') } };"
         "async function* outer(){ try { yield* it } catch (e) { console.log('caught', e) } }"
         "outer().next().then(r => console.log(r.done)); 0",
         "0", {"caught refused", "true"}},
        // A synchronous iterable: its values are awaited.
        {"async function* outer(){ yield* [Promise.resolve('a'), 'b'] }"
         "(async () => { for await (const v of outer()) console.log(v) })(); 0",
         "0", {"a", "b"}},
        {"function* g(){ try { yield Promise.reject('no') } finally { console.log('closed') } }"
         "async function* outer(){ try { yield* g() } catch (e) { console.log('caught', e) } }"
         "outer().next().then(r => console.log(r.done)); 0",
         "0", {"closed", "caught no", "true"}},
        {"function* g(){ try { yield 1 } finally { console.log('closed') } }"
         "async function* outer(){ yield* g() }"
         "const o = outer(); o.next().then(() => o.return('r')).then(r => console.log(r.value, r.done)); 0",
         "0", {"closed", "r true"}},
    };
    testing::check_script_cases(cases);
}

// An async generator awaits the value it returns, from `return v` in its
// body and from return(v).
TEST(AsyncGeneratorsInTheRealm, ReturnAwaitsItsValue) {
    // The await belongs to the `return` statement, so a rejection is thrown inside the `try` and
    // its `catch` can still replace the result, as 'after' shows. The same holds for return(v) at
    // a suspended yield: the rejection 'no' is thrown there, the `catch` yields 2, and the request
    // ends with done: false. In the last case the promise sent in is stored in `v` and unwrapped
    // by `return v`.
    const testing::ScriptCase cases[] = {
        {"async function* g(){ return Promise.resolve(7) } g().next().then(r => console.log(r.value, r.done)); 0", "0",
         {"7 true"}},
        {"async function* g(){ try { return Promise.reject('r') } catch (e) { console.log('caught', e); return 'after' } }"
         "g().next().then(r => console.log(r.value)); 0",
         "0", {"caught r", "after"}},
        {"async function* g(){ try { return Promise.resolve(1) } finally { console.log('finally') } }"
         "g().next().then(r => console.log(r.value)); 0",
         "0", {"finally", "1"}},
        {"async function* g(){ yield 1 } const it = g(); it.next().then(() => it.return(Promise.resolve(9)))"
         ".then(r => console.log(r.value, r.done)); 0",
         "0", {"9 true"}},
        {"async function* g(){} g().return(Promise.resolve('v')).then(r => console.log(r.value)); 0", "0", {"v"}},
        {"async function* g(){ try { yield 1 } catch (e) { console.log('caught', e); yield 2 } }"
         "const it = g(); it.next().then(() => it.return(Promise.reject('no'))).then(r => console.log(r.value, r.done)); 0",
         "0", {"caught no", "2 false"}},
        {"async function* g(){} g().return(Promise.reject('x')).catch(e => console.log('rejected', e)); 0", "0",
         {"rejected x"}},
        {"async function* g(){ const v = yield 1; return v } const it = g();"
         "it.next().then(() => it.next(Promise.resolve('sent'))).then(r => console.log(typeof r.value)); 0",
         "0", {"string"}},
    };
    testing::check_script_cases(cases);
}

TEST(GeneratorsInTheRealm, Protocol) {
    // Repeats the basic protocol on the full realm with its real objects. JSON.stringify leaves
    // out properties that are undefined, so the final result reads {"done":true} with no value. In
    // the last case the receiver is a function: an object, but not a generator.
    const testing::ScriptCase cases[] = {
        {"function* g(){ let x = yield 1; return x*2 } var it=g();"
         "var r = [it.next(7),it.next(5),it.next()]; r[0].value + ':' + r[0].done + '|' + r[1].value + ':' + r[1].done"
         "+ '|' + r[2].value + ':' + r[2].done",
         "1:false|10:true|undefined:true"},
        {"function* g(){ let x = yield 1; return x*2 } var it=g();"
         "[JSON.stringify(it.next(7)),JSON.stringify(it.next(5)),JSON.stringify(it.next())].join('|')",
         "{\"value\":1,\"done\":false}|{\"value\":10,\"done\":true}|{\"done\":true}"},
        {"function* g(){ it.next() } var it = g(); it.next()", "Uncaught TypeError: Generator is already running"},
        {"var it = { [Symbol.iterator](){ return this; }, next(){ return { value: 1, done: false }; },"
         "return(){ console.log('return'); return {}; } };"
         "function* g(){ yield* it; } var o = g(); o.next(); o.throw(0)",
         "Uncaught TypeError: The iterator does not provide a 'throw' method", {"return"}},
        {"var next = (function*(){})().next; next.call(next)",
         "Uncaught TypeError: Generator.prototype method called on incompatible receiver"},
    };
    testing::check_script_cases(cases);
}

// A suspension inside a destructuring pattern is not taken apart for the
// stepper; evaluating it is refused at once with a catchable SyntaxError
// (it once sent the statement back to the rewrite for ever). The step limit
// here would end any such loop.
TEST(GeneratorsInTheRealm, SuspensionsInsidePatternsAreRefusedAtOnce) {
    // The text of an error that leaves the script uncaught. The scripts that catch the error and
    // log e.message expect the same words without the "Uncaught SyntaxError: " prefix.
    constexpr const char* k_yield = "Uncaught SyntaxError: 'yield' is only evaluable inside a generator";
    // The suspension is placed in a default, a computed key, a member target, a rest target and a
    // loop body. The right-hand sides are empty where a default is tested, because a default is
    // evaluated just for an undefined value. In the case with `[yield 2]` the second next sends
    // undefined, which is what makes the default run.
    const testing::ScriptCase cases[] = {
        {"function* g(){ let x; [x = yield 1] = []; } g().next()", k_yield, {}, testing::step_limit(10000)},
        {"function* g(){ let x; ({ a: x = yield 1 } = {}); } g().next()", k_yield, {}, testing::step_limit(10000)},
        {"function* g(){ let x; ({ [yield 'k']: x } = {}); } g().next()", k_yield, {}, testing::step_limit(10000)},
        {"function* g(){ const o = {}; [o[yield 'k']] = [1]; } g().next()", k_yield, {}, testing::step_limit(10000)},
        {"function* g(){ const o = {}; [...o[yield 'k']] = [1]; } g().next()", k_yield, {}, testing::step_limit(10000)},
        {"function* g(){ let x; for (;;) [x = yield 1] = []; } g().next()", k_yield, {}, testing::step_limit(10000)},
        // The value is taken apart first; the pattern is refused when it runs.
        {"function* g(){ let x; [x = yield 1] = [yield 2]; } const it = g(); [it.next().value, it.next().value]",
         k_yield, {}, testing::step_limit(10000)},
        {"function* g(){ let x; try { [x = yield 1] = [] } catch (e) { yield e.name } } g().next().value",
         "SyntaxError", {}, testing::step_limit(10000)},
        {"async function f(){ let x; [x = await 1] = []; } void f().catch(e => console.log(e.message))", "undefined",
         {"'await' is only evaluable inside an async function"}, testing::step_limit(10000)},
        {"async function* g(){ let x; [x = yield 1] = []; } void g().next().catch(e => console.log(e.message))",
         "undefined", {"'yield' is only evaluable inside a generator"}, testing::step_limit(10000)},
    };
    testing::check_script_cases(cases);
}

// A loop, spread or pattern over a generator whose `next` is the realm's
// own resumes it without making the result objects, yet charges the steps
// and counts the objects the protocol would: the same totals as when each
// generator's `next` is a bound copy (which makes them), and a step limit
// anywhere stops the run with the same output.
TEST(GeneratorsInTheRealm, StepsInPlaceChargeWhatTheProtocolCharges) {
    // Seven generators shared by the scripts: `b` maps over `inner` and gives 0, 10, 20, while `c`
    // returns a value and `d` throws after its first yield. Both setups contain this text, so the
    // differences between the runs come from what the protocol setup adds.
    const std::string common =
        "function* range(n) { for (let i = 0; i < n; i++) yield i }"
        " function* map(it, f) { for (const x of it) yield f(x) }"
        " function* ret() { yield 1; return 'r' }"
        " function* thrower() { yield 1; throw new Error('t') }"
        " var inner = range(3), a = range(4), b = map(inner, x => x * 10), c = ret(), d = thrower(),"
        " e = range(6), f = range(5);";
    const std::string in_place_setup = common;
    // The bound function behaves like the original but is a different object, which is enough to
    // force the full protocol. `inner` has to be in the list too, since it is stepped by the loop
    // inside `b`. Generators that a script creates for itself keep the realm's own `next` in both
    // runs.
    const std::string protocol_setup =
        common + " const next = Object.getPrototypeOf(function* () {}).prototype.next;"
                 " for (const g of [inner, a, b, c, d, e, f]) g.next = next.bind(g);";
    // The scripts cover early exits as well as full runs. `[p, q] = b` takes 0 and 10 and then
    // closes `b`, so the later loop and spread find nothing. In the last script the loop adds 0, 1
    // and 2, breaks at 3 and closes `e`, so the result is [3].
    const char* const scripts[] = {
        "for (const x of a) console.log(x); [...e]",
        "const [p, q] = b; console.log(p, q); for (const x of b) console.log('rest', x); [...b].length",
        "for (const x of c) console.log(x); const r = [...c]; console.log(r.length); c.next()",
        "try { for (const x of d) console.log(x) } catch (err) { console.log(err.message) } [...d]",
        "function* outer() { yield* f; yield 'end' } for (const x of outer()) console.log(x)",
        // yield* forwards what next() sends, and takes the inner return value.
        "function* outer() { const r = yield* c; console.log('r', r); yield* d }"
        " const o = outer(); console.log(o.next('s').value, o.next('t').value);"
        " try { o.next(); o.next() } catch (err) { console.log(err.message) } [...o]",
        "function* walk(t) { if (t) { yield* walk(t.l); yield t.v; yield* walk(t.r) } }"
        " const tree = { v: 2, l: { v: 1 }, r: { v: 4, l: { v: 3 } } };"
        " function* over(g) { yield* g } [...over(walk(tree))].join() + [...over(e)].join()",
        "console.log(Array.from(e, x => x + 1).join()); const s = new Set(a); s.size",
        "let n = 0; for (const x of e) { if (x > 2) break; n += x } [n, ...e]",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        testing::expect_same_cost(in_place_setup, protocol_setup, script);
    }
    // The results of the six values and the end were counted, not stored.
    for (const char* script : {"[...e].length", "function* over(g) { yield* g } [...over(e)].length"}) {
        SCOPED_TRACE(script);
        const testing::RunCost in_place = testing::run_after(in_place_setup, script);
        const testing::RunCost protocol = testing::run_after(protocol_setup, script);
        EXPECT_EQ(in_place.outcome.text, "6");
        // `e` gives six values and then its end, which makes seven results. With the bound `next`
        // each is a real object; stepped in place, none is stored. In the second script over(e)
        // uses the realm's own `next` in both runs, so the steps of `e` alone account for the
        // difference and it stays at seven.
        EXPECT_EQ(in_place.stored + 7, protocol.stored);
    }
}

}  // namespace
}  // namespace js
