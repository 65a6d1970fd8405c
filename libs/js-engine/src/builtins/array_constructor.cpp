// The Array constructor, Array.isArray, the species getter, and the realm
// step that makes them.

#include "builtins/array_constructor.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "builtins/array_common.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/invariant.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The keys of %Array.prototype%[Symbol.unscopables], in their order.
constexpr std::array<std::string_view, 16> k_unscopable_names = {
    "at",         "copyWithin", "entries",       "fill",       "find",     "findIndex",
    "findLast",   "findLastIndex", "flat",       "flatMap",    "includes", "keys",
    "toReversed", "toSorted",   "toSpliced",     "values",
};

// init_array hands this table to define_methods, which puts the entries on the constructor itself,
// not on the prototype.
constexpr std::array k_array_statics = {
    realm::NativeSpec{"isArray", array_is_array, 1},
    realm::NativeSpec{"of", array_of, 0},
    realm::NativeSpec{"from", array_from, 1, realm::k_collects},
};

}  // namespace

// The receiver is ignored, so the result is linked to the realm's array prototype whatever the
// call was made on. Array(3) gives three holes, Array("3") one element, Array(3, 4) two, and
// Array(1.5) the RangeError of array_create.
JsResult array_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // One Number is a length; anything else is the element list, made at
    // once (no property operation; the copy is paid per element).
    if (args.size() == 1 && args[0].is_number()) return array_create(interp, args[0].as_number());
    // Paid before the copy, so a refused charge ends the call before the list takes memory.
    JS_TRY(interp.charge_work(args.size(), k_elements_per_step));
    std::vector<JsValue> values(args.begin(), args.end());
    return array_from_values(interp, std::move(values));
}

// The test can fail as well as answer: IsArray throws for a revoked proxy, and that error is
// passed on instead of becoming false.
JsResult array_is_array(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return JsValue::boolean(JS_TRY(interp.is_array(argument(args, 0))));
}

// Unlike the constructor, a lone Number is an element here: Array.of(7) holds one element, 7. A
// receiver that is a constructor makes the result and is given the count as its only argument.
JsResult array_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const std::uint64_t count = args.size();
    JsValue result;
    if (this_value.is_function() && is_constructor(interp, this_value)) {
        std::vector<JsValue> construct_args{length_value(count)};
        result = JS_TRY(
            construct(interp, this_value.as_function(), std::move(construct_args), this_value.as_function()));
    } else {
        result = JS_TRY(array_create(interp, static_cast<double>(count)));
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        // create_element_or_throw charges nothing itself, so the loop pays a step per element.
        JS_TRY(interp.charge_step());
        // Defines an own property instead of assigning, so a setter inherited by a constructed
        // result does not run.
        JS_TRY(create_element_or_throw(interp, result, index_key(k), args[k]));
    }
    // A constructed result need not be an array that tracks its own length, so the count is
    // written explicitly; this can fail like any other assignment.
    JS_TRY(interp.set_property(result, "length", length_value(count)));
    return result;
}

namespace {

// Array.from over an iterator: each value (mapped when asked) is defined at
// the next index. An error of the iterator's own stepping is answered as it
// is; any other error closes the iterator first.
JsResult from_iterator(Interpreter& interp, JsValue result, const JsValue& iterator,
                       const std::optional<std::uint32_t>& mapper, const JsValue& this_arg) {
    for (std::uint64_t k = 0;; ++k) {
        // This stands outside the lambda below, so a failing step returns directly and leaves the
        // iterator unclosed.
        std::optional<JsValue> next = JS_TRY(iterator_next(interp, iterator));
        if (!next) {
            // k counts the values already stored: after indices 0, 1 and 2 it is 3, the length.
            JS_TRY(interp.set_property(result, "length", length_value(k)));
            return result;
        }
        // Inside the lambda JS_TRY returns to `stored`, not to the caller, so a failure of the
        // mapper or of the store reaches the closing step below. Moved out of it, either would
        // leave the iterator open.
        JsExpected<void> stored = [&]() -> JsExpected<void> {
            JsValue value = std::move(*next);
            if (mapper) {
                std::vector<JsValue> call_args{std::move(value), length_value(k)};
                value = JS_TRY(interp.call_function(*mapper, this_arg, std::move(call_args)));
            }
            return create_element_or_throw(interp, result, index_key(k), std::move(value));
        }();
        if (!stored) return std::unexpected(iterator_close_after_error(interp, iterator, std::move(stored).error()));
    }
}

}  // namespace

// The mapper is checked before `items` is touched, and a non-nullish @@iterator takes precedence
// over "length". For the array-like {length: 2, 0: "a"} the loop stores "a" and undefined, so a
// missing element becomes a value and not a hole.
JsResult array_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const JsValue items = argument(args, 0);
    std::optional<std::uint32_t> mapper;
    if (args.size() >= 2 && !args[1].is_undefined()) {
        if (!args[1].is_function()) return type_error("Array.from mapfn is not a function");
        mapper = args[1].as_function();
    }
    const JsValue this_arg = argument(args, 2);
    const bool use_constructor = this_value.is_function() && is_constructor(interp, this_value);

    JsValue using_iterator = JS_TRY(interp.get_symbol(items, interp.symbol(WellKnownSymbol::Iterator)));
    if (!using_iterator.is_nullish()) {
        if (!using_iterator.is_function())
            return type_error("the @@iterator property of the argument is not a function");
        // The count is not known yet, so the constructor gets no argument. It runs before the
        // iterator is obtained, so its failure leaves nothing to close.
        JsValue result = use_constructor
                             ? JS_TRY(construct(interp, this_value.as_function(), {}, this_value.as_function()))
                             : JS_TRY(array_create(interp, 0));
        JsValue iterator = JS_TRY(interp.call_function(using_iterator.as_function(), items, {}));
        if (!iterator.is_object()) return type_error("result of Symbol.iterator is not an object");
        return from_iterator(interp, std::move(result), iterator, mapper, this_arg);
    }

    // An array-like: the result is made with the length first, so a length
    // the store cannot hold fails before any element is read.
    JsValue like = JS_TRY(interp.to_object(items));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, like));
    JsValue result;
    if (use_constructor) {
        std::vector<JsValue> construct_args{length_value(length)};
        result = JS_TRY(
            construct(interp, this_value.as_function(), std::move(construct_args), this_value.as_function()));
    } else {
        result = JS_TRY(array_create(interp, static_cast<double>(length)));
    }
    // The length is read once: a mapper that changes the source alters neither the number of
    // rounds nor the final length, though each element is read only when its turn comes.
    for (std::uint64_t k = 0; k < length; ++k) {
        const std::string key = index_key(k);
        JsValue value = JS_TRY(interp.get_v(like, key));
        if (mapper) {
            std::vector<JsValue> call_args{std::move(value), length_value(k)};
            value = JS_TRY(interp.call_function(*mapper, this_arg, std::move(call_args)));
        }
        JS_TRY(create_element_or_throw(interp, result, key, std::move(value)));
    }
    JS_TRY(interp.set_property(result, "length", length_value(length)));
    return result;
}

// species_is_realm_array recognises the getter by this function's address, and
// realm_array_species_create then skips the call. Any effect added here would be missing on that
// path.
JsResult array_species_getter(Interpreter&, JsValue this_value, std::span<const JsValue>) { return this_value; }

VARN_EVERY_RUN void init_array(Interpreter& interp) {
    if (!interp.intrinsics.array_prototype) invariant_failure("init_array_prototype runs before the Array constructor");
    const ObjId prototype = *interp.intrinsics.array_prototype;
    const std::uint32_t constructor = realm::make_native(interp, array_constructor, "Array", 1);
    // species_is_realm_array compares against this index and answers false while it is unset.
    interp.intrinsics.array_constructor = constructor;
    const ObjId constructor_object = realm::function_object_of(interp, constructor);

    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), realm::Attributes::C);
    // Both links are plain data because the species shortcut looks for data values; accessors here
    // would send every array_species_create down the general path.
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor), realm::Attributes::WC);

    // A `with` statement over an array passes over the names listed here, so an outer variable
    // called `keys` or `values` stays visible inside it.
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
