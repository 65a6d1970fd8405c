// Type conversions: ToPrimitive with OrdinaryToPrimitive, ToNumber, ToString,
// ToObject, ToBigInt, GetIterator, and the conversions that need no
// interpreter (ToBoolean, integer conversion of primitives,
// CanonicalNumericIndexString, the string-index rule).

#include <cmath>
#include <utility>

#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/operators.hpp"
#include "js/bigint.hpp"
#include "js/number_text.hpp"

namespace js {

namespace {

// Converts script values between kinds as the language's abstract operations do: to primitives,
// numbers, strings, objects, BigInts and iterators. Conversions of an object to a number, string
// or BigInt go through to_primitive first, which may call script methods, and then switch on the
// kind of the primitive that came back. Errors travel back as values through JS_TRY, so a failed
// inner conversion ends the outer one at once. The functions at the end take no interpreter: they
// run no script, report no error and answer from the value alone.
std::string_view hint_name(PrimitiveHint hint) {
    switch (hint) {
    case PrimitiveHint::Number: return "number";
    case PrimitiveHint::String: return "string";
    case PrimitiveHint::Default: return "default";
    }
    return "default";
}

}  // namespace

// --- ToPrimitive ---------------------------------------------------------------

JsResult Interpreter::to_primitive(const JsValue& value, PrimitiveHint hint) {
    // A function converts to its text, which names it; none of its methods
    // runs.
    if (value.is_function()) return JsValue::string(JS_TRY(function_source_text(*this, value.as_function())));
    // Primitives come back unchanged, so callers such as to_bigint pass a value on without testing
    // its kind first.
    if (!value.is_object()) return value;

    // Undefined or null here means there is no such method and the ordinary order below applies;
    // another value that is not a function is an error, not a fallback.
    JsValue exotic = JS_TRY(get_symbol(value, symbol(WellKnownSymbol::ToPrimitive)));
    if (!exotic.is_nullish()) {
        if (!exotic.is_function()) return type_error("@@toPrimitive is not a function");
        std::vector<JsValue> args;
        args.push_back(JsValue::string(hint_name(hint)));
        JsValue result = JS_TRY(call_function(exotic.as_function(), value, std::move(args)));
        // An object answered by this method is final: valueOf and toString are not tried after it.
        if (is_object_like(result)) return type_error("Cannot convert object to primitive value");
        return result;
    }

    // OrdinaryToPrimitive.
    const std::string_view string_first[] = {"toString", "valueOf"};
    const std::string_view number_first[] = {"valueOf", "toString"};
    // Default takes the number order. With valueOf answering {} and toString answering "7", a
    // Number hint calls valueOf, passes over its object, and returns "7" from toString; a String
    // hint calls toString first and never reaches valueOf.
    for (std::string_view name : hint == PrimitiveHint::String ? string_first : number_first) {
        JsValue method = JS_TRY(get_v(value, name));
        // A missing or non-callable method is passed over without an error; the TypeError comes
        // only when both names fail to give a primitive.
        if (!method.is_function()) continue;
        JsValue result = JS_TRY(call_function(method.as_function(), value, {}));
        if (!is_object_like(result)) return result;
    }
    return type_error("Cannot convert object to primitive value");
}

// --- ToNumber, ToString, ToObject, ToBigInt ----------------------------------------------

JsExpected<double> Interpreter::to_number(JsValue value) {
    // The parameter is a copy, so the primitive can replace it and the switch sees one value
    // whichever way it came.
    if (is_object_like(value)) value = JS_TRY(to_primitive(value, PrimitiveHint::Number));
    switch (value.kind()) {
    case JsValue::Kind::Undefined: return std::nan("");
    case JsValue::Kind::Null: return 0.0;
    case JsValue::Kind::Bool: return value.as_bool() ? 1.0 : 0.0;
    case JsValue::Kind::Number: return value.as_number();
    case JsValue::Kind::Str: return string_to_number_paid(*this, value.as_string().view());
    case JsValue::Kind::Symbol: return type_error("Cannot convert a Symbol value to a number");
    case JsValue::Kind::BigInt: return type_error("Cannot convert a BigInt value to a number");
    // to_primitive does not answer these kinds, so getting here is a broken engine rule and is
    // reported as an internal error, not a TypeError for the script.
    case JsValue::Kind::Function:
    case JsValue::Kind::Object: break;
    }
    return internal_error("ToPrimitive answered an object");
}

JsExpected<JsString> Interpreter::to_string(const JsValue& value) {
    if (value.is_string()) return value.as_string();
    if (is_object_like(value)) {
        JsValue primitive = JS_TRY(to_primitive(value, PrimitiveHint::String));
        // Recurses once at most, because the argument is now a primitive. The second pass still
        // refuses a Symbol that a script's toString returned.
        return to_string(primitive);
    }
    if (value.is_symbol()) return type_error("Cannot convert a Symbol value to a string");
    if (value.is_bigint()) return JsString(JS_TRY(bigint_text_paid(*this, value.as_bigint(), 10)));
    return JsString(value.to_display_string());
}

JsResult Interpreter::to_object(const JsValue& value) {
    std::optional<ObjId> prototype;
    switch (value.kind()) {
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null: return type_error("Cannot convert undefined or null to object");
    // Objects keep their identity: no wrapper is made, so the caller may compare or change the
    // result as the original.
    case JsValue::Kind::Function:
    case JsValue::Kind::Object: return value;
    case JsValue::Kind::Bool: prototype = intrinsics.boolean_prototype; break;
    case JsValue::Kind::Number: prototype = intrinsics.number_prototype; break;
    case JsValue::Kind::Str: prototype = intrinsics.string_prototype; break;
    case JsValue::Kind::Symbol: prototype = intrinsics.symbol_prototype; break;
    case JsValue::Kind::BigInt: prototype = intrinsics.bigint_prototype; break;
    }
    ObjId id = objects.alloc_object(prototype);
    // The wrapper carries the primitive in its kind, while its methods come from the prototype
    // chosen above.
    objects.set_kind(id, ObjectKind{ObjectKind::PrimitiveWrapper{value}});
    return JsValue::object(id);
}

JsResult Interpreter::to_bigint(std::optional<JsValue> value) {
    // An absent argument counts as undefined, which ends in the TypeError of the default case.
    JsValue primitive = JS_TRY(to_primitive(value ? *value : JsValue::undefined(), PrimitiveHint::Number));
    switch (primitive.kind()) {
    case JsValue::Kind::Bool: return JsValue::bigint(BigInt::from_i64(primitive.as_bool() ? 1 : 0));
    case JsValue::Kind::BigInt: return primitive;
    // Refused even for whole numbers: 1 is a TypeError here, while "1" is parsed below.
    case JsValue::Kind::Number: return type_error("Cannot convert a Number to a BigInt");
    case JsValue::Kind::Str: {
        // Two failures are kept apart: JS_TRY passes on an error of the parse itself, and an empty
        // result means the text is no BigInt, which is a SyntaxError.
        std::optional<BigInt> parsed = JS_TRY(string_to_bigint_paid(*this, primitive.as_string().view()));
        if (!parsed) return syntax_error("Cannot convert the string to a BigInt");
        return JsValue::bigint(std::move(*parsed));
    }
    default: return type_error("Cannot convert the value to a BigInt");
    }
}

// --- GetIterator ----------------------------------------------------------------------------

std::string_view Interpreter::typeof_name(const JsValue& value) const {
    switch (value.kind()) {
    case JsValue::Kind::Undefined: return "undefined";
    case JsValue::Kind::Null: return "object";
    case JsValue::Kind::Bool: return "boolean";
    case JsValue::Kind::Number: return "number";
    case JsValue::Kind::Str: return "string";
    case JsValue::Kind::Function: return "function";
    case JsValue::Kind::Object: return "object";
    case JsValue::Kind::Symbol: return "symbol";
    case JsValue::Kind::BigInt: return "bigint";
    }
    return "undefined";
}

JsResult Interpreter::get_iterator(const JsValue& value) {
    // Finding the method and calling it are separate steps so that DeferredIterator::open can look
    // at the method in between and leave out the call for the realm's own array iteration.
    const std::uint32_t method = JS_TRY(iterator_method_of(value));
    return call_iterator_method(value, method);
}

JsExpected<std::uint32_t> Interpreter::iterator_method_of(const JsValue& value) {
    // Tested before the lookup. The wording follows typeof_name, hence "object" for null.
    if (value.is_undefined()) return type_error("undefined is not iterable");
    if (value.is_null()) return type_error("object is not iterable");
    JsValue method = JS_TRY(get_symbol(value, symbol(WellKnownSymbol::Iterator)));
    if (!method.is_function()) return type_error(std::string(typeof_name(value)) + " is not iterable");
    return method.as_function();
}

JsResult Interpreter::call_iterator_method(const JsValue& value, std::uint32_t method) {
    JsValue iterator = JS_TRY(call_function(method, value, {}));
    if (!is_object_like(iterator)) return type_error("result of Symbol.iterator is not an object");
    return iterator;
}

// --- Conversions without an interpreter -------------------------------------------------------

bool to_boolean(const JsValue& value) {
    switch (value.kind()) {
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null: return false;
    case JsValue::Kind::Bool: return value.as_bool();
    // -0 == 0 holds, so both zeros are false; NaN equals nothing and needs its own test.
    case JsValue::Kind::Number: return !(value.as_number() == 0 || std::isnan(value.as_number()));
    case JsValue::Kind::Str: return !value.as_string().empty();
    case JsValue::Kind::BigInt: return !value.as_bigint().is_zero();
    case JsValue::Kind::Function:
    case JsValue::Kind::Object:
    // No method is consulted, so even an object wrapping false is true.
    case JsValue::Kind::Symbol: return true;
    }
    return false;
}

// Truncates toward zero, with infinities kept: 3.9 gives 3, "-2.5" gives -2 and NaN gives 0.
double primitive_to_integer_or_infinity(const std::optional<JsValue>& value) {
    if (!value) return 0;
    double number = 0;
    switch (value->kind()) {
    case JsValue::Kind::Bool: number = value->as_bool() ? 1 : 0; break;
    case JsValue::Kind::Number: number = value->as_number(); break;
    case JsValue::Kind::Str: number = string_to_number(value->as_string().view()); break;
    // Symbols, BigInts and objects also give 0 here, without an error. A caller that must run an
    // object's methods or refuse a Symbol has to use to_number.
    default: return 0;
    }
    if (std::isnan(number)) return 0;
    number = std::trunc(number);
    return number == 0 ? 0 : number;  // -0 answers +0
}

// Accepts just the canonical decimal form: "0" and "42" are indices, while "", "042", "-1" and
// "1.0" are not.
std::optional<std::uint64_t> parse_string_index(std::string_view key) {
    // Writing the value back must give the key, so no sign, no leading zero
    // and at most the twenty digits of 2^64 - 1.
    if (key.empty() || key.size() > 20 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : key) {
        // A character below '0' wraps to a huge unsigned number, so the one comparison with 9
        // rejects both sides of the digit range.
        auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        if (digit > 9) return std::nullopt;
        // Tested before multiplying, since the product would wrap silently. With value
        // 1844674407370955161, digit 5 passes and gives 2^64 - 1; digit 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace js
