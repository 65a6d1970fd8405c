#include "interpreter/for_in_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.hpp"
#include "script_fixtures.hpp"

namespace js {
namespace {

// A "getOwnPropertyDescriptor" trap that reports "a" (and only "a") as an
// enumerable own property.
JsResult only_a_enumerable(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (!args[1].is_string() || args[1].as_string().view() != "a") return JsValue::undefined();
    return testing::traps::answer_enumerable_descriptor(interp, JsValue::undefined(), {});
}

// Globals: `p` is a proxy whose keys are b and a, of which only a is
// enumerable; `child` has an own enumerable `c` over `p`; `under` has `p`
// with a prototype holding an enumerable `b`; `revoked` is a revoked proxy.
class ForInThroughProxies : public testing::FixtureRun {
public:
    ForInThroughProxies() {
        JsValue proto_with_b = new_object();
        put(proto_with_b, "b", JsValue::number(1));
        JsValue target = JsValue::object(interp.objects.alloc_object(proto_with_b.as_object()));
        put(target, "a", JsValue::number(1));
        put(target, "b", JsValue::number(2));
        JsValue handler = new_object();
        put(handler, "ownKeys", native(testing::traps::answer_b_a));
        put(handler, "getOwnPropertyDescriptor", native(only_a_enumerable));
        JsValue p = interp.proxy_create(target, handler)->first;
        put(global(), "p", p);
        JsValue child = JsValue::object(interp.objects.alloc_object(p.as_object()));
        put(child, "c", JsValue::number(3));
        put(global(), "child", child);
        JsValue revoked = interp.proxy_create(new_object(), new_object())->first;
        interp.objects.revoke_proxy(revoked.as_object());
        put(global(), "revoked", revoked);
        interp.object_baseline = interp.objects.size();
    }
};

TEST_F(ForInThroughProxies, KeysComeFromTheTraps) {
    struct Row {
        const char* source;
        const char* expected;
    };
    const Row rows[] = {
        // b has no descriptor: it is not listed, and it hides the b of the
        // target's prototype, which the walk reaches through the proxy.
        {"var s = ''; for (var k in p) s += k; s", "a"},
        {"var s = ''; for (var k in child) s += k; s", "ca"},
        {"for (var k in revoked) ;", "Uncaught TypeError: Cannot perform 'ownKeys' on a proxy that has been revoked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(run(row.source).text, row.expected);
    }
}

// Each trap call is one call level deeper: a walk that starts at the limit
// fails before the first trap runs, and leaves the depth as it was.
TEST_F(ForInThroughProxies, TrapsCountAgainstTheCallDepth) {
    JsResult p = interp.get_v(global(), "p");
    ASSERT_TRUE(p.has_value());
    interp.call_depth = k_max_call_depth;
    EXPECT_EQ(testing::error_text(for_in_keys_proxy(interp, *p)),
              "Uncaught RangeError: Maximum call stack size exceeded");
    EXPECT_EQ(interp.call_depth, k_max_call_depth);
    // The guard's level and the trap's own call: two levels below the limit
    // are enough.
    interp.call_depth = k_max_call_depth - 1;
    EXPECT_FALSE(for_in_keys_proxy(interp, *p).has_value());
    interp.call_depth = k_max_call_depth - 2;
    EXPECT_TRUE(for_in_keys_proxy(interp, *p).has_value());
    interp.call_depth = 0;
}

}  // namespace
}  // namespace js
