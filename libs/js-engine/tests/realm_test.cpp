// The realm set-up: intrinsic slots, well-known symbols, global bindings,
// the global object and the shapes of the builtins the set-up makes itself.

#include "realm/realm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "builtins/function.hpp"
#include "engine_test_driver.hpp"
#include "interpreter/realm_support.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// The 58 global bindings in their declaration order.
const std::vector<std::string> k_binding_order = {
    "Math",          "Object",        "Reflect",           "Proxy",          "Symbol",
    "console",       "queueMicrotask", "JSON",             "Error",          "TypeError",
    "RangeError",    "ReferenceError", "SyntaxError",      "URIError",       "EvalError",
    "AggregateError", "SuppressedError", "eval",           "Function",       "Number",
    "BigInt",        "parseInt",      "parseFloat",        "isNaN",          "isFinite",
    "encodeURI",     "encodeURIComponent", "decodeURI",    "decodeURIComponent", "Array",
    "String",        "Boolean",       "Iterator",          "Set",            "Map",
    "WeakMap",       "WeakSet",       "Date",              "Temporal",       "ArrayBuffer",
    "Int8Array",     "Uint8Array",    "Uint8ClampedArray", "Int16Array",     "Uint16Array",
    "Int32Array",    "Uint32Array",   "Float16Array",      "Float32Array",   "Float64Array",
    "BigInt64Array", "BigUint64Array", "DataView",         "Promise",        "RegExp",
    "DisposableStack", "AsyncDisposableStack", "globalThis",
};

// The bindings the set-up declares through its own families.
const std::vector<std::string> k_realm_bindings = {
    "Math",      "Reflect",        "Symbol",       "console",         "queueMicrotask", "JSON",
    "Error",     "TypeError",      "RangeError",   "ReferenceError",  "SyntaxError",    "URIError",
    "EvalError", "SuppressedError", "eval",        "Function",        "globalThis",
};

// Fixture holding one fully set-up interpreter. GoogleTest constructs a new fixture object for
// each test, so changes a test makes to its realm do not reach another. The helpers read bindings,
// own keys and property attributes straight from the engine's records, without running a script.
class Realm : public ::testing::Test {
protected:
    Realm() : interp(RealmSetup::Full) {}

    // Looks the name up in the global environment, not on the global object, so the two can be
    // compared with each other. An unknown name records a failure under that name.
    JsValue binding(std::string_view name) {
        BindingResult found = interp.envs.get(interp.global_env, name);
        EXPECT_EQ(found.kind, BindingResult::Kind::Found) << name;
        return found.value;
    }
    // Functions are a separate kind of value whose properties live on a companion object. This
    // returns the id that property lookups need for either kind; the value must be an object or a
    // function, as other values have no such id.
    ObjId object_of(const JsValue& value) {
        return value.is_object() ? value.as_object() : *interp.function_object(value.as_function());
    }
    // Lists the own string keys in the order the store gives them, enumerable or not. Symbol keys
    // are not included, so tags have to be checked separately.
    std::vector<std::string> own_keys(ObjId object) {
        std::vector<std::string> keys;
        for (const JsString& key : interp.objects.own_string_keys(object)) keys.push_back(key.str());
        return keys;
    }
    // "w-c" and the like, or "get"/"get+set" for accessors.
    std::string attributes(ObjId object, std::string_view key) {
        // The text has three places. The first is w for a writable data property or s for an
        // accessor with a setter, the second e for enumerable, the third c for configurable, and a
        // dash marks a flag that is off. A usual builtin method reads "w-c" and an accessor pair
        // "s-c". A getter alone and a read-only data property both start with a dash, so this text
        // does not tell them apart.
        std::optional<Property> property = interp.objects.get_own_property(object, key);
        if (!property) return "absent";
        std::string text;
        if (const Property::Data* data = property->data_if()) {
            text += data->writable ? 'w' : '-';
        } else {
            text += property->accessor_if()->set ? "s" : "-";
        }
        text += property->enumerable() ? 'e' : '-';
        text += property->configurable() ? 'c' : '-';
        return text;
    }
    // Reads the constructor flag from the function's record. get_if gives null for a function that
    // is not a builtin, which then counts as not constructible. The value must be a function,
    // since its id is used as the index.
    bool can_construct(const JsValue& function) {
        const auto* builtin = std::get_if<FunctionRecord::Builtin>(&interp.functions[function.as_function()].payload);
        return builtin && builtin->can_construct;
    }
    // Calls a function from C++ with an explicit this value. A thrown error comes back inside the
    // JsResult, so tests can turn it into text.
    JsResult call(const JsValue& function, JsValue this_value, std::vector<JsValue> args = {}) {
        return interp.call_function(function.as_function(), std::move(this_value), std::move(args));
    }
    // Fetches a member of a global and calls it with that global as this, as the script expression
    // Symbol.for('k') would.
    JsResult method(std::string_view global, std::string_view key, std::vector<JsValue> args = {}) {
        JsValue owner = binding(global);
        JsResult fn = interp.get_v(owner, key);
        EXPECT_TRUE(fn && fn->is_function()) << global << "." << key;
        return call(*fn, owner, std::move(args));
    }

    Interpreter interp;
};

TEST_F(Realm, WellKnownSymbolsComeFirst) {
    // The loop below indexes the symbol table by these positions, so the test stops here if the
    // table is too short.
    ASSERT_GE(interp.symbols.size(), k_well_known_symbol_descriptions.size());
    for (std::size_t i = 0; i < k_well_known_symbol_descriptions.size(); ++i) {
        // The ids of the well-known symbols equal their positions in the description table. That
        // holds only while the set-up creates them before it creates another symbol.
        EXPECT_EQ(interp.well_known_symbols[i], i);
        ASSERT_TRUE(interp.symbols[i]);
        EXPECT_EQ(interp.symbols[i]->view(), k_well_known_symbol_descriptions[i]);
    }
    // Equality rules out extra symbols: the set-up must not create one beyond the well-known ones.
    EXPECT_EQ(interp.symbols.size(), k_well_known_symbol_descriptions.size());
}

TEST_F(Realm, BindingsFollowTheFixedOrder) {
    const std::vector<std::string> names = interp.envs.binding_names(interp.global_env);
    // Whatever families are registered, the bindings keep their order.
    std::vector<std::string> expected;
    // Keeps only the names that are bound, in the fixed order. Comparing the result with the
    // actual list catches a wrong order, a duplicate or a name that the fixed list does not know,
    // yet tolerates families that are not registered.
    for (const std::string& name : k_binding_order)
        if (std::find(names.begin(), names.end(), name) != names.end()) expected.push_back(name);
    EXPECT_EQ(names, expected);
    // The filtered comparison above would accept an absent name, so the bindings that the set-up
    // declares by itself are required separately.
    for (const std::string& name : k_realm_bindings)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
        // Each binding must be mutable, which lets a script assign to a global such as Math, and
        // already initialized, since reading an uninitialized binding would throw.
        const Binding& bound = interp.envs.records[interp.global_env].slots[slot];
        EXPECT_TRUE(bound.is_mutable && bound.initialized) << names[slot];
    }
}

TEST_F(Realm, GlobalObjectMirrorsTheBindings) {
    const ObjId global = interp.global_object;
    // These four come first on the global object, although globalThis is declared last among the
    // bindings. It is therefore skipped in the loop, so that it is expected once.
    std::vector<std::string> expected = {"globalThis", "undefined", "NaN", "Infinity"};
    for (const std::string& name : interp.envs.binding_names(interp.global_env))
        if (name != "globalThis") expected.push_back(name);
    EXPECT_EQ(own_keys(global), expected);
    // No global property is enumerable. That is why Object.keys(globalThis) is empty and
    // globalThis displays as {}.
    EXPECT_TRUE(interp.objects.own_enumerable_string_keys(global).empty());
    EXPECT_EQ(attributes(global, "globalThis"), "w-c");
    EXPECT_EQ(attributes(global, "Math"), "w-c");
    // The three constants cannot be written, listed or reconfigured, unlike the other globals,
    // which are "w-c".
    for (std::string_view constant : {"undefined", "NaN", "Infinity"}) EXPECT_EQ(attributes(global, constant), "---");
    // NaN equals nothing, itself included, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(interp.objects.get_own_value(global, "NaN")->as_number()));
    EXPECT_EQ(interp.objects.get_own_value(global, "Infinity")->as_number(), INFINITY);
    // Property and binding must hold the same value, by identity for objects and functions. Strict
    // equality suffices, as NaN is a property of the global object but not among the bindings.
    for (const std::string& name : interp.envs.binding_names(interp.global_env))
        EXPECT_TRUE(JsValue::strict_equals(*interp.objects.get_own_value(global, name), binding(name))) << name;
    EXPECT_TRUE(JsValue::strict_equals(binding("globalThis"), JsValue::object(global)));
    // At the top level, this resolves to the global object as well.
    EXPECT_TRUE(JsValue::strict_equals(*interp.envs.resolve_this(interp.global_env), JsValue::object(global)));
}

TEST_F(Realm, ObjectSlotsAreFilled) {
    const Intrinsics& in = interp.intrinsics;
    // The slots are optional ids, and engine code that dereferences one needs it filled. The list
    // is copied out so one loop can check them; on a failure the printed number is the position in
    // this list, counted from 0.
    const Intrinsics::ObjectSlot slots[] = {
        in.array_prototype,          in.string_prototype,      in.number_prototype,
        in.boolean_prototype,        in.regexp_prototype,      in.regexp_string_iterator_prototype,
        in.weak_map_prototype,       in.weak_set_prototype,    in.date_prototype,
        in.bigint_prototype,         in.array_buffer_prototype, in.typed_array_prototype,
        in.data_view_prototype,      in.object_prototype,      in.function_prototype,
        in.symbol_prototype,         in.map_prototype,         in.set_prototype,
        in.iterator_prototype,       in.array_iterator_prototype, in.map_iterator_prototype,
        in.set_iterator_prototype,   in.string_iterator_prototype, in.iterator_helper_prototype,
        in.wrap_for_valid_iterator_prototype, in.disposable_stack_prototype, in.async_disposable_stack_prototype,
        in.generator_prototype,      in.async_generator_prototype, in.generator_function_prototype,
        in.async_function_prototype, in.async_generator_function_prototype, in.async_iterator_prototype,
        in.promise_prototype,
    };
    for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_TRUE(slots[i].has_value()) << "slot " << i;
    // The Temporal and error prototypes are kept in arrays, so looping over them also covers kinds
    // that are added later.
    for (const auto& slot : in.temporal_prototypes) EXPECT_TRUE(slot.has_value());
    for (const auto& slot : in.error_prototypes) EXPECT_TRUE(slot.has_value());
    // Construction runs the natives of these two; their slots stay empty.
    EXPECT_FALSE(in.error_constructors[static_cast<std::size_t>(ErrorKind::AggregateError)]);
    EXPECT_FALSE(in.error_constructors[static_cast<std::size_t>(ErrorKind::SuppressedError)]);
    EXPECT_TRUE(in.symbol_constructor);
}

TEST_F(Realm, PrototypeChains) {
    const Intrinsics& in = interp.intrinsics;
    // Returns the prototype recorded for an object. It dereferences the optional id, so the slot
    // has to be filled, and std::nullopt as the result means that the object has a null prototype.
    auto proto = [&](std::optional<ObjId> id) { return interp.objects.record(*id).prototype; };
    // The root of the chains: Object.prototype has no prototype, which is what ends an ordinary
    // property lookup.
    EXPECT_EQ(proto(in.object_prototype), std::nullopt);
    EXPECT_EQ(proto(in.function_prototype), in.object_prototype);
    EXPECT_EQ(proto(interp.global_object), in.object_prototype);
    EXPECT_EQ(proto(in.iterator_helper_prototype), in.iterator_prototype);
    EXPECT_EQ(proto(in.generator_prototype), in.iterator_prototype);
    EXPECT_EQ(proto(in.async_generator_prototype), in.async_iterator_prototype);
    EXPECT_EQ(proto(in.async_iterator_prototype), in.object_prototype);
    EXPECT_EQ(proto(in.regexp_string_iterator_prototype), in.iterator_prototype);
    EXPECT_EQ(proto(in.generator_function_prototype), in.function_prototype);
    // console has a null prototype, so it inherits nothing from Object.prototype and displays as
    // [Object: null prototype] {}.
    EXPECT_EQ(proto(object_of(binding("console"))), std::nullopt);
    // Only %Number.prototype% is a wrapper; the others hold no value.
    const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(*in.number_prototype);
    ASSERT_NE(wrapper, nullptr);
    // same_value tells +0 from -0, which strict equality does not, so a wrapper holding -0 would
    // fail here.
    EXPECT_TRUE(JsValue::same_value(wrapper->value, JsValue::number(0)));
    // Array.prototype has no element storage and, below, String.prototype has no kind record: both
    // are plain objects in this engine, and code that expects a real array or a String wrapper
    // must not assume one here.
    EXPECT_FALSE(interp.objects.record(*in.array_prototype).has_elements());
    EXPECT_EQ(interp.objects.record(*in.string_prototype).kind, nullptr);
}

TEST_F(Realm, FunctionPrototypeMembers) {
    const ObjId prototype = *interp.intrinsics.function_prototype;
    // The order is part of the check, as own keys are listed in creation order. constructor comes
    // last because it is added after the prototype's own members.
    EXPECT_EQ(own_keys(prototype),
              (std::vector<std::string>{"call", "apply", "bind", "toString", "caller", "arguments", "constructor"}));
    EXPECT_EQ(attributes(prototype, "call"), "w-c");
    EXPECT_EQ(attributes(prototype, "caller"), "s-c");
    EXPECT_EQ(attributes(prototype, "constructor"), "w-c");
    // One %ThrowTypeError% serves as getter and setter of both accessors.
    const Property caller = *interp.objects.get_own_property(prototype, "caller");
    const Property arguments = *interp.objects.get_own_property(prototype, "arguments");
    // The getter of caller is the reference value. The loop compares all four accessor functions
    // with it, so creating a separate function for one of them would fail.
    const JsValue poison = *caller.accessor_if()->get;
    for (const Property* accessor : {&caller, &arguments}) {
        EXPECT_TRUE(JsValue::strict_equals(*accessor->accessor_if()->get, poison));
        EXPECT_TRUE(JsValue::strict_equals(*accessor->accessor_if()->set, poison));
    }
    EXPECT_EQ(interp.objects.get_own_value(object_of(poison), "name")->as_string().view(), "");
    // Calling the shared function is enough to throw; even an undefined this gets the same
    // message, so the error does not depend on the receiver.
    EXPECT_EQ(testing::error_text(call(poison, JsValue::undefined())),
              "Uncaught TypeError: 'caller' and 'arguments' may not be accessed on a function");
}

TEST_F(Realm, FunctionsOfTheCoreFamiliesAreNamed) {
    struct Row {
        const char* path;
        JsValue function;
        const char* name;
        double length;
        bool constructor;
    };
    const JsValue console = binding("console");
    const JsValue symbol_prototype = JsValue::object(*interp.intrinsics.symbol_prototype);
    // Each row gives a path for failure messages, the function, and its expected name, length and
    // constructor flag. Symbol is flagged as a constructor even though `new Symbol()` throws in
    // JavaScript, because a class may name it in an extends clause.
    const Row rows[] = {
        {"eval", binding("eval"), "eval", 1, false},
        {"Function", binding("Function"), "Function", 1, true},
        {"queueMicrotask", binding("queueMicrotask"), "queueMicrotask", 1, false},
        {"console.log", *interp.get_v(console, "log"), "log", 0, false},
        {"console.debug", *interp.get_v(console, "debug"), "debug", 0, false},
        {"Symbol.prototype.toString", *interp.get_v(symbol_prototype, "toString"), "toString", 0, false},
        {"Symbol", binding("Symbol"), "Symbol", 0, true},
        {"Error", binding("Error"), "Error", 1, true},
        {"SuppressedError", binding("SuppressedError"), "SuppressedError", 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Stops the test before object_of() and can_construct() treat the value as a function,
        // which both rely on.
        ASSERT_TRUE(row.function.is_function());
        const ObjId object = object_of(row.function);
        EXPECT_EQ(interp.objects.get_own_value(object, "name")->as_string().view(), row.name);
        EXPECT_EQ(interp.objects.get_own_value(object, "length")->as_number(), row.length);
        // name and length are read-only but configurable, so a plain assignment leaves them alone
        // while Object.defineProperty can replace them.
        EXPECT_EQ(attributes(object, "name"), "--c");
        EXPECT_EQ(attributes(object, "length"), "--c");
        EXPECT_EQ(can_construct(row.function), row.constructor);
        EXPECT_EQ(interp.objects.record(object).prototype, interp.intrinsics.function_prototype);
    }
    // The five console methods are distinct functions running one native.
    std::vector<std::string> methods = own_keys(object_of(console));
    // The methods are compared as an ordered list, because scripts that enumerate console see them
    // in this order.
    EXPECT_EQ(methods, (std::vector<std::string>{"log", "info", "warn", "error", "debug"}));
    // The methods share their behaviour but not their identity; sharing one function object would
    // also give them one common name.
    EXPECT_FALSE(JsValue::strict_equals(*interp.get_v(console, "log"), *interp.get_v(console, "info")));
    // Function's "prototype" (--c) follows its "length" and "name".
    EXPECT_EQ(own_keys(object_of(binding("Function"))), (std::vector<std::string>{"length", "name", "prototype"}));
    EXPECT_EQ(attributes(object_of(binding("Function")), "prototype"), "--c");
}

TEST_F(Realm, FunctionFamilyConstructors) {
    const Intrinsics& in = interp.intrinsics;
    struct Row {
        std::optional<ObjId> prototype;
        const char* name;
        std::optional<ObjId> instances;
    };
    // These constructors are not global bindings, so the test reaches each one through the
    // constructor property of its prototype. The third column is the prototype of the generator
    // objects; async functions create no such objects, so their row has none.
    const Row rows[] = {
        {in.generator_function_prototype, "GeneratorFunction", in.generator_prototype},
        {in.async_generator_function_prototype, "AsyncGeneratorFunction", in.async_generator_prototype},
        {in.async_function_prototype, "AsyncFunction", std::nullopt},
    };
    const ObjId function_object = object_of(binding("Function"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ObjId prototype = *row.prototype;
        EXPECT_EQ(attributes(prototype, "constructor"), "--c");
        const JsValue constructor = *interp.objects.get_own_value(prototype, "constructor");
        const ObjId object = object_of(constructor);
        EXPECT_EQ(interp.objects.get_own_value(object, "name")->as_string().view(), row.name);
        EXPECT_EQ(interp.objects.get_own_value(object, "length")->as_number(), 1);
        EXPECT_EQ(attributes(object, "prototype"), "---");
        // Checks the link back: prototype.constructor leads to the constructor, and its prototype
        // property must lead to the same object again.
        EXPECT_EQ(interp.objects.get_own_value(object, "prototype")->as_object(), prototype);
        // The constructors inherit from Function itself, not from Function.prototype as ordinary
        // builtins do. This makes GeneratorFunction act as a subclass of Function.
        EXPECT_EQ(interp.objects.record(object).prototype, function_object);
        EXPECT_TRUE(can_construct(constructor));
        std::optional<Property> tag =
            interp.objects.get_own_symbol_property(prototype, interp.symbol(WellKnownSymbol::ToStringTag));
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->data_if()->value.as_string().view(), row.name);
        // With an instances column, the prototype must carry its own prototype property pointing
        // there, as "--c". Without one, the property has to be absent altogether, not merely
        // undefined.
        if (row.instances) {
            EXPECT_EQ(attributes(prototype, "prototype"), "--c");
            EXPECT_EQ(interp.objects.get_own_value(prototype, "prototype")->as_object(), *row.instances);
        } else {
            EXPECT_EQ(attributes(prototype, "prototype"), "absent");
        }
        // Building a function from source text is refused. The call still reaches the native,
        // which throws a TypeError with the shared refusal text, so the constructor exists and can
        // be inspected but creates no code.
        EXPECT_EQ(testing::error_text(call(constructor, JsValue::undefined(), {JsValue::string("")})),
                  "Uncaught TypeError: " + std::string(k_dynamic_code_refusal));
    }
}

TEST_F(Realm, LateTagsAndTheirOrder) {
    const Intrinsics& in = interp.intrinsics;
    const SymbolId tag = interp.symbol(WellKnownSymbol::ToStringTag);
    // Pairs each object with its expected tag text. The ids are optional because most come from
    // intrinsic slots, while those of Math and JSON come from their bindings and convert to the
    // same type.
    const std::pair<std::optional<ObjId>, const char*> rows[] = {
        {in.map_prototype, "Map"},           {in.set_prototype, "Set"},
        {in.weak_map_prototype, "WeakMap"},  {in.weak_set_prototype, "WeakSet"},
        {in.promise_prototype, "Promise"},   {in.symbol_prototype, "Symbol"},
        {in.generator_prototype, "Generator"}, {in.async_generator_prototype, "AsyncGenerator"},
        {object_of(binding("Math")), "Math"}, {object_of(binding("JSON")), "JSON"},
    };
    for (const auto& [object, text] : rows) {
        SCOPED_TRACE(text);
        std::optional<Property> property = interp.objects.get_own_symbol_property(*object, tag);
        ASSERT_TRUE(property);
        // Object.prototype.toString builds its answer from this tag, so "Math" here is what makes
        // a script see [object Math].
        EXPECT_EQ(property->data_if()->value.as_string().view(), text);
        EXPECT_FALSE(property->data_if()->writable || property->enumerable());
        EXPECT_TRUE(property->configurable());
    }
    // Symbol.prototype's tag comes last, after its own members.
    const ObjId symbol_prototype = *in.symbol_prototype;
    // Own string keys leave symbols out, so this pins the order of the four named members only:
    // constructor follows the methods and the accessor.
    EXPECT_EQ(own_keys(symbol_prototype),
              (std::vector<std::string>{"toString", "valueOf", "description", "constructor"}));
}

TEST_F(Realm, EveryRunHasItsOwnRealm) {
    // A second interpreter set up in the same process while the first one is alive; state shared
    // between them would show up in the checks below.
    Interpreter other(RealmSetup::Full);
    // Equal counts of objects and functions show that the set-up does the same work each time and
    // is not affected by an interpreter that already exists.
    EXPECT_EQ(other.objects.size(), interp.objects.size());
    EXPECT_EQ(other.functions.size(), interp.functions.size());
    // Symbol.for('k') adds one entry to the registry of the interpreter it runs in. The other
    // registry must stay empty, so the sizes become 1 and 0.
    ASSERT_TRUE(method("Symbol", "for", {JsValue::string("k")}));
    EXPECT_EQ(interp.symbol_registry.size(), 1u);
    EXPECT_EQ(other.symbol_registry.size(), 0u);
}

TEST(RealmSupport, IteratorPrototypeShape) {
    Interpreter interp(RealmSetup::Full);
    // The lambda captures nothing, so it can be used as a native function pointer. Its answer is
    // not checked, as the test looks only at the shape of the prototype.
    auto next = [](Interpreter&, JsValue, std::span<const JsValue>) -> JsResult { return JsValue::number(7); };
    // The helper takes the tag text and the native for next, and returns an object that inherits
    // from the common iterator prototype. The inherited part is what makes such iterators
    // iterable, so next and the tag are all it has to add.
    const ObjId prototype = make_iterator_prototype(interp, "Array Iterator", next);
    EXPECT_EQ(interp.objects.record(prototype).prototype, interp.intrinsics.iterator_prototype);
    std::vector<std::string> keys;
    for (const JsString& key : interp.objects.own_string_keys(prototype)) keys.push_back(key.str());
    EXPECT_EQ(keys, std::vector<std::string>{"next"});
    const JsValue method = *interp.objects.get_own_value(prototype, "next");
    const ObjId method_object = *interp.function_object(method.as_function());
    EXPECT_EQ(interp.objects.get_own_value(method_object, "name")->as_string().view(), "next");
    EXPECT_EQ(interp.objects.get_own_value(method_object, "length")->as_number(), 0);
    std::optional<Property> tag =
        interp.objects.get_own_symbol_property(prototype, interp.symbol(WellKnownSymbol::ToStringTag));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->data_if()->value.as_string().view(), "Array Iterator");
}

TEST(RealmScripts, GlobalsAtTheTopLevel) {
    // The global object prints as {} because its properties are not enumerable. A function prints
    // with its name, and an unknown name ends in a ReferenceError.
    const ScriptCase cases[] = {
        {"globalThis", "{}"},
        {"this", "{}"},
        {"undefined", "undefined"},
        {"NaN", "NaN"},
        {"Infinity", "Infinity"},
        {"eval", "[Function: eval]"},
        {"console", "[Object: null prototype] {}"},
        {"[Symbol, Error, console]", "[ [Function: Symbol], [Function: Error], [Object: null prototype] {} ]"},
        {"undefinedName", "Uncaught ReferenceError: undefinedName is not defined"},
    };
    check_script_cases(cases);
}


// Seven levels that each hold the next twenty times display within the
// display bound, and the run goes on.
TEST(RealmScripts, DisplayOfASharedStructureIsBounded) {
    // The script creates only 8 objects, but each level refers to the one below 20 times. Written
    // out in full that is 20 to the 7th power, or 1,280,000,000 innermost objects, so the display
    // has to stop by output size; tracking cycles would not help, as there are none.
    testing::ScriptOutcome outcome = testing::run_in_realm(
        "var o = {}; for (var d = 0; d < 7; d++) { var up = {}; for (var i = 0; i < 20; i++) up['k' + i] = o; o = up }"
        "console.log(o); 'done'");
    // The result 'done' shows that cutting the display short is not an error: the script continues
    // after console.log.
    EXPECT_EQ(outcome.text, "done");
    ASSERT_EQ(outcome.console.size(), 1u);
    // The cut mark is appended after the limit is applied, so the text may exceed the limit by the
    // length of the mark and no more.
    EXPECT_LE(outcome.console[0].size(), k_display_limit + k_display_cut_mark.size());
    EXPECT_TRUE(outcome.console[0].starts_with("{ k0: { k0: { k0: "));
    EXPECT_TRUE(outcome.console[0].ends_with(k_display_cut_mark));
}

TEST(RealmScripts, FreshRealmPerRun) {
    // The rows run in order, and the second and third depend on it: one sets Math.PI2, the next
    // must find it undefined, which holds only if each row gets a new realm. Assigning Math
    // changes the binding and the global property together, while assigning NaN is silently
    // ignored in sloppy code. The count 61 is the 58 bindings plus undefined, NaN and Infinity;
    // globalThis is already among the 58. The slice starts at 36 because Iterator is binding 32,
    // counted from 0, and four names are placed ahead of Math.
    const ScriptCase cases[] = {
        {"[this === globalThis, globalThis.globalThis === globalThis]", "[ true, true ]"},
        {"Math.PI2 = 1; typeof Math.PI2", "number"},
        {"typeof Math.PI2", "undefined"},
        {"Math = 1; [Math, globalThis.Math]", "[ 1, 1 ]"},
        {"var x = 1; globalThis.x", "1"},
        {"[typeof NaN, Infinity > 0, undefined === void 0]", "[ 'number', true, true ]"},
        {"NaN = 1; NaN", "NaN"},
        {"(n => [[n[0], n[1], n[2], n[3], n[4], n[5], n[6]].join(), Object.keys(globalThis).length])"
         "(Object.getOwnPropertyNames(globalThis))",
         "[ 'globalThis,undefined,NaN,Infinity,Math,Object,Reflect', 0 ]"},
        {"console.log(Object.getOwnPropertyNames(globalThis).length, "
         "Object.getOwnPropertyNames(globalThis).slice(0,7).join(), Object.keys(globalThis).length, "
         "this===globalThis)",
         "undefined",
         {"61 globalThis,undefined,NaN,Infinity,Math,Object,Reflect 0 true"}},
        {"Object.getOwnPropertyNames(globalThis).slice(36).join()",
         "Iterator,Set,Map,WeakMap,WeakSet,Date,Temporal,ArrayBuffer,Int8Array,Uint8Array,Uint8ClampedArray,"
         "Int16Array,Uint16Array,Int32Array,Uint32Array,Float16Array,Float32Array,Float64Array,BigInt64Array,"
         "BigUint64Array,DataView,Promise,RegExp,DisposableStack,AsyncDisposableStack"},
        {"var d = Object.getOwnPropertyDescriptor(globalThis, 'NaN'); [d.writable, d.enumerable, d.configurable]",
         "[ false, false, false ]"},
        {"[Object.name, Object.length, parseInt === Number.parseInt, "
         "String.prototype.trimLeft === String.prototype.trimStart]",
         "[ 'Object', 1, false, true ]"},
        {"[Object.prototype.toString.call(Math), Object.prototype.toString.call(JSON)]",
         "[ '[object Math]', '[object JSON]' ]"},
        {"[Object.getPrototypeOf(function*(){}).hasOwnProperty('prototype'), "
         "Object.getPrototypeOf(async function(){}).hasOwnProperty('prototype')]",
         "[ true, false ]"},
    };
    check_script_cases(cases);
}


// The core services as scripts meet them in the full realm.
TEST(RealmScripts, CoreServices) {
    // Some rows need a second look. In the unscopables row, o hides its b from `with`, so a comes
    // from o as 1 and b from the outer variable. The endless loop has its own limit of 100000
    // steps, and the text it ends with shows that the script's catch block cannot swallow that
    // stop. A var becomes a global property that delete refuses to remove, hence 1, false, 1. For
    // the String wrapper of 'ab', indices 0 and 1 exist and cannot be deleted, while deleting the
    // absent index 2 succeeds.
    const ScriptCase cases[] = {
        {"null.x", "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
        {"'use strict'; u = 1", "Uncaught ReferenceError: u is not defined"},
        {"u = 1; globalThis.u", "1"},
        {"const c = 1; c = 2", "Uncaught TypeError: Assignment to constant variable 'c'"},
        {"{ x; let x; }", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
        {"x; let x = 1", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
        {"with (null) {}", "Uncaught TypeError: Cannot convert undefined or null to object"},
        {"'use strict'; Object.freeze({p: 1}).p = 2", "Uncaught TypeError: Cannot assign to read-only property 'p'"},
        {"({[Symbol.toPrimitive]: 1}) + ''", "Uncaught TypeError: @@toPrimitive is not a function"},
        {"var o = {a: 1, b: 2}; o[Symbol.unscopables] = {b: true}; var b = 'outer'; with (o) { [a, b]; }",
         "[ 1, 'outer' ]"},
        {"['h\\u00e9llo'.length, '\xF0\x9F\x98\x80" "a'[1]]", "[ 5, 'a' ]"},
        {"for (const x of 5);", "Uncaught TypeError: number is not iterable"},
        {"try { while (true) {} } catch (e) {}", testing::k_step_limit_text, {}, testing::step_limit(100000)},
        {"var v = 1; [globalThis.v, delete globalThis.v, v]", "[ 1, false, 1 ]"},
        // A String wrapper's indices and length are stored nowhere, yet
        // cannot be deleted.
        {"var s = new String('ab'); [delete s[0], delete s.length, delete s[2], s[0], s.length]",
         "[ false, false, true, 'a', 2 ]"},
        {"'use strict'; delete new String('ab')[1]", "Uncaught TypeError: Cannot delete property in strict mode"},
        {"Reflect.ownKeys(1)", "Uncaught TypeError: Reflect.ownKeys called on non-object"},
        // Slots and by-name lookups (inside `with`) resolve the same names.
        {"function f(){ var a = 1; return (function(){ return a + 1; })(); } var r; with ({}) { r = f(); } "
         "var s; with ({a: 10}) { s = (function(){ var a = 1; return (function(){ return a + 1; })(); })(); } "
         "[f(), r, s]",
         "[ 2, 2, 2 ]"},
        {"function g(){} typeof globalThis.g", "function"},
        // The engine reaches its intrinsics through their slots, never
        // through the global names a script may reassign.
        {"const AP = Array.prototype, PP = Promise.prototype; Array = null; Promise = null;"
         "console.log(Object.getPrototypeOf([]) === AP, Object.getPrototypeOf((async () => 1)()) === PP)",
         "undefined", {"true true"}},
    };
    check_script_cases(cases);
}

// What code that names its values reads from the builtins: their "name" and
// "length" as Node answers them, non-writable and configurable.
TEST(BuiltinNamesInTheRealm, NamesAndLengths) {
    // Rows print as name/length pairs, with names quoted where an empty one is possible. The Proxy
    // in the first row yields Object because its constructor is read through to the target. In the
    // row that starts with Map.name = 'x', the assignment is ignored as the property is read-only,
    // but defineProperty on Set works as it is configurable, giving Map and S. AIP takes three
    // prototype steps from an async generator object: to the function's own prototype object, to
    // the async generator prototype, then to the async iterator prototype.
    const ScriptCase cases[] = {
        {"const typeName = v => v.constructor.name;"
         " [{}, [], new Map(), Promise.resolve(), new Date(0), /a/, 1, 's', function () {}, new Set(), new WeakMap(),"
         " new WeakSet(), 1n, true, Symbol(), new ArrayBuffer(1), new DataView(new ArrayBuffer(1)), new Uint8Array(1),"
         " new Error('e'), new TypeError('e'), new Proxy({}, {})].map(typeName).join()",
         "Object,Array,Map,Promise,Date,RegExp,Number,String,Function,Set,WeakMap,WeakSet,BigInt,Boolean,Symbol,"
         "ArrayBuffer,DataView,Uint8Array,Error,TypeError,Object"},
        {"class Foo extends Map {} [new Foo().constructor.name, Object.getPrototypeOf(Foo).name,"
         " Object.getPrototypeOf(Foo).length].join()",
         "Foo,Map,0"},
        {"[Object, Function, Array, String, Number, Boolean, Symbol, BigInt, Map, Set, WeakMap, WeakSet, Promise, Date,"
         " RegExp, Proxy, Error, TypeError, AggregateError, ArrayBuffer, DataView, Int8Array, Float64Array]"
         ".map(f => f.name + '/' + f.length).join()",
         "Object/1,Function/1,Array/1,String/1,Number/1,Boolean/1,Symbol/0,BigInt/1,Map/0,Set/0,WeakMap/0,WeakSet/0,"
         "Promise/1,Date/7,RegExp/2,Proxy/2,Error/1,TypeError/1,AggregateError/2,ArrayBuffer/1,DataView/1,"
         "Int8Array/3,Float64Array/3"},
        {"[Proxy.revocable, Date.now, Date.UTC, Date.parse, eval, queueMicrotask, console.log, console.error,"
         " Symbol.prototype.toString, Array.prototype[Symbol.iterator], String.prototype[Symbol.iterator],"
         " Date.prototype[Symbol.toPrimitive], Proxy.revocable({}, {}).revoke, Object.assign, Array.prototype.map]"
         ".map(f => JSON.stringify(f.name) + '/' + f.length).join()",
         "\"revocable\"/2,\"now\"/0,\"UTC\"/7,\"parse\"/1,\"eval\"/1,\"queueMicrotask\"/1,\"log\"/0,\"error\"/0,"
         "\"toString\"/0,\"values\"/0,\"[Symbol.iterator]\"/0,\"[Symbol.toPrimitive]\"/1,\"\"/0,\"assign\"/2,"
         "\"map\"/1"},
        // Beyond what Node has yet.
        {"const AIP = Object.getPrototypeOf(Object.getPrototypeOf(Object.getPrototypeOf((async function* () {})())));"
         " [Map.groupBy, Iterator.prototype.next, Iterator.prototype[Symbol.iterator], AIP[Symbol.asyncIterator]]"
         ".map(f => JSON.stringify(f.name) + '/' + f.length).join()",
         "\"groupBy\"/2,\"next\"/0,\"[Symbol.iterator]\"/0,\"[Symbol.asyncIterator]\"/0"},
        {"['name', 'length'].map(k => JSON.stringify(Object.getOwnPropertyDescriptor(Map, k))).join(' ')",
         "{\"value\":\"Map\",\"writable\":false,\"enumerable\":false,\"configurable\":true} "
         "{\"value\":0,\"writable\":false,\"enumerable\":false,\"configurable\":true}"},
        {"Map.name = 'x'; Object.defineProperty(Set, 'name', {value: 'S'});"
         " [Map.name, Set.name, Object.getOwnPropertyNames(Promise).slice(0, 3).join('/')].join()",
         "Map,S,length/name/prototype"},
        {"[String(Map), String(Object)].join(' | ')",
         "function Map() { [native code] } | function Object() { [native code] }"},
        {"console.log(Map, Object.keys, console.log); 0", "0", {"[Function: Map] [Function: keys] [Function: log]"}},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
