// The consuming Iterator methods: reduce, toArray, forEach, some, every,
// find.

#include <gtest/gtest.h>

#include "iterator_test_support.hpp"

namespace js {
namespace {

using testing::check_iterator_cases;
using testing::ScriptCase;

TEST(IteratorConsumerScripts, Results) {
    const ScriptCase cases[] = {
        {"[1, 2, 3].values().toArray()", "[ 1, 2, 3 ]"},
        {"src([]).toArray()", "[]"},
        {"[1, 2, 3].values().reduce((a, b) => a + b)", "6"},
        {"src([10, 20, 30]).reduce((a, v, i) => { console.log(a, v, i); return a + v; })", "60",
         {"10 20 1", "30 30 2"}},
        {"src([10, 20, 30]).reduce((a, v, i) => { console.log(a, v, i); return a + v; }, 0)", "60",
         {"0 10 0", "10 20 1", "30 30 2"}},
        {"src([]).reduce((a, b) => a + b, 'init')", "init"},
        {"src([]).reduce((a, b) => a + b, undefined)", "undefined"},
        {"src([]).reduce((a, b) => a + b)", "Uncaught TypeError: Reduce of an empty iterator with no initial value"},
        {"src(['a', 'b', 'c']).forEach((v, i) => console.log(v, i))", "undefined", {"a 0", "b 1", "c 2"}},
        // Exhausted iterators are not closed.
        {"[src([]).some(x => true), src([]).every(x => false), src([]).find(x => true)]", "[ false, true, undefined ]"},
        {"[src([1, 2]).some(x => x > 5), src([1, 2]).every(x => x > 0), src([1, 2]).find(x => x > 5)]",
         "[ false, true, undefined ]"},
        // An early answer closes the iterator once.
        {"src([1, 2, 3], 's').find((x, i) => { console.log('saw', x, i); return x === 2; })", "2",
         {"s next", "saw 1 0", "s next", "saw 2 1", "s return"}},
        {"src([1, 2], 's').some(x => 'yes')", "true", {"s next", "s return"}},
        {"src([1, 2], 's').every(x => 0)", "false", {"s next", "s return"}},
    };
    check_iterator_cases(cases);
}

TEST(IteratorConsumerScripts, Errors) {
    const ScriptCase cases[] = {
        // A rejected callback leaves the receiver alone.
        {"src([1]).forEach(42)", "Uncaught TypeError: Iterator.prototype.forEach requires a callable"},
        {"src([1]).some()", "Uncaught TypeError: Iterator helper requires a callable predicate"},
        {"src([1]).every({})", "Uncaught TypeError: Iterator helper requires a callable predicate"},
        {"src([1]).find(null)", "Uncaught TypeError: Iterator helper requires a callable predicate"},
        {"src([1]).reduce()", "Uncaught TypeError: Iterator.prototype.reduce requires a callable reducer"},
        {"Iterator.prototype.reduce.call({ get next() { console.log('next read'); } }, 1)",
         "Uncaught TypeError: Iterator.prototype.reduce requires a callable reducer"},
        {"Iterator.prototype.toArray.call(1)", "Uncaught TypeError: Iterator.prototype.toArray called on a non-object"},
        {"Iterator.prototype.reduce.call(1, x => x)",
         "Uncaught TypeError: Iterator.prototype.reduce called on a non-object"},
        {"Iterator.prototype.forEach.call('x', x => x)",
         "Uncaught TypeError: Iterator.prototype.forEach called on a non-object"},
        {"Iterator.prototype.some.call(null, x => x)", "Uncaught TypeError: Iterator helper called on a non-object"},
        {"Iterator.prototype.find.call(undefined)", "Uncaught TypeError: Iterator helper called on a non-object"},
        // A callback's error closes the receiver first.
        {"src([1]).some(x => { throw 'predicate'; })", "Uncaught predicate", {"src return"}},
        {"src([1]).forEach(x => { throw 'callback'; })", "Uncaught callback", {"src return"}},
        {"src([1, 2]).reduce(() => { throw 'reducer'; })", "Uncaught reducer", {"src return"}},
        // Closing after an early answer can fail.
        {"Iterator.prototype.find.call({ next() { return { value: 1, done: false }; }, return() { throw 'closing'; } },"
         " x => true)",
         "Uncaught closing"},
        {"Iterator.prototype.some.call({ next() { return { value: 1, done: false }; }, return() { return 1; } }, x => true)",
         "Uncaught TypeError: iterator return result is not an object"},
        // The iterator's own failures close nothing.
        {"let n = 0; Iterator.prototype.toArray.call({ next() { if (++n === 3) throw 'third'; return { value: n, done: false }; },"
         " return() { console.log('return'); } })",
         "Uncaught third"},
        {"Iterator.prototype.every.call({ next: 1 }, x => x)", "Uncaught TypeError: iterator next method is not callable"},
    };
    check_iterator_cases(cases);
}

TEST(IteratorConsumerScripts, Limits) {
    const ScriptCase cases[] = {
        // Every pass charges a step, so an endless iterator meets the limit.
        {"Iterator.from({ next() { return { value: 1, done: false }; } }).toArray()", testing::k_step_limit_text, {},
         testing::step_limit(100000)},
        {"endless().forEach(x => {})", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"endless().some(x => false)", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"endless().reduce((a, b) => a)", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        // No array is made past the element limit: the values are refused
        // once they would pass it, and the receiver is closed.
        // An endless iterator that allocates nothing: its `next` answers the
        // iterator itself, which says it is not done.
        {"const it = { next: Object.prototype.valueOf, done: false, value: 1,"
         " return() { console.log('closed'); return {}; } }; Iterator.prototype.toArray.call(it)",
         "Uncaught RangeError: Invalid array length", {"closed"}},
    };
    check_iterator_cases(cases);
}

}  // namespace
}  // namespace js
