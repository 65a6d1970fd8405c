// Class definitions and instance elements.
//
// A class evaluation gives every private name a fresh identity in a new
// private-name scope, makes the constructor and its prototype, links them
// to the heritage, then runs two passes over the members: private methods
// and accessors first (so they exist before any initialiser runs), then
// everything else in member order. Public keys may be Symbols; a field's
// definition replaces an existing configurable property of its key (so a
// static `name` field defines "name").

#include "interpreter/classes.hpp"

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/assignment.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "js/number_text.hpp"

namespace js {

namespace {

bool is_constructor_member(const ClassMember& member) {
    const auto* method = member.as<ClassMemberMethod>();
    if (!method || method->is_static) return false;
    if (const auto* identifier = method->key.as<PropNameIdentifier>()) return identifier->name == "constructor";
    if (const auto* string = method->key.as<PropNameString>()) return string->value == "constructor";
    return false;
}

const std::string* private_key(const PropName& key) {
    const auto* name = key.as<PropNamePrivate>();
    return name ? &name->name : nullptr;
}

void set_home_object(Interpreter& interp, std::uint32_t function, ObjId home) {
    if (function >= interp.functions.size()) return;
    if (auto* script = interp.functions[function].as<FunctionRecord::ScriptFunction>()) script->home_object = home;
}

std::string accessor_prefix(const ClassMemberAccessor& accessor) {
    return accessor.kind == AccessorKind::Getter ? "get " : "set ";
}

std::optional<Property> own_property(const Interpreter& interp, ObjId object, const PropertyKey& key) {
    if (const PropertyKey::String* text = key.string_if()) return interp.objects.get_own_property(object, text->text.view());
    return interp.objects.get_own_symbol_property(object, key.symbol_if()->id);
}

JsExpected<void> define_own(Interpreter& interp, ObjId object, const PropertyKey& key, Property property) {
    if (const PropertyKey::String* text = key.string_if()) {
        StoreResult<void> defined = interp.objects.define_property(object, text->text.view(), std::move(property));
        if (!defined) return std::unexpected(object_error_completion(defined.error()));
        return {};
    }
    interp.objects.define_symbol_property(object, key.symbol_if()->id, std::move(property));
    return {};
}

// How a field's key reads in the refusal of its definition.
std::string field_key_text(const Interpreter& interp, const PropertyKey& key) {
    if (const PropertyKey::String* text = key.string_if()) return text->text.str();
    const std::optional<JsString>& description = interp.symbols[key.symbol_if()->id];
    return "Symbol(" + (description ? description->str() : std::string()) + ")";
}

// A public field: a new writable, enumerable, configurable data property. An
// existing property the plain store refuses (read-only or an accessor) is
// replaced when configurable. The definition must succeed, so a
// non-configurable property, or a new key on an object that is not
// extensible (an initialiser may have frozen `this`), is a TypeError.
JsExpected<void> define_field(Interpreter& interp, ObjId object, const PropertyKey& key, JsValue value) {
    std::optional<Property> existing = own_property(interp, object, key);
    if (existing && !existing->configurable())
        return type_error("Cannot redefine property: " + field_key_text(interp, key));
    if (!existing && interp.objects.record(object).non_extensible)
        return type_error("Cannot define property " + field_key_text(interp, key) + ", object is not extensible");
    const Property::Data* data = existing ? existing->data_if() : nullptr;
    if (existing && existing->configurable() && !(data && data->writable))
        return define_own(interp, object, key, Property::plain(std::move(value)));
    if (const PropertyKey::String* text = key.string_if()) {
        StoreResult<void> stored = interp.objects.set_own_value(object, text->text.view(), std::move(value));
        if (!stored) return std::unexpected(object_error_completion(stored.error()));
        return {};
    }
    interp.objects.set_symbol_value(object, key.symbol_if()->id, std::move(value));
    return {};
}

// An accessor half defined on `target`, keeping the other half of an
// existing accessor of that key.
JsExpected<void> define_accessor_half(Interpreter& interp, ObjId target, const PropertyKey& key, JsValue function,
                                      AccessorKind kind, bool enumerable) {
    std::optional<JsValue> get;
    std::optional<JsValue> set;
    if (std::optional<Property> existing = own_property(interp, target, key)) {
        if (const Property::Accessor* accessor = existing->accessor_if()) {
            get = accessor->get;
            set = accessor->set;
        }
    }
    (kind == AccessorKind::Getter ? get : set) = std::move(function);
    return define_own(interp, target, key, Property::accessor(std::move(get), std::move(set), enumerable, true));
}

// Runs a field initialiser as its own strict function body with `this` and,
// for `super`, the home object of the class's methods (the prototype, or
// the constructor for a static field). The caller names an anonymous
// function or class it makes after the field (ClassCode::Member::
// names_function): the name is made only for such a field.
JsResult eval_initializer(Interpreter& interp, const FieldInitializer* initializer, EnvId scope, JsValue this_value,
                          std::optional<ObjId> home) {
    if (!initializer) return JsValue::undefined();
    JS_TRY(interp.check_env(scope));
    const EnvId env = interp.envs.new_function_env(scope, std::move(this_value), home, std::nullopt);
    const EnvReleaseGuard release(interp.envs, env);
    interp.envs.records[env].strict = true;
    return run_flat_expression(interp, *initializer->node, env);
}

void add_private_method(std::vector<std::pair<PrivateNameId, PrivateElement>>& list, PrivateNameId id,
                        PrivateElement element) {
    list.emplace_back(id, std::move(element));
}

// Where in its list each private name's accessor is, by the name's place
// in the class's list (k_none: no accessor yet): a class of many accessors
// is not searched for each. Made at the first private accessor.
struct AccessorPlaces {
    static constexpr std::uint32_t k_none = ~std::uint32_t{0};
    std::vector<std::uint32_t> at;
};

// A private accessor half joins the accessor of its name (`index` in the
// class's list of `names` names) when the list has one already.
void add_private_accessor(std::vector<std::pair<PrivateNameId, PrivateElement>>& list, AccessorPlaces& places,
                          std::size_t names, std::uint32_t index, PrivateNameId id, AccessorKind kind,
                          std::uint32_t function) {
    if (places.at.empty()) places.at.assign(names, AccessorPlaces::k_none);
    if (const std::uint32_t at = places.at[index]; at != AccessorPlaces::k_none) {
        if (auto* accessor = std::get_if<PrivateElement::Accessor>(&list[at].second.payload)) {
            (kind == AccessorKind::Getter ? accessor->get : accessor->set) = function;
            return;
        }
    }
    PrivateElement::Accessor accessor;
    (kind == AccessorKind::Getter ? accessor.get : accessor.set) = function;
    places.at[index] = static_cast<std::uint32_t>(list.size());
    list.emplace_back(id, PrivateElement{accessor});
}

class ClassBuilder {
public:
    ClassBuilder(Interpreter& interp, const ClassDef& definition, const ClassCode& code, EnvId env,
                 const SubExpressions& sub)
        : m_interp(interp), m_definition(definition), m_code(code), m_env(env), m_sub(sub) {}

    JsResult build() {
        // The private-name scope opens before anything of the class runs,
        // its names taking the next identities. A body that declares none
        // resolves every name as the code around it does: it opens none.
        m_scope = m_interp.private_scope;
        if (const std::shared_ptr<const PrivateNameList>& names = m_code.private_names) {
            const PrivateNameId first = m_interp.private_name_counter;
            // Identities tell classes apart: they are never handed out twice.
            if (names->size() > std::numeric_limits<PrivateNameId>::max() - first)
                return Interpreter::internal_error("out of private-name identities");
            m_interp.private_name_counter = first + static_cast<PrivateNameId>(names->size());
            m_scope = m_interp.envs.new_private_scope(m_interp.private_scope, names, first);
            m_first_private = first;
        }

        JS_TRY(m_interp.check_env(m_env));
        m_class_env = m_definition.name ? m_interp.envs.new_declarative_env(m_env) : m_env;
        // Methods, accessors and field initialisers run in it after the
        // class body is done.
        m_interp.envs.mark_captured(m_class_env);
        m_constructor = make_function_object(m_interp, m_code.constructor, FunctionForm::Normal, m_class_env,
                                             m_definition.name.value_or(std::string()), false, false, true);
        m_constructor_object = JS_TRY(m_interp.function_object(m_constructor));
        if (m_definition.name)
            m_interp.envs.declare_binding(m_class_env, *m_definition.name, false, true,
                                          JsValue::function(m_constructor));
        JsValue prototype = m_interp.objects.get_plain_value(m_constructor_object, "prototype");
        if (!prototype.is_object()) return Interpreter::internal_error("class constructor without its prototype");
        m_prototype = prototype.as_object();

        std::optional<std::uint32_t> parent;
        if (m_definition.heritage) {
            JsValue heritage = JS_TRY(m_sub(m_interp, *m_definition.heritage, m_env));
            if (!heritage.is_function()) return type_error("class extends value is not a constructor");
            parent = heritage.as_function();
            const ObjId parent_object = JS_TRY(m_interp.function_object(*parent));
            JsValue parent_prototype = JS_TRY(m_interp.plain_value_in_chain(parent_object, "prototype"));
            m_interp.objects.record(m_prototype).prototype = JS_TRY(prototype_link(m_interp, parent_prototype));
            m_interp.objects.record(m_constructor_object).prototype = parent_object;
        }
        {
            auto& record = *m_interp.functions[m_constructor].as<FunctionRecord::ScriptFunction>();
            record.home_object = m_prototype;
            record.parent_constructor = parent;
            record.private_scope = m_scope;
            record.default_constructor = m_code.default_constructor;
        }

        const std::optional<PrivateScopeId> saved_scope = m_interp.private_scope;
        m_interp.private_scope = m_scope;
        JsExpected<void> members = define_members();
        m_interp.private_scope = saved_scope;
        JS_TRY(members);

        if (!m_elements.instance_fields.empty() || !m_elements.private_methods.empty()) {
            m_interp.functions[m_constructor].as<FunctionRecord::ScriptFunction>()->class_elements =
                std::make_shared<const ClassElements>(std::move(m_elements));
        }
        return JsValue::function(m_constructor);
    }

private:
    ObjId home_of(bool is_static) const { return is_static ? m_constructor_object : m_prototype; }

    // The place in the class's list of a name it declares.
    JsExpected<std::uint32_t> private_index(const std::string& name) const {
        const std::optional<std::uint32_t> index = m_code.private_names ? m_code.private_names->index_of(name) : std::nullopt;
        if (!index) return syntax_error("private name is not declared");
        return *index;
    }
    // The identity of a name the class itself declares.
    JsExpected<PrivateNameId> private_identity(const std::string& name) const {
        return m_first_private + JS_TRY(private_index(name));
    }

    // `name` is the accessor's own name, its "get " or "set " prefix
    // included.
    JsExpected<std::uint32_t> accessor_function(const ClassMemberAccessor& accessor, std::string_view name) {
        if (!accessor.function) return Interpreter::internal_error("class accessor without its function");
        JsValue function = JS_TRY(m_sub(m_interp, *accessor.function, m_class_env));
        if (!function.is_function()) return type_error("class accessor must be a function");
        m_interp.set_function_name(function, name);
        set_home_object(m_interp, function.as_function(), home_of(accessor.is_static));
        return function.as_function();
    }

    const ClassCode::Member& code_of(std::size_t index) const { return m_code.members[index]; }

    JsExpected<void> define_members() {
        const std::vector<ClassMember>& members = m_definition.members;
        std::vector<std::pair<PrivateNameId, PrivateElement>> static_private;
        AccessorPlaces accessors;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (const auto* method = members[i].as<ClassMemberMethod>()) {
                const std::string* name = private_key(method->key);
                if (!name) continue;
                const PrivateNameId id = JS_TRY(private_identity(*name));
                const std::uint32_t function =
                    make_function_object(m_interp, code_of(i).function, FunctionForm::Method, m_class_env, "#" + *name,
                                         method->is_generator, method->is_async, true);
                set_home_object(m_interp, function, home_of(method->is_static));
                add_private_method(method->is_static ? static_private : m_elements.private_methods, id,
                                   PrivateElement{PrivateElement::Method{function}});
            } else if (const auto* accessor = members[i].as<ClassMemberAccessor>()) {
                const std::string* name = private_key(accessor->key);
                if (!name) continue;
                const std::uint32_t index = JS_TRY(private_index(*name));
                const std::uint32_t function = JS_TRY(accessor_function(*accessor, accessor_prefix(*accessor) + "#" + *name));
                add_private_accessor(accessor->is_static ? static_private : m_elements.private_methods, accessors,
                                     m_code.private_names->size(), index, m_first_private + index, accessor->kind,
                                     function);
            }
        }
        for (auto& [id, element] : static_private) {
            if (!m_interp.objects.add_private_element(m_constructor_object, id, std::move(element)))
                return type_error("private method is already defined");
        }

        // Each member is a step (the private methods made above included):
        // a class of many members costs its size every time it is made.
        for (std::size_t i = 0; i < members.size(); ++i) {
            JS_TRY(m_interp.charge_step());
            const ClassMember& member = members[i];
            if (const auto* method = member.as<ClassMemberMethod>()) {
                if (private_key(method->key) || is_constructor_member(member)) continue;
                JS_TRY(define_method(*method, code_of(i).function));
            } else if (const auto* accessor = member.as<ClassMemberAccessor>()) {
                if (private_key(accessor->key)) continue;
                PropertyKey key = JS_TRY(eval_property_definition_key(m_interp, accessor->key, m_class_env, m_sub));
                const std::uint32_t function =
                    JS_TRY(accessor_function(*accessor, function_name_for(m_interp, key, accessor_prefix(*accessor))));
                JS_TRY(define_accessor_half(m_interp, home_of(accessor->is_static), key, JsValue::function(function),
                                            accessor->kind, false));
            } else if (const auto* field = member.as<ClassMemberField>()) {
                JS_TRY(define_field_member(*field, code_of(i)));
            } else if (member.is<ClassMemberStaticBlock>()) {
                const std::uint32_t function = make_function_object(m_interp, code_of(i).function, FunctionForm::Method,
                                                                    m_class_env, "", false, false, true);
                set_home_object(m_interp, function, m_constructor_object);
                JS_TRY(m_interp.call_function(function, JsValue::function(m_constructor), {}));
            }
        }
        return {};
    }

    JsExpected<void> define_method(const ClassMemberMethod& method, const std::shared_ptr<const CompiledCode>& code) {
        PropertyKey key = JS_TRY(eval_property_definition_key(m_interp, method.key, m_class_env, m_sub));
        const std::uint32_t function =
            make_function_object(m_interp, code, FunctionForm::Method, m_class_env, function_name_for(m_interp, key),
                                 method.is_generator, method.is_async, true);
        const ObjId home = home_of(method.is_static);
        set_home_object(m_interp, function, home);
        return define_own(m_interp, home, key, Property::data(JsValue::function(function), true, false, true));
    }

    JsExpected<void> define_field_member(const ClassMemberField& field, const ClassCode::Member& code) {
        const std::shared_ptr<const FieldInitializer>& initializer = code.initializer;
        if (const std::string* name = private_key(field.key)) {
            const PrivateNameId id = JS_TRY(private_identity(*name));
            if (!field.is_static) {
                m_elements.instance_fields.push_back(InstanceField{id, initializer, code.names_function});
                return {};
            }
            JsValue value = JS_TRY(eval_initializer(m_interp, initializer.get(), m_class_env,
                                                    JsValue::function(m_constructor), m_constructor_object));
            if (code.names_function) m_interp.set_function_name(value, "#" + *name);
            if (!m_interp.objects.add_private_element(m_constructor_object, id,
                                                      PrivateElement{PrivateElement::Field{std::move(value)}}))
                return type_error("private field is already defined");
            return {};
        }
        PropertyKey key = JS_TRY(eval_property_definition_key(m_interp, field.key, m_class_env, m_sub));
        if (!field.is_static) {
            m_elements.instance_fields.push_back(InstanceField{std::move(key), initializer, code.names_function});
            return {};
        }
        JsValue value = JS_TRY(eval_initializer(m_interp, initializer.get(), m_class_env,
                                                JsValue::function(m_constructor), m_constructor_object));
        if (code.names_function) m_interp.set_function_name(value, function_name_for(m_interp, key));
        return define_field(m_interp, m_constructor_object, key, std::move(value));
    }

    Interpreter& m_interp;
    const ClassDef& m_definition;
    const ClassCode& m_code;
    EnvId m_env;
    const SubExpressions& m_sub;
    EnvId m_class_env = 0;
    std::optional<PrivateScopeId> m_scope;
    // The identity of the first name of the class's list.
    PrivateNameId m_first_private = 0;
    std::uint32_t m_constructor = 0;
    ObjId m_constructor_object = 0;
    ObjId m_prototype = 0;
    ClassElements m_elements;
};

}  // namespace

std::string function_name_for(const Interpreter& interp, const PropertyKey& key, std::string_view prefix) {
    std::string name(prefix);
    if (const PropertyKey::String* text = key.string_if()) return name + text->text.str();
    const SymbolId symbol = key.symbol_if()->id;
    if (symbol < interp.symbols.size() && interp.symbols[symbol]) name += "[" + interp.symbols[symbol]->str() + "]";
    return name;
}

std::unique_ptr<const ClassCode> make_class_code(const ClassDef& definition) {
    auto code = std::make_unique<ClassCode>();
    code->members.resize(definition.members.size());
    for (std::size_t i = 0; i < definition.members.size(); ++i) {
        const ClassMember& member = definition.members[i];
        ClassCode::Member& made = code->members[i];
        if (const auto* method = member.as<ClassMemberMethod>()) {
            made.function = std::make_shared<const CompiledCode>(
                FunctionCode{method->params, method->body, method->mentions_arguments});
            if (is_constructor_member(member) && !code->constructor) code->constructor = made.function;
        } else if (const auto* block = member.as<ClassMemberStaticBlock>()) {
            made.function = std::make_shared<const CompiledCode>(FunctionCode{{}, block->body});
        } else if (const auto* field = member.as<ClassMemberField>()) {
            if (field->value) {
                made.initializer = make_field_initializer(*field->value);
                made.names_function = is_anonymous_definition(*field->value);
            }
        }
    }
    if (!code->constructor) {
        code->constructor = std::make_shared<const CompiledCode>();
        code->default_constructor = true;
    }
    std::vector<std::string_view> names;
    for (const ClassMember& member : definition.members) {
        const std::string* name = nullptr;
        if (const auto* method = member.as<ClassMemberMethod>()) name = private_key(method->key);
        if (const auto* field = member.as<ClassMemberField>()) name = private_key(field->key);
        if (const auto* accessor = member.as<ClassMemberAccessor>()) name = private_key(accessor->key);
        if (name) names.push_back(*name);
    }
    if (!names.empty()) code->private_names = std::make_shared<const PrivateNameList>(names);
    return code;
}

JsResult make_class(Interpreter& interp, const ClassDef& definition, const ClassCode& code, EnvId env,
                    const SubExpressions& sub) {
    // The builder keeps the methods it made in lists of its own until the
    // class is complete.
    const CollectionHold hold(interp);
    return ClassBuilder(interp, definition, code, env, sub).build();
}

namespace {

// The name of an instance field, for a function or class its initialiser
// makes: its key's, or "#" and its private name, read from `scope`, the
// scope of the field's class.
JsExpected<std::string> instance_field_name(const Interpreter& interp, const InstanceField& field,
                                             std::optional<PrivateScopeId> scope) {
    if (const PropertyKey* key = std::get_if<PropertyKey>(&field.key)) return function_name_for(interp, *key);
    const PrivateNameId id = std::get<PrivateNameId>(field.key);
    const PrivateNameScope* found = scope ? interp.envs.private_scopes.find(*scope) : nullptr;
    if (!found || !found->names || id - found->first >= found->names->size())
        return Interpreter::internal_error("a private field outside its class's scope");
    return "#" + (*found->names)[id - found->first];
}

}  // namespace

JsExpected<void> initialize_instance_elements(Interpreter& interp, std::uint32_t constructor, ObjId object) {
    const FunctionRecord* found = JS_TRY(interp.function_record(constructor));
    const auto* script = found->as<FunctionRecord::ScriptFunction>();
    if (!script || !script->class_elements) return {};
    const std::shared_ptr<const ClassElements> elements = script->class_elements;
    const EnvId scope = script->env;
    const std::optional<PrivateScopeId> class_scope = script->private_scope;
    // The prototype, as for the methods: `super` in an initialiser reads
    // and writes through its prototype.
    const std::optional<ObjId> home = script->home_object;

    // Each element is a step, as each member was when the class was made.
    for (const auto& [id, element] : elements->private_methods) {
        JS_TRY(interp.charge_step());
        if (!interp.objects.add_private_element(object, id, element))
            return type_error("private method is already defined");
    }
    const std::optional<PrivateScopeId> saved_scope = interp.private_scope;
    interp.private_scope = class_scope;
    JsExpected<void> result = [&]() -> JsExpected<void> {
        for (const InstanceField& field : elements->instance_fields) {
            JS_TRY(interp.charge_step());
            JsValue value =
                JS_TRY(eval_initializer(interp, field.initializer.get(), scope, JsValue::object(object), home));
            if (field.names_function)
                interp.set_function_name(value, JS_TRY(instance_field_name(interp, field, class_scope)));
            if (const auto* id = std::get_if<PrivateNameId>(&field.key)) {
                if (!interp.objects.add_private_element(object, *id, PrivateElement{PrivateElement::Field{std::move(value)}}))
                    return type_error("private field is already defined");
            } else {
                JS_TRY(define_field(interp, object, std::get<PropertyKey>(field.key), std::move(value)));
            }
        }
        return {};
    }();
    interp.private_scope = saved_scope;
    return result;
}

JsExpected<PropertyKey> eval_property_definition_key(Interpreter& interp, const PropName& key, EnvId env,
                                                     const SubExpressions& sub) {
    if (const auto* identifier = key.as<PropNameIdentifier>()) return PropertyKey::string(JsString(identifier->name));
    if (const auto* string = key.as<PropNameString>()) return PropertyKey::string(JsString(string->value));
    if (const auto* number = key.as<PropNameNumber>()) return PropertyKey::string(JsString(number_to_string(number->value)));
    if (const auto* computed = key.as<PropNameComputed>()) {
        JsValue value = JS_TRY(sub(interp, *computed->expr, env));
        if (value.is_symbol()) return PropertyKey::symbol(value.as_symbol());
        return PropertyKey::string(JS_TRY(interp.to_string(value)));
    }
    return private_elements_refused();
}

}  // namespace js
