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

}  // namespace
}  // namespace js
