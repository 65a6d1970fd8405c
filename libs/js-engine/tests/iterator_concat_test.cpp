// Iterator.concat and the stepping and closing of its objects.

#include <gtest/gtest.h>

#include "iterator_test_support.hpp"

namespace js {
namespace {

using testing::check_iterator_cases;
using testing::ScriptCase;

// Printed form of a finished result object. Rows compare it as text, so its spacing and key order
// count.
constexpr const char k_iterator_concat_done[] = "{ value: undefined, done: true }";

// The order of log lines is what shows laziness. In the a/b row the first `next` opens a and
// yields 1. The second finds a finished and, within the same call, opens b and yields 2. The third
// gets done from b and has no item left. No return line appears, because an item that ran out by
// itself is not closed.
TEST(IteratorConcatScripts, Values) {
    // A row holds the script, the expected result text and, optionally, the expected console
    // lines. Neighbouring literals join into one script without a separator, so each piece must
    // carry its own semicolons.
    const ScriptCase cases[] = {
        {"[...Iterator.concat([1], [], [2, 3])]", "[ 1, 2, 3 ]"},
        {"Iterator.concat().next()", k_iterator_concat_done},
        {"const a = [1]; [...Iterator.concat(a, a)]", "[ 1, 1 ]"},
        {"Iterator.concat([1], 'x'[Symbol.iterator]()).toArray()", "[ 1, 'x' ]"},
        // Each item is opened only when stepping reaches it.
        {"const c = Iterator.concat(iterable([1], 'a'), iterable([2], 'b')); console.log('made');"
         "[c.next().value, c.next().value, c.next().done]",
         "[ 1, 2, true ]", {"made", "a open", "a next", "a next", "b open", "b next", "b next"}},
        // The @@iterator getters run at the call, in order; a replaced
        // method is not seen.
        {"const item = (tag) => ({ get [Symbol.iterator]() { console.log('get', tag); return () => src([tag]); } });"
         "Iterator.concat(item('x'), item('y')).toArray()",
         "[ 'x', 'y' ]", {"get x", "get y"}},
        {"const a = [1]; const c = Iterator.concat(a); a[Symbol.iterator] = () => src(['replaced']); c.toArray()", "[ 1 ]"},
        // The opened iterator's `next` is read once.
        {"const it = { next() { it.next = () => ({ value: 'new', done: false }); return { value: 'old', done: false }; } };"
         "const c = Iterator.concat({ [Symbol.iterator]: () => it }); [c.next().value, c.next().value]",
         "[ 'old', 'old' ]"},
    };
    // The scripts use `iterable` and `src` without declaring them, so they rely on this runner to
    // provide both.
    check_iterator_cases(cases);
}

// Argument faults surface in the concat call itself, before anything is opened, while faults in
// opening or stepping an item wait for `next`. A null method counts as missing and gives "not
// iterable", but 1 is present and gives "not callable".
TEST(IteratorConcatScripts, Errors) {
    // In the row whose opener returns 5, the first `next` yields 1, the second exhausts [1] and
    // throws on opening the next item, and the third reports done. In the 'own' row a `return`
    // call would add a console line after "own".
    const ScriptCase cases[] = {
        {"Iterator.concat(1)", "Uncaught TypeError: Iterator.concat argument is not an object"},
        {"Iterator.concat('ab')", "Uncaught TypeError: Iterator.concat argument is not an object"},
        {"Iterator.concat([1], {})", "Uncaught TypeError: Iterator.concat argument is not iterable"},
        {"Iterator.concat({ [Symbol.iterator]: null })", "Uncaught TypeError: Iterator.concat argument is not iterable"},
        {"Iterator.concat({ [Symbol.iterator]: 1 })", "Uncaught TypeError: Symbol.iterator is not callable"},
        {"Iterator.concat({ get [Symbol.iterator]() { throw 'getter'; } })", "Uncaught getter"},
        // Opening failures end the object; nothing is closed.
        {"const c = Iterator.concat([1], { [Symbol.iterator]() { return 5; } });"
         "const out = [c.next().value]; try { c.next(); } catch (e) { out.push(e.message); } out.push(c.next().done); out",
         "[ 1, 'Symbol.iterator result is not an object', true ]"},
        {"const c = Iterator.concat({ [Symbol.iterator]() { throw 'open'; } }); try { c.next(); } catch (e) { console.log(e); }"
         " c.next()",
         k_iterator_concat_done, {"open"}},
        {"Iterator.concat({ [Symbol.iterator]() { return { get next() { throw 'next getter'; } }; } }).next()",
         "Uncaught next getter"},
        {"Iterator.concat({ [Symbol.iterator]() { return { next: 1, return() { console.log('return'); } }; } }).next()",
         "Uncaught TypeError: iterator next method is not callable"},
        {"const c = Iterator.concat({ [Symbol.iterator]() { return { next() { throw 'own'; }, return() { console.log('return'); } }; } });"
         "try { c.next(); } catch (e) { console.log(e); } c.next()",
         k_iterator_concat_done, {"own"}},
        // A nested `next` of the same object.
        {"let c; c = Iterator.concat({ [Symbol.iterator]() { return { next() { return c.next(); } }; } });"
         "try { c.next(); } catch (e) { console.log(e.message); } c.next()",
         k_iterator_concat_done, {"Iterator Helper is already running"}},
        {"let c; c = Iterator.concat({ [Symbol.iterator]() { return { next() { return c.return(); } }; } }); c.next()",
         "Uncaught TypeError: Iterator Helper is already running"},
    };
    check_iterator_cases(cases);
}

// What `return` does depends on where stepping stands. In the a/b row two `next` calls leave b
// open after yielding 2, so the first `return` logs "b return". The second `return` and the later
// `next` find the object finished, answer done and log nothing.
TEST(IteratorConcatScripts, Return) {
    const ScriptCase cases[] = {
        // Fresh or finished: nothing to close.
        {"Iterator.concat(iterable([1], 'a')).return()", k_iterator_concat_done},
        {"const c = Iterator.concat(iterable([], 'a')); c.next(); c.return()", k_iterator_concat_done, {"a open", "a next"}},
        // Inside the second item: that item is closed, once.
        {"const c = Iterator.concat(iterable([1], 'a'), iterable([2, 3], 'b')); c.next(); c.next();"
         "[c.return(), c.return(), c.next()]",
         "[ { value: undefined, done: true }, { value: undefined, done: true }, { value: undefined, done: true } ]",
         {"a open", "a next", "a next", "b open", "b next", "b return"}},
        {"const c = Iterator.concat({ [Symbol.iterator]() { return { next() { return { value: 1, done: false }; },"
         " return() { return 1; } }; } }); c.next(); c.return()",
         "Uncaught TypeError: iterator return result is not an object"},
    };
    check_iterator_cases(cases);
}

}  // namespace
}  // namespace js
