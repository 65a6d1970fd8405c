// Identifier references and bindings: reading and writing names by
// precomputed slot or by name (through `with` objects and @@unscopables),
// the global-object mirror of global bindings, declaration bindings,
// private names, and GetValue / PutValue on the four forms of reference.
//
// The global record holds ordinary declarative bindings; a global binding
// that is also an own property of the global object stays equal on both
// sides: a binding write here writes the property after it, and a property
// write through the global object (set_v) writes the binding.

#include <utility>

#include "interpreter/call_expressions.hpp"
#include "interpreter/interpreter.hpp"
#include "parser/early_errors.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

std::unexpected<EngineError> not_defined(std::string_view name) {
    return reference_error(std::string(name) + " is not defined");
}
std::unexpected<EngineError> before_initialization(std::string_view name) {
    return reference_error("Cannot access '" + std::string(name) + "' before initialization");
}
std::unexpected<EngineError> assignment_to_constant(std::string_view name) {
    return type_error("Assignment to constant variable '" + std::string(name) + "'");
}
// The refusals of private access, out of line: a private read or write
// is a hot path that builds no text.
[[gnu::cold, gnu::noinline]] std::unexpected<EngineError> no_private_member(std::string_view name) {
    return type_error("object has no private member #" + std::string(name));
}
[[gnu::cold, gnu::noinline]] std::unexpected<EngineError> undefined_private_name(std::string_view name) {
    return syntax_error("private name #" + std::string(name) + " is not defined");
}
// "private <kind> #<name> <what>".
[[gnu::cold, gnu::noinline]] std::unexpected<EngineError> private_refusal(const char* kind, std::string_view name,
                                                                          const char* what) {
    return type_error("private " + std::string(kind) + " #" + std::string(name) + " " + what);
}

}  // namespace

// --- Reading -------------------------------------------------------------------------

JsResult Interpreter::read_global_fallback(std::string_view name) {
    if (has_global_object() && objects.has_own_property(global_object, name))
        return ordinary_get(global_object, name, JsValue::object(global_object));
    return not_defined(name);
}

JsResult Interpreter::get_identifier_value(std::string_view name, std::optional<BindingSlot> slot, EnvId env,
                                          NameFilter filter) {
    JS_TRY(check_env(env));
    if (envs.records[env].within_object_env) return get_binding_value(name, env);
    if (slot) {
        BindingResult read = envs.get_slot(env, slot->hops, slot->index);
        if (read.kind == BindingResult::Kind::Found) return std::move(read.value);
        if (read.kind == BindingResult::Kind::Uninitialized) return before_initialization(name);
    }
    BindingResult read = envs.get(env, name, filter);
    if (read.kind == BindingResult::Kind::Found) return std::move(read.value);
    if (read.kind == BindingResult::Kind::Uninitialized) return before_initialization(name);
    return read_global_fallback(name);
}

Binding* Interpreter::memoized_global_binding(const ExprIdentifier& identifier, EnvId env, std::uint32_t slot,
                                              NameFilter filter) {
    if (slot == GlobalSlotMemo::k_no_slot || !envs.contains(env)) return nullptr;
    EnvRecord* record = &envs.records[env];
    // Object environments resolve by name, and a record inside one is marked.
    if (record->within_object_env) return nullptr;
    const std::string_view name = identifier.name;
    // A chain always ends at the global record; the bound only keeps a
    // broken one finite.
    for (std::size_t hops = 0; env != global_env; ++hops) {
        // The filter answers for most records without reading a name.
        if (envs.holds(*record, name, filter)) return nullptr;
        if (!record->parent || !envs.contains(*record->parent) || hops > envs.size()) return nullptr;
        env = *record->parent;
        record = &envs.records[env];
    }
    if (slot >= record->slots.size()) return nullptr;
    return &record->slots[slot];
}

void Interpreter::remember_global_slot(const ExprIdentifier& identifier, EnvId env, GlobalSlotMemo& memo) {
    if (!envs.contains(env) || envs.records[env].within_object_env) return;
    std::optional<std::pair<EnvId, std::uint32_t>> holder = envs.locate(env, identifier.name);
    // A name another record holds is looked up by name every time, without
    // a second walk to try the memo again; its filter still spares that
    // walk the records that cannot hold it.
    memo.set(m_serial, holder && holder->first == global_env ? holder->second : GlobalSlotMemo::k_no_slot,
             envs.name_bits(identifier.name));
}

JsResult Interpreter::read_identifier(const ExprIdentifier& identifier, EnvId env, GlobalSlotMemo* memo) {
    if (identifier.slot) {
        // A plain site is outside every object environment and its binding
        // initialised: the slot is the answer.
        if (identifier.slot->plain) [[likely]] {
            if (const Binding* binding = envs.binding_at(env, identifier.slot->hops, identifier.slot->index)) [[likely]]
                return binding->value;
        }
        // The usual answer of get_identifier_value, read in place: a record
        // outside any object environment, its binding initialised.
        if (envs.contains(env) && !envs.records[env].within_object_env) [[likely]] {
            const Binding* binding = envs.binding_at(env, identifier.slot->hops, identifier.slot->index);
            if (binding && binding->initialized) [[likely]]
                return binding->value;
        }
        return get_identifier_value(identifier.name, identifier.slot, env);
    }
    // A use without a memo of its own finds the binding as a first visit
    // does, with nothing to remember it in.
    GlobalSlotMemo cold;
    GlobalSlotMemo& global = memo ? *memo : cold;
    std::uint32_t slot = 0;
    std::uint32_t name_bits = 0;
    if (!global.get(m_serial, slot, name_bits)) {
        JsResult value = get_identifier_value(identifier.name, std::nullopt, env);
        if (value && memo) remember_global_slot(identifier, env, global);
        return value;
    }
    const NameFilter filter = NameFilter::of_name(name_bits);
    if (const Binding* binding = memoized_global_binding(identifier, env, slot, filter);
        binding && binding->initialized)
        return binding->value;
    return get_identifier_value(identifier.name, std::nullopt, env, filter);
}

JsExpected<void> Interpreter::write_identifier(const ExprIdentifier& identifier, JsValue value, EnvId env,
                                               GlobalSlotMemo* memo) {
    if (identifier.slot && identifier.slot->plain) [[likely]] {
        // Only a constant's refusal is left to tell.
        if (Binding* binding = envs.mutable_binding_at(env, identifier.slot->hops, identifier.slot->index);
            binding && binding->is_mutable) [[likely]] {
            binding->value = std::move(value);
            return {};
        }
    }
    if (identifier.slot) return set_mutable_binding(identifier.name, identifier.slot, std::move(value), env);
    // A use without a memo of its own finds the binding as a first visit
    // does, with nothing to remember it in.
    GlobalSlotMemo cold;
    GlobalSlotMemo& global = memo ? *memo : cold;
    std::uint32_t slot = 0;
    std::uint32_t name_bits = 0;
    if (!global.get(m_serial, slot, name_bits)) {
        JsExpected<void> written = set_mutable_binding(identifier.name, std::nullopt, std::move(value), env);
        if (written && memo) remember_global_slot(identifier, env, global);
        return written;
    }
    const NameFilter filter = NameFilter::of_name(name_bits);
    if (Binding* binding = memoized_global_binding(identifier, env, slot, filter);
        binding && binding->initialized && binding->is_mutable) {
        // As set_binding_by_name does for a binding found in the global
        // record: the binding, then its global-object twin.
        binding->value = value;
        return write_global_twin(identifier.name, slot, value);
    }
    return set_mutable_binding(identifier.name, std::nullopt, std::move(value), env, filter);
}

JsExpected<std::optional<double>> Interpreter::update_memoized_global(const ExprIdentifier& identifier, double delta,
                                                                      EnvId env, GlobalSlotMemo* memo) {
    if (identifier.slot) return std::nullopt;
    if (!memo) return std::nullopt;
    const GlobalSlotMemo& global = *memo;
    std::uint32_t slot = 0;
    std::uint32_t name_bits = 0;
    if (!global.get(m_serial, slot, name_bits)) return std::nullopt;
    Binding* binding = memoized_global_binding(identifier, env, slot, NameFilter::of_name(name_bits));
    if (!binding || !binding->initialized || !binding->is_mutable || !binding->value.is_number())
        return std::nullopt;
    const double old_value = binding->value.as_number();
    binding->value = JsValue::number(old_value + delta);
    JS_TRY(write_global_twin(identifier.name, slot, binding->value));
    return old_value;
}

VARN_EVERY_RUN JsResult Interpreter::get_binding_value(std::string_view name, EnvId env, JsValue* with_object) {
    JS_TRY(check_env(env));
    for (std::optional<EnvId> at = env; at;) {
        // Copied out: the HasBinding test may run script that appends records.
        std::optional<JsValue> object = envs.records[*at].binding_object;
        std::optional<EnvId> parent = envs.records[*at].parent;
        if (object) {
            if (JS_TRY(object_env_has_binding(*object, name))) {
                if (with_object) *with_object = *object;
                return get_v(*object, name);
            }
        } else if (std::optional<std::uint32_t> slot = envs.own_slot(*at, name)) {
            const Binding& binding = envs.records[*at].slots[*slot];
            if (!binding.initialized) return before_initialization(name);
            return binding.value;
        }
        at = parent && envs.contains(*parent) ? parent : std::nullopt;
    }
    return read_global_fallback(name);
}

JsExpected<bool> Interpreter::object_env_has_binding(const JsValue& object, std::string_view name) {
    if (!JS_TRY(has_property(object, name))) return false;
    JsValue unscopables = JS_TRY(get_symbol(object, symbol(WellKnownSymbol::Unscopables)));
    if (!unscopables.is_object() && !unscopables.is_function()) return true;
    JsValue blocked = JS_TRY(get_v(unscopables, name));
    return !to_boolean(blocked);
}

// --- Writing -------------------------------------------------------------------------

JsExpected<void> Interpreter::write_global_property_if_own(std::string_view name, const JsValue& value) {
    if (!has_global_object() || !objects.has_own_property(global_object, name)) return {};
    return ordinary_set(global_object, name, value, JsValue::object(global_object));
}

JsExpected<void> Interpreter::write_global_twin(std::string_view name, std::uint32_t slot, const JsValue& value) {
    if (!has_global_object()) return {};
    // The twin's key is resolved once per global slot: a loop over a global
    // `var` writes it on every pass. Only a named key the interner holds is
    // kept (no global object key routes as an index or "length" on a record
    // without elements, but such a name simply takes the general way).
    // A top-level `let` has no twin as a rule: its name is never interned
    // unless a script makes it a key, and while the interner has not grown,
    // it is not asked again (that lookup was most of a loop's write).
    KeyId id = k_no_twin_key;
    if (slot < m_global_twin_keys.size()) {
        const GlobalTwinKey known = m_global_twin_keys[slot];
        if (known.id == k_no_twin_key && known.keys_when_missing == objects.interner().size()) [[likely]]
            return {};
        id = known.id;
    }
    if (id == k_no_twin_key) {
        const KeyRef key = objects.resolve_key(name);
        if (key.route != KeyRef::Route::Named) {
            if (!objects.has_own_property(global_object, key)) return {};
            return ordinary_set(global_object, key, value, JsValue::object(global_object));
        }
        if (slot >= m_global_twin_keys.size()) m_global_twin_keys.resize(std::size_t{slot} + 1);
        // A key the run has never interned is no property of the global
        // object yet: remembered with the interner's size, and resolved
        // again once that grows.
        if (!key.id) {
            m_global_twin_keys[slot].keys_when_missing = static_cast<std::uint32_t>(key.keys_when_missing);
            return {};
        }
        m_global_twin_keys[slot] = GlobalTwinKey{*key.id, k_no_twin_key};
        id = *key.id;
    }
    const PropertyRef own = objects.own_named_property(global_object, id);
    if (!own) return {};
    // An own writable data property takes the value as the ordinary set
    // would, without its lookups; anything else goes the ordinary way (the
    // key built only then: building it on every write cost more than the
    // lookup).
    if (own.writable()) {
        *own.value() = value;
        return {};
    }
    return ordinary_set(global_object, KeyRef{name, id, 0, 0, KeyRef::Route::Named}, value,
                        JsValue::object(global_object));
}

JsExpected<void> Interpreter::write_undeclared(std::string_view name, JsValue value, bool strict) {
    if (!has_global_object()) return not_defined(name);
    if (strict) {
        // Strict code may not create a global, but writes one the global
        // object already has (made by `globalThis.x = ...` or a sloppy
        // assignment), and learns when a read-only one refuses the value.
        const JsValue global = JsValue::object(global_object);
        if (!JS_TRY(has_property(global, name))) return not_defined(name);
        return set_property(global, name, std::move(value));
    }
    return ordinary_set(global_object, name, std::move(value), JsValue::object(global_object));
}

JsExpected<void> Interpreter::set_binding_by_name(std::string_view name, JsValue value, EnvId from, bool strict,
                                                  NameFilter filter) {
    EnvId holder = from;
    BindingResult written = envs.set_binding_value(from, name, value, &holder, filter);
    switch (written.kind) {
    case BindingResult::Kind::Uninitialized: return before_initialization(name);
    case BindingResult::Kind::AssignToConst: return assignment_to_constant(name);
    case BindingResult::Kind::AssignToFunctionName:
        if (strict) return assignment_to_constant(name);
        return {};
    case BindingResult::Kind::Found:
        // Only a global binding has a global-object twin; a local binding
        // that shares a global's name leaves the global alone.
        if (holder == global_env) return write_global_property_if_own(name, value);
        return {};
    case BindingResult::Kind::NotFound: break;
    }
    return write_undeclared(name, std::move(value), strict);
}

JsExpected<void> Interpreter::set_mutable_binding(std::string_view name, std::optional<BindingSlot> slot,
                                                  JsValue value, EnvId env, NameFilter filter) {
    JS_TRY(check_env(env));
    if (envs.records[env].within_object_env) return set_binding_in_env(name, std::move(value), env);
    if (slot) {
        BindingResult written = envs.set_slot(env, slot->hops, slot->index, value);
        switch (written.kind) {
        case BindingResult::Kind::Found: return {};
        case BindingResult::Kind::Uninitialized: return before_initialization(name);
        case BindingResult::Kind::AssignToConst: return assignment_to_constant(name);
        case BindingResult::Kind::AssignToFunctionName:
            if (envs.records[env].strict) return assignment_to_constant(name);
            return {};
        case BindingResult::Kind::NotFound: break;
        }
    }
    return set_binding_by_name(name, std::move(value), env, envs.records[env].strict, filter);
}

JsExpected<void> Interpreter::set_binding_in_env(std::string_view name, JsValue value, EnvId env) {
    JS_TRY(check_env(env));
    const bool strict = envs.records[env].strict;
    for (std::optional<EnvId> at = env; at;) {
        std::optional<JsValue> object = envs.records[*at].binding_object;
        std::optional<EnvId> parent = envs.records[*at].parent;
        if (object) {
            // The sloppy [[Set]], in strict code too.
            if (JS_TRY(object_env_has_binding(*object, name))) return set_v(*object, name, std::move(value));
        } else if (envs.has_own(*at, name)) {
            return set_binding_by_name(name, std::move(value), *at, strict);
        }
        at = parent && envs.contains(*parent) ? parent : std::nullopt;
    }
    return write_undeclared(name, std::move(value), strict);
}

JsExpected<void> Interpreter::assign_identifier(std::string_view name, JsValue value, EnvId env) {
    if (!envs.contains(env)) return {};
    if (envs.records[env].within_object_env) {
        (void)set_binding_in_env(name, std::move(value), env);  // reports nothing by contract
        return {};
    }
    EnvId holder = env;
    BindingResult written = envs.set_binding_value(env, name, value, &holder);
    if (written.kind == BindingResult::Kind::NotFound && envs.records[env].strict && has_global_object() &&
        objects.has_own_property(global_object, name)) {
        // A global var without a binding: the global object's property is
        // the variable (`undefined`, `NaN`, `Infinity`).
        return set_property(JsValue::object(global_object), name, std::move(value));
    }
    const bool global_twin = written.kind == BindingResult::Kind::NotFound ||
                             (written.kind == BindingResult::Kind::Found && holder == global_env);
    if (global_twin) (void)write_global_property_if_own(name, value);
    return {};
}

JsExpected<void> Interpreter::create_var_bindings(DeclKind kind, std::span<const Declarator> declarators,
                                                  EnvId env) {
    JS_TRY(check_env(env));
    // A declarator of one plain name (most are) is declared without a list
    // of names made for it; the order of the names stays the source order.
    std::vector<std::string_view> names;
    for (const Declarator& declarator : declarators) {
        if (!declarator.target) continue;
        if (const auto* identifier = declarator.target->as<PatternIdentifier>()) {
            const std::string_view name = identifier->name;
            JS_TRY(create_var_bindings(kind, std::span<const std::string_view>(&name, 1), env));
            continue;
        }
        names.clear();
        collect_bound_names(*declarator.target, names);
        JS_TRY(create_var_bindings(kind, names, env));
    }
    return {};
}

JsExpected<void> Interpreter::create_var_bindings(DeclKind kind, std::span<const std::string_view> names,
                                                  EnvId env) {
    JS_TRY(check_env(env));
    for (std::string_view name : names) {
        switch (kind) {
        case DeclKind::Var:
            if (env == global_env && has_global_object() && !envs.has_own(env, name) &&
                objects.has_own_property(global_object, name)) {
                // A property of the global object without a binding is the
                // variable itself (`var undefined` changes nothing, and a
                // read-only one keeps its value).
                break;
            }
            if (!envs.has_own(env, name)) envs.declare_binding(env, name, true, true, JsValue::undefined());
            if (env == global_env && has_global_object() && !objects.has_own_property(global_object, name)) {
                StoreResult<void> defined = objects.define_property(
                    global_object, name, Property::data(JsValue::undefined(), true, true, false));
                if (!defined) return std::unexpected(object_error_completion(defined.error()));
            }
            break;
        case DeclKind::Let: envs.declare_binding(env, name, true, false, JsValue::undefined()); break;
        case DeclKind::Const:
        case DeclKind::Using:
        case DeclKind::AwaitUsing: envs.declare_binding(env, name, false, false, JsValue::undefined()); break;
        }
    }
    return {};
}

// --- Private names -----------------------------------------------------------------------

namespace {

struct PrivateTarget {
    ObjId object = 0;
    std::uint32_t id = 0;
};

// Inlined into its two callers: a private read or write is mostly this.
[[gnu::always_inline]] inline JsExpected<PrivateTarget> private_target(Interpreter& interp, const JsValue& base,
                                                                       std::string_view name, PrivateNameMemo* memo) {
    std::optional<std::uint32_t> id = memo ? interp.envs.find_private_name(interp.private_scope, name, *memo)
                                           : interp.envs.find_private_name(interp.private_scope, name);
    if (!id) [[unlikely]]
        return undefined_private_name(name);
    if (base.is_object()) [[likely]]
        return PrivateTarget{base.as_object(), *id};
    if (base.is_function()) {
        ObjId object = JS_TRY(interp.function_object(base.as_function()));
        return PrivateTarget{object, *id};
    }
    return no_private_member(name);
}

}  // namespace

// The element is read in place: nothing runs between the find and the
// read or write, and an accessor's function is copied out before its call.
JsResult Interpreter::private_get(const JsValue& base, std::string_view name, PrivateNameMemo* memo) {
    const PrivateTarget target = JS_TRY(private_target(*this, base, name, memo));
    const PrivateElement* element = objects.record(target.object).private_elements.find(target.id);
    if (!element) return no_private_member(name);
    if (const PrivateElement::Field* field = element->field_if()) return field->value;
    if (const PrivateElement::Method* method = element->method_if()) return JsValue::function(method->function);
    const std::optional<std::uint32_t> getter = element->accessor_if()->get;
    if (!getter) return private_refusal("member", name, "has no getter");
    return call_function(*getter, base, {});
}

JsExpected<void> Interpreter::private_set(const JsValue& base, std::string_view name, JsValue value,
                                          PrivateNameMemo* memo) {
    const PrivateTarget target = JS_TRY(private_target(*this, base, name, memo));
    PrivateElement* element = objects.record(target.object).private_elements.find(target.id);
    if (!element) return no_private_member(name);
    if (auto* field = std::get_if<PrivateElement::Field>(&element->payload)) {
        field->value = std::move(value);
        return {};
    }
    if (element->method_if()) return private_refusal("method", name, "is not writable");
    const std::optional<std::uint32_t> setter = element->accessor_if()->set;
    if (!setter) return private_refusal("member", name, "has no setter");
    std::vector<JsValue> args;
    args.push_back(std::move(value));
    JS_TRY(call_function(*setter, base, std::move(args)));
    return {};
}

// --- Member keys ----------------------------------------------------------------------------

KeyRef Interpreter::member_key(std::string_view name, KeyMemo& memo) {
    std::uint32_t id = 0;
    std::uint32_t extra = 0;
    if (memo.get(m_serial, id, extra)) {
        if (id != k_missing_key) {
            return KeyRef{name, id, 0, 0, extra == k_length_route ? KeyRef::Route::Length : KeyRef::Route::Named};
        }
        // A missing name stays missing until the interner grows.
        if (extra == objects.interner().size()) return KeyRef{name, std::nullopt, extra};
    }
    KeyRef key = objects.resolve_key(name);
    // Only names and "length" are remembered: an index (which no name after
    // `.` is, but a literal's string key may be) goes by its text every
    // time, as does a "length" the interner lacks.
    if (key.route == KeyRef::Route::Index) return key;
    if (key.id) {
        memo.set(m_serial, *key.id, key.route == KeyRef::Route::Length ? k_length_route : k_named_route);
    } else if (key.route == KeyRef::Route::Named) {
        memo.set(m_serial, k_missing_key, static_cast<std::uint32_t>(key.keys_when_missing));
    }
    return key;
}

// --- GetValue and PutValue ------------------------------------------------------------------

JsResult Interpreter::property_ref_base(const Reference& reference) {
    const auto* computed = std::get_if<Reference::Computed>(&reference.payload);
    if (!computed) return internal_error("property_ref_base on a reference that is not computed");
    if (computed->base.is_nullish())
        return type_error("Cannot access property of " + computed->base.to_display_string());
    return computed->base;
}

JsExpected<PropertyKey> Interpreter::property_ref_key(Reference& reference) {
    auto* computed = std::get_if<Reference::Computed>(&reference.payload);
    if (!computed) return internal_error("property_ref_key on a reference that is not computed");
    if (const PropertyKey* converted = std::get_if<PropertyKey>(&computed->key)) return *converted;
    const JsValue& key = std::get<JsValue>(computed->key);
    PropertyKey converted =
        key.is_symbol() ? PropertyKey::symbol(key.as_symbol()) : PropertyKey::string(JS_TRY(to_string(key)));
    computed->key = converted;
    return converted;
}

namespace {

// The array index of a computed reference whose key is a number not yet
// converted: its text would name the same property, and making it has no
// effect a script could see, so it is never made.
std::optional<std::uint32_t> number_key_of(const Reference& reference) {
    const auto* computed = std::get_if<Reference::Computed>(&reference.payload);
    const JsValue* key = computed ? std::get_if<JsValue>(&computed->key) : nullptr;
    return key ? number_array_index(*key) : std::nullopt;
}

}  // namespace

JsResult Interpreter::get_value(Reference& reference, EnvId env) {
    if (const auto* identifier = std::get_if<Reference::Identifier>(&reference.payload)) {
        if (identifier->node) return read_identifier(*identifier->node, env);
        return get_identifier_value(identifier->name, identifier->slot, env);
    }
    if (const auto* named = std::get_if<Reference::Named>(&reference.payload)) {
        if (named->node) {
            MemberSite cold;
            return get_member(named->base, *named->node, cold);
        }
        return get_v(named->base, objects.resolve_key(named->name));
    }
    if (const auto* priv = std::get_if<Reference::Private>(&reference.payload))
        return private_get(priv->base, priv->name, priv->memo);
    if (const auto* super = std::get_if<Reference::Super>(&reference.payload))
        return super_reference_get(*this, *super);
    // The base is tested before the key is converted.
    JsValue base = JS_TRY(property_ref_base(reference));
    if (std::optional<std::uint32_t> index = number_key_of(reference)) return get_index(base, *index);
    PropertyKey key = JS_TRY(property_ref_key(reference));
    if (const PropertyKey::Symbol* symbol = key.symbol_if()) return get_symbol(base, symbol->id);
    return get_v(base, key.string_if()->text.view());
}

JsExpected<void> Interpreter::put_value(Reference& reference, JsValue value, EnvId env) {
    JS_TRY(check_env(env));
    const bool strict = envs.records[env].strict;
    if (const auto* identifier = std::get_if<Reference::Identifier>(&reference.payload)) {
        if (identifier->node) return write_identifier(*identifier->node, std::move(value), env);
        return set_mutable_binding(identifier->name, identifier->slot, std::move(value), env);
    }
    if (const auto* named = std::get_if<Reference::Named>(&reference.payload)) {
        if (named->node) {
            MemberSite cold;
            return put_member(named->base, *named->node, std::move(value), strict, cold);
        }
        const KeyRef key = objects.resolve_key(named->name);
        if (strict) return set_property(named->base, key, std::move(value));
        return set_v(named->base, key, std::move(value));
    }
    if (const auto* priv = std::get_if<Reference::Private>(&reference.payload))
        return private_set(priv->base, priv->name, std::move(value), priv->memo);
    if (const auto* super = std::get_if<Reference::Super>(&reference.payload))
        return super_reference_put(*this, *super, std::move(value), strict);
    JsValue base = JS_TRY(property_ref_base(reference));
    if (std::optional<std::uint32_t> index = number_key_of(reference))
        return set_index(base, *index, std::move(value), strict);
    PropertyKey key = JS_TRY(property_ref_key(reference));
    if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
        if (strict) return set_symbol_or_throw(base, symbol->id, std::move(value));
        return set_symbol(base, symbol->id, std::move(value));
    }
    if (strict) return set_property(base, key.string_if()->text.view(), std::move(value));
    return set_v(base, key.string_if()->text.view(), std::move(value));
}

}  // namespace js
