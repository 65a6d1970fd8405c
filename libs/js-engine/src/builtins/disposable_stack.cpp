// DisposableStack and AsyncDisposableStack: the constructors, use, adopt,
// defer, dispose / disposeAsync, move and the disposed getter, and their
// realm step.
//
// The two classes differ in the hint of every entry they add, their texts,
// and disposal: dispose runs synchronously here; disposeAsync hands the
// list to a frame of its own on the stepper, which awaits each result, and
// answers that frame's promise.

#include "builtins/disposable_stack.hpp"

#include <string>
#include <utility>

#include "interpreter/disposal.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/generators.hpp"
#include "interpreter/promise.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// Implements both disposable stack classes with one set of helpers that take a StackClass saying
// which class is meant. A stack object carries an index into interp.disposable_stacks; the record
// there names a list in interp.disposal_lists and says whether the stack is disposed. use, adopt
// and defer append to that list, move hands the list to a new record, and disposal marks the
// record before it works through the list. The natives are thin wrappers that choose k_sync or
// k_async, and the realm step at the end registers them.
struct StackClass {
    // Compared with the flag stored in each record, so a method of one class refuses a stack of
    // the other.
    bool async;
    // Serves as the global's name, the constructor's name, the Symbol.toStringTag value and a part
    // of the error texts.
    std::string_view name;
    std::string_view callback_message;
};

constexpr StackClass k_sync{false, "DisposableStack", "onDispose is not a function"};
constexpr StackClass k_async{true, "AsyncDisposableStack", "onDisposeAsync is not a function"};

// The hint goes along with every entry added, so one list holds entries of a single hint, also
// after a move.
DisposalHint hint_of(const StackClass& cls) {
    return cls.async ? DisposalHint::AsyncDispose : DisposalHint::SyncDispose;
}

// The stack record behind `this`, which must be a stack of this class.
JsExpected<std::uint32_t> receiver(Interpreter& interp, const JsValue& this_value, const StackClass& cls) {
    // Three things must hold: the value is an object, its kind is DisposableStack, and its record
    // exists with the same async flag. DisposableStack.prototype.use called on an
    // AsyncDisposableStack passes the first two and fails the third.
    if (this_value.is_object()) {
        const auto* stack = interp.objects.kind_if<ObjectKind::DisposableStack>(this_value.as_object());
        if (stack && stack->index < interp.disposable_stacks.size() &&
            interp.disposable_stacks[stack->index].async == cls.async)
            return stack->index;
    }
    // The article stays "a" whatever the class name.
    return type_error("receiver is not a " + std::string(cls.name));
}

// The record of a stack that is not yet disposed.
JsExpected<std::uint32_t> live_receiver(Interpreter& interp, const JsValue& this_value, const StackClass& cls) {
    // The class test comes first, so a wrong receiver gives a TypeError and a disposed stack of
    // the right class a ReferenceError.
    std::uint32_t index = JS_TRY(receiver(interp, this_value, cls));
    if (interp.disposable_stacks[index].disposed) return reference_error(std::string(cls.name) + " is disposed");
    return index;
}

// The object arrives ready-made as this_value and becomes a stack only when its kind is set. The
// list is made first because the record stores its index, and the record before the kind for the
// same reason.
JsResult construct_stack(Interpreter& interp, const JsValue& this_value, const StackClass& cls) {
    if (!this_value.is_object()) return type_error("Constructor " + std::string(cls.name) + " requires 'new'");
    const std::uint32_t list = push_disposal_scope(interp);
    const std::uint32_t index = interp.disposable_stacks.add(DisposableStackData{list, false, cls.async});
    interp.objects.set_kind(this_value.as_object(), ObjectKind{ObjectKind::DisposableStack{index}});
    return JsValue::undefined();
}

// Returns the value itself, so a script can register and keep a resource in one expression. If the
// value is refused, the error passes on and nothing is returned.
JsResult use(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args, const StackClass& cls) {
    std::uint32_t index = JS_TRY(live_receiver(interp, this_value, cls));
    JsValue value = argument(args, 0);
    JS_TRY(add_disposable_resource(interp, interp.disposable_stacks[index].list, value, hint_of(cls)));
    return value;
}

JsResult adopt(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args, const StackClass& cls) {
    // The receiver is tested before the callback, so on a disposed stack even a bad callback gives
    // the ReferenceError.
    std::uint32_t index = JS_TRY(live_receiver(interp, this_value, cls));
    JsValue value = argument(args, 0);
    JsValue on_dispose = argument(args, 1);
    if (!on_dispose.is_function()) return type_error(std::string(cls.callback_message));
    // Called with this undefined and the value as its one argument.
    std::vector<JsValue> bound_args;
    bound_args.push_back(value);
    // Binding turns the pair into one callback that needs no arguments: adopt(h, close) stores a
    // function that calls close(h). The list therefore treats adopted and deferred entries alike.
    std::uint32_t bound =
        JS_TRY(make_bound_function(interp, on_dispose.as_function(), JsValue::undefined(), std::move(bound_args)));
    // The record is looked up by index again here, so no reference to it is held while the bound
    // function is made.
    JS_TRY(dispose_stack_defer(interp, interp.disposable_stacks[index].list, JsValue::function(bound), hint_of(cls)));
    return value;
}

// Unlike adopt, the callback is stored as given, with no value bound to it, and the call answers
// undefined.
JsResult defer(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args, const StackClass& cls) {
    std::uint32_t index = JS_TRY(live_receiver(interp, this_value, cls));
    JsValue on_dispose = argument(args, 0);
    if (!on_dispose.is_function()) return type_error(std::string(cls.callback_message));
    JS_TRY(dispose_stack_defer(interp, interp.disposable_stacks[index].list, std::move(on_dispose), hint_of(cls)));
    return JsValue::undefined();
}

// Transfers the list as a whole; no entry is copied or disposed. If record 0 owns list 4, the new
// record takes list 4, and record 0 gets a new empty list and is marked disposed.
JsResult move(Interpreter& interp, const JsValue& this_value, const StackClass& cls) {
    std::uint32_t index = JS_TRY(live_receiver(interp, this_value, cls));
    // Copied out as a number before the new record is added, so it does not depend on where the
    // old record lies in memory.
    const std::uint32_t list = interp.disposable_stacks[index].list;
    const std::uint32_t moved = interp.disposable_stacks.add(DisposableStackData{list, false, cls.async});
    // The intrinsic prototype, also when the old stack is of a subclass.
    const std::optional<ObjId> prototype =
        cls.async ? interp.intrinsics.async_disposable_stack_prototype : interp.intrinsics.disposable_stack_prototype;
    ObjId object = interp.objects.alloc_object(prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::DisposableStack{moved}});
    const std::uint32_t fresh = push_disposal_scope(interp);
    // Taken only after the new record and the new list exist, so the reference is not held across
    // either addition.
    DisposableStackData& old = interp.disposable_stacks[index];
    // Keeps each list with a single record: without this, the old and the new stack would both
    // name the moved list.
    old.list = fresh;
    old.disposed = true;
    return JsValue::object(object);
}

JsResult disposed(Interpreter& interp, const JsValue& this_value, const StackClass& cls) {
    // Uses receiver and not live_receiver, since the getter must still answer, with true, once the
    // stack is disposed.
    std::uint32_t index = JS_TRY(receiver(interp, this_value, cls));
    return JsValue::boolean(interp.disposable_stacks[index].disposed);
}

// Makes a new promise and settles it at once by calling its own resolve or reject function with
// the value. An error from either step passes to the caller.
JsExpected<JsValue> settled_promise(Interpreter& interp, bool fulfil, JsValue value) {
    PromiseCapability capability = JS_TRY(new_promise(interp));
    std::vector<JsValue> args;
    args.push_back(std::move(value));
    JS_TRY(interp.call_function(fulfil ? capability.resolve : capability.reject, JsValue::undefined(), std::move(args)));
    return capability.promise;
}

}  // namespace

// --- DisposableStack -------------------------------------------------------------

JsResult disposable_stack_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return construct_stack(interp, this_value, k_sync);
}

JsResult disposable_stack_use(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return use(interp, this_value, args, k_sync);
}

JsResult disposable_stack_adopt(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return adopt(interp, this_value, args, k_sync);
}

JsResult disposable_stack_defer(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return defer(interp, this_value, args, k_sync);
}

JsResult disposable_stack_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // Uses receiver so that a second dispose() quietly returns undefined; live_receiver would turn
    // it into a ReferenceError.
    std::uint32_t index = JS_TRY(receiver(interp, this_value, k_sync));
    DisposableStackData& stack = interp.disposable_stacks[index];
    if (stack.disposed) return JsValue::undefined();
    // Disposed before any method runs: a method that registers on this stack
    // fails the disposed test.
    stack.disposed = true;
    // Starts from a normal completion because no earlier error is pending here. An abrupt result
    // becomes the error that dispose() throws.
    StmtCompletion completion = dispose_resources(interp, stack.list, StmtCompletion::normal());
    if (completion.is_abrupt()) return std::unexpected(std::move(*completion.error));
    return JsValue::undefined();
}

JsResult disposable_stack_move(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return move(interp, this_value, k_sync);
}

JsResult disposable_stack_disposed(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return disposed(interp, this_value, k_sync);
}

// --- AsyncDisposableStack ---------------------------------------------------------

JsResult async_disposable_stack_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return construct_stack(interp, this_value, k_async);
}

JsResult async_disposable_stack_use(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return use(interp, this_value, args, k_async);
}

JsResult async_disposable_stack_adopt(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return adopt(interp, this_value, args, k_async);
}

JsResult async_disposable_stack_defer(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return defer(interp, this_value, args, k_async);
}

JsResult async_disposable_stack_dispose_async(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // Kept as an expected value and not unwrapped with JS_TRY, which would throw the error to the
    // caller.
    JsExpected<std::uint32_t> index = receiver(interp, this_value, k_async);
    if (!index) {
        // A wrong receiver rejects the answered promise; nothing is thrown.
        JsValue reason = JS_TRY(interp.thrown_value(index.error()));
        return settled_promise(interp, false, std::move(reason));
    }
    // A repeated call gets a new promise already fulfilled with undefined; it does not wait for a
    // disposal still under way.
    if (interp.disposable_stacks[*index].disposed) return settled_promise(interp, true, JsValue::undefined());
    // Set before any resource is touched, so a dispose method that calls use, adopt or defer on
    // this stack is refused by live_receiver.
    interp.disposable_stacks[*index].disposed = true;
    const OwnPromise promise = new_own_promise(interp);
    const std::uint32_t list = interp.disposable_stacks[*index].list;
    // The entries move into the frame's cursor, which outlives this call. The clear makes the list
    // surely empty, since a moved-from vector has no guaranteed contents.
    std::vector<DisposableResource> resources = std::move(interp.disposal_lists[list]);
    interp.disposal_lists[list].clear();

    // A frame that holds only the disposal: it is never activated and runs
    // to its first await here; each await resumes it from a job.
    const EnvId env = interp.envs.new_declarative_env(interp.global_env);
    // The percent sign cannot occur in a script identifier, so no script variable can collide with
    // this binding.
    interp.envs.declare_binding(env, "%dispres", true, true, JsValue::undefined());
    const std::uint32_t frame =
        new_stepper_frame(interp, FrameKind::AsyncFunction, 0, env, nullptr, std::nullopt, promise.object);
    AsyncDisposalCursor cursor;
    cursor.env = env;
    // Must be read before the move on the next line, after which the size of the local vector
    // means nothing.
    cursor.remaining = resources.size();
    cursor.resources = std::move(resources);
    // The reference serves only to load the cursor and set the state; the run below goes by the
    // frame's index.
    StepperFrame& f = frame_at(interp, frame);
    f.cursors.push_back(std::move(cursor));
    f.state = FrameState::Running;
    // Runs the frame at once, so disposal begins during the call itself, and hands the outcome to
    // the async driver.
    JS_TRY(drive_async_function(interp, frame, stepper_run(interp, frame, std::nullopt)));
    return promise.promise;
}

JsResult async_disposable_stack_move(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return move(interp, this_value, k_async);
}

JsResult async_disposable_stack_disposed(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return disposed(interp, this_value, k_async);
}

// --- Realm step ------------------------------------------------------------------------

namespace {

// What the realm step needs to know per class. It holds a reference and a span, not copies, so the
// StackClass and the method table must outlive it; both are namespace constants.
struct StackTables {
    const StackClass& cls;
    // A pointer to member lets the shared code both read the class's prototype slot and fill it.
    std::optional<ObjId> Intrinsics::*prototype_slot;
    // Must match the name of a row in methods, because the symbol property is read back under this
    // key.
    std::string_view dispose_key;
    WellKnownSymbol dispose_symbol;
    std::span<const realm::NativeSpec> methods;
    NativeFn disposed_getter;
    NativeFn constructor;
};

// The numbers are the functions' lengths; adopt has 2 because it takes a value and a callback.
constexpr realm::NativeSpec k_sync_methods[] = {
    {"use", disposable_stack_use, 1},         {"adopt", disposable_stack_adopt, 2},
    {"defer", disposable_stack_defer, 1},     {"dispose", disposable_stack_dispose, 0},
    {"move", disposable_stack_move, 0},
};

constexpr realm::NativeSpec k_async_methods[] = {
    {"use", async_disposable_stack_use, 1},
    {"adopt", async_disposable_stack_adopt, 2},
    {"defer", async_disposable_stack_defer, 1},
    {"disposeAsync", async_disposable_stack_dispose_async, 0},
    {"move", async_disposable_stack_move, 0},
};

// The methods must be defined before the symbol property, which fetches the disposal method from
// the prototype. The global comes last, when constructor and prototype are linked.
VARN_EVERY_RUN void init_stack_class(Interpreter& interp, const StackTables& tables) {
    // The set-up made the prototype before this step; a bare interpreter
    // gets it here.
    std::optional<ObjId>& slot = interp.intrinsics.*tables.prototype_slot;
    // slot is a reference into the intrinsics, so the assignment also supplies the prototype that
    // move gives to its new objects.
    if (!slot) slot = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
    const ObjId prototype = *slot;
    realm::define_methods(interp, prototype, tables.methods);
    realm::define_getter(interp, prototype, "disposed", tables.disposed_getter);
    // The very function object of the disposal method, read back as stored.
    realm::define_symbol_value(interp, prototype, tables.dispose_symbol,
                               interp.objects.get_plain_value(prototype, tables.dispose_key), realm::Attributes::WC);
    // Attribute C makes the tag read-only to assignment, while the disposal symbol above is
    // writable.
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToStringTag, JsValue::string(tables.cls.name),
                               realm::Attributes::C);
    std::uint32_t constructor = realm::make_native(interp, tables.constructor, tables.cls.name, 0);
    realm::link_constructor(interp, constructor, prototype);
    realm::declare_global(interp, tables.cls.name, JsValue::function(constructor));
}

}  // namespace

// The order of the two calls decides the order in which the globals are declared. Each StackTables
// is a temporary that lives until its call returns.
VARN_EVERY_RUN void init_disposable_stacks(Interpreter& interp) {
    init_stack_class(interp, StackTables{k_sync, &Intrinsics::disposable_stack_prototype, "dispose",
                                         WellKnownSymbol::Dispose, k_sync_methods, disposable_stack_disposed,
                                         disposable_stack_constructor});
    init_stack_class(interp, StackTables{k_async, &Intrinsics::async_disposable_stack_prototype, "disposeAsync",
                                         WellKnownSymbol::AsyncDispose, k_async_methods,
                                         async_disposable_stack_disposed, async_disposable_stack_constructor});
}

}  // namespace js
