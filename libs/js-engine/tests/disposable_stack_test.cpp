// DisposableStack and AsyncDisposableStack in the full realm: disposal
// order and error chains, the disposed state, move, receivers, and
// disposeAsync awaiting each result in turn.

#include "builtins/disposable_stack.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Covers the synchronous stack: the order of disposal, how several errors are joined, what a
// disposed stack still accepts, and the checks on arguments and receivers.
TEST(DisposableStacks, DisposeInReverseOrder) {
    // In the error row e1 was registered last, so it is thrown first; when e2 follows, it becomes
    // the error and e1 the suppressed one. In the move row the old stack is disposed at once and
    // its own dispose() runs nothing, so 'moved' is logged a single time, by the new stack. In the
    // last row the callback tries to add to the stack that is being disposed: it is already marked
    // disposed by then, and the ReferenceError comes out unwrapped because no other error joins
    // it. A second dispose() is not an error and gives undefined.
    const ScriptCase cases[] = {
        {"var s = new DisposableStack(); s.defer(() => console.log('a')); s.adopt('v', v => console.log('b', v));"
         "s.use({ [Symbol.dispose]() { console.log('c'); } }); s.dispose(); s.disposed",
         "true", {"c", "b v", "a"}},
        // e2 registered first, so it is disposed last and is the outer error.
        {"var s = new DisposableStack(); s.defer(() => { throw 'e2'; }); s.defer(() => { throw 'e1'; });"
         "try { s.dispose(); } catch (e) { console.log(e.name, e.error, e.suppressed); } s.dispose()",
         "undefined", {"SuppressedError e2 e1"}},
        {"var s = new DisposableStack(); s.dispose(); s.use(null)", "Uncaught ReferenceError: DisposableStack is disposed"},
        {"var s = new DisposableStack(); s.use(null); s.use(undefined); s.dispose(); 'ok'", "ok"},
        {"new DisposableStack().use(1)", "Uncaught TypeError: a disposable resource must be an object"},
        {"new DisposableStack().use({})", "Uncaught TypeError: value is not disposable: no [Symbol.dispose] method"},
        {"new DisposableStack().use({ [Symbol.dispose]: 1 })", "Uncaught TypeError: RegExp protocol property is not callable"},
        {"new DisposableStack().defer(1)", "Uncaught TypeError: onDispose is not a function"},
        {"var s = new DisposableStack(); s.defer(() => console.log('moved')); var t = s.move(); s.dispose();"
         "console.log(s.disposed, t.disposed); t.dispose(); 0",
         "0", {"true false", "moved"}},
        {"DisposableStack()", "Uncaught TypeError: Constructor DisposableStack requires 'new'"},
        {"DisposableStack.prototype.dispose.call(new AsyncDisposableStack())",
         "Uncaught TypeError: receiver is not a DisposableStack"},
        {"DisposableStack.prototype[Symbol.dispose] === DisposableStack.prototype.dispose", "true"},
        {"[Object.getOwnPropertyNames(DisposableStack).join(), Object.getOwnPropertyNames(AsyncDisposableStack).join(),"
         " Object.getOwnPropertyDescriptor(DisposableStack, 'prototype').configurable,"
         " AsyncDisposableStack.prototype[Symbol.asyncDispose] === AsyncDisposableStack.prototype.disposeAsync]",
         "[ 'length,name,prototype', 'length,name,prototype', false, true ]"},
        // The symbol-keyed property keeps the function it was made with.
        {"var d = DisposableStack.prototype.dispose; DisposableStack.prototype.dispose = function () {};"
         "DisposableStack.prototype[Symbol.dispose] === d",
         "true"},
        // move answers a stack of the intrinsic prototype, whatever the global says.
        {"var s = new DisposableStack(); var p = DisposableStack.prototype; DisposableStack = null;"
         "Object.getPrototypeOf(s.move()) === p",
         "true"},
        {"var s = new DisposableStack(); s.defer(() => s.defer(() => 1)); try { s.dispose(); } catch (e) { e.message }",
         "DisposableStack is disposed"},
    };
    check_script_cases(cases);
}

// Covers the asynchronous stack, where the order of the console lines shows when each disposer
// starts and when it has finished.
TEST(DisposableStacks, DisposeAsyncAwaitsEachResult) {
    // The first row traces the waiting: b starts inside the disposeAsync call, before 'sync' is
    // logged, and stops at its await. Its 'b done' comes next, and a starts after that, so
    // disposers do not overlap. A wrong receiver rejects the returned promise instead of throwing,
    // which is why the script still reaches its final 0, while defer and use report their errors
    // by throwing at once. A resource that has just Symbol.dispose is accepted and disposed
    // through it.
    const ScriptCase cases[] = {
        {"var s = new AsyncDisposableStack();"
         "s.defer(async () => { console.log('a'); }); s.defer(async () => { console.log('b'); await null; console.log('b done'); });"
         "s.disposeAsync().then(() => console.log('all')); console.log('sync')",
         "undefined", {"b", "sync", "b done", "a", "all"}},
        {"AsyncDisposableStack.prototype.disposeAsync.call({}).catch(e => console.log(e.message)); 0", "0",
         {"receiver is not a AsyncDisposableStack"}},
        {"var s = new AsyncDisposableStack(); s.disposeAsync(); s.disposeAsync().then(v => console.log('second', v)); 0",
         "0", {"second undefined"}},
        {"var s = new AsyncDisposableStack(); s.defer(() => Promise.reject('e2')); s.defer(() => Promise.reject('e1'));"
         "s.disposeAsync().catch(e => console.log(e.name, e.error, e.suppressed)); 0",
         "0", {"SuppressedError e2 e1"}},
        {"var s = new AsyncDisposableStack(); s.use({ [Symbol.dispose]() { console.log('sync dispose'); } });"
         "s.disposeAsync().then(() => console.log('done')); 0",
         "0", {"sync dispose", "done"}},
        {"new AsyncDisposableStack().defer(1)", "Uncaught TypeError: onDisposeAsync is not a function"},
        {"var s = new AsyncDisposableStack(); s.disposeAsync(); s.use(null)",
         "Uncaught ReferenceError: AsyncDisposableStack is disposed"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
