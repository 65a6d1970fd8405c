/*
 * Exercises the native functions behind Reflect on two levels. The fixture tests call each native
 * directly with a list of engine values and compare the rendered result or error text, while the
 * last test runs whole scripts through the engine. Helper natives and proxy traps write to a log,
 * which several tests read back to prove which callbacks ran, in what order and with which
 * arguments. Rows of one table share their objects, so a row may depend on what an earlier one
 * changed.
 */
#include "builtins/reflect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.hpp"
#include "engine_test_driver.hpp"

namespace js {
namespace {

using namespace testing;

// One row of a table: a direct call of a native and the text it must produce.
struct ReflectCall {
    const char* what;
    NativeFn native;
    // Positional, starting with the target. A shorter list stands for omitted arguments, so {} is
    // a call without even a target.
    std::vector<JsValue> args;
    // A thrown error is compared in the same way as a result, as text that starts with "Uncaught",
    // so one field covers both outcomes.
    std::string expected;
};

// GoogleTest builds a new fixture object for each test, so objects frozen or closed in one test
// are not seen by the next.
class ReflectFunctions : public ObjectRealm {
public:
    // Runs the rows in the order given, against the same interpreter. Reordering a table can
    // therefore change its results, for example where one row closes an object and the next asks
    // whether it is extensible.
    void check(const std::vector<ReflectCall>& calls) {
        for (const ReflectCall& call : calls) {
            // Adds the label to a failure message, since the expectation below sits on one source
            // line for the whole table.
            SCOPED_TRACE(call.what);
            // EXPECT rather than ASSERT, so a failing row does not stop those after it.
            EXPECT_EQ(run(call.native, call.args), call.expected);
        }
    }
};

TEST_F(ReflectFunctions, TargetsAndKeys) {
    // An omitted key converts to the string "undefined". The property of that name makes this
    // visible: reflect_get with only the target answers 1 instead of undefined.
    JsValue o = object({{"undefined", num(1)}, {"k", num(2)}});
    // Converted to a key through its toString. The row "an object key" expects 3, the value stored
    // under "text" below.
    JsValue key = object({{"toString", native(natives::return_text)}});
    put(o, "text", num(3));
    check({
        {"a number target", reflect_get, {num(1), str("x")}, "Uncaught TypeError: Reflect.get called on non-object"},
        {"no target", reflect_get, {}, "Uncaught TypeError: Reflect.get called on non-object"},
        {"ownKeys of 1", reflect_own_keys, {num(1)}, "Uncaught TypeError: Reflect.ownKeys called on non-object"},
        {"a missing key", reflect_get, {o}, "1"},
        {"an object key", reflect_get, {o, key}, "3"},
        {"a symbol from toString", reflect_has,
         {o, object({{"toString", native(+[](Interpreter& interp, JsValue, std::span<const JsValue>) -> JsResult {
              return JsValue::symbol(interp.symbol(WellKnownSymbol::Iterator));
          })}})},
         "Uncaught TypeError: Cannot convert a Symbol value to a string"},
    });
    // Empties the log without checking it; this test is about results and messages.
    take_log();
}

// The getter returns its own this value, so the rendered result shows which object reflect_get
// handed to it: the third argument if there is one, otherwise the target.
TEST_F(ReflectFunctions, GetUsesTheReceiver) {
    JsValue o = object();
    getter(o, "x", natives::return_this);
    JsValue receiver = object({{"r", num(1)}});
    EXPECT_EQ(run(reflect_get, {o, str("x"), receiver}), "{ r: 1 }");
    EXPECT_EQ(run(reflect_get, {o, str("x")}), "{ x: [Getter] }");
    take_log();
}

// The trap answers differ from what the target would give, so a call that bypassed the proxy would
// show. For example, "a" is 1 on the target but the get trap answers 2.
TEST_F(ReflectFunctions, AccessFunctionsRunProxyTraps) {
    JsValue target = object({{"a", num(1)}});
    // These answers are legal for a proxy because the target is extensible and "a" is
    // configurable. Otherwise has could not deny "a", nor could ownKeys report the extra key 'b'.
    JsValue p = proxy(target, handler({{"get", traps::answer_two},
                                       {"set", traps::answer_false},
                                       {"has", traps::answer_false},
                                       {"deleteProperty", traps::answer_false},
                                       {"ownKeys", traps::answer_b_a}}));
    check({
        {"get", reflect_get, {p, str("a")}, "2"},
        {"has", reflect_has, {p, str("a")}, "false"},
        {"set", reflect_set, {p, str("z"), num(1)}, "false"},
        {"deleteProperty", reflect_delete_property, {p, str("z")}, "false"},
        {"ownKeys", reflect_own_keys, {p}, "[ 'b', 'a' ]"},
    });
    // One entry for each row above, in row order. The three answer_false entries come from has,
    // set and deleteProperty.
    EXPECT_EQ(take_log(),
              (std::vector<std::string>{"answer_two", "answer_false", "answer_false", "answer_false", "answer_b_a"}));
    // Without traps each forwards to the target.
    JsValue plain = proxy(target, object());
    // The order matters: get and has need "a" to be there still, set then adds "b", and the delete
    // comes last.
    check({
        {"forwarded get", reflect_get, {plain, str("a")}, "1"},
        {"forwarded has", reflect_has, {plain, str("a")}, "true"},
        {"forwarded set", reflect_set, {plain, str("b"), num(2)}, "true"},
        {"forwarded delete", reflect_delete_property, {plain, str("a")}, "true"},
    });
    // Asks the target, not the proxy, to show that the forwarded write and delete reached it. The
    // earlier trapped calls left no "z" behind.
    EXPECT_EQ(run(reflect_own_keys, {target}), "[ 'b' ]");
}

// A refused write is reported as false and not thrown, whatever the cause of the refusal.
TEST_F(ReflectFunctions, SetReportsRefusedWrites) {
    JsValue frozen = object({{"a", num(1)}});
    interp.objects.freeze(frozen.as_object());
    JsValue closed = object({{"a", num(1)}});
    // Sets the flag directly on the record, leaving existing properties writable. This separates a
    // closed object from a frozen one: "a" can still change to 2, but "b" cannot be added.
    interp.objects.record(closed.as_object()).non_extensible = true;
    JsValue getter_only = object();
    getter(getter_only, "g", natives::return_42);
    JsValue with_setter = object();
    define(with_setter, "s", Property::accessor(std::nullopt, native(natives::return_first), false, true));
    JsValue fixed_length = array({num(1)});
    // The array has length 1. Writing index 3 would have to raise the length to 4, which the
    // read-only length forbids.
    interp.objects.record(fixed_length.as_object()).length_read_only = true;
    check({
        {"a frozen property", reflect_set, {frozen, str("a"), num(2)}, "false"},
        {"a new key of a closed object", reflect_set, {closed, str("b"), num(2)}, "false"},
        {"an existing key of a closed object", reflect_set, {closed, str("a"), num(2)}, "true"},
        {"a getter without setter", reflect_set, {getter_only, str("g"), num(2)}, "false"},
        {"a setter", reflect_set, {with_setter, str("s"), num(2)}, "true"},
        {"past a read-only length", reflect_set, {fixed_length, str("3"), num(2)}, "false"},
        {"a string wrapper's index", reflect_set, {string_wrapper("ab"), str("0"), num(2)}, "false"},
        {"a plain write", reflect_set, {object(), str("n"), num(2)}, "true"},
    });
    // The text is the value followed by its attribute letters. Freezing took away w and c, and the
    // refused write left the value at 1.
    EXPECT_EQ(own(frozen, "a"), "1 e");
    EXPECT_EQ(own(closed, "a"), "2 w e c");
    EXPECT_EQ(own(fixed_length, "length"), "1");
    // Just the setter ran, with the written value as its argument. The getter without a setter was
    // not called by the refused write.
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_first this={} 2"});
}

TEST_F(ReflectFunctions, Prototypes) {
    JsValue a = object();
    // Inherits from a, so making b the prototype of a would close a loop.
    JsValue b = JsValue::object(interp.objects.alloc_object(a.as_object()));
    JsValue closed = object();
    interp.objects.record(closed.as_object()).non_extensible = true;
    const JsValue object_prototype = JsValue::object(*interp.intrinsics.object_prototype);
    const std::string bad_proto = "Uncaught TypeError: Reflect.setPrototypeOf proto must be an object or null";
    // Both arguments of the first row are bad, and the message shows that the prototype is checked
    // before the target. The two cycle rows come before a is closed, so their false comes from the
    // loop and not from a being non-extensible. A closed object still accepts the prototype it
    // already has, as nothing changes.
    check({
        {"a bad proto first", reflect_set_prototype_of, {num(1), num(2)}, bad_proto},
        {"then the target", reflect_set_prototype_of, {num(1), JsValue::null()},
         "Uncaught TypeError: Reflect.setPrototypeOf called on non-object"},
        {"a function proto", reflect_set_prototype_of, {object(), native(natives::return_42)}, "true"},
        {"a cycle", reflect_set_prototype_of, {a, b}, "false"},
        {"itself", reflect_set_prototype_of, {a, a}, "false"},
        {"closed, same", reflect_set_prototype_of, {closed, object_prototype}, "true"},
        {"closed, other", reflect_set_prototype_of, {closed, object()}, "false"},
        {"closed, null", reflect_set_prototype_of, {closed, JsValue::null()}, "false"},
        {"no prototype", reflect_get_prototype_of, {JsValue::object(interp.objects.alloc_object(std::nullopt))},
         "null"},
        {"preventExtensions", reflect_prevent_extensions, {a}, "true"},
        {"then not extensible", reflect_is_extensible, {a}, "false"},
        {"again", reflect_prevent_extensions, {a}, "true"},
    });
    // Takes the value itself instead of its text, so that the identity of the prototype can be
    // compared.
    JsValue of_function = value_of(reflect_get_prototype_of, {native(natives::return_42)});
    EXPECT_EQ(of_function.as_object(), *interp.intrinsics.function_prototype);
}

// A malformed descriptor throws, whereas an operation the object refuses, such as deleting an
// array's length, answers false.
TEST_F(ReflectFunctions, Descriptors) {
    check({
        {"no attributes", reflect_define_property, {object(), str("x")},
         "Uncaught TypeError: Property description must be an object"},
        {"a value", reflect_define_property, {object(), str("x"), object({{"value", num(1)}})}, "true"},
        {"a getter of 1", reflect_define_property, {object(), str("x"), object({{"get", num(1)}})},
         "Uncaught TypeError: getter must be a function or undefined"},
        {"length of an array", reflect_delete_property, {array({}), str("length")}, "false"},
        {"absent", reflect_get_own_property_descriptor, {object(), str("x")}, "undefined"},
        {"present", reflect_get_own_property_descriptor, {object({{"a", num(1)}}), str("a")},
         "{ value: 1, writable: true, enumerable: true, configurable: true }"},
    });
}

TEST_F(ReflectFunctions, OwnKeys) {
    JsValue o = object({{"b", num(1)}});
    SymbolId symbol = interp.new_symbol(JsString("s"));
    define_symbol(o, symbol, Property::plain(num(1)));
    // Added last but listed first: integer keys precede strings, and symbols follow both.
    put(o, "1", num(1));
    EXPECT_EQ(run(reflect_own_keys, {o}), "[ '1', 'b', Symbol(s) ]");
    // Two calls give two distinct arrays, so a caller that alters one does not affect the next.
    EXPECT_NE(value_of(reflect_own_keys, {o}).as_object(), value_of(reflect_own_keys, {o}).as_object());

    JsValue p = proxy(object(), object());
    // Starts at the depth limit. Listing a proxy's keys fails there even though its handler has no
    // traps, while a plain object can still be listed.
    interp.call_depth = k_max_call_depth;
    EXPECT_EQ(run(reflect_own_keys, {p}), "Uncaught RangeError: Maximum call stack size exceeded");
    EXPECT_EQ(run(reflect_own_keys, {o}), "[ '1', 'b', Symbol(s) ]");
    // The failed call must leave the counter as it found it; a leaked increment or decrement would
    // shift the limit for later calls.
    EXPECT_EQ(interp.call_depth, k_max_call_depth);
    // Lowers the counter again so that anything still run on this interpreter does not begin at
    // the limit.
    interp.call_depth = 0;
}

// The callee returns its this value and logs it with the arguments, so results check the receiver
// and the log checks how the list was unpacked.
TEST_F(ReflectFunctions, Apply) {
    JsValue f = native(natives::return_this);
    JsValue t = object({{"t", num(1)}});
    check({
        {"no list", reflect_apply, {f}, "undefined"},
        {"a null list", reflect_apply, {f, t, JsValue::null()}, "{ t: 1 }"},
        {"a string list", reflect_apply, {f, JsValue::null(), str("ab")}, "null"},
        {"an array-like", reflect_apply, {f, t, object({{"length", num(2)}, {"1", str("x")}})}, "{ t: 1 }"},
        {"an array", reflect_apply, {f, JsValue::null(), array({str("a"), str("b")})}, "null"},
        {"not a function", reflect_apply, {object(), JsValue::null(), array({})},
         "Uncaught TypeError: Reflect.apply target is not a function"},
    });
    // Five entries for six rows, because the non-callable target throws before anything runs. The
    // array-like has length 2 but no index 0, so that argument arrives as undefined. A null this
    // is passed on unchanged.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_this this=undefined", "return_this this={ t: 1 }",
                                                    "return_this this=null 'a' 'b'",
                                                    "return_this this={ t: 1 } undefined 'x'",
                                                    "return_this this=null 'a' 'b'"}));
}


TEST(ReflectScripts, Functions) {
    // Each row holds a script, its expected final text and, where needed, the console lines and a
    // step limit. The length is converted to a number and read once, before the elements: '2'
    // stops short of index 2, so Math.max gives 5 and not 9. When a getter shrinks the array to 1
    // during the first read, two more arguments still follow as undefined, giving "g||". The step
    // limit ends the row whose length is 1e9.
    const testing::ScriptCase cases[] = {
        {"Reflect.get(1, 'x')", "Uncaught TypeError: Reflect.get called on non-object"},
        {"const p = new Proxy({}, {get() { console.log('get'); return 1; }, "
         "ownKeys() { console.log('ownKeys'); return []; }}); Reflect.get(p, 'x') + ' ' + Reflect.ownKeys(p).length",
         "1 0", {"get", "ownKeys"}},
        {"Reflect.construct(() => 0, [])", "Uncaught TypeError: Reflect.construct target is not a constructor"},
        {"function F() {} Reflect.construct(F, [], undefined)",
         "Uncaught TypeError: Reflect.construct newTarget is not a constructor"},
        {"class A { constructor(x, y) { this.sum = x + y; } } class B {} const o = Reflect.construct(A, [1, 2], B); "
         "o.sum + ' ' + (Object.getPrototypeOf(o) === B.prototype)",
         "3 true"},
        // The argument list is any array-like object, read as
        // Function.prototype.apply reads one; none is no arguments, and a
        // string gives its code points.
        {"function F() { this.n = arguments.length; } Reflect.construct(F).n + ' ' + Reflect.construct(F, 'ab').n",
         "0 2"},
        {"Reflect.construct(Object, 5)", "Uncaught TypeError: number is not iterable"},
        {"Reflect.construct(Object, {length: 0}) instanceof Object", "true"},
        {"function F(a, b) { this.s = a + b } Reflect.construct(F, {length: 2, 0: 1, 1: 2}).s", "3"},
        {"class A { constructor(...xs) { this.xs = xs } } class B extends A {}"
         " var o = Reflect.construct(A, {length: 3, 1: 'y'}, B); (o instanceof B) + ' ' + o.xs.join('|')",
         "true |y|"},
        {"Reflect.apply(Math.max, undefined, [1, 3, 2])", "3"},
        {"Reflect.apply(Math.max, null, {length: 2, 0: 1, 1: 5})", "5"},
        {"Reflect.apply(Math.max, null, {length: '2', 0: 1, 1: 5, 2: 9})", "5"},
        {"Reflect.apply(Math.max, null)", "-Infinity"},
        {"Reflect.apply(Math.max, null, null)", "-Infinity"},
        // An iterable without "length" gives no arguments.
        {"Reflect.apply(Math.max, null, new Set([1, 2]))", "-Infinity"},
        {"Reflect.apply(Math.max, null, new Proxy([1, 9], {}))", "9"},
        {"Reflect.apply(function () { return arguments.length }, null, function (a, b, c) {})", "3"},
        {"var a = [0, 0, 0]; Object.defineProperty(a, 0, {get() { a.length = 1; return 'g' }, configurable: true});"
         " Reflect.apply(function () { return [...arguments].join('|') }, null, a)",
         "g||"},
        {"Reflect.apply(Math.max, null, {get length() { throw new Error('length') }})", "Uncaught Error: length"},
        {"Reflect.apply(Math.max, null, {length: 1e9})", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        // Mended: a refused write answers false.
        {"const o = Object.freeze({a: 1}); Reflect.set(o, 'a', 2) + ' ' + o.a", "false 1"},
        // The receiver takes the value, or refuses it: a primitive, its own
        // accessor or read-only property, a new key where it takes none.
        {"var t = {}, f = Object.freeze({}), g = { get x() { return 2 } };"
         " [Reflect.set(t, 'x', 1, f), Reflect.set(t, 'x', 1, g), g.x, Reflect.set(t, 'x', 1, 5),"
         " Reflect.set(t, 'x', 1, Object.preventExtensions({})), Reflect.set(Object.preventExtensions({}), 'x', 1, t),"
         " t.x].join()",
         "false,false,2,false,false,true,1"},
        {"var s = Symbol(), t = {}, r = Object.defineProperty({}, s, { value: 1 });"
         " [Reflect.set(t, s, 2, r), r[s], Reflect.set(t, s, 2, Object.freeze({})), Reflect.set(t, s, 3, t), t[s]].join()",
         "false,1,false,true,3"},
        {"var a = Object.defineProperty([1], 'length', { writable: false });"
         " [Reflect.set({}, 1, 2, a), Reflect.set({}, 0, 2, a), a.join()].join()",
         "false,true,2"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
