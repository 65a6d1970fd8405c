// Construction: callable proxies, bound functions, the builtin constructors
// that build their objects here, the generic path and the derived-class
// rules.
//
// Bound-function and proxy chains are as long as a script makes them; the
// constructor test walks them in a loop, and construction checks the
// native stack at each level.

#include "interpreter/construct.hpp"
#include "interpreter/function_record.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "interpreter/classes.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/error_objects.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/operators.hpp"
#include "base/every_run_code.hpp"
#include "interpreter/date_object.hpp"

namespace js {

namespace {

// The builtin constructors construct builds itself, in the fixed order in
// which their slots are compared.
enum class BuiltinConstructor : std::uint8_t {
    Boolean,
    Number,
    String,
    Iterator,
    Date,
    BigInt,
    Symbol,
    Proxy,
    TypedArray,
    Array,
    Object,
    // One enumerator stands for the whole error family; BuiltinRow::error_kind tells its members
    // apart.
    Error,
};

// The answer of builtin_constructor_of, which construct hands on to construct_builtin.
struct BuiltinRow {
    BuiltinConstructor which;
    ErrorKind error_kind = ErrorKind::Error;  // Error rows only
};

// An unset slot matches no function, and the test before the dereference keeps an empty slot from
// being read.
bool is_slot(const Intrinsics::FunctionSlot& slot, std::uint32_t function) { return slot && *slot == function; }

// Finds the function by comparing its index with the realm's slots, so a script that renames or
// moves a constructor does not change the answer. The rows hold pointers to the slots, which are
// read at each call.
std::optional<BuiltinRow> builtin_constructor_of(const Intrinsics& in, std::uint32_t function) {
    const std::pair<const Intrinsics::FunctionSlot*, BuiltinConstructor> rows[] = {
        {&in.boolean_constructor, BuiltinConstructor::Boolean},
        {&in.number_constructor, BuiltinConstructor::Number},
        {&in.string_constructor, BuiltinConstructor::String},
        {&in.iterator_constructor, BuiltinConstructor::Iterator},
        {&in.date_constructor, BuiltinConstructor::Date},
        {&in.bigint_constructor, BuiltinConstructor::BigInt},
        {&in.symbol_constructor, BuiltinConstructor::Symbol},
        {&in.proxy_constructor, BuiltinConstructor::Proxy},
        {&in.typed_array_constructor, BuiltinConstructor::TypedArray},
        {&in.array_constructor, BuiltinConstructor::Array},
        {&in.object_constructor, BuiltinConstructor::Object},
    };
    for (const auto& [slot, which] : rows)
        if (is_slot(*slot, function)) return BuiltinRow{which};
    // The position in error_constructors is the ErrorKind's numeric value, so the array and the
    // enum must keep the same order. construct_error indexes error_prototypes by the same value.
    for (std::size_t kind = 0; kind < k_error_kind_count; ++kind)
        if (is_slot(in.error_constructors[kind], function))
            return BuiltinRow{BuiltinConstructor::Error, static_cast<ErrorKind>(kind)};
    // No row is no failure: construct then asks the registered constructions, and after those
    // takes the generic path.
    return std::nullopt;
}

// The construction the realm registered for `function`; null for none.
ConstructNative registered_construct(const Interpreter& interp, std::uint32_t function) {
    // The first entry for a function wins, so registering the same function again changes nothing.
    for (const BuiltinConstructEntry& entry : interp.builtin_constructs)
        if (entry.constructor == function) return entry.construct;
    return nullptr;
}

// Callers convert their argument first, so in new Number(x) the conversion of x runs before
// new.target's "prototype" is read. That read can run script and fail, and it comes before the
// allocation, so a failure leaves no half-made wrapper.
JsResult make_wrapper(Interpreter& interp, JsValue primitive, std::uint32_t new_target, std::optional<ObjId> fallback) {
    std::optional<ObjId> prototype = JS_TRY(get_prototype_from_constructor(interp, new_target, fallback));
    ObjId object = interp.objects.alloc_object(prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::PrimitiveWrapper{std::move(primitive)}});
    return JsValue::object(object);
}

// Picks the time by the number of arguments: none gives the interpreter's clock, one is a date
// string, a Date or a value to convert, and two or more are date components. The result is not
// clipped here; make_date_object does that.
JsExpected<double> date_time_value(Interpreter& interp, const std::vector<JsValue>& args) {
    if (args.empty()) return interp.clock_ms;
    if (args.size() == 1) {
        const JsValue& value = args[0];
        if (value.is_string()) return parse_date_iso_string(value.as_string().view());
        // A Date argument gives its stored time directly, so copying a date runs none of its
        // conversion methods.
        if (value.is_object()) {
            if (const auto* date = interp.objects.kind_if<ObjectKind::Date>(value.as_object())) return date->time;
        }
        return interp.to_number(value);
    }
    return date_from_components(interp, args);
}

// The fallback prototype follows the kind, so a TypeError whose new.target has no usable
// "prototype" still links to the TypeError prototype.
JsResult construct_error(Interpreter& interp, ErrorKind kind, const std::vector<JsValue>& args,
                         std::uint32_t new_target) {
    std::optional<ObjId> prototype = JS_TRY(get_prototype_from_constructor(
        interp, new_target, interp.intrinsics.error_prototypes[static_cast<std::size_t>(kind)]));
    return error_from_arguments(interp, args, prototype);
}

// `function` is the builtin itself and `new_target` what `new` was applied to; they differ when a
// subclass reaches the builtin through super(...) or Reflect.construct names another target. The
// Iterator and Object cases depend on that difference.
JsResult construct_builtin(Interpreter& interp, BuiltinRow row, std::uint32_t function, std::vector<JsValue> args,
                           std::uint32_t new_target) {
    Intrinsics& in = interp.intrinsics;
    switch (row.which) {
    case BuiltinConstructor::Boolean:
        return make_wrapper(interp, JsValue::boolean(to_boolean(argument(args, 0))), new_target, in.boolean_prototype);
    case BuiltinConstructor::Number: {
        // The test is on the argument count, not on undefined: new Number() wraps 0, while new
        // Number(undefined) goes through the conversion and wraps NaN.
        const double number = args.empty() ? 0 : JS_TRY(numeric_to_number(interp, args[0]));
        return make_wrapper(interp, JsValue::number(number), new_target, in.number_prototype);
    }
    case BuiltinConstructor::String: {
        JsString text = args.empty() ? JsString() : JS_TRY(interp.to_string(args[0]));
        return make_wrapper(interp, JsValue::string(std::move(text)), new_target, in.string_prototype);
    }
    case BuiltinConstructor::Iterator: {
        // Only direct construction is refused. A class extending Iterator arrives with itself as
        // new_target and gets an ordinary object linked to its own prototype.
        if (new_target == function) return type_error("Abstract class Iterator not directly constructable");
        std::optional<ObjId> prototype =
            JS_TRY(get_prototype_from_constructor(interp, new_target, in.iterator_prototype));
        return JsValue::object(interp.objects.alloc_object(prototype));
    }
    case BuiltinConstructor::Date: {
        // The arguments are converted before new.target's "prototype" is read, so a failing
        // conversion ends the construction without that read.
        const double time = JS_TRY(date_time_value(interp, args));
        // The date starts out with the realm's date prototype and is relinked only when new.target
        // gives another one.
        return set_prototype_from_new_target(interp, JsValue::object(make_date_object(interp, time)), new_target,
                                             in.date_prototype);
    }
    case BuiltinConstructor::BigInt: return type_error("BigInt is not a constructor");
    case BuiltinConstructor::Symbol: return type_error("Symbol is not a constructor");
    case BuiltinConstructor::Proxy: {
        // new_target plays no part here: the proxy's behaviour comes from its target and handler
        // alone.
        auto [proxy, id] = JS_TRY(interp.proxy_create(argument(args, 0), argument(args, 1)));
        return proxy;
    }
    case BuiltinConstructor::TypedArray: return type_error("Abstract class TypedArray not directly constructable");
    case BuiltinConstructor::Array: {
        std::optional<ObjId> prototype = JS_TRY(get_prototype_from_constructor(interp, new_target, in.array_prototype));
        // A single number is a length, anything else is the elements: new Array(3) has length 3
        // and no elements, new Array(3, 4) holds two, and new Array("3") holds one string. A
        // length the store refuses comes back as an error completion.
        if (args.size() == 1 && args[0].is_number()) {
            StoreResult<ObjId> array = interp.objects.alloc_array_with_length(prototype, args[0]);
            if (!array) return std::unexpected(object_error_completion(array.error()));
            return JsValue::object(*array);
        }
        // The work is charged before the slots are reserved, so a long argument list counts
        // against the budget before any copying is done.
        JS_TRY(interp.charge_work(args.size(), k_elements_per_step));
        ElementSlots slots;
        slots.reserve(args.size());
        for (JsValue& arg : args) slots.emplace_back(std::move(arg));
        return JsValue::object(interp.objects.alloc_array(prototype, std::move(slots)));
    }
    case BuiltinConstructor::Object: {
        // Called through a subclass, Object ignores its arguments and makes a fresh object from
        // new.target's prototype. Only a direct call goes on to convert its argument, and that may
        // answer an object that already exists.
        if (new_target != function) {
            std::optional<ObjId> prototype =
                JS_TRY(get_prototype_from_constructor(interp, new_target, in.object_prototype));
            return JsValue::object(interp.objects.alloc_object(prototype));
        }
        if (args.empty() || args[0].is_nullish()) return JsValue::object(interp.objects.alloc_object(in.object_prototype));
        return interp.to_object(args[0]);
    }
    case BuiltinConstructor::Error: return construct_error(interp, row.error_kind, args, new_target);
    }
    // Each case above returns, so this is reached only by a value outside the enum.
    return Interpreter::internal_error("unknown builtin constructor");
}

JsResult construct_callable_proxy(Interpreter& interp, ObjId proxy, std::vector<JsValue> args,
                                  std::uint32_t new_target) {
    // The parts are taken by value, so target and handler stay in hand even if looking up the trap
    // runs script that revokes the proxy.
    std::optional<std::pair<JsValue, JsValue>> parts = interp.objects.proxy_parts(proxy);
    if (!parts) return type_error("Cannot perform 'construct' on a proxy that has been revoked");
    auto& [target, handler] = *parts;
    std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(handler, "construct"));
    if (trap) {
        JS_TRY(interp.charge_work(args.size(), k_elements_per_step));
        ElementSlots slots;
        slots.reserve(args.size());
        for (JsValue& arg : args) slots.emplace_back(std::move(arg));
        ObjId array = interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype, std::move(slots));
        // The trap is called with the handler as `this` and three arguments: the target, an array
        // of the construction's arguments, and new.target.
        std::vector<JsValue> trap_args;
        trap_args.reserve(3);
        trap_args.push_back(std::move(target));
        trap_args.push_back(JsValue::object(array));
        trap_args.push_back(JsValue::function(new_target));
        JsValue result = JS_TRY(interp.call_function(*trap, std::move(handler), std::move(trap_args)));
        // A primitive from the trap is an error, unlike one from an ordinary constructor, which
        // construct drops in favour of `this`.
        if (!result.is_object() && !result.is_function())
            return type_error("'construct' on proxy: trap must return an object");
        return result;
    }
    if (!target.is_function()) return type_error("proxy target is not a constructor");
    // Without a trap the target is constructed with new_target unchanged, even when that is the
    // proxy itself; a bound function puts its target there instead.
    return construct(interp, target.as_function(), std::move(args), new_target);
}

// "{name} is not a constructor", the name read without running getters.
std::unexpected<EngineError> not_a_constructor(Interpreter& interp, ObjId object) {
    // The read can itself fail, and its error then replaces the "not a constructor" one. A name
    // that is empty or no string is given as "value".
    JsResult read = interp.plain_value_in_chain(object, "name");
    if (!read) return std::unexpected(std::move(read.error()));
    const JsValue& name = *read;
    std::string text = name.is_string() && !name.as_string().empty() ? name.as_string().str() : "value";
    return type_error(text + " is not a constructor");
}

}  // namespace

// Follows bound functions and callable proxies to their final target and answers by that one's
// record, so a bound arrow is no constructor however many times it is bound. It runs no script
// code: the traps of a proxy are not consulted.
bool is_constructor(const Interpreter& interp, const JsValue& value) {
    JsValue at = value;
    // Targets are made before what binds or wraps them, so the walk ends.
    while (at.is_function() && at.as_function() < interp.functions.size()) {
        const FunctionRecord& record = interp.functions[at.as_function()];
        if (const auto* script = record.as<FunctionRecord::ScriptFunction>())
            return script->kind == FunctionForm::Normal && !script->is_generator && !script->is_async;
        if (const auto* builtin = record.as<FunctionRecord::Builtin>()) return builtin->can_construct;
        if (const auto* bound = record.as<FunctionRecord::BoundFunction>()) {
            at = JsValue::function(bound->target);
            continue;
        }
        if (const auto* proxy = record.as<FunctionRecord::CallableProxy>()) {
            std::optional<std::pair<JsValue, JsValue>> parts = interp.objects.proxy_parts(proxy->proxy);
            if (!parts) return false;
            at = std::move(parts->first);
            continue;
        }
        return false;
    }
    return false;
}

// construct_ordinary asks this of a derived class's parent: yes sends the parent through
// construct, which makes its own object, and no has the parent initialise the object already made.
// The set is wider than the fixed rows of builtin_constructor_of, since the Temporal slots and the
// registered constructors count too.
bool is_builtin_constructor(const Interpreter& interp, std::uint32_t function) {
    const Intrinsics& in = interp.intrinsics;
    // BigInt and Symbol are here so that a class extending them fails as
    // constructing them does.
    for (const Intrinsics::FunctionSlot* slot :
         {&in.boolean_constructor, &in.number_constructor, &in.string_constructor, &in.date_constructor,
          &in.array_constructor, &in.object_constructor, &in.iterator_constructor, &in.bigint_constructor,
          &in.symbol_constructor}) {
        if (is_slot(*slot, function)) return true;
    }
    for (const Intrinsics::FunctionSlot& slot : in.temporal_constructors)
        if (is_slot(slot, function)) return true;
    if (is_slot(in.typed_array_constructor, function)) return true;
    // The kinds are listed by name, so a new error kind counts here only once it is added to the
    // list or its constructor is registered.
    for (ErrorKind kind : {ErrorKind::Error, ErrorKind::TypeError, ErrorKind::RangeError, ErrorKind::ReferenceError,
                           ErrorKind::SyntaxError, ErrorKind::UriError, ErrorKind::EvalError}) {
        if (is_slot(in.error_constructors[static_cast<std::size_t>(kind)], function)) return true;
    }
    return registered_construct(interp, function) != nullptr;
}

// Appends without looking for an earlier entry. construct asks builtin_constructor_of first, so an
// entry for one of its fixed constructors would never be used by `new`.
VARN_EVERY_RUN void register_builtin_construct(Interpreter& interp, std::uint32_t function, ConstructNative construct) {
    interp.builtin_constructs.push_back(BuiltinConstructEntry{function, construct});
}

JsExpected<std::optional<ObjId>> get_prototype_from_constructor(Interpreter& interp, std::uint32_t function,
                                                                std::optional<ObjId> fallback) {
    // This read can run script and fail, so callers must expect other state to have changed by the
    // time it returns.
    JsValue prototype = JS_TRY(interp.get_v(JsValue::function(function), "prototype"));
    // A function is an object too: its own object becomes the link.
    if (prototype.is_object() || prototype.is_function()) return prototype_link(interp, prototype);
    // Null and primitives end here: after F.prototype = 5, a new.target of F gives the fallback.
    return fallback;
}

JsResult set_prototype_from_new_target(Interpreter& interp, JsValue value, std::uint32_t new_target,
                                       std::optional<ObjId> fallback) {
    std::optional<ObjId> prototype = JS_TRY(get_prototype_from_constructor(interp, new_target, fallback));
    // The link is written only when it differs from the fallback, so the value must already have
    // been made with that fallback as its prototype. A value that is no object is answered as it
    // came.
    if (prototype != fallback && value.is_object()) interp.objects.record(value.as_object()).prototype = prototype;
    return value;
}

ObjId make_date_object(Interpreter& interp, double time) {
    ObjId date = interp.objects.alloc_object(interp.intrinsics.date_prototype);
    // Clipping here means that a time out of range is stored as NaN, an invalid date, and is no
    // error.
    interp.objects.set_kind(date, ObjectKind{ObjectKind::Date{time_clip(time)}});
    return date;
}

// The order of the tests matters: proxies and bound functions are unwrapped first, then come the
// builtins with their own construction, and only what remains is tested by is_constructor and
// given an ordinary `this`.
JsResult construct(Interpreter& interp, std::uint32_t function, std::vector<JsValue> args, std::uint32_t new_target) {
    if (native_stack_exhausted()) [[unlikely]]
        return range_error(std::string(k_call_depth_message));
    const FunctionRecord* found = JS_TRY(interp.function_record(function));
    if (const auto* proxy = found->as<FunctionRecord::CallableProxy>()) {
        // The id is copied out of the record, so nothing reads the record any more once the trap
        // runs script code.
        const ObjId proxy_id = proxy->proxy;
        return interp.guarded([&] { return construct_callable_proxy(interp, proxy_id, std::move(args), new_target); });
    }
    if (const auto* bound = found->as<FunctionRecord::BoundFunction>()) {
        const std::uint32_t target = bound->target;
        JS_TRY(interp.charge_work(bound->bound_args.size() + args.size(), k_elements_per_step));
        std::vector<JsValue> all;
        all.reserve(bound->bound_args.size() + args.size());
        all.insert(all.end(), bound->bound_args.begin(), bound->bound_args.end());
        for (JsValue& arg : args) all.push_back(std::move(arg));
        // The bound arguments go in front, and new.target becomes the target only if it was the
        // bound function itself. With B = F.bind(null, 1), new B(2) constructs F with 1 and 2 and
        // new.target F, while Reflect.construct(B, [2], C) keeps C. The recursion repeats this at
        // each level of a chain.
        return construct(interp, target, std::move(all), new_target == function ? target : new_target);
    }
    const auto* script = found->as<FunctionRecord::ScriptFunction>();
    // This refuses by form alone. A generator or async function of Normal form passes and is
    // refused by is_constructor below.
    if (script && script->kind != FunctionForm::Normal) return type_error("bound target is not a constructor");
    // The realm's constructors are all builtins, and the tables that name
    // them keep them alive: a script function is never one of them.
    if (!script) {
        if (std::optional<BuiltinRow> row = builtin_constructor_of(interp.intrinsics, function)) {
            // The hold lasts until the return, so it also covers script code that the builtin's
            // conversions and prototype reads run.
            const CollectionHold hold(interp);
            return construct_builtin(interp, *row, function, std::move(args), new_target);
        }
        if (const ConstructNative registered = registered_construct(interp, function)) {
            const CollectionHold hold(interp);
            return registered(interp, function, args, new_target);
        }
    }

    const ObjId function_object = found->object();
    // Tested before new.target is looked at and before `this` is allocated, so a refused function
    // leaves nothing behind.
    if (!is_constructor(interp, JsValue::function(function))) return not_a_constructor(interp, function_object);
    const ObjId new_target_object = JS_TRY(interp.function_object(new_target));
    JsValue prototype = JS_TRY(interp.plain_value_in_chain(new_target_object, "prototype"));
    // A "prototype" that is null or cannot be a prototype gives Object.prototype, so after
    // F.prototype = null, new F() still makes an object linked to it.
    const ObjId this_object = interp.objects.alloc_object(is_prototype_value(prototype) && !prototype.is_null()
                                                              ? JS_TRY(prototype_link(interp, prototype))
                                                              : interp.intrinsics.object_prototype);
    JsValue result =
        JS_TRY(construct_ordinary(interp, function, this_object, std::move(args), JsValue::function(new_target)));
    // An object a constructor returns, a function included, replaces `this`.
    if (result.is_object() || result.is_function()) return result;
    // A primitive result is dropped: a function that ends with return 5 still constructs its
    // `this`.
    return JsValue::object(this_object);
}

// Splits into three paths: a base constructor or builtin, a derived class with a written
// constructor, and a derived class with an implicit one. Only the first can answer a primitive, so
// its callers must keep their own hold on `this_object`.
JsResult construct_ordinary(Interpreter& interp, std::uint32_t function, ObjId this_object, std::vector<JsValue> args,
                            JsValue new_target) {
    const FunctionRecord* found = JS_TRY(interp.function_record(function));
    const auto* script = found->as<FunctionRecord::ScriptFunction>();
    if (!script || !script->parent_constructor) {
        // The elements go in before the body runs, so a base class's constructor already sees its
        // fields.
        JS_TRY(initialize_instance_elements(interp, function, this_object));
        return interp.call_function(function, JsValue::object(this_object), std::move(args), std::move(new_target));
    }
    // Copied before any call, so the script record is not needed for it once other code has run.
    const std::uint32_t parent = *script->parent_constructor;

    if (!script->default_constructor) {
        // The frame is where this construction's `this` is found after the body. Constructions
        // nested in the body push and pop their own frames above it, so back() is this one again
        // when the call returns.
        interp.derived_constructors.push_back({});
        JsResult result =
            interp.call_function(function, JsValue::object(this_object), std::move(args), std::move(new_target));
        const Interpreter::DerivedConstructorFrame frame = interp.derived_constructors.back();
        // The pop comes before the result is looked at, so a body that throws also removes its
        // frame; otherwise an enclosing constructor would read the wrong one.
        interp.derived_constructors.pop_back();
        if (!result) return result;
        // An object or function the body returns wins over the frame, even when the frame has no
        // `this`.
        if (result->is_object() || result->is_function()) return result;
        if (frame.this_object) return JsValue::object(*frame.this_object);
        return reference_error("Must call super constructor in derived class before returning from derived constructor");
    }

    // The implicit constructor of a derived class: the parent builds or
    // initialises the instance, then this class's elements are installed.
    ObjId instance = this_object;
    // The lambda reports failure by its result and the object by writing to `instance`, which
    // keeps `this_object` unless the parent gives another.
    JsExpected<void> parent_ran = interp.guarded([&]() -> JsExpected<void> {
        if (is_builtin_constructor(interp, parent)) {
            // Passing on new.target is what gives the parent's object the derived class's
            // prototype. For class A extends Array {}, new A(3) constructs Array with new.target A
            // and gets an array of length 3 linked to A.prototype; the `this_object` made earlier
            // is left unused.
            const std::uint32_t parent_new_target = new_target.is_function() ? new_target.as_function() : parent;
            JsValue made = JS_TRY(construct(interp, parent, std::move(args), parent_new_target));
            if (made.is_object()) instance = made.as_object();
            return {};
        }
        // A chain of implicit constructors recurses to its base first, and each level installs its
        // own elements on the way back. With C extending B extending A, the fields of A go in
        // first and those of C last.
        JsValue made = JS_TRY(construct_ordinary(interp, parent, instance, std::move(args), new_target));
        const FunctionRecord* parent_record = JS_TRY(interp.function_record(parent));
        // Only a script parent may replace the instance with the object it returns; a builtin's
        // result on this path is ignored. The record is looked up after the call, not kept across
        // it.
        if (parent_record->as<FunctionRecord::ScriptFunction>() && made.is_object()) instance = made.as_object();
        return {};
    });
    // A failed parent ends the construction here, so this class's initialisers never run on an
    // instance its parent did not finish.
    JS_TRY(parent_ran);
    // Installs on `instance`, not `this_object`: the parent may have answered a different object,
    // and that is the one the caller gets.
    JS_TRY(initialize_instance_elements(interp, function, instance));
    return JsValue::object(instance);
}

}  // namespace js
