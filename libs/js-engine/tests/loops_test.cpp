// The loop statements through scripts, with the iterables of
// script_fixtures.hpp. Globals: `keyed` has the keys b, a, 1, 0 (in
// that order of creation); `hidden` has an own non-enumerable `x` over a
// prototype with enumerable `x` and `y`; `shadow` has an own enumerable `x`
// over that same prototype; `src` is {a: 1}, `nulls` is {a: null}.

#include "interpreter/loops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/for_in_keys.hpp"
#include "engine_test_driver.hpp"
#include "script_fixtures.hpp"

namespace js {
namespace {

struct LoopsCase {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

void PrintTo(const LoopsCase& c, std::ostream* os) { *os << c.source; }

class Loops : public testing::FixtureRun, public ::testing::WithParamInterface<LoopsCase> {
public:
    Loops() {
        JsValue keyed = new_object();
        for (const char* key : {"b", "a", "1", "0"}) put(keyed, key, JsValue::number(0));
        put(global(), "keyed", keyed);
        JsValue proto = new_object();
        put(proto, "x", JsValue::number(1));
        put(proto, "y", JsValue::number(2));
        JsValue hidden = JsValue::object(interp.objects.alloc_object(proto.as_object()));
        define(hidden, "x", Property::data(JsValue::number(3), true, false, true));
        put(global(), "hidden", hidden);
        JsValue shadow = JsValue::object(interp.objects.alloc_object(proto.as_object()));
        put(shadow, "x", JsValue::number(4));
        put(global(), "shadow", shadow);
        JsValue src = new_object();
        put(src, "a", JsValue::number(1));
        put(global(), "src", src);
        JsValue nulls = new_object();
        put(nulls, "a", JsValue::null());
        put(global(), "nulls", nulls);
        interp.object_baseline = interp.objects.size();
    }
};

TEST_P(Loops, Run) {
    const LoopsCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

const LoopsCase k_plain_loop_cases[] = {
    {"var i = 0, s = 0; while (i < 5) { s += i; i++ } s", "10"},
    {"var i = 0; do { i++ } while (i < 3); i", "3"},
    {"var i = 0; do i++; while (false); i", "1"},
    // A matching continue in a do-while goes to the test.
    {"var i = 0, n = 0; do { i++; if (i < 3) continue; n++ } while (i < 5); n", "3"},
    {"var s = ''; for (var i = 0; i < 3; i++) s += i; s", "012"},
    {"var i = 0; for (;; i++) { if (i > 2) break } i", "3"},
    {"for (let i = 0; i < 3; i++) {} typeof i", "undefined"},
    {"var r = []; for (let i = 0; i < 3; i++) r[i] = i * 2; r", "[ 0, 2, 4 ]"},
    {"for (let x = tick; false;) {}", "undefined", {"tick"}},
    {"for (const c = 0; c < 1; c++) {}", "Uncaught TypeError: Assignment to constant variable 'c'"},
    {"for (let [a, b] = [1, 2]; a < 3; a++) b += 1; typeof a", "undefined"},
    {"var t; for (t = 5; t < 7; t++); t", "7"},
    // The loop's value is undefined, whatever its body produced.
    {"1; for (var i = 0; i < 2; i++) 5", "undefined"},
    {"1; while (false);", "undefined"},
    {"var s = ''; outer: for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) {"
     " if (j == 1) continue outer; if (i == 2) break outer; s += i + '' + j } } s",
     "0010"},
    {"a: b: while (true) { break b } 'after'", "after"},
    {"l: { while (true) { break l } } 'out'", "out"},
    {"for (var i = 0; i < 1; i++) { boom }", "Uncaught TypeError: boom"},
    {"while (tick < 0);", "undefined", {"tick"}},
    {"while (true) {}",
     "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)"},
};
INSTANTIATE_TEST_SUITE_P(Plain, Loops, ::testing::ValuesIn(k_plain_loop_cases));

const LoopsCase k_for_in_cases[] = {
    {"var s = ''; for (var k in keyed) s += k; s", "01ba"},
    {"var s = ''; for (var k in [5, , 7]) s += k; s", "02"},
    {"var s = ''; for (var k in 'a\\u{1F600}c') s += k; s", "012"},
    {"for (var k in 42) boom", "undefined"},
    {"for (var k in null) boom", "undefined"},
    {"for (var k in undefined) boom", "undefined"},
    {"for (var k in tick) boom", "undefined", {"tick"}},
    // A non-enumerable own name hides the prototype's enumerable one.
    {"var s = ''; for (var k in hidden) s += k; s", "y"},
    {"var s = ''; for (var k in shadow) s += k; s", "xy"},
    // The keys are taken once: deleted keys are still visited, added ones
    // are not.
    {"var s = ''; for (var k in keyed) { delete keyed.a; s += k } s", "01ba"},
    {"var s = '', a = [1]; for (var k in a) { a[1] = 2; s += k } s", "0"},
    {"var r = []; for (let k in [1, 2]) r[k] = k; r", "[ '0', '1' ]"},
    {"for (let x in x) {}", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"var o = []; for (o[0] in keyed); o", "[ 'a' ]"},
    {"for (z in [1]); z", "0"},
    {"var n = 0; l: for (var k in keyed) { for (var j in keyed) continue l; n++ } n", "0"},
    {"for (const k in keyed) { k = 1 }", "Uncaught TypeError: Assignment to constant variable 'k'"},
};
INSTANTIATE_TEST_SUITE_P(ForIn, Loops, ::testing::ValuesIn(k_for_in_cases));

const LoopsCase k_for_of_cases[] = {
    {"var s = 0; for (var x of [1, 2, 3]) s += x; s", "6"},
    {"var s = ''; for (const c of 'a\\u{1F600}b') s += c + '|'; s", "a|\xF0\x9F\x98\x80|b|"},
    // Elements appended by the body are visited.
    {"var a = [1], n = 0; for (var x of a) { if (n < 2) a[n + 1] = 0; n++ } n", "3"},
    {"var s = ''; for (var x of [, 'h']) s += x; s", "undefinedh"},
    {"var s = 0; for (var x of three) s += x; s", "6"},
    {"for (var x of three) break", "undefined", {"return"}},
    {"outer: for (var i of [1, 2]) { for (var x of three) continue outer }", "undefined", {"return", "return"}},
    {"for (var x of three) { boom }", "Uncaught TypeError: boom", {"return"}},
    {"for (var x of throwingReturn) { boom }", "Uncaught TypeError: boom", {"return"}},
    {"for (var x of throwingReturn) break", "Uncaught TypeError: return failed", {"return"}},
    {"for (var x of badReturn) break", "Uncaught TypeError: iterator return result is not an object", {"return"}},
    {"for (var x of fatalReturn) boom", "Fatal: return fatal", {"return"}},
    {"for (var x of fatalGetter) boom", "Fatal: getter fatal"},
    {"for (var x of three) fatal", "Fatal: test abort"},
    {"for (var x of throwingNext) {}", "Uncaught TypeError: next failed", {"next"}},
    {"for (var x of noReturn) break", "undefined"},
    // An error binding the head ends the loop like one of the body.
    {"for (var [y] of three) {}", "Uncaught TypeError: number is not iterable", {"return"}},
    {"for (const x of three) { x = 1 }", "Uncaught TypeError: Assignment to constant variable 'x'", {"return"}},
    {"for (const x of 5);", "Uncaught TypeError: number is not iterable"},
    {"for (let x of x) {}", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"var o = []; for (o[0] of three); o", "[ 3 ]"},
    {"for (w of three); w", "3"},
    {"var a, b; for ([a, b] of [[1, 2]]); a + b", "3"},
    {"var s = ''; for (let {a} of [src, nulls]) s += a; s", "1null"},
    {"var s = 0; for (var [p, q = 10] of [[1], [2, 3]]) s += p + q; s", "16"},
    {"1; for (var x of [1]) 5", "undefined"},
};
INSTANTIATE_TEST_SUITE_P(ForOf, Loops, ::testing::ValuesIn(k_for_of_cases));

const LoopsCase k_closure_cases[] = {
    // A binding per `for` iteration for a `let` head.
    {"var fs = []; for (let i = 0; i < 3; i++) fs[i] = () => i; fs[0]() + ',' + fs[1]() + ',' + fs[2]()",
     "0,1,2"},
    // A fresh binding per for-of and for-in iteration.
    {"var fs = []; for (const x of [1, 2, 3]) fs[fs.length] = () => x; fs[0]() + ',' + fs[1]() + ',' + fs[2]()",
     "1,2,3"},
    {"var fs = []; for (let k in keyed) fs[fs.length] = () => k; fs[0]() + fs[3]()", "0a"},
    {"function f() { for (var x of three) return x } f()", "1", {"return"}},
    {"function f() { for (var x of [7, 8]) return x } f()", "7"},
    {"function f() { var n = 0; for (var i = 0; i < 10; i++) { if (i == 4) return n; n += i } } f()", "6"},
    {"function f() { for (const x of three) { for (const y of three) return x + y } } f()", "2",
     {"return", "return"}},
    // Inside functions the names resolve to slots: the loop environments
    // must stand where the scope analysis counted them.
    {"function f(o) { var s = ''; for (let k in o) { let t = k; s += t } return s } f(keyed)", "01ba"},
    {"function f(xs) { var r = 0; for (var i = 0; i < xs.length; i++) { for (const x of xs) r += x * i } return r }"
     " f([1, 2])",
     "3"},
    {"function f(xs) { for (const [a, b] of xs) { var last = a + b } return last } f([[1, 2], [3, 4]])", "7"},
    {"function f() { let i = 'outer'; for (let i = 0; i < 1; i++) {} return i } f()", "outer"},
    {"function f(x) { for (let x of [x]) return x } f(1)",
     "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"function f(x) { for (var y of [x]) return y } f(1)", "1"},
    {"function f(o) { var r = []; for (var [k, v] of o) r[r.length] = k + v; return r } f([[1, 2]])", "[ 3 ]"},
    {"function f() { var t = 0; for (t of [4, 5]); return t } f()", "5"},
};
INSTANTIATE_TEST_SUITE_P(Closures, Loops, ::testing::ValuesIn(k_closure_cases));

using LoopRun = testing::FixtureRun;

// A replaced Array.prototype[@@iterator] runs wherever an array is
// iterated: for-of, spread and destructuring alike.
TEST_F(LoopRun, AReplacedArrayIteratorRunsEverywhere) {
    set_array_iterator(testing::iteration_natives::refuse);
    for (const std::string_view source : {"var s = 0; for (var x of [1, 2]) s += x; s", "[...[1, 2]]", "var [d] = [1]"}) {
        SCOPED_TRACE(source);
        testing::ScriptOutcome outcome = run(source);
        EXPECT_EQ(outcome.text, "Uncaught TypeError: @@iterator must not be called");
        EXPECT_EQ(outcome.console, std::vector<std::string>{"@@iterator called"});
    }
}

TEST_F(LoopRun, ForInKeysOfArraysAndHoles) {
    JsValue array = JsValue::object(interp.objects.alloc_array(
        interp.intrinsics.array_prototype, ElementSlots{JsValue::number(1), std::nullopt, JsValue::number(3)}));
    put(array, "extra", JsValue::number(4));
    define(array, "quiet", Property::data(JsValue::number(5), true, false, true));
    JsExpected<std::vector<JsString>> keys = for_in_keys(interp, array.as_object());
    ASSERT_TRUE(keys.has_value());
    std::vector<std::string> texts;
    for (const JsString& key : *keys) texts.push_back(key.str());
    // Never "length"; a hole is no key.
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "2", "extra"}));
}

// An iterable made of functions and arrays alone: `it` yields 1, 2, 3 and
// logs its `return` calls in `log`.
constexpr std::string_view k_function_iterator =
    "var log = [], n = 0; function it() {}"
    " it[Symbol.iterator] = function () { return it };"
    " it.next = function () { var r = []; r.done = n >= 3; r.value = ++n; return r };"
    " it.return = function () { log.push('return'); return [] };";

TEST(LoopsInTheRealm, Scripts) {
    struct Row {
        std::string_view source;
        std::string_view text;
    };
    const Row rows[] = {
        {"var fs = []; for (let i = 0; i < 3; i++) fs.push(() => i); [fs[0](), fs[1](), fs[2]()].join()",
         "0,1,2"},
        {"var fs = []; for (const x of [1, 2, 3]) fs.push(() => x); [fs[0](), fs[1](), fs[2]()].join()",
         "1,2,3"},
        // Each iteration's record of a lexical head is made from the head's
        // names alone, none initialised before its value is bound.
        {"var out = []; for (const [a, {b = a}] of [[1, {}], [2, {b: 5}]]) out.push(a + b); out.join()", "2,7"},
        {"var out = []; for (const {a, ...rest} of [{a: 1, b: 2}, {a: 3}]) out.push(a, Object.keys(rest).length);"
         " out.join()",
         "1,1,3,0"},
        {"for (let [a, b] of [a]) {}", "Uncaught ReferenceError: Cannot access 'a' before initialization"},
        {"for (const k in {k}) {}", "Uncaught ReferenceError: Cannot access 'k' before initialization"},
        {"var out = []; for (const x of [1]) { try { x = 2 } catch (e) { out.push(e.message) } } out.join()",
         "Assignment to constant variable 'x'"},
        {"var out = []; for (const x of [1, 2]) { const x = 5; out.push(x) } out.join()", "5,5"},
        {"function* g() { for (const [k, v] of [[1, 2], [3, 4]]) yield k + v; for (let k in {p: 1}) yield k }"
         " [...g()].join()",
         "3,7,p"},
        {"var out = []; for (let i = 0, j = 10; i < j; i += 4, j--) out.push(i + ':' + j); out.join()", "0:10,4:9"},
        {"var out = []; for (let [a, b] = [1, 5]; a < b; a += 2) out.push(a); out.join()", "1,3"},
        {"for (let i = i; ;) {}", "Uncaught ReferenceError: Cannot access 'i' before initialization"},
        {"for (const c = 0; c < 1; c++) {}", "Uncaught TypeError: Assignment to constant variable 'c'"},
        {"var out = []; for (using r = null; out.length < 2;) out.push(1); for (using s of [null, undefined]) out.push(2);"
         " out.join()",
         "1,1,2,2"},
        {"Array.prototype[Symbol.iterator] = function () { throw 1 }; var r = []; for (const x of [1, 2]) r.push(x);"
         " r.join()",
         "Uncaught 1"},
        {"for (var x of it) break; log.join()", "return"},
        {"for (var x of it) ; [x, log.length].join()", "3,0"},
        {"try { var [a, [b]] = it } catch (e) { log.push(e.message) } log.join()", "return,number is not iterable"},
        {"it.next = function () { it.next = function () { var r = []; r.done = true; return r }; var r = [];"
         " r.value = 'first'; return r }; var seen = []; for (var x of it) seen.push(x); seen.join()",
         "first"},
        {"it.next = function () { return 1 }; for (var x of it);",
         "Uncaught TypeError: iterator result is not an object"},
        {"it.return = function () { log.push('return'); return 1 }; for (var x of it) break;",
         "Uncaught TypeError: iterator return result is not an object"},
        {"it.return = function () { throw 'from return' }; try { for (var x of it) throw 'from body' } catch (e) { e }",
         "from body"},
        {"[...it].join()", "1,2,3"},
        {"function sum(a, b, c) { return a + b + c } sum(...it)", "6"},
        {"var s = ''; for (k in {b: 1, a: 2, 1: 0, 0: 0}) s += k; s", "01ba"},
        {"var o = Object.create({x: 1, y: 2}); Object.defineProperty(o, 'x', {value: 2, enumerable: false});"
         " var s = ''; for (var k in o) s += k; s",
         "y"},
        {"var calls = 0; var g = {next() { return {done: false, value: 1} }, return() { calls++; return {} },"
         " [Symbol.iterator]() { return this }}; for (var x of g) break; calls",
         "1"},
        {"var p = new Proxy({}, {ownKeys: () => ['b', 'a'], getOwnPropertyDescriptor: (t, k) =>"
         " k === 'a' ? {value: 1, enumerable: true, configurable: true} : undefined}); var s = '';"
         " for (var k in p) s += k; s",
         "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(testing::run_in_realm(std::string(k_function_iterator) + std::string(row.source)).text, row.text);
    }
}

// A function or class is an object to for-in: its enumerable own keys
// (static fields, properties set on it), then those of its prototype chain,
// in plain code and on the stepper alike.
TEST(LoopsInTheRealm, ForInVisitsTheKeysOfFunctions) {
    const testing::ScriptCase cases[] = {
        {"function F() {} F.x = 1; F.y = 2; var s = []; for (var k in F) s.push(k); s.join()", "x,y"},
        // Methods, accessors and private names are not enumerable keys.
        {"class C { static a = 1; static m() {} static #p = 2; static get g() { return 1 } } C.b = 2; var s = [];"
         " for (const k in C) s.push(k); s.join()",
         "a,b"},
        {"class B { static p = 1 } class D extends B { static q = 2 } var s = []; for (const k in D) s.push(k); s.join()",
         "q,p"},
        {"Function.prototype.z = 1; Object.prototype.w = 2; var s = []; for (var k in () => 0) s.push(k); s.join()",
         "z,w"},
        {"function F() {} var g = F.bind(null); g.w = 1; var s = []; for (var k in g) s.push(k); s.join()", "w"},
        // An own non-enumerable key hides the prototype's.
        {"function F() {} Object.defineProperty(F, 'h', {value: 1}); Function.prototype.h = 2; var s = [];"
         " for (var k in F) s.push(k); s.join() + '|'",
         "|"},
        {"function F() {} F.x = 1; F[Symbol('s')] = 1; F[2] = 0; var s = []; for (var k in F) s.push(k); s.join()",
         "2,x"},
        // A function on an object's prototype chain lends its keys.
        {"function F() {} F.x = 1; var o = Object.create(F); o.y = 2; var s = []; for (var k in o) s.push(k); s.join()",
         "y,x"},
        {"function F() {} F.x = 1; function f() { for (const k in F) return k } f()", "x"},
        {"function F() {} F.x = 1; function* g() { for (const k in F) yield k } [...g()].join()", "x"},
        {"function F() {} F.x = 1; async function h() { var s = []; for (const k in F) s.push(k); return s.join() }"
         " h().then(v => console.log(v)); 0",
         "0", {"x"}},
        {"function F() {} F.x = 1; async function* i() { for (const k in F) yield k } i().next().then(r => console.log(r.value)); 0",
         "0", {"x"}},
    };
    testing::check_script_cases(cases);
}

// for-of over an array runs the iteration a script gave it, its own
// @@iterator, Array.prototype's or %ArrayIteratorPrototype%'s `next` and
// `return`, in the four kinds of function alike. `run(f)` prints what f
// answers: f is called with a function that loops over its argument and
// answers the values joined.
TEST(LoopsInTheRealm, ForOfRunsAReplacedArrayIteration) {
    constexpr std::string_view k_kinds =
        "function plain(a) { var r = []; for (const v of a) r.push(v); return r.join() }"
        " function* gen(a) { var r = []; for (const v of a) r.push(v); return r.join() }"
        " async function asy(a) { var r = []; for (const v of a) r.push(v); return r.join() }"
        " async function* agen(a) { var r = []; for (const v of a) r.push(v); return r.join() }"
        " function all(a) { console.log(plain(a)); console.log(gen(a).next().value);"
        " asy(a).then(v => console.log(v)); agen(a).next().then(r => console.log(r.value)) }";
    struct Row {
        std::string_view source;
        std::vector<std::string> console;
        std::string_view text = "undefined";
    };
    const Row rows[] = {
        {"var a = [1, 2, 3]; a[Symbol.iterator] = function* () { yield 'own' }; all(a)", {"own", "own", "own", "own"}},
        {"Array.prototype[Symbol.iterator] = function* () { yield 'proto' }; all([1, 2])",
         {"proto", "proto", "proto", "proto"}},
        {"var a = [1, 2]; a[Symbol.iterator] = Array.prototype.values; all(a)", {"1,2", "1,2", "1,2", "1,2"}},
        {"Object.getPrototypeOf([].values()).next = function () { return {done: true} }; all([1, 2])",
         {"", "", "", ""}},
        {"var a = [1, 2]; a[Symbol.iterator] = undefined; plain(a)", {}, "Uncaught TypeError: object is not iterable"},
        {"var a = [1, 2]; a[Symbol.iterator] = undefined; gen(a).next()", {},
         "Uncaught TypeError: object is not iterable"},
        // Leaving early calls a `return` a script gave the array iterator,
        // on that iterator.
        {"var it = Object.getPrototypeOf([].values()), seen = [];"
         " it.return = function () { seen.push(this.next().value); return {} };"
         " function first(a) { for (const v of a) return v } function* g(a) { for (const v of a) return v }"
         " first([5, 6, 7]); g([5, 6, 7]).next(); seen.join()",
         {}, "6,6"},
        {"var it = Object.getPrototypeOf([].values()), n = 0; it.return = function () { n++; return {} };"
         " for (const v of [1, 2]); for (const v of [1, 2]) break; n",
         {}, "1"},
        // The realm's own iteration, unchanged: the loop sees what the
        // body appends.
        {"var a = [1]; for (const v of a) if (a.length < 3) a.push(v + 1); a.join()", {}, "1,2,3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        testing::ScriptOutcome outcome = testing::run_in_realm(std::string(k_kinds) + std::string(row.source));
        EXPECT_EQ(outcome.text, row.text);
        EXPECT_EQ(outcome.console, row.console);
    }
}

// A `let` head gives each iteration its own bindings, however the loop
// runs: at the top level and in a function body (their flat form), as a
// labelled loop, and in generators and async functions (the stepper). A closure made in the init, the test, the body or the update
// keeps the record of its pass.
TEST(LoopsInTheRealm, LetHeadsBindPerIteration) {
    const testing::ScriptCase cases[] = {
        {"var fs = []; for (let i = 0; i < 3; i++) fs.push(() => i); fs.map(f => f()).join()", "0,1,2"},
        {"function f() { var fs = []; for (let i = 0; i < 3; i++) fs.push(() => i); return fs.map(g => g()).join() }"
         " f() + '|' + f()",
         "0,1,2|0,1,2"},
        {"var fs = []; l: for (let i = 0; i < 3; i++) { fs.push(() => i); continue l } fs.map(f => f()).join()",
         "0,1,2"},
        {"function f() { var fs = []; l: for (let i = 0; i < 4; i++) { if (i == 1) continue l; fs.push(() => i) }"
         " return fs.map(g => g()).join() } f()",
         "0,2,3"},
        // The body's change to the binding is carried into the next pass.
        {"var fs = []; for (let i = 0; i < 5; i++) { fs.push(() => i); i++ } fs.map(f => f()).join()", "1,3,5"},
        // Closures of one pass share its record.
        {"var get, set; for (let i = 0; i < 1; i++) { get = () => i; set = v => i = v } set(9); get()", "9"},
        {"var fs = []; for (let i = 0, j = 10; i < 3; i++, j--) fs.push(() => i + ':' + j); fs.map(f => f()).join()",
         "0:10,1:9,2:8"},
        // The init's closure keeps the init's record; the test's and the
        // update's keep the record of their pass.
        {"var fs = []; for (let i = 0, g = () => i; i < 2; i++) fs.push(g); fs.map(f => f()).join()", "0,0"},
        {"var fs = []; for (let i = 0; fs.push(() => i), i < 2; i++) {} fs.map(f => f()).join()", "0,1,2"},
        {"var fs = []; for (let i = 0; i < 2; fs.push(() => i), i++) {} fs.map(f => f()).join()", "1,2"},
        {"var cs = []; for (let i = 0; i < 2; i++) cs.push(class { v() { return i } }); cs.map(C => new C().v()).join()",
         "0,1"},
        {"var fs = []; for (let i = 0; i < 2; i++) for (let j = 0; j < 2; j++) fs.push(() => '' + i + j);"
         " fs.map(f => f()).join()",
         "00,01,10,11"},
        // A constant head cannot change: one binding serves every pass.
        {"var fs = []; for (const o = {n: 0}; o.n < 3; o.n++) fs.push(() => o.n); fs.map(f => f()).join()", "3,3,3"},
        {"var fs = []; for (var i = 0; i < 3; i++) fs.push(() => i); fs.map(f => f()).join()", "3,3,3"},
        {"function* g() { for (let i = 0; i < 3; i++) yield () => i } [...g()].map(f => f()).join()", "0,1,2"},
        {"function* g() { for (let i = 0; i < 3; i++) { const v = yield; yield () => i + v } }"
         " var it = g(), out = []; for (let n = 0; n < 3; n++) { it.next(); out.push(it.next(n * 10).value) }"
         " out.map(f => f()).join()",
         "0,11,22"},
        {"async function h() { var fs = []; for (let i = 0; i < 3; i++) { await null; fs.push(() => i) }"
         " return fs.map(f => f()).join() } h().then(v => console.log(v)); 0",
         "0", {"0,1,2"}},
        {"var ps = []; for (let i = 0; i < 3; i++) ps.push((async () => { await null; return i * 10 })());"
         " Promise.all(ps).then(v => console.log(v.join())); 0",
         "0", {"0,10,20"}},
        {"async function f() { var ps = []; for (let i = 0; i < 3; i++) ps.push(new Promise(r => r()).then(() => i));"
         " return (await Promise.all(ps)).join() } f().then(console.log); 0",
         "0", {"0,1,2"}},
        // for-in and for-of heads already bind per iteration.
        {"var fs = []; for (let k in {a: 1, b: 2}) fs.push(() => k); for (const v of [3, 4]) fs.push(() => v);"
         " fs.map(f => f()).join()",
         "a,b,3,4"},
        {"function* g() { for (const v of [1, 2]) yield () => v; for (let k in {c: 1}) yield () => k }"
         " [...g()].map(f => f()).join()",
         "1,2,c"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
