/*
 * Tests the interpreter's core services without running any script: its limits, the calling of
 * natives and callable proxies, error objects and their uncaught text, and the bounded console.
 * Most tests use a small realm whose natives log their this and arguments to console_lines;
 * take_log moves those lines out, so each check sees just the calls since the previous one.
 * Failures come back as values, either thrown ones or fatal ones. A failed call must also leave
 * call_depth at 0, or later calls would inherit its depth.
 */
#include "interpreter/interpreter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using testing::TestRealm;
namespace natives = testing::natives;

using InterpreterContext = TestRealm;

TEST(InterpreterNew, StartsEmptyWithItsLimits) {
    Interpreter interp;
    // The global environment, with id 0, exists from construction, while the object store stays
    // empty until a realm is installed.
    EXPECT_EQ(interp.envs.size(), 1u);
    EXPECT_EQ(interp.global_env, 0u);
    EXPECT_EQ(interp.objects.size(), 0u);
    EXPECT_EQ(interp.objects.interner().limit(), 0x400000u);
    EXPECT_EQ(interp.step_limit, 100'000'000u);
    EXPECT_EQ(interp.object_limit, 10'000'000u);
    EXPECT_EQ(interp.buffer_limit, std::uint64_t{8589934592});
    EXPECT_EQ(interp.call_depth, 0u);
    // Before the realm exists, primitives read nothing and identifiers fall
    // through to "not defined" without a global object.
    EXPECT_TRUE(interp.get_v(JsValue::number(1), "x")->is_undefined());
    EXPECT_EQ(error_text(interp.get_identifier_value("x", std::nullopt, 0)),
              "Uncaught ReferenceError: x is not defined");
}

TEST_F(InterpreterContext, StepLimitIsStrict) {
    // Starting the counter at 0 makes the sums exact: with a limit of 2, the first and second
    // charges pass and the third fails. The refused charge is still counted, so steps ends at 3.
    interp.steps = 0;
    interp.step_limit = 2;
    EXPECT_TRUE(interp.charge_step().has_value());
    EXPECT_TRUE(interp.charge_step().has_value());
    JsExpected<void> third = interp.charge_step();
    ASSERT_FALSE(third.has_value());
    ASSERT_NE(third.error().fatal_if(), nullptr);  // uncatchable
    EXPECT_EQ(interp.steps, 3u);
}

// Calls itself through call_function, logging each level, until the depth
// guard refuses.
JsResult recurse(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // Logging comes before the nested call, so a refused level leaves no line and the log length
    // equals the number of levels that ran. The function must be passed as its own first argument,
    // since the native finds itself only through args[0].
    interp.console_lines.emplace_back("level");
    std::vector<JsValue> again(args.begin(), args.end());
    return interp.call_function(args[0].as_function(), std::move(this_value), std::move(again));
}

TEST_F(InterpreterContext, CallDepthGuard) {
    JsValue fn = native(recurse, "recurse", 1);
    std::vector<JsValue> args{fn};
    JsResult result = interp.call_function(fn.as_function(), JsValue::undefined(), args);
    EXPECT_EQ(error_text(result), "Uncaught RangeError: Maximum call stack size exceeded");
    ASSERT_NE(result.error().thrown_if(), nullptr);  // catchable
    EXPECT_EQ(take_log().size(), 512u);              // 512 levels ran, the 513th was refused
    // The error returns through all 512 levels, and each has to give back its depth on that path
    // too.
    EXPECT_EQ(interp.call_depth, 0u);
    // After the refusal calls work again.
    EXPECT_EQ(interp.display_value(*interp.call_function(native(natives::return_42).as_function(), {}, {}), true, 0),
              "42");
}

TEST_F(InterpreterContext, NativeFunctionObjects) {
    JsValue fn = native(natives::return_first, "first", 1);
    ObjId object = *interp.function_object(fn.as_function());
    EXPECT_EQ(interp.objects.record(object).prototype, interp.intrinsics.function_prototype);
    std::vector<std::string> keys;
    for (const JsString& key : interp.objects.own_string_keys(object)) keys.push_back(key.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"length", "name"}));
    for (const char* key : {"length", "name"}) {
        SCOPED_TRACE(key);
        std::optional<Property> property = interp.objects.get_own_property(object, key);
        ASSERT_TRUE(property && property->data_if());
        // With these attributes a plain assignment cannot change length or name, but a
        // redefinition still can.
        EXPECT_FALSE(property->data_if()->writable);
        EXPECT_FALSE(property->enumerable());
        EXPECT_TRUE(property->configurable());
    }
    std::vector<JsValue> args{JsValue::string("a"), JsValue::string("b")};
    // With true as its second argument display_value prints the string bare, as a; call_line
    // passes false, so the log shows it quoted, as 'a'.
    EXPECT_EQ(interp.display_value(*interp.call_function(fn.as_function(), JsValue::number(3), args), true, 0), "a");
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_first this=3 'a' 'b'"});
}

TEST_F(InterpreterContext, ErrorObjectsAndThrownValues) {
    // type_error is given no interpreter to allocate from, so the error object comes into being
    // only in thrown_value, which picks the prototype by the error's kind.
    JsResult value = interp.thrown_value(type_error("x").error());
    ASSERT_TRUE(value && value->is_object());
    ObjId id = value->as_object();
    EXPECT_EQ(interp.objects.record(id).prototype,
              interp.intrinsics.error_prototypes[static_cast<std::size_t>(ErrorKind::TypeError)]);
    EXPECT_NE(interp.objects.kind_if<ObjectKind::Error>(id), nullptr);
    std::optional<Property> message = interp.objects.get_own_property(id, "message");
    ASSERT_TRUE(message && message->data_if());
    EXPECT_EQ(message->data_if()->value.as_string().view(), "x");
    EXPECT_FALSE(message->enumerable());
    EXPECT_TRUE(message->data_if()->writable && message->configurable());

    // A value thrown as such passes through unchanged. A fatal error has no value that a script
    // could receive, so it yields undefined.
    EXPECT_EQ(interp.thrown_value(throw_value(JsValue::number(4)).error())->as_number(), 4);
    EXPECT_TRUE(interp.thrown_value(fatal_error("stop").error())->is_undefined());
    ObjId bare = *interp.make_error_object(ErrorKind::RangeError, std::nullopt);
    EXPECT_FALSE(interp.objects.has_own_property(bare, "message"));
}

// A thrown error object renders with its name and message, as the engine's
// own errors do; other thrown values keep their display strings.
TEST_F(InterpreterContext, UncaughtErrorText) {
    auto thrown_error = [&](ErrorKind kind, std::optional<std::string_view> message) {
        return throw_value(JsValue::object(*interp.make_error_object(kind, message))).error();
    };
    JsValue renamed = JsValue::object(*interp.make_error_object(ErrorKind::Error, "m"));
    put(renamed, "name", JsValue::string("Custom"));
    // Rendering looks at name without running accessors. If this getter were called it would log a
    // line and throw "boom"; instead the text falls back to Error.
    JsValue getter_named = JsValue::object(*interp.make_error_object(ErrorKind::Error, "m"));
    define(getter_named, "name", Property::accessor(native(natives::throw_boom), {}, false, true));

    struct Row {
        const char* name;
        EngineError error;
        const char* expected;
    };
    // An own name hides the one on the prototype, which gives "Custom". Without a message the
    // colon and space remain with nothing after them. A fatal error changes the prefix itself,
    // from Uncaught to Fatal.
    const Row rows[] = {
        {"error object", thrown_error(ErrorKind::Error, "x"), "Uncaught Error: x"},
        {"type error object", thrown_error(ErrorKind::TypeError, "bad"), "Uncaught TypeError: bad"},
        {"no message", thrown_error(ErrorKind::RangeError, std::nullopt), "Uncaught RangeError: "},
        {"renamed", throw_value(renamed).error(), "Uncaught Custom: m"},
        {"name behind a getter", throw_value(getter_named).error(), "Uncaught Error: m"},
        {"plain object", throw_value(new_object()).error(), "Uncaught {}"},
        {"string", throw_value(JsValue::string("boom")).error(), "Uncaught boom"},
        {"native", type_error("t").error(), "Uncaught TypeError: t"},
        {"fatal", fatal_error("f").error(), "Fatal: f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(interp.render_uncaught(row.error), row.expected);
    }
    EXPECT_TRUE(take_log().empty());  // no getter ran
}

TEST_F(InterpreterContext, ConsoleOutputIsBounded) {
    interp.append_console_line("first");
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 6; ++i) interp.append_console_line(chunk);
    interp.append_console_line("after the cut");
    // The five lines are "first", three chunks and the truncation marker: 5 + 3 * 1048576 bytes
    // fit, but a fourth chunk does not. Once the marker is in place nothing more is added, not
    // even a short line, so it stays last.
    ASSERT_EQ(interp.console_lines.size(), 5u);
    EXPECT_EQ(interp.console_lines[0], "first");
    EXPECT_EQ(interp.console_lines.back(), k_console_truncated_line);
    EXPECT_LE(interp.console_bytes(), k_console_limit);
}

TEST_F(InterpreterContext, CallableProxyDispatch) {
    JsValue target = native(natives::return_first, "target", 1);
    // Builds a callable proxy by hand: the proxy object holds the target and handler, and a
    // function record ties it to an ordinary object of its own. A function's number is its index
    // in interp.functions, so it is size - 1 only directly after push_back.
    auto make_callable_proxy = [&](JsValue handler) {
        ObjId proxy = interp.objects.alloc_proxy(target, std::move(handler));
        ObjId own = interp.objects.alloc_object(interp.intrinsics.function_prototype);
        interp.functions.push_back(FunctionRecord{FunctionRecord::CallableProxy{proxy, own}});
        return std::pair{static_cast<std::uint32_t>(interp.functions.size() - 1), proxy};
    };
    std::vector<JsValue> args{JsValue::number(1), JsValue::number(2)};

    // Without a trap the call goes to the target unchanged.
    auto [plain, plain_proxy] = make_callable_proxy(new_object());
    EXPECT_EQ(interp.display_value(*interp.call_function(plain, JsValue::string("t"), args), true, 0), "1");
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_first this='t' 1 2"});

    // The trap gets (target, this, array of arguments) with the handler as this.
    JsValue handler = new_object();
    // The tag makes the handler recognisable: return_this answers with its this, so seeing the tag
    // in the result proves that the handler was passed there.
    put(handler, "tag", JsValue::string("handler"));
    put(handler, "apply", native(natives::return_this));
    auto [trapped, trapped_proxy] = make_callable_proxy(handler);
    EXPECT_EQ(interp.display_value(*interp.call_function(trapped, JsValue::string("t"), args), true, 0),
              "{ tag: 'handler', apply: [Function (anonymous)] }");
    EXPECT_EQ(take_log(), std::vector<std::string>{
                              "return_this this={ tag: 'handler', apply: [Function (anonymous)] } [Function: target] 't' [ 1, 2 ]"});

    // An apply that is present but not callable is an error; it is not treated like a missing
    // trap, which would forward to the target.
    JsValue bad_handler = new_object();
    put(bad_handler, "apply", JsValue::number(1));
    auto [bad, bad_proxy] = make_callable_proxy(bad_handler);
    EXPECT_EQ(error_text(interp.call_function(bad, {}, {})), "Uncaught TypeError: proxy handler.apply is not a function");

    // Revoking acts on the proxy object, not on the function record, so the number plain that
    // worked above stays in use and now fails.
    interp.objects.revoke_proxy(plain_proxy);
    EXPECT_EQ(error_text(interp.call_function(plain, {}, {})),
              "Uncaught TypeError: Cannot perform 'apply' on a proxy that has been revoked");
    EXPECT_EQ(interp.call_depth, 0u);
    // No name was defined on the proxy's own object, so the name shown is the target's.
    EXPECT_EQ(interp.display_value(JsValue::function(trapped), true, 0), "[Function: target]");
}

}  // namespace
}  // namespace js
