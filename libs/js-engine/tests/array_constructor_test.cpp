/*
 * Calls the native Array constructor and Array.isArray directly through the fixture's call helper
 * and compares the printed result or error text. A table settles when arguments mean a length and
 * when they mean elements, and the other tests look at how a huge length is stored and how the
 * array check walks a chain of proxies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "array_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using ArrayConstructor = testing::ArrayRealm;

TEST_F(ArrayConstructor, OneNumberIsALengthAnythingElseTheElements) {
    struct Row {
        const char* name;
        std::vector<JsValue> args;
        const char* expected;
    };
    const double nan = std::nan("");
    // In the expected pictures "_" stands for a hole. 1048577 is one past the largest accepted
    // length, 1048576, which the next test builds.
    const Row rows[] = {
        {"Array(3)", {num(3)}, "_ _ _"},
        {"Array('3')", {str("3")}, "'3'"},
        {"Array(1, 2)", {num(1), num(2)}, "1 2"},
        {"Array()", {}, ""},
        {"Array(0)", {num(0)}, ""},
        {"Array(1048577)", {num(1048577)}, "Uncaught RangeError: Invalid array length"},
        {"Array(-1)", {num(-1)}, "Uncaught RangeError: Invalid array length"},
        {"Array(1.5)", {num(1.5)}, "Uncaught RangeError: Invalid array length"},
        {"Array(NaN)", {num(nan)}, "Uncaught RangeError: Invalid array length"},
        {"Array(Infinity)", {num(INFINITY)}, "Uncaught RangeError: Invalid array length"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Errors come back as text too, so one comparison covers rows that succeed and rows that
        // throw.
        EXPECT_EQ(shown_picture(call(array_constructor, JsValue::undefined(), row.args)), row.expected);
    }
}

// The largest length is accepted, and its holes take no memory: fifty of
// them in one run store nothing until written.
TEST_F(ArrayConstructor, LargeLengthsAreLazyHoles) {
    std::vector<ObjId> made;
    for (int i = 0; i < 50; ++i) {
        JsResult array = call(array_constructor, JsValue::undefined(), {num(1048576)});
        ASSERT_TRUE(array.has_value()) << error_text(array);
        made.push_back(array->as_object());
    }
    for (ObjId id : made) {
        const ElementSlots& slots = *interp.objects.record(id).elements;
        EXPECT_EQ(slots.size(), 1048576u);
        // The reported size and the stored size are separate: 1048576 slots, none of them stored.
        EXPECT_EQ(slots.stored_size(), 0u);
    }
    EXPECT_EQ(shown(interp.get_v(JsValue::object(made[0]), "length")), "1048576");
    EXPECT_EQ(shown(interp.get_v(JsValue::object(made[0]), "1048575")), "undefined");
    // Reading a hole gives undefined, as a stored undefined would; has_property tells the two
    // apart.
    EXPECT_FALSE(*interp.has_property(JsValue::object(made[0]), "7"));
}

TEST_F(ArrayConstructor, IsArrayFollowsProxies) {
    JsValue target = array({});
    auto [proxy, proxy_id] = *interp.proxy_create(target, new_object());
    auto [outer, outer_id] = *interp.proxy_create(proxy, new_object());
    EXPECT_EQ(shown(call(array_is_array, JsValue::undefined(), {outer})), "true");
    EXPECT_EQ(shown(call(array_is_array, JsValue::undefined(), {new_object()})), "false");
    EXPECT_EQ(shown(call(array_is_array, JsValue::undefined(), {})), "false");
    // Revoking the inner proxy leaves the outer one live, so the error shows that the check
    // follows the chain to its end.
    interp.objects.revoke_proxy(proxy_id);
    EXPECT_EQ(shown(call(array_is_array, JsValue::undefined(), {outer})),
              "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked");
}

}  // namespace
}  // namespace js
