// The lazy Iterator helpers: map, filter, take, drop, flatMap, their
// objects' next and return, and their closing rules.

#include <gtest/gtest.h>

#include "iterator_test_support.hpp"

namespace js {
namespace {

using testing::check_iterator_cases;
using testing::ScriptCase;

constexpr const char k_iterator_helpers_done[] = "{ value: undefined, done: true }";

TEST(IteratorHelperScripts, Values) {
    const ScriptCase cases[] = {
        {"[...[1, 2, 3].values().map((x, i) => x * 10 + i)]", "[ 10, 21, 32 ]"},
        {"[...[1, 2, 3, 4].values().filter(x => x % 2)]", "[ 1, 3 ]"},
        {"[...[1, 2, 3].values().take(2)]", "[ 1, 2 ]"},
        {"[...[1, 2, 3].values().take(2.9)]", "[ 1, 2 ]"},
        {"[...[1, 2, 3].values().take(Infinity)]", "[ 1, 2, 3 ]"},
        {"[...[1, 2, 3, 4, 5].values().drop('3')]", "[ 4, 5 ]"},
        {"[...[1, 2].values().drop(0)]", "[ 1, 2 ]"},
        {"[...[1, 2].values().drop(5)]", "[]"},
        {"[...[1, 2].values().flatMap(x => [x, x * 10])]", "[ 1, 10, 2, 20 ]"},
        {"[...[1, 2, 3].values().flatMap(x => x === 2 ? [] : [x])]", "[ 1, 3 ]"},
        // An iterator without @@iterator is flattened as its own iterator.
        {"[...[1].values().flatMap(x => src(['a', 'b']))]", "[ 'a', 'b' ]"},
        {"[...'ab'[Symbol.iterator]().map(c => c + c)]", "[ 'aa', 'bb' ]"},
        // Helpers chain, and the skipping of drop happens on the first call only.
        {"const h = [1, 2, 3, 4].values().drop(1); [h.next().value, h.next().value]", "[ 2, 3 ]"},
        {"[...endless().filter(x => x % 3 === 0).map(x => x * 2).take(3)]", "[ 0, 6, 12 ]", {"endless return"}},
    };
    check_iterator_cases(cases);
}

TEST(IteratorHelperScripts, CountersAndCalls) {
    const ScriptCase cases[] = {
        // filter's counter counts every call, accepted or not.
        {"[...src(['a', 'b', 'c']).filter((v, i) => { console.log(v, i); return v !== 'b'; })]", "[ 'a', 'c' ]",
         {"a 0", "b 1", "c 2"}},
        // flatMap's counter counts outer values only.
        {"[...src([5, 6]).flatMap((v, i) => { console.log(v, i); return [v, v]; })]", "[ 5, 5, 6, 6 ]",
         {"5 0", "6 1"}},
        {"[...[1].values().map(function () { 'use strict'; return this; })]", "[ undefined ]"},
        // Creating a helper pulls nothing.
        {"const h = src([1], 's').map(x => x); console.log('made'); h.next().value", "1", {"made", "s next"}},
        // The helper keeps the `next` it read; for-of reads it on every step.
        {"const it = { __proto__: Iterator.prototype, next() { it.next = () => ({ value: 'new', done: false });"
         " return { value: 'old', done: false }; } }; const h = it.map(x => x); [h.next().value, h.next().value]",
         "[ 'old', 'old' ]"},
        {"const it = { next() { it.next = () => ({ value: 'new', done: false }); return { value: 'old', done: false }; } };"
         "const out = []; for (const x of { [Symbol.iterator]() { return it; } }) { out.push(x); if (out.length === 2) break; }"
         "out",
         "[ 'old', 'new' ]"},
        // drop never reads "value" of what it skips.
        {"let i = 0; const it = { __proto__: Iterator.prototype, next() { return i++ < 3 ?"
         " { get value() { console.log('value read'); }, done: false } : { done: true }; } };"
         "[it.drop(Infinity).next(), i]",
         "[ { value: undefined, done: true }, 4 ]"},
    };
    check_iterator_cases(cases);
}

TEST(IteratorHelperScripts, TakeAndDropClosing) {
    const ScriptCase cases[] = {
        // take(0): the first next closes without pulling; the second calls nothing.
        {"const h = src([1], 's').take(0); [h.next(), h.next()]", "[ { value: undefined, done: true }, { value: undefined, done: true } ]",
         {"s return"}},
        {"const h = src([1], 's').take(-0.5); h.next().done", "true", {"s return"}},
        {"const h = endless().take(2); [h.next().value, h.next().value, h.next().done, h.next().done]",
         "[ 0, 1, true, true ]", {"endless return"}},
        // Running out before the limit closes nothing.
        {"[...src([1]).take(5)]", "[ 1 ]"},
        {"const h = Iterator.prototype.take.call({ next() { return { done: false }; }, return() { return 1; } }, 0); h.next()",
         "Uncaught TypeError: iterator return result is not an object"},
        {"[...Iterator.prototype.drop.call({ next() { return { done: true }; } }, 2)]", "[]"},
    };
    check_iterator_cases(cases);
}

TEST(IteratorHelperScripts, ArgumentErrorsCloseTheReceiver) {
    const ScriptCase cases[] = {
        {"src([1]).take()", "Uncaught RangeError: Iterator take/drop limit must not be NaN", {"src return"}},
        {"src([1]).take(NaN)", "Uncaught RangeError: Iterator take/drop limit must not be NaN", {"src return"}},
        {"src([1]).take(-1)", "Uncaught RangeError: Iterator take/drop limit must not be negative", {"src return"}},
        {"src([1]).drop(-Infinity)", "Uncaught RangeError: Iterator take/drop limit must not be negative", {"src return"}},
        {"src([1]).take(1n)", "Uncaught TypeError: Cannot convert a BigInt value to a number", {"src return"}},
        {"src([1]).drop({ valueOf() { console.log('valueOf'); throw 'limit'; } })", "Uncaught limit",
         {"valueOf", "src return"}},
        // The callback is checked before "next" is read.
        {"({ __proto__: Iterator.prototype, get next() { console.log('next read'); }, return() { console.log('return'); } }).map()",
         "Uncaught TypeError: Iterator.prototype.map requires a callable mapper", {"return"}},
        {"src([1]).filter(5)", "Uncaught TypeError: Iterator.prototype.filter requires a callable predicate",
         {"src return"}},
        {"src([1]).flatMap({})", "Uncaught TypeError: Iterator.prototype.flatMap requires a callable mapper",
         {"src return"}},
        // A run limit in closing replaces the argument error.
        {"Iterator.prototype.map.call({ get return() { while (true) {} } })", testing::k_step_limit_text, {},
         testing::step_limit(10000)},
        // Non-object receivers are refused before anything else.
        {"Iterator.prototype.map.call(5, x => x)", "Uncaught TypeError: Iterator.prototype.map called on a non-object"},
        {"Iterator.prototype.take.call('ab', 1)", "Uncaught TypeError: Iterator.prototype.take called on a non-object"},
        {"Iterator.prototype.drop.call(null, 1)", "Uncaught TypeError: Iterator.prototype.drop called on a non-object"},
        {"Iterator.prototype.filter.call(undefined)",
         "Uncaught TypeError: Iterator.prototype.filter called on a non-object"},
        {"Iterator.prototype.flatMap.call(1)", "Uncaught TypeError: Iterator.prototype.flatMap called on a non-object"},
        // A function with a "next" serves as a receiver.
        {"function f() {} let n = 0; f.next = () => ({ value: n++, done: n > 2 }); [...Iterator.prototype.map.call(f, x => x + 1)]",
         "[ 1, 2 ]"},
        {"Iterator.prototype.map.call({ get next() { throw 'next getter'; }, return() { console.log('return'); } }, x => x)",
         "Uncaught next getter"},
    };
    check_iterator_cases(cases);
}

TEST(IteratorHelperScripts, StepErrorsAndClosing) {
    const ScriptCase cases[] = {
        // A mapper's error closes the underlying iterator; the helper is done afterwards.
        {"const h = src([1, 2]).map(x => { throw 'mapper'; }); try { h.next(); } catch (e) { console.log(e); } h.next()",
         k_iterator_helpers_done, {"src return", "mapper"}},
        {"src([1]).filter(x => { throw 'predicate'; }).next()", "Uncaught predicate", {"src return"}},
        // flatMap refuses strings and primitives and closes the underlying iterator.
        {"src([1]).flatMap(x => 'ab').next()", "Uncaught TypeError: value is not an object", {"src return"}},
        {"src([1]).flatMap(x => 5).next()", "Uncaught TypeError: value is not an object", {"src return"}},
        // The inner iterator's own error closes the underlying one, not the inner one.
        {"src([1]).flatMap(x => ({ next() { throw 'inner'; }, return() { console.log('inner return'); } })).next()",
         "Uncaught inner", {"src return"}},
        // Errors of the underlying iterator itself close nothing.
        {"const h = Iterator.prototype.map.call({ next() { throw 'own'; }, return() { console.log('return'); } }, x => x);"
         "try { h.next(); } catch (e) { console.log(e); } h.next()",
         k_iterator_helpers_done, {"own"}},
        {"Iterator.prototype.map.call({ next() { return function () {}; }, return() { console.log('return'); } }, x => x).next()",
         "Uncaught TypeError: iterator result is not an object"},
        {"Iterator.prototype.map.call({ next: 5 }, x => x).next()", "Uncaught TypeError: iterator next method is not callable"},
        {"Iterator.prototype.drop.call({ next: 5 }, 1).next()", "Uncaught TypeError: iterator next method is not callable"},
        {"Iterator.prototype.drop.call({ next() { return 1; } }, 1).next()",
         "Uncaught TypeError: iterator result is not an object"},
        {"Iterator.prototype.flatMap.call({ next() { return { get done() { throw 'done getter'; } }; } }, x => x).next()",
         "Uncaught done getter"},
        // A helper re-entered from its own callback.
        {"let h; h = src([1, 2]).map(x => h.next()); try { h.next(); } catch (e) { console.log(e.message); } h.next()",
         k_iterator_helpers_done, {"src return", "Iterator Helper is already running"}},
        {"let h; h = src([1]).map(x => h.return()); h.next()", "Uncaught TypeError: Iterator Helper is already running",
         {"src return"}},
        // Loops that pull many values per step charge steps.
        {"endless().filter(x => false).next()", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"endless().drop(Infinity).next()", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"endless().flatMap(x => []).next()", testing::k_step_limit_text, {}, testing::step_limit(10000)},
    };
    check_iterator_cases(cases);
}

TEST(IteratorHelperScripts, Return) {
    const ScriptCase cases[] = {
        // A fresh helper closes its underlying iterator; a done one calls nothing.
        {"src([1]).map(x => x).return()", k_iterator_helpers_done, {"src return"}},
        {"const h = src([]).map(x => x); h.next(); h.return()", k_iterator_helpers_done},
        {"const h = src([1]).take(1); h.return(); [h.next(), h.return()]",
         "[ { value: undefined, done: true }, { value: undefined, done: true } ]", {"src return"}},
        // flatMap closes the inner iterator first.
        {"const h = src([1]).flatMap(x => src(['i'], 'inner')); h.next(); h.return()", k_iterator_helpers_done,
         {"inner next", "inner return", "src return"}},
        {"const h = src([1]).flatMap(x => ({ next() { return { value: 1, done: false }; }, return() { throw 'inner'; } }));"
         "h.next(); h.return()",
         "Uncaught inner", {"src return"}},
        {"const h = Iterator.prototype.map.call({ next() {}, return() { return 5; } }, x => x); h.return()",
         "Uncaught TypeError: iterator return result is not an object"},
        // Receivers of no known kind.
        {"const proto = Object.getPrototypeOf([].values().map(x => x)); proto.next.call({})",
         "Uncaught TypeError: receiver is not an Iterator Helper"},
        {"const proto = Object.getPrototypeOf([].values().map(x => x)); proto.return.call([].values())",
         "Uncaught TypeError: receiver is not an Iterator Helper"},
        {"const proto = Object.getPrototypeOf([].values().map(x => x)); proto.next.call(5)",
         "Uncaught TypeError: receiver is not an Iterator Helper"},
    };
    check_iterator_cases(cases);
}

}  // namespace
}  // namespace js
