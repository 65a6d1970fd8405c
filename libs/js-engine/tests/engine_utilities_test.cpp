/*
 * Calls the interpreter's helper functions straight from C++ and compares what they return, with
 * no script source involved. Apart from string joining, the tests use a realm fixture: they build
 * objects, functions and buffers in its interpreter, then hand the ids or values to the helper
 * under test. The fold helpers write into a vector the test passes in, while the lookup helpers
 * signal a miss with an empty optional, and the Reflect check with an error.
 */
#include "interpreter/engine_utilities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using testing::TestRealm;
namespace natives = testing::natives;

using EngineUtilities = TestRealm;

TEST(JoinStrings, Separators) {
    struct Row {
        std::vector<std::string> texts;
        const char* separator;
        const char* expected;
    };
    // Separators go only between texts, so n texts give n - 1 of them: two empty texts joined by
    // "-" give "-", while an empty list gives "".
    const Row rows[] = {
        {{}, ", ", ""},
        {{"a"}, ", ", "a"},
        {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"", ""}, "-", "-"},
        {{"x", "y"}, "", "xy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(join_strings(row.texts, row.separator), row.expected);
    }
}

TEST_F(EngineUtilities, IndexValuesReadWithoutGetters) {
    ObjId proto = interp.objects.alloc_object(std::nullopt);
    put(JsValue::object(proto), "2", JsValue::string("inherited"));
    ObjId object = interp.objects.alloc_object(proto);
    put(JsValue::object(object), "0", JsValue::number(0));
    // Index 1 is an accessor, which must read as undefined without its getter being called.
    define(JsValue::object(object), "1", Property::accessor(native(natives::throw_boom), {}, true, true));
    std::vector<JsValue> values;
    // The range 0 to 4 meets four cases in turn: own data, an accessor, a value found on the
    // prototype, and an index that exists nowhere.
    fold_index_values(interp.objects, object, 0, 4, values);
    std::vector<std::string> shown;
    for (const JsValue& value : values) shown.push_back(interp.display_value(value, false, 0));
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "undefined", "'inherited'", "undefined"}));
    EXPECT_TRUE(take_log().empty());

    // Index 1 is a hole and index 2 lies just past the end; both must come back as no value.
    std::vector<std::optional<JsValue>> table{JsValue::number(1), std::nullopt};
    EXPECT_EQ(table_value_if_present(table, 0)->as_number(), 1);
    EXPECT_FALSE(table_value_if_present(table, 1));
    EXPECT_FALSE(table_value_if_present(table, 2));
    KeyId a = *interp.objects.interner().intern("a");
    KeyId b = *interp.objects.interner().intern("b");
    // The ids are listed in the reverse of the order they were interned in, so the result shows
    // that names follow the list.
    std::vector<KeyId> ids{b, a};
    std::vector<JsString> names = fold_key_names(interp.objects.interner(), ids);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].view(), "b");
    EXPECT_EQ(names[1].view(), "a");
}

TEST_F(EngineUtilities, TypedArrayValuesAndDetachedBuffers) {
    ObjId buffer = *interp.objects.alloc_array_buffer(std::nullopt, 4);
    ObjId view = interp.objects.alloc_typed_array(std::nullopt, buffer, 0, 4, ElementKind::Int8);
    // Element 0 is left unwritten and keeps the buffer's initial zero. The value -2 also checks
    // signedness, since the same byte read as unsigned would be 254.
    ASSERT_TRUE(interp.set_v(JsValue::object(view), "1", JsValue::number(-2)).has_value());
    std::vector<JsValue> values;
    fold_typed_array_element_values(interp.objects, view, 0, 2, values);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].as_number(), 0);
    EXPECT_EQ(values[1].as_number(), -2);

    // After detaching, the fold must still yield one entry per requested index, each undefined, so
    // the count stays 2.
    interp.objects.kind_if<ArrayBufferData>(buffer)->detached = true;
    values.clear();
    fold_typed_array_element_values(interp.objects, view, 0, 2, values);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].is_undefined() && values[1].is_undefined());
}

TEST_F(EngineUtilities, ReflectTargets) {
    JsValue fn = native(natives::return_42);
    JsValue object = new_object();
    EXPECT_EQ(*reflect_target_object(interp, object, "ownKeys"), object.as_object());
    // A function value is not an object value, so its target is the object that backs it.
    EXPECT_EQ(*reflect_target_object(interp, fn, "ownKeys"), *interp.function_object(fn.as_function()));
    EXPECT_EQ(error_text(reflect_target_object(interp, JsValue::number(1), "ownKeys")),
              "Uncaught TypeError: Reflect.ownKeys called on non-object");
    // An absent argument fails just as a non-object does, and the message carries the method name
    // passed in.
    EXPECT_EQ(error_text(reflect_target_object(interp, std::nullopt, "getPrototypeOf")),
              "Uncaught TypeError: Reflect.getPrototypeOf called on non-object");
}

TEST_F(EngineUtilities, PrototypeLinksNameFunctions) {
    JsValue base = native(natives::return_42, "B");
    ObjId base_object = *interp.function_object(base.as_function());
    EXPECT_TRUE(get_prototype_of(interp, std::nullopt).is_null());
    // The link is stored as an object id, but a function's backing object must come back as the
    // function value itself.
    EXPECT_EQ(get_prototype_of(interp, base_object).as_function(), base.as_function());
    // A function made after the cache was filled is found too.
    JsValue later = native(natives::return_42, "later");
    EXPECT_EQ(get_prototype_of(interp, *interp.function_object(later.as_function())).as_function(),
              later.as_function());
    JsValue plain = get_prototype_of(interp, *interp.intrinsics.object_prototype);
    ASSERT_TRUE(plain.is_object());
    EXPECT_EQ(plain.as_object(), *interp.intrinsics.object_prototype);
}

TEST_F(EngineUtilities, OwnPropertiesAndExtensibility) {
    JsValue object = new_object();
    put(object, "p", JsValue::number(1));
    const SymbolId s = interp.new_symbol(std::nullopt);
    define_symbol(object, s, Property::plain(JsValue::number(2)));
    JsValue fn = native(natives::return_42, "f");

    EXPECT_EQ(get_own_property_of_value(interp, object, PropertyKey::string(JsString("p")))->data_if()->value.as_number(),
              1);
    EXPECT_EQ(get_own_property_of_value(interp, object, PropertyKey::symbol(s))->data_if()->value.as_number(), 2);
    EXPECT_FALSE(get_own_property_of_value(interp, object, PropertyKey::string(JsString("q"))));
    EXPECT_TRUE(get_own_property_of_value(interp, fn, PropertyKey::string(JsString("name"))));
    // String primitives have no own properties as far as this helper goes, not even length, which
    // script can read.
    EXPECT_FALSE(get_own_property_of_value(interp, JsValue::string("ab"), PropertyKey::string(JsString("length"))));

    EXPECT_TRUE(is_extensible(interp, object));
    EXPECT_TRUE(is_extensible(interp, fn));
    EXPECT_FALSE(is_extensible(interp, JsValue::number(1)));
    // Freezing comes last because it ends extensibility, which the check above still needs.
    interp.objects.freeze(object.as_object());
    EXPECT_FALSE(is_extensible(interp, object));
}

}  // namespace
}  // namespace js
