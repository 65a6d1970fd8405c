/*
 * Exercises the interpreter's proxy support twice over, first through direct C++ calls on an
 * Interpreter and then through short scripts. The fixture tests build a target and a handler, join
 * them with make(), run an operation such as get_v, set_v or delete_property, and compare the
 * displayed value or error text. Handlers get native functions as traps, so the tests choose what
 * a trap answers and can see when the engine rejects the answer against the target. Calls made by
 * the logging natives land in a log that is read with take_log(), so its first entry belongs to
 * the earliest logged call since the log was last taken. The script table covers Reflect and
 * proxies on prototype chains.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using testing::TestRealm;
namespace natives = testing::natives;

// Fixture over TestRealm that adds proxy creation and two ways to turn a result into text, so that
// a success and an error can both be compared as plain strings.
class Proxies : public TestRealm {
public:
    // Creates a proxy that the test expects to succeed. A refusal is recorded as a test failure
    // with its error text, and a default JsValue is returned so the test body can continue. Tests
    // that want the refusal itself call proxy_create directly.
    JsValue make(JsValue target, JsValue handler) {
        JsExpected<std::pair<JsValue, ObjId>> made = interp.proxy_create(std::move(target), std::move(handler));
        EXPECT_TRUE(made.has_value()) << error_text(made);
        return made ? made->first : JsValue();
    }
    // Gives the display text of a value or the error text of a failure, so one EXPECT_EQ covers
    // both: reading 1 gives "1", a throw gives "Uncaught ...".
    std::string shown(const JsResult& result) {
        return result ? interp.display_value(*result, false, 0) : error_text(result);
    }
    // Like shown(), but for results that need not hold a JsValue. The constexpr test lets bool
    // results report "true" or "false", while for other types success is simply "ok", since their
    // value may have no display form.
    template <class T>
    std::string outcome(const JsExpected<T>& result) {
        if (!result) return error_text(result);
        if constexpr (std::is_same_v<T, bool>) return *result ? "true" : "false";
        return "ok";
    }
};

TEST_F(Proxies, CreationRefusesPrimitives) {
    EXPECT_EQ(error_text(interp.proxy_create(JsValue::number(1), new_object())),
              "Uncaught TypeError: Cannot create proxy with a non-object as target");
    EXPECT_EQ(error_text(interp.proxy_create(new_object(), JsValue::null())),
              "Uncaught TypeError: Cannot create proxy with a non-object as handler");
    // A proxy takes its callability from its target: over a native function it is a function for
    // both is_function() and typeof, over a plain object it stays an object.
    JsValue callable = make(native(natives::return_42), new_object());
    EXPECT_TRUE(callable.is_function());
    EXPECT_EQ(interp.typeof_name(callable), "function");
    EXPECT_TRUE(make(new_object(), new_object()).is_object());
}

TEST_F(Proxies, ForwardingWithoutTraps) {
    JsValue target = new_object();
    put(target, "a", JsValue::number(1));
    JsValue proxy = make(target, new_object());
    EXPECT_EQ(shown(interp.get_v(proxy, "a")), "1");
    EXPECT_TRUE(*interp.has_property(proxy, "a"));
    EXPECT_FALSE(*interp.has_property(proxy, "b"));
    // The write goes through the proxy but is read back from the target, which proves that it was
    // forwarded and not stored on the proxy.
    ASSERT_TRUE(interp.set_v(proxy, "b", JsValue::number(2)).has_value());
    EXPECT_EQ(shown(interp.get_v(target, "b")), "2");
    // The delete is also confirmed on the target's own properties. From here on the target holds
    // only b, which is why the outer proxy later displays as { b: 2 }.
    EXPECT_EQ(outcome(interp.delete_property(proxy.as_object(), PropertyKey::string(JsString("a")))), "true");
    EXPECT_FALSE(interp.objects.has_own_property(target.as_object(), "a"));
    // A proxy of a proxy forwards through both.
    JsValue outer = make(proxy, new_object());
    EXPECT_EQ(shown(interp.get_v(outer, "b")), "2");
    EXPECT_EQ(interp.display_value(outer, true, 0), "{ b: 2 }");
    // is_array looks through the proxy at its target, so a proxy over an array counts as one,
    // while the two-level proxy over a plain object does not.
    EXPECT_TRUE(*interp.is_array(make(JsValue::object(interp.objects.alloc_array(std::nullopt, {})), new_object())));
    EXPECT_FALSE(*interp.is_array(outer));
}

TEST_F(Proxies, TrapsAndTheirInvariants) {
    JsValue target = new_object();
    // With all three flags false, "fixed" is the property whose reported state a trap may not
    // falsify; "loose" has all three true, so traps may answer freely for it. The same target
    // serves each proxy in this test.
    define(target, "fixed", Property::data(JsValue::number(1), false, false, false));
    define(target, "loose", Property::data(JsValue::number(1), true, true, true));
    JsValue handler = new_object();
    put(handler, "get", native(natives::return_42));
    put(handler, "has", native(natives::return_first));  // answers the target: truthy
    JsValue proxy = make(target, handler);

    // The trap answers 42 for both keys while the target stores 1. For "loose" the engine accepts
    // 42; for "fixed" the answer must equal the stored 1, so the read fails.
    EXPECT_EQ(shown(interp.get_v(proxy, "loose")), "42");
    EXPECT_EQ(error_text(interp.get_v(proxy, "fixed")),
              "Uncaught TypeError: 'get' on proxy: a non-configurable, non-writable data property must be reported "
              "with its actual value");
    EXPECT_TRUE(*interp.has_property(proxy, "anything"));
    // The trap saw (target, key, receiver) with the handler as this.
    std::vector<std::string> log = take_log();
    ASSERT_FALSE(log.empty());
    // Entry 0 comes from the "loose" read, the first trap call. The target and the receiver print
    // alike because a proxy displays as its target, and "fixed" does not show as it is not
    // enumerable.
    EXPECT_EQ(log[0], "return_42 this={ get: [Function (anonymous)], has: [Function (anonymous)] } { loose: 1 } 'loose' { loose: 1 }");

    // A trap's error passes through.
    JsValue throwing = new_object();
    put(throwing, "has", native(natives::throw_boom));
    EXPECT_EQ(error_text(interp.has_property(make(target, throwing), "x")), "Uncaught boom");
    take_log();

    // Traps answering the target (truthy) are checked against it.
    JsValue truthy = new_object();
    put(truthy, "set", native(natives::return_first));
    put(truthy, "deleteProperty", native(natives::return_first));
    JsValue checked = make(target, truthy);
    EXPECT_EQ(error_text(interp.set_v(checked, "fixed", JsValue::number(2))),
              "Uncaught TypeError: 'set' on proxy: trap returned truish for property with a different value");
    // The trap's truthy answer claims that the write happened, and the engine compares the written
    // value with the stored 1: the 2 above contradicts it, this 1 does not.
    EXPECT_TRUE(interp.set_v(checked, "fixed", JsValue::number(1)).has_value());  // same value passes
    EXPECT_EQ(error_text(interp.delete_property(checked.as_object(), PropertyKey::string(JsString("fixed")))),
              "Uncaught TypeError: 'deleteProperty' on proxy: a non-configurable property cannot be deleted");
    // "loose" is configurable, so a truthy answer is accepted as a successful delete.
    EXPECT_EQ(outcome(interp.delete_property(checked.as_object(), PropertyKey::string(JsString("loose")))), "true");
    take_log();
}

TEST_F(Proxies, StrictSetReportsAFalsishTrap) {
    JsValue handler = new_object();
    put(handler, "set", native(natives::return_first));  // answers the target: truthy
    JsValue proxy = make(new_object(), handler);
    // set_property is the strict form of the write and set_v the sloppy one. With a truthy trap
    // the strict form succeeds too, so the failures below come from the falsish answer alone.
    EXPECT_TRUE(interp.set_property(proxy, "p", JsValue::number(1)).has_value());
    take_log();
    JsValue answers_zero = new_object();
    // The unary plus turns the captureless lambda into a plain function pointer. It answers the
    // number 0, not false, to show that the trap's result is judged by truthiness.
    put(answers_zero, "set", native(+[](Interpreter&, JsValue, std::span<const JsValue>) -> JsResult {
            return JsValue::number(0);
        }));
    JsValue refusing = make(new_object(), answers_zero);
    EXPECT_TRUE(interp.set_v(refusing, "p", JsValue::number(1)).has_value());  // sloppy: silent
    EXPECT_EQ(error_text(interp.set_property(refusing, "p", JsValue::number(1))),
              "Uncaught TypeError: 'set' on proxy: trap returned falsish for property 'p'");
    // A symbol key has no property name to quote, so the message says "a Symbol property" instead.
    EXPECT_EQ(error_text(interp.set_symbol_or_throw(refusing, 0, JsValue::number(1))),
              "Uncaught TypeError: 'set' on proxy: trap returned falsish for a Symbol property");
}

TEST_F(Proxies, RevokedProxiesAndDeepChains) {
    JsValue proxy = make(new_object(), new_object());
    // Revoking keeps the proxy value itself usable as an operand; each operation on it then fails
    // with an error naming that operation. IsArray fails too, because it would have to look at the
    // target.
    interp.objects.revoke_proxy(proxy.as_object());
    EXPECT_EQ(error_text(interp.get_v(proxy, "a")),
              "Uncaught TypeError: Cannot perform 'get' on a proxy that has been revoked");
    EXPECT_EQ(error_text(interp.has_property(proxy, "a")),
              "Uncaught TypeError: Cannot perform 'has' on a proxy that has been revoked");
    EXPECT_EQ(error_text(interp.set_v(proxy, "a", JsValue::number(1))),
              "Uncaught TypeError: Cannot perform 'set' on a proxy that has been revoked");
    EXPECT_EQ(error_text(interp.delete_property(proxy.as_object(), PropertyKey::string(JsString("a")))),
              "Uncaught TypeError: Cannot perform 'deleteProperty' on a proxy that has been revoked");
    EXPECT_EQ(error_text(interp.is_array(proxy)),
              "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked");

    // A chain longer than the call-depth limit fails with the catchable
    // RangeError instead of exhausting the stack.
    JsValue chain = new_object();
    // Each round wraps the previous proxy, giving 600 nested proxies with no traps. A read of "x"
    // has to descend through them one by one and hits the depth limit on the way.
    for (int i = 0; i < 600; ++i) chain = make(chain, new_object());
    EXPECT_EQ(error_text(interp.get_v(chain, "x")), "Uncaught RangeError: Maximum call stack size exceeded");
    // The failed read must unwind its depth count completely; a leftover would shrink the depth
    // available to later calls.
    EXPECT_EQ(interp.call_depth, 0u);
    // is_array gets through the same 600 levels without the RangeError, reaching the plain object
    // at the bottom and answering false.
    EXPECT_FALSE(*interp.is_array(chain));
}

// Reflect's access functions run a proxy's traps, and a proxy met on a
// prototype chain answers the reads, writes and `in` tests that reach it,
// with the receiver the access started from.
TEST(ProxyScripts, ReflectAndPrototypeChainsAskTheProxy) {
    // Each row holds a script, the expected display or error text and, where given, the expected
    // console lines. In the Reflect.set row with receiver 9, for example, the trap logs "k 1 true"
    // because it sees key k, value 1 and that very receiver, and its false answer becomes the
    // script's result. In the last two rows the lookup goes from o to the proxy on its prototype
    // chain, then to the proxy's target, which is o again, so only the depth limit ends it.
    const testing::ScriptCase cases[] = {
        // Reflect on a proxy: its traps, or the target without them.
        {"Reflect.get(new Proxy({b: 5}, {}), 'b') + ' ' + Reflect.has(new Proxy({b: 5}, {}), 'b')", "5 true"},
        {"const t = {}; Reflect.set(new Proxy(t, {}), 'x', 1) + ' ' + t.x + ' ' + "
         "Reflect.deleteProperty(new Proxy(t, {}), 'x') + ' ' + ('x' in t)",
         "true 1 true false"},
        {"const p = new Proxy({}, {get: (t, k, r) => [k, r === p]}); Reflect.get(p, 'k').join() + ' ' + "
         "Reflect.get(p, 'k', 7).join()",
         "k,true k,false"},
        {"const p = new Proxy({}, {set(t, k, v, r) { console.log(k, v, r === 9); return false; }}); "
         "Reflect.set(p, 'k', 1, 9)",
         "false", {"k 1 true"}},
        {"const p = new Proxy({}, {has: (t, k) => k === 'h', deleteProperty: () => true}); "
         "Reflect.has(p, 'h') + ' ' + Reflect.has(p, 'g') + ' ' + Reflect.deleteProperty(p, 'g')",
         "true false true"},
        // The forwarding handler over a target that is itself a proxy.
        {"const fwd = {get(t, k, r) { return Reflect.get(t, k, r); }, set(t, k, v, r) { return Reflect.set(t, k, v, r); }, "
         "has(t, k) { return Reflect.has(t, k); }}; const inner = new Proxy({b: 5}, fwd); const outer = new Proxy(inner, fwd); "
         "outer.c = 6; outer.b + ' ' + outer.c + ' ' + ('c' in outer)",
         "5 6 true"},
        {"Reflect.get(new Proxy({}, {get: 1}), 'x')", "Uncaught TypeError: proxy handler.get is not a function"},
        {"const {proxy, revoke} = Proxy.revocable({}, {}); revoke(); Reflect.has(proxy, 'x')",
         "Uncaught TypeError: Cannot perform 'has' on a proxy that has been revoked"},
        // A proxy on the prototype chain.
        {"const o = Object.create(new Proxy({y: 1}, {})); o.y + ' ' + ('y' in o) + ' ' + ('z' in o) + ' ' + o.z",
         "1 true false undefined"},
        {"const p = new Proxy({}, {get: (t, k, r) => r}); const o = Object.create(p); o.tag = 't'; "
         "o.anything.tag + ' ' + (o.anything === o)",
         "t true"},
        {"const s = Symbol('s'); const o = Object.create(new Proxy({[s]: 2}, {})); o[s] + ' ' + (s in o)", "2 true"},
        {"const o = Object.create(new Proxy({}, {has: (t, k) => k.startsWith('v')})); ('v1' in o) + ' ' + ('w' in o) + "
         "' ' + Reflect.has(o, 'v2')",
         "true false true"},
        {"const t = {get me() { return this; }}; const o = Object.create(new Proxy(t, {})); o.me === o", "true"},
        // A write that reaches the proxy: its set trap with the original
        // receiver, or the receiver itself takes the property.
        {"const t = {}; const o = Object.create(new Proxy(t, {})); o.y = 2; "
         "Object.keys(o).join() + ' ' + Object.keys(t).length",
         "y 0"},
        {"const p = new Proxy({}, {set(t, k, v, r) { Object.defineProperty(r, 'seen_' + k, {value: v, enumerable: true}); "
         "return true; }}); const o = Object.create(p); o.y = 2; JSON.stringify(o)",
         "{\"seen_y\":2}"},
        {"'use strict'; const o = Object.create(new Proxy({}, {set: () => false})); o.y = 1",
         "Uncaught TypeError: 'set' on proxy: trap returned falsish for property 'y'"},
        {"const o = Object.create(new Proxy({}, {set: () => false})); o.y = 1; o.y", "undefined"},
        {"const o = Object.create(new Proxy({}, {})); Reflect.set(o, 'k', 1) + ' ' + o.k + ' ' + o.hasOwnProperty('k')",
         "true 1 true"},
        {"const o = Object.create(new Proxy({}, {set: () => false})); Reflect.set(o, 'k', 1)", "false"},
        {"const t = {}, r = {}; Reflect.set(t, 'k', 1, r) + ' ' + t.k + ' ' + r.k", "true undefined 1"},
        // A chain that loops through a proxy ends at the depth limit.
        {"const o = {}; Object.setPrototypeOf(o, new Proxy(o, {})); o.x",
         "Uncaught RangeError: Maximum call stack size exceeded"},
        {"const o = {}; Object.setPrototypeOf(o, new Proxy(o, {})); try { 'x' in o } catch (e) { e.name }",
         "RangeError"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
