// The Array share of the realm: the property tables of %Array.prototype%
// and Array, read straight from the store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array_test_support.hpp"

namespace js {
namespace {

using ArrayIntrinsics = testing::ArrayRealm;

// Renders a property's flags as three characters, writable, enumerable, configurable in that
// order, with a dash for each one that is off: a writable, hidden, configurable method gives
// "w-c".
std::string attributes(const Property& property) {
    std::string out;
    if (const Property::Data* data = property.data_if()) {
        out += data->writable ? 'w' : '-';
    } else {
        // An accessor has no writable flag, so it reads like a read-only data property here; a
        // test that must tell the two apart has to ask accessor_if() or data_if() as well.
        out += '-';
    }
    out += property.enumerable() ? 'e' : '-';
    out += property.configurable() ? 'c' : '-';
    return out;
}

// Keeps the order in which the store lists the keys, so comparing the result with a vector checks
// order as well as membership. Symbol keys don't appear.
std::vector<std::string> string_keys(const ObjectStore& store, ObjId id) {
    std::vector<std::string> keys;
    for (const JsString& key : store.own_string_keys(id)) keys.push_back(key.str());
    return keys;
}

TEST_F(ArrayIntrinsics, PrototypeMethodTable) {
    struct Row {
        const char* name;
        // The value the function's own "length" must report, not a cap on arguments: push has 1
        // here yet takes several.
        double length;
    };
    // values, keys and entries are the iterator family's rows.
    const Row rows[] = {
        {"push", 1},        {"pop", 0},          {"forEach", 1},       {"map", 1},        {"filter", 1},
        {"reduce", 1},      {"reduceRight", 1},  {"indexOf", 1},       {"includes", 1},   {"join", 1},
        {"slice", 2},       {"splice", 2},       {"concat", 1},        {"reverse", 0},    {"find", 1},
        {"findIndex", 1},   {"findLast", 1},     {"findLastIndex", 1}, {"some", 1},       {"every", 1},
        {"at", 1},          {"sort", 1},         {"fill", 1},          {"lastIndexOf", 1}, {"shift", 0},
        {"unshift", 1},     {"flat", 0},         {"flatMap", 1},       {"copyWithin", 2}, {"toReversed", 0},
        {"toSorted", 1},    {"toSpliced", 2},    {"with", 2},          {"toString", 0},
    };
    const ObjId prototype = *interp.intrinsics.array_prototype;
    EXPECT_EQ(interp.objects.record(prototype).prototype, interp.intrinsics.object_prototype);
    EXPECT_FALSE(interp.objects.record(prototype).has_elements());
    // Filled in row order and compared with the store's key order at the end, so moving a row in
    // the table can fail the test just as a missing method would.
    std::vector<std::string> expected_keys;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expected_keys.emplace_back(row.name);
        std::optional<Property> method = interp.objects.get_own_property(prototype, row.name);
        ASSERT_TRUE(method.has_value());
        EXPECT_EQ(attributes(*method), "w-c");
        const JsValue function = method->data_if()->value;
        ASSERT_TRUE(function.is_function());
        // A function value carries a function id, not an object id; its properties sit on a
        // separate object that has to be looked up first.
        const ObjId object = *interp.function_object(function.as_function());
        // The exact list also proves that these methods have no own "prototype" property.
        EXPECT_EQ(string_keys(interp.objects, object), (std::vector<std::string>{"length", "name"}));
        EXPECT_EQ(shown(interp.get_v(function, "length")), shown(JsValue::number(row.length)));
        EXPECT_EQ(interp.objects.get_own_value(object, "name")->as_string().view(), row.name);
        EXPECT_EQ(attributes(*interp.objects.get_own_property(object, "length")), "--c");
    }
    // "constructor" has to come after all the methods in the prototype's key order.
    expected_keys.emplace_back("constructor");
    std::vector<std::string> keys = string_keys(interp.objects, prototype);
    // The iterator rows are dropped before the comparison, so neither their presence nor their
    // position is checked here.
    std::erase_if(keys, [](const std::string& key) { return key == "values" || key == "keys" || key == "entries"; });
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(attributes(*interp.objects.get_own_property(prototype, "constructor")), "w-c");
    // A lookup of this name on an array therefore goes on to the next object in the chain.
    EXPECT_FALSE(interp.objects.has_own_property(prototype, "toLocaleString"));
}

TEST_F(ArrayIntrinsics, ConstructorWithItsStatics) {
    const std::uint32_t constructor = *interp.intrinsics.array_constructor;
    const ObjId object = *interp.function_object(constructor);
    // The species entry is keyed by a symbol, so it can't show up in this list and is checked
    // separately below.
    EXPECT_EQ(string_keys(interp.objects, object),
              (std::vector<std::string>{"length", "name", "prototype", "isArray", "of", "from"}));
    EXPECT_EQ(attributes(*interp.objects.get_own_property(object, "prototype")), "--c");
    EXPECT_EQ(shown(interp.get_v(JsValue::function(constructor), "prototype")),
              shown(JsValue::object(*interp.intrinsics.array_prototype)));
    for (const char* name : {"isArray", "of", "from"})
        EXPECT_EQ(attributes(*interp.objects.get_own_property(object, name)), "w-c") << name;
    EXPECT_EQ(shown(interp.get_v(interp.get_v(JsValue::function(constructor), "of").value(), "length")), "0");
    EXPECT_EQ(shown(interp.get_v(interp.get_v(JsValue::function(constructor), "from").value(), "length")), "1");

    // [Symbol.species]: a getter only, answering its receiver.
    std::optional<Property> species =
        interp.objects.get_own_symbol_property(object, interp.symbol(WellKnownSymbol::Species));
    ASSERT_TRUE(species.has_value());
    const Property::Accessor* accessor = species->accessor_if();
    ASSERT_NE(accessor, nullptr);
    EXPECT_FALSE(accessor->set.has_value());
    // The first dash comes from the property being an accessor.
    EXPECT_EQ(attributes(*species), "--c");
    EXPECT_EQ(shown(interp.get_v(*accessor->get, "name")), "'get [Symbol.species]'");
    EXPECT_EQ(shown(interp.get_v(*accessor->get, "length")), "0");
    // Reads through the constructor, so the getter runs with it as receiver and must hand back
    // that same function.
    JsResult answered = interp.get_symbol(JsValue::function(constructor), interp.symbol(WellKnownSymbol::Species));
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(JsValue::strict_equals(*answered, JsValue::function(constructor)));

    // The global name must resolve to the very function held as the intrinsic, not to a lookalike.
    BindingResult bound = interp.envs.get(interp.global_env, "Array");
    ASSERT_EQ(bound.kind, BindingResult::Kind::Found);
    EXPECT_TRUE(JsValue::strict_equals(bound.value, JsValue::function(constructor)));
}

TEST_F(ArrayIntrinsics, Unscopables) {
    const ObjId prototype = *interp.intrinsics.array_prototype;
    std::optional<Property> slot =
        interp.objects.get_own_symbol_property(prototype, interp.symbol(WellKnownSymbol::Unscopables));
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(attributes(*slot), "--c");
    const ObjId unscopables = slot->data_if()->value.as_object();
    // With no prototype, an inherited name such as "toString" can't be mistaken for an entry of
    // the list.
    EXPECT_FALSE(interp.objects.record(unscopables).prototype.has_value());
    // Order matters here too: the names are expected alphabetically. "with" is left out although
    // the prototype has that method; as a reserved word it can't be used as a bare identifier.
    const std::vector<std::string> expected = {"at",       "copyWithin", "entries",   "fill",       "find",
                                               "findIndex", "findLast",  "findLastIndex", "flat",   "flatMap",
                                               "includes", "keys",       "toReversed", "toSorted",  "toSpliced",
                                               "values"};
    EXPECT_EQ(string_keys(interp.objects, unscopables), expected);
    for (const std::string& key : expected) {
        std::optional<Property> entry = interp.objects.get_own_property(unscopables, key);
        EXPECT_EQ(attributes(*entry), "wec") << key;
        EXPECT_EQ(shown(entry->data_if()->value), "true") << key;
    }
}

}  // namespace
}  // namespace js
