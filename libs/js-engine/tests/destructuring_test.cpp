// Binding and assignment patterns through scripts, with the iterables of
// script_fixtures.hpp. Globals: `src` is {a: 1, b: 2, c: 3},
// `nulls` is {a: null}.

#include "interpreter/destructuring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script_fixtures.hpp"
#include "js/parser.hpp"

namespace js {
namespace {

struct DestructuringCase {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

void PrintTo(const DestructuringCase& c, std::ostream* os) { *os << c.source; }

class Destructuring : public testing::FixtureRun, public ::testing::WithParamInterface<DestructuringCase> {
public:
    Destructuring() {
        JsValue src = new_object();
        put(src, "a", JsValue::number(1));
        put(src, "b", JsValue::number(2));
        put(src, "c", JsValue::number(3));
        put(global(), "src", src);
        JsValue nulls = new_object();
        put(nulls, "a", JsValue::null());
        put(global(), "nulls", nulls);
        interp.object_baseline = interp.objects.size();
    }
};

TEST_P(Destructuring, Run) {
    const DestructuringCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

constexpr const char* k_nullish = "Uncaught TypeError: cannot destructure 'null' or 'undefined'";

const DestructuringCase k_array_binding_cases[] = {
    {"const [a, , b] = [1, 2, 3]; [a, b]", "[ 1, 3 ]"},
    {"const [x] = three; x", "1", {"return"}},
    {"const [] = three", "undefined", {"return"}},
    {"const [a, b, c] = three; c", "3", {"return"}},
    // The fourth step finds the iterator done: nothing to close.
    {"const [a, b, c, d] = three; d", "undefined"},
    {"const [...r] = three; r", "[ 1, 2, 3 ]"},
    {"const [a, ...r] = three; r", "[ 2, 3 ]"},
    {"const [a, ...r] = []; [a, r]", "[ undefined, [] ]"},
    {"const [a = 1, b = 2] = [undefined, null]; [a, b]", "[ 1, null ]"},
    {"const [a, [b, c]] = [1, [2, 3]]; a + b + c", "6"},
    {"var [v, w] = three; v + w", "3", {"return"}},
    {"const [y] = 5", "Uncaught TypeError: number is not iterable"},
    {"const [y] = null", "Uncaught TypeError: object is not iterable"},
    // An error of the iterator itself leaves it open; any other error
    // closes it, and the element's error stands over the closing's.
    {"const [x] = throwingNext", "Uncaught TypeError: next failed", {"next"}},
    {"const [[y]] = three", "Uncaught TypeError: number is not iterable", {"return"}},
    {"const [a, b = boom] = [1]", "Uncaught TypeError: boom"},
    {"const [[y]] = throwingReturn", "Uncaught TypeError: number is not iterable", {"return"}},
    {"const [[y]] = badReturn", "Uncaught TypeError: number is not iterable", {"return"}},
    {"const [x] = throwingReturn", "Uncaught TypeError: return failed", {"return"}},
    {"const [x] = badReturn", "Uncaught TypeError: iterator return result is not an object", {"return"}},
    {"const [x] = noReturn; x", "1"},
    {"const [[y]] = fatalReturn", "Fatal: return fatal", {"return"}},
    {"const [[y]] = fatalGetter", "Fatal: getter fatal"},
    // A Fatal error of an element is passed on without calling "return".
    {"const [{a: y = fatal}] = three", "Fatal: test abort"},
    {"const [x = fatal] = three", "undefined", {"return"}},
};
INSTANTIATE_TEST_SUITE_P(ArrayBinding, Destructuring, ::testing::ValuesIn(k_array_binding_cases));

const DestructuringCase k_object_binding_cases[] = {
    {"const {x} = null", k_nullish},
    {"let {x} = undefined", k_nullish},
    {"const {a, ...r} = src; r", "{ b: 2, c: 3 }"},
    {"const {...r} = src; r", "{ a: 1, b: 2, c: 3 }"},
    {"const {length} = 'abc'; length", "3"},
    {"const {...r} = 'abc'; let n = 0; for (const k in r) n++; [r[0], r[2], n]", "[ 'a', 'c', 3 ]"},
    {"const {...r} = 5; r", "{}"},
    {"const {} = 1", "undefined"},
    {"const {a = 1} = nulls; a", "null"},
    {"const {zz = 1} = src; zz", "1"},
    {"const {a: first, c: third} = src; [first, third]", "[ 1, 3 ]"},
    {"const {q: {a: deep} = src} = nulls; deep", "1"},
    {"const {['a' + 'b']: k = 5} = src; k", "5"},
    {"const {0: zero, 1.5: half} = ['x']; [zero, half]", "[ 'x', undefined ]"},
    {"const {a: {x}} = nulls", k_nullish},
    {"const {0: f, ...r} = [7, 8]; r", "{ '1': 8 }"},
    // The key runs before the value is read; the read runs getters.
    {"const {[(tick, 'a')]: got} = src; got", "1", {"tick"}},
    {"var {a: va, b: vb} = src; va + vb", "3"},
    {"try { throw three } catch ([a, b]) { a + b }", "3", {"return"}},
    {"try { throw null } catch ({x}) { 'caught' }", k_nullish},
    {"let e = 'outer'; try { throw src } catch ({a: e}) { let f = e; f }", "1"},
};
INSTANTIATE_TEST_SUITE_P(ObjectBinding, Destructuring, ::testing::ValuesIn(k_object_binding_cases));

const DestructuringCase k_assignment_cases[] = {
    {"var a, b; [a, b] = three; a + b", "3", {"return"}},
    {"var arr = [1, 2]; var a, b; ([a, b] = arr) === arr", "true"},
    {"var a, r; [a, ...r] = three; r", "[ 2, 3 ]"},
    {"var a; [, a] = three; a", "2", {"return"}},
    {"var a, b; [[a], b] = [[1], 2]; a + b", "3"},
    {"var a = 9; [a = 5] = [undefined]; a", "5"},
    {"var a = 9; [a = boom] = [0]; a", "0"},
    {"var o = []; [o[0], o[1]] = three; o", "[ 1, 2 ]", {"return"}},
    // The target's reference is made before the iterator is stepped.
    {"var o = [0]; [(tick, o)[0]] = three; o", "[ 1 ]", {"tick", "return"}},
    {"var a; [null.p] = three", "Uncaught TypeError: Cannot set properties of null (setting 'p')", {"return"}},
    {"var x; ({a: x = 5} = nulls); x", "null"},
    {"var x; ({zz: x = 5} = src); x", "5"},
    {"var a, r; ({a, ...r} = src); r", "{ b: 2, c: 3 }"},
    {"var o = []; ({a: o[0], ...o[1]} = src); o", "[ 1, { b: 2, c: 3 } ]"},
    {"var x; ({x} = null)", k_nullish},
    {"var y; [y] = 5", "Uncaught TypeError: number is not iterable"},
    {"const c = 0; [c] = three", "Uncaught TypeError: Assignment to constant variable 'c'", {"return"}},
    {"var a, b; ({a, b: [b]} = src)", "Uncaught TypeError: number is not iterable"},
};
INSTANTIATE_TEST_SUITE_P(Assignment, Destructuring, ::testing::ValuesIn(k_assignment_cases));

const DestructuringCase k_naming_cases[] = {
    {"const {f = function () {}} = src; f.name", "f"},
    {"const [g = () => 0] = []; g.name", "g"},
    {"const [g = function named() {}] = []; g.name", "named"},
    {"var h; [h = function () {}] = []; h.name", "h"},
    {"var h; ({zz: h = () => 0} = src); h.name", "h"},
    {"var o = []; [o[0] = function () {}] = []; o[0].name", ""},
    // Parameters destructure like let.
    {"function f([a, b], {c = 3}) { return a + b + c } f([1, 2], src)", "6"},
    {"function f([a]) { return a } f(three)", "1", {"return"}},
};
INSTANTIATE_TEST_SUITE_P(Naming, Destructuring, ::testing::ValuesIn(k_naming_cases));

TEST(DestructuringInTheRealm, Scripts) {
    const testing::ScriptCase cases[] = {
        {"const {a, ...r} = {a: 1, b: 2, c: 3}; Object.keys(r).join()", "b,c"},
        {"const {x} = null", "Uncaught TypeError: cannot destructure 'null' or 'undefined'"},
        {"const [y] = 5", "Uncaught TypeError: number is not iterable"},
        {"var log = []; var it = {i: 0, next() { return {value: ++this.i, done: false} },"
         " return() { log.push('return'); return {} }, [Symbol.iterator]() { return this }};"
         " try { const [a, {b}] = it; } catch (e) { log.push(e.message) } log.join()",
         "return"},
        {"var log = []; var it = {next() { return {value: undefined, done: false} },"
         " return() { log.push('return'); return {} }, [Symbol.iterator]() { return this }};"
         " try { const [a = (() => { throw new Error('default') })()] = it; } catch (e) { log.push(e.message) }"
         " log.join()",
         "return,default"},
        {"const {a = 1} = {a: null}; a", "null"},
        {"const {f = function () {}} = {}; f.name", "f"},
        {"const {...r} = {[Symbol.iterator]: 1, a: 2}; Object.keys(r).join() + Object.getOwnPropertySymbols(r).length",
         "a1"},
        // The rest takes the symbol keys too, after the string keys.
        {"const s = Symbol('s'); const t = Symbol('t'); const obj = {a: 1, b: 2, [s]: 3, [t]: 4};"
         " const {b, ...rest} = obj; Reflect.ownKeys(rest).map(String).join() + ' ' + rest[s] + rest[t]",
         "a,Symbol(s),Symbol(t) 34"},
        {"const s = Symbol('s'); let rest; ({a: rest, ...rest} = {a: 1, [s]: 2}); rest[s]", "2"},
        {"const s = Symbol('s'); function f({x, ...r}) { return r[s]; } f({x: 1, [s]: 'kept'})", "kept"},
        {"const {[Symbol()]: s} = {}", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        {"var x; ({a: x = 5} = {a: undefined}); x", "5"},
    };
    testing::check_script_cases(cases);
}

// An ordinary array gives a pattern what its iterator would: its elements as
// they stand at each step, through the realm's @@iterator and
// `next` or whatever replaced them, closed through any "return" its
// prototype chain holds at the end.
TEST(DestructuringInTheRealm, ArraysAnswerAsTheirIterator) {
    const testing::ScriptCase cases[] = {
        // A replaced @@iterator or `next` is called; a `next` read through a
        // getter runs it on every step.
        {"Array.prototype[Symbol.iterator] = function* () { yield 'g' }; const [a, b] = [1, 2]; [a, b]",
         "[ 'g', undefined ]"},
        {"const AIP = Object.getPrototypeOf([].values()); const next = AIP.next; let n = 0;"
         " AIP.next = function () { n++; return next.call(this) }; const [a, b] = [1, 2, 3]; [a, b, n]",
         "[ 1, 2, 2 ]"},
        {"const AIP = Object.getPrototypeOf([].values()); Object.defineProperty(AIP, 'next', {get() {"
         " console.log('get next'); return Iterator.prototype.next }}); const [a, b] = [1, 2, 3]; [a, b]",
         "[ 1, 2 ]", {"get next", "get next"}},
        {"const AIP = Object.getPrototypeOf([].values()); delete AIP.next; const [a, b] = [1, 2]; [a, b]", "[ 1, 2 ]"},
        // ... also when a target's setter replaces it halfway.
        {"const AIP = Object.getPrototypeOf([].values()); const o = {set x(v) { AIP.next = function () {"
         " return {value: 'late', done: false} } }}; let a, b; [o.x, a, b] = [1, 2, 3]; [a, b]",
         "[ 'late', 'late' ]"},
        // An own or inherited @@iterator other than the realm's is used; the
        // realm's reached another way is the same iteration.
        {"class A extends Array { *[Symbol.iterator]() { yield 'own' } } const a = new A(); a.push(1, 2);"
         " const [x, y] = a; [x, y]",
         "[ 'own', undefined ]"},
        {"class B extends Array {} const b = new B(); b.push(1, 2); const [x, y] = b; [x, y]", "[ 1, 2 ]"},
        {"const arr = [1, 2]; arr[Symbol.iterator] = function* () { yield 9 }; const [x, y] = arr; [x, y]",
         "[ 9, undefined ]"},
        {"const arr = [1, 2]; Object.setPrototypeOf(arr, {[Symbol.iterator]: Array.prototype[Symbol.iterator]});"
         " const [x, y] = arr; [x, y]",
         "[ 1, 2 ]"},
        {"Object.defineProperty(Array.prototype, Symbol.iterator, {get() { console.log('get @@iterator');"
         " return Array.prototype.values }}); const [x] = [1]; x",
         "1", {"get @@iterator"}},
        // A proxy of an array is iterated through its traps: the realm's
        // @@iterator, then "length" and the element at each step.
        {"const p = new Proxy([1, 2], {get(t, k, r) { console.log(typeof k === 'symbol' ? k.toString() : k);"
         " return Reflect.get(t, k, r) }}); const [a, b] = p; [a, b]",
         "[ 1, 2 ]", {"Symbol(Symbol.iterator)", "length", "0", "length", "1"}},
        {"const p = new Proxy([1, 2], {}); let a, b; [a, b] = p; [a, b]", "[ 1, 2 ]"},
        // Closing finds "return" along the iterator's chain, even one a
        // default put there halfway; `this` is the iterator, at its place.
        {"const AIP = Object.getPrototypeOf([].values()); AIP.return = function () {"
         " console.log(Object.prototype.toString.call(this), JSON.stringify(this.next())); return {} };"
         " const [a] = [1, 2, 3]; a",
         "1", {"[object Array Iterator] {\"value\":2,\"done\":false}"}},
        {"const AIP = Object.getPrototypeOf([].values()); const [a = (AIP.return = function () {"
         " console.log('closed'); return {} }, 0), b] = [undefined, 2, 3]; [a, b]",
         "[ 0, 2 ]", {"closed"}},
        {"Object.prototype.return = function () { console.log('closed'); return {} }; const [a] = [1, 2];"
         " const [b, c, d] = [1, 2]; a",
         "1", {"closed"}},
        {"Object.defineProperty(Object.prototype, 'return', {get() { console.log('get return'); return undefined }});"
         " const [a] = [1, 2]; a",
         "1", {"get return"}},
        {"const AIP = Object.getPrototypeOf([].values()); AIP.return = 5; const [a] = [1, 2]",
         "Uncaught TypeError: iterator.return is not a function"},
        {"const AIP = Object.getPrototypeOf([].values()); AIP.return = null; const [a] = [1, 2]; a", "1"},
        // Holes read the element the prototype chain holds, through its
        // getter.
        {"Array.prototype[1] = 'p'; const [a, b, c] = [1, , 3]; [a, b, c]", "[ 1, 'p', 3 ]"},
        {"Object.defineProperty(Array.prototype, 1, {get() { console.log('getter'); return 'g' }});"
         " const [a, b, c] = [1, , 3]; [a, b, c]",
         "[ 1, 'g', 3 ]", {"getter"}},
        // Each step reads the array as it is then: targets and defaults that
        // change it are seen.
        {"const src = [1, 2, 3]; const o = {set x(v) { src.pop(); src.pop() }}; let a, b; [o.x, a, b] = src;"
         " [a, b, src.length]",
         "[ undefined, undefined, 1 ]"},
        {"const src = [1, 2]; const o = {set x(v) { src.push(9); src[1] = 'changed' }}; let a, b; [o.x, a, b] = src;"
         " [a, b, src.length]",
         "[ 'changed', 9, 3 ]"},
        {"const src = [undefined, 2]; const [a = (src[1] = 'changed', 0), b] = src; [a, b, src[1]]",
         "[ 0, 'changed', 'changed' ]"},
        {"const src = [1, 2, 3, 4]; const o = {set x(v) { src.length = 0 }}; let r; [o.x, ...r] = src; r", "[]"},
        // Defaults, elisions, rest elements and rest parameters.
        {"const [a = 1, b = 2, c = 3] = [undefined, null]; [a, b, c]", "[ 1, null, 3 ]"},
        {"const [, , c, , e] = [1, 2, 3]; let x, y; [, x, , y] = [1, 2, 3, 4]; [c, e, x, y]", "[ 3, undefined, 2, 4 ]"},
        {"const [, ...r] = [1, 2, 3]; const [...s] = [, 'x']; [r, s]", "[ [ 2, 3 ], [ undefined, 'x' ] ]"},
        {"function f([a, b] = [1, 2], ...[c, d]) { return [a, b, c, d] } [f(), f([3], 4, 5)]",
         "[ [ 1, 2, undefined, undefined ], [ 3, undefined, 4, 5 ] ]"},
        // Opening calls @@iterator: refused one level below the deepest call.
        {"let max = 0, errs = 0; function f(n) { max = n; try { f(n + 1) } catch (e) { errs++ }"
         " try { const [a] = [n] } catch (e) { errs += 1000 } } f(0); [max, errs]",
         "[ 511, 1001 ]"},
    };
    testing::check_script_cases(cases);
}

// A pattern that steps an array without making its iterator charges the
// steps and counts the objects the protocol would: the same totals, and a
// step limit anywhere stops the run with the same output. The protocol is
// forced by setups that put the realm's own natives behind other function
// objects (Array.prototype.values is not the realm's @@iterator object):
// with the first no iterator is deferred, with the second each is made at
// its first step.
TEST(DestructuringInTheRealm, ArraysChargeWhatTheirIteratorCharges) {
    const char* const deferred_setup = "0";
    const char* const protocol_setups[] = {
        "Array.prototype[Symbol.iterator] = Array.prototype.values",
        "Object.getPrototypeOf([].values()).next = Iterator.prototype.next",
    };
    const char* const scripts[] = {
        "const a = [1, 2, 3, 4]; for (let i = 0; i < 3; i++) { [a[i], a[i + 1]] = [a[i + 1], a[i]];"
        " console.log(a.join()) } let p = 1, q = 2; [p, q] = [q, p]; console.log(p, q)",
        "const [x, y] = [1, 2, 3]; console.log(x, y); const [p, q, r, s] = [1, 2]; console.log(p, q, r, s);"
        " const [] = [1]; let [[n]] = [[5]]; n",
        "const [, b, , d] = [1, , 3, , 5]; console.log(b, d); Array.prototype[3] = 'p';"
        " const [e, f, g, h] = [1, , 3, , 5]; [b, d, h]",
        "const big = Array.from({length: 40}, (_, i) => i); delete big[9]; const [first, ...rest] = big;"
        " console.log(first, rest.length); const [u, v] = big; const [...all] = [, , 1]; [u + v, all.length]",
        // The loop steps an iterator object, the same in every setup: a
        // for-of over the array itself takes the setups' iteration, at a
        // price of its own.
        "function f([a, b = a * 2], ...[c]) { return a + b + c } console.log(f([1]), f([1, 5], 7));"
        " for (const [k, v] of [[1, 'a'], [2, 'b']].values()) console.log(k, v);"
        " try { throw [1, 2] } catch ([m, n]) { console.log(m + n) } var [va, [vb, vc] = [8, 9]] = [1]; [va, vb, vc]",
        "const src = [1, 2, 3]; const o = {set x(v) { console.log('set', v); src.pop() }}; let t;"
        " [o.x, t] = src; console.log(t, src.length); [o.x, ...t] = src; t",
        "try { const [a = (() => { throw new Error('d') })()] = [undefined, 1] } catch (e) { console.log(e.message) }"
        " try { let z; [z, null.p] = [1, 2, 3] } catch (e) { console.log(e.constructor.name) }"
        " try { const [[q]] = [1, 2] } catch (e) { console.log(e.message) }",
        "const AIP = Object.getPrototypeOf([].values()); const next = AIP.next; let a, c;"
        " const o = {set x(v) { AIP.next = function () { console.log('next'); return next.call(this) } }};"
        " [o.x, a, ...c] = [1, 2, 3, 4]; [a, c]",
        "const AIP = Object.getPrototypeOf([].values()); const [a = (AIP.return = function () {"
        " console.log('closed', JSON.stringify(this.next())); return {} }, 0), b] = [undefined, 2, 3];"
        " console.log(a, b); delete AIP.return; Object.prototype.return = null; const [c] = [1, 2]; c",
        "let max = 0, errs = 0; function f(n) { max = n; try { f(n + 1) } catch (e) { errs++ }"
        " try { const [a] = [n] } catch (e) { errs += 1000 } } f(0); [max, errs]",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        for (const char* setup : protocol_setups) {
            SCOPED_TRACE(setup);
            const auto [deferred, protocol] = testing::expect_same_cost(deferred_setup, setup, script);
            // The iterators and their results were counted, not stored.
            EXPECT_LT(deferred.stored, protocol.stored);
        }
    }
}

TEST(BoundNames, DepthFirstInSourceOrder) {
    struct Row {
        const char* declaration;
        std::vector<std::string_view> names;
    };
    const Row rows[] = {
        {"let [a, {b, c: [d]}, ...e] = 0", {"a", "b", "d", "e"}},
        {"let {x: y = 1, ...z} = 0", {"y", "z"}},
        {"var [p, , p] = 0", {"p", "p"}},
        {"let q = 0", {"q"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.declaration);
        JsExpected<Program> program = parse_program(row.declaration);
        ASSERT_TRUE(program.has_value());
        const auto& declaration = *program->body[0].as<StmtVariableDeclaration>();
        EXPECT_EQ(bound_names(*declaration.declarations[0].target), row.names);
    }
}

}  // namespace
}  // namespace js
