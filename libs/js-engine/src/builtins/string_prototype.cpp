// String.prototype: receiver operations, shared conversions, toString and
// valueOf, and the method table with its registration.

#include "builtins/string_prototype.hpp"

#include <string>

#include "builtins/string_access.hpp"
#include "builtins/string_building.hpp"
#include "builtins/string_html.hpp"
#include "builtins/string_regexp_methods.hpp"
#include "builtins/string_searching.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

// Supplies the receiver conversions and position clamp that string methods share, along with
// toString, valueOf and the set-up of the prototype object. There are two ways to read a receiver:
// this one converts whatever is not nullish, while this_string_value accepts only strings and
// their wrappers. Both take the method's name purely for the error text. Set-up ties the natives
// to script by defining the whole table on one prototype object. An error from a conversion is
// handed back to the caller.
JsExpected<JsString> coerce_this_to_string(Interpreter& interp, const JsValue& receiver, std::string_view method) {
    // Must come before the conversion, since ToString would turn null into the text "null" instead
    // of failing.
    if (receiver.is_nullish())
        return type_error("String.prototype." + std::string(method) + " called on null or undefined");
    if (receiver.is_string()) return receiver.as_string();
    return interp.to_string(receiver);
}

// toString and valueOf rest on this rather than on ToString, because ToString of a String wrapper
// can itself call toString and would come back here.
JsExpected<JsString> this_string_value(Interpreter& interp, const JsValue& receiver, std::string_view method) {
    if (receiver.is_string()) return receiver.as_string();
    if (receiver.is_object()) {
        const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(receiver.as_object());
        // The wrapper kind alone is not enough: one holding a primitive other than a string falls
        // through to the error.
        if (wrapper && wrapper->value.is_string()) return wrapper->value.as_string();
    }
    return type_error("String.prototype." + std::string(method) + " called on a non-string value");
}

// Fractions are cut toward zero: with limit 5, 2.7 gives 2, -3 gives 0, and infinity gives 5.
std::size_t clamp_position(double position, std::size_t limit) {
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0; position <= 0 would let it reach the cast.
    if (!(position > 0)) return 0;
    // Has to precede the cast, as converting a double too large for size_t is undefined behaviour.
    if (position >= static_cast<double>(limit)) return limit;
    return static_cast<std::size_t>(position);
}

JsResult string_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::string(JS_TRY(this_string_value(interp, this_value, "toString")));
}

// Differs from toString only in the name its error carries.
JsResult string_prototype_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::string(JS_TRY(this_string_value(interp, this_value, "valueOf")));
}

namespace {

// The method table of String.prototype, in its property order. The
// toLocale rows share the natives of toUpperCase and toLowerCase but are
// function objects of their own, named after their rows.
constexpr realm::NativeSpec k_string_prototype_methods[] = {
    {"charAt", string_prototype_char_at, 1},
    {"charCodeAt", string_prototype_char_code_at, 1},
    {"slice", string_prototype_slice, 2},
    {"substring", string_prototype_substring, 2},
    {"indexOf", string_prototype_index_of, 1},
    {"lastIndexOf", string_prototype_last_index_of, 1},
    {"includes", string_prototype_includes, 1},
    {"startsWith", string_prototype_starts_with, 1},
    {"endsWith", string_prototype_ends_with, 1},
    {"toUpperCase", string_prototype_to_upper_case, 0},
    {"toLowerCase", string_prototype_to_lower_case, 0},
    {"toLocaleUpperCase", string_prototype_to_upper_case, 0},
    {"toLocaleLowerCase", string_prototype_to_lower_case, 0},
    {"trim", string_prototype_trim, 0},
    {"repeat", string_prototype_repeat, 1},
    {"split", string_prototype_split, 2},
    {"search", string_prototype_search, 1},
    {"match", string_prototype_match, 1},
    {"matchAll", string_prototype_match_all, 1},
    {"concat", string_prototype_concat, 1},
    {"padStart", string_prototype_pad_start, 1},
    {"padEnd", string_prototype_pad_end, 1},
    {"trimStart", string_prototype_trim_start, 0},
    {"trimEnd", string_prototype_trim_end, 0},
    {"at", string_prototype_at, 1},
    {"codePointAt", string_prototype_code_point_at, 1},
    {"replace", string_prototype_replace, 2, realm::k_collects},
    {"replaceAll", string_prototype_replace_all, 2, realm::k_collects},
    {"substr", string_prototype_substr, 2},
    {"localeCompare", string_prototype_locale_compare, 1},
    {"anchor", string_prototype_anchor, 1},
    {"big", string_prototype_big, 0},
    {"blink", string_prototype_blink, 0},
    {"bold", string_prototype_bold, 0},
    {"fixed", string_prototype_fixed, 0},
    {"fontcolor", string_prototype_fontcolor, 1},
    {"fontsize", string_prototype_fontsize, 1},
    {"italics", string_prototype_italics, 0},
    {"link", string_prototype_link, 1},
    {"small", string_prototype_small, 0},
    {"strike", string_prototype_strike, 0},
    {"sub", string_prototype_sub, 0},
    {"sup", string_prototype_sup, 0},
    {"toString", string_prototype_to_string, 0},
    {"valueOf", string_prototype_value_of, 0},
};
// Stops the build when a row is added or dropped without this count being changed; the header
// states the same number and needs the same edit.
static_assert(std::size(k_string_prototype_methods) == 45);

}  // namespace

// An object already in the intrinsic slot is filled in place, not replaced, so ids taken from the
// slot earlier still refer to the prototype that receives the methods.
VARN_EVERY_RUN void init_string_prototype(Interpreter& interp) {
    if (!interp.intrinsics.string_prototype)
        interp.intrinsics.string_prototype = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
    // The slot is optional, but the step above has filled it by now, so reading it here is valid.
    const ObjId prototype = *interp.intrinsics.string_prototype;
    realm::define_methods(interp, prototype, k_string_prototype_methods);
}

}  // namespace js
