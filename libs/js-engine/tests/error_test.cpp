// The error kinds, called natively until scripts can call them.

#include "builtins/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter/error_objects.hpp"
#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::error_text;

// GoogleTest builds a new fixture object for each test, so each one gets its own interpreter and a
// change to a global, such as the property Cause puts on Error, does not reach the next test. The
// natives run without any script: results and thrown errors both come back as a JsResult that the
// test inspects.
class ErrorBuiltins : public ::testing::Test {
protected:
    // The tests look constructors up by their global names, so the realm has to have the error
    // globals bound before a test body starts.
    ErrorBuiltins() : interp(RealmSetup::Full) {}

    JsValue global(std::string_view name) { return interp.envs.get(interp.global_env, name).value; }
    // This is a plain call, not a construction, so a test using it also checks that the error
    // constructors build an object without new. The function argument must hold a function value,
    // since as_function is used without a check.
    JsResult call(const JsValue& function, std::vector<JsValue> args, JsValue this_value = {}) {
        return interp.call_function(function.as_function(), std::move(this_value), std::move(args));
    }
    // Keys keep the order own_string_keys reports, and callers compare against an exact vector, so
    // a change in the order in which a constructor defines its properties fails the test.
    std::vector<std::string> own_keys(const JsValue& object) {
        std::vector<std::string> keys;
        for (const JsString& key : interp.objects.own_string_keys(object.as_object())) keys.push_back(key.str());
        return keys;
    }
    // Looks only at the object itself, so an inherited message or cause counts as absent. A string
    // value is displayed in quotes, so the text 'absent' stored as a property could not be
    // mistaken for the unquoted marker returned for a missing one. The property must be a data
    // property, because the result of data_if is dereferenced directly.
    std::string own(const JsValue& object, std::string_view key) {
        std::optional<Property> property = interp.objects.get_own_property(object.as_object(), key);
        if (!property) return "absent";
        // Each lookup of an existing property also checks that the constructor defined it as
        // non-enumerable; the key is printed when that fails.
        EXPECT_FALSE(property->enumerable()) << key;
        return interp.display_value(property->data_if()->value, false, 0);
    }
    JsValue object_with(std::string_view key, JsValue value) {
        JsValue object = JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype));
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function
        // returning void.
        EXPECT_TRUE(interp.objects.set_own_value(object.as_object(), key, std::move(value)));
        return object;
    }

    Interpreter interp;
};

TEST_F(ErrorBuiltins, MessagesAreDisplayTexts) {
    // An object whose toString is callable. The row below expects '[object Object]', which shows
    // that building the message does not call a toString found on the argument.
    JsValue with_to_string = object_with("toString", global("Error"));
    struct Row {
        std::vector<JsValue> args;
        const char* message;
    };
    // A missing argument and an explicit undefined both leave the error without its own message,
    // while null becomes the text 'null'. The quotes around '1.5' show that the number was
    // converted to a string before it was stored.
    const Row rows[] = {
        {{}, "absent"},
        {{JsValue::undefined()}, "absent"},
        {{JsValue::null()}, "'null'"},
        {{JsValue::number(1.5)}, "'1.5'"},
        {{JsValue::string("m")}, "'m'"},
        {{with_to_string}, "'[object Object]'"},
        {{JsValue::symbol(interp.symbol(WellKnownSymbol::Iterator))}, "'Symbol()'"},
        {{global("Error")}, "'function () { [native code] }'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        JsResult error = call(global("TypeError"), row.args);
        ASSERT_TRUE(error && error->is_object());
        EXPECT_EQ(own(*error, "message"), row.message);
        // Calling the constructor as a plain function must still link the new object to the
        // prototype of its own kind, here TypeError's and not Error's.
        EXPECT_EQ(interp.objects.record(error->as_object()).prototype,
                  interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::TypeError)]);
        // The right prototype is not enough: the record itself must be of the Error kind, which is
        // separate from the prototype chain, as IsErrorAndStack shows with an object that merely
        // inherits from TypeError.prototype.
        EXPECT_NE(interp.objects.kind_if<ObjectKind::Error>(error->as_object()), nullptr);
    }
}

TEST_F(ErrorBuiltins, Cause) {
    // The argument of alloc_object is the prototype, so this object has no cause of its own and
    // finds the 2 one step up the chain. Its row expects "2", so the options lookup has to follow
    // prototypes.
    JsValue inherited = JsValue::object(interp.objects.alloc_object(object_with("cause", JsValue::number(2)).as_object()));
    JsValue function_options = global("Error");
    // A function value keeps its properties on a separate object reached through function_object.
    // The cause of 3 is stored there, yet the row expects "absent": a function passed as options
    // is not read for a cause.
    ASSERT_TRUE(interp.objects.set_own_value(*interp.function_object(function_options.as_function()), "cause",
                                             JsValue::number(3)));
    struct Row {
        std::vector<JsValue> args;
        const char* cause;
    };
    // Presence decides, not truthiness: a cause of 0 is kept, and a cause that is present but
    // undefined gives an own property displayed as "undefined" instead of "absent". Options that
    // are a number are ignored without an error.
    const Row rows[] = {
        {{JsValue::string("m"), object_with("cause", JsValue::number(0))}, "0"},
        {{JsValue::string("m"), object_with("other", JsValue::number(0))}, "absent"},
        {{JsValue::string("m"), JsValue::number(1)}, "absent"},
        {{JsValue::string("m"), inherited}, "2"},
        {{JsValue::string("m"), function_options}, "absent"},
        {{JsValue::undefined(), object_with("cause", JsValue::undefined())}, "undefined"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cause);
        JsResult error = call(global("Error"), row.args);
        ASSERT_TRUE(error);
        EXPECT_EQ(own(*error, "cause"), row.cause);
    }
    // With both given, message is defined before cause, and a kind other than Error handles the
    // options too.
    JsResult error = call(global("RangeError"), {JsValue::string("m"), object_with("cause", JsValue::number(0))});
    EXPECT_EQ(own_keys(*error), (std::vector<std::string>{"message", "cause"}));
}

// Whether a cause exists has to be settled without running the getter, and its value read once; a
// second read would leave a second console line. The getter's error becomes the result of the
// constructor call, so no error object is returned.
TEST_F(ErrorBuiltins, CauseGetterRunsAndItsErrorPropagates) {
    JsValue options = JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype));
    JsExpected<std::uint32_t> thrower = interp.make_native_function(testing::natives::throw_boom, "g", 0);
    ASSERT_TRUE(interp.objects.define_property(options.as_object(), "cause",
                                               Property::accessor(JsValue::function(*thrower), std::nullopt, true, true)));
    EXPECT_EQ(error_text(call(global("Error"), {JsValue::string("m"), options})), "Uncaught boom");
    EXPECT_EQ(interp.console_lines.size(), 1u);  // the getter ran once
}

TEST_F(ErrorBuiltins, SuppressedError) {
    // Without arguments, error and suppressed are still defined, both as undefined, whereas
    // message is left out.
    JsResult empty = call(global("SuppressedError"), {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(own_keys(*empty), (std::vector<std::string>{"error", "suppressed"}));
    EXPECT_EQ(own(*empty, "error"), "undefined");
    // The message is the third argument but the first key, so it is defined before the two values.
    JsResult full = call(global("SuppressedError"), {JsValue::number(1), JsValue::number(2), JsValue::string("m")});
    EXPECT_EQ(own_keys(*full), (std::vector<std::string>{"message", "error", "suppressed"}));
    EXPECT_EQ(own(*full, "suppressed"), "2");
    EXPECT_EQ(interp.objects.record(full->as_object()).prototype,
              interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::SuppressedError)]);
    // The native maker is called directly, with nullopt for no message. It must produce the same
    // keys and prototype as the constructor does when called without a message.
    JsExpected<ObjId> made = make_suppressed_error(interp, JsValue::number(3), JsValue::number(4), std::nullopt);
    ASSERT_TRUE(made);
    EXPECT_EQ(own_keys(JsValue::object(*made)), (std::vector<std::string>{"error", "suppressed"}));
    EXPECT_EQ(interp.objects.record(*made).prototype,
              interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::SuppressedError)]);
}

// More errors than an array can index are refused, not stored in an array
// past the element limit (a string gives one error per code point).
TEST_F(ErrorBuiltins, AggregateErrorsBeyondTheElementLimit) {
    const ObjId prototype = *interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::AggregateError)];
    // One string argument of k_max_elements single-byte characters yields exactly that many
    // errors, the largest count that must still succeed. One more character below has to give the
    // RangeError.
    std::vector<JsValue> fits{JsValue::string(std::string(k_max_elements, 'a'))};
    JsResult made = aggregate_error_from_arguments(interp, fits, prototype);
    ASSERT_TRUE(made);
    const JsValue errors = *interp.objects.get_own_value(made->as_object(), "errors");
    EXPECT_EQ(interp.objects.array_length(errors.as_object()), k_max_elements);
    std::vector<JsValue> too_many{JsValue::string(std::string(k_max_elements + 1, 'a'))};
    EXPECT_EQ(error_text(aggregate_error_from_arguments(interp, too_many, prototype)),
              "Uncaught RangeError: Invalid array length");
    // The same for the maker the promise combinators use.
    EXPECT_TRUE(aggregate_error_set_errors(interp, std::vector<JsValue>(k_max_elements), "m"));
    // This maker takes the errors as a ready vector, with no iteration, so it needs its own check
    // at one past the limit.
    EXPECT_EQ(error_text(aggregate_error_set_errors(interp, std::vector<JsValue>(k_max_elements + 1), "m")),
              "Uncaught RangeError: Invalid array length");
}

TEST_F(ErrorBuiltins, IsErrorAndStack) {
    JsValue error = *call(global("Error"), {});
    // TypeError.prototype and an object inheriting from it have the error prototypes in their
    // chain but are not error records. Both must be rejected by isError and read undefined from
    // the stack getter.
    JsValue type_prototype =
        JsValue::object(*interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::TypeError)]);
    JsValue inheriting = JsValue::object(interp.objects.alloc_object(type_prototype.as_object()));
    struct Row {
        JsValue value;
        bool is_error;
        const char* stack;
    };
    // A real error reads as an empty string, and other objects, functions included, read as
    // undefined. Only a receiver that is no object makes the getter throw, while isError answers
    // false for that same number.
    const Row rows[] = {
        {error, true, "''"},
        {type_prototype, false, "undefined"},
        {inheriting, false, "undefined"},
        {global("Error"), false, "undefined"},
        {JsValue::number(5), false, "Uncaught TypeError: Error.prototype 'stack' getter called on a non-object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stack);
        std::vector<JsValue> args{row.value};
        EXPECT_EQ(error_is_error(interp, {}, args)->as_bool(), row.is_error);
        JsResult stack = error_prototype_stack_get(interp, row.value, {});
        // One column covers both outcomes: the displayed value on success, the error text on
        // failure.
        EXPECT_EQ(stack ? interp.display_value(*stack, false, 0) : error_text(stack), row.stack);
    }
}

TEST_F(ErrorBuiltins, StackSetterOnANonExtensibleObject) {
    const JsValue error = *call(global("Error"), {});
    // The flag is set straight on the record. A new error has no own stack property, so the setter
    // would have to add one, and a non-extensible object refuses that with a TypeError.
    interp.objects.record(error.as_object()).non_extensible = true;
    EXPECT_EQ(error_text(error_prototype_stack_set(interp, error, std::vector<JsValue>{JsValue::string("s")})),
              "Uncaught TypeError: Cannot create property 'stack'");
    EXPECT_EQ(error_text(error_prototype_stack_set(interp, JsValue::number(1), std::vector<JsValue>{JsValue::string("s")})),
              "Uncaught TypeError: Error.prototype 'stack' setter called on a non-object");
}

TEST_F(ErrorBuiltins, ToString) {
    // Builds ordinary objects, not errors, since toString reads name and message from whatever
    // object it is called on.
    auto with = [&](std::vector<std::pair<std::string_view, JsValue>> fields) {
        JsValue object = JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype));
        for (auto& [key, value] : fields) EXPECT_TRUE(interp.objects.set_own_value(object.as_object(), key, value));
        return object;
    };
    struct Row {
        JsValue this_value;
        const char* text;
    };
    // A missing name falls back to "Error" and a missing message to nothing. The separator appears
    // only when both parts are non-empty, so an empty name with message m gives "m". Other values
    // are converted, so 1 and null give "1: null". The RangeError row finds its name on the
    // prototype.
    const Row rows[] = {
        {with({}), "Error"},
        {with({{"message", JsValue::string("m")}}), "Error: m"},
        {with({{"name", JsValue::string("")}, {"message", JsValue::string("m")}}), "m"},
        {with({{"name", JsValue::string("N")}}), "N"},
        {with({{"name", JsValue::number(1)}, {"message", JsValue::null()}}), "1: null"},
        {*call(global("RangeError"), {JsValue::string("r")}), "RangeError: r"},
        {JsValue::number(1), "Uncaught TypeError: Error.prototype.toString called on a non-object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        JsResult text = error_prototype_to_string(interp, row.this_value, {});
        EXPECT_EQ(text ? std::string(text->as_string().view()) : error_text(text), row.text);
    }
}

TEST_F(ErrorBuiltins, Registration) {
    const Intrinsics& in = interp.intrinsics;
    // Index 0 holds the prototype of Error itself, the parent that the other prototypes are
    // checked against below.
    const ObjId error_prototype = *in.error_prototypes[0];
    std::vector<std::string> keys;
    for (const JsString& key : interp.objects.own_string_keys(error_prototype)) keys.push_back(key.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "message", "toString", "stack", "constructor"}));
    struct Row {
        const char* name;
        double length;
    };
    // AggregateError is not in this table; its length of 2 is checked by a script case further
    // down.
    const Row rows[] = {{"Error", 1},      {"TypeError", 1}, {"RangeError", 1}, {"ReferenceError", 1},
                        {"SyntaxError", 1}, {"URIError", 1},  {"EvalError", 1},  {"SuppressedError", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const JsValue constructor = global(row.name);
        const ObjId object = *interp.function_object(constructor.as_function());
        EXPECT_EQ(interp.objects.get_own_value(object, "length")->as_number(), row.length);
        EXPECT_EQ(interp.objects.get_own_value(object, "name")->as_string().view(), row.name);
        EXPECT_EQ(interp.objects.record(object).prototype, in.function_prototype);
        const ObjId prototype = interp.objects.get_own_value(object, "prototype")->as_object();
        // The link must run both ways: the constructor's prototype property leads to an object
        // whose constructor property is that same function.
        EXPECT_TRUE(JsValue::strict_equals(*interp.objects.get_own_value(prototype, "constructor"), constructor));
        EXPECT_EQ(interp.objects.get_plain_value(prototype, "name").as_string().view(), row.name);
        // The other prototypes own just name and constructor. Reading message, toString or stack
        // on their instances therefore falls through to Error.prototype, which is why an error
        // created without a message reads as an empty string.
        if (prototype != error_prototype) {
            EXPECT_EQ(interp.objects.record(prototype).prototype, error_prototype);
            std::vector<std::string> own;
            for (const JsString& key : interp.objects.own_string_keys(prototype)) own.push_back(key.str());
            EXPECT_EQ(own, (std::vector<std::string>{"name", "constructor"}));
        }
    }
    const ObjId error = *interp.function_object(global("Error").as_function());
    EXPECT_TRUE(interp.objects.get_own_value(error, "isError")->is_function());
}


TEST(ErrorScripts, Run) {
    // The second string is the displayed result of the last expression, or the uncaught error. A
    // string result stands bare, as in "RangeError: r", but is quoted inside an array. In the
    // stack rows, assigning to e.stack creates an own enumerable property, so for-in lists stack
    // but not message; a value that is not a string, or Error.prototype as the receiver, throws
    // instead. The closing rows check that errors raised by the engine itself, as for null.x, have
    // the same prototype and constructor as those made by scripts.
    const testing::ScriptCase cases[] = {
        {"[Error(null).message, Error().message, TypeError('t').message, TypeError('t').name]",
         "[ 'null', '', 't', 'TypeError' ]"},
        {"var e = Error('m'); e.name = ''; Error.prototype.toString.call(e)", "m"},
        {"RangeError('r').toString()", "RangeError: r"},
        {"var o = Error(); o.cause = 0; Error('m', o).cause", "0"},
        {"AggregateError('ab').errors", "[ 'a', 'b' ]"},
        {"AggregateError(5)", "Uncaught TypeError: number is not iterable"},
        {"var o = Error(); o.cause = 1; var e = AggregateError([], 'm', o); [e.message, e.errors, e.cause]",
         "[ 'm', [], 1 ]"},
        {"var s = SuppressedError(1, 2, 'm'); [s.error, s.suppressed, s.message]", "[ 1, 2, 'm' ]"},
        {"[Error.length, AggregateError.length, SuppressedError.length, Error.prototype.toString.length]",
         "[ 1, 2, 3, 0 ]"},
        {"[Error.isError(TypeError('x')), Error.isError(TypeError.prototype), Error.isError(Error)]",
         "[ true, false, false ]"},
        {"[Error('x').stack === '', Error.prototype.stack, Error.stack]", "[ true, undefined, undefined ]"},
        {"[TypeError('x') instanceof TypeError, TypeError('x') instanceof Error, URIError.prototype.name]",
         "[ true, true, 'URIError' ]"},
        {"var e = Error('x'); e.stack = 't'; var keys = []; for (var k in e) keys.push(k); [e.stack, keys]",
         "[ 't', [ 'stack' ] ]"},
        {"var e = Error('x'); e.stack = 't'; e.stack = 'u'; e.stack", "u"},
        {"Error('x').stack = 5", "Uncaught TypeError: Error.prototype 'stack' setter requires a String value"},
        {"Error.prototype.stack = 't'",
         "Uncaught TypeError: Error.prototype 'stack' setter may not be called on %Error.prototype%"},
        {"throw RangeError('boom')", "Uncaught RangeError: boom"},
        {"[new Error().hasOwnProperty('message'), new Error(undefined).hasOwnProperty('message')]",
         "[ false, false ]"},
        {"var e = new Error('m', {cause: 0}); [e.cause, Object.getOwnPropertyDescriptor(e, 'cause').enumerable]",
         "[ 0, false ]"},
        {"[Error.prototype.toString.call({name: '', message: 'm'}), Error.prototype.toString.call({}), "
         "Error.prototype.toString.call({message: 'm'}), Error.prototype.toString.call({name: 'N'})]",
         "[ 'm', 'Error', 'Error: m', 'N' ]"},
        {"Object.getOwnPropertyNames(new AggregateError([], 'm', {cause: 1}))", "[ 'message', 'errors', 'cause' ]"},
        {"new AggregateError('ab').errors", "[ 'a', 'b' ]"},
        // Subclasses and new.target keep their prototype, also for the two
        // kinds whose natives build their objects.
        {"class E extends AggregateError {} var e = new E(['x']); "
         "[e instanceof E, e instanceof AggregateError, Error.isError(e), e.errors]",
         "[ true, true, true, [ 'x' ] ]"},
        {"class S extends SuppressedError {} var s = new S(1, 2); [s instanceof S, Error.isError(s), s.suppressed]",
         "[ true, true, 2 ]"},
        {"class A extends AggregateError { constructor(){ super(['e'], 'm'); } } var a = new A(); "
         "[Object.getPrototypeOf(a) === A.prototype, a.errors, a.message]",
         "[ true, [ 'e' ], 'm' ]"},
        {"class T extends TypeError {} var t = new T('x'); [t instanceof T, t.message, Error.isError(t)]",
         "[ true, 'x', true ]"},
        {"new AggregateError(5)", "Uncaught TypeError: number is not iterable"},
        {"Object.getPrototypeOf(TypeError) === Function.prototype", "true"},
        {"Object.getOwnPropertyNames(TypeError.prototype)", "[ 'name', 'constructor' ]"},
        {"null.x", "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
        {"try { null.x; } catch (e) { [e instanceof TypeError, e.constructor === TypeError, e.message]; }",
         "[ true, true, \"Cannot read properties of null (reading 'x')\" ]"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
