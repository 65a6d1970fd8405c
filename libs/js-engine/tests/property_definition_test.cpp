/*
 * Checks how a property is defined on plain objects, arrays, string wrappers, typed arrays and
 * proxies, from reading the descriptor object to merging it with what the target already holds. A
 * typical test builds a target and an attributes object, passes both to the native behind
 * Object.defineProperty or Reflect.defineProperty, compares the answer as text, then reads the
 * property back as a string such as "1 w e c": the value, then writable, enumerable and
 * configurable. Natives used as getters or conversions leave lines in a shared log, which shows
 * what ran and in what order. The script cases at the end run a few of the same rules from source
 * text.
 */
#include "interpreter/property_definition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "object_test_support.hpp"
#include "engine_test_driver.hpp"
#include "runtime/buffers.hpp"

namespace js {
namespace {

using namespace testing;

// The first word of each console line: which natives ran, in order.
std::vector<std::string> callers(std::vector<std::string> lines) {
    // A line without a space is kept whole, because find then gives npos and substr stops at the
    // end of the line.
    for (std::string& line : lines) line = line.substr(0, line.find(' '));
    return lines;
}

// Sends arguments to natives through run, which turns the outcome into text: the shown result, or
// "Uncaught ..." for a thrown error. Success and failure can therefore be compared in the same
// way.
class Definition : public ObjectRealm {
public:
    // Answers the target on success and an error on refusal. The name hides any define of the base
    // classes, so a test of this fixture has to write TestRealm::define to reach the realm's own
    // helper.
    std::string define(JsValue target, JsValue key, JsValue attributes) {
        return run(object_define_property, {std::move(target), std::move(key), std::move(attributes)});
    }
    // A refused definition comes back as "false" here, where define gives a TypeError. Errors
    // raised while a value is checked, such as the RangeError for a bad length, still come back as
    // "Uncaught ...".
    std::string reflect_define(JsValue target, JsValue key, JsValue attributes) {
        return run(reflect_define_property, {std::move(target), std::move(key), std::move(attributes)});
    }
    std::string length_of(const JsValue& array) { return own(array, "length"); }
};

// Each row is one attributes object. Absent flags become false on a new property, so a lone value
// of 1 with writable true reads back as "1 w", and flags are converted by truthiness, so "yes" and
// 1 both count as true.
TEST_F(Definition, DescriptorObjectsAreReadAndChecked) {
    JsValue f = native(natives::return_42, "f");
    struct Row {
        const char* what;
        JsValue attributes;
        const char* expected;  // the error, or the property defined as "x"
    };
    // The new object is empty and has the object with "get" as its prototype, so the row passes
    // only if descriptor fields are looked up through the prototype chain.
    JsValue inherits_get = JsValue::object(interp.objects.alloc_object(object({{"get", f}}).as_object()));
    const Row rows[] = {
        {"data", object({{"value", num(1)}, {"writable", boolean(true)}}), "1 w"},
        {"truthy flags", object({{"enumerable", str("yes")}, {"configurable", num(1)}}), "undefined e c"},
        {"getter of 5", object({{"get", num(5)}}), "Uncaught TypeError: getter must be a function or undefined"},
        {"setter of a string", object({{"set", str("s")}}),
         "Uncaught TypeError: setter must be a function or undefined"},
        {"accessor and value", object({{"get", f}, {"value", num(1)}}),
         "Uncaught TypeError: property descriptor cannot specify both an accessor and a value or writable attribute"},
        {"accessor and writable", object({{"set", f}, {"writable", boolean(false)}}),
         "Uncaught TypeError: property descriptor cannot specify both an accessor and a value or writable attribute"},
        {"inherited get", inherits_get, "get -"},
        {"a proxy is read through", proxy(object({{"value", num(1)}}), object()), "1"},
        {"not an object", num(1), "Uncaught TypeError: Property description must be an object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh target for each row keeps an "x" defined by one row from limiting the next.
        JsValue target = object();
        std::string answer = define(target, str("x"), row.attributes);
        // An error is compared as it is; otherwise the answer is just the target, so the property
        // itself is read back and compared.
        EXPECT_EQ(answer.starts_with("Uncaught") ? answer : own(target, "x"), row.expected);
    }
}

// Fields are read in a fixed order in which "enumerable" comes before "value" and "value" before
// "writable". The throw from "value" ends the reading, so return_text never reaches the log and
// the target gains no property.
TEST_F(Definition, ReadingStopsAtTheFirstError) {
    JsValue attributes = object();
    getter(attributes, "enumerable", natives::return_42);
    getter(attributes, "value", natives::throw_boom);
    getter(attributes, "writable", natives::return_text);
    JsValue target = object();
    EXPECT_EQ(define(target, str("x"), attributes), "Uncaught boom");
    EXPECT_EQ(callers(take_log()), (std::vector<std::string>{"return_42", "throw_boom"}));
    EXPECT_EQ(own(target, "x"), "absent");
}

// The key's toString would throw "boom" if it ran. Getting the non-object error with an empty log
// shows that the target is checked first.
TEST_F(Definition, TargetIsCheckedBeforeTheKeyIsConverted) {
    JsValue key = object({{"toString", native(natives::throw_boom)}});
    EXPECT_EQ(define(num(1), key, object()), "Uncaught TypeError: Object.defineProperty called on non-object");
    EXPECT_TRUE(take_log().empty());
    // With no arguments the target is missing, which gives the same error as a number.
    EXPECT_EQ(run(object_define_property, {}), "Uncaught TypeError: Object.defineProperty called on non-object");
}

// Freezing makes both properties read-only and non-configurable, so a new value is refused while
// the same value passes. The error names a string key by its text, but a symbol key as "(symbol)",
// without its description.
TEST_F(Definition, RedefiningAFixedPropertyIsRefusedByKey) {
    JsValue target = object({{"x", num(1)}});
    SymbolId symbol = interp.new_symbol(JsString("s"));
    define_symbol(target, symbol, Property::plain(num(1)));
    ASSERT_EQ(run(object_freeze, {target}), "{ x: 1, [Symbol(s)]: 1 }");
    EXPECT_EQ(define(target, str("x"), object({{"value", num(2)}})),
              "Uncaught TypeError: Cannot redefine property: x");
    EXPECT_EQ(define(target, JsValue::symbol(symbol), object({{"value", num(2)}})),
              "Uncaught TypeError: Cannot redefine property: (symbol)");
    EXPECT_EQ(define(target, str("x"), object({{"value", num(1)}})), "{ x: 1, [Symbol(s)]: 1 }");  // same value: accepted
    EXPECT_EQ(reflect_define(target, str("x"), object({{"value", num(2)}})), "false");
}

// Defining "length" converts and checks the value before anything is changed. 2^32 is one more
// than the largest array length, 4294967295, and 1.5 is not whole. 2000000 would fit, but goes
// past the engine's own element limit and gets the same RangeError. Making length configurable or
// an accessor is an ordinary refusal, hence "false" and no error.
TEST_F(Definition, ArrayLength) {
    struct Row {
        const char* what;
        JsValue attributes;
        const char* answer;
        const char* length;
    };
    const Row rows[] = {
        {"2^32", object({{"value", num(4294967296.0)}}), "Uncaught RangeError: Invalid array length", "2 w"},
        {"a fraction", object({{"value", num(1.5)}}), "Uncaught RangeError: Invalid array length", "2 w"},
        {"past the element limit", object({{"value", num(2000000)}}), "Uncaught RangeError: Invalid array length",
         "2 w"},
        {"a numeric string", object({{"value", str("3")}}), "true", "3 w"},
        {"shorter", object({{"value", num(1)}}), "true", "1 w"},
        {"read-only without a value", object({{"writable", boolean(false)}}), "true", "2"},
        {"configurable", object({{"configurable", boolean(true)}}), "false", "2 w"},
        {"an accessor", object({{"get", native(natives::return_42)}}), "false", "2 w"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from two elements, so "2 w" after a refusal means that the length was
        // left alone.
        JsValue a = array({num(1), num(2)});
        EXPECT_EQ(reflect_define(a, str("length"), row.attributes), row.answer);
        EXPECT_EQ(length_of(a), row.length);
    }
}

// One conversion produces the integer length and a second the number it is compared with, so a
// valueOf with side effects runs twice. Merging the two calls would change what scripts can
// observe.
TEST_F(Definition, ArrayLengthConvertsItsValueTwice) {
    JsValue a = array({});
    JsValue length = object({{"valueOf", native(natives::return_42)}});
    EXPECT_EQ(reflect_define(a, str("length"), object({{"value", length}})), "true");
    EXPECT_EQ(callers(take_log()), (std::vector<std::string>{"return_42", "return_42"}));
    EXPECT_EQ(length_of(a), "42 w");
}

// Shrinking deletes from the highest index down and stops at the first element that cannot be
// deleted. Index 4 is fixed, so a request for length 0 removes nothing and the length stays 5.
TEST_F(Definition, ShrinkingStopsAtAFixedElement) {
    JsValue a = array({num(0), num(1), num(2), num(3)});
    // Index 4 is one past the last element, so this definition also grows the array from 4 to 5.
    ASSERT_EQ(reflect_define(a, str("4"), object({{"value", num(4)}, {"configurable", boolean(false)}})), "true");
    EXPECT_EQ(length_of(a), "5 w");
    EXPECT_EQ(reflect_define(a, str("length"), object({{"value", num(0)}})), "false");
    EXPECT_EQ(length_of(a), "5 w");
    // A requested read-only length is kept even though shrinking stopped.
    EXPECT_EQ(reflect_define(a, str("length"), object({{"value", num(0)}, {"writable", boolean(false)}})), "false");
    EXPECT_EQ(length_of(a), "5");
    // The length is read-only by now, so growing is refused as well: "false" through Reflect, a
    // TypeError through Object.defineProperty.
    EXPECT_EQ(reflect_define(a, str("length"), object({{"value", num(6)}})), "false");
    EXPECT_EQ(define(a, str("length"), object({{"value", num(6)}})),
              "Uncaught TypeError: Cannot redefine property: length");
}

// Elements are stored plainly as long as they are writable, enumerable and configurable. Other
// attributes move an index to index_descriptors, which must stay empty while nothing needs it.
TEST_F(Definition, ArrayIndices) {
    JsValue f = native(natives::return_42);
    JsValue a = array({num(1), num(2), num(3)});
    // Attributes of a plain element keep a plain element; others make a
    // per-index descriptor.
    EXPECT_EQ(reflect_define(a, str("1"), object({{"value", num(5)}})), "true");
    // The request named only a value, so the flags the element already had are kept.
    EXPECT_EQ(own(a, "1"), "5 w e c");
    EXPECT_TRUE(interp.objects.record(a.as_object()).index_descriptors.empty());
    EXPECT_EQ(reflect_define(a, str("2"), object({{"get", f}})), "true");
    // Turning a data element into an accessor keeps enumerable and configurable; only writable has
    // no place any more.
    EXPECT_EQ(own(a, "2"), "get - e c");
    // Index 5 is new, so its absent flags become false, unlike those of index 1 above. The length
    // follows to 5 + 1 = 6.
    EXPECT_EQ(reflect_define(a, str("5"), object({{"value", num(6)}})), "true");
    EXPECT_EQ(own(a, "5"), "6");
    EXPECT_EQ(length_of(a), "6 w");
    EXPECT_EQ(reflect_define(a, str("5"), object({{"value", num(6)}, {"writable", boolean(true)},
                                                  {"enumerable", boolean(true)}, {"configurable", boolean(true)}})),
              "false");  // the per-index descriptor is fixed
    // An index beyond the element limit raises an error even through Reflect, which otherwise
    // answers "false".
    EXPECT_EQ(reflect_define(a, str("2000000"), object({{"value", num(1)}})),
              "Uncaught RangeError: Invalid array length");
}

// Freezing and sealing hold for the array as a whole, without a descriptor for each index. A
// definition has to take that level into account when it works out an element's current
// attributes.
TEST_F(Definition, ArrayIndicesUnderIntegrityLevels) {
    JsValue frozen = array({num(1)});
    interp.objects.freeze(frozen.as_object());
    EXPECT_EQ(define(frozen, str("5"), object({{"value", num(1)}})), "Uncaught TypeError: Cannot redefine property: 5");
    // A frozen element is already read-only, so the request changes nothing and must not create a
    // per-index descriptor.
    EXPECT_EQ(reflect_define(frozen, str("0"), object({{"writable", boolean(false)}})), "true");
    EXPECT_TRUE(interp.objects.record(frozen.as_object()).index_descriptors.empty());

    JsValue sealed = array({num(1)});
    interp.objects.seal(sealed.as_object());
    EXPECT_EQ(reflect_define(sealed, str("0"), object({{"configurable", boolean(true)}})), "false");
    // A sealed element is still writable, so locking it is a real change that the array's level
    // cannot express. It needs a descriptor of its own, as the last check of this test confirms.
    EXPECT_EQ(reflect_define(sealed, str("0"), object({{"writable", boolean(false)}})), "true");
    EXPECT_EQ(own(sealed, "0"), "1 e");
    EXPECT_FALSE(interp.objects.record(sealed.as_object()).index_descriptors.empty());
}

// Index 3 equals the read-only length 3, so adding it would have to grow the array. The refusal
// comes before the attributes are read, which the empty log proves: the "value" getter never ran.
TEST_F(Definition, IndexPastAReadOnlyLengthIsRefusedUnread) {
    JsValue a = array({num(1), num(2), num(3)});
    ASSERT_EQ(reflect_define(a, str("length"), object({{"writable", boolean(false)}})), "true");
    JsValue attributes = object();
    getter(attributes, "value", natives::return_42);
    EXPECT_EQ(reflect_define(a, str("3"), attributes), "false");
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(reflect_define(a, str("2"), attributes), "true");  // below the length: read and defined
    EXPECT_EQ(own(a, "2"), "42 w e c");
}

TEST_F(Definition, DescriptorObjectsFromProperties) {
    JsValue target = object({{"a", num(1)}});
    // The accessor has no setter and is configurable but not enumerable. The descriptor object
    // made from it still has a "set" field, holding undefined.
    TestRealm::define(target, "g", Property::accessor(native(natives::return_42), std::nullopt, false, true));
    EXPECT_EQ(run(object_get_own_property_descriptor, {target, str("a")}),
              "{ value: 1, writable: true, enumerable: true, configurable: true }");
    EXPECT_EQ(run(object_get_own_property_descriptor, {target, str("g")}),
              "{ get: [Function (anonymous)], set: undefined, enumerable: false, configurable: true }");
    EXPECT_EQ(run(object_get_own_property_descriptor, {target, str("zz")}), "undefined");
}

// create_data_property asks for a writable, enumerable and configurable property. That is why a
// sealed key is refused although its value could change: configurable cannot go from false back to
// true.
TEST_F(Definition, CreateDataProperty) {
    JsValue sealed = object({{"a", num(1)}});
    interp.objects.seal(sealed.as_object());
    struct Row {
        const char* what;
        JsValue base;
        const char* key;
        const char* expected;
    };
    JsValue a = array({num(1)});
    // Set directly on the record, so the array holds one element and can neither grow nor shrink.
    // Index 0 can still be written, index 1 cannot be added.
    interp.objects.record(a.as_object()).length_read_only = true;
    const Row rows[] = {
        {"new key", object(), "k", "true"},
        {"non-extensible object", sealed, "k", "false"},
        {"a sealed existing key can change value only", sealed, "a", "false"},
        {"primitive", num(1), "k", "false"},
        {"past a read-only length", a, "1", "false"},
        {"within a read-only length", a, "0", "true"},
        {"function", native(natives::return_42), "k", "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JsExpected<bool> made = create_data_property(interp, row.base, row.key, num(9));
        // There are three outcomes: true, false for a refusal, and an error. A primitive base
        // falls under false, not under the errors.
        EXPECT_EQ(made ? (*made ? "true" : "false") : error_text(made), row.expected);
    }
    EXPECT_EQ(own(a, "0"), "9 w e c");

    // On a proxy the creation goes through the "defineProperty" trap, and the log shows that no
    // other logging trap ran.
    JsValue p = proxy(object(), handler({{"defineProperty", traps::answer_true}}));
    EXPECT_TRUE(*create_data_property(interp, p, "k", num(1)));
    EXPECT_EQ(take_log(), std::vector<std::string>{"answer_true"});
}

// The characters of a wrapped string behave as enumerable, read-only, non-configurable properties,
// and "length" as a fixed one. Requests that match the present state pass, others are refused.
// Index 2 lies past the end of "ab", so it is an ordinary new key.
TEST_F(Definition, StringWrapperCodePointsAreFixed) {
    struct Row {
        const char* key;
        JsValue attributes;
        const char* answer;
    };
    const Row rows[] = {
        {"0", object({{"value", str("x")}}), "false"},
        {"0", object({{"value", str("a")}, {"enumerable", boolean(true)}}), "true"},
        {"0", object({{"writable", boolean(true)}}), "false"},
        {"length", object({{"value", num(2)}}), "true"},
        {"length", object({{"value", num(3)}}), "false"},
        {"2", object({{"value", str("c")}}), "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        JsValue wrapper = string_wrapper("ab");
        EXPECT_EQ(reflect_define(wrapper, str(row.key), row.attributes), row.answer);
    }
    JsValue wrapper = string_wrapper("ab");
    EXPECT_EQ(define(wrapper, str("1"), object({{"value", str("z")}})), "Uncaught TypeError: Cannot redefine property: 1");
    EXPECT_EQ(shown(interp.get_v(wrapper, "1")), "b");
    EXPECT_EQ(own(wrapper, "1"), "'b' e");  // still the fixed code point
}

// Adds an Int8 view of four elements over a four-byte buffer. Tests can define through the view
// and then check the bytes behind it.
class TypedArrayDefinition : public Definition {
public:
    TypedArrayDefinition() {
        buffer = *interp.objects.alloc_array_buffer(std::nullopt, 4);
        view = JsValue::object(interp.objects.alloc_typed_array(std::nullopt, buffer, 0, 4, ElementKind::Int8));
    }
    // Reads from the buffer and not through the view, so a wrong property lookup cannot hide a
    // missing write.
    double element(std::uint64_t index) {
        return std::get<double>(*read_buffer_element(interp.objects, buffer, 0, ElementKind::Int8, index));
    }
    // A getter that detaches the buffer named by its `this`'s "buffer".
    static JsResult detach(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
        // `this` is the attributes object whose getter is running, so the test has to store the
        // buffer there under "buffer".
        JsValue named = interp.objects.get_plain_value(this_value.as_object(), "buffer");
        auto* data = interp.objects.kind_if<ObjectKind::ArrayBuffer>(named.as_object());
        // Detaching takes both steps: the bytes go and the flag is set.
        data->bytes.clear();
        data->detached = true;
        return JsValue::number(7);
    }

    ObjId buffer = 0;
    JsValue view;
};

// A key that reads as a number is either a valid element index or refused; "1.5", "-0" and "4"
// never become ordinary properties. Absent flags are accepted, but a flag given as false is not,
// and neither is a "get" field, even when it holds undefined.
TEST_F(TypedArrayDefinition, NumericKeysWriteElements) {
    const std::string refused =
        "Uncaught TypeError: cannot define a TypedArray integer-indexed property (out of bounds, or not a "
        "configurable, enumerable, writable data descriptor)";
    struct Row {
        const char* key;
        JsValue attributes;
        const char* answer;
    };
    const Row rows[] = {
        {"0", object({{"value", num(300)}}), "ok"},
        {"1", object({{"value", num(1)}, {"writable", boolean(true)}, {"enumerable", boolean(true)}}), "ok"},
        {"0", object({{"configurable", boolean(false)}}), "refused"},
        {"0", object({{"enumerable", num(0)}}), "refused"},
        {"0", object({{"get", JsValue::undefined()}}), "refused"},
        {"0", object({{"writable", boolean(false)}}), "refused"},
        {"1.5", object({{"value", num(1)}}), "refused"},
        {"-0", object({{"value", num(1)}}), "refused"},
        {"4", object({{"value", num(1)}}), "refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        std::string answer = define(view, str(row.key), row.attributes);
        // The long message is shortened to "refused" and a success to "ok", while any other error
        // stays in full so that a failure shows it.
        EXPECT_EQ(answer == refused ? "refused" : answer.starts_with("Uncaught") ? answer : "ok", row.answer);
    }
    // An Int8 element keeps the low eight bits: 300 - 256 = 44. The refused rows for the same key
    // came later and left it alone.
    EXPECT_EQ(element(0), 44);
    EXPECT_EQ(element(1), 1);
    // Object.defineProperties refuses with a shorter message than Object.defineProperty.
    EXPECT_EQ(run(object_define_properties, {view, object({{"2", object({{"configurable", boolean(false)}})}})}),
              "Uncaught TypeError: cannot define a TypedArray integer-indexed property");
    EXPECT_EQ(reflect_define(view, str("2"), object({{"configurable", boolean(false)}})), "false");

    // Other keys take the ordinary definition.
    EXPECT_EQ(reflect_define(view, str("foo"), object({{"value", num(1)}})), "true");
    EXPECT_EQ(own(view, "foo"), "1");
}

TEST_F(TypedArrayDefinition, ElementDescriptors) {
    EXPECT_EQ(run(object_get_own_property_descriptor, {view, str("1")}),
              "{ value: 0, writable: true, enumerable: true, configurable: true }");
    // Index 4 is one past the end and reads as absent.
    EXPECT_EQ(run(object_get_own_property_descriptor, {view, str("4")}), "undefined");
    EXPECT_EQ(run(object_keys, {view}), "[ '0', '1', '2', '3' ]");
}

TEST_F(TypedArrayDefinition, ValueConversionMayDetachTheBuffer) {
    JsValue attributes = object({{"buffer", JsValue::object(buffer)}});
    getter(attributes, "value", detach);
    EXPECT_EQ(reflect_define(view, str("0"), attributes), "true");
    EXPECT_TRUE(interp.objects.kind_if<ObjectKind::ArrayBuffer>(buffer)->bytes.empty());
}

// The value -1 lands in the buffer. Index 9 is out of bounds, so the answer is false and no
// ordinary property "9" appears in its place.
TEST_F(TypedArrayDefinition, CreateDataPropertyWritesElements) {
    EXPECT_TRUE(*create_data_property(interp, view, "2", num(-1)));
    EXPECT_EQ(element(2), -1);
    EXPECT_FALSE(*create_data_property(interp, view, "9", num(1)));
    EXPECT_EQ(own(view, "9"), "absent");
}

// An existing element cannot be deleted, while deleting an index that is out of bounds succeeds
// because there is nothing to remove.
TEST_F(TypedArrayDefinition, DeletingElements) {
    EXPECT_EQ(run(reflect_delete_property, {view, str("0")}), "false");
    EXPECT_EQ(run(reflect_delete_property, {view, str("5")}), "true");
}


// The second case joins both results in one string: the refused shrink gives false, and the length
// is still 5.
TEST(DefinitionScripts, DescriptorsAndArrays) {
    const testing::ScriptCase cases[] = {
        {"Object.defineProperty([], 'length', {value: 2 ** 32})", "Uncaught RangeError: Invalid array length"},
        {"const a = [0, 1, 2, 3, 4]; Object.defineProperty(a, '4', {value: 4, configurable: false}); "
         "Reflect.defineProperty(a, 'length', {value: 0}) + ' ' + a.length",
         "false 5"},
        {"Object.defineProperty({}, 'x', {get: 5})", "Uncaught TypeError: getter must be a function or undefined"},
        {"Object.defineProperty({}, 'x', {get() {}, value: 1})",
         "Uncaught TypeError: property descriptor cannot specify both an accessor and a value or writable "
         "attribute"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
