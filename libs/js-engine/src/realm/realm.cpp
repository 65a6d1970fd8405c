// The realm set-up, step by step in its fixed order.
//
// Each builtin family registers through its init_ function, called at the
// family's place below. Before that call the set-up has made the family's
// prototype objects and recorded them in their intrinsic slots, so the
// engine's own operations find them whatever is registered; the init_
// function installs the members on them, makes the constructor (recording
// its slot) and declares the family's global bindings with
// realm::declare_global. Namespace objects that no slot holds (Math,
// Reflect, JSON) are made and bound here; their init_ function finds them
// with realm::global_object_binding.
//
// A family that is not part of the engine yet has its line below, as a
// comment naming its init_ function; its prototypes exist, its constructor
// and binding do not.

#include "realm/realm.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "builtins/array_buffer.hpp"
#include "builtins/array_constructor.hpp"
#include "builtins/array_iterator.hpp"
#include "builtins/array_prototype.hpp"
#include "builtins/bigint_constructor.hpp"
#include "builtins/boolean.hpp"
#include "builtins/collections.hpp"
#include "builtins/console.hpp"
#include "builtins/data_view.hpp"
#include "builtins/date.hpp"
#include "builtins/disposable_stack.hpp"
#include "builtins/error.hpp"
#include "builtins/function.hpp"
#include "builtins/generator_prototype.hpp"
#include "builtins/promise_builtins.hpp"
#include "builtins/global_number.hpp"
#include "builtins/iterator_constructor.hpp"
#include "builtins/json.hpp"
#include "builtins/math.hpp"
#include "builtins/number.hpp"
#include "builtins/object.hpp"
#include "builtins/object_prototype.hpp"
#include "builtins/proxy_constructor.hpp"
#include "builtins/reflect.hpp"
#include "builtins/regexp_objects.hpp"
#include "builtins/string_constructor.hpp"
#include "builtins/string_prototype.hpp"
#include "builtins/symbol.hpp"
#include "builtins/typed_array.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/invariant.hpp"
#include "base/every_run_code.hpp"
#include "temporal/temporal_setup.hpp"

namespace js {

using realm::Attributes;
using realm::declare_global;
using realm::make_plain_object;

VARN_EVERY_RUN ObjId make_iterator_prototype(Interpreter& interp, std::string_view tag, NativeFn next,
                              Intrinsics::FunctionSlot* next_function) {
    const ObjId prototype = make_plain_object(interp, interp.intrinsics.iterator_prototype);
    const std::uint32_t method = realm::define_method(interp, prototype, "next", next, 0);
    if (next_function) *next_function = method;
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToStringTag, JsValue::string(tag));
    return prototype;
}

VARN_EVERY_RUN ObjId setup_function_constructor(Interpreter& interp, std::string_view name, FamilyInstances link,
                                 std::optional<ObjId> instance_prototype) {
    const ObjId prototype = make_plain_object(interp, interp.intrinsics.function_prototype);
    const std::uint32_t constructor = realm::make_native(interp, refuse_dynamic_code, name, 1);
    realm::set_constructor_flag(interp, constructor);
    const ObjId object = realm::function_object_of(interp, constructor);
    BindingResult function = interp.envs.get(interp.global_env, "Function");
    if (function.kind == BindingResult::Kind::Found && function.value.is_function())
        interp.objects.record(object).prototype = realm::function_object_of(interp, function.value.as_function());
    realm::define_value(interp, object, "prototype", JsValue::object(prototype), Attributes::None);
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor), Attributes::C);
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToStringTag, JsValue::string(name));
    if (link == FamilyInstances::Linked) {
        if (!instance_prototype) invariant_failure("a linked function family needs its instance prototype");
        realm::define_value(interp, prototype, "prototype", JsValue::object(*instance_prototype), Attributes::C);
    }
    return prototype;
}

namespace {

// Defines `alias` on %String.prototype% holding the very function of
// `source`, when the prototype has it.
VARN_EVERY_RUN void alias_string_method(Interpreter& interp, std::string_view source, std::string_view alias) {
    const ObjId prototype = *interp.intrinsics.string_prototype;
    if (std::optional<JsValue> value = interp.objects.get_own_value(prototype, source))
        realm::define_value(interp, prototype, alias, std::move(*value));
}

VARN_EVERY_RUN ObjId bind_namespace(Interpreter& interp, std::string_view name) {
    const ObjId object = make_plain_object(interp, interp.intrinsics.object_prototype);
    declare_global(interp, name, JsValue::object(object));
    return object;
}

// The Symbol.toStringTag of the prototypes whose own families define none,
// and of the Math and JSON objects.
VARN_EVERY_RUN void init_to_string_tags(Interpreter& interp) {
    const Intrinsics& in = interp.intrinsics;
    const std::pair<std::optional<ObjId>, std::string_view> tagged[] = {
        {in.map_prototype, "Map"},
        {in.set_prototype, "Set"},
        {in.weak_map_prototype, "WeakMap"},
        {in.weak_set_prototype, "WeakSet"},
        {in.promise_prototype, "Promise"},
        {in.symbol_prototype, "Symbol"},
        {in.generator_prototype, "Generator"},
        {in.async_generator_prototype, "AsyncGenerator"},
    };
    for (const auto& [slot, tag] : tagged) {
        if (slot) realm::define_symbol_value(interp, *slot, WellKnownSymbol::ToStringTag, JsValue::string(tag));
    }
    for (std::string_view name : {"Math", "JSON"}) {
        BindingResult bound = interp.envs.get(interp.global_env, name);
        if (bound.kind == BindingResult::Kind::Found && bound.value.is_object())
            realm::define_symbol_value(interp, bound.value.as_object(), WellKnownSymbol::ToStringTag,
                                       JsValue::string(name));
    }
}

// The global bindings whose native functions become constructors.
constexpr std::string_view k_constructor_names[] = {
    "Object",       "Function",          "Boolean",      "Number",         "String",       "Array",
    "BigInt",       "Symbol",            "Error",        "TypeError",      "RangeError",   "ReferenceError",
    "SyntaxError",  "URIError",          "EvalError",    "AggregateError", "SuppressedError", "Map",
    "Set",          "WeakMap",           "WeakSet",      "Promise",        "RegExp",       "Date",
    "Proxy",        "DisposableStack",   "AsyncDisposableStack", "ArrayBuffer", "DataView", "Int8Array",
    "Uint8Array",   "Uint8ClampedArray", "Int16Array",   "Uint16Array",    "Int32Array",   "Uint32Array",
    "Float16Array", "Float32Array",      "Float64Array", "BigInt64Array",  "BigUint64Array",
};

VARN_EVERY_RUN void set_constructor_flags(Interpreter& interp) {
    for (std::string_view name : k_constructor_names) {
        BindingResult bound = interp.envs.get(interp.global_env, name);
        if (bound.kind == BindingResult::Kind::Found && bound.value.is_function())
            realm::set_constructor_flag(interp, bound.value.as_function());
    }
    const Intrinsics& in = interp.intrinsics;
    if (in.typed_array_constructor) realm::set_constructor_flag(interp, *in.typed_array_constructor);
    for (const Intrinsics::FunctionSlot& slot : in.temporal_constructors) {
        if (slot) realm::set_constructor_flag(interp, *slot);
    }
}

// Every global binding not yet an own property of the global object
// becomes one (w-c), in declaration order.
VARN_EVERY_RUN void mirror_bindings(Interpreter& interp) {
    const ObjId global = interp.global_object;
    for (const std::string& name : interp.envs.binding_names(interp.global_env)) {
        if (interp.objects.has_own_property(global, name)) continue;
        BindingResult bound = interp.envs.get(interp.global_env, name);
        if (bound.kind != BindingResult::Kind::Found) invariant_failure("global binding '" + name + "' is not set");
        realm::define_value(interp, global, name, std::move(bound.value));
    }
}

}  // namespace

VARN_EVERY_RUN void setup_realm(Interpreter& interp) {
    if (interp.objects.size() != 0 || !interp.functions.empty())
        invariant_failure("the realm set-up needs empty stores");
    Intrinsics& in = interp.intrinsics;
    // Before anything else, so that every step may key properties by them.
    create_well_known_symbols(interp);

    // 1-3. %Object.prototype%, the global object, %Function.prototype%
    // (not callable; every function object made from here on inherits it).
    in.object_prototype = make_plain_object(interp, std::nullopt);
    interp.global_object = make_plain_object(interp, in.object_prototype);
    in.function_prototype = make_plain_object(interp, in.object_prototype);

    // 4. call, apply, bind, toString, %ThrowTypeError% and its accessors.
    init_function_prototype(interp);
    // 5. The members of %Object.prototype% and its "__proto__" accessor.
    init_object_prototype(interp);

    // 6. %Array.prototype%: an ordinary object, not an array.
    in.array_prototype = make_plain_object(interp, in.object_prototype);
    init_array_prototype(interp);

    // 7. %String.prototype%: an ordinary object holding no string.
    in.string_prototype = make_plain_object(interp, in.object_prototype);
    init_string_prototype(interp);
    alias_string_method(interp, "trimStart", "trimLeft");
    alias_string_method(interp, "trimEnd", "trimRight");

    // 8. %Number.prototype%: a Number wrapper holding +0.
    in.number_prototype = make_plain_object(interp, in.object_prototype);
    interp.objects.set_kind(*in.number_prototype, ObjectKind{ObjectKind::PrimitiveWrapper{JsValue::number(0)}});
    init_number_prototype(interp);

    // 9. Math: init_math (Math) fills it.
    bind_namespace(interp, "Math");
    init_math(interp);
    // 10. %Object% and its statics, "Object".
    init_object(interp);
    // 11. Reflect and its methods.
    bind_namespace(interp, "Reflect");
    init_reflect(interp);
    // 12. %Proxy%, Proxy.revocable, "Proxy".
    init_proxy(interp);

    // 13. %Symbol.prototype%, %Symbol%, "Symbol".
    init_symbol(interp);
    // 14-15. console, queueMicrotask.
    init_console(interp);
    // 16. JSON: init_json (JSON) fills it.
    bind_namespace(interp, "JSON");
    init_json(interp);
    // 17. The error kinds.
    init_errors(interp);
    // 18-19. eval; Function.
    init_eval(interp);
    init_function_constructor(interp);

    // 20. %Number%, its constants and statics, "Number".
    init_number(interp);
    // 21. %BigInt.prototype% with its members; %BigInt%, "BigInt":
    in.bigint_prototype = make_plain_object(interp, in.object_prototype);
    init_bigint(interp);
    // 22. parseInt, parseFloat, isNaN, isFinite and the URI functions.
    init_global_functions(interp);
    // 23. %Array%, its statics, "Array".
    init_array(interp);
    // 24. %String%, its statics, "String".
    init_string(interp);
    // 25. %Boolean.prototype%; %Boolean%, "Boolean":
    in.boolean_prototype = make_plain_object(interp, in.object_prototype);
    init_boolean(interp);

    // 26. The iterator families. init_iterator_proto: %Iterator.prototype%
    //     with next, [Symbol.iterator] and [Symbol.dispose], and the
    //     [Symbol.iterator] methods of %Array.prototype% and
    //     %String.prototype%.
    in.iterator_prototype = make_plain_object(interp, in.object_prototype);
    init_iterator_proto(interp);
    //     %Iterator% and the rest of the family, "Iterator".
    in.iterator_helper_prototype = make_plain_object(interp, in.iterator_prototype);
    in.wrap_for_valid_iterator_prototype = make_plain_object(interp, in.iterator_prototype);
    init_iterator(interp);
    in.array_iterator_prototype =
        make_iterator_prototype(interp, "Array Iterator", builtin_iterator_next, &in.array_iterator_next);
    in.map_iterator_prototype = make_iterator_prototype(interp, "Map Iterator", builtin_iterator_next);
    in.set_iterator_prototype = make_iterator_prototype(interp, "Set Iterator", builtin_iterator_next);
    in.string_iterator_prototype = make_iterator_prototype(interp, "String Iterator", builtin_iterator_next);
    in.generator_prototype = make_plain_object(interp, in.iterator_prototype);
    in.async_iterator_prototype = make_plain_object(interp, in.object_prototype);
    init_async_iterator_prototype(interp);
    in.async_generator_prototype = make_plain_object(interp, in.async_iterator_prototype);
    //     next, return and throw of the two generator prototypes:
    init_generator_prototypes(interp);
    in.generator_function_prototype =
        setup_function_constructor(interp, "GeneratorFunction", FamilyInstances::Linked, in.generator_prototype);
    in.async_generator_function_prototype = setup_function_constructor(
        interp, "AsyncGeneratorFunction", FamilyInstances::Linked, in.async_generator_prototype);
    in.async_function_prototype =
        setup_function_constructor(interp, "AsyncFunction", FamilyInstances::Unlinked, std::nullopt);

    // 27. The collections: Set, Map (with Map.groupBy), WeakMap, WeakSet.
    in.set_prototype = make_plain_object(interp, in.object_prototype);
    in.map_prototype = make_plain_object(interp, in.object_prototype);
    in.weak_map_prototype = make_plain_object(interp, in.object_prototype);
    in.weak_set_prototype = make_plain_object(interp, in.object_prototype);
    //     Their members, constructors and bindings:
    init_collections(interp);
    // 28. %Date.prototype%; %Date% and its statics, "Date":
    in.date_prototype = make_plain_object(interp, in.object_prototype);
    init_date(interp);
    // 29. The Temporal prototypes; the namespace, constructors and
    //     "Temporal":
    for (Intrinsics::ObjectSlot& slot : in.temporal_prototypes) slot = make_plain_object(interp, in.object_prototype);
    setup_temporal(interp);
    // 30. %ArrayBuffer.prototype%; %ArrayBuffer%, "ArrayBuffer":
    in.array_buffer_prototype = make_plain_object(interp, in.object_prototype);
    init_array_buffer(interp);
    // 31. %TypedArray.prototype%; %TypedArray% and the twelve typed-array
    //     constructors, each bound:
    in.typed_array_prototype = make_plain_object(interp, in.object_prototype);
    init_typed_arrays(interp);
    // 32. %DataView.prototype%; %DataView%, "DataView":
    in.data_view_prototype = make_plain_object(interp, in.object_prototype);
    init_data_view(interp);
    // 33. %Promise.prototype%; %Promise%, "Promise":
    in.promise_prototype = make_plain_object(interp, in.object_prototype);
    init_promise(interp);
    // 34. %RegExp.prototype%; %RegExp%, "RegExp"; then
    //     %RegExpStringIteratorPrototype%:
    in.regexp_prototype = make_plain_object(interp, in.object_prototype);
    in.regexp_string_iterator_prototype = make_plain_object(interp, in.iterator_prototype);
    init_regexp(interp);
    // 35. %DisposableStack.prototype%, %AsyncDisposableStack.prototype%;
    //     the constructors and their bindings:
    in.disposable_stack_prototype = make_plain_object(interp, in.object_prototype);
    in.async_disposable_stack_prototype = make_plain_object(interp, in.object_prototype);
    init_disposable_stacks(interp);

    // --- End steps ---
    init_to_string_tags(interp);
    const ObjId global = interp.global_object;
    realm::define_value(interp, global, "globalThis", JsValue::object(global));
    realm::define_value(interp, global, "undefined", JsValue::undefined(), Attributes::None);
    realm::define_value(interp, global, "NaN", JsValue::number(std::numeric_limits<double>::quiet_NaN()),
                        Attributes::None);
    realm::define_value(interp, global, "Infinity", JsValue::number(std::numeric_limits<double>::infinity()),
                        Attributes::None);
    declare_global(interp, "globalThis", JsValue::object(global));
    interp.envs.set_this_value(interp.global_env, JsValue::object(global));
    set_constructor_flags(interp);
    mirror_bindings(interp);
}

}  // namespace js
