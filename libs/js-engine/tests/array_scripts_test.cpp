// Array builtins through whole scripts in the full realm: the behaviours a
// user reaches by writing JavaScript, with the console lines they log.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "builtins/array_common.hpp"
#include "engine_test_driver.hpp"
#include "runtime/memory_account.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

TEST(ArrayScripts, Construction) {
    const ScriptCase cases[] = {
        // largest length
        {"Array(1048576).length", "1048576"},
        // too long
        {"Array(1048577)", "Uncaught RangeError: Invalid array length"},
        // fractional
        {"new Array(1.5)", "Uncaught RangeError: Invalid array length"},
        // one string
        {"Array('3')", "[ '3' ]"},
        // holes
        {"var a = new Array(3); [a.length, 0 in a].join()", "3,false"},
        // array-like too long before reading
        {"Array.from({ length: 2000000, get 0() { console.log('read'); } })", "Uncaught RangeError: Invalid array length"},
        // array-like
        {"Array.from({ length: 2, 0: 'x' })", "[ 'x', undefined ]"},
        // code points
        {"Array.from('a\\u{1F600}b').length", "3"},
        // mapfn not a function
        {"Array.from([1, 2], 5)", "Uncaught TypeError: Array.from mapfn is not a function"},
        // mapfn undefined
        {"Array.from([1, 2], undefined)", "[ 1, 2 ]"},
        // mapping with index and this
        {"Array.from([5, 6], function (v, k) { return v + k + this.d; }, { d: 10 })", "[ 15, 17 ]"},
        // no argument
        {"Array.from()", "Uncaught TypeError: Cannot read properties of undefined (reading a Symbol key)"},
        // iterator method not a function
        {"Array.from({ [Symbol.iterator]: 1 })",
         "Uncaught TypeError: the @@iterator property of the argument is not a function"},
        // iterator method answers a function
        {"Array.from({ [Symbol.iterator]() { return function () {}; } })",
         "Uncaught TypeError: result of Symbol.iterator is not an object"},
        // throwing mapfn closes the iterator
        {"var it = { [Symbol.iterator]() { return this; }, next() { return { value: 1, done: false }; },"
         "  return() { console.log('closed'); return {}; } };"
         "try { Array.from(it, function () { throw 'mapped'; }); } catch (e) { e }",
         "mapped", {"closed"}},
        // throwing next does not close
        {"var it = { [Symbol.iterator]() { return this; }, next() { throw 'next'; },"
         "  return() { console.log('closed'); return {}; } };"
         "try { Array.from(it); } catch (e) { e }",
         "next"},
        // of
        {"Array.of(7)", "[ 7 ]"},
        // of on a non-constructor
        {"Array.of.call({}, 1, 2)", "[ 1, 2 ]"},
        // of on a constructor
        {"function F(n) { this.n = n; } var o = Array.of.call(F, 1, 2); [o instanceof F, o.n, o[1], o.length].join()",
         "true,2,2,2"},
        // isArray through a proxy
        {"Array.isArray(new Proxy([], {}))", "true"},
        // isArray of a revoked proxy
        {"var r = Proxy.revocable([], {}); r.revoke(); Array.isArray(r.proxy)",
         "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked"},
        // new.target is ignored
        {"class A extends Array {} Object.getPrototypeOf(Array.call(null, 1)) === Array.prototype",
         "true"},
        // species getter
        {"Object.getOwnPropertyDescriptor(Array, Symbol.species).get.name", "get [Symbol.species]"},
        // prototype descriptor
        {"var d = Object.getOwnPropertyDescriptor(Array, 'prototype'); [d.writable, d.enumerable, d.configurable].join()",
         "false,false,true"},
        // prototype names: the 37 methods, then constructor
        {"var n = Object.getOwnPropertyNames(Array.prototype); [n.length, n[0], n[n.length - 1]].join()",
         "38,push,constructor"},
        {"[Array.name, Array.length, Object.getOwnPropertyNames(Array).join()]",
         "[ 'Array', 1, 'length,name,prototype,isArray,of,from' ]"},
        // fifty large arrays
        {"var all = []; for (var i = 0; i < 50; i++) all.push(new Array(1048576)); all.length",
         "50"},
    };
    check_script_cases(cases);
}

TEST(ArrayScripts, Species) {
    const ScriptCase cases[] = {
        // constructor without species
        {"var a = [1, 2]; a.constructor = {}; Array.isArray(a.map(function (x) { return x; }))",
         "true"},
        // constructor 5
        {"var a = [1]; a.constructor = 5; a.slice()",
         "Uncaught TypeError: Array species is not a constructor"},
        // species null
        {"var a = [1]; a.constructor = { [Symbol.species]: null }; a.slice()", "[ 1 ]"},
        // subclass
        {"class A extends Array {} var a = new A(1, 2, 3); var s = a.filter(function () { return true; });"
                     "[s instanceof A, s.length].join()",
         "true,3"},
        // splice fills the species result
        {"function S(n) { console.log('S ' + n); } var a = [1, 2, 3]; a.constructor = { [Symbol.species]: S };"
         "var r = a.splice(0, 2); [r instanceof S, r[0], r[1], r.length].join()",
         "true,1,2,2", {"S 2"}},
        // a result that refuses its elements
        {"var a = [1]; a.constructor = { [Symbol.species]: function () { return Object.freeze({}); } };"
         "a.map(function (x) { return x; })",
         "Uncaught TypeError: Cannot create property '0'"},
        // concat keeps a result whose length is read-only
        {"var a = [1]; a.constructor = { [Symbol.species]: function () {"
         "  return Object.defineProperty({}, 'length', { value: 0, writable: false }); } };"
         "var r = a.concat(2); [r.length, r[0], r[1]].join()",
         "0,1,2"},
    };
    check_script_cases(cases);
}

// What ArraySpeciesCreate of the array `source` made by `setup` holds at its
// peak and leaves live, called straight from here: the memory a run is
// charged for it, limit tests included.
struct HeldBytes {
    std::int64_t kept = 0;
    std::int64_t peak = 0;
};
HeldBytes species_create_bytes(std::string_view setup, std::uint64_t length) {
    HeldBytes held;
    JsExpected<Program> program = parse_program(setup);
    EXPECT_TRUE(program.has_value());
    if (!program) return held;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope scope(std::uint64_t{256} << 20);
        Interpreter interp(RealmSetup::Full);
        EXPECT_TRUE(interp.run_program(*program).has_value());
        JsResult source = interp.get_v(JsValue::object(interp.global_object), "source");
        ASSERT_TRUE(source.has_value());
        // Blocks the script's collections kept for reuse go back first: the
        // peak counts bytes in use, and both paths start with none kept.
        memory::give_back_kept();
        memory::Account& account = *memory::current_account();
        const std::int64_t before = account.live;
        account.peak = before;
        JsResult made = array_species_create(interp, *source, length);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(interp.objects.array_length(made->as_object()), length);
        held = {account.live - before, account.peak - before};
    });
    EXPECT_TRUE(ran.has_value());
    return held;
}

// Slicing, mapping and the other copies of an ordinary array make their
// result without running the general path while Array's "constructor"
// and @@species are the realm's; they must charge what the general path
// charges, in its order: the same steps, objects, call-depth refusals,
// step-limit stops and memory. The general path runs when @@species is another
// getter that answers its receiver, or when "constructor" is found on
// Object.prototype instead.
TEST(ArrayScripts, RealmSpeciesChargesWhatTheGeneralPathCharges) {
    // The realm's getter stays held either way: the stores hold the same
    // records when the script starts.
    const char* const species_from = "var kept = Object.getOwnPropertyDescriptor(Array, Symbol.species).get;"
                                     " var g = Object.getOwnPropertyDescriptor(%s, Symbol.species).get;"
                                     " Object.defineProperty(Array, Symbol.species, { get: g })";
    auto setup_with = [&](const char* holder) {
        std::string text = species_from;
        text.replace(text.find("%s"), 2, holder);
        return text;
    };
    const std::string fast_setup = setup_with("Array");
    const std::string general_setups[] = {
        setup_with("Promise"),
        "delete Array.prototype.constructor; Object.prototype.constructor = Array",
    };
    const char* const scripts[] = {
        "var a = [1, 2, 3, 4]; var r = [a.slice(), a.slice(1, 3), a.concat([5]), a.map(function (x) { return x * 2 }),"
        " a.filter(function (x) { return x & 1 }), a.splice(1, 2), [[1], [2, [3]]].flat(2),"
        " a.flatMap(function (x) { return [x, x] })]; JSON.stringify(r)",
        "var a = [1, , 3]; a.length = 40; var out = []; for (var i = 0; i < 30; i++) out.push(a.slice(i % 5).length);"
        " out.join()",
        "var a = []; a.length = 100000; var b = a.slice(); [b.length, 0 in b].join()",
        // The getter's call is refused one level below the deepest call.
        "let max = 0, errs = 0; function f(n) { max = n; try { f(n + 1) } catch (e) { errs++ }"
        " try { [n].slice() } catch (e) { errs += 1000 } } f(0); [max, errs].join()",
        // Receivers the shortcut leaves to the general path either way.
        "class A extends Array {} var b = new A(1, 2); var c = [1]; c.constructor = Array;"
        " [b.slice() instanceof A, c.slice().length, Array.prototype.slice.call({length: 2, 0: 'x'}).length].join()",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        for (const std::string& general_setup : general_setups) {
            SCOPED_TRACE(general_setup);
            testing::expect_same_cost(fast_setup, general_setup, script);
        }
    }
    for (const std::uint64_t length : {0, 3, 100000}) {
        SCOPED_TRACE(length);
        const HeldBytes fast = species_create_bytes(fast_setup + "; var source = [1, 2]", length);
        for (const std::string& general_setup : general_setups) {
            SCOPED_TRACE(general_setup);
            const HeldBytes general = species_create_bytes(general_setup + "; var source = [1, 2]", length);
            EXPECT_EQ(fast.kept, general.kept);
            EXPECT_EQ(fast.peak, general.peak);
        }
    }
}

TEST(ArrayScripts, Callbacks) {
    const ScriptCase cases[] = {
        // forEach skips a hole
        {"var calls = []; [, 1].forEach(function (v, k, o) { calls.push(v + ':' + k + ':' + o.length); }); calls.join()",
         "1:1:2"},
        // find reads a hole
        {"var calls = []; [, 1].find(function (v, k) { calls.push(v + ':' + k); }); calls.join()",
         "undefined:0,1:1"},
        // missing callback
        {"[].forEach()", "Uncaught TypeError: Array.prototype.forEach requires a callback function"},
        // object callback
        {"[1].map({})", "Uncaught TypeError: Array.prototype.map requires a callback function"},
        // array-like length text
        {"var n = 0; Array.prototype.some.call({ length: '2', 0: 0, 1: 5 }, function (x) { n++; return x; }) + ',' + n",
         "true,2"},
        // map keeps holes
        {"var m = [1, , 3].map(function (x) { return x * 2; }); [m.length, 1 in m, m[2]].join()", "3,false,6"},
        // filter drops holes
        {"[1, , 3].filter(function () { return true; })", "[ 1, 3 ]"},
        // findLast order
        {"var seen = []; var r = [1, 2, 3].findLast(function (x) { seen.push(x); return x < 3; }); r + ':' + seen.join()",
         "2:3,2"},
        // findLastIndex
        {"[1, 2, 3].findLastIndex(function (x) { return x < 3; })", "1"},
        // push during forEach
        {"var a = [1, 2]; var n = 0; a.forEach(function () { n++; a.push(0); }); n", "2"},
        // delete during walk
        {"var a = [1, 2, 3]; var seen = []; a.forEach(function (x, k) { if (k === 0) delete a[1]; seen.push(x); }); seen.join()",
         "1,3"},
        // map over a too long array-like
        {"Array.prototype.map.call({ length: 2000000 }, function () { console.log('called'); })",
         "Uncaught RangeError: Invalid array length"},
        // getter runs with the array
        {"var a = [1, 2]; Object.defineProperty(a, 1, { get() { return this === a; } }); a.map(function (x) { return x; })[1]",
         "true"},
        // thisArg
        {"var o = {}; var t; [1].forEach(function () { t = this; }, o); t === o", "true"},
        // reduce calls
        {"var calls = []; var r = [1, 2, 3].reduce(function (a, b, k) { calls.push(a + ':' + b + ':' + k); return a + b; }); r + ' ' + calls.join()",
         "6 1:2:1,3:3:2"},
        // reduceRight calls
        {"var calls = []; var r = [1, 2, 3].reduceRight(function (a, b, k) { calls.push(a + ':' + b + ':' + k); return a + b; }); r + ' ' + calls.join()",
         "6 3:2:1,5:1:0"},
        // reduce over leading holes
        {"var n = 0; [, , 3].reduce(function () { n++; }) + ',' + n", "3,0"},
        // reduce over holes only
        {"[, ,].reduce(function () {})", "Uncaught TypeError: Reduce of empty array with no initial value"},
        // reduce with undefined initial
        {"[].reduce(function () {}, undefined)", "undefined"},
        // reduce this
        {"'use strict'; var t = 1; [5].reduce(function () { t = this; }, 1); t", "undefined"},
        // reduce callback first
        {"[].reduce()", "Uncaught TypeError: Array.prototype.reduce requires a callback function"},
        // a proxy receiver: the length, then has and get per present index
        {"var log = []; var p = new Proxy([7, , 8], { has(t, k) { log.push('has ' + k); return k in t; },"
         "  get(t, k) { log.push('get ' + String(k)); return t[k]; } });"
         "Array.prototype.forEach.call(p, function () {}); log.join()",
         "get length,has 0,get 0,has 1,has 2,get 2"},
        // an enormous array-like ends at the step limit
        {"Array.prototype.forEach.call({ length: 2 ** 53 - 1 }, function () {})", testing::k_step_limit_text, {},
         testing::step_limit(10000)},
    };
    check_script_cases(cases);
}

TEST(ArrayScripts, Search) {
    const ScriptCase cases[] = {
        // NaN
        {"[[NaN].indexOf(NaN), [NaN].includes(NaN), [-0].indexOf(0), [0].includes(-0)].join()", "-1,true,0,true"},
        // holes
        {"[[, 1].indexOf(undefined), [, 1].includes(undefined)].join()", "-1,true"},
        // empty skips the position
        {"[].indexOf(1, { valueOf() { throw 1; } })", "-1"},
        // symbol position
        {"[1].indexOf(1, Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
        // objects by identity
        {"['a'].indexOf(new String('a'))", "-1"},
        // lastIndexOf
        {"var a = [1, 2, 1]; [a.lastIndexOf(1), a.lastIndexOf(1, -2), a.lastIndexOf(1, -4), a.lastIndexOf(1, undefined)].join()",
         "2,0,-1,0"},
        // proxy traps
        {"var log = []; var p = new Proxy([1, , 3], { has(t, k) { log.push('has ' + k); return k in t; },"
                        "  get(t, k) { log.push('get ' + String(k)); return t[k]; } });"
                        "Array.prototype.indexOf.call(p, 3); Array.prototype.includes.call(p, 0); log.join()",
         "get length,has 0,get 0,has 1,has 2,get 2,get length,get 0,get 1,get 2"},
    };
    check_script_cases(cases);
}

TEST(ArrayScripts, Copying) {
    const ScriptCase cases[] = {
        // concat
        {"[1].concat(2, [3, [4]])", "[ 1, 2, 3, [ 4 ] ]"},
        // concat holes
        {"var c = [, 1].concat([, 2]); [c.length, 0 in c, 2 in c].join()", "4,false,false"},
        // concat spreadable object
        {"[0].concat({ [Symbol.isConcatSpreadable]: true, length: 2, 0: 'a', 1: 'b' })",
         "[ 0, 'a', 'b' ]"},
        // concat unspreadable array
        {"var b = [1]; b[Symbol.isConcatSpreadable] = false; [0].concat(b).length", "2"},
        // concat of a string receiver
        {"typeof Array.prototype.concat.call('ab')[0]", "object"},
        // concat past the element limit
        {"[].concat({ [Symbol.isConcatSpreadable]: true, length: 2000000 })",
         "Uncaught RangeError: Invalid array length"},
        // slice
        {"[[1, 2, 3].slice(-2), [1, 2, 3].slice(2, 1), [1, 2, 3].slice(0, undefined)].join('|')", "2,3||1,2,3"},
        // slice keeps holes
        {"var s = [1, , 3].slice(); [s.length, 1 in s].join()", "3,false"},
        // slice of a long array-like
        {"Array.prototype.slice.call({ length: 2000000 })",
         "Uncaught RangeError: Invalid array length"},
        // flat
        {"[[1, [2, [3]]].flat(), [1, [2, [3]]].flat(Infinity), [1, , [2]].flat(0), [1, , [2, , 3]].flat()].join('|')",
         "1,2,3|1,2,3|1,2|1,2,3"},
        // flat(0) drops holes
        {"[1, , [2]].flat(0)", "[ 1, [ 2 ] ]"},
        // flat of a self-containing array
        {"var a = [1]; a.push(a); a.flat(Infinity)",
         "Uncaught RangeError: Maximum call stack size exceeded"},
        // flatMap
        {"[1, 2].flatMap(function (x) { return [x, x * 2]; })", "[ 1, 2, 2, 4 ]"},
        // flatMap one level
        {"[1].flatMap(function (x) { return [[x]]; })", "[ [ 1 ] ]"},
        // flatMap needs a function
        {"[].flatMap(5)", "Uncaught TypeError: Array.prototype.flatMap requires a callback function"},
        // flatMap's mapper arguments and this
        {"var o = {}; var seen = []; [5].flatMap(function (x, k, a) { seen.push(this === o, x, k, a.length); return x; }, o);"
         "seen.join()",
         "true,5,0,1"},
    };
    check_script_cases(cases);
}

TEST(ArrayScripts, LengthChanges) {
    const ScriptCase cases[] = {
        // push past the safe length
        {"var o = { length: 2 ** 53 - 1 }; try { Array.prototype.push.call(o, 1); } catch (e) { e.message + ' ' + Object.keys(o) }",
         "Pushing this many elements onto the array would exceed the maximum length length"},
        // push with no items
        {"var o = { length: 2 ** 53 - 1 }; Array.prototype.push.call(o)", "9007199254740991"},
        // push past the element limit
        {"new Array(1048576).push(1)", "Uncaught RangeError: Invalid array length"},
        // frozen pop
        {"Object.freeze([1]).pop()", "Uncaught TypeError: Cannot delete property '0'"},
        // frozen push
        {"Object.freeze([1]).push(2)", "Uncaught TypeError: Cannot add property 1, object is not extensible"},
        // pop of an array-like
        {"var o = { length: '2', 1: 'x' }; Array.prototype.pop.call(o) + ' ' + o.length + ' ' + (1 in o)",
         "x 1 false"},
        // shift a hole
        {"var a = [, 1]; [a.shift(), a.length, a[0]].join()", ",1,1"},
        // splice forms
        {"var a = [1, 2, 3]; var b = [1, 2, 3]; var c = [1, 2, 3]; var d = [1, 2, 3];"
                         "[a.splice(), a, b.splice(-2), b, c.splice(1, Infinity), c, d.splice(1, -5, 'x'), d].join('|')",
         "|1,2,3|2,3|1|2,3|1||1,x,2,3"},
        // splice keeps holes
        {"var r = [0, , 2].splice(0, 3); [r.length, 1 in r].join()", "3,false"},
        // toSpliced
        {"[0, , 2].toSpliced(0, 0)", "[ 0, undefined, 2 ]"},
        // toSpliced of an array-like
        {"Array.prototype.toSpliced.call({ length: 3 })", "[ undefined, undefined, undefined ]"},
        // toSpliced past the element limit
        {"Array.prototype.toSpliced.call({ length: 1048576 }, 0, 0, 1)",
         "Uncaught RangeError: Invalid array length"},
        // unshift
        {"var a = [1, 2]; [a.unshift(0), a].join('|')", "3|0,1,2"},
    };
    check_script_cases(cases);
}

TEST(ArrayScripts, ElementWrites) {
    const ScriptCase cases[] = {
        // copyWithin
        {"[1, 2, 3, 4, 5].copyWithin(0, 3)", "[ 4, 5, 3, 4, 5 ]"},
        // frozen fill
        {"Object.freeze([1, 2]).fill(0)", "[ 1, 2 ]"},
        // frozen copyWithin over a hole
        {"Object.freeze([1, , 3]).copyWithin(0, 1)",
         "Uncaught TypeError: Cannot delete property '0'"},
        // with past the end
        {"[1, 2, 3].with(3, 0)", "Uncaught RangeError: Invalid index"},
        // with fills holes
        {"[1, , 3].with(0, 0)", "[ 0, undefined, 3 ]"},
        // with of an array-like
        {"Array.prototype.with.call({ length: 2 }, 0, 'a')", "[ 'a', undefined ]"},
        // at
        {"[[1, 2, 3].at(-1), [1, 2, 3].at(3), [1, 2, 3].at(1.7)].join()", "3,,2"},
        // fill a new array
        {"new Array(3).fill(7)", "[ 7, 7, 7 ]"},
    };
    check_script_cases(cases);
}

TEST(ArrayScripts, Sort) {
    const ScriptCase cases[] = {
        // comparator order
        {"var calls = []; [3, 1, 2].sort(function (a, b) { calls.push(a + '' + b); return a - b; }).join() + ' ' + calls.join()",
         "1,2,3 31,32,12"},
        // text order
        {"[10, 9, 1].sort()", "[ 1, 10, 9 ]"},
        // undefined and holes
        {"var a = [undefined, 3, , 1].sort(); [a.length, a[0], a[1], a[2], 3 in a].join()",
         "4,1,3,,false"},
        // code points
        {"['\\uFFFF', '\\u{1F600}'].sort()[0] === '\\uFFFF'", "true"},
        // null comparator
        {"[2, 1].sort(null)", "Uncaught TypeError: Array.prototype.sort comparator must be undefined or a function"},
        // comparator before receiver
        {"Array.prototype.sort.call(null, 5)",
         "Uncaught TypeError: Array.prototype.sort comparator must be undefined or a function"},
        // stable
        {"[{ k: 1, n: 'a' }, { k: 0, n: 'b' }, { k: 1, n: 'c' }].sort(function (x, y) { return x.k - y.k; }).map(function (o) { return o.n; }).join()",
         "b,a,c"},
        // BigInt result
        {"[1, 2].sort(function () { return 1n; })", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        // toSorted
        {"var a = [2, 1]; var s = a.toSorted(); [a, s, s === a].join('|')", "2,1|1,2|false"},
        // toSorted reads holes
        {"[undefined, 3, , 1].toSorted()", "[ 1, 3, undefined, undefined ]"},
        // objects convert on every comparison
        {"var n = 0; var o = { toString() { n++; return 'o'; } }; [o, o, o].sort(); n",
         "4"},
        // a native comparator's calls are charged, one step each: Math.min
        // reorders and makes thousands of calls more than Object.is, which
        // leaves the sorted input as it is (n - 1 calls); both pay 48,000
        // steps for moving 3,000 items
        {"var a = []; for (var i = 0; i < 3000; i++) a.push(i); a.sort(Math.min); 'sorted'", "sorted", {},
         testing::step_limit(148000)},
        {"var a = []; for (var i = 0; i < 3000; i++) a.push(i); a.sort(Math.min); 'sorted'",
         testing::k_step_limit_text, {}, testing::step_limit(103000)},
        {"var a = []; for (var i = 0; i < 3000; i++) a.push(i); a.sort(Object.is).length", "3000", {},
         testing::step_limit(103000)},
    };
    check_script_cases(cases);
}

TEST(ArrayScripts, Join) {
    const ScriptCase cases[] = {
        // self-containing
        {"var a = [1]; a.push(a); String(a)", "1,"},
        // side by side
        {"var b = [1]; [b, b].join()", "1,1"},
        // nullish
        {"[1, null, undefined, 2].join()", "1,,,2"},
        // separators
        {"[[1, 2].join(undefined), [1, 2].join(null), [].join('-'), [[1, 2], [3]].join(';')].join('|')",
         "1,2|1null2||1,2;3"},
        // joining again after a symbol
        {"var a = [Symbol()]; try { a.join(); } catch (e) {} a[0] = 1; a.join()", "1"},
        // toString through join
        {"Array.prototype.toString.call({ join: function () { return 'x'; } })", "x"},
        // toString without join
        {"Array.prototype.toString.call({})", "[object Object]"},
        // separator error first
        {"var read = false; var a = { length: 1, get 0() { read = true; } };"
                                  "try { Array.prototype.join.call(a, { toString() { throw 1; } }); } catch (e) {} read",
         "false"},
        // reverse
        {"var a = [1, , 3, ,].reverse(); [0 in a, a[1], 2 in a, a[3]].join()", "false,3,false,1"},
        // reverse over a read-only element
        {"var o = { length: 2, 0: 'a', 1: 'b' }; Object.defineProperty(o, 0, { writable: false }); Array.prototype.reverse.call(o); o[0] + o[1]",
         "aa"},
        // toReversed
        {"var a = [1, , 3]; [a.toReversed(), 1 in a].join('|')", "3,,1|false"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
