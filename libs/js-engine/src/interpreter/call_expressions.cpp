// The rules of member and call expressions past their operands: `super`
// reads, method calls and construction, computed reads and keys, and the
// callee's name in "is not a function".

#include "interpreter/call_expressions.hpp"

#include <array>
#include <utility>
#include <vector>

#include "interpreter/classes.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"

namespace js {

namespace {

// Evaluates what member and call expressions need once their syntax is known, with most of the
// work in `super`. Each `super` path starts from the home object of the nearest activation with a
// `this`, looks properties up from that object's prototype, and keeps the current `this` as
// receiver. Reads, method calls and References share that route, while construction goes on to the
// parent constructor recorded for the class. Property lookups that land on a Proxy prototype are
// sent to its traps instead of the ordinary get or set.
bool is_slot_of(const Intrinsics::FunctionSlot& slot, std::uint32_t function) { return slot && *slot == function; }

// The home object of the method `super` is used in: that of the nearest
// record with a this binding, which is the method's activation (arrows have
// none of their own).
JsExpected<ObjId> find_super_home(Interpreter& interp, EnvId env) {
    std::optional<ObjId> home;
    bool found_this = false;
    for (std::optional<EnvId> at = env; at && interp.envs.contains(*at); at = interp.envs.records[*at].parent) {
        const EnvRecord& record = interp.envs.records[*at];
        // The walk stops at the first `this` even when that record has no home object. A plain
        // function nested in a method therefore gets the SyntaxError below and does not borrow the
        // outer method's home.
        if (record.this_value) {
            found_this = true;
            home = record.home_object;
            break;
        }
    }
    if (!found_this || !home) return syntax_error("'super' keyword unexpected here");
    return *home;
}

}  // namespace

// Runs the parent constructor for `super(...)`, settles which object is the instance, rebinds
// `this` to it, then initialises the class's own elements on it. The result is that instance.
JsResult super_construct(Interpreter& interp, std::vector<JsValue> args, EnvId env) {
    JS_TRY(interp.check_env(env));
    const ObjId home = JS_TRY(find_super_home(interp, env));
    std::optional<JsValue> this_value = interp.envs.resolve_this(env);
    // `this` must already hold an object, since an ordinary parent is run on that very instance.
    if (!this_value || !this_value->is_object()) return type_error("'super' call with no object 'this'");
    // The back of `derived_constructors` stands for the construction under way; its flag refuses a
    // second call before the parent runs again.
    if (!interp.derived_constructors.empty() && interp.derived_constructors.back().super_called)
        return reference_error("Super constructor may only be called once per derived class");

    // The class is reached from its home object: the `constructor` value found in the chain, then
    // the parent kept in that function's script record. A class without a recorded parent ends in
    // the SyntaxError.
    JsValue constructor = JS_TRY(interp.plain_value_in_chain(home, "constructor"));
    if (!constructor.is_function()) return type_error("'super' outside a class constructor");
    const FunctionRecord* record = JS_TRY(interp.function_record(constructor.as_function()));
    const auto* script = record->as<FunctionRecord::ScriptFunction>();
    if (!script || !script->parent_constructor) return syntax_error("'super' keyword unexpected here");
    const std::uint32_t parent = *script->parent_constructor;
    std::optional<JsValue> new_target = interp.envs.resolve_new_target(env);
    JsValue target = new_target ? std::move(*new_target) : JsValue::undefined();

    ObjId instance = this_value->as_object();
    // When the parent is the intrinsic iterator constructor nothing is called, and the object
    // `this` already holds stays the instance.
    if (!is_slot_of(interp.intrinsics.iterator_constructor, parent)) {
        JsValue made;
        if (is_builtin_constructor(interp, parent)) {
            // A built-in makes its own object, so the one prepared as `this` is not passed.
            // Without a function as new.target, the parent stands in for it.
            made = JS_TRY(construct(interp, parent, std::move(args), target.is_function() ? target.as_function() : parent));
        } else {
            made = JS_TRY(construct_ordinary(interp, parent, instance, std::move(args), std::move(target)));
        }
        // An object result replaces the instance: with `class A extends Array`, the array made by
        // the built-in becomes `this`. Any other result leaves the prepared object in place.
        if (made.is_object()) instance = made.as_object();
    }
    // The binding must change before the elements are initialised, because initialisers may read
    // `this` and the parent may have supplied a different object.
    interp.envs.bind_this(env, JsValue::object(instance));
    if (!interp.derived_constructors.empty()) {
        interp.derived_constructors.back().this_object = instance;
        interp.derived_constructors.back().super_called = true;
    }
    JS_TRY(initialize_instance_elements(interp, constructor.as_function(), instance));
    return JsValue::object(instance);
}

// Pairs the method found from the home's prototype with the current `this`, so `super.m()` runs
// the inherited `m` on the present object. Whether the value can be called is not checked here.
JsExpected<SuperMethod> super_method(Interpreter& interp, const JsString& key, EnvId env) {
    JsValue method = JS_TRY(super_get(interp, key.view(), env));
    std::optional<JsValue> this_value = interp.envs.resolve_this(env);
    return SuperMethod{std::move(method), this_value ? std::move(*this_value) : JsValue::undefined()};
}

JsResult not_a_super_method(const JsString& key) { return type_error("super." + key.str() + " is not a function"); }

JsResult read_computed_member(Interpreter& interp, const JsValue& base, const JsValue& key) {
    // A number index is never written out as text (its conversion has no
    // effect a script could see).
    if (std::optional<std::uint32_t> index = number_array_index(key)) return interp.get_index(base, *index);
    // A symbol is a key as it stands and has to be taken out before the text conversion, which
    // JavaScript refuses for symbols.
    if (key.is_symbol()) return interp.get_symbol(base, key.as_symbol());
    JsString text = JS_TRY(interp.to_string(key));
    return interp.get_v(base, text.view());
}

JsResult not_a_function(Interpreter& interp, const Expr& callee, const JsValue& value) {
    // A named `super` method called after a suspension in its arguments is
    // refused as the call without one refuses it.
    const auto* member = callee.as<ExprMember>();
    const auto* named = member ? member->property.as<MemberPropNamed>() : nullptr;
    if (named && member->object->is<ExprSuper>()) return not_a_super_method(JsString(named->name));
    // For `o.run()` with `run` undefined this reads "run is not a function (got undefined)".
    return type_error(expr_display_name(callee) + " is not a function (got " + std::string(interp.typeof_name(value)) +
                      ")");
}

JsExpected<PropertyKey> eval_member_key(Interpreter& interp, const MemberProp& property, EnvId env,
                                        const SubExpressions& sub) {
    if (const auto* named = property.as<MemberPropNamed>()) return PropertyKey::string(JsString(named->name));
    if (const auto* computed = property.as<MemberPropComputed>()) {
        JsValue key = JS_TRY(sub(interp, *computed->expr, env));
        return member_key_of(interp, key);
    }
    return private_elements_refused();
}

// Converting an object key can run script, so this may fail or have effects; callers should
// convert a key once and keep the result. The number 1 becomes the string key "1".
JsExpected<PropertyKey> member_key_of(Interpreter& interp, const JsValue& key) {
    if (key.is_symbol()) return PropertyKey::symbol(key.as_symbol());
    return PropertyKey::string(JS_TRY(interp.to_string(key)));
}

JsResult super_get(Interpreter& interp, std::string_view key, EnvId env) {
    JS_TRY(interp.check_env(env));
    const ObjId home = JS_TRY(find_super_home(interp, env));
    std::optional<JsValue> receiver = interp.envs.resolve_this(env);
    // The lookup starts above the home object, so a method that overrides another does not find
    // itself. The prototype is read at each call, so a later change to it is seen.
    const std::optional<ObjId> prototype = interp.objects.record(home).prototype;
    // A home with a null prototype reads as undefined; a write through such a reference is an
    // error instead.
    if (!prototype) return JsValue::undefined();
    JsValue this_value = receiver ? std::move(*receiver) : JsValue::undefined();
    if (interp.objects.kind_if<ObjectKind::Proxy>(*prototype))
        return interp.proxy_get_guarded(*prototype, PropertyKey::string(JsString(key)), std::move(this_value));
    return interp.ordinary_get(*prototype, key, std::move(this_value));
}

// Captures the prototype and `this` now, so the later read or write needs no environment. In
// `super.x = f()`, a prototype change made by `f` does not move the target.
JsExpected<Reference> super_reference(Interpreter& interp, std::string key, EnvId env) {
    JS_TRY(interp.check_env(env));
    const ObjId home = JS_TRY(find_super_home(interp, env));
    std::optional<JsValue> receiver = interp.envs.resolve_this(env);
    return Reference{Reference::Super{std::move(key), interp.objects.record(home).prototype,
                                      receiver ? std::move(*receiver) : JsValue::undefined()}};
}

JsResult super_reference_get(Interpreter& interp, const Reference::Super& reference) {
    if (!reference.base) return JsValue::undefined();
    if (interp.objects.kind_if<ObjectKind::Proxy>(*reference.base))
        return interp.proxy_get_guarded(*reference.base, PropertyKey::string(JsString(reference.name)),
                                        reference.this_value);
    return interp.ordinary_get(*reference.base, reference.name, reference.this_value);
}

namespace {

std::unexpected<EngineError> read_only(std::string_view key) {
    return type_error("Cannot assign to read-only property '" + std::string(key) + "'");
}

// The refusals of a strict write through `super` that the ordinary set
// would drop: a read-only property or a getter without a setter on the
// prototype's chain, then, when the receiver is to take the value, its own
// accessor or read-only property, or its refusal of a new key. The walk
// is priced as the strict set of a member prices its own.
JsExpected<void> check_super_write(Interpreter& interp, ObjId base, std::string_view key, const JsValue& receiver) {
    const KeyRef resolved = interp.objects.resolve_key(key);
    const PropertyLookup found = interp.objects.find_property(base, resolved);
    JS_TRY(interp.charge_walk(found.hops));
    // A writable data property does not end the check: the value goes to the receiver, which may
    // still refuse it.
    if (const PropertyLookup::Data* data = found.data_if(); data && !data->writable) return read_only(key);
    if (const PropertyLookup::Accessor* accessor = found.accessor_if()) {
        if (!accessor->set || !accessor->set->is_function()) return read_only(key);
        // With a setter the receiver gains no property of its own, so its own state does not
        // matter.
        return {};
    }
    // No verdict is given here for these chain ends; the set that follows deals with them.
    if (found.proxy_at_end() || found.ends_at_typed_array()) return {};
    // A primitive receiver cannot take the property.
    if (!receiver.is_object()) {
        // A function is a value kind apart from objects, so it needs its own test, or a static
        // method's `this` would be refused as a primitive.
        if (receiver.is_function()) return {};
        return read_only(key);
    }
    const ObjId holder = receiver.as_object();
    if (interp.objects.kind_if<ObjectKind::Proxy>(holder)) return {};
    switch (interp.receiver_refusal(holder, key)) {
    case Interpreter::ReceiverRefusal::None: return {};
    case Interpreter::ReceiverRefusal::ReadOnly: return read_only(key);
    case Interpreter::ReceiverRefusal::NotExtensible:
        return type_error("Cannot add property " + std::string(key) + ", object is not extensible");
    case Interpreter::ReceiverRefusal::NotAnElement:
        return type_error("cannot define a TypedArray integer-indexed property");
    }
    return {};
}

}  // namespace

JsExpected<void> super_reference_put(Interpreter& interp, const Reference::Super& reference, JsValue value,
                                     bool strict) {
    const std::string& key = reference.name;
    // Refused in sloppy code too: `strict` is not consulted when there is no prototype to write
    // through.
    if (!reference.base) return type_error("Cannot set properties of null (setting '" + key + "')");
    if (interp.objects.kind_if<ObjectKind::Proxy>(*reference.base)) {
        const bool done =
            JS_TRY(interp.proxy_set(*reference.base, PropertyKey::string(JsString(key)), std::move(value),
                                    reference.this_value));
        // A trap that reports failure is an error in strict code only; otherwise the write is
        // dropped silently.
        if (!done && strict) return type_error("'set' on proxy: trap returned falsish for property '" + key + "'");
        return {};
    }
    // Has to come before the set, which would drop these refusals without a word. Sloppy code
    // skips both the check and the cost of its walk.
    if (strict) JS_TRY(check_super_write(interp, *reference.base, key, reference.this_value));
    return interp.ordinary_set(*reference.base, key, std::move(value), reference.this_value);
}

// Returns the callee's value and passes `this_value` by address so that the lookup can set the
// call's receiver. The step is charged first, so an exhausted budget stops the call before any
// lookup.
JsResult with_callee(Interpreter& interp, const ExprIdentifier& name, EnvId env, JsValue& this_value) {
    JS_TRY(interp.charge_step());
    return interp.get_binding_value(name.name, env, &this_value);
}

// Only the last name of a member chain is given: `a.b.c` yields "c", while `a[0]` and a call's
// result yield "expression".
std::string expr_display_name(const Expr& expr) {
    if (const auto* identifier = expr.as<ExprIdentifier>()) {
        // A temporary of the stepper's lowering ("%" starts no script name)
        // stands for a callee that was no name.
        const std::string_view name = identifier->name;
        return !name.empty() && name[0] == '%' ? "expression" : identifier->name.str();
    }
    if (const auto* member = expr.as<ExprMember>()) {
        if (const auto* named = member->property.as<MemberPropNamed>()) return named->name;
    }
    return "expression";
}

}  // namespace js
