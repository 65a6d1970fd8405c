#pragma once
// The test driver with a few global natives for the calls, functions and
// classes tests, standing in for operators and builtins that other parts of
// the engine provide:
//   log(...)      one console line: the arguments' displays, space-separated
//   add(a, b)     a + b for numbers, else the two display texts joined
//   sub1(n)       n - 1
//   is0(n)        n === 0
//   same(a, b)    SameValue
//   bind(f, t, ...args)  a bound function of f
//   proto_of(v)   the prototype of an object or function, null for none
// `evaluate` answers the completion value itself, for C++-level checks.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/functions.hpp"

namespace js::testing {

namespace core_natives {

inline JsResult log(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    std::string line;
    for (const JsValue& arg : args) {
        if (!line.empty()) line += ' ';
        line += interp.display_value(arg, true, 0);
    }
    interp.console_lines.push_back(std::move(line));
    return JsValue::undefined();
}
inline JsValue arg(std::span<const JsValue> args, std::size_t i) { return i < args.size() ? args[i] : JsValue(); }
inline JsResult add(Interpreter&, JsValue, std::span<const JsValue> args) {
    JsValue a = arg(args, 0), b = arg(args, 1);
    if (a.is_number() && b.is_number()) return JsValue::number(a.as_number() + b.as_number());
    return JsValue::string(a.to_display_string() + b.to_display_string());
}
inline JsResult sub1(Interpreter&, JsValue, std::span<const JsValue> args) {
    return JsValue::number(arg(args, 0).as_number() - 1);
}
inline JsResult is0(Interpreter&, JsValue, std::span<const JsValue> args) {
    JsValue n = arg(args, 0);
    return JsValue::boolean(n.is_number() && n.as_number() == 0);
}
inline JsResult same(Interpreter&, JsValue, std::span<const JsValue> args) {
    return JsValue::boolean(JsValue::same_value(arg(args, 0), arg(args, 1)));
}

inline JsResult bind(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty() || !args[0].is_function()) return type_error("bind of a non-function");
    std::vector<JsValue> bound(args.size() > 2 ? args.begin() + 2 : args.end(), args.end());
    return JsValue::function(JS_TRY(make_bound_function(interp, args[0].as_function(), arg(args, 1), std::move(bound))));
}
inline JsResult proto_of(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JsValue value = arg(args, 0);
    if (value.is_object()) return get_prototype_of(interp, interp.objects.record(value.as_object()).prototype);
    if (value.is_function()) {
        ObjId object = JS_TRY(interp.function_object(value.as_function()));
        return get_prototype_of(interp, interp.objects.record(object).prototype);
    }
    return type_error("proto_of of a primitive");
}

}  // namespace core_natives

class CoreRun : public ScriptRun {
public:
    CoreRun() {
        put(global(), "log", native(core_natives::log, "log", 0));
        put(global(), "add", native(core_natives::add, "add", 2));
        put(global(), "sub1", native(core_natives::sub1, "sub1", 1));
        put(global(), "is0", native(core_natives::is0, "is0", 1));
        put(global(), "same", native(core_natives::same, "same", 2));
        put(global(), "bind", native(core_natives::bind, "bind", 2));
        put(global(), "proto_of", native(core_natives::proto_of, "proto_of", 1));
        interp.object_baseline = interp.objects.size();
    }

    // Runs `source` and answers its completion value or error. Parsing too
    // happens on the engine's stack: deeply nested sources need it.
    JsResult evaluate(std::string_view source) {
        JsResult result = JsValue::undefined();
        auto ran = run_with_stack(k_engine_stack_bytes, [&] {
            JsExpected<Program> program = parse_program(source);
            if (!program) {
                result = std::unexpected(program.error());
                return;
            }
            result = interp.run_program(*program);
        });
        EXPECT_TRUE(ran.has_value());
        return result;
    }

    // As ScriptRun::run, parsing on the engine's stack.
    ScriptOutcome run(std::string_view source) {
        JsResult result = evaluate(source);
        ScriptOutcome outcome;
        outcome.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        outcome.console = take_log();
        return outcome;
    }

    // The own string keys of an object or of a function's own object.
    std::vector<std::string> own_keys(const JsValue& value) {
        ObjId id = value.is_object() ? value.as_object() : *interp.function_object(value.as_function());
        std::vector<std::string> keys;
        for (const JsString& key : interp.objects.own_string_keys(id)) keys.push_back(key.str());
        return keys;
    }
};

// Rows of source → expected text (the completion's display or the error),
// with the console lines the run must print; each row runs in a fresh
// interpreter.
struct CoreCase {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

inline void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.source; }

class CoreScripts : public CoreRun, public ::testing::WithParamInterface<CoreCase> {
protected:
    void check() {
        const CoreCase& c = GetParam();
        ScriptOutcome outcome = run(c.source);
        EXPECT_EQ(outcome.text, c.expected) << c.source;
        EXPECT_EQ(outcome.console, c.console) << c.source;
    }
};

inline std::string case_name(const ::testing::TestParamInfo<CoreCase>& info) {
    return "case" + std::to_string(info.index);
}

}  // namespace js::testing
