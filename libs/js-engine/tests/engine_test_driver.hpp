#pragma once
// The engine test driver: source text in, console lines, result or error
// text out, with the run limits overridable per case. Programs run on a
// thread with the engine's stack, as every script run does.
//
// The realm is the small test realm plus a few global getters that let a
// program observe the engine without builtins:
//   tick   logs "tick" and answers 1
//   fatal  ends the run with the Fatal error "test abort"
//   boom   throws the TypeError "boom"
//   requeue  logs "job", queues a job that reads `requeue` again

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter_test_support.hpp"
#include "js/parser.hpp"
#include "runtime/stack_thread.hpp"

namespace js::testing {

struct ScriptOutcome {
    std::vector<std::string> console;
    // The completion value's display, or the error that ended the run.
    std::string text;
};

namespace driver_natives {

inline JsResult tick(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("tick");
    return JsValue::number(1);
}
inline JsResult fatal(Interpreter&, JsValue, std::span<const JsValue>) { return fatal_error("test abort"); }
inline JsResult boom(Interpreter&, JsValue, std::span<const JsValue>) { return type_error("boom"); }
// A job that reads the global getter `requeue`, which queues it again.
inline JsResult requeue(Interpreter& interp, JsValue, std::span<const JsValue>);
inline JsResult requeue_job(Interpreter& interp, JsValue, std::span<const JsValue>) {
    JS_TRY(interp.get_v(JsValue::object(interp.global_object), "requeue"));
    return JsValue::undefined();
}
inline JsResult requeue(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("job");
    std::uint32_t job = JS_TRY(interp.make_native_function(requeue_job, "requeue_job", 0));
    interp.jobs.push_back(Job{Job::Call{job, JsValue::undefined(), {}}});
    return JsValue::undefined();
}

}  // namespace driver_natives

class ScriptRun : public TestRealm {
public:
    ScriptRun() {
        getter("tick", driver_natives::tick);
        getter("fatal", driver_natives::fatal);
        getter("boom", driver_natives::boom);
        getter("requeue", driver_natives::requeue);
        interp.object_baseline = interp.objects.size();
    }

    void getter(std::string_view name, NativeFn fn) {
        define(global(), name, Property::accessor(native(fn, name), std::nullopt, false, true));
    }

    ScriptOutcome run(std::string_view source, std::optional<RunLimits> limits = std::nullopt) {
        ScriptOutcome outcome;
        JsExpected<Program> program = parse_program(source);
        if (!program) {
            outcome.text = render_uncaught_error(program.error());
            return outcome;
        }
        if (limits) interp.set_limits(*limits);
        JsResult result = JsValue::undefined();
        auto ran = run_with_stack(k_engine_stack_bytes, [&] { result = interp.run_program(*program); });
        EXPECT_TRUE(ran.has_value());
        outcome.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        outcome.console = take_log();
        return outcome;
    }
};

}  // namespace js::testing
