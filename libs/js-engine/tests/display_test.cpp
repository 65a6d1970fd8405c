/*
 * Pins down the text that values turn into when they are printed, as a console argument, as a
 * script's result and nested inside other values. The fixture tests build values directly in the
 * object store of one realm and pass them to display_value, so they can reach states a script
 * cannot easily make. The script tests run source text instead and compare the result line and the
 * console lines. Two limits run through both groups: nesting stops at depth 6, where a label
 * replaces the contents, and long output stops near k_display_limit and then ends in
 * k_display_cut_mark.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter/display.hpp"
#include "interpreter_test_support.hpp"
#include "runtime/buffers.hpp"
#include "runtime/collection_data.hpp"

namespace js {
namespace {

using testing::TestRealm;
namespace natives = testing::natives;

// Adds two shorthands to the realm fixture: one builds arrays without running a script, the other
// displays a value as if it stood alone. Values are allocated in the realm's own object store, so
// tests can mix them freely with its intrinsics.
class Display : public TestRealm {
public:
    // Wraps each value in a present slot, so an array built here never has a hole; a test that
    // needs one passes std::nullopt in an ElementSlots itself. The list is taken by value because
    // its elements are moved into the slots.
    JsValue array(std::vector<JsValue> values) {
        ElementSlots slots;
        for (JsValue& value : values) slots.emplace_back(std::move(value));
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
    }
    // Shows a value as the outermost one: the flag true leaves a plain string unquoted, and 0 is
    // the starting depth. Tests that need a quoted string or a deeper start call display_value
    // directly.
    std::string top(const JsValue& value) { return interp.display_value(value, true, 0); }
};

// Shows each primitive twice, because position changes the text: a string is bare at the top level
// and quoted when nested, while the numbers, bigints and functions here read the same in both
// places.
TEST_F(Display, Primitives) {
    struct Row {
        const char* name;
        JsValue value;
        const char* top_level;
        const char* nested;
    };
    // The nested column fixes how the quote is picked: single quotes first, double quotes if the
    // text has a single one, backticks if it has both. When backticks are ruled out too, by a
    // backtick or by "${" in the text, single quotes return and the inner ones are escaped. The
    // controls row ends in U+0085, two bytes in UTF-8 that must come out as the one escape \x85,
    // so escaping works on code points, not on bytes.
    const Row rows[] = {
        {"string", JsValue::string("abc"), "abc", "'abc'"},
        {"single quote", JsValue::string("it's"), "it's", "\"it's\""},
        {"both quotes", JsValue::string("it's \"x\""), "it's \"x\"", "`it's \"x\"`"},
        {"every quote", JsValue::string("'\"`"), "'\"`", "'\\'\"`'"},
        {"quotes and ${", JsValue::string("'\"${"), "'\"${", "'\\'\"${'"},
        {"controls", JsValue::string("a\nb\t\\\x01\x7F\u0085"), "a\nb\t\\\x01\x7F\u0085",
         "'a\\nb\\t\\\\\\x01\\x7F\\x85'"},
        {"number", JsValue::number(-0.5), "-0.5", "-0.5"},
        {"negative zero", JsValue::number(-0.0), "-0", "-0"},
        {"undefined", JsValue::undefined(), "undefined", "undefined"},
        {"null", JsValue::null(), "null", "null"},
        {"bool", JsValue::boolean(false), "false", "false"},
        {"bigint", JsValue::bigint(BigInt::from_i64(10)), "10n", "10n"},
        {"native function", native(natives::return_42, "answer"), "[Function: answer]", "[Function: answer]"},
        {"unnamed native", native(natives::return_42), "[Function (anonymous)]", "[Function (anonymous)]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(interp.display_value(row.value, true, 0), row.top_level);
        // False with depth 1 stands for a value inside a container, which is where quoting and
        // escaping apply.
        EXPECT_EQ(interp.display_value(row.value, false, 1), row.nested);
    }
    // A symbol made without a description prints empty parentheses. Well-known symbols print their
    // full description, so the iterator one shows its "Symbol." prefix inside the outer
    // Symbol(...).
    EXPECT_EQ(top(JsValue::symbol(interp.new_symbol(std::nullopt))), "Symbol()");
    EXPECT_EQ(top(JsValue::symbol(interp.new_symbol(JsString("tag")))), "Symbol(tag)");
    EXPECT_EQ(top(JsValue::symbol(interp.symbol(WellKnownSymbol::Iterator))), "Symbol(Symbol.iterator)");
}

// Covers the layout of plain containers: separators, key order, holes, accessors, a missing
// prototype, and errors inside and outside an array.
TEST_F(Display, ArraysAndObjects) {
    // The nullopt slot at index 1 is a real hole, which differs from an element holding undefined
    // and has to print as an empty item.
    JsValue with_hole = JsValue::object(
        interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots{JsValue::number(1), std::nullopt,
                                                                                    JsValue::number(3)}));
    // Keys go in as b, a, 1 but come out as '1', b, a: integer keys lead, and string keys keep
    // their insertion order. The integer key is also quoted, since it is not an identifier.
    JsValue ordered = new_object();
    put(ordered, "b", JsValue::number(1));
    put(ordered, "a", JsValue::number(2));
    put(ordered, "1", JsValue::number(3));
    // The accessor functions throw when called, so a display that read a property instead of
    // inspecting its descriptor would not yield the expected labels. An accessor with neither half
    // prints as undefined, and "hidden", the one data property, is defined so that it must not
    // appear in the text at all.
    JsValue accessors = new_object();
    define(accessors, "g", Property::accessor(native(natives::throw_boom), {}, true, true));
    define(accessors, "s", Property::accessor({}, native(natives::throw_boom), true, true));
    define(accessors, "gs", Property::accessor(native(natives::throw_boom), native(natives::throw_boom), true, true));
    define(accessors, "none", Property::accessor({}, {}, true, true));
    define(accessors, "hidden", Property::data(JsValue::number(1), true, false, true));
    JsValue error = JsValue::object(*interp.make_error_object(ErrorKind::TypeError, "x"));
    // An object with no prototype has no constructor to be named after, so its text starts with
    // the "[Object: null prototype]" label.
    JsValue bare = JsValue::object(interp.objects.alloc_object(std::nullopt));
    put(bare, "k", JsValue::string("v"));

    struct Row {
        const char* name;
        JsValue value;
        const char* expected;
    };
    const Row rows[] = {
        {"numbers", array({JsValue::number(1), JsValue::number(2), JsValue::number(3)}), "[ 1, 2, 3 ]"},
        {"empty array", array({}), "[]"},
        {"hole", with_hole, "[ 1, <1 empty item>, 3 ]"},
        {"strings nested", array({JsValue::string("abc")}), "[ 'abc' ]"},
        {"key order", ordered, "{ '1': 3, b: 1, a: 2 }"},
        {"empty object", new_object(), "{}"},
        {"no prototype", bare, "[Object: null prototype] { k: 'v' }"},
        {"accessors", accessors, "{ g: [Getter], s: [Setter], gs: [Getter/Setter], none: undefined }"},
        {"engine error", error, "TypeError: x"},
        {"nested error", array({error}), "[ [TypeError: x] ]"},
        {"mixed nesting", array({ordered, array({JsValue::null()})}), "[ { '1': 3, b: 1, a: 2 }, [ null ] ]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(top(row.value), row.expected);
    }
    // The log belongs to the fixture and take_log hands over what has gathered so far, so this one
    // check after the loop covers the accessor row together with the other rows.
    EXPECT_TRUE(take_log().empty());  // no getter ran

    // A hole is a hole, whatever the prototype chain holds at its index.
    put(JsValue::object(*interp.intrinsics.array_prototype), "1", JsValue::string("inherited"));
    // The property was put at index 1, exactly where with_hole has its gap. An ordinary lookup
    // would climb to Array.prototype and find 'inherited', so the unchanged text proves that the
    // display looks at own slots.
    EXPECT_EQ(top(with_hole), "[ 1, <1 empty item>, 3 ]");
}

// Joins several displayed values with spaces, as one console call would, and checks the whole
// line. The string argument stays bare while the same string inside an array is quoted.
TEST_F(Display, TheConsoleLineOfTheIssue) {
    JsValue ordered = new_object();
    put(ordered, "b", JsValue::number(1));
    put(ordered, "a", JsValue::number(2));
    put(ordered, "1", JsValue::number(3));
    const JsValue args[] = {array({JsValue::number(1), JsValue::number(2), JsValue::number(3)}), JsValue::string("abc"),
                            array({JsValue::string("abc")}), ordered, JsValue::bigint(BigInt::from_i64(10))};
    std::string line;
    // The separator depends on the line being non-empty, which works because the first argument is
    // an array and so gives some text. An empty string as first argument would lose the space
    // after it.
    for (const JsValue& arg : args) line += (line.empty() ? "" : " ") + top(arg);
    EXPECT_EQ(line, "[ 1, 2, 3 ] abc [ 'abc' ] { '1': 3, b: 1, a: 2 } 10n");
}

// Covers the two ways a nested display ends early: meeting an object that is still being printed,
// and reaching the depth limit.
TEST_F(Display, CyclesAndDepth) {
    JsValue self = new_object();
    put(self, "self", self);
    EXPECT_EQ(top(self), "<ref *1> { self: [Circular *1] }");
    // Sharing is not a cycle: the second self is met after the first has been finished, so it is
    // printed again in full. Both copies carry the number 1 because an object keeps the reference
    // number it was given earlier in the same display.
    EXPECT_EQ(top(array({self, self})), "[ <ref *1> { self: [Circular *1] }, <ref *1> { self: [Circular *1] } ]");

    JsValue nested = array({JsValue::number(1)});
    // The loop wraps the first array seven times, giving eight arrays. Depths 0 to 5 print their
    // brackets, the seventh array sits at depth 6 and becomes [Array], and the innermost one with
    // the number 1 is never reached.
    for (int i = 0; i < 7; ++i) nested = array({nested});
    EXPECT_EQ(top(nested), "[ [ [ [ [ [ [Array] ] ] ] ] ] ]");
    // Starting at depth 6 gives the label straight away, with no reference mark, because the
    // contents that hold the cycle are not visited.
    EXPECT_EQ(interp.display_value(self, true, 6), "[Object]");
}

// A proxy has no text of its own while it is live: the display goes on to its target. The handlers
// here are empty objects, so the expected texts depend on the targets alone.
TEST_F(Display, ProxiesShowTheirTargets) {
    JsValue target = new_object();
    put(target, "t", JsValue::number(1));
    JsValue live = JsValue::object(interp.objects.alloc_proxy(target, new_object()));
    JsValue revoked = JsValue::object(interp.objects.alloc_proxy(target, new_object()));
    // Revoking one proxy leaves the other intact although both were made over the same target, so
    // the two texts below differ only through the revocation.
    interp.objects.revoke_proxy(revoked.as_object());
    EXPECT_EQ(top(live), "{ t: 1 }");
    EXPECT_EQ(top(revoked), "[Proxy (revoked)]");
    // At the depth limit the label names the proxy and not the kind of its target, which would
    // have given [Object].
    EXPECT_EQ(interp.display_value(live, true, 6), "[Proxy]");
    JsValue chain = live;
    // Each proxy uses up a level of depth even though it prints nothing. Six wrappers around live
    // put the outermost at depth 0 and live itself at depth 6, so the whole chain shrinks to
    // [Proxy]. Without that count a long chain of proxies would not be stopped by the depth limit.
    for (int i = 0; i < 6; ++i) chain = JsValue::object(interp.objects.alloc_proxy(chain, new_object()));
    EXPECT_EQ(top(chain), "[Proxy]");
    // A proxy of a value that holds itself: the cycle is its target's.
    put(target, "me", live);
    // The display enters through the proxy, yet the reference mark belongs to the target's braces,
    // and the property that leads back through the proxy is recognised as the same cycle.
    EXPECT_EQ(top(live), "<ref *1> { t: 1, me: [Circular *1] }");
}

// Seven levels that each hold the next f times display f^6 entries: the
// text is cut at the bound and the display ends, with the work it did
// bounded by it.
TEST_F(Display, BoundedText) {
    // Builds from the inside out and reuses one object for all the keys of a level, so a fanout of
    // 20 needs just eight objects while its display would have 20^6, or 64 million, entries at the
    // lowest printed depth. The seventh level down sits at depth 6 and shows as [Object].
    auto levels = [&](int fanout) {
        JsValue level = new_object();
        for (int depth = 0; depth < 7; ++depth) {
            JsValue above = new_object();
            for (int i = 0; i < fanout; ++i) put(above, "k" + std::to_string(i), level);
            level = above;
        }
        return level;
    };
    std::string text = top(levels(20));
    // An ASSERT, because the checks on the cut that follow mean nothing for a text that never
    // reached the bound. The upper limit allows for the mark, which is added after the cut.
    ASSERT_GE(text.size(), k_display_limit);
    EXPECT_LE(text.size(), k_display_limit + k_display_cut_mark.size());
    EXPECT_TRUE(text.ends_with(k_display_cut_mark));
    EXPECT_TRUE(text.starts_with("{ k0: { k0: { k0: "));

    // Below the bound nothing changes: two references per level print in
    // full. Each level is "{ k0: " + inner + ", k1: " + inner + " }" over
    // "[Object]" at depth 6: 14 + 2 * inner bytes, 1394 at the top.
    std::string full = top(levels(2));
    EXPECT_FALSE(full.ends_with(k_display_cut_mark));
    // Worked from the inside: [Object] is 8 bytes, then 14 + 2 * 8 = 30, and on through 74, 162,
    // 338 and 690 to 1394 after six levels. A change to spacing or to the depth limit changes this
    // number.
    EXPECT_EQ(full.size(), 1394u);

    // A long string is cut on a character boundary.
    std::string accents;
    // Each accented letter takes two bytes, so the string holds twice the bound in bytes and is
    // certain to be cut.
    for (std::size_t i = 0; i < k_display_limit; ++i) accents += "\u00e9";
    std::string cut = top(JsValue::string(accents));
    ASSERT_TRUE(cut.ends_with(k_display_cut_mark));
    std::string body = cut.substr(0, cut.size() - k_display_cut_mark.size());
    // With two-byte characters throughout, an odd length would mean that the last one was split in
    // half.
    EXPECT_EQ(body.size() % 2, 0u);
    EXPECT_LE(body.size(), k_display_limit);
    EXPECT_EQ(JsString(body).view(), body);  // still valid UTF-8
    // Quoted, the same: escaping stops with the text.
    cut = top(array({JsValue::string(accents)}));
    // The opening "[ '" is three bytes, so the letters now start at odd offsets where the unquoted
    // text had them at even ones. Between the two cases a cut at exactly the limit would split a
    // letter in one of them, whether the limit is odd or even.
    ASSERT_TRUE(cut.ends_with(k_display_cut_mark));
    EXPECT_TRUE(cut.starts_with("[ '\u00e9\u00e9"));
    EXPECT_LE(cut.size(), k_display_limit + k_display_cut_mark.size());

    // A "<ref *n>" put in front of a text already at the bound keeps it
    // there.
    JsValue big = new_object();
    put(big, "self", big);
    put(big, "s", JsValue::string(std::string(k_display_limit, 'x')));
    cut = top(big);
    EXPECT_TRUE(cut.starts_with("<ref *1> { self: [Circular *1], s: 'xxx"));
    EXPECT_TRUE(cut.ends_with(k_display_cut_mark));
    EXPECT_LE(cut.size(), k_display_limit + k_display_cut_mark.size());
}

// What each kind of value shows, through console.log and as a result.
TEST(DisplayScripts, ValuesShowWhatTheyAre) {
    // Each row holds a source, the text of the script's result and, where given, the console
    // lines. Some rows only make sense in pairs. ValidationError is named by its class alone,
    // while Oops, whose name does not say that it is an error, gets "[Error]" added. In the row
    // where a and b hold each other, a is reference 1 and b becomes 2 when shown from its own
    // side. At depth 6 a filled K or Map shrinks to its label, but an empty {} or [] still prints,
    // since it has nothing to leave out.
    const testing::ScriptCase cases[] = {
        // Errors: "Name: message", bracketed inside other values, with
        // their own enumerable keys after, cause and aggregated errors too.
        {"console.log(new Error('boom')); new TypeError('bad')", "TypeError: bad", {"Error: boom"}},
        {"console.log([new Error('boom')], {e: new RangeError('r')})", "undefined",
         {"[ [Error: boom] ] { e: [RangeError: r] }"}},
        {"class E2 extends Error { constructor(m) { super(m); this.name = 'E2'; this.code = 7 } }"
         "console.log(new E2('teapot')); [new E2('teapot')]",
         "[ [E2: teapot] { code: 7 } ]", {"E2: teapot { code: 7 }"}},
        {"class ValidationError extends Error {}; new ValidationError('v')", "ValidationError: v"},
        {"class Oops extends Error {}; new Oops('o')", "Oops [Error]: o"},
        {"const e = new Error('m'); e.name = 'Custom'; e", "Custom: m"},
        {"[new Error(), new Error('')]", "[ [Error], [Error] ]"},
        {"new Error('x', {cause: 'y'})", "Error: x { [cause]: 'y' }"},
        {"new AggregateError([new Error('a')], 'many')", "AggregateError: many { [errors]: [ [Error: a] ] }"},
        {"const e = new Error('x'); e.self = e; e", "<ref *1> Error: x { self: [Circular *1] }"},
        {"Object.create(TypeError.prototype)", "TypeError"},
        // Promises by state.
        {"Promise.resolve(42)", "Promise { 42 }"},
        {"[new Promise(() => {}), Promise.resolve('s')]", "[ Promise { <pending> }, Promise { 's' } ]"},
        {"const p = Promise.reject(new Error('x')); p.catch(() => {}); p", "Promise { <rejected> Error: x }"},
        {"Promise.resolve(1).then(x => x + 1)", "Promise { 2 }"},
        // Instances by their class; objects without a prototype.
        {"class K { constructor() { this.a = 1 } }; [new K(), new (class Empty {})()]", "[ K { a: 1 }, Empty {} ]"},
        {"function F() { this.x = 1 }; new F()", "F { x: 1 }"},
        {"const o = Object.create(null); o.a = 1; [o, Object.create(null)]",
         "[ [Object: null prototype] { a: 1 }, [Object: null prototype] {} ]"},
        {"class B extends Array {}; B.from([1, 2])", "B(2) [ 1, 2 ]"},
        {"class M extends Map {}; new M([[1, 2]])", "M(1) [Map] { 1 => 2 }"},
        {"const a = [1]; Object.setPrototypeOf(a, null); a", "[Array(1): null prototype] [ 1 ]"},
        {"[Math, [1].values(), (function* () {})()]",
         "[ Object [Math] {}, Object [Array Iterator] {}, Object [Generator] {} ]"},
        {"({[Symbol.toStringTag]: 'X'})", "{ [Symbol(Symbol.toStringTag)]: 'X' }"},
        {"Object.create(Object.create(null))", "Object <[Object: null prototype] {}> {}"},
        {"(function () { return arguments })(1, 'a')", "[Arguments] { '0': 1, '1': 'a' }"},
        {"[new WeakMap(), new WeakSet()]", "[ WeakMap { <items unknown> }, WeakSet { <items unknown> } ]"},
        // Functions by kind and name.
        {"function f() {}; console.log(f, () => {}, Math.max, f.bind(null)); f",
         "[Function: f]",
         {"[Function: f] [Function (anonymous)] [Function: max] [Function: bound f]"}},
        {"class A {}; class B extends A {}; [A, B, class {}]", "[ [class A], [class B extends A], [class (anonymous)] ]"},
        {"[async function af() {}, function* gf() {}, async function* agf() {}, async () => {}]",
         "[ [AsyncFunction: af], [GeneratorFunction: gf], [AsyncGeneratorFunction: agf], "
         "[AsyncFunction (anonymous)] ]"},
        {"function f() {}; f.x = 1; class S { static n = 1 }; [f, S, {m() {}}]",
         "[ [Function: f] { x: 1 }, [class S] { n: 1 }, { m: [Function: m] } ]"},
        {"function f() {}; f.self = f; f", "<ref *1> [Function: f] { self: [Circular *1] }"},
        // Typed arrays, buffers and views.
        {"[new Uint8Array([1, 2, 3]), new Float64Array([-0, 1.5]), new BigInt64Array([1n]), new Int16Array(0)]",
         "[ Uint8Array(3) [ 1, 2, 3 ], Float64Array(2) [ -0, 1.5 ], BigInt64Array(1) [ 1n ], Int16Array(0) [] ]"},
        {"const t = new Uint8Array(1); t.k = 'v'; t", "Uint8Array(1) [ 0, k: 'v' ]"},
        {"new ArrayBuffer(2)", "ArrayBuffer { [Uint8Contents]: <00 00>, byteLength: 2 }"},
        {"new DataView(new Uint8Array([1, 255]).buffer, 1)",
         "DataView { byteLength: 1, byteOffset: 1, buffer: ArrayBuffer { [Uint8Contents]: <01 ff>, byteLength: 2 } }"},
        {"const b = new ArrayBuffer(1); b.transfer(); b",
         "ArrayBuffer { (detached), byteLength: 0 }"},
        // Wrapped primitives.
        {"[new Number(5), new String('ab'), new Boolean(true), Object(Symbol('x')), Object(10n), new Number(-0)]",
         "[ [Number: 5], [String: 'ab'], [Boolean: true], [Symbol: Symbol(x)], [BigInt: 10n], [Number: -0] ]"},
        {"const n = new Number(1); n.k = 2; n", "[Number: 1] { k: 2 }"},
        {"class N extends Number {}; new N(3)", "[Number (N): 3]"},
        // Holes, -0 and elements that are not plain values.
        {"[[1, , 3], [, , , 4], new Array(3), [1, , ]]",
         "[ [ 1, <1 empty item>, 3 ], [ <3 empty items>, 4 ], [ <3 empty items> ], [ 1, <1 empty item> ] ]"},
        {"const a = [1]; a[5] = 2; a", "[ 1, <4 empty items>, 2 ]"},
        {"const a = [1]; a[2] = 3; Array.prototype[1] = 'x'; a", "[ 1, <1 empty item>, 3 ]"},
        {"const a = [1]; Object.defineProperty(a, 1, {get() { return 2 }, enumerable: true}); a.k = 'v'; a",
         "[ 1, [Getter], k: 'v' ]"},
        {"console.log(-0, [-0], {z: -0}); -0", "-0", {"-0 [ -0 ] { z: -0 }"}},
        // Cycles and shared values.
        {"const o = {}; o.self = o; o", "<ref *1> { self: [Circular *1] }"},
        {"const a = [1]; a.push(a); a", "<ref *1> [ 1, [Circular *1] ]"},
        {"const a = {}; const b = {a}; a.b = b; [a, b]",
         "[ <ref *1> { b: { a: [Circular *1] } }, <ref *2> { a: <ref *1> { b: [Circular *2] } } ]"},
        {"const s = {k: 1}; [s, s]", "[ { k: 1 }, { k: 1 } ]"},
        // Keys: bare when identifiers, quoted otherwise; symbols.
        {"({'a-b': 1, 'c d': 2, ok_1: 3, $x: 4, 1: 5, \"it's\": 6, ['__proto__']: 7})",
         "{ '1': 5, 'a-b': 1, 'c d': 2, ok_1: 3, '$x': 4, \"it's\": 6, ['__proto__']: 7 }"},
        {"({[Symbol('x')]: 1, [Symbol()]: 2, [Symbol(\"it's\")]: 3})",
         "{ [Symbol(x)]: 1, [Symbol()]: 2, [Symbol(it\\'s)]: 3 }"},
        {"['a\\nb', \"it's\", 'say \"hi\" it\\'s', '\\\\']", "[ 'a\\nb', \"it's\", `say \"hi\" it's`, '\\\\' ]"},
        // The result line writes what the console writes.
        {"console.log(10n, Symbol('x')); [10n, Symbol('x')]", "[ 10n, Symbol(x) ]", {"10n Symbol(x)"}},
        {"Symbol('x')", "Symbol(x)"},
        {"10n", "10n"},
        {"'abc'", "abc"},
        // Dates, RegExps and depth.
        {"[new Date(0), new Date(NaN), /a/g, new RegExp('')]",
         "[ 1970-01-01T00:00:00.000Z, Invalid Date, /a/g, /(?:)/ ]"},
        {"({a: {b: {c: {d: {e: {f: {g: 1}}}}}}})", "{ a: { b: { c: { d: { e: { f: [Object] } } } } } }"},
        {"class K { constructor() { this.k = 1 } }; [[[[[[new K(), {}, [], new Map([[1, 1]])]]]]]]",
         "[ [ [ [ [ [ [K], {}, [], [Map] ] ] ] ] ] ]"},
    };
    testing::check_script_cases(cases);
}

// Maps and Sets show their live entries in insertion order, nested values
// as in arrays, down to the same depth, then their own properties.
TEST(DisplayScripts, MapsAndSets) {
    // Most rows print through the console, so their result text is undefined. In the delete row,
    // setting key 1 again changes its value but keeps its place, so it still comes first, and the
    // count of 3 leaves out the deleted key 2.
    const testing::ScriptCase cases[] = {
        {"console.log(new Map([['k', 1]]), new Set([1, 2]))", "undefined", {"Map(1) { 'k' => 1 } Set(2) { 1, 2 }"}},
        {"console.log(new Map(), new Set(), [new Set()])", "undefined", {"Map(0) {} Set(0) {} [ Set(0) {} ]"}},
        {"const m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]); m.delete(2); m.set(1, 'z'); m.set({k: [1]}, new Set(['s']));"
         "console.log(m)",
         "undefined", {"Map(3) { 1 => 'z', 3 => 'c', { k: [ 1 ] } => Set(1) { 's' } }"}},
        {"const s = new Set([1, 2, 3]); s.delete(1); s.clear(); s.add('x'); console.log({s})", "undefined",
         {"{ s: Set(1) { 'x' } }"}},
        {"const m = new Map(); m.set('self', m); console.log(m)", "undefined",
         {"<ref *1> Map(1) { 'self' => [Circular *1] }"}},
        {"const s = new Set(); s.add(s); console.log([s])", "undefined", {"[ <ref *1> Set(1) { [Circular *1] } ]"}},
        // Own enumerable properties follow the entries, as in an object;
        // no getter runs.
        {"const m = new Map([[1, 2]]); m.extra = 1;"
         "Object.defineProperty(m, 'g', {get() { throw 1 }, enumerable: true}); console.log(m)",
         "undefined", {"Map(1) { 1 => 2, extra: 1, g: [Getter] }"}},
        {"const s = new Set(); s.label = 'x'; console.log(s)", "undefined", {"Set(0) { label: 'x' }"}},
    };
    testing::check_script_cases(cases);
}

// Every typed-array kind is named by its constructor, with its length.
TEST(DisplayScripts, EveryTypedArrayKind) {
    const char* const kinds[] = {"Int8Array",   "Uint8Array",   "Uint8ClampedArray", "Int16Array",
                                 "Uint16Array", "Int32Array",   "Uint32Array",       "Float16Array",
                                 "Float32Array", "Float64Array", "BigInt64Array",     "BigUint64Array"};
    // The loop variable is a std::string, not a pointer, so that starts_with and the
    // concatenations below work on it.
    for (const std::string kind : kinds) {
        SCOPED_TRACE(kind);
        // The two 64-bit integer kinds, which both start with "Big", accept bigints and throw a
        // TypeError for plain numbers, so the source needs the n suffix and the expected text has
        // it too.
        const bool big = kind.starts_with("Big");
        const std::string source = "new " + kind + (big ? "([1n, 2n])" : "([1, 2])");
        EXPECT_EQ(testing::run_in_realm(source).text, kind + "(2) [ " + (big ? "1n, 2n" : "1, 2") + " ]");
    }
}

// A buffer shows its first hundred bytes, the rest counted.
TEST(DisplayScripts, LongBuffer) {
    std::string bytes;
    // Builds one hundred zero bytes separated by single spaces, with no space before the first, to
    // match the inside of the angle brackets.
    for (int i = 0; i < 100; ++i) bytes += i == 0 ? "00" : " 00";
    // One byte past the hundred is the smallest length that shortens the list, and it needs the
    // singular "byte". The buffer of 300 leaves 200 over and takes the plural.
    EXPECT_EQ(testing::run_in_realm("new ArrayBuffer(101)").text,
              "ArrayBuffer { [Uint8Contents]: <" + bytes + " ... 1 more byte>, byteLength: 101 }");
    EXPECT_EQ(testing::run_in_realm("new ArrayBuffer(300)").text,
              "ArrayBuffer { [Uint8Contents]: <" + bytes + " ... 200 more bytes>, byteLength: 300 }");
}

// A Map or Set that holds a shared value many times is cut at the text
// bound; one with many deleted slots, which write nothing, is cut once the
// display has stepped over too many of them, well before the text bound.
TEST_F(Display, MapsAndSetsAreBounded) {
    ObjectStore& store = interp.objects;
    // Turns a plain object into a Map by replacing its kind, with no constructor involved. It is
    // allocated without a prototype, hence the "null prototype" in the expected texts. The keys
    // run from 0 to entries - 1 and all share one value, so nesting these maps multiplies the
    // output without multiplying the objects.
    auto map_of = [&](const JsValue& value, int entries) {
        const ObjId map = store.alloc_object(std::nullopt);
        store.set_kind(map, ObjectKind{MapData()});
        for (int i = 0; i < entries; ++i) store.kind_if<ObjectKind::Map>(map)->set(JsValue::number(i), value);
        return map;
    };
    JsValue wide = JsValue::number(0);
    // Seven maps of 20 entries each lead to 20^6 paths at the lowest printed depth, far more than
    // the text bound can hold.
    for (int level = 0; level < 7; ++level) wide = JsValue::object(map_of(wide, 20));
    const std::string text = top(wide);
    EXPECT_TRUE(text.starts_with("[Map(20): null prototype] { 0 => [Map(20): null prototype] { 0 => "));
    EXPECT_TRUE(text.ends_with(k_display_cut_mark));
    EXPECT_LE(text.size(), k_display_limit + k_display_cut_mark.size());

    // Three entries over a million deleted slots, reached by 3^5 paths:
    // 243 visits would step over 243 million slots.
    const ObjId sparse = map_of(JsValue::number(0), 0);
    MapData& map = *store.kind_if<ObjectKind::Map>(sparse);
    // The 2^20 default entries stand for deleted ones. They are added before the live entries so
    // that each visit has to step over them to reach key 0, and they do not count towards the
    // size, which shows as 3.
    map.entries.resize(std::size_t{1} << 20);
    for (int i = 0; i < 3; ++i) map.set(JsValue::number(i), JsValue::number(i));
    JsValue paths = JsValue::object(sparse);
    // Five array levels put the map at depth 5, the last one that still prints contents, and each
    // level triples the paths to it, which gives 3^5 = 243 visits.
    for (int level = 0; level < 5; ++level) paths = array({paths, paths, paths});
    const std::string sparse_text = top(paths);
    EXPECT_TRUE(sparse_text.starts_with("[ [ [ [ [ [Map(3): null prototype] { 0 => 0, 1 => 1, 2 => 2 }"));
    // One copy of the map is 51 bytes and each array level turns n bytes into 3n + 8, so the uncut
    // text would be a mere 13361 bytes. The mark therefore comes from the slots stepped over, not
    // from the length of the text.
    EXPECT_TRUE(sparse_text.ends_with(k_display_cut_mark));
    EXPECT_LT(sparse_text.size(), std::size_t{64} << 10);
}

// A typed array's elements come from its buffer, then its named
// properties; without a prototype it is named by its element type.
TEST_F(Display, TypedArrays) {
    ObjectStore& store = interp.objects;
    // Three views share this one 16-byte buffer: two Int8 elements at bytes 0 and 1, a BigInt64
    // element in bytes 8 to 15, and an empty view that starts at offset 16, right at the end.
    const ObjId buffer = store.alloc_array_buffer(std::nullopt, 16).value();
    write_buffer_element(store, buffer, 0, ElementKind::Int8, 0, NumericValue{1.0});
    write_buffer_element(store, buffer, 0, ElementKind::Int8, 1, NumericValue{-2.0});
    write_buffer_element(store, buffer, 8, ElementKind::BigInt64, 0, NumericValue{BigInt::from_i64(3)});
    const JsValue bytes = JsValue::object(store.alloc_typed_array(std::nullopt, buffer, 0, 2, ElementKind::Int8));
    const JsValue big = JsValue::object(store.alloc_typed_array(std::nullopt, buffer, 8, 1, ElementKind::BigInt64));
    const JsValue empty = JsValue::object(store.alloc_typed_array(std::nullopt, buffer, 16, 0, ElementKind::Uint8));
    EXPECT_EQ(top(bytes), "[Int8Array(2): null prototype] [ 1, -2 ]");
    EXPECT_EQ(top(big), "[BigInt64Array(1): null prototype] [ 3n ]");
    EXPECT_EQ(top(empty), "[Uint8Array(0): null prototype] []");
    // A named property goes inside the brackets after the elements and is written with its key, so
    // it cannot be mistaken for a third element.
    put(bytes, "name", JsValue::string("x"));
    EXPECT_EQ(top(bytes), "[Int8Array(2): null prototype] [ 1, -2, name: 'x' ]");
    // Detached: no elements are left, the named properties stay.
    ArrayBufferData* data = store.kind_if<ArrayBufferData>(buffer);
    // Swapping with an empty vector gives up the storage itself, which clear() need not do. The
    // detached flag is set along with it, so the bytes and the flag describe the same state when
    // the view is shown.
    std::vector<std::uint8_t>().swap(data->bytes);
    data->detached = true;
    // The view was made with length 2 but now shows 0, so the count follows the current state of
    // the buffer and not the length given at creation.
    EXPECT_EQ(top(bytes), "[Int8Array(0): null prototype] [ name: 'x' ]");
}

// The elements of a large typed array are written as the text grows: the
// display stops at its bound without reading 2^28 elements first.
TEST_F(Display, LargeTypedArrayIsBounded) {
    // One byte per Uint8 element makes 2^28 both the byte size and the element count, the
    // 268435456 in the expected label. That label shows the true length even though few of the
    // elements are written.
    const ObjId buffer = interp.objects.alloc_array_buffer(std::nullopt, std::uint64_t{1} << 28).value();
    const JsValue large =
        JsValue::object(interp.objects.alloc_typed_array(std::nullopt, buffer, 0, std::uint64_t{1} << 28, ElementKind::Uint8));
    const std::string text = top(large);
    EXPECT_LE(text.size(), k_display_limit + k_display_cut_mark.size());
    EXPECT_TRUE(text.starts_with("[Uint8Array(268435456): null prototype] [ 0, 0, "));
    EXPECT_TRUE(text.ends_with(k_display_cut_mark));
}

}  // namespace
}  // namespace js
