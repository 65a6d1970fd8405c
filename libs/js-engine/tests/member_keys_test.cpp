// Member accesses by a remembered key id (`o.name`) and by a number index
// (`a[i]`): the same answers, errors, trap keys and step charges as the
// access by the key's text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_test_driver.hpp"
#include "js/parser.hpp"
#include "runtime/stack_thread.hpp"

namespace js {
namespace {

struct Counted {
    std::string text;
    std::uint64_t steps = 0;
};

// Runs `source` on a new full-realm interpreter: its completion (or error)
// and the steps it charged.
Counted run_counted(std::string_view source) {
    Counted counted;
    JsExpected<Program> program = parse_program(source);
    EXPECT_TRUE(program.has_value()) << source;
    if (!program) return counted;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        JsResult result = interp.run_program(*program);
        counted.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        counted.steps = interp.steps;
    });
    EXPECT_TRUE(ran.has_value());
    return counted;
}

// `text` with each `@` replaced by a name long enough that hashing it costs
// a step.
std::string with_long_names(std::string text) {
    const std::string long_name = "n" + std::string(k_hashed_bytes_per_step + 2, 'x');
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
        text.replace(at, 1, long_name);
    return text;
}

// A run through the site's cache (`plain`) and one the cache cannot serve
// (`general`) answer alike, without an error, and take the same steps.
void expect_same_answer_and_steps(const std::string& plain_source, const std::string& general_source) {
    const Counted plain = run_counted(plain_source);
    const Counted general = run_counted(general_source);
    EXPECT_EQ(plain.text, general.text);
    EXPECT_NE(plain.text.find("Uncaught"), 0u);
    EXPECT_EQ(plain.steps, general.steps);
}

TEST(MemberKeys, NumberIndicesAnswerAsTheirText) {
    const testing::ScriptCase cases[] = {
        // A getter or setter of the prototype answers a hole, with the
        // array as receiver.
        {"Object.defineProperty(Array.prototype, 3, { get() { return this.length; }, set(v) { this.seen = v; } });"
         "const a = [0, 1, 2, , 4]; a[3] = 'w'; [a[3], a.seen, a.hasOwnProperty(3)].join()",
         "5,w,false"},
        {"Array.prototype[3] = 'p'; const a = [0, 1, 2, , 4]; const b = new Array(5); [a[3], b[3], a[4]].join()",
         "p,p,4"},
        {"Object.prototype[1] = 'o'; const o = { 0: 'own' }; [o[0], o[1], o[2]].join()", "own,o,"},
        // Frozen, sealed, non-extensible and read-only-length arrays.
        {"const a = Object.freeze([1, 2]); a[0] = 9; a[2] = 9; [a[0], a.length].join()", "1,2"},
        {"'use strict'; const a = Object.freeze([1, 2]); a[0] = 9",
         "Uncaught TypeError: Cannot assign to read-only property '0'"},
        {"const a = Object.seal([1]); a[0] = 2; a[1] = 3; [a[0], a.length].join()", "2,1"},
        {"'use strict'; const a = Object.seal([1]); a[0] = 2; a[1] = 3",
         "Uncaught TypeError: Cannot add property 1, object is not extensible"},
        {"const a = [1, 2]; Object.defineProperty(a, 'length', { writable: false }); a[1] = 5; a[2] = 3;"
         "[a[1], a[2], a.length].join()",
         "5,,2"},
        // An accessor index descriptor on the array itself.
        {"const a = [1, 2, 3]; Object.defineProperty(a, 1, { get() { return 'g'; }, set(v) { this.seen = v; } });"
         "a[1] = 5; [a[1], a.seen].join()",
         "g,5"},
        {"const a = [1, 2]; Object.defineProperty(a, 0, { value: 7, writable: false }); a[0] = 8; a[0]", "7"},
        // Typed arrays: out of range reads undefined and writes nothing;
        // -0 is the index 0, the text "-0" no index at all.
        {"const t = new Int8Array(2); t[5] = 1; t[-0] = 7; t[1] = 300; [t[5], t[0], t[-0], t['-0'], t[1], 5 in t].join()",
         ",7,7,,44,false"},
        {"const t = new BigInt64Array(1); t[0] = 5n; t[0] = 1", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        {"const t = new Float64Array(1); t[0] = { valueOf() { return 2.5; } }; t[0]", "2.5"},
        // Strings by code point; numbers that are no index go by text.
        {"const s = 'h\u00e9llo'; [s[1], s[4], s[5], s[-0], s[1.5], s[4294967295]].join()", "\u00e9,o,,h,,"},
        {"const s = new String('ab'); s[0] = 'z'; s[2] = 'c'; [s[0], s[2], s.length].join()", "a,c,2"},
        // Proxies see the key as a string.
        {"const log = []; const p = new Proxy([], { get(t, k) { log.push(typeof k + k); return 1; },"
         " set(t, k, v) { log.push(typeof k + k); return true; } }); p[0]; p[1] = 2; p[-0]; log.join()",
         "string0,string1,string0"},
        {"'use strict'; const p = new Proxy([], { set() { return false; } }); p[0] = 1",
         "Uncaught TypeError: 'set' on proxy: trap returned falsish for property '0'"},
        // Keys at the edges of the index range and of canonical text.
        {"const a = [1, 2]; a[4294967295] = 'big'; a['01'] = 'z'; a[-1] = 'n'; a[1.5] = 'f'; a[NaN] = 'x';"
         "[a.length, a[4294967295], a['4294967295'], a[1], a['01'], a[-1], a[1.5], a.NaN, Object.keys(a)].join('|')",
         "2|big|big|2|z|n|f|x|0,1,4294967295,01,-1,1.5,NaN"},
        {"const a = [1, 2]; a[4294967294] = 1; a.length", "Uncaught RangeError: Invalid array length"},
        {"const a = [1, 2, 3]; [a['length'], a[-0], a['-0']].join()", "3,1,"},
        // Compound assignment and update read and write one index.
        {"const a = [1, 2]; a[1] += 5; a[0]++; --a[1]; a[3] ??= 4; a.join()", "2,6,,4"},
        {"function f() { arguments[0] = 9; return arguments[0] + arguments.length; } f(1)", "10"},
        {"globalThis[0] = 'g'; globalThis[0]", "g"},
        {"const a = new Array(3); a[1] = 1; a.join('-')", "-1-"},
        {"null[0]", "Uncaught TypeError: Cannot read properties of null (reading '0')"},
        {"undefined[1] = 2", "Uncaught TypeError: Cannot access property of undefined"},
        {"let u; u[0] += 1", "Uncaught TypeError: Cannot access property of undefined"},
    };
    testing::check_script_cases(cases);
}

TEST(MemberKeys, NamedKeysTheRunHasNotSeen) {
    const testing::ScriptCase cases[] = {
        // A miss is looked up again once the key exists, however it came.
        {"function g(x) { return x.keyZ; } const first = g({}); [first, g({ keyZ: 5 })].join()", ",5"},
        {"const o = {}; const r = []; for (let i = 0; i < 2; i++) { r.push(o.fresh); o.fresh = i; } r.join()", ",0"},
        {"const p = {}; const o = Object.create(p); function f() { return o.brandNew; } const a = f();"
         "p['brand' + 'New'] = 1; [a, f()].join()",
         ",1"},
        {"function h() {} h.protoless = 1; [typeof h.prototype, h.protoless].join()", "object,1"},
        {"const o = { length: 3 }; const a = [1]; const s = 'xy'; [o.length, a.length, s.length].join()", "3,1,2"},
        {"'use strict'; const o = Object.preventExtensions({}); o.neverSeenBefore = 1",
         "Uncaught TypeError: Cannot add property neverSeenBefore, object is not extensible"},
        {"const o = {}; o.created = 1; o.created += 1; o.created", "2"},
    };
    testing::check_script_cases(cases);
}

// The fast ways charge what the text way charges: each source of a pair
// differs only in how its key is written.
TEST(MemberKeys, IndexAccessesChargeAsTheirText) {
    const std::pair<const char*, const char*> pairs[] = {
        {"const a = [1, 2]; let s = 0; for (let i = 0; i < 50; i++) s += a[1]; s",
         "const a = [1, 2]; let s = 0; for (let i = 0; i < 50; i++) s += a['1']; s"},
        {"const a = [1, 2]; for (let i = 0; i < 50; i++) a[1] = i; a[1]",
         "const a = [1, 2]; for (let i = 0; i < 50; i++) a['1'] = i; a[1]"},
        {"'use strict'; const a = [1, 2]; for (let i = 0; i < 50; i++) a[1] = i; a[1]",
         "'use strict'; const a = [1, 2]; for (let i = 0; i < 50; i++) a['1'] = i; a[1]"},
        {"const a = [1, , 3]; let s; for (let i = 0; i < 50; i++) s = a[1]; s",
         "const a = [1, , 3]; let s; for (let i = 0; i < 50; i++) s = a['1']; s"},
        {"const a = []; for (let i = 0; i < 50; i++) a[60] = i; a[4000] = 1; a.length",
         "const a = []; for (let i = 0; i < 50; i++) a['60'] = i; a['4000'] = 1; a.length"},
        {"const t = new Uint8Array(4); for (let i = 0; i < 50; i++) { t[2] = i; t[9] = i; } t[2] + t[2]",
         "const t = new Uint8Array(4); for (let i = 0; i < 50; i++) { t['2'] = i; t['9'] = i; } t['2'] + t['2']"},
        {"const s = 'abc'; let r; for (let i = 0; i < 50; i++) r = s[2]; r",
         "const s = 'abc'; let r; for (let i = 0; i < 50; i++) r = s['2']; r"},
        {"const a = [1, 2]; a[1] += 1; a[0]++; a.join()", "const a = [1, 2]; a['1'] += 1; a['0']++; a.join()"},
    };
    for (const auto& [by_number, by_text] : pairs) {
        SCOPED_TRACE(by_number);
        Counted number = run_counted(by_number);
        Counted text = run_counted(by_text);
        EXPECT_EQ(number.text, text.text);
        EXPECT_NE(number.text.find("Uncaught"), 0u);
        EXPECT_EQ(number.steps, text.steps);
    }
}

// A member site remembers where it last found its key and tries that spot
// first; whatever changed since, the answer is the full lookup's.
TEST(MemberKeys, RememberedSpotsFollowChanges) {
    const testing::ScriptCase cases[] = {
        // One site, objects of other layouts, own and inherited, small maps
        // and indexed ones.
        {"function get(o) { return o.x; } const big = {}; for (let i = 0; i < 20; i++) big['k' + i] = i;"
         "big.x = 'big'; const objs = [{ x: 1 }, { y: 2, x: 3 }, big, Object.create({ x: 5 }),"
         " Object.create(Object.create({ x: 6 })), {}, Object.create(big), { x: 7 }];"
         "const r = []; for (let round = 0; round < 2; round++) r.push(objs.map(get).join()); r.join('|')",
         "1,3,big,5,6,,big,7|1,3,big,5,6,,big,7"},
        // Deleted, re-added at the end, and moved by the compaction of many
        // deletions.
        {"const o = { x: 1, y: 2 }; function f() { return o.x; } const a = f(); delete o.x; const b = f();"
         "o.x = 3; [a, b, f(), Object.keys(o)].join('|')",
         "1||3|y,x"},
        {"const o = {}; for (let i = 0; i < 30; i++) o['k' + i] = i; o.last = 'L'; function f() { return o.last; }"
         "const r = [f()]; for (let i = 0; i < 29; i++) delete o['k' + i]; r.push(f()); o.k0 = 0; r.push(f());"
         "delete o.last; r.push(f()); r.join()",
         "L,L,L,"},
        // Own keys shadowing the prototype's, at the object and half way up.
        {"class A { m() { return 'proto'; } } const a = new A(); function call() { return a.m(); }"
         "const r1 = call(); a.m = () => 'own'; const r2 = call(); delete a.m; [r1, r2, call()].join()",
         "proto,own,proto"},
        {"const base = { v: 'base' }; const mid = Object.create(base); const o = Object.create(mid);"
         "function f() { return o.v; } const r1 = f(); mid.v = 'mid'; const r2 = f(); delete mid.v;"
         "Object.setPrototypeOf(mid, { v: 'other' }); [r1, r2, f()].join()",
         "base,mid,other"},
        // Accessors where data was: the getter runs with the receiver.
        {"const o = { x: 1 }; function f() { return o.x; } const r1 = f();"
         "Object.defineProperty(o, 'x', { get() { return 'g'; } }); [r1, f()].join()",
         "1,g"},
        {"const p = { x: 1 }; const o = Object.create(p); function f() { return o.x; } const r1 = f();"
         "Object.defineProperty(p, 'x', { get() { return this === o; } }); [r1, f()].join()",
         "1,true"},
        {"const o = { x: 1 }; function set(v) { o.x = v; } set(2); let seen;"
         "Object.defineProperty(o, 'x', { get() { return 'g'; }, set(v) { seen = v; } }); set(3); [seen, o.x].join()",
         "3,g"},
        // Writes a remembered spot must not take: frozen, read-only, and a
        // key found only on the prototype (which becomes the object's own).
        {"const o = { x: 1 }; function set(v) { o.x = v; } set(2); Object.freeze(o); set(3); o.x", "2"},
        {"'use strict'; const o = { x: 1 }; function set(v) { o.x = v; } set(2); Object.freeze(o); set(3)",
         "Uncaught TypeError: Cannot assign to read-only property 'x'"},
        {"const o = { x: 1 }; function set(v) { o.x = v; } set(2);"
         "Object.defineProperty(o, 'x', { writable: false }); set(3); o.x",
         "2"},
        {"const p = { x: 1 }; const o = Object.create(p); function set(t, v) { t.x = v; } set(p, 2); set(o, 3);"
         "[p.x, o.x, Object.keys(o)].join('|')",
         "2|3|x"},
        {"const p = Object.freeze({ x: 1 }); const o = Object.create(p); function set(v) { o.x = v; }"
         "set(2); o.x",
         "1"},
        {"const o = { x: 1, y: 1 }; function bump(t) { t.y += 1; } bump(o); const q = { y: 10 }; bump(q); bump(o);"
         "[o.y, q.y].join()",
         "3,11"},
        // Lazily made function properties on the way up the chain.
        {"function foo(a, b) {} function getName(x) { return x.name; }"
         "[getName({ name: 'own' }), getName(Object.create(foo)), getName(Object.create({ name: 'p' })),"
         " getName(Object.create(foo))].join()",
         "own,foo,p,foo"},
        // Kinds that answer keys of their own: String objects, typed arrays
        // ("Infinity" is a numeric key to them), proxies.
        {"const s = new String('ab'); function len(x) { return x.length; }"
         "[len([1]), len(s), len({ length: 'L' }), len(Object.create([1, 2, 3])), len('xyz'), len([1])].join()",
         "1,2,L,3,3,1"},
        {"const t = new Int8Array(2); const o = { Infinity: 'o' }; function g(x) { return x.Infinity; }"
         "function s(x, v) { x.Infinity = v; } g(o); s(o, 'o2'); s(t, 5); [g(o), g(t), g(o)].join()",
         "o2,,o2"},
        {"const log = []; const p = new Proxy({ x: 1 }, { get(t, k) { log.push(k); return t[k]; } });"
         "function g(o) { return o.x; } const r = [g({ x: 0 }), g(p), g({ x: 2 }), g(p)]; [r, log].join('|')",
         "0,1,2,1|x,x"},
        // A getter found once and read again at its spot: replaced by data,
        // shadowed by the object's own getter, left with a setter only.
        {"const p = { get v() { return 'g' + this.n; } }; const o = Object.create(p); o.n = 1;"
         "function f() { return o.v; } const r = [f(), f()]; o.n = 2; r.push(f());"
         "Object.defineProperty(p, 'v', { value: 'd' }); r.push(f());"
         "Object.defineProperty(o, 'v', { get() { return 'own'; }, configurable: true }); r.push(f());"
         "delete o.v; Object.defineProperty(p, 'v', { get: undefined, set(x) {} }); r.push(f()); r.join()",
         "g1,g1,g2,d,own,"},
        {"class Q { constructor() { this.items = [1, 2]; } get size() { return this.items.length; } }"
         "const qs = [new Q(), new Q()]; qs[1].items.push(3); function size(q) { return q.size; }"
         "[size(qs[0]), size(qs[1]), size({ size: 'plain' }), size(qs[0])].join()",
         "2,3,plain,2"},
        // A key the object lacks: added, unless the chain holds it as an
        // accessor (its setter runs on the receiver) or read-only.
        {"const p = { set s(v) { this.seen = v; } }; function put(t, v) { t.s = v; } const a = Object.create(p);"
         "put({}, 1); put(a, 2); put({}, 3); [a.seen, Object.keys(a), p.seen].join('|')",
         "2|seen|"},
        {"'use strict'; const p = Object.freeze({ r: 1 }); function put(t) { t.r = 2; } put({}); put(Object.create(p))",
         "Uncaught TypeError: Cannot assign to read-only property 'r'"},
        {"const p = { get g() { return 1; } }; function put(t) { t.g = 2; return t.g; }"
         "[put({}), put(Object.create(p)), put({})].join()",
         "2,1,2"},
        {"'use strict'; function put(t) { t.g = 2; } put({}); put(Object.create({ get g() { return 1; } }))",
         "Uncaught TypeError: Cannot assign to read-only property 'g'"},
        {"class P { constructor() { this.a = 1; this.b = this.a + 1; } } const o = new P(); o.b += 1;"
         "[Object.keys(o), o.b].join('|')",
         "a,b|3"},
        // Updates of a member: numbers in place, anything else converted.
        {"const o = { n: 1, s: '5', b: 1n }; function up(t) { t.n++; ++t.s; t.b--; } up(o); up(o);"
         "[o.n, o.s, o.b, typeof o.s].join()",
         "3,7,-1,number"},
        {"'use strict'; const o = Object.freeze({ n: 1 }); o.n++",
         "Uncaught TypeError: Cannot assign to read-only property 'n'"},
        // The global object's writes reach its bindings.
        {"var gv = 1; function s(v) { globalThis.gv = v; } function g() { return globalThis.gv; } s(5); g(); s(6);"
         "[gv, g()].join()",
         "6,6"},
    };
    testing::check_script_cases(cases);
}

// A site through its remembered spot charges what the general lookup
// charges. Each case runs twice: on an ordinary object, which takes the
// remembered spot, and on a Number object given the same prototype and
// properties, whose kind sends every access the general way.
TEST(MemberKeys, RememberedSpotsChargeAsTheGeneralWay) {
    struct ChargeCase {
        const char* setup;  // applied to both objects, as `t`
        const char* body;   // reads and writes the object as `O`
    };
    const ChargeCase cases[] = {
        {"t.a = 1; t.x = 2;", "let s = 0; for (let i = 0; i < 50; i++) s += O.x; s"},
        {"Object.setPrototypeOf(t, A.prototype);", "let s = 0; for (let i = 0; i < 50; i++) s += O.m(); s"},
        // Nine links up: the walk past the first eight is priced.
        {"let q = { deep: 1 }; for (let i = 0; i < 9; i++) q = Object.create(q); Object.setPrototypeOf(t, q);",
         "let s = 0; for (let i = 0; i < 50; i++) s += O.deep; s"},
        {"", "let s = 0; for (let i = 0; i < 50; i++) s += O.missing === undefined; s"},
        {"t.x = 0;", "for (let i = 0; i < 50; i++) O.x = i; O.x"},
        {"t.x = 0;", "(() => { 'use strict'; for (let i = 0; i < 50; i++) O.x += i; })(); O.x"},
        {"Object.defineProperty(t, 'g', { get() { return 1; } });",
         "let s = 0; for (let i = 0; i < 50; i++) s += O.g; s"},
        {"Object.setPrototypeOf(t, { get v() { return this.k; } }); t.k = 2;",
         "let s = 0; for (let i = 0; i < 50; i++) s += O.v; s"},
        {"let q = { get deep() { return 1; } }; for (let i = 0; i < 9; i++) q = Object.create(q);"
         "Object.setPrototypeOf(t, q);",
         "let s = 0; for (let i = 0; i < 50; i++) s += O.deep; s"},
        {"Object.setPrototypeOf(t, { set w(v) {} });", "let s = 0; for (let i = 0; i < 50; i++) s += O.w === undefined; s"},
        {"t.x = 0; Object.freeze(t);", "for (let i = 0; i < 50; i++) O.x = i; O.x"},
        {"", "for (let i = 0; i < 50; i++) { O.k0 = i; delete O.k0; O.k1 = i; } O.k1"},
        // Keys the object lacks, added by strict code (which walks the chain
        // once more to refuse), past a chain long enough to be priced, or
        // met on the prototype as an accessor or a read-only property.
        {"", "(() => { 'use strict'; for (let i = 0; i < 50; i++) { O.k0 = i; delete O.k0; } })(); O.k0"},
        {"let q = {}; for (let i = 0; i < 9; i++) q = Object.create(q); Object.setPrototypeOf(t, q);",
         "(() => { 'use strict'; for (let i = 0; i < 50; i++) { O.k0 = i; delete O.k0; } })();"
         "for (let i = 0; i < 50; i++) { O.k1 = i; delete O.k1; } O.k1"},
        {"Object.setPrototypeOf(t, { set s(v) { this.seen = v; } });",
         "(() => { 'use strict'; for (let i = 0; i < 50; i++) O.s = i; })(); O.seen"},
        {"Object.setPrototypeOf(t, Object.freeze({ r: 1 }));", "for (let i = 0; i < 50; i++) O.r = i; O.r"},
        // A name long enough that hashing it costs a step (`@`), read and
        // written where the site found it.
        {"t.@ = 1;", "let s = 0; for (let i = 0; i < 50; i++) s += O.@; s"},
        {"t.@ = 0;", "for (let i = 0; i < 50; i++) O.@ = i; O.@"},
        // Updates of a number, and of an accessor.
        {"t.x = 0;", "for (let i = 0; i < 50; i++) O.x++; (() => { 'use strict'; for (let i = 0; i < 50; i++) --O.x; })(); O.x"},
        {"Object.defineProperty(t, 'x', { get() { return this.v ?? 0; }, set(v) { this.v = v; } });",
         "for (let i = 0; i < 50; i++) O.x++; O.x"},
    };
    const auto source = [&](const ChargeCase& c, const char* object) {
        std::string body = c.body;
        for (std::size_t at = body.find('O'); at != std::string::npos; at = body.find('O', at + 1))
            body.replace(at, 1, object);
        return with_long_names("class A { m() { return 1; } } const p = {}; const w = new Number(0);"
                               "Object.setPrototypeOf(w, Object.prototype); for (const t of [p, w]) { " +
                               std::string(c.setup) + " } " + body);
    };
    for (const ChargeCase& c : cases) {
        SCOPED_TRACE(c.body);
        expect_same_answer_and_steps(source(c, "p"), source(c, "w"));
    }
}

// A site reached by receivers of several shapes charges, on each, what the
// general lookup charges. Each case builds its receivers twice, as plain
// objects (which the site tells apart by shape) and as Number objects given
// the same prototype and properties (whose kind sends every access the
// general way); the body runs on one set as `O`.
TEST(MemberKeys, SitesOfSeveralShapesChargeAsTheGeneralWay) {
    struct ChargeCase {
        int kinds;          // receivers made of each sort
        const char* setup;  // applied to receiver `t`, the `k`th of its sort
        const char* body;   // reads and writes the receivers `O[0..kinds)`
    };
    const ChargeCase cases[] = {
        // Own keys at another slot for each shape.
        {2, "for (let j = 0; j < k; j++) t['f' + j] = j; t.x = k;",
         "let s = 0; for (let i = 0; i < 60; i++) s += O[i % 2].x; s"},
        {5, "for (let j = 0; j < k; j++) t['f' + j] = j; t.x = k;",
         "let s = 0; for (let i = 0; i < 60; i++) s += O[i % 5].x; s"},
        // Methods of several prototypes one or two links up; own, five and
        // nine links up.
        {4, "Object.setPrototypeOf(t, [A, B, C, D][k].prototype); t['g' + k] = k;",
         "let s = 0; for (let i = 0; i < 60; i++) s += O[i % 4].m(); s"},
        {3, "let q = { m() { return k; } }; for (let i = 0; i < 4 * k; i++) q = Object.create(q);"
            "Object.setPrototypeOf(t, q); if (k === 0) t.m = () => 10;",
         "let s = 0; for (let i = 0; i < 60; i++) s += O[i % 3].m(); s"},
        // A getter on one kind's prototype, data on the others'.
        {3, "Object.setPrototypeOf(t, k === 1 ? { get v() { return this.n; } } : { v: k }); t.n = k; t['h' + k] = 0;",
         "let s = 0; for (let i = 0; i < 60; i++) s += O[i % 3].v; s"},
        // Writes and updates of own slots of several shapes.
        {3, "for (let j = 0; j < k; j++) t['f' + j] = j; t.x = 0;",
         "for (let i = 0; i < 60; i++) O[i % 3].x = i; for (let i = 0; i < 60; i++) O[i % 3].x++;"
         "O.map((o) => o.x).join()"},
        // A long name, hashed at every access.
        {3, "for (let j = 0; j < k; j++) t['f' + j] = j; t.@ = k;",
         "let s = 0; for (let i = 0; i < 60; i++) { s += O[i % 3].@; O[i % 3].@ = i; } s"},
    };
    const auto source = [&](const ChargeCase& c, const char* sort) {
        return with_long_names(std::string("class A { m() { return 1; } } class B { m() { return 2; } }"
                                           "class C extends A {} class D extends C { m() { return 4; } }"
                                           "const P = [], W = []; for (let k = 0; k < ") +
                               std::to_string(c.kinds) +
                               "; k++) { const w = new Number(0); Object.setPrototypeOf(w, Object.prototype);"
                               " for (const [t, list] of [[{}, P], [w, W]]) { " +
                               c.setup + " list.push(t); } } const O = " + sort + "; " + c.body);
    };
    for (const ChargeCase& c : cases) {
        SCOPED_TRACE(c.body);
        expect_same_answer_and_steps(source(c, "P"), source(c, "W"));
    }
}

// A site that adds its key to receivers of one shape and chain charges, on
// each add, what the general add charges: the walk up the chain (twice in
// strict code), the step and the name's hashing. Each case makes fifty
// receivers of each sort on the chain `proto`, plain objects (whose adds the
// site repeats) and Number objects (whose kind sends every add the general
// way); the body adds to one sort as `O`.
TEST(MemberKeys, RepeatedAddsChargeAsTheGeneralWay) {
    struct ChargeCase {
        const char* chain;  // makes `proto`
        const char* body;   // adds to the receivers `O[0..50)`
    };
    const ChargeCase cases[] = {
        {"const proto = {};", "for (let i = 0; i < 50; i++) { O[i].a = i; O[i].b = i; } O[7].b"},
        {"const proto = {};", "(() => { 'use strict'; for (let i = 0; i < 50; i++) { O[i].a = i; O[i].b = i; } })(); O[7].b"},
        // Nine links: the walk past the first eight is priced.
        {"let proto = {}; for (let i = 0; i < 9; i++) proto = Object.create(proto);",
         "for (let i = 0; i < 25; i++) O[i].a = i;"
         "(() => { 'use strict'; for (let i = 25; i < 50; i++) O[i].a = i; })(); O[30].a"},
        {"const proto = {};", "for (let i = 0; i < 50; i++) O[i].@ = i; O[9].@"},
        // What the adds relied on changes half way: a setter, a read-only
        // key, receivers that take no key.
        {"const proto = {};",
         "for (let i = 0; i < 50; i++) { if (i === 25) Object.defineProperty(proto, 'a', { set(v) { this.s = v; } });"
         " O[i].a = i; } O[30].s"},
        {"const proto = {};",
         "for (let i = 0; i < 50; i++) { if (i === 25) Object.defineProperty(proto, 'a', { value: 0 }); O[i].a = i; }"
         "O[30].a"},
        {"const proto = {};",
         "for (let i = 0; i < 50; i++) { if (i % 7 === 0) Object.preventExtensions(O[i]); O[i].a = i; } O[14].a"},
    };
    const auto source = [&](const ChargeCase& c, const char* sort) {
        return with_long_names(std::string(c.chain) +
                               "const P = [], W = []; for (let k = 0; k < 50; k++) { P.push(Object.create(proto));"
                               " const w = new Number(0); Object.setPrototypeOf(w, proto); W.push(w); } const O = " +
                               sort + "; " + c.body);
    };
    for (const ChargeCase& c : cases) {
        SCOPED_TRACE(c.body);
        expect_same_answer_and_steps(source(c, "P"), source(c, "W"));
    }
}

// A tree run by two interpreters whose interners numbered its names in
// other orders: each reads its own objects' keys, never the id another
// interpreter remembered on the nodes.
TEST(MemberKeys, OneTreeRunByTwoInterpreters) {
    JsExpected<Program> program = parse_program("o.alpha = o.alpha + '!'; [o.alpha, o.beta, o.gamma].join()");
    ASSERT_TRUE(program.has_value());
    const std::vector<std::vector<std::string>> orders = {{"alpha", "beta"}, {"gamma", "beta", "alpha"}};
    std::vector<std::string> answers;
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] {
        for (const std::vector<std::string>& keys : orders) {
            Interpreter interp(RealmSetup::Full);
            ObjId o = interp.objects.alloc_object(interp.intrinsics.object_prototype);
            for (const std::string& key : keys)
                ASSERT_TRUE(interp.objects.define_property(o, key, Property::plain(JsValue::string(key))).has_value());
            ASSERT_TRUE(interp.objects
                            .define_property(interp.global_object, "o", Property::plain(JsValue::object(o)))
                            .has_value());
            JsResult result = interp.run_program(*program);
            answers.push_back(result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error()));
        }
    }).has_value());
    EXPECT_EQ(answers, (std::vector<std::string>{"alpha!,beta,", "alpha!,beta,gamma"}));
}

// Two live interpreters taking turns on one tree, their objects' keys laid
// out in other orders: a spot one of them left is never read by the other.
TEST(MemberKeys, OneTreeTakenInTurnsByTwoInterpreters) {
    JsExpected<Program> program = parse_program("o.first += 1; [o.first, o.second].join()");
    ASSERT_TRUE(program.has_value());
    std::vector<std::string> answers;
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter one(RealmSetup::Full);
        Interpreter two(RealmSetup::Full);
        const std::vector<std::pair<Interpreter*, std::vector<std::string>>> runs = {
            {&one, {"first", "second"}}, {&two, {"pad", "second", "first"}}};
        for (const auto& [interp, keys] : runs) {
            ObjId o = interp->objects.alloc_object(interp->intrinsics.object_prototype);
            double n = 0;
            for (const std::string& key : keys)
                ASSERT_TRUE(interp->objects.define_property(o, key, Property::plain(JsValue::number(n += 10)))
                                .has_value());
            ASSERT_TRUE(interp->objects
                            .define_property(interp->global_object, "o", Property::plain(JsValue::object(o)))
                            .has_value());
        }
        for (Interpreter* interp : {&one, &two, &one, &two}) {
            JsResult result = interp->run_program(*program);
            answers.push_back(result ? interp->display_value(*result, true, 0)
                                     : interp->render_uncaught(result.error()));
        }
    }).has_value());
    EXPECT_EQ(answers, (std::vector<std::string>{"11,20", "31,20", "12,20", "32,20"}));
}

// One interpreter running programs in turn, each freed before the next is
// parsed: a node of a later program may stand where an earlier one's stood,
// and reads none of the memos the run kept for it (a global's slot, a
// member's key, a definition's code). An allocator that reuses freed blocks
// at once makes that likely, one that holds them back (the sanitizers')
// never, so each round's declaration of g is moved into the node where the
// first round's stood: every later program meets an earlier one's node at
// its address.
TEST(MemberKeys, ProgramsRunInTurnByOneInterpreter) {
    std::vector<std::string> answers;
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        // Between rounds, the statement whose node every round's g is
        // moved into.
        Stmt kept;
        const StmtFunctionDeclaration* site = nullptr;
        for (int round = 0; round < 4; ++round) {
            const std::string n = std::to_string(round);
            std::string source;
            // Each round declares one more global before its own, so its
            // names sit in other slots than the last round's.
            for (int pad = 0; pad <= round; ++pad) source += "var pad" + n + "_" + std::to_string(pad) + " = 0; ";
            source += "var v" + n + " = " + n + "; var o" + n + " = { k" + n + ": " + n + "0 }; function* g" +
                      " () { yield v" + n + " + o" + n + ".k" + n + "; } g().next().value";
            JsExpected<Program> program = parse_program(source);
            ASSERT_TRUE(program.has_value()) << source;
            Stmt* declaration = nullptr;
            for (Stmt& statement : program->body)
                if (statement.is<StmtFunctionDeclaration>()) declaration = &statement;
            ASSERT_NE(declaration, nullptr) << source;
            if (site) {
                std::swap(*kept.as<StmtFunctionDeclaration>(), *declaration->as<StmtFunctionDeclaration>());
                std::swap(kept, *declaration);
            } else {
                site = declaration->as<StmtFunctionDeclaration>();
            }
            ASSERT_EQ(declaration->as<StmtFunctionDeclaration>(), site);
            JsResult result = interp.run_program(*program);
            answers.push_back(result ? interp.display_value(*result, true, 0)
                                     : interp.render_uncaught(result.error()));
            kept = std::move(*declaration);
        }
    }).has_value());
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "11", "22", "33"}));
}

}  // namespace
}  // namespace js
