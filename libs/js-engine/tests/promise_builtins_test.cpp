// Promise, its statics and combinators and %Promise.prototype%, in the full
// realm: reactions after the script in order, the receivers and their
// texts, finally and try, and the combinators over iterables.

#include "builtins/promise_builtins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;
using testing::step_limit;

// Defines list(...xs), a generator whose objects are iterable in any
// realm, before the source that follows it.
#define VARN_TEST_LIST                                                                \
    "function* list(...xs){ for (let i = 0; i < xs.length; i++) yield xs[i]; }"         \
    "list.prototype[Symbol.iterator] = function(){ return this; };"

// The script runs to its end before any reaction does, so in the opening row 's' prints ahead of
// 'a' and 'b', which follow in the order they were registered. The unhandled Promise.reject(2)
// supplies that row's text, yet both reactions still print. A promise settles once: after res(1),
// the calls rej(2) and res(3) change nothing, and neither does a later throw in the executor.
TEST(PromiseReactions, RunAfterTheScriptInOrder) {
    // A row holds the source, the expected text, the console lines and, for an endless loop, a
    // step limit. Many sources end in a bare 0 so that the script's value is 0 and not the promise
    // left by the last expression. The while(true) row has its loop inside a reaction, so the
    // limit of 10000 steps must hold for jobs as well as for the script.
    const ScriptCase cases[] = {
        {"var p=Promise.resolve(1); p.then(()=>console.log('a')); p.then(()=>console.log('b')); Promise.reject(2);"
         "console.log('s')",
         "Uncaught (in promise) 2", {"s", "a", "b"}},
        {"new Promise((res,rej)=>{res(1);rej(2);res(3)}).then(v=>console.log(v)); 0", "0", {"1"}},
        {"Promise.resolve(1).then(v=>console.log('a'+v)); queueMicrotask(()=>console.log('m')); console.log('s')",
         "undefined", {"s", "a1", "m"}},
        {"Promise.resolve().then(()=>{while(true){}})", testing::k_step_limit_text, {}, step_limit(10000)},
        {"var r; var p = new Promise(res => { r = res; }); r(p); p.then(null, e => console.log(e.name + ': ' + e.message)); 0",
         "0", {"TypeError: Chaining cycle: a promise cannot be resolved with itself"}},
        // A thenable is adopted in a job of its own, after the script.
        {"var t = { then(res){ console.log('then'); res(5); } }; Promise.resolve(t).then(v => console.log(v)); console.log('s')",
         "undefined", {"s", "then", "5"}},
        // A function is a plain value, callable "then" or not.
        {"function f(){} f.then = r => r(1); Promise.resolve(f).then(v => console.log(v === f)); 0", "0", {"true"}},
        {"Promise.resolve(1).then(() => { throw new TypeError('x'); }).catch(e => console.log(e instanceof TypeError, e.message)); 0",
         "0", {"true x"}},
        {"Promise.resolve(3).then(1, 2).then(v => console.log(v)); 0", "0", {"3"}},
        {"var p = new Promise(() => { throw 'x'; }); p.catch(e => console.log('caught', e)); 0", "0", {"caught x"}},
        {"new Promise(res => { res(1); throw 'ignored'; }).then(v => console.log(v)); 0", "0", {"1"}},
        {"async function f(){ var x = await 1; console.log('after', x); return x+1 } f().then(v=>console.log('v', v));"
         "console.log('sync')",
         "undefined", {"sync", "after 1", "v 2"}},
    };
    check_script_cases(cases);
}

// A finally callback sees no value and normally leaves the outcome alone: 7 stays fulfilled with 7
// and 8 stays rejected with 8. Only a throw replaces it, as 'late' does, and a non-callable
// argument such as 5 lets the value pass straight through. Promise.try turns a throw from its
// callback into a rejection, but a callback that cannot be called is thrown at the caller.
TEST(PromiseStatics, FinallyTryAndWithResolvers) {
    // Promise.resolve(p) hands back p itself only when p.constructor is the receiver. An instance
    // of the subclass P has P there, so the base Promise.resolve wraps it and the comparison is
    // false. The last row calls next() three times without waiting; the generator queues the
    // requests, and the line prints once the third result has arrived.
    const ScriptCase cases[] = {
        {"Promise.resolve(7).finally(() => console.log('f')).then(v => console.log(v)); 0", "0", {"f", "7"}},
        {"Promise.reject(8).finally(() => console.log('f')).catch(v => console.log('c', v)); 0", "0", {"f", "c 8"}},
        {"Promise.resolve(1).finally(() => { throw 'late'; }).catch(v => console.log(v)); 0", "0", {"late"}},
        {"Promise.resolve(1).finally(5).then(v => console.log(v)); 0", "0", {"1"}},
        {"Promise.try((a, b) => console.log(a, b), 1, 2); 0", "0", {"1 2"}},
        {"Promise.try(() => { throw 'x'; }).catch(e => console.log('caught', e)); 0", "0", {"caught x"}},
        {"Promise.try(5)", "Uncaught TypeError: Promise.try requires a callable"},
        {"var w = Promise.withResolvers(); w.promise.then(v => console.log(v)); w.resolve('r'); w.reject('ignored'); 0",
         "0", {"r"}},
        {"var p = Promise.resolve(1); Promise.resolve(p) === p", "true"},
        {"class P extends Promise {} var p = P.resolve(1); [p instanceof P, Promise.resolve(p) === p].join()", "true,false"},
        {"Promise[Symbol.species] === Promise", "true"},
        {"[Promise.length, Promise.name].join()", "1,Promise"},
        {"Object.getOwnPropertyNames(Promise).join()",
         "length,name,prototype,resolve,reject,withResolvers,all,allSettled,any,race,try"},
        {"var d = Object.getOwnPropertyDescriptor(Promise, 'prototype'); [d.writable, d.enumerable, d.configurable].join()",
         "false,false,false"},
        {"var t = Object.getOwnPropertyDescriptor(Promise.prototype, Symbol.toStringTag);"
         "[Object.prototype.toString.call(Promise.resolve()), t.writable, t.enumerable, t.configurable].join()",
         "[object Promise],false,false,true"},
        {"async function* ag(){ yield 1; yield 2; } var a = ag(); var out = [];"
         "for (let i = 0; i < 3; i++) a.next().then(r => { out.push(r.value + ':' + r.done); if (out.length === 3) console.log(out.join()); }); 0",
         "0", {"1:false,2:false,undefined:true"}},
    };
    check_script_cases(cases);
}

// These errors are thrown during the call, so their texts start with "Uncaught TypeError" and not
// with the "(in promise)" form of an unhandled rejection. The messages are matched word for word,
// and one may be shared: Promise.reject on the receiver 1 reports the same combinator text as
// Promise.all does.
TEST(PromiseStatics, RefuseTheirReceiversAndArguments) {
    // The rows with function C walk through the executor that the builtin passes to a foreign
    // constructor. If C never calls it, there is no resolve function; if C passes one function,
    // reject is the one missing; if C calls it twice with functions, the second call is refused.
    // In the last row then() reads p.constructor to choose the result's class, and 5 is not an
    // object.
    const ScriptCase cases[] = {
        {"Promise()", "Uncaught TypeError: Constructor Promise requires 'new'"},
        {"new Promise(42)", "Uncaught TypeError: Promise executor is not a function"},
        {"new Promise()", "Uncaught TypeError: Promise executor is not a function"},
        {"Promise.resolve.call(1)", "Uncaught TypeError: Promise.resolve called on a non-object"},
        {"Promise.reject.call(1)", "Uncaught TypeError: Promise combinator requires a constructor receiver"},
        {"Promise.try.call(1, () => 1)", "Uncaught TypeError: Promise.try called on a non-object"},
        {"Promise.prototype.then.call(Promise)", "Uncaught TypeError: Promise.prototype method called on a non-Promise"},
        {"Promise.prototype.finally.call(1)", "Uncaught TypeError: Promise.prototype.finally called on a non-object"},
        {"Promise.all.call(1, [])", "Uncaught TypeError: Promise combinator requires a constructor receiver"},
        {"function C(e){ } Promise.reject.call(C)", "Uncaught TypeError: Promise resolve function is not callable"},
        {"function C(e){ e(() => {}); } Promise.reject.call(C)",
         "Uncaught TypeError: Promise reject function is not callable"},
        {"function C(e){ e(() => {}, () => {}); e(() => {}, () => {}); } Promise.reject.call(C)",
         "Uncaught TypeError: Promise resolve function already set"},
        {"var p = Promise.resolve(1); p.constructor = 5; p.then(() => 1)",
         "Uncaught TypeError: constructor property is not an object"},
    };
    check_script_cases(cases);
}

// Results keep the order of the input. Once a combinator has a promise to return, a bad argument
// rejects that promise instead of throwing: Promise.all(5) reaches catch with a TypeError, and a
// C.resolve that is not callable reaches the reject function C supplied. An empty race never
// settles, so its row lists no console lines.
TEST(PromiseCombinators, SettleOverIterables) {
    // In the array row allSettled is called first but prints last. Promise.any([]) is already
    // rejected when it returns, so its handler waits behind just the two element reactions of
    // allSettled, whose own handler is queued after those have run. In the endless row 'caught' is
    // not expected: the step limit ends the run without passing through the script's catch.
    const ScriptCase cases[] = {
        {VARN_TEST_LIST "Promise.allSettled(list(Promise.resolve(1),Promise.reject(2))).then(r => console.log(r)); 0", "0",
         {"[ { status: 'fulfilled', value: 1 }, { status: 'rejected', reason: 2 } ]"}},
        {VARN_TEST_LIST "Promise.all(list(1, Promise.resolve(2), 3)).then(r => console.log(r)); 0", "0", {"[ 1, 2, 3 ]"}},
        {VARN_TEST_LIST "Promise.all(list()).then(r => console.log(r)); 0", "0", {"[]"}},
        {VARN_TEST_LIST "Promise.all(list(1, Promise.reject('no'), 3)).catch(e => console.log('rejected', e)); 0", "0",
         {"rejected no"}},
        {VARN_TEST_LIST "Promise.any(list()).catch(e => console.log(e.name, e.errors, Object.hasOwn(e, 'message'))); 0", "0",
         {"AggregateError [] false"}},
        {VARN_TEST_LIST "Promise.allSettled(list(Promise.resolve(1),Promise.reject(2))).then(r => console.log(JSON.stringify(r))); 0",
         "0", {"[{\"status\":\"fulfilled\",\"value\":1},{\"status\":\"rejected\",\"reason\":2}]"}},
        {VARN_TEST_LIST "Promise.any(list(Promise.reject(1), Promise.reject(2))).catch(e => console.log(e.errors)); 0", "0",
         {"[ 1, 2 ]"}},
        {VARN_TEST_LIST "Promise.any(list(Promise.reject(1), 2)).then(v => console.log(v)); 0", "0", {"2"}},
        {VARN_TEST_LIST "Promise.race(list()).then(() => console.log('settled'), () => console.log('settled')); 0", "0"},
        {VARN_TEST_LIST "Promise.race(list(new Promise(() => {}), Promise.resolve('fast'))).then(v => console.log(v)); 0", "0",
         {"fast"}},
        {"Promise.all(5).catch(e => console.log(e.name)); 0", "0", {"TypeError"}},
        // Arrays take the same road as any other iterable.
        {"Promise.allSettled([Promise.resolve(1), Promise.reject(2)]).then(r => console.log(JSON.stringify(r)));"
         "Promise.any([]).catch(e => console.log(e.name, e.errors, Object.hasOwn(e, 'message')));"
         "Promise.race([]).then(() => console.log('settled'), () => console.log('settled')); 0",
         "0", {"AggregateError [] false", "[{\"status\":\"fulfilled\",\"value\":1},{\"status\":\"rejected\",\"reason\":2}]"}},
        {VARN_TEST_LIST "function C(e){ e(() => {}, r => console.log(r.message)); } C.resolve = 5; Promise.all.call(C, list()); 0",
         "0", {"Promise.resolve is not callable"}},
        // An endless iterable ends the run at the step limit.
        {"function* forever(){ while (true) yield 1; } forever.prototype[Symbol.iterator] = function(){ return this; };"
         "try { Promise.all(forever()); } catch (e) { console.log('caught'); }",
         testing::k_step_limit_text, {}, step_limit(200000)},
    };
    check_script_cases(cases);
}

TEST(PromiseIntrinsics, TheConstructorsOwnKeys) {
    Interpreter interp(RealmSetup::Full);
    // Both dereferences are unchecked, so the test relies on the full realm having filled in the
    // Promise intrinsic and its function object.
    ObjId constructor = *interp.function_object(*interp.intrinsics.promise_constructor);
    std::vector<std::string> keys;
    for (const JsString& key : interp.objects.own_string_keys(constructor)) keys.push_back(key.str());
    // The comparison is sensitive to order. A new static must be added here and in the
    // getOwnPropertyNames row above, at the position where it is defined. The extra parentheses
    // keep the commas of the braced list from splitting the macro's arguments.
    EXPECT_EQ(keys, (std::vector<std::string>{"length", "name", "prototype", "resolve", "reject", "withResolvers",
                                              "all", "allSettled", "any", "race", "try"}));
    std::vector<std::string> prototype_keys;
    // The prototype is used as an object id directly, without the function_object step the
    // constructor needs.
    for (const JsString& key : interp.objects.own_string_keys(*interp.intrinsics.promise_prototype))
        prototype_keys.push_back(key.str());
    // Symbol.toStringTag is also an own property of the prototype but is missing here, because
    // only string keys are collected.
    EXPECT_EQ(prototype_keys, (std::vector<std::string>{"then", "catch", "finally", "constructor"}));
}

#undef VARN_TEST_LIST

}  // namespace
}  // namespace js
