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
#include "core_test_support.hpp"
#include "interpreter/generators.hpp"
#include "interpreter/promise.hpp"
#include "interpreter_test_support.hpp"
#include "js/parser.hpp"

namespace js::testing {

namespace stepper_natives {

inline JsResult identity(Interpreter&, JsValue this_value, std::span<const JsValue>) { return this_value; }

}  // namespace stepper_natives

// The promise, generator and async generator prototypes, with the
// generator protocol natives and a [Symbol.iterator] that answers `this`.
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
    interp.object_baseline = interp.objects.size();
}

// Whole scripts with generators and async functions, on the core test
// driver (log, add, ...).
class AsyncScriptRun : public CoreRun {
public:
    AsyncScriptRun() { install_async_prototypes(*this); }
};

class StepperRealm : public TestRealm {
public:
    StepperRealm() { install_async_prototypes(*this); }

    // The body of the one function declared in `source`, owned on its own.
    StmtListRef body_of(std::string_view source) {
        JsExpected<Program> program = parse_program(source);
        EXPECT_TRUE(program.has_value()) << source;
        if (!program) return StmtListRef::own({});
        auto* function = program->body.at(0).as<StmtFunctionDeclaration>();
        EXPECT_NE(function, nullptr) << source;
        if (!function) return StmtListRef::own({});
        return StmtListRef::own(std::move(function->body));
    }

    std::uint32_t frame_for(std::string_view source, FrameKind kind, std::optional<PromiseCapability> capability = {}) {
        EnvId env = interp.envs.new_function_env(interp.global_env, JsValue::undefined(), std::nullopt, std::nullopt);
        return new_stepper_frame(interp, kind, 0, env, body_of(source), std::nullopt, std::move(capability));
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
        JsExpected<PromiseCapability> capability = new_promise(interp);
        EXPECT_TRUE(capability.has_value());
        std::uint32_t frame = frame_for(source, FrameKind::AsyncFunction, *capability);
        JsExpected<void> started = resume_stepper(interp, frame, ResumeCompletion{ResumeKind::Next, {}});
        EXPECT_TRUE(started.has_value()) << error_text(started);
        return capability->promise;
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
        const auto* kind = interp.objects.kind_if<ObjectKind::Promise>(promise.as_object());
        if (!kind) return "not a promise";
        const PromiseRecord& record = interp.promise_table[kind->index];
        switch (record.state) {
        case PromiseState::Pending: return "pending";
        case PromiseState::Fulfilled: return "fulfilled " + display(record.result);
        case PromiseState::Rejected: return "rejected " + display(record.result);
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
