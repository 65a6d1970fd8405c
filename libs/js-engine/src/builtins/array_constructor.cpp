// The Array constructor, Array.isArray, the species getter, and the realm
// step that makes them.

#include "builtins/array_constructor.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "builtins/array_common.hpp"
#include "realm/realm_support.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

// The keys of %Array.prototype%[Symbol.unscopables], in their order.
constexpr std::array<std::string_view, 16> k_unscopable_names = {
    "at",         "copyWithin", "entries",       "fill",       "find",     "findIndex",
    "findLast",   "findLastIndex", "flat",       "flatMap",    "includes", "keys",
    "toReversed", "toSorted",   "toSpliced",     "values",
};

constexpr std::array k_array_statics = {
    realm::NativeSpec{"isArray", array_is_array, 1},
};

}  // namespace

JsResult array_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // One Number is a length; anything else is the element list, made at
    // once (no property operation, no step).
    if (args.size() == 1 && args[0].is_number()) return array_create(interp, args[0].as_number());
    std::vector<JsValue> values(args.begin(), args.end());
    return array_from_values(interp, std::move(values));
}

JsResult array_is_array(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return JsValue::boolean(JS_TRY(interp.is_array(argument(args, 0))));
}

JsResult array_species_getter(Interpreter&, JsValue this_value, std::span<const JsValue>) { return this_value; }

void init_array(Interpreter& interp) {
    if (!interp.intrinsics.array_prototype) invariant_failure("init_array_prototype runs before the Array constructor");
    const ObjId prototype = *interp.intrinsics.array_prototype;
    const std::uint32_t constructor = realm::make_bare_native(interp, array_constructor);
    interp.intrinsics.array_constructor = constructor;
    const ObjId constructor_object = realm::function_object_of(interp, constructor);

    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), realm::Attributes::C);
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor), realm::Attributes::WC);

    const ObjId unscopables = realm::make_plain_object(interp, std::nullopt);
    for (std::string_view name : k_unscopable_names)
        realm::define_value(interp, unscopables, name, JsValue::boolean(true), realm::Attributes::WEC);
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::Unscopables, JsValue::object(unscopables),
                               realm::Attributes::C);

    realm::define_methods(interp, constructor_object, k_array_statics);
    realm::define_symbol_getter(interp, constructor_object, WellKnownSymbol::Species, array_species_getter);

    interp.envs.declare_binding(interp.global_env, "Array", true, true, JsValue::function(constructor));
}

}  // namespace js
