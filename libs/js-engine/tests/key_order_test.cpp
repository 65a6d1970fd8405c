/*
 * Checks the order in which property keys are listed: array indices ascending by value, then the
 * other keys in the order they were added. The first test runs the bare ordering function over
 * literal key lists. The others build a plain object, an array and a typed array in an ObjectStore
 * and hold its two listings, all own keys and the enumerable ones, against literal lists. Steps
 * within a test build on each other, so a listing reflects the writes, redefinitions and deletions
 * before it.
 */
#include "runtime/key_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/object_store.hpp"

namespace js {
namespace {

using Texts = std::vector<std::string>;

Texts texts(const std::vector<JsString>& keys) {
    Texts out;
    for (const JsString& key : keys) out.push_back(key.str());
    return out;
}

TEST(KeyOrder, OrderPropertyKeys) {
    struct Row {
        Texts given;
        Texts ordered;
    };
    // A key is an index when it is the canonical decimal form of 0 to 4294967294. So "01" and
    // "4294967295" stay among the names in their given order, and "9" sorts before "10" by value.
    const Row rows[] = {
        {{}, {}},
        {{"b", "a"}, {"b", "a"}},
        {{"b", "2", "a", "1"}, {"1", "2", "b", "a"}},
        {{"10", "9", "x", "01", "4294967295", "4294967294", "0"},
         {"0", "9", "10", "4294967294", "x", "01", "4294967295"}},
    };
    for (const Row& row : rows) {
        std::vector<JsString> given;
        for (const std::string& text : row.given) given.emplace_back(text);
        EXPECT_EQ(texts(order_property_keys(given)), row.ordered);
    }
}

TEST(KeyOrder, PlainObjectListsIndicesFirst) {
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    for (const char* key : {"b", "2", "a", "1", "4294967295", "4294967294"})
        ASSERT_TRUE(store.set_own_value(obj, key, JsValue::number(0)).has_value());
    EXPECT_EQ(texts(store.own_string_keys(obj)), (Texts{"1", "2", "4294967294", "b", "a", "4294967295"}));

    ASSERT_TRUE(store.define_property(obj, "b", Property::data(JsValue::null(), true, false, true)).has_value());
    ASSERT_TRUE(store.define_property(obj, "1", Property::data(JsValue::null(), true, false, true)).has_value());
    EXPECT_EQ(texts(store.own_enumerable_string_keys(obj)), (Texts{"2", "4294967294", "a", "4294967295"}));

    // Deleting a key gives up its place: added again, "b" lists last, behind "4294967295".
    EXPECT_TRUE(store.delete_property(obj, "b"));
    ASSERT_TRUE(store.set_own_value(obj, "b", JsValue::number(0)).has_value());
    EXPECT_EQ(texts(store.own_string_keys(obj)), (Texts{"1", "2", "4294967294", "a", "4294967295", "b"}));
}

TEST(KeyOrder, ArrayListsElementsThenNames) {
    ObjectStore store;
    // The empty slot is a hole, so "1" is missing from the listings until it is defined further
    // down.
    ObjId arr = store.alloc_array(std::nullopt, ElementSlots{JsValue::number(0), std::nullopt, JsValue::number(2)});
    ASSERT_TRUE(store.define_index_descriptor(arr, 3, Property::data(JsValue::number(3), true, false, true)).has_value());
    EXPECT_EQ(texts(store.own_string_keys(arr)), (Texts{"0", "2", "3"}));
    EXPECT_EQ(texts(store.own_enumerable_string_keys(arr)), (Texts{"0", "2"}));

    // Named keys follow, ordered; an index beyond the length stored as a
    // name (by define_property) lists among them.
    ASSERT_TRUE(store.set_own_value(arr, "name", JsValue::number(0)).has_value());
    ASSERT_TRUE(store.define_property(arr, "7", Property::plain(JsValue::number(0))).has_value());
    ASSERT_TRUE(store.define_index_descriptor(arr, 1, Property::plain(JsValue::number(1))).has_value());
    EXPECT_EQ(texts(store.own_string_keys(arr)), (Texts{"0", "1", "2", "3", "7", "name"}));
    EXPECT_EQ(texts(store.own_enumerable_string_keys(arr)), (Texts{"0", "1", "2", "7", "name"}));
}

TEST(KeyOrder, TypedArrayListsItsCurrentIndices) {
    ObjectStore store;
    ObjId buffer = store.alloc_array_buffer(std::nullopt, 3).value();
    ObjId view = store.alloc_typed_array(std::nullopt, buffer, 0, 3, ElementKind::Uint8);
    ASSERT_TRUE(store.set_own_value(view, "z", JsValue::number(0)).has_value());
    // Index 5 lies past the three elements, so it is kept like a name, yet still lists before the
    // older "z".
    ASSERT_TRUE(store.set_own_value(view, "5", JsValue::number(0)).has_value());
    EXPECT_EQ(texts(store.own_string_keys(view)), (Texts{"0", "1", "2", "5", "z"}));
    EXPECT_EQ(texts(store.own_enumerable_string_keys(view)), (Texts{"0", "1", "2", "5", "z"}));

    // The listing follows the buffer's present state, not the length 3 given at allocation: once
    // detached, only the stored keys remain.
    ArrayBufferData* data = store.kind_if<ArrayBufferData>(buffer);
    data->bytes.clear();
    data->detached = true;
    EXPECT_EQ(texts(store.own_string_keys(view)), (Texts{"5", "z"}));
}

}  // namespace
}  // namespace js
