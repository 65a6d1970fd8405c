/*
 * Checks that a proxy's traps cannot contradict the target in ways the language forbids. Tests
 * wrap a target in a proxy whose handler gives a chosen answer, run an Object or Reflect native on
 * it, and compare the result or the exact error text. The limits depend mostly on two facts about
 * the target: whether it has non-configurable properties and whether it is extensible. Further
 * tests cover proxies without traps, revoked proxies, and long chains, where the interpreter's
 * step and call depth limits have to end the work. Traps share one log, so tests that reuse it
 * empty it with take_log.
 */
#include "interpreter/proxy_invariants.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/integrity.hpp"
#include "object_test_support.hpp"
#include "engine_test_driver.hpp"

namespace js {
namespace {

using namespace testing;

// Answers the handler's "stash": the handler is the trap's `this`.
JsResult answer_stash(Interpreter& interp, JsValue handler, std::span<const JsValue>) {
    return interp.objects.get_plain_value(handler.as_object(), "stash");
}
// Keeps the descriptor copy it receives as the handler's "seen" and answers
// true.
JsResult keep_descriptor(Interpreter& interp, JsValue handler, std::span<const JsValue> args) {
    (void)interp.objects.set_own_value(handler.as_object(), "seen", args[2]);
    // The third trap argument is the descriptor, after the target and the key. Answering true
    // passes the later check because the requested property is configurable.
    return JsValue::boolean(true);
}
// A "get" trap for an endless array-like: a huge "length", "k" elsewhere.
JsResult endless_keys(Interpreter&, JsValue, std::span<const JsValue> args) {
    // The second argument is the key being read. Any other key gets the valid string "k", so
    // reading is not cut short by a key of the wrong type.
    if (args[1].is_string() && args[1].as_string().view() == "length") return JsValue::number(1e15);
    return JsValue::string("k");
}

// Builds targets and handlers for the invariant checks and wraps the natives that the tests call
// most often.
class ProxyInvariants : public ObjectRealm {
public:
    // A handler with one trap answering the handler's "stash".
    JsValue stashing(std::string_view trap, JsValue stash) {
        JsValue h = object({{"stash", std::move(stash)}});
        // The answer sits on the handler itself, so one native can serve any trap name and any
        // answer.
        put(h, trap, native(answer_stash, trap));
        return h;
    }
    std::string descriptor_of(const JsValue& target, std::string_view key) {
        return run(object_get_own_property_descriptor, {target, str(key)});
    }
    // Goes through Reflect.defineProperty, so a refusal reads "false" and only a broken invariant
    // or a thrown error reads "Uncaught ...".
    std::string define(const JsValue& target, std::string_view key, JsValue attributes) {
        return run(reflect_define_property, {target, str(key), std::move(attributes)});
    }
    // Holds one configurable and one non-configurable property, so a row can pick the case it
    // needs.
    JsValue fixed_target() {
        JsValue target = object({{"loose", num(1)}});
        define_property_on(target, "fixed", Property::data(num(1), false, false, false));
        return target;
    }
    // Stores a property directly with the given flags. The qualified call is needed because this
    // class has a define with other parameters, which hides the realm's.
    void define_property_on(const JsValue& target, std::string_view key, Property property) {
        TestRealm::define(target, key, std::move(property));
    }
    // Sets the flag on the record without sealing, so existing properties stay configurable and a
    // row can test extensibility alone.
    void make_non_extensible(const JsValue& target) { interp.objects.record(target.as_object()).non_extensible = true; }
};

// Undefined means "no such property", which is allowed only if the target lacks the key or may
// lose it. An empty object reads as configurable false, so for an absent key it is refused as a
// claim about a fixed property.
TEST_F(ProxyInvariants, GetOwnPropertyDescriptorTrap) {
    const std::string prefix = "Uncaught TypeError: 'getOwnPropertyDescriptor' on proxy: ";
    JsValue f = native(natives::return_42);
    JsValue sealed = object({{"a", num(1)}});
    make_non_extensible(sealed);
    struct Row {
        const char* what;
        JsValue target;
        JsValue stash;
        const char* key;
        std::string expected;
    };
    const Row rows[] = {
        {"null", object(), JsValue::null(), "a", prefix + "trap must return an object or undefined"},
        {"a function", object(), f, "a", prefix + "trap must return an object or undefined"},
        {"undefined for an absent key", object(), JsValue::undefined(), "a", "undefined"},
        {"undefined for a fixed key", fixed_target(), JsValue::undefined(), "fixed",
         prefix + "a non-configurable property cannot be reported as non-existent"},
        {"undefined on a non-extensible target", sealed, JsValue::undefined(), "a",
         prefix + "an existing property of a non-extensible target cannot be reported as non-existent"},
        {"a new key on a non-extensible target", sealed, object({{"configurable", boolean(true)}}), "b",
         prefix + "cannot report a new property on a non-extensible target"},
        {"an empty object for an absent key", object(), object(), "a",
         prefix + "cannot report a non-configurable descriptor for a configurable or absent target property"},
        {"get and value", object(), object({{"get", f}, {"value", num(1)}}), "a",
         "Uncaught TypeError: property descriptor cannot specify both accessors and a value/writable"},
        {"a getter of 1", object(), object({{"get", num(1)}, {"configurable", boolean(true)}}), "a",
         "Uncaught TypeError: getter must be a function or undefined"},
        {"another value for a fixed key", fixed_target(), object({{"value", num(2)}, {"configurable", boolean(true)}}),
         "fixed", "{ value: 2, writable: false, enumerable: false, configurable: true }"},
        {"an accessor", object(), object({{"get", f}, {"configurable", boolean(true)}}), "a",
         "{ get: [Function (anonymous)], set: undefined, enumerable: false, configurable: true }"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The proxy is new for each row, while the target may be shared between rows, which works
        // because asking for a descriptor does not change it.
        JsValue p = proxy(row.target, stashing("getOwnPropertyDescriptor", row.stash));
        EXPECT_EQ(descriptor_of(p, row.key), row.expected);
    }
}

// The conflict between "get" and "value" is found from the fields being present, before their
// contents are read. The empty log shows that the "value" getter did not run.
TEST_F(ProxyInvariants, ConflictingDescriptorAnswerRunsNoGetter) {
    JsValue answer = object({{"get", native(natives::return_42)}});
    getter(answer, "value", natives::return_text);
    JsValue p = proxy(object(), stashing("getOwnPropertyDescriptor", answer));
    EXPECT_EQ(descriptor_of(p, "a"),
              "Uncaught TypeError: property descriptor cannot specify both accessors and a value/writable");
    EXPECT_TRUE(take_log().empty());
}

// A true answer is checked against the target, since the trap may claim a definition that never
// took place. A false answer is passed on without an error. An absent "configurable" is not
// treated as a request for a fixed property, which is why the last row succeeds.
TEST_F(ProxyInvariants, DefinePropertyTrap) {
    const std::string prefix = "Uncaught TypeError: 'defineProperty' on proxy: ";
    JsValue closed = object();
    make_non_extensible(closed);
    struct Row {
        const char* what;
        JsValue target;
        NativeFn trap;
        JsValue attributes;
        std::string expected;
    };
    const Row rows[] = {
        {"a false answer", object(), traps::answer_false, object(), "false"},
        {"fixed key the target lacks", object(), traps::answer_true,
         object({{"configurable", boolean(false)}}), prefix + "cannot define a non-configurable property the target lacks"},
        {"any key of a non-extensible target", closed, traps::answer_true, object(),
         prefix + "cannot add a property to a non-extensible target"},
        {"fixing a configurable target key", object({{"a", num(1)}}), traps::answer_true,
         object({{"configurable", boolean(false)}}), prefix + "cannot make a configurable target property non-configurable"},
        {"a configurable key the target lacks", object(), traps::answer_true, object({{"value", num(1)}}), "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JsValue p = proxy(row.target, handler({{"defineProperty", row.trap}}));
        EXPECT_EQ(define(p, "a", row.attributes), row.expected);
        // The answering traps write to the log, so it is emptied before the next row.
        take_log();
    }
}

TEST_F(ProxyInvariants, DefinePropertyTrapGetsAFreshCopy) {
    JsValue h = handler({{"defineProperty", keep_descriptor}});
    // The three values test the conversion of flags: "" is falsy and becomes false, "x" is truthy
    // and becomes true, and the getter's 42 becomes true.
    JsValue attributes = object({{"enumerable", str("")}, {"writable", str("x")}, {"value", num(1)}});
    getter(attributes, "configurable", natives::return_42);
    JsValue p = proxy(object(), h);
    EXPECT_EQ(define(p, "a", attributes), "true");
    JsValue seen = interp.objects.get_plain_value(h.as_object(), "seen");
    EXPECT_EQ(interp.display_value(seen, true, 0), "{ value: 1, writable: true, enumerable: false, configurable: true }");
    // The trap must receive its own object, so that changes it makes do not reach the caller's
    // attributes.
    EXPECT_NE(seen.as_object(), attributes.as_object());
    // "configurable" is read for the copy and once more for the check.
    EXPECT_EQ(take_log().size(), 2u);
}

// The answer has to be a list of distinct strings and symbols that includes the target's
// non-configurable keys. If the target is non-extensible, the list must match its keys exactly.
// Otherwise the trap may leave out configurable keys, add new ones such as "c", and choose the
// order.
TEST_F(ProxyInvariants, OwnKeysTrap) {
    const std::string prefix = "Uncaught TypeError: 'ownKeys' on proxy: ";
    JsValue closed = object({{"a", num(1)}});
    make_non_extensible(closed);
    struct Row {
        const char* what;
        JsValue target;
        JsValue stash;
        std::string expected;
    };
    const Row rows[] = {
        {"a string", object(), str("ab"), "Uncaught TypeError: proxy 'ownKeys' trap did not return an object"},
        {"a number key", object(), array({num(1)}),
         "Uncaught TypeError: proxy 'ownKeys' trap returned a key that is neither a String nor a Symbol"},
        {"duplicates", object(), array({str("a"), str("a")}), prefix + "trap returned duplicate keys"},
        {"a fixed key omitted", fixed_target(), array({str("loose")}),
         prefix + "a non-configurable own key (or, on a non-extensible target, an own key) was omitted"},
        {"a configurable key omitted", fixed_target(), array({str("fixed")}), "[ 'fixed' ]"},
        {"a key of a non-extensible target omitted", closed, array({}),
         prefix + "a non-configurable own key (or, on a non-extensible target, an own key) was omitted"},
        {"an extra key of a non-extensible target", closed, array({str("a"), str("b")}),
         prefix + "a non-extensible target's ownKeys reported a key the target does not have"},
        {"order is the trap's", object({{"a", num(1)}, {"b", num(2)}}), array({str("b"), str("a"), str("c")}),
         "[ 'b', 'a', 'c' ]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JsValue p = proxy(row.target, stashing("ownKeys", row.stash));
        EXPECT_EQ(run(reflect_own_keys, {p}), row.expected);
    }
}

// The trap's answer is itself a proxy that claims 1e15 entries, so collecting the keys would
// practically never end. Each read has to count as a step for the limit to stop it.
TEST_F(ProxyInvariants, OwnKeysReadingCountsSteps) {
    JsValue endless = proxy(object(), handler({{"get", endless_keys}}));
    JsValue p = proxy(object(), stashing("ownKeys", endless));
    // The limit is set relative to the steps already used, leaving 1000 for this call whatever the
    // set-up has cost.
    interp.step_limit = interp.steps + 1000;
    // Called without run, so the raw error is at hand and can be compared with a fatal step limit
    // error rendered in the same way.
    JsResult keys = reflect_own_keys(interp, JsValue::undefined(), std::span<const JsValue>(&p, 1));
    ASSERT_FALSE(keys.has_value());
    EXPECT_EQ(error_text(keys.error()), render_uncaught_error(EngineError::fatal(std::string(k_step_limit_message))));
    // Leaving through a fatal error must still undo every call level entered on the way.
    EXPECT_EQ(interp.call_depth, 0u);
}

// The prototype of a non-extensible target is settled, so a trap may neither report another one
// nor claim to have changed it. Truthful answers pass.
TEST_F(ProxyInvariants, PrototypeTraps) {
    JsValue closed = object();
    make_non_extensible(closed);
    JsValue p = proxy(object(), handler({{"getPrototypeOf", traps::answer_two}}));
    EXPECT_EQ(run(object_get_prototype_of, {p}),
              "Uncaught TypeError: 'getPrototypeOf' on proxy: trap must return an object or null");
    // A function is an object: the trap may answer one.
    JsValue answers_function = proxy(object(), handler({{"getPrototypeOf", traps::answer_function}}));
    JsResult reported = object_get_prototype_of(interp, JsValue::undefined(), std::span<const JsValue>(&answers_function, 1));
    ASSERT_TRUE(reported.has_value());
    EXPECT_TRUE(reported->is_function());
    // The target's prototype is the ordinary object prototype, so answering null contradicts it.
    JsValue lying = proxy(closed, handler({{"getPrototypeOf", traps::answer_null}}));
    EXPECT_EQ(run(object_get_prototype_of, {lying}),
              "Uncaught TypeError: 'getPrototypeOf' on proxy: a non-extensible target's prototype cannot be reported "
              "as different");
    JsValue truthful = proxy(closed, stashing("getPrototypeOf", JsValue::object(*interp.intrinsics.object_prototype)));
    // The expected text comes from asking the target directly, so the test does not depend on how
    // a prototype is displayed.
    EXPECT_EQ(run(reflect_get_prototype_of, {truthful}), run(reflect_get_prototype_of, {closed}));

    JsValue setting = proxy(closed, handler({{"setPrototypeOf", traps::answer_true}}));
    EXPECT_EQ(run(reflect_set_prototype_of, {setting, JsValue::null()}),
              "Uncaught TypeError: 'setPrototypeOf' on proxy: a non-extensible target's prototype cannot be changed");
    // The same trap passes here, because the requested prototype is the one the target already
    // has.
    EXPECT_EQ(run(reflect_set_prototype_of, {setting, JsValue::object(*interp.intrinsics.object_prototype)}), "true");
    take_log();
}

// Without a trap the request goes to the target, so the target's record shows the effect. The
// steps build on each other: the prototype moves from the default to a function's object, then to
// null, and is then locked.
TEST_F(ProxyInvariants, SetPrototypeWithoutATrap) {
    JsValue target = object();
    JsValue p = proxy(target, object());
    const ObjId id = *interp.proxy_id_of(p);
    // Keeps a refusal ("false") apart from a thrown error, which arrives as its message.
    auto answer = [&](JsValue prototype) {
        JsExpected<bool> set = set_prototype_of(interp, id, std::move(prototype));
        return set ? std::string(*set ? "true" : "false") : error_text(set);
    };
    EXPECT_EQ(answer(JsValue::number(1)), "Uncaught TypeError: Object prototype may only be an Object or null");
    // This object inherits from the target, so making it the target's prototype would close a loop
    // that lookups could never leave.
    JsValue below = JsValue::object(interp.objects.alloc_object(target.as_object()));
    EXPECT_EQ(answer(below), "false");  // a cycle
    EXPECT_EQ(interp.objects.record(target.as_object()).prototype, interp.intrinsics.object_prototype);
    // A function is accepted, linked by its own object.
    JsValue function = native(natives::return_42);
    EXPECT_EQ(answer(function), "true");
    EXPECT_EQ(interp.objects.record(target.as_object()).prototype, *interp.function_object(function.as_function()));
    EXPECT_EQ(answer(JsValue::null()), "true");
    EXPECT_FALSE(interp.objects.record(target.as_object()).prototype.has_value());
    make_non_extensible(target);
    // Setting the present prototype again counts as success even on a non-extensible object; a
    // different one is refused.
    EXPECT_EQ(answer(JsValue::null()), "true");
    EXPECT_EQ(answer(object()), "false");

    // A trapless proxy passes on an inner trap's refusal.
    JsValue inner = proxy(object(), handler({{"setPrototypeOf", traps::answer_false},
                                             {"preventExtensions", traps::answer_false}}));
    JsValue outer = proxy(inner, object());
    EXPECT_EQ(run(reflect_set_prototype_of, {outer, JsValue::null()}), "false");
    EXPECT_EQ(run(reflect_prevent_extensions, {outer}), "false");
    take_log();
}

// These traps have no freedom: "isExtensible" must agree with the target, and "preventExtensions"
// may answer true only once the target is really closed.
TEST_F(ProxyInvariants, ExtensibilityTraps) {
    // The target is a fresh, extensible object, so the answer false is a lie.
    JsValue lying = proxy(object(), handler({{"isExtensible", traps::answer_false}}));
    EXPECT_EQ(run(object_is_extensible, {lying}),
              "Uncaught TypeError: 'isExtensible' on proxy: trap result must match the target's extensibility");
    take_log();

    // The inner proxy's trap runs before the outer handler's is looked up.
    JsValue inner = proxy(object(), handler({{"isExtensible", traps::answer_true}}));
    JsValue outer = proxy(inner, handler({{"isExtensible", traps::answer_handler}}));
    EXPECT_EQ(run(reflect_is_extensible, {outer}), "true");
    // The order is visible to scripts: checking the outer target first asks the inner proxy, and
    // only then does the outer trap run.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"answer_true", "answer_handler"}));

    JsValue early = proxy(object(), handler({{"preventExtensions", traps::answer_true}}));
    EXPECT_EQ(run(reflect_prevent_extensions, {early}),
              "Uncaught TypeError: 'preventExtensions' on proxy: cannot report success while the target is still "
              "extensible");
    JsValue target = object();
    // This trap closes the target itself before it answers, so its success holds up. The record is
    // checked to confirm it.
    JsValue honest = proxy(target, handler({{"preventExtensions", traps::prevent_target}}));
    EXPECT_EQ(run(reflect_prevent_extensions, {honest}), "true");
    EXPECT_TRUE(interp.objects.record(target.as_object()).non_extensible);
    take_log();
}

// Each operation on a revoked proxy names the trap it would have used, even though the handler
// never had one.
TEST_F(ProxyInvariants, RevokedProxiesNameTheirTrap) {
    JsValue p = proxy(object(), object());
    interp.objects.revoke_proxy(p.as_object());
    const std::string prefix = "Uncaught TypeError: Cannot perform '";
    struct Row {
        NativeFn native;
        std::vector<JsValue> args;
        const char* trap;
    };
    const Row rows[] = {
        {object_get_own_property_descriptor, {p, str("a")}, "getOwnPropertyDescriptor"},
        {reflect_define_property, {p, str("a"), object()}, "defineProperty"},
        {reflect_own_keys, {p}, "ownKeys"},
        {reflect_get_prototype_of, {p}, "getPrototypeOf"},
        {reflect_set_prototype_of, {p, JsValue::null()}, "setPrototypeOf"},
        {reflect_is_extensible, {p}, "isExtensible"},
        {reflect_prevent_extensions, {p}, "preventExtensions"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trap);
        EXPECT_EQ(run(row.native, row.args), prefix + row.trap + "' on a proxy that has been revoked");
        // The error path must leave the call depth where it began, or repeated failures would use
        // up the limit.
        EXPECT_EQ(interp.call_depth, 0u);
    }
}

// Each proxy in a chain takes one level of call depth when an operation is passed on. 100 levels
// fit, while 600 go past the limit and give a RangeError that can be reported, where unchecked
// recursion could exhaust the native stack.
TEST_F(ProxyInvariants, ChainsOfProxiesAreBoundedByTheCallDepth) {
    JsValue target = object({{"a", num(1)}});
    JsValue short_chain = target;
    for (int i = 0; i < 100; ++i) short_chain = proxy(short_chain, object());
    JsValue long_chain = short_chain;
    // Builds on the short chain, so the total is 100 + 500 = 600 proxies over the same target.
    for (int i = 0; i < 500; ++i) long_chain = proxy(long_chain, object());
    const std::string too_deep = "Uncaught RangeError: Maximum call stack size exceeded";
    for (NativeFn fn : {object_keys, reflect_own_keys, reflect_get_prototype_of, reflect_is_extensible,
                        object_is_frozen}) {
        // The natives give different results on the short chain, so the test asks only that none
        // of them hits the limit; the keys are compared exactly at the end.
        EXPECT_NE(run(fn, {short_chain}), too_deep);
        EXPECT_EQ(run(fn, {long_chain}), too_deep);
        EXPECT_EQ(interp.call_depth, 0u);
    }
    EXPECT_EQ(run(object_keys, {short_chain}), "[ 'a' ]");
}


// The proxy operations as scripts meet them; proxies are made with
// Proxy.revocable.
TEST(ProxyScripts, Invariants) {
    // The loops in these scripts set the same bounds as the fixture tests: reading through 100
    // proxies works and through 600 fails, yet Array.isArray gets through 100000 because it uses
    // no call depth.
    const testing::ScriptCase cases[] = {
        {"new Proxy(Object.freeze({x: 1}), {get: () => 2}).x",
         "Uncaught TypeError: 'get' on proxy: a non-configurable, non-writable data property must be reported with "
         "its actual value"},
        {"Reflect.ownKeys(new Proxy({}, {ownKeys: () => ['a', 'a']}))",
         "Uncaught TypeError: 'ownKeys' on proxy: trap returned duplicate keys"},
        {"Object.getOwnPropertyDescriptor(new Proxy({}, {getOwnPropertyDescriptor: () => ({})}), 'x')",
         "Uncaught TypeError: 'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable descriptor for a "
         "configurable or absent target property"},
        {"let p = {x: 7}; for (let i = 0; i < 100; i++) p = new Proxy(p, {}); p.x", "7"},
        {"let p = {}; for (let i = 0; i < 600; i++) p = new Proxy(p, {}); p.x",
         "Uncaught RangeError: Maximum call stack size exceeded"},
        {"let p = []; for (let i = 0; i < 100000; i++) p = new Proxy(p, {}); Array.isArray(p)", "true"},
        {"const keys = []; for (const k in new Proxy({b: 1, a: 2}, {ownKeys: () => ['b', 'a']})) keys.push(k); "
         "keys.join()",
         "b,a"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
