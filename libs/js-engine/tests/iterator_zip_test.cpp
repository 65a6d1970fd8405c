// Iterator.zip and Iterator.zipKeyed: options, set-up, the three modes,
// padding, closing order and re-entrancy.

#include <gtest/gtest.h>

#include "iterator_test_support.hpp"

namespace js {
namespace {

using testing::check_iterator_cases;
using testing::ScriptCase;

constexpr const char k_iterator_zip_done[] = "{ value: undefined, done: true }";
constexpr const char k_strict_error[] = "Uncaught TypeError: Iterator.zip strict mode: iterables have different lengths";

TEST(IteratorZipScripts, Modes) {
    const ScriptCase cases[] = {
        {"Iterator.zip([[1, 2, 3], [4, 5]]).toArray()", "[ [ 1, 4 ], [ 2, 5 ] ]"},
        // shortest: the third row takes 3, finds the second input done,
        // closes the first and drops 3.
        {"const z = Iterator.zip([iterable([1, 2, 3], 'a'), iterable([4, 5], 'b')]); z.next(); z.next(); z.next()", k_iterator_zip_done,
         {"a open", "b open", "a next", "b next", "a next", "b next", "a next", "b next", "a return"}},
        {"Iterator.zip([[1, 2, 3], [4, 5]], { mode: 'longest', padding: [7, 8] }).toArray()",
         "[ [ 1, 4 ], [ 2, 5 ], [ 3, 8 ] ]"},
        // longest: an input that ended is forgotten, not closed.
        {"Iterator.zip([iterable([1, 2], 'a'), iterable([3], 'b')], { mode: 'longest' }).toArray()",
         "[ [ 1, 3 ], [ 2, undefined ] ]",
         {"a open", "b open", "a next", "b next", "a next", "b next", "a next"}},
        {"Iterator.zip([[1, 2], [3, 4]], { mode: 'strict' }).toArray()", "[ [ 1, 3 ], [ 2, 4 ] ]"},
        // strict, the first input ends: every other one must end too.
        {"Iterator.zip([iterable([1], 'a'), iterable([2], 'b')], { mode: 'strict' }).toArray()", "[ [ 1, 2 ] ]",
         {"a open", "b open", "a next", "b next", "a next", "b next"}},
        {"Iterator.zip([iterable([1], 'a'), iterable([2, 3], 'b')], { mode: 'strict' }).toArray()", k_strict_error,
         {"a open", "b open", "a next", "b next", "a next", "b next", "b return"}},
        // strict, a later input ends first: the first input is closed.
        {"Iterator.zip([iterable([1, 2], 'a'), iterable([3], 'b')], { mode: 'strict' }).toArray()", k_strict_error,
         {"a open", "b open", "a next", "b next", "a next", "b next", "a return"}},
        {"Iterator.zip([]).next()", k_iterator_zip_done},
        {"Iterator.zipKeyed({}).next()", k_iterator_zip_done},
        {"Iterator.zip([[1]], { mode: 'shortest', padding: 5 }).toArray()", "[ [ 1 ] ]"},
        {"Iterator.zip([[1]], undefined).toArray()", "[ [ 1 ] ]"},
        {"Iterator.zip([[1], { next() { return { value: 'own', done: false }; } }]).next().value", "[ 1, 'own' ]"},
    };
    check_iterator_cases(cases);
}

TEST(IteratorZipScripts, Padding) {
    const ScriptCase cases[] = {
        // A padding iterable that runs dry is not closed; the missing values are undefined.
        {"Iterator.zip([[1], [], []], { mode: 'longest', padding: iterable(['p', 'q'], 'pad') }).toArray()",
         "[ [ 1, 'q', undefined ] ]", {"pad open", "pad next", "pad next", "pad next"}},
        // One that still had values is closed after n values.
        {"Iterator.zip([[1], []], { mode: 'longest', padding: iterable(['p', 'q', 'r'], 'pad') }).toArray()",
         "[ [ 1, 'q' ] ]", {"pad open", "pad next", "pad next", "pad return"}},
        {"Iterator.zip([], { mode: 'longest', padding: iterable(['p'], 'pad') }).toArray()", "[]",
         {"pad open", "pad return"}},
        // Keyed padding is read by Get for each used key, in key order.
        {"const padding = { get a() { console.log('pad a'); return 'A'; }, get c() { console.log('pad c'); return 'C'; } };"
         "const rows = Iterator.zipKeyed({ a: [1, 2], b: undefined, c: [3] }, { mode: 'longest', padding }).toArray();"
         "[rows[1].a, rows[1].c]",
         "[ 2, 'C' ]", {"pad a", "pad c"}},
        {"Iterator.zip([[1]], { mode: 'longest', padding: 5 })",
         "Uncaught TypeError: Iterator.zip padding must be undefined or an object"},
        {"Iterator.zip([[1]], { mode: 'longest', padding: {} })", "Uncaught TypeError: value is not iterable"},
        // A failing padding closes the inputs opened.
        {"Iterator.zip([iterable([1], 'a')], { mode: 'longest', padding: { [Symbol.iterator]() { throw 'pad'; } } })",
         "Uncaught pad", {"a open", "a return"}},
    };
    check_iterator_cases(cases);
}

TEST(IteratorZipScripts, Options) {
    const ScriptCase cases[] = {
        {"Iterator.zip(5)", "Uncaught TypeError: Iterator.zip called with a non-object"},
        {"Iterator.zipKeyed('ab')", "Uncaught TypeError: Iterator.zipKeyed called with a non-object"},
        {"Iterator.zip([], null)", "Uncaught TypeError: Iterator.zip options must be undefined or an object"},
        {"Iterator.zip([], 'longest')", "Uncaught TypeError: Iterator.zip options must be undefined or an object"},
        {"Iterator.zip([], { mode: 'LONGEST' })",
         "Uncaught TypeError: Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\""},
        {"Iterator.zip([], { mode: new String('longest') })",
         "Uncaught TypeError: Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\""},
        {"Iterator.zip([], { mode: null })",
         "Uncaught TypeError: Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\""},
        // The options are read before the iterables are opened or their keys read.
        {"Iterator.zip(iterable([], 'a'), { get mode() { console.log('mode'); } })", "Object [Iterator Helper] {}",
         {"mode", "a open", "a next"}},
        {"Iterator.zipKeyed(new Proxy({}, { ownKeys() { console.log('keys'); return []; } }),"
         " { get mode() { console.log('mode'); } }).next()",
         k_iterator_zip_done, {"mode", "keys"}},
        {"Iterator.zip({})", "Uncaught TypeError: value is not iterable"},
        {"Iterator.zip({ [Symbol.iterator]: 1 })", "Uncaught TypeError: Symbol.iterator is not callable"},
        {"Iterator.zip({ [Symbol.iterator]() { return 1; } })", "Uncaught TypeError: Symbol.iterator result is not an object"},
    };
    check_iterator_cases(cases);
}

TEST(IteratorZipScripts, SetUpClosing) {
    const ScriptCase cases[] = {
        // Strings are refused as inputs, after closing the opened ones and then
        // the outer iterator.
        {"Iterator.zip(src([iterable([1], 'first'), 'ab'], 'outer'))", "Uncaught TypeError: value is not an object",
         {"outer next", "first open", "outer next", "first return", "outer return"}},
        // The outer iterator's own error leaves it open.
        {"const outer = { [Symbol.iterator]() { let i = 0; return { next() { if (i++) throw 'outer'; return { value: iterable([1], 'first'), done: false }; },"
         " return() { console.log('outer return'); } }; } }; Iterator.zip(outer)",
         "Uncaught outer", {"first open", "first return"}},
        {"Iterator.zipKeyed({ a: iterable([1], 'a'), b: 5 })", "Uncaught TypeError: value is not an object",
         {"a open", "a return"}},
        {"Iterator.zipKeyed({ a: iterable([1], 'a'), get b() { throw 'getter'; } })", "Uncaught getter",
         {"a open", "a return"}},
    };
    check_iterator_cases(cases);
}

TEST(IteratorZipScripts, Keyed) {
    const ScriptCase cases[] = {
        {"const s = Symbol('s'); const row = Iterator.zipKeyed({ a: [1, 2], b: undefined, [s]: [3, 4] }).next().value;"
         "[Object.getPrototypeOf(row), Object.keys(row), row[s], Object.getOwnPropertyDescriptor(row, 'a')]",
         "[ null, [ 'a' ], 3, { value: 1, writable: true, enumerable: true, configurable: true } ]"},
        // Non-enumerable and missing keys are skipped.
        {"const o = Object.defineProperty({ b: [2] }, 'a', { value: [1] }); Iterator.zipKeyed(o).toArray()",
         "[ [Object: null prototype] { b: 2 } ]"},
        {"Iterator.zipKeyed([[1], [2]]).toArray()", "[ [Object: null prototype] { '0': 1, '1': 2 } ]"},
        {"const log = []; const p = new Proxy({ x: [1] }, { getOwnPropertyDescriptor(t, k) { log.push('desc ' + k);"
         " return Reflect.getOwnPropertyDescriptor(t, k); } }); Iterator.zipKeyed(p).toArray(); log",
         "[ 'desc x' ]"},
    };
    check_iterator_cases(cases);
}

TEST(IteratorZipScripts, SteppingErrorsAndReturn) {
    const ScriptCase cases[] = {
        // An input's `next` throws: the others are closed from the highest
        // position down, and the object is done.
        {"const bad = { [Symbol.iterator]() { return { next() { throw 'bad'; }, return() { console.log('bad return'); } }; } };"
         "const z = Iterator.zip([iterable([1], 'a'), bad, iterable([1], 'c')]);"
         "try { z.next(); } catch (e) { console.log(e); } z.next()",
         k_iterator_zip_done, {"a open", "c open", "a next", "c return", "a return", "bad"}},
        // A `return` that throws does not replace the first error.
        {"const bad = { [Symbol.iterator]() { return { next() { throw 'bad'; } }; } };"
         "const closing = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; }, return() { throw 'closing'; } }; } };"
         "Iterator.zip([closing, bad]).next()",
         "Uncaught bad"},
        // shortest: the first error of the closing chain stands.
        {"const a = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; }, return() { throw 'a'; } }; } };"
         "const b = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; }, return() { throw 'b'; } }; } };"
         "Iterator.zip([a, b, []]).next()",
         "Uncaught b"},
        // return before the first next closes every input; a second calls nothing.
        {"const z = Iterator.zip([iterable([1], 'a'), iterable([2], 'b')]); [z.return(), z.return(), z.next()]",
         "[ { value: undefined, done: true }, { value: undefined, done: true }, { value: undefined, done: true } ]",
         {"a open", "b open", "b return", "a return"}},
        {"const z = Iterator.zip([iterable([1, 2], 'a'), iterable([3, 4], 'b')], { mode: 'longest' }); z.next(); z.return()",
         k_iterator_zip_done, {"a open", "b open", "a next", "b next", "b return", "a return"}},
        // Re-entry from an input.
        {"let z; const input = { [Symbol.iterator]() { return { next() { return z.next(); } }; } };"
         "z = Iterator.zip([input]); try { z.next(); } catch (e) { console.log(e.message); } z.next()",
         k_iterator_zip_done, {"Iterator Helper is already running"}},
        {"let z; const input = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; },"
         " return() { console.log(z.next().done); return {}; } }; } };"
         "z = Iterator.zip([input]); z.return()",
         k_iterator_zip_done, {"true"}},
        {"let z; const input = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; },"
         " return() { z.next(); } }; } };"
         "z = Iterator.zip([input]); z.next(); z.return()",
         "Uncaught TypeError: Iterator Helper is already running"},
        {"const z = Iterator.zip([[1]]); const proto = Object.getPrototypeOf(z); proto.next.call(z).value", "[ 1 ]"},
    };
    check_iterator_cases(cases);
}

}  // namespace
}  // namespace js
