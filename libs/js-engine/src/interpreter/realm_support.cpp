// Registration helpers of the realm set-up. Every failure here is a broken
// invariant: the set-up runs before any script and within every limit.

#include "interpreter/realm_support.hpp"

#include <string>
#include <utility>

#include "runtime/invariant.hpp"
#include "base/every_run_code.hpp"

namespace js::realm {

namespace {

// Builds the builtin functions, properties and global bindings that exist before any script runs.
// Native code becomes a function entry through make_native, its index is wrapped in a function
// value, and that value is stored on a target object as a data property or accessor. String-keyed
// definitions all pass through one checked define, while symbol-keyed ones go straight to the
// object store. Flags such as can_construct and collects are set afterwards, by function index, so
// the entry has to be made first.
VARN_EVERY_RUN Property data_property(JsValue value, Attributes attributes) {
    switch (attributes) {
    case Attributes::WC: return Property::data(std::move(value), true, false, true);
    case Attributes::C: return Property::data(std::move(value), false, false, true);
    case Attributes::None: return Property::data(std::move(value), false, false, false);
    case Attributes::WEC: return Property::data(std::move(value), true, true, true);
    }
    // Reached only by a value outside the four enumerators, since every case above returns.
    invariant_failure("unknown attribute set");
}

// The single place where a string-keyed definition is checked: a refusal ends the run with the key
// in the message, so callers have no result to test.
VARN_EVERY_RUN void define(Interpreter& interp, ObjId target, std::string_view key, Property property) {
    if (!interp.objects.define_property(target, key, std::move(property)))
        invariant_failure("the realm set-up could not define '" + std::string(key) + "'");
}

// The enumerator's number is the index into the description table, so the two must keep the same
// order.
VARN_EVERY_RUN std::string symbol_name(WellKnownSymbol key) {
    return "[" + std::string(k_well_known_symbol_descriptions[static_cast<std::size_t>(key)]) + "]";
}

}  // namespace

VARN_EVERY_RUN
void define_value(Interpreter& interp, ObjId target, std::string_view key, JsValue value, Attributes attributes) {
    define(interp, target, key, data_property(std::move(value), attributes));
}

// The enumerator is first turned into this interpreter's own symbol through interp.symbol, and no
// result is checked here.
VARN_EVERY_RUN void define_symbol_value(Interpreter& interp, ObjId target, WellKnownSymbol key, JsValue value,
                         Attributes attributes) {
    interp.objects.define_symbol_property(target, interp.symbol(key), data_property(std::move(value), attributes));
}

VARN_EVERY_RUN
std::uint32_t make_native(Interpreter& interp, NativeFn fn, std::string_view name, std::uint32_t length) {
    JsExpected<std::uint32_t> made = interp.make_native_function(fn, name, length);
    if (!made) invariant_failure("the realm set-up could not make '" + std::string(name) + "'");
    return *made;
}

// One text serves as both property key and function name. The index is returned so that a caller
// can flag the entry later, as define_methods does.
VARN_EVERY_RUN std::uint32_t define_method(Interpreter& interp, ObjId target, std::string_view key, NativeFn fn,
                            std::uint32_t length) {
    std::uint32_t function = make_native(interp, fn, key, length);
    define_value(interp, target, key, JsValue::function(function), Attributes::WC);
    return function;
}

// Rows are defined in table order. A row with collects set is flagged right after its function is
// made, because let_collect needs an existing index.
VARN_EVERY_RUN void define_methods(Interpreter& interp, ObjId target, std::span<const NativeSpec> table) {
    for (const NativeSpec& spec : table) {
        const std::uint32_t function = define_method(interp, target, spec.name, spec.fn, spec.length);
        if (spec.collects) let_collect(interp, function);
    }
}

VARN_EVERY_RUN std::uint32_t define_symbol_method(Interpreter& interp, ObjId target, WellKnownSymbol key, NativeFn fn,
                                   std::uint32_t length) {
    // The bracketed name is a temporary string that dies with this statement, so nothing may keep
    // a view of it.
    std::uint32_t function = make_native(interp, fn, symbol_name(key), length);
    define_symbol_value(interp, target, key, JsValue::function(function), Attributes::WC);
    return function;
}

VARN_EVERY_RUN
void define_getter(Interpreter& interp, ObjId target, std::string_view key, NativeFn getter, NativeFn setter) {
    JsValue get = JsValue::function(make_native(interp, getter, "get " + std::string(key), 0));
    // Without a setter this stays empty and the accessor is defined with a getter alone; no setter
    // function is made.
    std::optional<JsValue> set;
    if (setter) set = JsValue::function(make_native(interp, setter, "set " + std::string(key), 1));
    define(interp, target, key, Property::accessor(std::move(get), std::move(set), false, true));
}

VARN_EVERY_RUN
void define_accessor(Interpreter& interp, ObjId target, std::string_view key, std::optional<JsValue> getter,
                     std::optional<JsValue> setter) {
    // The last two arguments are enumerable false and configurable true, as in define_getter.
    define(interp, target, key, Property::accessor(std::move(getter), std::move(setter), false, true));
}

VARN_EVERY_RUN void define_symbol_getter(Interpreter& interp, ObjId target, WellKnownSymbol key, NativeFn getter) {
    JsValue get = JsValue::function(make_native(interp, getter, "get " + symbol_name(key), 0));
    interp.objects.define_symbol_property(target, interp.symbol(key),
                                          Property::accessor(std::move(get), std::nullopt, false, true));
}

VARN_EVERY_RUN std::uint32_t make_bare_native(Interpreter& interp, NativeFn fn) {
    // The object is allocated first because the function record stores its id.
    ObjId object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
    return interp.functions.push_back(FunctionRecord{FunctionRecord::Builtin{fn, object, false}});
}

// An index past the end ends the run, but a valid index of another kind of function is silently
// left unchanged; let_collect is stricter and ends the run there too.
VARN_EVERY_RUN void set_constructor_flag(Interpreter& interp, std::uint32_t function) {
    if (function >= interp.functions.size()) invariant_failure("constructor flag of an unknown function");
    if (auto* builtin = std::get_if<FunctionRecord::Builtin>(&interp.functions[function].payload))
        builtin->can_construct = true;
}

// The bounds test must precede the lookup, which indexes the table directly.
VARN_EVERY_RUN void let_collect(Interpreter& interp, std::uint32_t function) {
    if (function >= interp.functions.size()) invariant_failure("collection flag of an unknown function");
    if (auto* builtin = std::get_if<FunctionRecord::Builtin>(&interp.functions[function].payload))
        builtin->collects = true;
    else
        invariant_failure("collection flag of a function that is no builtin");
}

VARN_EVERY_RUN ObjId function_object_of(Interpreter& interp, std::uint32_t function) {
    JsExpected<ObjId> object = interp.function_object(function);
    if (!object) invariant_failure("function object of an unknown function");
    return *object;
}

VARN_EVERY_RUN ObjId make_plain_object(Interpreter& interp, std::optional<ObjId> prototype) {
    return interp.objects.alloc_object(prototype);
}

// The "prototype" property goes on the object behind the function index, not on the index itself,
// hence the function_object_of step.
VARN_EVERY_RUN void link_constructor(Interpreter& interp, std::uint32_t constructor, ObjId prototype) {
    define_value(interp, function_object_of(interp, constructor), "prototype", JsValue::object(prototype),
                 Attributes::None);
    define_value(interp, prototype, "constructor", JsValue::function(constructor), Attributes::WC);
}

// Only the binding in the global environment is made here; no property of the global object is
// defined.
VARN_EVERY_RUN void declare_global(Interpreter& interp, std::string_view name, JsValue value) {
    interp.envs.declare_binding(interp.global_env, name, true, true, std::move(value));
}

VARN_EVERY_RUN ObjId global_object_binding(Interpreter& interp, std::string_view name) {
    BindingResult found = interp.envs.get(interp.global_env, name);
    // A missing binding, an uninitialized one and one holding a non-object all end the run, so the
    // family that declares the name must run earlier. A binding that holds a function fails too,
    // since functions are a separate kind of value.
    if (found.kind != BindingResult::Kind::Found || !found.value.is_object())
        invariant_failure("the realm set-up has no object bound to '" + std::string(name) + "'");
    return found.value.as_object();
}

}  // namespace js::realm
