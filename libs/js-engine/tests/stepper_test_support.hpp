#pragma once
// A realm for driving stepper frames directly: generator and async
// generator prototypes with their protocol natives, a promise prototype,
// frames built from the body of a parsed function, markers (global getters
// that log their name) and a job drain.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/generator_prototype.hpp"
#include "interpreter/compiled_code.hpp"
#include "core_test_support.hpp"
#include "identifier_collector.hpp"
#include "interpreter/generators.hpp"
#include "interpreter/promise.hpp"
#include "interpreter_test_support.hpp"
#include "js/parser.hpp"

namespace js::testing {

namespace stepper_natives {

inline JsResult identity(Interpreter&, JsValue this_value, std::span<const JsValue>) { return this_value; }

inline std::string name_of(Interpreter& interp, const JsValue& object) {
    return object.is_object() ? interp.objects.get_plain_value(object.as_object(), "name").to_display_string() : "?";
}
inline JsResult log_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    interp.console_lines.push_back("dispose " + name_of(interp, this_value));
    return JsValue::string("ignored");
}
inline JsResult throw_name(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return throw_value(JsValue::string(name_of(interp, this_value)));
}
// Logs, then answers a promise fulfilled in a later job.
inline JsResult log_async_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    interp.console_lines.push_back("async dispose " + name_of(interp, this_value));
    PromiseCapability capability = JS_TRY(new_promise(interp));
    JS_TRY(interp.call_function(capability.resolve, JsValue::undefined(), {JsValue::undefined()}));
    return capability.promise;
}

}  // namespace stepper_natives

// An object named by the first argument.
inline JsResult make_plain_resource(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    (void)interp.objects.set_own_value(object, "name", args.empty() ? JsValue::undefined() : args[0]);
    return JsValue::object(object);
}

// A named object whose dispose method is `method` under `symbol`.
template <NativeFn method, WellKnownSymbol symbol>
JsResult make_resource(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(make_plain_resource(interp, std::move(this_value), args));
    std::uint32_t function = JS_TRY(interp.make_native_function(method, "dispose", 0));
    interp.objects.define_symbol_property(object.as_object(), interp.symbol(symbol),
                                          Property::data(JsValue::function(function), true, false, true));
    return object;
}

namespace stepper_natives {

// A promise fulfilled with the first argument.
inline JsResult resolved(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    PromiseCapability capability = JS_TRY(new_promise(interp));
    JS_TRY(interp.call_function(capability.resolve, JsValue::undefined(),
                                {args.empty() ? JsValue::undefined() : args[0]}));
    return capability.promise;
}

}  // namespace stepper_natives

// The promise, generator and async generator prototypes, with the
// generator protocol natives and a [Symbol.iterator] (a
// [Symbol.asyncIterator]) that answers `this`.
inline void install_async_prototypes(TestRealm& realm) {
    Interpreter& interp = realm.interp;
    Intrinsics& in = interp.intrinsics;
    in.promise_prototype = interp.objects.alloc_object(in.object_prototype);
    in.generator_prototype = interp.objects.alloc_object(in.object_prototype);
    in.async_generator_prototype = interp.objects.alloc_object(in.object_prototype);
    const JsValue generator_proto = JsValue::object(*in.generator_prototype);
    realm.put(generator_proto, "next", realm.native(generator_prototype_next, "next", 1));
    realm.put(generator_proto, "return", realm.native(generator_prototype_return, "return", 1));
    realm.put(generator_proto, "throw", realm.native(generator_prototype_throw, "throw", 1));
    realm.define_symbol(generator_proto, interp.symbol(WellKnownSymbol::Iterator),
                        Property::plain(realm.native(stepper_natives::identity)));
    const JsValue async_proto = JsValue::object(*in.async_generator_prototype);
    realm.put(async_proto, "next", realm.native(async_generator_prototype_next, "next", 1));
    realm.put(async_proto, "return", realm.native(async_generator_prototype_return, "return", 1));
    realm.put(async_proto, "throw", realm.native(async_generator_prototype_throw, "throw", 1));
    realm.define_symbol(async_proto, interp.symbol(WellKnownSymbol::AsyncIterator),
                        Property::plain(realm.native(stepper_natives::identity)));
    interp.object_baseline = interp.objects.size();
}

// Whole scripts with generators and async functions, on the core test
// driver (log, add, ...).
//   res(name)         a resource whose [Symbol.dispose] logs "dispose <name>"
//   bad_res(name)     one whose [Symbol.dispose] throws its name
//   async_res(name)   one whose [Symbol.asyncDispose] logs "async dispose
//                     <name>" and answers a promise
//   plain_res(name)   an object without dispose methods
//   resolved(v)       a promise fulfilled with v
//   state(p)          "pending", "fulfilled <v>" or "rejected <r>"
class AsyncScriptRun : public CoreRun {
public:
    AsyncScriptRun() {
        install_async_prototypes(*this);
        put(global(), "res", native(make_resource<stepper_natives::log_dispose, WellKnownSymbol::Dispose>, "res", 1));
        put(global(), "bad_res", native(make_resource<stepper_natives::throw_name, WellKnownSymbol::Dispose>, "bad_res", 1));
        put(global(), "async_res",
            native(make_resource<stepper_natives::log_async_dispose, WellKnownSymbol::AsyncDispose>, "async_res", 1));
        put(global(), "plain_res", native(make_plain_resource, "plain_res", 1));
        put(global(), "resolved", native(stepper_natives::resolved, "resolved", 1));
        put(global(), "state", native(promise_state_native, "state", 1));
        interp.object_baseline = interp.objects.size();
    }

private:
    static JsResult promise_state_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
        const JsValue value = args.empty() ? JsValue::undefined() : args[0];
        const auto* record = value.is_object() ? interp.objects.kind_if<ObjectKind::Promise>(value.as_object()) : nullptr;
        if (!record) return JsValue::string("not a promise");
        switch (record->state) {
        case PromiseState::Pending: return JsValue::string("pending");
        case PromiseState::Fulfilled: return JsValue::string("fulfilled " + interp.display_value(record->result, false, 0));
        case PromiseState::Rejected: return JsValue::string("rejected " + interp.display_value(record->result, false, 0));
        }
        return JsValue::undefined();
    }
};

class StepperRealm : public TestRealm {
public:
    // The tests hold promises and generators the interpreter cannot see
    // while they drain its jobs: nothing is collected at those safe points.
    StepperRealm() {
        install_async_prototypes(*this);
        interp.collection_mode = CollectionMode::WhenDue;
    }

    // The code of the one function declared in `source`, owned on its own.
    // The frames made here have a bare record, not the function's
    // activation, so the body's names are looked up by name.
    std::shared_ptr<const CompiledCode> code_of(std::string_view source) {
        JsExpected<Program> program = parse_program(source);
        EXPECT_TRUE(program.has_value()) << source;
        if (!program) return std::make_shared<const CompiledCode>();
        forget_resolutions(*program);
        auto* function = program->body.at(0).as<StmtFunctionDeclaration>();
        EXPECT_NE(function, nullptr) << source;
        if (!function) return std::make_shared<const CompiledCode>();
        return std::make_shared<const CompiledCode>(FunctionCode{{}, std::move(function->body)});
    }

    std::uint32_t frame_for(std::string_view source, FrameKind kind, std::optional<std::uint32_t> promise = {}) {
        EnvId env = interp.envs.new_function_env(interp.global_env, JsValue::undefined(), std::nullopt, std::nullopt);
        return new_stepper_frame(interp, kind, 0, env, code_of(source), std::nullopt, promise);
    }

    // A generator object over `function* g(){ ... }`.
    JsValue generator(std::string_view source, FrameKind kind = FrameKind::Generator) {
        std::uint32_t frame = frame_for(source, kind);
        const bool async = kind == FrameKind::AsyncGenerator;
        ObjId object = interp.objects.alloc_object(async ? interp.intrinsics.async_generator_prototype
                                                         : interp.intrinsics.generator_prototype);
        if (async) {
            interp.objects.set_kind(object, ObjectKind{ObjectKind::AsyncGenerator{frame}});
        } else {
            interp.objects.set_kind(object, ObjectKind{ObjectKind::Generator{frame}});
        }
        return JsValue::object(object);
    }

    // Calls an async function over `async function f(){ ... }`: its body
    // runs up to its first await; answers the call's promise.
    JsValue call_async(std::string_view source) {
        const OwnPromise promise = new_own_promise(interp);
        std::uint32_t frame = frame_for(source, FrameKind::AsyncFunction, promise.object);
        JsExpected<void> started = resume_stepper(interp, frame, ResumeCompletion{ResumeKind::Next, {}});
        EXPECT_TRUE(started.has_value()) << error_text(started);
        return promise.promise;
    }

    // The displayed iterator result, or the error's text.
    std::string resume(const JsValue& generator, ResumeKind kind, JsValue value = {}) {
        JsResult result = generator_resume(interp, generator, ResumeCompletion{kind, std::move(value)});
        return result ? interp.display_value(*result, false, 0) : interp.render_uncaught(result.error());
    }

    // A global binding the bodies can read.
    void global_value(std::string_view name, JsValue value) {
        interp.envs.declare_binding(interp.global_env, name, true, true, std::move(value));
    }
    // Global getters log_a ... log_h, each logging its letter when read.
    void markers() {
        const NativeFn loggers[] = {log_letter<'a'>, log_letter<'b'>, log_letter<'c'>, log_letter<'d'>,
                                    log_letter<'e'>, log_letter<'f'>, log_letter<'g'>, log_letter<'h'>};
        char name[] = "log_a";
        for (NativeFn logger : loggers) {
            define(global(), name, Property::accessor(native(logger, name), std::nullopt, false, true));
            ++name[4];
        }
    }

    JsResult drain() { return interp.run_program(Program{}); }

    // "pending", or "fulfilled <value>" / "rejected <reason>".
    std::string promise_state(const JsValue& promise) {
        const auto* record = interp.objects.kind_if<ObjectKind::Promise>(promise.as_object());
        if (!record) return "not a promise";
        switch (record->state) {
        case PromiseState::Pending: return "pending";
        case PromiseState::Fulfilled: return "fulfilled " + display(record->result);
        case PromiseState::Rejected: return "rejected " + display(record->result);
        }
        return "?";
    }
    // Error objects show as "<name>: <message>", other values as displayed.
    std::string display(const JsValue& value) {
        if (value.is_object() && interp.objects.kind_if<ObjectKind::Error>(value.as_object()))
            return interp.render_uncaught(throw_value(value).error()).substr(std::string_view("Uncaught ").size());
        return interp.display_value(value, false, 0);
    }

    JsValue settled_promise(bool fulfilled, JsValue value) {
        JsExpected<PromiseCapability> capability = new_promise(interp);
        EXPECT_TRUE(capability.has_value());
        EXPECT_TRUE(interp.call_function(fulfilled ? capability->resolve : capability->reject, JsValue::undefined(),
                                         {std::move(value)})
                        .has_value());
        return capability->promise;
    }

private:
    template <char Letter>
    static JsResult log_letter(Interpreter& interp, JsValue, std::span<const JsValue>) {
        interp.console_lines.emplace_back(1, Letter);
        return JsValue::undefined();
    }
};

}  // namespace js::testing
