// Binding and assignment patterns.

#include "interpreter/destructuring.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/assignment.hpp"
#include "interpreter/deferred_iterator.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/object_literals.hpp"
#include "js/number_text.hpp"
#include "parser/early_errors.hpp"

namespace js {

namespace {

// Takes values apart by pattern, along two parallel paths. Binding walks Pattern trees through
// bind_to and stores into environment bindings, by name or by slot; assignment walks array and
// object literal expressions and stores through References. Nested patterns recurse along the path
// they started on, and both paths share the key, default, rest and iterator helpers. Keys,
// defaults and targets are evaluated by the `sub` callback and may run script or fail, so the
// order of steps is visible to scripts. A failure leaves the names and targets already stored as
// they are.
std::unexpected<EngineError> nullish_source() { return type_error("cannot destructure 'null' or 'undefined'"); }

// A literal in target position is a nested pattern. It has no Reference of its own, so callers
// skip eval_assignment_target for it.
bool is_literal_pattern(const Expr& expr) { return expr.is<ExprObject>() || expr.is<ExprArray>(); }

// A `target = default` element: the plain `=` assignment written inside a
// pattern.
const ExprAssign* default_form(const Expr& element) {
    // Compound assignments use the same node type, so the operator is tested too: `a = 1` is a
    // target with a default, `a += 1` is not.
    const auto* assign = element.as<ExprAssign>();
    return assign && assign->op == AssignOp::Assign ? assign : nullptr;
}

// The key of a pattern property as a string; a computed key is converted
// with ToString, so a Symbol key is refused.
JsExpected<JsString> pattern_key(Interpreter& interp, const PropName& key, EnvId env,
                                 const SubExpressions& sub) {
    if (const auto* identifier = key.as<PropNameIdentifier>()) return JsString(identifier->name);
    if (const auto* string = key.as<PropNameString>()) return JsString(string->value);
    // The key is the number's canonical text, not its spelling in the source: `{1.0: a}` reads the
    // property "1".
    if (const auto* number = key.as<PropNameNumber>()) return JsString(number_to_string(number->value));
    if (const auto* computed = key.as<PropNameComputed>()) {
        // Evaluated once per property; the caller uses the resulting string both to read the value
        // and to leave the key out of a rest object.
        JsValue value = JS_TRY(sub(interp, *computed->expr, env));
        return interp.to_string(value);
    }
    return syntax_error("private class elements are not yet supported");
}

// The default of an element applies when the value taken is undefined; an
// anonymous function or class takes the name of a plain identifier target.
JsExpected<void> apply_default(Interpreter& interp, JsValue& value, const Expr* default_value,
                               std::optional<std::string_view> target_name, EnvId env,
                               const SubExpressions& sub) {
    // The default expression is not evaluated unless it is needed. Null, 0 and "" are values and
    // keep their place.
    if (!default_value || !value.is_undefined()) return {};
    value = JS_TRY(sub(interp, *default_value, env));
    // `{f = function() {}}` names the function "f". A function that came from the source value
    // returned above and keeps its own name.
    if (target_name && is_anonymous_definition(*default_value)) interp.set_function_name(value, *target_name);
    return {};
}

// The rest object of an object pattern: the own enumerable properties of
// the value that the pattern did not name, string keys before symbol keys,
// read with their getters (a proxy's through its traps, a string's code
// points).
JsResult rest_object(Interpreter& interp, const JsValue& source, const std::vector<JsString>& used) {
    const ObjId rest = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    JS_TRY(spread_object_properties(interp, rest, source, used));
    return JsValue::object(rest);
}

// Where a binding pattern's names go: by name as `init` says, or, with
// `slot`, each to the binding of the next slot of a run that lists them in
// the order the pattern binds them (bound_names' order).
struct NameTargets {
    BindingInit init = BindingInit::Initialize;
    // The cursor is shared: targets are passed by reference through nested patterns, so each name
    // bound at whatever depth moves it on by one. Null means binding by name.
    const std::uint32_t* slot = nullptr;
    const std::uint32_t* end = nullptr;
};

JsExpected<void> bind_name(Interpreter& interp, std::string_view name, JsValue value, NameTargets& targets, EnvId env) {
    if (!targets.slot) return initialize_or_assign_binding(interp, name, std::move(value), targets.init, env);
    // Checks that a slot is left in the run, that the environment exists and that it has that
    // slot. With slots {2, 5}, the first name goes to slot 2, the second to slot 5, and a third is
    // an internal error.
    if (targets.slot == targets.end || env >= interp.envs.records.size() ||
        *targets.slot >= interp.envs.records[env].slots.size())
        return Interpreter::internal_error("a pattern binds a name without its slot");
    Binding& binding = interp.envs.records[env].slots[*targets.slot++];
    binding.value = std::move(value);
    binding.initialized = true;
    return {};
}

// Declared ahead because the array and object binders below call it for their elements, and it
// calls them for nested patterns.
JsExpected<void> bind_to(Interpreter& interp, const Pattern& pattern, JsValue value, NameTargets& targets, EnvId env,
                         const SubExpressions& sub);

// Where an array pattern stands with its iterator.
struct ArrayWalk {
    DeferredIterator iterator;
    // Once set, the iterator is neither stepped nor closed again.
    bool done = false;

    // The next value, undefined once the iterator is done. An error of the
    // iterator itself is returned as is: the caller does not close.
    JsResult step(Interpreter& interp) {
        // `[a, b, c]` over [1] gives a the 1; the step for b finds the end and sets done, and c
        // gets undefined here without touching the iterator.
        if (done) return JsValue::undefined();
        std::optional<JsValue> next = JS_TRY(iterator.next(interp));
        if (!next) {
            done = true;
            return JsValue::undefined();
        }
        return std::move(*next);
    }

    // The remaining values as a new array, for a rest element. Refused past
    // the element limit: such an array could not be indexed.
    JsResult rest_array(Interpreter& interp) {
        // A value buffer, which the collector scans while `next` runs
        // script; element slots are not scanned.
        std::vector<JsValue> values;
        while (!done) {
            JsValue value = JS_TRY(step(interp));
            // step answers undefined both for the end and for an element that is undefined; `done`
            // tells them apart, so a trailing undefined is kept.
            if (done) break;
            // Tested before the push, so exactly k_max_elements values are allowed and one more is
            // refused. The iterator has not finished at that point and has to be closed.
            if (values.size() >= k_max_elements) {
                return std::unexpected(iterator.close_after_error(
                    interp, object_error_completion(ObjectStoreError::InvalidArrayLength)));
            }
            values.push_back(std::move(value));
        }
        // The values move to element slots after the last call of `next`, when no more script runs
        // in this walk.
        ElementSlots slots(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        return JsValue::object(interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype,
                                                                         std::move(slots)));
    }

    // The end of a pattern without rest: an iterator that is not done is
    // closed, and the element's error stands over an error of closing.
    JsExpected<void> finish(Interpreter& interp, std::optional<EngineError> error) {
        // An exhausted iterator has nothing to close, so an element's error passes through
        // untouched.
        if (done) {
            if (error) return std::unexpected(std::move(*error));
            return {};
        }
        if (error) return std::unexpected(iterator.close_after_error(interp, std::move(*error)));
        return iterator.close_normal(interp);
    }
};

// Errors take two ways out. One from the iterator itself returns at once through JS_TRY, without
// closing; one from a default or a target is kept in `error` so that finish closes the iterator
// before reporting it.
JsExpected<void> bind_array_pattern(Interpreter& interp, const PatternArray& pattern, const JsValue& value,
                                    NameTargets& targets, EnvId env, const SubExpressions& sub) {
    // If opening fails there is no iterator yet, and the error returns with nothing to close.
    ArrayWalk walk{JS_TRY(DeferredIterator::open(interp, value))};
    std::optional<EngineError> error;
    for (const std::optional<ArrayPatternElement>& element : pattern.elements) {
        JsValue item = JS_TRY(walk.step(interp));
        // A hole still uses up a value, which is why the test follows the step: `[, b]` over [1,
        // 2] gives b the 2.
        if (!element) continue;  // a hole
        const auto* identifier = element->target->as<PatternIdentifier>();
        JsExpected<void> bound = apply_default(interp, item, element->default_value.get(),
                                               identifier ? std::optional<std::string_view>(identifier->name)
                                                          : std::nullopt,
                                               env, sub);
        // Skipped when the default failed, so that error is the one kept.
        if (bound) bound = bind_to(interp, *element->target, std::move(item), targets, env, sub);
        if (!bound) {
            error = std::move(bound).error();
            break;
        }
    }
    if (!error && pattern.rest) {
        // rest_array either runs the iterator to its end or returns an error, so finish is not
        // needed afterwards, even if binding the rest target fails.
        JsValue rest = JS_TRY(walk.rest_array(interp));
        return bind_to(interp, *pattern.rest, std::move(rest), targets, env, sub);
    }
    return walk.finish(interp, std::move(error));
}

JsExpected<void> bind_object_pattern(Interpreter& interp, const PatternObject& pattern, const JsValue& value,
                                     NameTargets& targets, EnvId env, const SubExpressions& sub) {
    // Refused before a key is evaluated, and even for the empty pattern `{}`. Other primitives go
    // on to get_v: `{length}` of "ab" gives 2.
    if (value.is_nullish()) return nullish_source();
    std::vector<JsString> used;
    for (const ObjectPatternProperty& property : pattern.properties) {
        // Each property is finished (key, read, default, bind) before the next begins, so in `{a,
        // b = a}` the default of b sees the a just bound.
        JsString key = JS_TRY(pattern_key(interp, property.key, env, sub));
        JsValue item = JS_TRY(interp.get_v(value, key.view()));
        const auto* identifier = property.value->as<PatternIdentifier>();
        JS_TRY(apply_default(interp, item, property.default_value.get(),
                             identifier ? std::optional<std::string_view>(identifier->name) : std::nullopt, env,
                             sub));
        JS_TRY(bind_to(interp, *property.value, std::move(item), targets, env, sub));
        // Recorded whether or not the property existed. The list matters to the rest object alone.
        used.push_back(std::move(key));
    }
    if (pattern.rest) {
        // For `{a, ...r}` over an object with a: 1 and b: 2, `used` holds "a" and r gets a new
        // object with b: 2.
        JsValue rest = JS_TRY(rest_object(interp, value, used));
        JS_TRY(bind_name(interp, *pattern.rest, std::move(rest), targets, env));
    }
    return {};
}

// The assignment twin of bind_object_pattern: members of an object literal stand for properties,
// and the values go to existing targets instead of new bindings.
JsExpected<void> assign_object_pattern(Interpreter& interp, const ExprObject& target, const JsValue& value,
                                       EnvId env, const SubExpressions& sub) {
    if (value.is_nullish()) return nullish_source();
    std::vector<JsString> used;
    for (const ObjectMember& member : target.members) {
        if (const auto* spread = member.as<ObjectMemberSpread>()) {
            // Leaves out the keys that the members before it have named.
            JsValue rest = JS_TRY(rest_object(interp, value, used));
            JS_TRY(assign_to_target(interp, *spread->argument, std::move(rest), env, sub));
            continue;
        }
        const auto* property = member.as<ObjectMemberKeyValue>();
        // A shorthand method is held as a key and value too, so `{m() {}}` is recognised by its
        // function form and refused with members that are not key and value.
        const auto* method = property ? property->value->as<ExprFunction>() : nullptr;
        if (!property || (method && method->form == FunctionForm::Method))
            return syntax_error("invalid destructuring assignment target");
        JsString key = JS_TRY(pattern_key(interp, property->key, env, sub));
        const ExprAssign* with_default = default_form(*property->value);
        const Expr& element_target = with_default ? *with_default->target : *property->value;
        std::optional<Reference> reference;
        // The target is evaluated before the property is read: in `({a: f().x} = v)`, f runs
        // before a getter for a on v does.
        if (!is_literal_pattern(element_target))
            reference = JS_TRY(eval_assignment_target(interp, element_target, env, sub));
        JsValue item = JS_TRY(interp.get_v(value, key.view()));
        // Gets the whole element, default included, because the default applies only after the
        // read above has shown undefined.
        JS_TRY(assign_pattern_element(interp, *property->value, std::move(reference), std::move(item), env, sub));
        used.push_back(std::move(key));
    }
    return {};
}

// Follows the same closing rule as bind_array_pattern: errors of the iterator return directly,
// errors of targets and defaults go through finish.
JsExpected<void> assign_array_pattern(Interpreter& interp, const ExprArray& target, const JsValue& value,
                                      EnvId env, const SubExpressions& sub) {
    ArrayWalk walk{JS_TRY(DeferredIterator::open(interp, value))};
    std::optional<EngineError> error;
    for (const Box<Expr>& element : target.elements) {
        if (element) {
            if (const auto* spread = element->as<ExprSpread>()) {
                JsValue rest = JS_TRY(walk.rest_array(interp));
                // rest_array has exhausted the iterator, so an error from this target needs no
                // closing.
                return assign_to_target(interp, *spread->argument, std::move(rest), env, sub);
            }
        }
        // The target's reference is made before the iterator is stepped.
        std::optional<Reference> reference;
        if (element) {
            const ExprAssign* with_default = default_form(*element);
            const Expr& element_target = with_default ? *with_default->target : *element;
            if (!is_literal_pattern(element_target)) {
                // JS_TRY would return here with the iterator still open; the error is kept
                // instead, and finish closes it.
                JsExpected<Reference> made = eval_assignment_target(interp, element_target, env, sub);
                if (!made) {
                    error = std::move(made).error();
                    break;
                }
                reference = std::move(*made);
            }
        }
        // Runs for holes as well, since they take a value without storing it.
        JsValue item = JS_TRY(walk.step(interp));
        if (!element) continue;  // a hole
        JsExpected<void> stored = assign_pattern_element(interp, *element, std::move(reference), std::move(item), env, sub);
        if (!stored) {
            // Targets stored before this one keep their new values; the rest of the pattern is not
            // evaluated.
            error = std::move(stored).error();
            break;
        }
    }
    return walk.finish(interp, std::move(error));
}

}  // namespace

// A var name goes through ordinary assignment, while the other kinds initialise a binding in the
// given environment.
BindingInit binding_init_for(DeclKind kind) {
    return kind == DeclKind::Var ? BindingInit::Assign : BindingInit::Initialize;
}

JsExpected<void> initialize_or_assign_binding(Interpreter& interp, std::string_view name, JsValue value,
                                              BindingInit init, EnvId env) {
    if (init == BindingInit::Initialize) {
        interp.envs.initialize_binding(env, name, std::move(value));
        return {};
    }
    // Resolves the name starting from env and may fail, unlike the initialisation above, which
    // reports nothing.
    return interp.assign_identifier(name, std::move(value), env);
}

namespace {

JsExpected<void> bind_to(Interpreter& interp, const Pattern& pattern, JsValue value, NameTargets& targets, EnvId env,
                         const SubExpressions& sub) {
    if (const auto* identifier = pattern.as<PatternIdentifier>())
        return bind_name(interp, identifier->name, std::move(value), targets, env);
    if (const auto* array = pattern.as<PatternArray>()) return bind_array_pattern(interp, *array, value, targets, env, sub);
    // Whatever is neither a name nor an array is taken as an object pattern, so a new kind of
    // Pattern must be tested before this line.
    return bind_object_pattern(interp, *pattern.as<PatternObject>(), value, targets, env, sub);
}

}  // namespace

JsExpected<void> bind_pattern(Interpreter& interp, const Pattern& pattern, JsValue value, BindingInit init,
                              EnvId env, const SubExpressions& sub) {
    // With no slot run given, bind_name stores by name in the way `init` says.
    NameTargets targets{init};
    return bind_to(interp, pattern, std::move(value), targets, env, sub);
}

JsExpected<void> bind_parameter_pattern(Interpreter& interp, const Pattern& pattern, JsValue value,
                                        std::span<const std::uint32_t> slots, EnvId env, const SubExpressions& sub) {
    // The slots must follow the order in which the walk binds names: `{a, b: [c]}` takes two,
    // first that of a, then that of c. Too short a run is an internal error in bind_name.
    NameTargets targets{BindingInit::Initialize, slots.data(), slots.data() + slots.size()};
    return bind_to(interp, pattern, std::move(value), targets, env, sub);
}

JsExpected<void> assign_pattern(Interpreter& interp, const Expr& target, JsValue value, EnvId env,
                                const SubExpressions& sub) {
    if (const auto* object = target.as<ExprObject>()) return assign_object_pattern(interp, *object, value, env, sub);
    if (const auto* array = target.as<ExprArray>()) return assign_array_pattern(interp, *array, value, env, sub);
    // A target that is no literal, such as `x` or `o.p`, takes the value whole through its
    // reference.
    Reference reference = JS_TRY(eval_assignment_target(interp, target, env, sub));
    return interp.put_value(reference, std::move(value), env);
}

// The caller makes the reference before it obtains the value, which keeps the order scripts see;
// it passes none when the target is a nested literal.
JsExpected<void> assign_pattern_element(Interpreter& interp, const Expr& element, std::optional<Reference> reference,
                                        JsValue value, EnvId env, const SubExpressions& sub) {
    const Expr* target = &element;
    if (const ExprAssign* with_default = default_form(element)) {
        target = with_default->target.get();
        const auto* identifier = target->as<ExprIdentifier>();
        // Runs after the target was evaluated and the value read, and its result replaces the
        // value before a nested pattern takes it apart.
        JS_TRY(apply_default(interp, value, with_default->value.get(),
                             identifier ? std::optional<std::string_view>(identifier->name) : std::nullopt, env,
                             sub));
    }
    if (is_literal_pattern(*target)) return assign_pattern(interp, *target, std::move(value), env, sub);
    // Guards the agreement with the callers: a target that is not a literal must arrive with its
    // reference made.
    if (!reference) return Interpreter::internal_error("an assignment-pattern element without its reference");
    return interp.put_value(*reference, std::move(value), env);
}

JsExpected<void> assign_to_target(Interpreter& interp, const Expr& target, JsValue value, EnvId env,
                                  const SubExpressions& sub) {
    const ExprAssign* with_default = default_form(target);
    // The default is peeled off just to find what to make a reference of; the full target is
    // passed on below so that the default still applies.
    const Expr& element_target = with_default ? *with_default->target : target;
    std::optional<Reference> reference;
    if (!is_literal_pattern(element_target)) reference = JS_TRY(eval_assignment_target(interp, element_target, env, sub));
    return assign_pattern_element(interp, target, std::move(reference), std::move(value), env, sub);
}

JsExpected<void> bind_declarations(Interpreter& interp, DeclKind kind, std::span<const Declarator> declarators,
                                   EnvId env, const SubExpressions& sub) {
    // These kinds are handed over whole, since binding_init_for and the loop below know nothing of
    // disposal.
    if (kind == DeclKind::Using || kind == DeclKind::AwaitUsing)
        return bind_using_declarations(interp, kind, declarators, env, sub);
    const BindingInit init = binding_init_for(kind);
    for (const Declarator& declarator : declarators) {
        if (!declarator.target) return Interpreter::internal_error("a declarator without a target");
        const auto* identifier = declarator.target->as<PatternIdentifier>();
        // `var x;` must not touch a value x already has: after `var x = 1; var x;` it is still 1.
        // `let x;` goes on and is initialised to undefined.
        if (identifier && kind == DeclKind::Var && !declarator.init) continue;
        JsValue value;
        if (declarator.init) {
            value = JS_TRY(sub(interp, *declarator.init, env));
            // Names a function written directly as the initialiser: `let f = () => 1` gives it the
            // name "f". A destructuring pattern has no single name to give.
            if (identifier && is_anonymous_definition(*declarator.init))
                interp.set_function_name(value, identifier->name);
        }
        JS_TRY(bind_pattern(interp, *declarator.target, std::move(value), init, env, sub));
    }
    return {};
}

JsExpected<void> bind_catch_pattern(Interpreter& interp, const Pattern& param, JsValue value, EnvId env,
                                    const SubExpressions& sub) {
    // Most catch clauses bind one plain name: declared already holding the
    // value, as declaring it and then binding the pattern leaves it, with
    // no list of names made for it.
    if (const auto* identifier = param.as<PatternIdentifier>()) {
        interp.envs.declare_binding(env, identifier->name, true, true, std::move(value));
        return {};
    }
    // All the names are declared before the first is bound, so a default that mentions another
    // name of the pattern meets the clause's own binding, not an outer one of the same name.
    for (std::string_view name : bound_names(param))
        interp.envs.declare_binding(env, name, true, false, JsValue::undefined());
    return bind_pattern(interp, param, std::move(value), BindingInit::Initialize, env, sub);
}

std::vector<std::string_view> bound_names(const Pattern& pattern) {
    // The names are views that own no text, so the list must not outlive the text they point into.
    std::vector<std::string_view> names;
    collect_bound_names(pattern, names);
    return names;
}

}  // namespace js
