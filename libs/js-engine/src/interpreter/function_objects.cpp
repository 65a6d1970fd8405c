// Function objects and activations: script functions with their own
// properties, bound functions, and the environment of a script call with its
// parameters and arguments object.
//
// The own properties of script functions, builtins and the functions of
// promises are made lazily: a closure that nobody inspects never pays for
// its property map, its name string in it, or its prototype object. The object store makes them on the
// first operation that could observe them (materialise_function_properties),
// exactly as eager creation would have: same keys in the same order, same
// attributes and values, and the prototype object counted against the object
// limit from the moment the function was made.
//
// Binding order is a contract with the scope analysis: an activation holds
// "arguments" first (not for arrows), then the parameter names (first
// occurrence order), then the names hoisting the body adds.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "interpreter/assignment.hpp"
#include "interpreter/activation_plan.hpp"
#include "interpreter/destructuring.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "js/number_text.hpp"
#include "parser/early_errors.hpp"
#include "base/every_run_code.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

template <class Node>
std::shared_ptr<const CompiledCode> memoized_code(std::shared_ptr<const CompiledCode>& memo, const Node& node) {
    if (!memo) memo = std::make_shared<const CompiledCode>(FunctionCode{node.params, node.body, node.mentions_arguments});
    return memo;
}

// Own properties of function objects: never enumerable, configurable.
VARN_EVERY_RUN
void define_hidden(Interpreter& interp, ObjId object, std::string_view key, JsValue value, bool writable) {
    // A refusal here is the interned-key limit on a name the realm already
    // interned; there is nothing to report it to (the definition is dropped).
    (void)interp.objects.define_property(object, key, Property::data(std::move(value), writable, false, true));
}

std::optional<ObjId> function_object_prototype(const Intrinsics& intrinsics, bool is_generator, bool is_async) {
    std::optional<ObjId> chosen;
    if (is_generator && is_async) chosen = intrinsics.async_generator_function_prototype;
    else if (is_async) chosen = intrinsics.async_function_prototype;
    else if (is_generator) chosen = intrinsics.generator_function_prototype;
    return chosen ? chosen : intrinsics.function_prototype;
}

// The keys a function object may make, by their slot in the store's table
// of lazily made keys. "constructor" goes on the prototype object, not on
// the function: its lookups need not make anything.
enum LazyKeySlot : unsigned {
    k_length_slot,
    k_name_slot,
    k_prototype_slot,
    k_caller_slot,
    k_arguments_slot,
    k_constructor_slot,
};

std::uint32_t expected_argument_count(const std::vector<Param>& params) {
    std::uint32_t count = 0;
    for (const Param& param : params) {
        if (param.is_rest || param.default_value) break;
        ++count;
    }
    return count;
}

// Steps an arguments object pays per argument: each becomes a keyed
// property, whose key text is made and interned and whose entry goes into
// a hashed property map, several times the work of an interpreted step.
constexpr std::uint64_t k_steps_per_argument = 4;

// The unmapped arguments object: copies of the arguments under their
// positions, "length", then @@iterator, the arrays' values(), so that
// spreading and for-of take the arguments as they take an array.
ObjId make_arguments_object(Interpreter& interp, std::span<const JsValue> args) {
    ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A store refused at the interned-key limit leaves the position out.
        (void)interp.objects.set_own_value(object, number_to_string(static_cast<double>(i)), args[i]);
    }
    (void)interp.objects.define_property(
        object, "length", Property::data(JsValue::number(static_cast<double>(args.size())), true, false, true));
    if (const std::optional<std::uint32_t> values = interp.intrinsics.array_iterator_method) {
        interp.objects.define_symbol_property(object, interp.symbol(WellKnownSymbol::Iterator),
                                              Property::data(JsValue::function(*values), true, false, true));
    }
    interp.objects.set_kind(object, ObjectKind{ObjectKind::Arguments{}});
    return object;
}

// Whether a script function of this shape has a "prototype" property, and
// so a prototype object.
bool has_prototype_object(FunctionForm kind, bool is_generator, bool is_async) {
    return kind == FunctionForm::Normal && (is_generator || !is_async);
}

// Whether the prototype object of a function defined by
// define_script_function_properties was already counted as made.
enum class PrototypeCount : std::uint8_t { NotCounted, Counted };

// The own properties of a script function, in their order: "length",
// "name", then by kind "prototype" (with its own "constructor" back-link for
// plain functions, and the generator prototype as the prototype object's
// prototype for generators), "caller" and "arguments".
void define_script_function_properties(Interpreter& interp, ObjId object, std::uint32_t index, std::uint32_t length,
                                       JsString name, FunctionForm kind, bool is_generator, bool is_async,
                                       bool strict, PrototypeCount counted) {
    const Intrinsics& intrinsics = interp.intrinsics;
    define_hidden(interp, object, "length", JsValue::number(length), false);
    define_hidden(interp, object, "name", JsValue::string(std::move(name)), false);
    if (!has_prototype_object(kind, is_generator, is_async)) return;
    auto make_prototype = [&](std::optional<ObjId> proto) {
        const ObjId prototype = interp.objects.alloc_object(proto);
        // Made now, counted since the function was made.
        if (counted == PrototypeCount::Counted) interp.objects.uncount_unstored();
        return prototype;
    };
    if (is_generator) {
        std::optional<ObjId> proto =
            is_async ? intrinsics.async_generator_prototype : intrinsics.generator_prototype;
        ObjId prototype = make_prototype(proto ? proto : intrinsics.object_prototype);
        define_hidden(interp, object, "prototype", JsValue::object(prototype), true);
        return;
    }
    ObjId prototype = make_prototype(intrinsics.object_prototype);
    define_hidden(interp, prototype, "constructor", JsValue::function(index), true);
    define_hidden(interp, object, "prototype", JsValue::object(prototype), true);
    if (!strict) {
        define_hidden(interp, object, "caller", JsValue::null(), true);
        define_hidden(interp, object, "arguments", JsValue::null(), true);
    }
}

// The store's materialiser: `tag` is the function index plus one.
VARN_EVERY_RUN void materialise_function_properties(void* context, ObjId object, std::uint32_t tag) {
    Interpreter& interp = *static_cast<Interpreter*>(context);
    const std::uint32_t index = tag - 1;
    if (index >= interp.functions.size()) invariant_failure("lazy function object of an unknown function");
    FunctionRecord& entry = interp.functions[index];
    if (auto* builtin = entry.as<FunctionRecord::Builtin>()) {
        define_hidden(interp, object, "length", JsValue::number(builtin->pending_length), false);
        define_hidden(interp, object, "name", JsValue::string(std::exchange(builtin->pending_name, {})), false);
        return;
    }
    if (const std::optional<std::uint32_t> length = unnamed_function_length(entry)) {
        define_hidden(interp, object, "length", JsValue::number(*length), false);
        define_hidden(interp, object, "name", JsValue::string(""), false);
        return;
    }
    auto* script = entry.as<FunctionRecord::ScriptFunction>();
    if (!script) invariant_failure("lazy function object of a function of another kind");
    // Copied out: defining allocates, and the entry is not to be held across that.
    const std::uint32_t length = expected_argument_count(script->code->params);
    JsString name = std::exchange(script->pending_name, {});
    define_script_function_properties(interp, object, index, length, std::move(name), script->kind,
                                      script->is_generator, script->is_async, script->strict,
                                      PrototypeCount::Counted);
}

}  // namespace

std::optional<std::uint32_t> unnamed_function_length(const FunctionRecord& entry) {
    if (entry.as<PromiseResolvingFunction>() || entry.as<CombinatorElementFunction>() ||
        entry.as<FinallyHandlerFunction>())
        return 1;
    if (entry.as<CapabilityExecutorFunction>()) return 2;
    if (entry.as<FunctionRecord::ValueThunk>() || entry.as<FunctionRecord::ProxyRevoker>()) return 0;
    return std::nullopt;
}

JsExpected<void> give_unnamed_function_properties(Interpreter& interp, std::uint32_t function) {
    if (defer_function_properties(interp, function)) return {};
    const std::optional<std::uint32_t> length = unnamed_function_length(interp.functions[function]);
    if (!length) invariant_failure("an unnamed function of a kind without its length");
    const ObjId object = interp.functions[function].object();
    StoreResult<void> defined =
        interp.objects.define_property(object, "length", Property::data(JsValue::number(*length), false, false, true));
    if (defined) {
        defined =
            interp.objects.define_property(object, "name", Property::data(JsValue::string(""), false, false, true));
    }
    if (!defined) return std::unexpected(object_error_completion(defined.error()));
    return {};
}

VARN_EVERY_RUN void install_function_materialiser(Interpreter& interp) {
    interp.objects.set_materialiser(&materialise_function_properties, &interp);
}

VARN_EVERY_RUN bool defer_function_properties(Interpreter& interp, std::uint32_t function) {
    ObjectStore& objects = interp.objects;
    using Use = ObjectStore::LazyKeyUse;
    FunctionRecord& entry = interp.functions[function];
    const auto* script = entry.as<FunctionRecord::ScriptFunction>();
    if (!script && !entry.as<FunctionRecord::Builtin>() && !unnamed_function_length(entry)) return false;
    // The keys eager creation would intern, so that the interned-key limit
    // is met where it was; a refusal leaves the function to eager creation,
    // which drops what it cannot define.
    if (!objects.intern_lazy_key(k_length_slot, "length", Use::Own) ||
        !objects.intern_lazy_key(k_name_slot, "name", Use::Own))
        return false;
    bool prototype = false;
    if (script && has_prototype_object(script->kind, script->is_generator, script->is_async)) {
        prototype = true;
        if (!objects.intern_lazy_key(k_prototype_slot, "prototype", Use::Own)) return false;
        if (!script->is_generator) {
            if (!objects.intern_lazy_key(k_constructor_slot, "constructor", Use::OtherRecord)) return false;
            if (!script->strict && (!objects.intern_lazy_key(k_caller_slot, "caller", Use::Own) ||
                                    !objects.intern_lazy_key(k_arguments_slot, "arguments", Use::Own)))
                return false;
        }
    }
    // The prototype object is counted as made now, as eager creation makes
    // it now, so that the object limit trips at the same count.
    if (prototype) interp.objects.count_unstored();
    objects.mark_lazy(entry.object(), function + 1);
    return true;
}

std::shared_ptr<const CompiledCode> shared_code(const ExprFunction& node, std::shared_ptr<const CompiledCode>& memo) {
    return memoized_code(memo, node);
}
std::shared_ptr<const CompiledCode> shared_code(const StmtFunctionDeclaration& node,
                                                std::shared_ptr<const CompiledCode>* memo) {
    std::shared_ptr<const CompiledCode> fresh;
    return memoized_code(memo ? *memo : fresh, node);
}

std::uint32_t make_function_object(Interpreter& interp, std::shared_ptr<const CompiledCode> code, FunctionForm kind,
                                   EnvId env, std::string_view name, bool is_generator, bool is_async, bool strict) {
    const Intrinsics& intrinsics = interp.intrinsics;
    ObjId object = interp.objects.alloc_object(function_object_prototype(intrinsics, is_generator, is_async));

    // The function names `env` for as long as it lives.
    interp.envs.mark_captured(env);
    FunctionRecord::ScriptFunction record;
    record.private_scope = interp.private_scope;
    record.code = std::move(code);
    record.env = env;
    record.object = object;
    record.is_generator = is_generator;
    record.is_async = is_async;
    record.strict = strict;
    record.kind = kind;
    if (!name.empty()) record.pending_name = JsString(name);
    const std::uint32_t index = interp.functions.push_back(FunctionRecord{std::move(record)});

    if (defer_function_properties(interp, index)) return index;
    auto& made = *interp.functions[index].as<FunctionRecord::ScriptFunction>();
    const std::uint32_t length = expected_argument_count(made.code->params);
    define_script_function_properties(interp, object, index, length, std::exchange(made.pending_name, {}), kind,
                                      is_generator, is_async, strict, PrototypeCount::NotCounted);
    return index;
}

bool rename_pending_function(Interpreter& interp, ObjId object, std::string_view name) {
    const std::uint32_t tag = interp.objects.record(object).lazy_tag;
    if (tag == 0) return false;
    FunctionRecord& entry = interp.functions[tag - 1];
    JsString* pending = nullptr;
    if (auto* script = entry.as<FunctionRecord::ScriptFunction>()) pending = &script->pending_name;
    if (auto* builtin = entry.as<FunctionRecord::Builtin>()) pending = &builtin->pending_name;
    // Only an empty name is replaced, as on a made "name".
    if (pending && pending->empty()) *pending = JsString(name);
    return true;
}

namespace {

// The value of a rest parameter at position `index`: an array of the
// arguments from there on.
JsResult rest_parameter(Interpreter& interp, std::span<const JsValue> args, std::size_t index) {
    // Natives may pass longer lists than a script's spread can.
    if (args.size() > index && args.size() - index > k_max_elements)
        return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayLength));
    ElementSlots rest;
    if (args.size() > index) {
        JS_TRY(interp.charge_work(args.size() - index, k_elements_per_step));
        rest.reserve(args.size() - index);
    }
    for (std::size_t j = index; j < args.size(); ++j) rest.emplace_back(args[j]);
    return JsValue::object(interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype, std::move(rest)));
}

// The value of the binding "arguments" of a function that has no parameter
// of that name. Code that never names `arguments` cannot reach the object:
// it is counted against the object limit like any other, but not stored,
// and its binding (which keeps the slot order) holds undefined.
JsResult arguments_value(Interpreter& interp, const FunctionCode& code, std::span<const JsValue> args) {
    if (!code.mentions_arguments) {
        interp.objects.count_unstored();
        return JsValue::undefined();
    }
    JS_TRY(interp.charge_steps(args.size() * k_steps_per_argument));
    return JsValue::object(make_arguments_object(interp, args));
}

// The arguments object and the parameters of a new activation, laid out
// whole with only "arguments" findable (not for arrows). The arguments
// object exists before any default is evaluated, so a default that names
// `arguments` reads this call's; a parameter's names become findable, in
// their dead zone, just before its own default runs, so a default sees the
// parameters to its left only and, past them, the records outside.
// Out of line: kept apart, it leaves the usual call's set-up its registers.
[[gnu::noinline]] JsExpected<void> bind_parameters(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                 const ActivationPlan& plan, EnvId env, std::span<const JsValue> args) {
    const std::vector<Param>& params = function.code->params;
    EnvStore& envs = interp.envs;
    // A parameter named "arguments" takes slot 0, left in its dead zone,
    // when it binds.
    if (!plan.is_arrow && !plan.binds_arguments) {
        JsValue arguments = JS_TRY(arguments_value(interp, *function.code, args));
        Binding& binding = envs.records[env].slots[0];
        binding.value = std::move(arguments);
        binding.initialized = true;
    }
    // Defaults and patterns run through nodes of the form the body runs in.
    const SubExpressions sub =
        indexed_sub_expressions(flat_body_for(*function.code, function.is_generator || function.is_async));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Param& param = params[i];
        if (!param.pattern) return Interpreter::internal_error("parameter without a pattern");
        const PlannedParameter& planned = plan.parameters[i];
        envs.show_names(env, plan.layout, planned.visible);
        JsValue value;
        if (param.is_rest) {
            value = JS_TRY(rest_parameter(interp, args, i));
        } else if (i < args.size() && !args[i].is_undefined()) {
            value = args[i];
        } else if (param.default_value) {
            value = JS_TRY(sub(interp, *param.default_value, env));
            if (const auto* identifier = param.pattern->as<PatternIdentifier>();
                identifier && is_anonymous_definition(*param.default_value)) {
                interp.set_function_name(value, identifier->name);
            }
        }
        if (param.pattern->is<PatternIdentifier>()) {
            // Its one name has its slot in the plan.
            Binding& binding = envs.records[env].slots[planned.slot];
            binding.value = std::move(value);
            binding.initialized = true;
            continue;
        }
        const std::span<const std::uint32_t> slots(plan.parameter_slots.data() + planned.first_name, planned.name_count);
        JS_TRY(bind_parameter_pattern(interp, *param.pattern, std::move(value), slots, env, sub));
    }
    return {};
}

// bind_parameters for plain-name parameters into an activation laid out
// whole: the same values and charges in the same order, written by
// position.
JsExpected<void> bind_simple_parameters(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                        const ActivationPlan& plan, std::vector<Binding>& slots,
                                        std::span<const JsValue> args) {
    if (!plan.is_arrow) {
        // A parameter named "arguments" takes slot 0 when it binds.
        if (!plan.binds_arguments) {
            Binding& arguments = slots[0];
            // What arguments_value answers, without its call, for the many
            // functions that never name `arguments`.
            if (function.code->mentions_arguments)
                arguments.value = JS_TRY(arguments_value(interp, *function.code, args));
            else
                interp.objects.count_unstored();
            arguments.initialized = true;
        }
    }
    // The layout starts a parameter's slot mutable, uninitialised, undefined.
    const std::size_t named = plan.parameters.size() - (plan.ends_with_rest ? 1 : 0);
    bind_by_position(plan, named, slots.data(), args);
    if (plan.ends_with_rest) {
        Binding& binding = slots[plan.parameters[named].slot];
        binding.value = JS_TRY(rest_parameter(interp, args, named));
        binding.initialized = true;
    }
    return {};
}

// The this value a sloppy function sees for `this_value`, neither object nor
// function: the global object for null and undefined, else the value boxed.
[[gnu::noinline]] JsExpected<void> coerce_sloppy_this(Interpreter& interp, JsValue& this_value) {
    if (this_value.is_nullish()) {
        this_value = interp.global_object < interp.objects.size() ? JsValue::object(interp.global_object)
                                                                  : JsValue::undefined();
    } else {
        this_value = JS_TRY(interp.to_object(this_value));
    }
    return {};
}

}  // namespace

JsExpected<EnvId> function_declaration_instantiation(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                                     const ActivationPlan& plan, JsValue&& this_value,
                                                     std::span<const JsValue> args, std::optional<JsValue>&& new_target) {
    const bool is_arrow = function.kind == FunctionForm::Arrow;
    if (!function.strict && !is_arrow && !this_value.is_object() && !this_value.is_function())
        JS_TRY(coerce_sloppy_this(interp, this_value));
    JS_TRY(interp.check_env(function.env));
    EnvStore& envs = interp.envs;
    const std::size_t wanted = std::max<std::size_t>(function.code->binding_hint, plan.layout.size());
    // Every slot of the plan is made at once. With plain-name parameters
    // nothing runs that could see the activation before its body, so every
    // name is findable at once too; otherwise only "arguments" is, and
    // bind_parameters and the body's hoisting reveal the rest in order.
    const std::size_t visible = plan.simple_parameters ? EnvStore::k_all_names : is_arrow ? 0 : 1;
    // A function record is the declarative one with its this value, home
    // object and new.target set in place: no copy of them passes through
    // the store's creation.
    const EnvId env = envs.new_declarative_env(function.env, plan.layout, wanted, visible);
    EnvRecord& record = envs.records[env];
    if (!is_arrow) {
        record.this_value.emplace(std::move(this_value));
        record.home_object = function.home_object;
        if (new_target) record.new_target.emplace(std::move(*new_target));
    }
    record.strict = function.strict;
    // A parameter that fails to bind ends the call before anyone holds the
    // activation; what a default made in it has captured it.
    JsExpected<void> bound = plan.simple_parameters
                                 ? bind_simple_parameters(interp, function, plan, record.slots, args)
                                 : bind_parameters(interp, function, plan, env, args);
    if (!bound) [[unlikely]] {
        envs.release(env);
        return std::unexpected(std::move(bound).error());
    }
    return env;
}

JsExpected<EnvId> instantiate_function_activation(Interpreter& interp, std::uint32_t function, JsValue this_value,
                                                  std::span<const JsValue> args) {
    const FunctionRecord* found = JS_TRY(interp.function_record(function));
    const auto* script = found->as<FunctionRecord::ScriptFunction>();
    if (!script) return type_error("not a generator function");
    return function_declaration_instantiation(interp, *script,
                                              activation_plan(*script->code, script->kind == FunctionForm::Arrow),
                                              std::move(this_value), args, std::optional<JsValue>());
}

JsExpected<std::uint32_t> make_bound_function(Interpreter& interp, std::uint32_t target, JsValue bound_this,
                                               std::vector<JsValue> bound_args) {
    double target_length = 0;
    JsString target_name;
    const ObjId target_object = JS_TRY(interp.function_object(target));
    JsValue length_value = JS_TRY(interp.plain_value_in_chain(target_object, "length"));
    if (length_value.is_number()) target_length = length_value.as_number();
    JsValue name_value = JS_TRY(interp.plain_value_in_chain(target_object, "name"));
    if (name_value.is_string()) target_name = name_value.as_string();
    // The name is a copy that lives as long as the run, and binding a bound
    // function again copies it once more: its bytes are charged as steps,
    // so that a loop of binds cannot fill the host's memory.
    JS_TRY(charge_bulk_steps(interp, target_name.byte_size() + 6));
    std::optional<JsString> name = JsString::concat(JsString("bound "), target_name);
    if (!name) return range_error("Invalid string length");

    ObjId object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
    const double bound_count = static_cast<double>(bound_args.size());
    const std::uint32_t index = interp.functions.push_back(
        FunctionRecord{FunctionRecord::BoundFunction{std::move(bound_args), std::move(bound_this), target, object}});

    // In double arithmetic: a fractional length stays fractional, infinity
    // stays infinite; NaN, negatives and -0 become +0.
    double length = target_length - bound_count;
    if (!(length > 0)) length = 0;
    define_hidden(interp, object, "length", JsValue::number(length), false);
    define_hidden(interp, object, "name", JsValue::string(std::move(*name)), false);
    return index;
}

JsExpected<JsString> function_source_text(const Interpreter& interp, std::uint32_t function) {
    const ObjId object = JS_TRY(interp.function_object(function));
    std::string text = "function ";
    if (const std::uint32_t tag = interp.objects.record(object).lazy_tag; tag != 0) {
        // Pending: the name it will get, read without making the properties.
        const FunctionRecord& entry = interp.functions[tag - 1];
        if (const auto* script = entry.as<FunctionRecord::ScriptFunction>()) text += script->pending_name.view();
        if (const auto* builtin = entry.as<FunctionRecord::Builtin>()) text += builtin->pending_name.view();
    } else if (std::optional<Property> own = interp.objects.get_own_property(object, "name")) {
        if (const Property::Data* data = own->data_if(); data && data->value.is_string())
            text += data->value.as_string().view();
    }
    text += "() { [native code] }";
    return JsString(text);
}

JsExpected<void> charge_bulk_steps(Interpreter& interp, std::uint64_t count) {
    if (count > interp.step_limit || interp.steps > interp.step_limit - count) {
        interp.steps = interp.step_limit;
        return fatal_error(std::string(k_step_limit_message));
    }
    interp.steps += count;
    return interp.native_charge_point();
}

}  // namespace js
