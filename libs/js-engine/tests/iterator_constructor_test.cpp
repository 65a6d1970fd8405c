// The Iterator constructor, Iterator.from and its wrappers, the layout and
// accessors of Iterator.prototype, disposal, and the iterator prototypes of
// the realm.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// The plain call and `new Iterator()` are refused with one message, while `new C()` passes because
// new.target is then the subclass. The subclass `next` here never reports done, so `take(2)` is
// what ends that row, after 1 and 1.
TEST(IteratorConstructorScripts, ConstructionIsForSubclassesOnly) {
    // The columns are the script and its expected result text, with console lines and limits as
    // optional extras. A thrown value is expected as "Uncaught " plus its text.
    const ScriptCase cases[] = {
        {"new Iterator()", "Uncaught TypeError: Abstract class Iterator not directly constructable"},
        {"Iterator()", "Uncaught TypeError: Abstract class Iterator not directly constructable"},
        {"class C extends Iterator {} const c = new C(); [Object.getPrototypeOf(c) === C.prototype, c instanceof Iterator]",
         "[ true, true ]"},
        // A subclass that defines no `next` inherits the shared one, which
        // refuses it.
        {"class C extends Iterator {} new C().next()",
         "Uncaught TypeError: Iterator.prototype.next called on incompatible receiver"},
        {"class C extends Iterator { next() { return { value: 1, done: false }; } } new C().take(2).toArray()",
         "[ 1, 1 ]"},
        {"[Iterator.length, Iterator.name]", "[ 0, 'Iterator' ]"},
    };
    check_script_cases(cases);
}

// Iterator.from first obtains an iterator: the result of @@iterator if there is one, otherwise the
// object itself. It then asks whether Iterator.prototype is on that iterator's prototype chain. If
// so the iterator comes back unchanged, and if not it gets a wrapper that forwards `next` and
// `return`. A wrapper inherits Iterator.prototype through its own prototype, which is why wrapping
// one again returns the same object.
TEST(IteratorConstructorScripts, FromWrapsOnlyWhatDoesNotInheritIteratorPrototype) {
    // The counter row shows that `return` does not finish a wrapper: `next` gives 1, `return`
    // gives 'r', and `next` still reaches the inner method and gives 2. Without an inner `return`
    // the wrapper answers with a done result instead. In the proxy row the property lookup goes to
    // the plain target and finds no @@iterator, so the proxy is its own iterator, and only the
    // getPrototypeOf trap makes it count as inheriting.
    const ScriptCase cases[] = {
        {"const i = [1].values(); Iterator.from(i) === i", "true"},
        {"const s = Iterator.from('ab'); [Object.prototype.toString.call(s), ...s]",
         "[ '[object String Iterator]', 'a', 'b' ]"},
        // An object without @@iterator is its own iterator, and is wrapped.
        {"const w = Iterator.from({ next() { return { value: 1, done: false }; } });"
         "[Object.getPrototypeOf(Object.getPrototypeOf(w)) === Iterator.prototype, Iterator.from(w) === w,"
         " w.next().value, w.take(2).toArray()]",
         "[ true, true, 1, [ 1, 1 ] ]"},
        // The wrapped `next` is the one read by Iterator.from.
        {"const it = { next() { return { value: 'first', done: false }; } }; const w = Iterator.from(it);"
         "it.next = () => ({ value: 'second', done: false }); w.next().value",
         "first"},
        // Results pass through unchecked; the wrapper keeps no state.
        {"Iterator.from({ next() { return 42; } }).next()", "42"},
        {"Iterator.from({ next() {} }).return()", "{ value: undefined, done: true }"},
        {"Iterator.from({ next() {}, return() { return 7; } }).return()", "7"},
        {"let n = 0; const w = Iterator.from({ next() { return ++n; }, return() { return 'r'; } });"
         "[w.next(), w.return(), w.next()]",
         "[ 1, 'r', 2 ]"},
        // A proxy's prototype chain is walked through its trap.
        {"const p = new Proxy({ next() { return 3; } }, { getPrototypeOf() { return Iterator.prototype; } });"
         "Iterator.from(p) === p",
         "true"},
        {"Object.prototype.toString.call(Iterator.from({ next() {} }))", "[object Iterator]"},
    };
    check_script_cases(cases);
}

// Faults show up at different moments. @@iterator is called inside Iterator.from, so a bad method,
// a bad result or a throwing getter fails there. `next` is read but not checked at that point: `{
// next: 1 }` is wrapped without complaint and fails on the first step. `return` is looked up when
// the wrapper's own `return` runs.
TEST(IteratorConstructorScripts, FromAndWrapperErrors) {
    // Strings are the one primitive accepted in these tests, as the 'ab' row above shows; 5 and
    // undefined are refused. The wrapper methods demand a real wrapper as receiver, so an array
    // iterator is turned away even though it inherits Iterator.prototype.
    const ScriptCase cases[] = {
        {"Iterator.from(5)", "Uncaught TypeError: value is not an object"},
        {"Iterator.from()", "Uncaught TypeError: value is not an object"},
        {"Iterator.from({ [Symbol.iterator]: 1 })", "Uncaught TypeError: Symbol.iterator is not callable"},
        {"Iterator.from({ [Symbol.iterator]() { return 1; } })",
         "Uncaught TypeError: Symbol.iterator result is not an object"},
        {"Iterator.from({ next: 1 }).next()", "Uncaught TypeError: iterator next method is not callable"},
        {"Iterator.from({ next() {} }).next.call({})", "Uncaught TypeError: receiver is not an Iterator wrapper"},
        {"Iterator.from({ next() {} }).return.call([].values())",
         "Uncaught TypeError: receiver is not an Iterator wrapper"},
        {"Iterator.from({ next() {}, return: 5 }).return()", "Uncaught TypeError: iterator.return is not a function"},
        {"Iterator.from({ get [Symbol.iterator]() { throw 'getter'; } })", "Uncaught getter"},
    };
    check_script_cases(cases);
}

// Neither object has @@iterator, so the lookup passes from the proxy to its target, then to the
// target's prototype, which is the proxy again. setPrototypeOf permits this loop because its cycle
// check stops at a proxy. The lookup must therefore end in a RangeError rather than exhaust the
// native stack. The empty console list in the row is there to reach the last column, a step limit
// of 10000.
TEST(IteratorConstructorScripts, FromOverAProxyCycleEndsAtTheDepthLimit) {
    // A proxy whose target's prototype is the proxy: reading its @@iterator
    // goes round the cycle, a call level deeper each time.
    const ScriptCase cases[] = {
        {"const t = { next: 1 }; const p = new Proxy(t, { getPrototypeOf: Reflect.getPrototypeOf });"
         "Object.setPrototypeOf(t, p); Iterator.from(p)",
         "Uncaught RangeError: Maximum call stack size exceeded", {}, testing::step_limit(10000)},
    };
    check_script_cases(cases);
}

// Own property names are listed in creation order, so these rows pin the order in which the realm
// installs the properties as well as their presence. A new method on Iterator or
// Iterator.prototype has to be added to the expected list at the place where it is installed.
// Symbol keys are listed separately, after a conversion to strings.
TEST(IteratorConstructorScripts, PrototypeLayout) {
    // `constructor` and Symbol.toStringTag are accessor pairs, hence the names with "get" and
    // "set" and the lengths 0 and 1. Array.prototype[Symbol.iterator] reports the name "values"
    // because it is the same function as `values`. The wrapper prototype owns no symbols, so its
    // objects take the tag "Iterator" from Iterator.prototype, whereas map, concat and zip objects
    // share the tag "Iterator Helper". The last row finds copyWithin and reads the three names
    // that follow it.
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(Iterator.prototype)",
         "[ 'next', 'constructor', 'map', 'filter', 'take', 'drop', 'flatMap', 'reduce', 'toArray', 'forEach', "
         "'some', 'every', 'find' ]"},
        {"Object.getOwnPropertySymbols(Iterator.prototype).values().map(String).toArray()",
         "[ 'Symbol(Symbol.iterator)', 'Symbol(Symbol.dispose)', 'Symbol(Symbol.toStringTag)' ]"},
        {"Object.getOwnPropertyNames(Iterator)",
         "[ 'length', 'name', 'prototype', 'from', 'concat', 'zip', 'zipKeyed' ]"},
        {"const d = Object.getOwnPropertyDescriptor(Iterator, 'prototype'); [d.writable, d.enumerable, d.configurable]",
         "[ false, false, false ]"},
        {"[Iterator.prototype.constructor === Iterator, [].values().constructor === Iterator,"
         " Iterator.prototype[Symbol.toStringTag], ''[Symbol.iterator]().map(x => x)[Symbol.toStringTag]]",
         "[ true, true, 'Iterator', 'Iterator Helper' ]"},
        {"const d = Object.getOwnPropertyDescriptor(Iterator.prototype, 'constructor');"
         "[d.get.name, d.get.length, d.set.name, d.set.length, d.enumerable, d.configurable]",
         "[ 'get constructor', 0, 'set constructor', 1, false, true ]"},
        {"const d = Object.getOwnPropertyDescriptor(Iterator.prototype, Symbol.toStringTag); [d.get.name, d.set.name]",
         "[ 'get [Symbol.toStringTag]', 'set [Symbol.toStringTag]' ]"},
        {"[Iterator.prototype.next, Iterator.prototype[Symbol.iterator], Array.prototype[Symbol.iterator],"
         " String.prototype[Symbol.iterator]]"
         ".map(f => Object.getOwnPropertyNames(f).join() + ' ' + f.name + ' ' + f.length)",
         "[ 'length,name next 0', 'length,name [Symbol.iterator] 0', 'length,name values 0', "
         "'length,name [Symbol.iterator] 0' ]"},
        {"const it = [].values(); it[Symbol.iterator]() === it", "true"},
        {"[Iterator.prototype[Symbol.dispose].name, Iterator.prototype[Symbol.dispose].length]",
         "[ '[Symbol.dispose]', 0 ]"},
        // Each iterator prototype has its own `next`, named and measured.
        {"const n = p => Object.getPrototypeOf(p).next; const a = n([].values()), s = n(''[Symbol.iterator]());"
         "[a === s, a === Iterator.prototype.next, a.name, a.length]",
         "[ false, false, 'next', 0 ]"},
        {"const h = Object.getPrototypeOf([].values().map(x => x)); Object.getOwnPropertyNames(h)", "[ 'next', 'return' ]"},
        {"const w = Object.getPrototypeOf(Iterator.from({ next() {} }));"
         "[Object.getOwnPropertyNames(w), Object.getOwnPropertySymbols(w).length]",
         "[ [ 'next', 'return' ], 0 ]"},
        {"[(function* () {})(), [].values(), [].values().map(x => x), Iterator.concat(), Iterator.zip([])].values()"
         ".map(o => Object.prototype.toString.call(o)).toArray()",
         "[ '[object Generator]', '[object Array Iterator]', '[object Iterator Helper]', '[object Iterator Helper]', "
         "'[object Iterator Helper]' ]"},
        {"const n = Object.getOwnPropertyNames(Array.prototype), i = n.indexOf('copyWithin'); [n[i + 1], n[i + 2], n[i + 3]]",
         "[ 'values', 'keys', 'entries' ]"},
    };
    check_script_cases(cases);
}

TEST(IteratorConstructorScripts, SettersShadowTheAccessorsOnTheReceiver) {
    // Rows whose object already owns the property fetch the setter from the descriptor and use
    // `call`, since a plain assignment would meet the own property and never reach the setter. In
    // the logging proxy row each of the two assignments triggers the trap once and pushes a key
    // and its enumerable flag, which makes four entries. A trap that returns false turns into a
    // TypeError instead of a silent failure.
    const ScriptCase cases[] = {
        {"const o = Object.create(Iterator.prototype); o.constructor = 1; Object.getOwnPropertyDescriptor(o, 'constructor')",
         "{ value: 1, writable: true, enumerable: true, configurable: true }"},
        {"const it = Iterator.from({ next() {} }); it[Symbol.toStringTag] = 'Mine'; Object.prototype.toString.call(it)",
         "[object Mine]"},
        {"Iterator.prototype.constructor = 1", "Uncaught TypeError: cannot reassign this property of Iterator.prototype"},
        {"Iterator.prototype[Symbol.toStringTag] = 'x'",
         "Uncaught TypeError: cannot reassign this property of Iterator.prototype"},
        {"Object.getOwnPropertyDescriptor(Iterator.prototype, 'constructor').set.call(1, 2)",
         "Uncaught TypeError: Iterator.prototype setter requires an object receiver"},
        {"Object.getOwnPropertyDescriptor(Iterator.prototype, 'constructor').set.call(function () {}, 2)",
         "Uncaught TypeError: Iterator.prototype setter requires an object receiver"},
        // Extensibility and attributes are honoured...
        {"const o = Object.freeze(Object.create(Iterator.prototype)); o.constructor = 1",
         "Uncaught TypeError: Cannot add property constructor, object is not extensible"},
        {"const o = Object.preventExtensions(Iterator.from({ next() {} })); o[Symbol.toStringTag] = 'x'",
         "Uncaught TypeError: Cannot add property Symbol(Symbol.toStringTag), object is not extensible"},
        {"const o = Object.defineProperty(Object.create(Iterator.prototype), 'constructor', { value: 0 });"
         "Object.getOwnPropertyDescriptor(Iterator.prototype, 'constructor').set.call(o, 1)",
         "Uncaught TypeError: Cannot redefine property: constructor"},
        // ... a configurable own property is replaced ...
        {"const o = Object.defineProperty(Object.create(Iterator.prototype), 'constructor', { value: 0, configurable: true });"
         "Object.getOwnPropertyDescriptor(Iterator.prototype, 'constructor').set.call(o, 1);"
         "Object.getOwnPropertyDescriptor(o, 'constructor')",
         "{ value: 1, writable: true, enumerable: true, configurable: true }"},
        // ... and a proxy decides through its defineProperty trap.
        {"const log = []; const p = new Proxy(Object.create(Iterator.prototype),"
         " { defineProperty(t, k, d) { log.push(String(k), d.enumerable); return Reflect.defineProperty(t, k, d); } });"
         "p.constructor = 5; p[Symbol.toStringTag] = 't'; log",
         "[ 'constructor', true, 'Symbol(Symbol.toStringTag)', true ]"},
        {"const p = new Proxy(Object.create(Iterator.prototype), { defineProperty() { return false; } }); p.constructor = 5",
         "Uncaught TypeError: 'defineProperty' on proxy: trap returned falsish for property 'constructor'"},
    };
    check_script_cases(cases);
}

// Disposal looks up `return` on the receiver and calls it if present. An array iterator has none,
// so the first row gives undefined without calling anything. In the counting row n is 1 while r is
// undefined, which proves that `return` ran once and its result was discarded. An exception from
// `return` reaches the caller.
TEST(IteratorConstructorScripts, Dispose) {
    // The `using` row covers the whole chain: leaving the block calls Symbol.dispose on the
    // wrapper, that calls the wrapper's `return`, and that calls the inner one. "closed" must
    // therefore come after "body".
    const ScriptCase cases[] = {
        {"[1, 2].values()[Symbol.dispose]()", "undefined"},
        // The result of `return` is dropped, even a primitive.
        {"let n = 0; const r = Iterator.prototype[Symbol.dispose].call({ return() { n++; return 1; } }); [r, n]",
         "[ undefined, 1 ]"},
        {"Iterator.prototype[Symbol.dispose].call({ return() { throw 'closing'; } })", "Uncaught closing"},
        {"Iterator.prototype[Symbol.dispose].call({ return: 5 })", "Uncaught TypeError: iterator.return is not a function"},
        {"Iterator.prototype[Symbol.dispose].call(undefined)",
         "Uncaught TypeError: Cannot read properties of undefined (reading 'return')"},
        {"{ using it = Iterator.from({ next() {}, return() { console.log('closed'); } }); console.log('body'); }",
         "undefined", {"body", "closed"}},
    };
    check_script_cases(cases);
}

// %AsyncIteratorPrototype%, reached through an async generator object.
constexpr std::string_view k_async_iterator_prototype =
    "const AIP = Object.getPrototypeOf(Object.getPrototypeOf(Object.getPrototypeOf((async function* () {})())));"
    "const dispose = AIP[Symbol.asyncDispose];"
    "async function report(p) { try { console.log('fulfilled', await p); } catch (e) { console.log('rejected', e instanceof Error ? e.message : e); } }";

// The outcome here is a promise, so the result text of a script says little and only the console
// is compared. `report` awaits the promise and logs how it settled, which means the run has to
// process pending promise jobs before it returns. The prelude climbs three prototypes from the
// async generator object: the function's own `prototype`, the shared generator prototype, then the
// async iterator prototype.
TEST(IteratorConstructorScripts, AsyncDispose) {
    // A separate row type, because these cases have no expected result text. The view is enough
    // for the body, since each row is built from a string literal.
    struct Row {
        std::string_view body;
        // The complete expected output in order, one entry per console.log call, with the
        // arguments of a call joined by spaces.
        std::vector<std::string> console;
    };
    // Failures arrive as rejections, even for an undefined receiver, where the synchronous
    // disposer throws. In the 'e' row "after" is logged first, since the call returned a promise
    // normally and the rejection is seen only once `report` awaits it. `report` prints the message
    // of an Error and other thrown values as they are, hence "rejected e". A fulfilled promise
    // carries undefined even when `return` gave 5.
    const Row rows[] = {
        {"report(dispose.call({}))", {"fulfilled undefined"}},
        {"report(dispose.call({ return() { return 5; } }))", {"fulfilled undefined"}},
        // `return` is called with exactly one argument, undefined.
        {"report(dispose.call({ return(...a) { console.log(a.length, a[0]); } }))", {"1 undefined", "fulfilled undefined"}},
        {"report(dispose.call({ async return() { throw 'r'; } }))", {"rejected r"}},
        // A throwing `return` rejects; nothing escapes the call.
        {"const p = dispose.call({ return() { throw 'e'; } }); console.log('after'); report(p)", {"after", "rejected e"}},
        {"report(dispose.call({ return: 1 }))", {"rejected iterator.return is not a function"}},
        {"report(dispose.call(undefined))",
         {"rejected Cannot read properties of undefined (reading 'return')"}},
        {"console.log(AIP[Symbol.asyncIterator].call(5), dispose.name, dispose.length,"
         " AIP[Symbol.asyncIterator].name)",
         {"5 [Symbol.asyncDispose] 0 [Symbol.asyncIterator]"}},
    };
    for (const Row& row : rows) {
        // The prelude has to come first, because the bodies use its `AIP`, `dispose` and `report`.
        // Both views are turned into strings so that they can be joined with +.
        const std::string source = std::string(k_async_iterator_prototype) + std::string(row.body);
        // The rows share one expectation, so the trace is what tells which script failed.
        SCOPED_TRACE(source);
        const testing::ScriptOutcome outcome = testing::run_in_realm(source);
        // The lists must match in full, so a missing, extra or reordered line fails the row.
        // EXPECT rather than ASSERT lets the remaining rows still run.
        EXPECT_EQ(outcome.console, row.console);
    }
}

}  // namespace
}  // namespace js
