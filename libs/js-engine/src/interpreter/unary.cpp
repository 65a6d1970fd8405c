// The unary operators, `delete` and the update operators.

#include "interpreter/unary.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "interpreter/assignment.hpp"
#include "interpreter/operators.hpp"

namespace js {

namespace {

// Applies operators to operands the caller has evaluated, except that `typeof` and `delete` of a
// bare name walk the environment chain here without reading the name. Both walks ask an object
// environment through object_env_has_binding and a declarative one through has_own, then move to
// the parent. An update reads the old value, steps it by one and writes it back; names and named
// members handle plain numbers themselves and hand other values to finish_update. Errors leave
// through JS_TRY at once, so a failed conversion stores nothing.
bool is_strict(const Interpreter& interp, EnvId env) {
    return interp.envs.contains(env) && interp.envs.records[env].strict;
}

// An id with no record answers false, which sends callers down the route that ignores object
// environments.
bool within_with(const Interpreter& interp, EnvId env) {
    return interp.envs.contains(env) && interp.envs.records[env].within_object_env;
}

// The bounds test comes first, so an id past the end of the object table answers false and is
// never looked up.
bool global_has_own(const Interpreter& interp, std::string_view name) {
    return interp.global_object < interp.objects.size() && interp.objects.has_own_property(interp.global_object, name);
}

// Whether `name` resolves anywhere from `env`, reading nothing: an
// uninitialised binding counts as found, and only the global object's own
// properties stand in for undeclared globals.
JsExpected<bool> identifier_resolves(Interpreter& interp, std::string_view name, EnvId env) {
    if (!within_with(interp, env)) {
        if (interp.envs.get(env, name).kind != BindingResult::Kind::NotFound) return true;
        return global_has_own(interp, name);
    }
    for (std::optional<EnvId> at = env; at && interp.envs.contains(*at);) {
        // Copied out: the HasBinding test may run script that appends records.
        std::optional<JsValue> object = interp.envs.records[*at].binding_object;
        // Read before the HasBinding test too, since the walk continues from it afterwards.
        std::optional<EnvId> parent = interp.envs.records[*at].parent;
        if (object) {
            if (JS_TRY(interp.object_env_has_binding(*object, name))) return true;
        } else if (interp.envs.has_own(*at, name)) {
            return true;
        }
        at = parent;
    }
    return global_has_own(interp, name);
}

// [[Delete]] of `key` on an object-like value: the trap of a proxy, else the
// record itself.
JsExpected<bool> delete_from(Interpreter& interp, const JsValue& base, const PropertyKey& key) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(base)) return interp.delete_property(*proxy, key);
    // A function keeps its properties on a separate object, and fetching that object can fail.
    const ObjId object = base.is_object() ? base.as_object() : JS_TRY(interp.function_object(base.as_function()));
    if (const PropertyKey::Symbol* symbol = key.symbol_if())
        return interp.objects.delete_symbol_property(object, symbol->id);
    // The charge grows with the key's length and is made before the deletion, so a refusal leaves
    // the property in place. Symbols have returned by now, so the key must hold a string.
    JS_TRY(interp.charge_work(key.string_if()->text.byte_size(), k_hashed_bytes_per_step));
    return interp.ordinary_delete(object, key.string_if()->text.view());
}

}  // namespace

// True lets the caller skip evaluation; false means the name is to be evaluated as usual, so an
// uninitialised binding is not reported as unresolvable.
JsExpected<bool> typeof_of_unresolvable(Interpreter& interp, const ExprIdentifier& identifier, EnvId env) {
    const std::string_view name = identifier.name;
    // Evaluated directly: the global object always holds these three.
    return name != "undefined" && name != "NaN" && name != "Infinity" &&
           !JS_TRY(identifier_resolves(interp, name, env));
}

JsResult delete_identifier(Interpreter& interp, std::string_view name, EnvId env) {
    // Outside `with`, a name is a declared binding or a global: neither is
    // removed.
    if (!within_with(interp, env)) return JsValue::boolean(true);
    for (std::optional<EnvId> at = env; at && interp.envs.contains(*at);) {
        std::optional<JsValue> object = interp.envs.records[*at].binding_object;
        std::optional<EnvId> parent = interp.envs.records[*at].parent;
        if (object) {
            // The innermost object holding the name settles the answer, even when its deletion
            // yields false.
            if (JS_TRY(interp.object_env_has_binding(*object, name)))
                return JsValue::boolean(JS_TRY(delete_from(interp, *object, PropertyKey::string(JsString(name)))));
        } else if (interp.envs.has_own(*at, name)) {
            // A declared binding hides any `with` object further out, so the search must stop here
            // or it would delete a property the name does not refer to.
            return JsValue::boolean(true);
        }
        at = parent;
    }
    return JsValue::boolean(true);
}

JsResult delete_property_of(Interpreter& interp, const JsValue& base, const PropertyKey& key, EnvId env) {
    if (base.is_nullish()) return type_error("Cannot delete property of " + base.to_display_string());
    // A primitive has no own properties to remove.
    if (!base.is_object() && !base.is_function()) return JsValue::boolean(true);
    const bool deleted = JS_TRY(delete_from(interp, base, key));
    // Strictness matters only for a refused deletion: strict code gets a type error, other code
    // gets false.
    if (!deleted && is_strict(interp, env)) return type_error("Cannot delete property in strict mode");
    return JsValue::boolean(deleted);
}

namespace {

JsResult bitwise_not(Interpreter& interp, const JsValue& value) {
    JsValue numeric = JS_TRY(to_numeric(interp, value));
    // Works on the value wrapped to 32 bits: 5 gives -6, and 4294967295 wraps to -1 and gives 0.
    if (numeric.is_number()) return JsValue::number(~to_int32(numeric.as_number()));
    // ~x is -(x + 1).
    std::optional<BigInt> incremented = BigInt::add(numeric.as_bigint(), BigInt::from_i64(1));
    if (!incremented) return bigint_result(std::nullopt);
    // For 5n the sum is 6n and the answer -6n.
    return JsValue::bigint(BigInt::neg(*incremented));
}

}  // namespace

JsResult apply_unary(Interpreter& interp, UnaryOp op, JsValue value) {
    switch (op) {
    case UnaryOp::Minus: {
        JsValue numeric = JS_TRY(to_numeric(interp, value));
        // Negation, unlike subtracting from zero, turns 0 into -0.
        if (numeric.is_number()) return JsValue::number(-numeric.as_number());
        return JsValue::bigint(BigInt::neg(numeric.as_bigint()));
    }
    // Asks for a number rather than a numeric, because the language refuses unary plus on a
    // BigInt.
    case UnaryOp::Plus: return JsValue::number(JS_TRY(interp.to_number(std::move(value))));
    case UnaryOp::Not: return JsValue::boolean(!to_boolean(value));
    case UnaryOp::BitNot: return bitwise_not(interp, value);
    case UnaryOp::Void: return JsValue::undefined();
    // Both cases end in the internal error below, so callers must handle these operators before
    // calling.
    case UnaryOp::Typeof:
    case UnaryOp::Delete: break;
    }
    return Interpreter::internal_error("unknown unary operator");
}

JsResult finish_update(Interpreter& interp, UpdateOp op, bool prefix, Reference reference, JsValue old_value,
                       EnvId env) {
    const bool increment = op == UpdateOp::Increment;
    // Converted once and before the write. A postfix `++` on the string "5" stores 6 and answers
    // the number 5, not the string.
    JsValue old_numeric = JS_TRY(to_numeric(interp, old_value));
    JsValue new_value;
    if (old_numeric.is_number()) {
        new_value = JsValue::number(old_numeric.as_number() + (increment ? 1.0 : -1.0));
    } else {
        const BigInt one = BigInt::from_i64(1);
        // The step must be a BigInt as well, and a failed result returns before put_value, leaving
        // the target unchanged.
        new_value = JS_TRY(bigint_result(increment ? BigInt::add(old_numeric.as_bigint(), one)
                                                   : BigInt::sub(old_numeric.as_bigint(), one)));
    }
    JS_TRY(interp.put_value(reference, new_value, env));
    return prefix ? new_value : old_numeric;
}

JsResult update_identifier(Interpreter& interp, UpdateOp op, bool prefix, const ExprIdentifier& identifier,
                           EnvId env, GlobalSlotMemo* memo) {
    const double delta = op == UpdateOp::Increment ? 1.0 : -1.0;
    // A value here means the step is already stored, so only the answer remains: from 7, `++`
    // gives 8 as prefix and 7 as postfix. No value means the ordinary read and write must follow.
    if (std::optional<double> old_number = JS_TRY(interp.update_memoized_global(identifier, delta, env, memo)))
        return JsValue::number(prefix ? *old_number + delta : *old_number);
    JsValue old_value = JS_TRY(interp.read_identifier(identifier, env, memo));
    // A number is already numeric, so the old value can be answered as it stands, with no
    // conversion or Reference.
    if (old_value.is_number()) {
        JsValue new_value = JsValue::number(old_value.as_number() + delta);
        JS_TRY(interp.write_identifier(identifier, new_value, env, memo));
        return prefix ? new_value : old_value;
    }
    return finish_update(interp, op, prefix, Reference::identifier(identifier), std::move(old_value), env);
}

JsResult update_named_member(Interpreter& interp, UpdateOp op, bool prefix, JsValue base, const MemberPropNamed& named,
                             EnvId env, MemberSite& cache) {
    JsValue old_value = JS_TRY(interp.get_member(base, named, cache));
    if (old_value.is_number()) {
        JsValue new_value = JsValue::number(old_value.as_number() + (op == UpdateOp::Increment ? 1.0 : -1.0));
        // Must pass before the record is indexed directly on the next line.
        JS_TRY(interp.check_env(env));
        const bool strict = interp.envs.records[env].strict;
        JS_TRY(interp.put_member(base, named, new_value, strict, cache));
        return prefix ? new_value : old_value;
    }
    // `base` may be moved only here, after its last use on this path.
    return finish_update(interp, op, prefix, Reference::named(std::move(base), named), std::move(old_value), env);
}

JsResult update_reference(Interpreter& interp, UpdateOp op, bool prefix, Reference reference, EnvId env) {
    // One Reference serves both the read and the write, so the target's object and key expressions
    // are not evaluated again.
    JsValue old_value = JS_TRY(interp.get_value(reference, env));
    return finish_update(interp, op, prefix, std::move(reference), std::move(old_value), env);
}

}  // namespace js
