// Function.prototype.call, apply and toString, the poison accessors and the
// refusal of dynamic code.

#include "builtins/function.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "builtins/object_support.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

// Implements the call, apply, bind and toString methods of functions, plus two natives that throw
// on every call. The first four insist on a function receiver; call and apply gather an argument
// vector and hand it to call_function, and bind stores its vector in a new bound function. The
// init functions attach these natives to the prototype in interp.intrinsics.function_prototype,
// which they dereference, so that slot must be filled beforehand. Function shares its refusing
// native with eval.
JsResult function_prototype_call(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_function()) return type_error("Function.prototype.call called on a non-function");
    std::vector<JsValue> rest;
    // The guard keeps size() - 1 from wrapping around and begin() + 1 from passing the end when
    // there are no arguments. For f.call(obj, 1, 2), args holds three values, two units are
    // charged and rest becomes {1, 2}.
    if (args.size() > 1) {
        // Charged before the copy, so a refused charge stops the call before the vector grows.
        JS_TRY(interp.charge_work(args.size() - 1, k_elements_per_step));
        rest.assign(args.begin() + 1, args.end());
    }
    return interp.call_function(this_value.as_function(), argument(args, 0), std::move(rest));
}

JsResult function_prototype_apply(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_function()) return type_error("Function.prototype.apply called on a non-function");
    const JsValue list = argument(args, 1);
    std::vector<JsValue> values;
    // A null or undefined list means a call without arguments; any other primitive, even a string,
    // is a TypeError.
    if (!list.is_nullish()) {
        if (!list.is_object() && !list.is_function())
            return type_error("Function.prototype.apply: argument list is not an object");
        // Reading the list can run getters, so it may throw, in which case the target is not
        // called.
        values = JS_TRY(list_from_array_like(interp, list));
    }
    return interp.call_function(this_value.as_function(), argument(args, 0), std::move(values));
}

JsResult function_prototype_bind(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_function()) return type_error("Function.prototype.bind called on a non-function");
    std::vector<JsValue> bound_args;
    if (args.size() > 1) {
        JS_TRY(interp.charge_work(args.size() - 1, k_elements_per_step));
        bound_args.assign(args.begin() + 1, args.end());
    }
    // Taken before bound_args is moved into make_bound_function, since the vector's size can't be
    // relied on afterwards.
    const double bound_count = static_cast<double>(bound_args.size());
    const std::uint32_t bound =
        JS_TRY(make_bound_function(interp, this_value.as_function(), argument(args, 0), std::move(bound_args)));

    // "length" and "name" as the target answers them now: its own "length"
    // through [[GetOwnProperty]] (a proxy's trap runs), both read with their
    // getters. On an error the bound function stays unreferenced.
    double length = 0;
    std::optional<Property> own_length =
        JS_TRY(value_get_own_property(interp, this_value, PropertyKey::string(JsString("length"))));
    if (own_length) {
        JsValue value = JS_TRY(interp.get_v(this_value, "length"));
        // A missing or non-number "length" leaves 0. Otherwise the bound arguments are subtracted
        // and the result is clamped: a target length of 3 with one bound argument gives 2, and 1
        // with three gives 0. Positive infinity is kept, while NaN and negative infinity match
        // neither branch and stay 0.
        if (value.is_number()) {
            const double target_length = value.as_number();
            if (target_length == std::numeric_limits<double>::infinity()) {
                length = target_length;
            } else if (std::isfinite(target_length)) {
                length = std::max(0.0, std::trunc(target_length) - bound_count);
            }
        }
    }
    JsValue name_value = JS_TRY(interp.get_v(this_value, "name"));
    // A target named "add" gives "bound add", and binding that again gives "bound bound add". A
    // name that is not a string counts as empty, leaving "bound " with its trailing space.
    std::optional<JsString> name =
        JsString::concat(JsString("bound "), name_value.is_string() ? name_value.as_string() : JsString());
    if (!name) return range_error("Invalid string length");

    // Replaced in place: the own keys stay "length", "name".
    const ObjId object = JS_TRY(interp.function_object(bound));
    StoreResult<void> defined =
        interp.objects.define_property(object, "length", Property::data(JsValue::number(length), false, false, true));
    // Runs only if "length" was defined, so `defined` keeps the first failure for the check below.
    if (defined)
        defined = interp.objects.define_property(object, "name",
                                                 Property::data(JsValue::string(std::move(*name)), false, false, true));
    if (!defined) return std::unexpected(object_error_completion(defined.error()));
    return JsValue::function(bound);
}

JsResult function_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (!this_value.is_function())
        return type_error("Function.prototype.toString called on a non-callable object");
    return JsValue::string(JS_TRY(function_source_text(interp, this_value.as_function())));
}

JsResult throw_type_error(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("'caller' and 'arguments' may not be accessed on a function");
}

JsResult refuse_dynamic_code(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error(std::string(k_dynamic_code_refusal));
}

// --- Registration ------------------------------------------------------------------

VARN_EVERY_RUN void init_function_prototype(Interpreter& interp) {
    // The numbers are the "length" values scripts see, not limits on arguments: call declares 1
    // yet forwards any further ones.
    static constexpr realm::NativeSpec k_methods[] = {
        {"call", function_prototype_call, 1},
        {"apply", function_prototype_apply, 2},
        {"bind", function_prototype_bind, 1},
        {"toString", function_prototype_to_string, 0},
    };
    const ObjId prototype = *interp.intrinsics.function_prototype;
    realm::define_methods(interp, prototype, k_methods);
    // One function serves as getter and setter of both accessors.
    const JsValue poison = JsValue::function(realm::make_native(interp, throw_type_error, "", 0));
    realm::define_accessor(interp, prototype, "caller", poison, poison);
    realm::define_accessor(interp, prototype, "arguments", poison, poison);
}

VARN_EVERY_RUN void init_eval(Interpreter& interp) {
    const std::uint32_t eval = realm::make_native(interp, refuse_dynamic_code, "eval", 1);
    realm::declare_global(interp, "eval", JsValue::function(eval));
}

VARN_EVERY_RUN void init_function_constructor(Interpreter& interp) {
    const std::uint32_t function = realm::make_native(interp, refuse_dynamic_code, "Function", 1);
    const ObjId prototype = *interp.intrinsics.function_prototype;
    // Function's "prototype" is the existing intrinsic object rather than a fresh one, so the two
    // links between constructor and prototype are defined here one by one, each with its own
    // attributes.
    realm::define_value(interp, realm::function_object_of(interp, function), "prototype", JsValue::object(prototype),
                        realm::Attributes::C);
    realm::define_value(interp, prototype, "constructor", JsValue::function(function), realm::Attributes::WC);
    realm::declare_global(interp, "Function", JsValue::function(function));
}

}  // namespace js
