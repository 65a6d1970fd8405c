/*
 * Checks how proxies are made, with `new Proxy` and with Proxy.revocable, and what revoking one
 * does. The fixture tests call the natives directly and look at the resulting objects, while the
 * script cases repeat the visible behaviour from source text. Revocation is one-way: the revoke
 * function switches off the proxy made together with it, and later operations on that proxy throw.
 */
#include "builtins/proxy_constructor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.hpp"
#include "engine_test_driver.hpp"

namespace js {
namespace {

using namespace testing;

class ProxyConstructor : public ObjectRealm {
public:
    // The intrinsic is an optional that must be filled in before this is called; dereferencing it
    // empty is undefined behaviour.
    JsValue proxy_constructor() { return JsValue::function(*interp.intrinsics.proxy_constructor); }
};

TEST_F(ProxyConstructor, Registration) {
    EXPECT_EQ(run(proxy_call, {object(), object()}), "Uncaught TypeError: Constructor Proxy requires 'new'");
    // Proxy has no "prototype" property, unlike an ordinary constructor.
    EXPECT_EQ(run(object_get_own_property_names, {proxy_constructor()}), "[ 'length', 'name', 'revocable' ]");
    // A function value is only a number here, so its properties are read from the object that
    // belongs to it.
    JsValue revocable = interp.objects.get_plain_value(*interp.function_object(proxy_constructor().as_function()),
                                                       "revocable");
    EXPECT_EQ(run(object_get_own_property_names, {revocable}), "[ 'length', 'name' ]");
    EXPECT_EQ(own(proxy_constructor(), "revocable"), "[Function: revocable] w c");
}

// Follows one proxy through its life: it forwards to the target, is revoked, and then refuses
// "get". The read of "a" before the revocation shows that the later error comes from revoking.
TEST_F(ProxyConstructor, Revocable) {
    JsValue result = value_of(proxy_revocable, {object({{"a", num(1)}}), object()});
    EXPECT_EQ(run(object_keys, {result}), "[ 'proxy', 'revoke' ]");
    JsValue p = interp.objects.get_plain_value(result.as_object(), "proxy");
    JsValue revoke = interp.objects.get_plain_value(result.as_object(), "revoke");
    ASSERT_TRUE(revoke.is_function());
    // Unnamed, as every function the engine makes without a name.
    EXPECT_EQ(run(object_get_own_property_names, {revoke}), "[ 'length', 'name' ]");
    EXPECT_EQ(shown(interp.get_v(revoke, "length")), "0");
    EXPECT_EQ(shown(interp.get_v(revoke, "name")), "");
    EXPECT_EQ(shown(interp.get_v(p, "a")), "1");

    EXPECT_EQ(shown(interp.call_function(revoke.as_function(), JsValue::undefined(), {})), "undefined");
    EXPECT_EQ(shown(interp.get_v(p, "a")), "Uncaught TypeError: Cannot perform 'get' on a proxy that has been revoked");
    EXPECT_EQ(interp.display_value(p, true, 0), "[Proxy (revoked)]");
    // Revoking again does nothing and answers undefined, whatever `this` and arguments are passed.
    EXPECT_EQ(shown(interp.call_function(revoke.as_function(), num(1), {num(2)})), "undefined");
    // A revoked proxy is still a target.
    EXPECT_TRUE(interp.proxy_create(p, object()).has_value());

    // A proxy for a callable target is itself a function value, so typeof and calls treat it as
    // one.
    JsValue callable = interp.objects.get_plain_value(
        value_of(proxy_revocable, {native(natives::return_42), object()}).as_object(), "proxy");
    EXPECT_TRUE(callable.is_function());
    EXPECT_EQ(run(proxy_revocable, {num(1), object()}),
              "Uncaught TypeError: Cannot create proxy with a non-object as target");
}

// Array.isArray has to look through every proxy down to the innermost target. With 100000 levels
// this must be a loop: recursion would hit the call depth limit or exhaust the native stack.
TEST_F(ProxyConstructor, IsArrayWalksLongChainsWithoutRecursion) {
    JsValue chain = array({});
    for (int i = 0; i < 100000; ++i) chain = proxy(chain, object());
    EXPECT_TRUE(*interp.is_array(chain));
    EXPECT_EQ(interp.call_depth, 0u);
}


// `new Proxy(1, 2)` has two bad arguments and reports the target, so the target is checked before
// the handler. The revoke function is called twice in one case, and both calls give undefined.
TEST(ProxyScripts, ConstructorAndRevocable) {
    const testing::ScriptCase cases[] = {
        {"Proxy()", "Uncaught TypeError: Constructor Proxy requires 'new'"},
        {"new Proxy(1, 2)", "Uncaught TypeError: Cannot create proxy with a non-object as target"},
        {"new Proxy(1, {})", "Uncaught TypeError: Cannot create proxy with a non-object as target"},
        {"new Proxy({}, null)", "Uncaught TypeError: Cannot create proxy with a non-object as handler"},
        {"new Proxy()", "Uncaught TypeError: Cannot create proxy with a non-object as target"},
        {"const r = Proxy.revocable({}, {}); Object.keys(r).join() + ' ' + r.revoke() + ' ' + r.revoke()",
         "proxy,revoke undefined undefined"},
        {"const r = Proxy.revocable({}, {}); r.revoke(); r.proxy.x",
         "Uncaught TypeError: Cannot perform 'get' on a proxy that has been revoked"},
        {"typeof Proxy + ' ' + Object.getOwnPropertyNames(Proxy).join() + ' ' + Proxy.prototype",
         "function length,name,revocable undefined"},
        {"typeof Proxy.revocable(function () {}, {}).proxy", "function"},
        {"new Proxy.revocable({}, {})", "Uncaught TypeError: revocable is not a constructor"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
