/*
 * Tests the Object constructor and its statics at two levels. The fixture tests call the native
 * functions directly on a realm that is set up by hand, and compare the printed result or error
 * with an exact text. The script tests run JavaScript source and compare what it evaluates to, so
 * they also cover syntax and operations that end in the same natives, such as spread, rest and
 * for-in. Separate assertions follow the tables of cases where identity, a prototype link or a
 * property's attributes would not show in the printed text. All arguments of a table are built
 * before its first row runs, so rows that share an object see what earlier rows did to it.
 */
#include "builtins/object.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/array_iterator.hpp"
#include "builtins/iterator_constructor.hpp"
#include "js/bigint.hpp"
#include "engine_test_driver.hpp"
#include "object_test_support.hpp"

namespace js {
namespace {

using namespace testing;

// One row of a table of direct native calls. Rows hold live values of the fixture's interpreter,
// so a row is only good within the test that built it.
struct ObjectCall {
    const char* what;
    NativeFn native;
    // Handed to the native as it stands. An empty list is therefore a call with no arguments at
    // all, which is how the rows reach the paths for a missing target, key or callback.
    std::vector<JsValue> args;
    // The text that `run` gives for the outcome. A thrown error appears there as "Uncaught " and
    // its message, so results and failures share this one field and a row needs no separate flag
    // for throwing.
    std::string expected;
};

// Fixture for the direct calls. The realm lives as long as one test, so objects, symbols and the
// trap log carry over from one `check` to the next within it. `prototype_of` asks the native under
// test and not the object's record, so it also answers for primitives and reports a function as a
// function; tests that need the stored link read the record themselves.
class ObjectStatics : public ObjectRealm {
public:
    // The realm's array iteration, which the statics that take an iterable
    // run on the arrays of these tests: Array.prototype[@@iterator] and
    // %ArrayIteratorPrototype% with its `next`.
    ObjectStatics() {
        // The order of these steps matters. The iterator prototype must exist before the array
        // iterator prototype is allocated, because the latter takes it as its parent through the
        // dereferenced intrinsic.
        Intrinsics& in = interp.intrinsics;
        in.iterator_prototype = interp.objects.alloc_object(in.object_prototype);
        init_iterator_proto(interp);
        in.array_iterator_prototype = interp.objects.alloc_object(in.iterator_prototype);
        // The same function is kept as an intrinsic and stored as the visible `next` property, so
        // code that compares the two finds them identical.
        in.array_iterator_next = *interp.make_native_function(builtin_iterator_next, "next", 0);
        put(JsValue::object(*in.array_iterator_prototype), "next", JsValue::function(*in.array_iterator_next));
        // Taken last, so that the baseline counts the prototypes and the function made just above
        // as part of the realm.
        interp.object_baseline = interp.objects.size();
    }

    // Runs the rows in order. A mismatch is recorded with EXPECT and does not stop the loop, so
    // one run reports each failing row of the table.
    void check(const std::vector<ObjectCall>& calls) {
        for (const ObjectCall& call : calls) {
            // The trace lasts for one pass of the loop body, so a failure is printed with the name
            // of its own row and no other.
            SCOPED_TRACE(call.what);
            EXPECT_EQ(run(call.native, call.args), call.expected);
        }
    }
    JsValue prototype_of(const JsValue& value) { return value_of(object_get_prototype_of, {value}); }
    JsValue object_prototype() { return JsValue::object(*interp.intrinsics.object_prototype); }
};

// Covers the three outcomes of calling Object: a missing or null argument gives a new plain
// object, an object comes back as itself, and a primitive is put into a wrapper.
TEST_F(ObjectStatics, ObjectCall) {
    JsValue o = object({{"a", num(1)}});
    JsValue made = value_of(object_call, {});
    EXPECT_TRUE(made.is_object());
    EXPECT_EQ(prototype_of(made).as_object(), *interp.intrinsics.object_prototype);
    // Both calls would print as an empty object, so the handles are compared: each call must make
    // an object of its own and not hand out a shared one.
    EXPECT_EQ(value_of(object_call, {JsValue::null()}).as_object() != made.as_object(), true);
    EXPECT_EQ(value_of(object_call, {o}).as_object(), o.as_object());
    JsValue wrapped = value_of(object_call, {num(1)});
    // A wrapper is recognised by two things, the prototype that fits its primitive and the kind of
    // its record. Checking just one would let a plain object with the right prototype pass.
    EXPECT_EQ(prototype_of(wrapped).as_object(), *interp.intrinsics.number_prototype);
    EXPECT_TRUE(interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(wrapped.as_object()));

}

TEST_F(ObjectStatics, Create) {
    JsValue created = value_of(object_create, {JsValue::null()});
    // The record stores its prototype as an optional, and a null prototype is the empty optional.
    // Reading the record proves the link itself is absent, apart from how the object prints.
    EXPECT_FALSE(interp.objects.record(created.as_object()).prototype.has_value());
    // The number 5 passes as a property map because it has no own properties to read. A map that
    // does hold the key `a` must give an object as its description, so the plain 1 there is an
    // error. The last row sets `enumerable`, without which the property would not appear in the
    // printed object.
    check({
        {"no prototype", object_create, {}, "Uncaught TypeError: Object.create proto must be an object or null"},
        {"ignored properties", object_create, {object(), num(5)}, "{}"},
        {"a bad description", object_create, {object(), object({{"a", num(1)}})},
         "Uncaught TypeError: Property description must be an object"},
        {"a description", object_create, {object(), object({{"a", object({{"value", num(1)}, {"enumerable", boolean(true)}})}})},
         "{ a: 1 }"},
    });
    // Attributes left out of a description default to false. The helper's text shows the value
    // followed by a letter for each attribute that is set, so a bare "1" means not writable, not
    // enumerable and not configurable.
    JsValue with_a = value_of(object_create, {object(), object({{"a", object({{"value", num(1)}})}})});
    EXPECT_EQ(own(with_a, "a"), "1");
    // A function is an object: it can be the prototype, linked by its own
    // object.
    JsValue function = native(natives::return_42);
    // A function value and the object that holds its properties are two handles. The record's
    // prototype field takes an object handle, so the expected link goes through `function_object`.
    JsValue of_function = value_of(object_create, {function});
    EXPECT_EQ(interp.objects.record(of_function.as_object()).prototype, *interp.function_object(function.as_function()));
}

TEST_F(ObjectStatics, DefineProperties) {
    JsValue target = object();
    check({
        {"no properties", object_define_properties, {target},
         "Uncaught TypeError: Cannot convert undefined or null to object"},
        {"a non-object target", object_define_properties, {num(1), object()},
         "Uncaught TypeError: Object.defineProperty called on non-object"},
        {"the second is bad", object_define_properties,
         {target, object({{"a", object({{"value", num(1)}})}, {"b", num(2)}})},
         "Uncaught TypeError: Property description must be an object"},
    });
    EXPECT_EQ(own(target, "a"), "1");  // the first stays defined

    // A proxy target is defined through its trap.
    JsValue p = proxy(object(), handler({{"defineProperty", traps::answer_true}}));
    // Each description is an empty object, which is valid. The trap answers true without defining
    // anything, so the proxy still prints as "{}"; the calls can be seen only in the log.
    EXPECT_EQ(run(object_define_properties, {p, object({{"x", object()}, {"y", object()}})}), "{}");
    // One entry per key, x and then y. Taking the log also empties it, so the refusing proxy below
    // starts from a clean log.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"answer_true", "answer_true"}));
    // The trap reports failure by answering false and does not throw. It is the static that must
    // turn this answer into a TypeError naming the key.
    JsValue refusing = proxy(object(), handler({{"defineProperty", traps::answer_false}}));
    EXPECT_EQ(run(object_define_properties, {refusing, object({{"x", object()}})}),
              "Uncaught TypeError: Cannot redefine property: x");
    // The refused definition may have logged its trap call as well, so the log is emptied before
    // the test ends.
    take_log();
}

TEST_F(ObjectStatics, DescriptorsOfAllOwnProperties) {
    // The expected texts pin the attributes of the two kinds of `length`: an array's is writable
    // but neither enumerable nor configurable, while a string's has none of the three. The
    // elements of the array have all three.
    check({
        {"an array", object_get_own_property_descriptors, {array({num(1), num(2)})},
         "{ '0': { value: 1, writable: true, enumerable: true, configurable: true }, '1': { value: 2, writable: true, "
         "enumerable: true, configurable: true }, length: { value: 2, writable: true, enumerable: false, "
         "configurable: false } }"},
        {"undefined", object_get_own_property_descriptors, {JsValue::undefined()}, "{}"},
        {"no argument", object_get_own_property_descriptor, {}, "undefined"},
        {"a string's length", object_get_own_property_descriptor, {str("ab"), str("length")},
         "{ value: 2, writable: false, enumerable: false, configurable: false }"},
    });
    JsValue o = object({{"a", num(1)}});
    // Two reads of the same property must give two different objects. A cached descriptor would
    // let a script that changes one answer alter the next.
    EXPECT_NE(value_of(object_get_own_property_descriptor, {o, str("a")}).as_object(),
              value_of(object_get_own_property_descriptor, {o, str("a")}).as_object());

    // A proxy answers through its traps.
    JsValue p = proxy(object(), handler({{"ownKeys", traps::answer_b_a},
                                         {"getOwnPropertyDescriptor", traps::answer_enumerable_descriptor}}));
    // The proxy's target is empty, so the names and the attributes can only come from the traps.
    // The result keeps the order of the "ownKeys" answer, b before a, and is not sorted.
    EXPECT_EQ(run(object_get_own_property_descriptors, {p}),
              "{ b: { value: 1, writable: false, enumerable: true, configurable: true }, a: { value: 1, writable: "
              "false, enumerable: true, configurable: true } }");
    take_log();
}

TEST_F(ObjectStatics, KeysValuesAndEntries) {
    // Inserted as b, 2, a, 1 and listed as 1, 2, b, a: index-like keys come first in ascending
    // order, then the other names in the order they were added.
    JsValue o = object({{"b", num(1)}, {"2", num(1)}, {"a", num(1)}, {"1", num(1)}});
    JsValue one = array({num(5)});
    JsValue with_x = array({num(5)});
    put(with_x, "x", num(1));
    // The array starts with two elements, and its slots are then replaced in the record by three,
    // the middle one empty. Such an empty slot is a hole and not a stored undefined, so the keys
    // are 0 and 2 with no 1.
    JsValue holey = array({num(5), num(7)});
    *interp.objects.record(holey.as_object()).elements =
        ElementSlots{ElementSlots::Slot(num(5)), std::nullopt, ElementSlots::Slot(num(7))};
    JsValue function = native(natives::return_42, "f");
    // A function already has `length` and `name`, which are not enumerable. With this enumerable
    // property added, a listing of all names gives three while `Object.keys` and `Object.entries`
    // see just this one.
    put(function, "own", num(3));
    JsValue deleting = object();
    getter(deleting, "a", [](Interpreter& interp, JsValue self, std::span<const JsValue>) -> JsResult {
        (void)interp.objects.delete_property(self.as_object(), "b");
        return JsValue::number(1);
    });
    put(deleting, "b", num(2));
    // The target holds a and then b while the trap answers b and then a, so the order of the
    // entries shows which list was used. The handler has no "get" trap, so the values 2 and 1 come
    // from the target.
    JsValue p = proxy(object({{"a", num(1)}, {"b", num(2)}}), handler({{"ownKeys", traps::answer_b_a}}));
    check({
        {"key order", object_keys, {o}, "[ '1', '2', 'b', 'a' ]"},
        {"holes are no keys", object_keys, {holey}, "[ '0', '2' ]"},
        {"names end with length", object_get_own_property_names, {one}, "[ '0', 'length' ]"},
        {"length after named keys", object_get_own_property_names, {with_x}, "[ '0', 'x', 'length' ]"},
        {"a function's names", object_get_own_property_names, {function}, "[ 'length', 'name', 'own' ]"},
        {"undefined names", object_get_own_property_names, {JsValue::undefined()}, "[]"},
        {"null symbols", object_get_own_property_symbols, {JsValue::null()}, "[]"},
        {"undefined", object_keys, {JsValue::undefined()}, "Uncaught TypeError: Object.keys called on null or undefined"},
        {"null values", object_values, {JsValue::null()},
         "Uncaught TypeError: Object.values called on null or undefined"},
        {"no entries", object_entries, {}, "Uncaught TypeError: Object.entries called on null or undefined"},
        {"a string", object_keys, {str("ab")}, "[ '0', '1' ]"},
        {"a boolean", object_values, {boolean(true)}, "[]"},
        {"a function's own keys", object_keys, {function}, "[ 'own' ]"},
        {"a function's entries", object_entries, {function}, "[ [ 'own', 3 ] ]"},
        {"a deleted key is still read", object_values, {deleting}, "[ 1, undefined ]"},
        {"a proxy in its trap's order", object_entries, {p}, "[ [ 'b', 2 ], [ 'a', 1 ] ]"},
    });
    take_log();
}

TEST_F(ObjectStatics, Assign) {
    // Symbols are made through the interpreter and their properties are defined separately,
    // because the `object` helper is used here with string keys. The description "s" is what the
    // expected text prints.
    SymbolId symbol = interp.new_symbol(JsString("s"));
    JsValue symbolic = object();
    define_symbol(symbolic, symbol, Property::plain(num(1)));
    JsValue function = native(natives::return_42, "f");
    put(function, "own", num(3));
    JsValue frozen = object({{"a", num(1)}});
    // Assign writes through ordinary assignment and treats a refused write as an error, so a
    // read-only `a` on the target must raise a TypeError and not be skipped quietly.
    interp.objects.freeze(frozen.as_object());
    // The first row mixes sources: null and undefined are passed over without ending the copy, so
    // the symbol source after them is still reached. From the function only `own` arrives, because
    // `length` and `name` are not enumerable.
    check({
        {"skips null and undefined, copies symbol keys", object_assign,
         {object(), object({{"a", num(1)}}), JsValue::null(), JsValue::undefined(), symbolic},
         "{ a: 1, [Symbol(s)]: 1 }"},
        {"a function's own properties", object_assign, {object(), function}, "{ own: 3 }"},
        {"a string's code points", object_assign, {object(), str("ab")}, "{ '0': 'a', '1': 'b' }"},
        {"no target", object_assign, {}, "Uncaught TypeError: Cannot convert undefined or null to object"},
        {"a frozen target", object_assign, {frozen, object({{"a", num(2)}})},
         "Uncaught TypeError: Cannot assign to read-only property 'a'"},
    });
}

TEST_F(ObjectStatics, IntegrityFunctions) {
    // An object with no properties has nothing left to lock, so being non-extensible is enough to
    // make it both frozen and sealed. The empty object that is still open is the counterpart in
    // the table and must answer false.
    JsValue closed = value_of(object_prevent_extensions, {object()});
    JsValue frozen_array = value_of(object_freeze, {array({num(1), num(2)})});
    JsValue refusing = proxy(object(), handler({{"preventExtensions", traps::answer_false}}));
    // A primitive or a missing argument is no error here. The functions that change an object hand
    // the argument back unchanged, and the questions treat it as already locked: frozen and sealed
    // are true, extensible is false.
    check({
        {"freeze()", object_freeze, {}, "undefined"},
        {"seal()", object_seal, {}, "undefined"},
        {"preventExtensions()", object_prevent_extensions, {}, "undefined"},
        {"freeze(5)", object_freeze, {num(5)}, "5"},
        {"isFrozen(5)", object_is_frozen, {num(5)}, "true"},
        {"isSealed('a')", object_is_sealed, {str("a")}, "true"},
        {"isFrozen()", object_is_frozen, {}, "true"},
        {"isExtensible(5)", object_is_extensible, {num(5)}, "false"},
        {"isExtensible()", object_is_extensible, {}, "false"},
        {"an empty closed object is frozen", object_is_frozen, {closed}, "true"},
        {"and sealed", object_is_sealed, {closed}, "true"},
        {"an empty open object is not", object_is_sealed, {object()}, "false"},
        {"a frozen array is sealed", object_is_sealed, {frozen_array}, "true"},
        {"and not extensible", object_is_extensible, {frozen_array}, "false"},
        {"a refusing proxy", object_prevent_extensions, {refusing},
         "Uncaught TypeError: Object.preventExtensions on proxy was rejected by the trap"},
    });
    take_log();
    // Sealing asks for less than freezing. Sealing an array that is already frozen must not
    // rewrite its attributes to the weaker level, so it still has to answer as frozen afterwards.
    run(object_seal, {frozen_array});
    EXPECT_EQ(run(object_is_frozen, {frozen_array}), "true");

    JsValue with_accessor = object();
    // An accessor has no writable attribute, so freezing it can only clear configurable. The
    // property starts out enumerable and configurable and ends as "get set e": both functions are
    // kept, and so is enumerability.
    define(with_accessor, "g", Property::accessor(native(natives::return_42), native(natives::return_42), true, true));
    run(object_freeze, {with_accessor});
    EXPECT_EQ(own(with_accessor, "g"), "get set e");
}

TEST_F(ObjectStatics, Prototypes) {
    JsValue a = object();
    JsValue b = object();
    // ASSERT and not EXPECT, because the first row of the table needs this link. With b already
    // inheriting from a, making b the prototype of a would close a loop.
    ASSERT_EQ(run(object_set_prototype_of, {b, a}), "{}");
    JsValue closed = object();
    // The flag is set on the record itself, so the rows that use `closed` do not depend on
    // `preventExtensions` working.
    interp.objects.record(closed.as_object()).non_extensible = true;
    JsValue function = native(natives::return_42);
    const std::string cyclic = "Uncaught TypeError: Cyclic __proto__ value not allowed";
    const std::string not_a_prototype = "Uncaught TypeError: Object prototype may only be an Object or null";
    // The two rows on `closed` belong together. Changing its prototype to null is refused because
    // the object is not extensible, but setting the prototype it already has changes nothing and
    // succeeds. A primitive target is handed back untouched, whereas undefined is an error.
    check({
        {"a cycle", object_set_prototype_of, {a, b}, cyclic},
        {"itself", object_set_prototype_of, {a, a}, cyclic},
        {"a number prototype", object_set_prototype_of, {object(), num(5)}, not_a_prototype},
        {"no prototype", object_set_prototype_of, {object()}, not_a_prototype},
        {"a function prototype", object_set_prototype_of, {object(), function}, "Function {}"},
        {"a primitive target", object_set_prototype_of, {num(5), object()}, "5"},
        {"undefined target", object_set_prototype_of, {JsValue::undefined(), object()},
         "Uncaught TypeError: Object.setPrototypeOf called on null or undefined"},
        {"a non-extensible target", object_set_prototype_of, {closed, JsValue::null()},
         "Uncaught TypeError: Object.setPrototypeOf: object is not extensible"},
        {"the same prototype again", object_set_prototype_of, {closed, object_prototype()}, "{}"},
        {"null", object_get_prototype_of, {JsValue::null()},
         "Uncaught TypeError: Object.getPrototypeOf called on null or undefined"},
        {"no argument", object_get_prototype_of, {},
         "Uncaught TypeError: Object.getPrototypeOf called on null or undefined"},
    });
    // A primitive has no link of its own, so the answer is the prototype that its wrapper would
    // have. Each primitive kind is checked against its own intrinsic.
    EXPECT_EQ(prototype_of(num(1)).as_object(), *interp.intrinsics.number_prototype);
    EXPECT_EQ(prototype_of(str("")).as_object(), *interp.intrinsics.string_prototype);
    EXPECT_EQ(prototype_of(boolean(true)).as_object(), *interp.intrinsics.boolean_prototype);
    EXPECT_TRUE(prototype_of(value_of(object_create, {JsValue::null()})).is_null());
    EXPECT_EQ(prototype_of(function).as_object(), *interp.intrinsics.function_prototype);

    // A function's prototype is set on its own object, and a function that
    // is a prototype is reported as the function.
    JsValue other = native(natives::return_42);
    // The prototype is passed here as the plain object handle behind `other`, not as a function
    // value. This is the form in which the link is stored, so the read below has to map it back to
    // the function.
    EXPECT_TRUE(value_of(object_set_prototype_of, {function, JsValue::object(*interp.function_object(other.as_function()))})
                    .is_function());
    JsValue reported = prototype_of(function);
    // The line after this one reads the value as a function, so a wrong kind must end the test
    // here.
    ASSERT_TRUE(reported.is_function());
    EXPECT_EQ(reported.as_function(), other.as_function());
}

TEST_F(ObjectStatics, IsAndHasOwn) {
    // Neither symbol has a description, so they print alike. Only identity can tell them apart,
    // which is what the two symbol rows of the table depend on.
    SymbolId first = interp.new_symbol(std::nullopt);
    SymbolId second = interp.new_symbol(std::nullopt);
    JsValue with_symbol = object();
    define_symbol(with_symbol, first, Property::plain(num(1)));
    // `Object.is` differs from === in two rows: NaN equals itself and 0 differs from -0. Bigints
    // compare by value and objects by identity. For `hasOwn`, a missing key argument becomes the
    // name "undefined", "abc" owns the indices 0 to 2 but not 3, and an inherited `toString` does
    // not count as own.
    check({
        {"NaN", object_is, {num(std::nan("")), num(std::nan(""))}, "true"},
        {"zeros", object_is, {num(0), num(-0.0)}, "false"},
        {"bigints", object_is, {JsValue::bigint(BigInt::from_i64(1)), JsValue::bigint(BigInt::from_i64(1))}, "true"},
        {"number and bigint", object_is, {num(1), JsValue::bigint(BigInt::from_i64(1))}, "false"},
        {"objects", object_is, {object(), object()}, "false"},
        {"own key", object_has_own, {object({{"a", num(1)}}), str("a")}, "true"},
        {"an index", object_has_own, {array({num(7)}), num(0)}, "true"},
        {"the key undefined", object_has_own, {object({{"undefined", num(1)}})}, "true"},
        {"a string's length", object_has_own, {str("abc"), str("length")}, "true"},
        {"a string's index", object_has_own, {str("abc"), num(2)}, "true"},
        {"past a string's end", object_has_own, {str("abc"), num(3)}, "false"},
        {"a number", object_has_own, {num(1), str("toString")}, "false"},
        {"null", object_has_own, {JsValue::null(), str("a")},
         "Uncaught TypeError: Object.hasOwn called on null or undefined"},
        {"its symbol", object_has_own, {with_symbol, JsValue::symbol(first)}, "true"},
        {"another symbol", object_has_own, {with_symbol, JsValue::symbol(second)}, "false"},
        {"a function's own key", object_has_own, {native(natives::return_42, "f"), str("name")}, "true"},
    });
}

TEST_F(ObjectStatics, FromEntries) {
    JsValue pairs = array({array({str("a"), num(1)}), array({str("a"), num(2)}), str("bc")});
    // The failures come from different stages. A number fails when its iterator is asked for,
    // before any entry is seen, while an undefined entry fails when its key is read from index 0.
    // In the first row the key `a` occurs twice, so 1 is stored first and then overwritten by 2.
    check({
        {"a later entry replaces the value", object_from_entries, {pairs}, "{ a: 2, b: 'c' }"},
        {"a symbol key", object_from_entries, {array({array({JsValue::symbol(interp.new_symbol(std::nullopt))})})},
         "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        {"an undefined entry", object_from_entries, {array({JsValue::undefined()})},
         "Uncaught TypeError: Cannot read properties of undefined (reading '0')"},
        {"not iterable", object_from_entries, {num(1)}, "Uncaught TypeError: number is not iterable"},
    });
}

// Answers its first argument, logging nothing.
JsResult identity(Interpreter&, JsValue, std::span<const JsValue> args) {
    // Called without arguments it answers undefined, as a JavaScript function with a missing
    // parameter would, and does not index the empty span.
    return args.empty() ? JsValue::undefined() : args[0];
}
// Answers its second argument: the index.
JsResult second(Interpreter&, JsValue, std::span<const JsValue> args) { return args[1]; }

TEST_F(ObjectStatics, GroupBy) {
    // With this callback every item is its own key, so the expected groups can be read straight
    // off the input.
    JsValue id = native(identity);
    const std::string no_callback = "Uncaught TypeError: Object.groupBy callbackfn is not a function";
    // For 3, 1, 3 the group "3" is created first and later grows to two items, yet "1" is listed
    // first because index-like keys are in ascending order. Keys are converted to property keys,
    // so 1 and '1' meet in one group while the items keep their types. The row with null items and
    // a bad callback has two faults, and its text shows that the callback is tested first.
    check({
        {"index-like keys first", object_group_by, {array({num(3), num(1), num(3)}), id},
         "[Object: null prototype] { '1': [ 1 ], '3': [ 3, 3 ] }"},
        {"a string by code point", object_group_by, {str("aba"), id},
         "[Object: null prototype] { a: [ 'a', 'a' ], b: [ 'b' ] }"},
        {"the index", object_group_by, {array({str("a"), str("b")}), native(second)},
         "[Object: null prototype] { '0': [ 'a' ], '1': [ 'b' ] }"},
        {"1 and '1' share a group", object_group_by, {array({num(1), str("1")}), id},
         "[Object: null prototype] { '1': [ 1, '1' ] }"},
        {"__proto__ is an own key", object_group_by, {array({str("__proto__")}), id},
         "[Object: null prototype] { ['__proto__']: [ '__proto__' ] }"},
        {"nothing", object_group_by, {array({}), id}, "[Object: null prototype] {}"},
        {"no callback", object_group_by, {array({num(1)})}, no_callback},
        {"the callback is checked first", object_group_by, {JsValue::null(), num(5)}, no_callback},
        {"a throwing callback", object_group_by, {array({num(1)}), native(natives::throw_boom)}, "Uncaught boom"},
    });
    // Empties the log after the throwing callback, so nothing from the table is left for the
    // checks that follow.
    take_log();
    // The two levels of the result differ: the outer object has no prototype, so a group name
    // cannot collide with an inherited one, while each group is an ordinary array with the usual
    // array methods.
    JsValue grouped = value_of(object_group_by, {array({num(1)}), id});
    EXPECT_FALSE(interp.objects.record(grouped.as_object()).prototype.has_value());
    JsValue group = interp.objects.get_plain_value(grouped.as_object(), "1");
    EXPECT_EQ(interp.objects.record(group.as_object()).prototype, interp.intrinsics.array_prototype);

    // Distinct symbols are distinct groups.
    JsValue first = JsValue::symbol(interp.new_symbol(std::nullopt));
    JsValue second_symbol = JsValue::symbol(interp.new_symbol(std::nullopt));
    // Three items but two different symbols, so two groups are expected, holding two items and
    // one.
    JsValue by_symbol = value_of(object_group_by, {array({first, second_symbol, first}), id});
    EXPECT_EQ(run(object_get_own_property_symbols, {by_symbol}), "[ Symbol(), Symbol() ]");
    // The symbols print alike, so the listing above cannot show which items went where. Reading
    // the group by the first symbol must give exactly two items.
    JsResult firsts = interp.get_symbol(by_symbol, first.as_symbol());
    EXPECT_EQ(shown(firsts), "[ Symbol(), Symbol() ]");
    // Symbol keys are left out of `Object.keys`, so a grouping that has only such keys lists as
    // empty.
    EXPECT_EQ(run(object_keys, {by_symbol}), "[]");
}

TEST_F(ObjectStatics, OwnKeysOfTheConstructor) {
    JsValue constructor = JsValue::function(*interp.intrinsics.object_constructor);
    // The text fixes the names and their order. Adding, removing or moving a static changes this
    // listing, so the expected text must change along with it.
    EXPECT_EQ(run(object_get_own_property_names, {constructor}),
              "[ 'length', 'name', 'keys', 'values', 'entries', 'assign', 'getPrototypeOf', 'setPrototypeOf', "
              "'freeze', 'seal', "
              "'preventExtensions', 'isFrozen', 'isSealed', 'isExtensible', 'create', 'is', 'getOwnPropertyNames', "
              "'getOwnPropertySymbols', 'getOwnPropertyDescriptor', 'getOwnPropertyDescriptors', 'defineProperty', "
              "'defineProperties', 'fromEntries', 'hasOwn', 'groupBy', 'prototype' ]");
    EXPECT_EQ(own(constructor, "prototype"), "[Object: null prototype] {} c");
    // Follows the link in the other direction, from the prototype back to the constructor. Both
    // must be the same function, or `({}).constructor === Object` would be false in scripts.
    JsValue constructor_link = interp.objects.get_plain_value(*interp.intrinsics.object_prototype, "constructor");
    EXPECT_EQ(constructor_link.as_function(), constructor.as_function());
    // The letters mean writable and configurable. The missing e matters: `constructor` sits on the
    // prototype that plain objects inherit from, so if it were enumerable it would turn up in
    // their for-in loops.
    EXPECT_EQ(own(JsValue::object(*interp.intrinsics.object_prototype), "constructor"), "[Function: Object] w c");
}

// A typed array's elements stay writable and configurable: freezing or
// sealing one with elements fails (after making it non-extensible), and it
// is then neither frozen nor sealed. Without elements it behaves like any
// object.
TEST(ObjectScripts, TypedArrayIntegrity) {
    // The third case catches the failed freeze and then looks at what is left: new properties are
    // barred, yet writes to t[0] and t.x still take effect, giving 7 and 2. Three cases reach an
    // empty view in different ways: a length of 0, an offset of 4 into a buffer of 4 bytes, and a
    // buffer moved away by `transfer`. With no elements left, freezing and sealing succeed.
    const testing::ScriptCase cases[] = {
        {"Object.freeze(new Uint8Array(2))", "Uncaught TypeError: Cannot freeze array buffer views with elements"},
        {"Object.seal(new Float64Array([1]))", "Uncaught TypeError: Cannot seal array buffer views with elements"},
        {"const t = new Uint8Array(2); t.x = 1; try { Object.freeze(t) } catch (e) {}"
         "t[0] = 7; t.x = 2; [Object.isExtensible(t), Object.isFrozen(t), Object.isSealed(t), t[0], t.x].join()",
         "false,false,false,7,2"},
        {"const t = new Int8Array(1); Object.preventExtensions(t); [Object.isFrozen(t), Object.isSealed(t)].join()",
         "false,false"},
        {"const t = new Uint8Array(0); t.x = 1; Object.freeze(t) === t && [Object.isFrozen(t), Object.isSealed(t)].join()",
         "true,true"},
        {"const t = new Uint8Array(new ArrayBuffer(4), 4); Object.seal(t); [Object.isSealed(t), Object.isFrozen(t)].join()",
         "true,true"},
        {"const b = new ArrayBuffer(2); const t = new Uint8Array(b); b.transfer(); Object.freeze(t); Object.isFrozen(t)",
         "true"},
    };
    testing::check_script_cases(cases);
}

// A function is an object to every script: it is accepted wherever an
// object or null is accepted as a prototype, and reported back as itself.
TEST(ObjectScripts, FunctionsArePrototypes) {
    // Several cases read `call` from an object whose prototype is a function. It is found further
    // up, on Function.prototype, but `typeof` the object stays "object": inheriting from a
    // function makes nothing callable. In the compiled class case `Derived.make(21)` runs Base's
    // method with `this` set to Derived, whose constructor passes 21 * 2 on, so `get` answers 42.
    // `make` is the same function on both because it is inherited and not copied.
    const testing::ScriptCase cases[] = {
        {"function A(){} function B(){} Object.setPrototypeOf(B, A); Object.getPrototypeOf(B) === A", "true"},
        {"function A(){} var o = Object.create(A); [Object.getPrototypeOf(o) === A, typeof o.call].join()",
         "true,function"},
        {"function A(){} Reflect.setPrototypeOf({}, A)", "true"},
        {"function A(){} var o = { __proto__: A }; Object.getPrototypeOf(o) === A", "true"},
        {"function A(){} var o = {}; o.__proto__ = A; [o.__proto__ === A, A.isPrototypeOf(o)].join()", "true,true"},
        {"function A(){} var p = new Proxy({}, {}); Object.setPrototypeOf(p, A); Object.getPrototypeOf(p) === A",
         "true"},
        {"function A(){} A.prototype = function(){}; var a = new A(); [a instanceof A, typeof a, typeof a.call].join()",
         "true,object,function"},
        {"function A(){} function B(){} B.prototype = Object.create(A); var b = Object.create(B.prototype);"
         "[b instanceof B, A.isPrototypeOf(b)].join()",
         "true,true"},
        // The class output of TypeScript and Babel for ES5: statics are
        // inherited through the constructors' own prototype link.
        {"var __extends = function (d, b) { Object.setPrototypeOf(d, b);"
         " function __() { this.constructor = d; } d.prototype = b === null ? Object.create(b)"
         " : (__.prototype = b.prototype, new __()); };"
         "var Base = (function () { function Base(x) { this.x = x; } Base.make = function (x) { return new this(x); };"
         " Base.prototype.get = function () { return this.x; }; return Base; }());"
         "var Derived = (function (_super) { __extends(Derived, _super);"
         " function Derived(x) { return _super.call(this, x * 2) || this; } return Derived; }(Base));"
         "var d = Derived.make(21); [d.get(), d instanceof Derived, d instanceof Base, Derived.make === Base.make].join()",
         "42,true,true,true"},
        {"Object.setPrototypeOf({}, 5)", "Uncaught TypeError: Object prototype may only be an Object or null"},
    };
    testing::check_script_cases(cases);
}

// Whole-object work is priced per key or slot before it is done: one call
// over a million-element typed array (or string) stops at a small step
// limit instead of listing first, small objects keep their answers, and a
// loop of listings ends at the limit.
TEST(ObjectScripts, KeyListingsPayPerKey) {
    // The arrays and strings in these cases have 1 << 20, that is 1048576, entries. At one step or
    // more per entry the cost is over a hundred times this limit, so a case that finishes has
    // listed entries without paying for them.
    const auto small = step_limit(10000);
    // The larger limit is for names that are long rather than many. One name of 1048576 characters
    // is handled in a loop of 100 rounds, which must run out, while the same kind of loop body
    // with a name of 1000 characters has to finish.
    const auto budget = step_limit(100000);
    // The long name is reached in three ways: as an own key that for-in must remember while it
    // walks the prototype chain, as a key that the "ownKeys" trap answers, and as a key of the
    // proxy's target that the trap leaves out but the engine still has to check. The empty braces
    // in a row stand for no console output, and the last field sets the step limit.
    const ScriptCase cases[] = {
        // A long name is hashed whole wherever a listing hashes names.
        {"const p = {a: 1}; const o = Object.create(p); o['x'.repeat(1 << 20)] = 1;"
         "for (let i = 0; i < 100; i++) for (const k in o) {} 'done'",
         k_step_limit_text, {}, budget},
        {"const k = 'x'.repeat(1 << 20); const p = new Proxy({}, {ownKeys: () => [k]});"
         "for (let i = 0; i < 100; i++) Reflect.ownKeys(p); 'done'",
         k_step_limit_text, {}, budget},
        {"const t = {}; t['x'.repeat(1 << 20)] = 1; const p = new Proxy(t, {ownKeys: () => []});"
         "for (let i = 0; i < 100; i++) Reflect.ownKeys(p); 'done'",
         k_step_limit_text, {}, budget},
        {"const p = {a: 1}; const o = Object.create(p); o['x'.repeat(1000)] = 1; const r = [];"
         "for (const k in o) r.push(k.length); r.join()",
         "1000,1", {}, budget},
        {"Object.keys(new Uint8Array(1 << 20)).length", k_step_limit_text, {}, small},
        {"Object.values(new Uint8Array(1 << 20)).length", k_step_limit_text, {}, small},
        {"Object.entries(new Uint8Array(1 << 20)).length", k_step_limit_text, {}, small},
        {"Object.getOwnPropertyNames(new Uint8Array(1 << 20)).length", k_step_limit_text, {}, small},
        {"Object.getOwnPropertyDescriptors(new Uint8Array(1 << 20))", k_step_limit_text, {}, small},
        {"Reflect.ownKeys(new Uint8Array(1 << 20)).length", k_step_limit_text, {}, small},
        {"Reflect.ownKeys(new Proxy(new Uint8Array(1 << 20), {})).length", k_step_limit_text, {}, small},
        {"Object.assign({}, new Uint8Array(1 << 20))", k_step_limit_text, {}, small},
        {"Object.assign({}, new String('x'.repeat(1 << 20)))", k_step_limit_text, {}, small},
        {"({...new Uint8Array(1 << 20)})", k_step_limit_text, {}, small},
        {"const {...rest} = new Uint8Array(1 << 20); 0", k_step_limit_text, {}, small},
        {"for (const k in new Uint8Array(1 << 20)) break; 0", k_step_limit_text, {}, small},
        {"Object.isFrozen(Object.preventExtensions(new Uint8Array(1 << 20)))", k_step_limit_text, {}, small},
        {"Object.groupBy([1], () => 'x'.repeat(1 << 21))", k_step_limit_text, {}, small},
        {"({})['x'.repeat(1 << 21)]", k_step_limit_text, {}, small},
        // An extensible object is not frozen, whatever its size.
        {"Object.isFrozen(new Uint8Array(1 << 20))", "false", {}, small},
        {"Object.keys(new Uint8Array(3)).join() + ' ' + Reflect.ownKeys([5]).join()", "0,1,2 0,length", {}, small},
        {"Object.entries({a: 1, b: 2}).join(';') + ' ' + Object.values({a: 1, b: 2}).join()", "a,1;b,2 1,2", {}, small},
        {"Object.isFrozen(Object.freeze({a: 1})) + ' ' + Object.isSealed(Object.seal([1]))", "true true", {}, small},
        // A name hidden two links down, with nothing listed in between.
        {"const top = {a: 1, b: 2}; const mid = Object.create(top); Object.defineProperty(mid, 'a', {value: 0});"
         "const low = Object.create(mid); low.c = 3; const r = []; for (const k in low) r.push(k);"
         "for (const k in new Uint8Array(3)) r.push(k); r.join()",
         "c,b,0,1,2", {}, small},
        {"const o = {a: 1, b: 2}; for (;;) Object.keys(o)", k_step_limit_text, {}, small},
        {"const o = {a: 1, b: 2}; for (;;) ({...o})", k_step_limit_text, {}, small},
    };
    // In the case of the hidden name, low lists c. mid has an `a` that is not enumerable, so it
    // lists nothing but still hides the `a` of top, from which only b remains. The typed array
    // then adds 0, 1 and 2, which gives "c,b,0,1,2". Skipping a link because it lists nothing
    // would wrongly let `a` through.
    check_script_cases(cases);
}

// A string's own keys are its code points' indices then "length", as its
// wrapper's are; the listings, descriptor reads, own-key tests, for-in and
// object rest and spread all see them.
TEST(ObjectScripts, StringsHaveIndexKeys) {
    // The emoji in the second case is one code point written as four UTF-8 bytes, so the string
    // has three values and not more. The wrapper given s[5] shows the full order: its own indices,
    // the added index 5, then `length`, then x. Where a wrapper is a prototype, assigning to an
    // index it owns is dropped in sloppy code, throws in strict code and makes `Reflect.set`
    // answer false; in none of these does the heir gain a key.
    const ScriptCase cases[] = {
        {"Object.keys('abc')", "[ '0', '1', '2' ]"},
        {"Object.values('a\\u{1F600}b')", "[ 'a', '\xF0\x9F\x98\x80', 'b' ]"},
        {"Object.entries('ab')", "[ [ '0', 'a' ], [ '1', 'b' ] ]"},
        {"Object.getOwnPropertyNames('ab')", "[ '0', '1', 'length' ]"},
        {"Object.getOwnPropertySymbols('ab').length + Object.keys('').length", "0"},
        {"const s = new String('ab'); s.x = 1; s[5] = 2; Object.getOwnPropertyNames(s).join()", "0,1,5,length,x"},
        {"const s = new String('ab'); s.x = 1; Object.keys(s).join() + ' ' + Reflect.ownKeys(s).join()",
         "0,1,x 0,1,length,x"},
        {"JSON.stringify(Object.getOwnPropertyDescriptor('abc', '1'))",
         "{\"value\":\"b\",\"writable\":false,\"enumerable\":true,\"configurable\":false}"},
        {"JSON.stringify(Object.getOwnPropertyDescriptor(new String('ab'), 'length'))",
         "{\"value\":2,\"writable\":false,\"enumerable\":false,\"configurable\":false}"},
        {"Object.getOwnPropertyDescriptor('ab', '2')", "undefined"},
        {"Object.keys(Object.getOwnPropertyDescriptors('ab')).join()", "0,1,length"},
        {"['ab'.hasOwnProperty('1'), 'ab'.hasOwnProperty('2'), 'ab'.hasOwnProperty('length'), "
         "Object.prototype.propertyIsEnumerable.call('ab', 0), Object.prototype.propertyIsEnumerable.call('ab', 'length')]",
         "[ true, false, true, true, false ]"},
        {"[Object.hasOwn('abc', 'length'), Object.hasOwn('abc', 1), Object.hasOwn(new String('x'), '0'), "
         "Object.hasOwn('abc', 'slice')]",
         "[ true, true, true, false ]"},
        {"const s = new String('ab'); s.x = 1; const r = []; for (const k in s) r.push(k); r.join()", "0,1,x"},
        {"const r = []; for (const k in 'abc') r.push(k); r.join()", "0,1,2"},
        // An object inheriting from a wrapper reads its code points and
        // length through the chain, and may not shadow them by assignment.
        {"const o = Object.create(new String('ab')); const r = []; for (const k in o) r.push(k); "
         "[r.join(), o[1], o.length, o[2], 1 in o, o.hasOwnProperty(1)]",
         "[ '0,1', 'b', 2, undefined, true, false ]"},
        {"const o = Object.create(new String('ab')); o[0] = 'z'; [o[0], Reflect.set(o, 1, 'z'), Object.keys(o).length]",
         "[ 'a', false, 0 ]"},
        {"'use strict'; Object.create(new String('ab'))[0] = 'z'",
         "Uncaught TypeError: Cannot assign to read-only property '0'"},
        {"let rest; ({...rest} = 'ab'); JSON.stringify(rest)", "{\"0\":\"a\",\"1\":\"b\"}"},
        {"const {0: first, ...others} = 'xyz'; first + JSON.stringify(others)", "x{\"1\":\"y\",\"2\":\"z\"}"},
        {"const {...rest} = new String('ab'); JSON.stringify(rest)", "{\"0\":\"a\",\"1\":\"b\"}"},
        {"JSON.stringify({...'hi'}) + JSON.stringify({...new String('hi')}) + JSON.stringify(Object.assign({}, 'hi'))",
         "{\"0\":\"h\",\"1\":\"i\"}{\"0\":\"h\",\"1\":\"i\"}{\"0\":\"h\",\"1\":\"i\"}"},
        // The indices and "length" are fixed: a proxy may not hide them.
        {"Object.keys(new Proxy(new String('ab'), {ownKeys: () => []}))",
         "Uncaught TypeError: 'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible target, an own "
         "key) was omitted"},
        {"const s = Object.freeze(new String('ab')); Object.isFrozen(s) + ' ' + Object.getOwnPropertyNames(s).join()",
         "true 0,1,length"},
        // Listing a long string's keys is paid per key before it is made.
        {"Object.keys('x'.repeat(1 << 20)).length", k_step_limit_text, {}, step_limit(10000)},
        {"Object.getOwnPropertyNames(new String('x'.repeat(1 << 20))).length", k_step_limit_text, {},
         step_limit(10000)},
        {"const {...rest} = 'x'.repeat(1 << 20); 0", k_step_limit_text, {}, step_limit(10000)},
    };
    // The last cases use strings of 1048576 characters against a limit of 10000 steps. They take
    // the same path as the short strings above, so the price has to be charged whether the string
    // is a primitive or a wrapper.
    check_script_cases(cases);
}

// The constructor and its statics as scripts reach them.
TEST(ObjectScripts, Statics) {
    // Some cases turn on the order of steps. `Object.defineProperty(1, ...)` must reject the
    // target before it converts the key, or the thrown 9 would surface. `super(5)` in a class that
    // extends Object ignores its argument, because the class and not Object is being constructed,
    // so the result is an A and no Number wrapper. Where `hasOwn` gets an object as key, the list
    // after the expected text holds the console output: the trap sees the converted "k", once.
    const testing::ScriptCase cases[] = {
        {"Object.getPrototypeOf(new Object()) === Object.prototype && Object.getPrototypeOf(Object(null)) === "
         "Object.prototype",
         "true"},
        {"const o = {}; Object(o) === o && new Object(o) === o", "true"},
        {"Object.prototype.toString.call(new Object(1)) + ' ' + Object.prototype.toString.call(Object('ab'))",
         "[object Number] [object String]"},
        {"class A extends Object { constructor() { super(5); } } Object.getPrototypeOf(new A()) === A.prototype",
         "true"},
        {"Object.name + ' ' + Object.length + ' ' + Object.keys.length + ' ' + Object.defineProperty.length",
         "Object 1 1 3"},
        {"const o = {b: 1}; o[2] = 1; o.a = 1; o[1] = 1; Object.keys(o).join()", "1,2,b,a"},
        {"Object.getOwnPropertyNames([5]).join()", "0,length"},
        {"const a = [5]; a.x = 1; Object.getOwnPropertyNames(a).join()", "0,x,length"},
        {"Object.keys(undefined)", "Uncaught TypeError: Object.keys called on null or undefined"},
        {"Object.defineProperty(1, {toString() { throw 9; }}, {})",
         "Uncaught TypeError: Object.defineProperty called on non-object"},
        {"Object.create(5)", "Uncaught TypeError: Object.create proto must be an object or null"},
        {"Object.create({}, {a: 1})", "Uncaught TypeError: Property description must be an object"},
        {"const s = Symbol(); const o = Object.freeze({[s]: 1}); Object.defineProperty(o, s, {value: 2})",
         "Uncaught TypeError: Cannot redefine property: (symbol)"},
        {"Object.keys(Object.getOwnPropertyDescriptors([1, 2])).join()", "0,1,length"},
        {"Reflect.ownKeys(Object.defineProperties({}, {[Symbol()]: {value: 1}, a: {value: 2}})).join()", "a"},
        {"class A {} class B extends A {} (Object.getPrototypeOf(B) === A) + ' ' + (Reflect.getPrototypeOf(B) === A)",
         "true true"},
        {"const a = {}, b = {}; Object.setPrototypeOf(a, b); Object.setPrototypeOf(b, a)",
         "Uncaught TypeError: Cyclic __proto__ value not allowed"},
        {"Object.setPrototypeOf({}, 5)", "Uncaught TypeError: Object prototype may only be an Object or null"},
        {"Object.isFrozen(5) + ' ' + Object.isExtensible(5)", "true false"},
        {"const g = Object.groupBy([3, 1, 3], x => x); Object.keys(g).join() + ' ' + Object.getPrototypeOf(g)",
         "1,3 null"},
        {"Object.groupBy([1])", "Uncaught TypeError: Object.groupBy callbackfn is not a function"},
        {"Object.fromEntries([['a', 1], ['a', 2]]).a", "2"},
        // Mended: functions list and copy their own enumerable keys.
        {"function f() {} f.x = 1; Object.keys(f).join() + ' ' + Object.entries(f)[0].join() + ' ' + "
         "Object.assign({}, f).x + ' ' + ({...f}).x",
         "x x,1 1 1"},
        {"Object.assign({}, 'ab')[1] + ({...new String('cd')})[1]", "bd"},
        {"function f() {} Object.setPrototypeOf(f, {y: 2}); f.y", "2"},
        {"Object.preventExtensions(new Proxy({}, {preventExtensions: () => false}))",
         "Uncaught TypeError: Object.preventExtensions on proxy was rejected by the trap"},
        {"const s1 = Symbol(), s2 = Symbol(); const o = {[s1]: 1}; Object.hasOwn(o, s1) + ' ' + Object.hasOwn(o, s2)",
         "true false"},
        // Object.hasOwn asks a proxy, as hasOwnProperty does, and converts
        // its key with ToPropertyKey.
        {"const p = new Proxy({x: 1}, {}); Object.hasOwn(p, 'x') + ' ' + Object.prototype.hasOwnProperty.call(p, 'x')",
         "true true"},
        {"const p = new Proxy({}, {getOwnPropertyDescriptor(t, k) { console.log(k); return undefined; }}); "
         "Object.hasOwn(p, {toString() { return 'k'; }})",
         "false", {"k"}},
        {"const s1 = Symbol(), s2 = Symbol(); const g = Object.groupBy([s1, s2, s1], x => x); "
         "g[s1].length + ' ' + g[s2].length",
         "2 1"},
        {"Object.setPrototypeOf(Object.preventExtensions({}), {})",
         "Uncaught TypeError: Object.setPrototypeOf: object is not extensible"},
        {"const logged = []; const p = new Proxy({a: 1}, {defineProperty(t, k, d) { logged.push(k); return "
         "Reflect.defineProperty(t, k, d); }}); Object.defineProperties(p, {b: {value: 2}}); logged.join()",
         "b"},
        {"const p = new Proxy({}, {ownKeys: () => ['k'], getOwnPropertyDescriptor: () => ({value: 1, configurable: "
         "true})}); Object.getOwnPropertyDescriptors(p).k.value",
         "1"},
    };
    // The cases run as whole scripts, so they also cover what the direct calls above cannot reach:
    // `new`, subclassing, and traps written in JavaScript.
    testing::check_script_cases(cases);
}

// A descriptor map that is a proxy is read through its traps: "ownKeys",
// then per key "getOwnPropertyDescriptor" and, for an enumerable property,
// "get", whatever the object being defined on.
TEST(ObjectScripts, DescriptorMapsThatAreProxiesAnswerThroughTheirTraps) {
    // In the first case the log shows the reads key by key: descriptor, then value, before the
    // next key. `hidden` is made non-enumerable by the trap, so it is never fetched with "get" and
    // never defined. In the second, x takes the "x!" answered by "get", not the 0 in the
    // descriptor trap's answer, which serves only to show whether the key is enumerable. Its
    // expected text starts with a space because `join` writes the null prototype as an empty
    // string.
    const testing::ScriptCase cases[] = {
        {"var log = []; var map = new Proxy({ a: { value: 1, enumerable: true }, b: { get() { return 2 } },"
         " hidden: { value: 3 } }, { ownKeys(t) { log.push('ownKeys'); return Reflect.ownKeys(t) },"
         " getOwnPropertyDescriptor(t, k) { log.push('gopd ' + k); var d = Reflect.getOwnPropertyDescriptor(t, k);"
         " if (k === 'hidden') d.enumerable = false; return d },"
         " get(t, k) { log.push('get ' + k); return Reflect.get(t, k) } });"
         " var o = Object.defineProperties({}, map);"
         " [JSON.stringify(Object.getOwnPropertyNames(o)), o.a, o.b, log.join()].join(' | ')",
         "[\"a\",\"b\"] | 1 | 2 | ownKeys,gopd a,get a,gopd b,get b,gopd hidden"},
        {"var map = new Proxy({}, { ownKeys: () => ['x', 'y'],"
         " getOwnPropertyDescriptor: (t, k) => ({ value: 0, enumerable: k === 'x', configurable: true }),"
         " get: (t, k) => ({ value: k + '!', writable: true }) }); var o = Object.create(null, map);"
         " [Object.getPrototypeOf(o), JSON.stringify(Object.getOwnPropertyDescriptor(o, 'x')), 'y' in o].join(' ')",
         " {\"value\":\"x!\",\"writable\":true,\"enumerable\":false,\"configurable\":false} false"},
        {"Object.create(null, new Proxy({ a: 5 }, {}))", "Uncaught TypeError: Property description must be an object"},
        {"Object.defineProperties({}, new Proxy({}, { ownKeys() { throw new RangeError('keys') } }))",
         "Uncaught RangeError: keys"},
        {"var target = new Proxy({}, { defineProperty(t, k, d) { return Reflect.defineProperty(t, k, d) } });"
         " Object.defineProperties(target, new Proxy({ z: { value: 9, enumerable: true } }, {})).z",
         "9"},
    };
    // In the last case both the map and the object being defined on are proxies. Reading z as 9
    // from the returned value shows that the description came through one and the definition went
    // through the other to its target.
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
