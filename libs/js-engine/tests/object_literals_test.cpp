// Object literals and tagged templates.

#include "interpreter/object_literals.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_test_support.hpp"

namespace js {
namespace {

using testing::CoreRun;
using testing::CoreCase;

// The driver's natives plus `sym`, a symbol with the description "sym".
class LiteralRun : public CoreRun {
public:
    LiteralRun() {
        put(global(), "sym", JsValue::symbol(interp.new_symbol(JsString("sym"))));
        put(global(), "ObjectPrototype", JsValue::object(*interp.intrinsics.object_prototype));
        interp.object_baseline = interp.objects.size();
    }
};

class LiteralScripts : public LiteralRun, public ::testing::WithParamInterface<CoreCase> {};

TEST_P(LiteralScripts, Run) {
    const CoreCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

const CoreCase k_object_cases[] = {
    // Integer-like keys first, then the others in the order written.
    {"({a: 1, ['b']: 2, 3: 4})", "{ '3': 4, a: 1, b: 2 }"},
    {"var x = 1; ({x, y: x + 1})", "{ x: 1, y: 2 }"},
    {"({a: 1, a: 2})", "{ a: 2 }"},
    {"({[sym]: 1, a: 2})[sym]", "1"},
    // Entries are evaluated key before value, each stored before the next.
    {"({[log('k1')]: log('v1'), [log('k2')]: log('v2')})", "{ undefined: undefined }", {"k1", "v1", "k2", "v2"}},
    // An accessor defined first keeps its place against a later data entry;
    // a later accessor replaces a data entry; two halves make one accessor.
    {"({get x(){ return 1; }, x: 2}).x", "1"},
    {"({x: 2, get x(){ return 1; }}).x", "1"},
    {"({get x(){ return 1; }, set x(v){}})", "{ x: [Getter/Setter] }"},
    {"({set x(v){}, get x(){ return 1; }})", "{ x: [Getter/Setter] }"},
    {"var o = {get x(){ return this; }}; same(o.x, o)", "true"},
    // __proto__: null, an object or a function sets the prototype; anything
    // else is ignored. Computed and shorthand forms define.
    {"proto_of({__proto__: null})", "null"},
    {"var a = []; same(proto_of({__proto__: a}), a)", "true"},
    {"var f = function(){}; same(proto_of({__proto__: f}), f)", "true"},
    {"same(proto_of({__proto__: 5}), ObjectPrototype)", "true"},
    {"({['__proto__']: null})", "{ ['__proto__']: null }"},
    // Anonymous functions and classes take the key as their name.
    {"({f: function(){}}).f.name", "f"},
    {"({m(){}}).m.name", "m"},
    {"({a: () => 0}).a.name", "a"},
    {"({c: class {}}).c.name", "c"},
    {"({g: function h(){}}).g.name", "h"},
    {"({[sym]: function(){}})[sym].name", "[sym]"},
    {"({get x(){}})", "{ x: [Getter] }"},
    // Methods are plain functions: constructible, with a prototype.
    {"const o = {m(){ this.k = 1; }}; [new o.m().k, typeof o.m.prototype]", "[ 1, 'object' ]"},
    // Spread: own enumerable string keys of objects, code points of
    // strings, nothing of other values; getters run once on the source.
    {"({...'a\xF0\x9F\x98\x80'})", "{ '0': 'a', '1': '\xF0\x9F\x98\x80' }"},
    {"({...[1, 2]})", "{ '0': 1, '1': 2 }"},
    {"({...null, ...void 0, ...5, ...true, ...sym})", "{}"},
    {"var s = {a: 2}; s[sym] = 1; var t = {...s}; [t.a, t[sym]]", "[ 2, 1 ]"},
    {"var src = {get g(){ log(same(this, src)); return 1; }}; ({...src})", "{ g: 1 }", {"true"}},
    {"var src = {a: 1}; ({a: 0, ...src, b: 2})", "{ a: 1, b: 2 }"},
    {"({...{get boom(){ throw 'from getter'; }}})", "Uncaught from getter"},
    {"({[boom]: 1})", "Uncaught TypeError: boom"},
};
INSTANTIATE_TEST_SUITE_P(Objects, LiteralScripts, ::testing::ValuesIn(k_object_cases), testing::case_name);

const CoreCase k_template_cases[] = {
    {R"(function t(s, ...v){ return [s.length, s[0], s[1], s.raw[0], v[0]]; } t`a\n${1}b`)",
     "[ 2, 'a\\n', 'b', 'a\\\\n', 1 ]"},
    // One frozen strings array per site, passed at each of its evaluations;
    // another site has its own.
    {"function t(s){ return s; } function f(){ return t`x`; } same(f(), f())", "true"},
    {"function t(s){ return s; } same(t`x`, t`x`)", "false"},
    {"function t(s){ return s; } var a = []; for (var i = 0; i < 3; i++) a[i] = t`x${i}`; same(a[0], a[2])", "true"},
    {"function t(s){ return s; } function mk(){ return () => t`x`; } same(mk()(), mk()())", "true"},
    {"function t(s){ return s; } class C { v = t`x`; } same(new C().v, new C().v)", "true"},
    {"var o = {f(){ return this; }}; same(o.f`x`, o)", "true"},
    {"var o = {f(){ return this; }}; same(o['f']`x`, o)", "true"},
    {"function t(){ 'use strict'; return this; } t`x`", "undefined"},
    {"(0)`x`", "Uncaught TypeError: tagged template tag is not a function (got number)"},
    {"var n = null; n`${tick}`", "Uncaught TypeError: tagged template tag is not a function (got object)", {"tick"}},
    {"function t(s, a, b){ return [a, b]; } t`${log('first')}${log('second')}`", "[ undefined, undefined ]",
     {"first", "second"}},
};
INSTANTIATE_TEST_SUITE_P(Templates, LiteralScripts, ::testing::ValuesIn(k_template_cases), testing::case_name);

TEST_F(LiteralRun, TemplateObjectsAreFrozenArrays) {
    JsResult strings = evaluate(R"(function t(s){ return s; } t`a${0}\u0062`)");
    ASSERT_TRUE(strings && strings->is_object()) << testing::error_text(strings);
    const ObjId id = strings->as_object();
    EXPECT_TRUE(interp.objects.is_frozen(id));
    EXPECT_EQ(interp.objects.record(id).prototype, interp.intrinsics.array_prototype);
    EXPECT_EQ(interp.objects.get_plain_value(id, "1").as_string().view(), "b");
    std::optional<Property> raw = interp.objects.get_own_property(id, "raw");
    ASSERT_TRUE(raw && raw->data_if() && raw->data_if()->value.is_object());
    EXPECT_FALSE(raw->data_if()->writable || raw->enumerable() || raw->configurable());
    const ObjId raw_id = raw->data_if()->value.as_object();
    EXPECT_TRUE(interp.objects.is_frozen(raw_id));
    EXPECT_EQ(interp.objects.get_plain_value(raw_id, "1").as_string().view(), "\\u0062");
}

TEST_F(LiteralRun, AccessorsAreEnumerableAndConfigurable) {
    JsResult object = evaluate("({get x(){ return 1; }})");
    ASSERT_TRUE(object && object->is_object());
    std::optional<Property> x = interp.objects.get_own_property(object->as_object(), "x");
    ASSERT_TRUE(x && x->accessor_if());
    EXPECT_TRUE(x->enumerable() && x->configurable());
    EXPECT_FALSE(x->accessor_if()->set.has_value());
}

TEST_F(LiteralRun, SpreadReadsProxiesThroughTheirTraps) {
    JsValue target = new_object();
    put(target, "a", JsValue::number(1));
    put(target, "b", JsValue::number(2));
    define(target, "hidden", Property::data(JsValue::number(3), true, false, true));
    define_symbol(target, interp.new_symbol(JsString("s")), Property::plain(JsValue::number(4)));
    JsValue handler = new_object();
    put(handler, "get", native(testing::natives::return_42, "get", 3));
    put(global(), "p", interp.proxy_create(target, handler)->first);
    testing::ScriptOutcome outcome = run("({...p})");
    EXPECT_EQ(outcome.text, "{ a: 42, b: 42, [Symbol(s)]: 42 }");
    EXPECT_EQ(outcome.console.size(), 3u);  // one get trap call per enumerable key

    // A callable proxy spreads like a proxy object.
    JsValue function = native(testing::natives::return_42, "f", 0);
    put(function, "own", JsValue::string("copied"));
    put(global(), "fp", interp.proxy_create(function, new_object())->first);
    EXPECT_EQ(run("({...fp})").text, "{ own: 'copied' }");
}

// Each property a spread copies costs a step: a loop of spreads of a large
// object ends at the step limit.
TEST_F(LiteralRun, SpreadChargesEachCopiedProperty) {
    interp.step_limit = 20000;
    testing::ScriptOutcome outcome =
        run("var big = {}; for (var i = 0; i < 1000; i++) big[i] = i; while (true) { ({...big}); }");
    EXPECT_EQ(outcome.text,
              "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)");
}

TEST(ObjectLiteralsInTheRealm, Checks) {
    const testing::ScriptCase cases[] = {
        {"Object.keys({a: 1, ['b']: 2, 3: 4}).join()", "3,a,b"},
        {"function t(s){ return s; } function f(){ return t`a`; } var x = f(); "
         "[Object.isFrozen(x), x === f(), Object.isFrozen(x.raw)].join()",
         "true,true,true"},
        {"var p = new Proxy({a: 1, b: 2}, {}); ({...p})", "{ a: 1, b: 2 }"},
        {"Object.keys({...new Proxy({a: 1}, {ownKeys(){ return ['b', 'a']; }, "
         "getOwnPropertyDescriptor(t, k){ return k === 'a' ? {value: 1, enumerable: true, configurable: true} : "
         "undefined; }})}).join()",
         "a"},
    };
    testing::check_script_cases(cases);
}

// A tagged template takes an escape the template grammar refuses: the part's
// cooked string is undefined and its raw string the text as written (the
// answers are Node's). An untagged template still refuses it.
TEST(ObjectLiteralsInTheRealm, TaggedTemplatesTakeMalformedEscapes) {
    const testing::ScriptCase cases[] = {
        {R"(String.raw`C:\users\name`)", R"(C:\users\name)"},
        {R"(String.raw`C:\new\table${1+1}\x`)", R"(C:\new\table2\x)"},
        {R"(function t(s, ...v) { return JSON.stringify([s, s.raw, v]); } t`\unicode and \u{55}`)",
         R"([[null],["\\unicode and \\u{55}"],[]])"},
        {R"(function t(s) { return JSON.stringify([s, s.raw]); } t`a\x${0}b\u{110000}${1}\1${2}\08${3}\8`)",
         R"([[null,null,null,null,null],["a\\x","b\\u{110000}","\\1","\\08","\\8"]])"},
        {R"(function t(s) { return [s.length, s[0] === undefined, 0 in s, Object.isFrozen(s), s.raw[0]].join(); })"
         R"( t`\xg`)",
         R"(1,true,true,true,\xg)"},
        {R"(function t(s) { return s; } function f() { return t`\u{`; } f() === f())", "true"},
        {R"(function t(s) { return s[0] + '|' + s.raw[0]; } t`\n\x41\u0042\u{43}`)", "\nABC|\\n\\x41\\u0042\\u{43}"},
        {R"(String.raw`\u{}${'mid'}\u{12` + '.')", R"(\u{}mid\u{12.)"},
        // Untagged: the lexer's error, from the part's start.
        {R"(`C:\users\name`)", "SyntaxError: invalid hex digit (at 0..6)"},
        {R"(let n = 1; `${n}\x`)", "SyntaxError: invalid hex digit (at 16..19)"},
        {R"(`\u{110000}`)", "SyntaxError: unicode escape out of range (at 0..9)"},
        // A legacy escape stays what it was in an untagged template.
        {R"(`\1`.charCodeAt(0))", "1"},
    };
    testing::check_script_cases(cases);
}

// A spread copies the enumerable symbol-keyed properties too, after the
// string keys, each getter run in that order (the answers are Node's); a
// proxy's keys go in the order its trap lists them.
TEST(ObjectLiteralsInTheRealm, SpreadCopiesSymbolKeys) {
    const testing::ScriptCase cases[] = {
        {"Object.getOwnPropertySymbols({...{[Symbol('z')]: 5}}).length", "1"},
        {"const log = []; const a = Symbol('a'), b = Symbol('b'); const src = { get [b]() { log.push('b'); return 2; },"
         " get y() { log.push('y'); return 'Y'; }, get [a]() { log.push('a'); return 1; },"
         " get x() { log.push('x'); return 'X'; }, get 1() { log.push('1'); return 'one'; } }; const out = {...src};"
         " log.join() + ' | ' + Reflect.ownKeys(out).map(String).join() + ' | ' + [out[a], out[b]].join()",
         "1,y,x,b,a | 1,y,x,Symbol(b),Symbol(a) | 1,2"},
        {"const s = Symbol('s'); const src = {a: 1}; Object.defineProperty(src, s, {value: 2, enumerable: false});"
         " const h = Symbol('h'); src[h] = 3; const out = {...src};"
         " [Object.getOwnPropertySymbols(out).map(String).join(), out[h]].join(' ')",
         "Symbol(h) 3"},
        {"const log = []; const s = Symbol('s'); const p = new Proxy({a: 1, [s]: 2}, {"
         " ownKeys(t) { log.push('ownKeys'); return [s, 'a']; },"
         " getOwnPropertyDescriptor(t, k) { log.push('gopd ' + String(k));"
         " return Reflect.getOwnPropertyDescriptor(t, k); },"
         " get(t, k, r) { log.push('get ' + String(k)); return Reflect.get(t, k, r); } });"
         " const out = {...p}; Reflect.ownKeys(out).map(String).join() + ' | ' + log.join()",
         "a,Symbol(s) | ownKeys,gopd Symbol(s),get Symbol(s),gopd a,get a"},
        // A symbol key a getter before it removed is passed by.
        {"const s = Symbol('s'); const log = []; const src = { get a() { log.push('a'); delete this[s]; return 1; },"
         " [s]: 2 }; const out = {...src}; Object.getOwnPropertySymbols(out).length + ' ' + out[s] + ' ' + log.join()",
         "0 undefined a"},
        {"const s = Symbol('s'); const f = function () {}; f[s] = 'fn'; ({...f})[s]", "fn"},
        {"const s = Symbol('s'); const o = {[s]: 1, ...{[s]: 2}}; o[s]", "2"},
        {"const o = {...{[Symbol.iterator]: 7}}; typeof o[Symbol.iterator]", "number"},
        {"const s = Symbol('s'); const target = {}; Object.assign(target, {a: 1, [s]: 2});"
         " [target.a, target[s]].join()",
         "1,2"},
    };
    testing::check_script_cases(cases);
}

// A function defined under a Symbol key is named "[description]", an
// accessor "get ..." or "set ..." before its key's name.
TEST(ObjectLiteralsInTheRealm, FunctionNamesFromKeys) {
    const testing::ScriptCase cases[] = {
        {"var k = Symbol('k'); ({[k](){}})[k].name", "[k]"},
        {"var k = Symbol('k'); ({[k]: function(){}})[k].name", "[k]"},
        {"var k = Symbol('k'); ({[k]: () => 0})[k].name", "[k]"},
        {"var k = Symbol(); ({[k](){}})[k].name", ""},
        {"({[Symbol.iterator](){}})[Symbol.iterator].name", "[Symbol.iterator]"},
        {"var k = Symbol('k'); var d = Object.getOwnPropertyDescriptor({get [k](){ return 1 }, set [k](v){}}, k);"
         "[d.get.name, d.set.name].join()",
         "get [k],set [k]"},
        {"var d = Object.getOwnPropertyDescriptor({get x(){ return 1 }, set x(v){}}, 'x'); [d.get.name, d.set.name].join()",
         "get x,set x"},
        {"var d = Object.getOwnPropertyDescriptor({get ['c' + 1](){ return 1 }}, 'c1'); d.get.name", "get c1"},
        {"({m: function named(){}}).m.name", "named"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
