#pragma once
// A small realm for testing the interpreter's core services without the
// realm set-up or the evaluator: the prototypes the services read, error
// prototypes with their "name", a global object, the well-known symbols,
// and a few natives that record how they were called in the console lines.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js::testing {

inline JsValue num(double value) { return JsValue::number(value); }
inline JsValue str(std::string_view text) { return JsValue::string(text); }

// The text a failure would end a run with ("Uncaught TypeError: ...").
inline std::string error_text(const EngineError& error) { return render_uncaught_error(error); }

template <class T>
std::string error_text(const JsExpected<T>& result) {
    return result ? std::string("(no error)") : render_uncaught_error(result.error());
}

// The prototypes the services read with their constructors, error
// prototypes with their "name", a global object and the well-known symbols;
// the realm's own objects are not charged to runs.
inline void install_test_realm(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    in.object_prototype = interp.objects.alloc_object(std::nullopt);
    auto derived = [&] { return interp.objects.alloc_object(in.object_prototype); };
    in.function_prototype = derived();
    in.array_prototype = interp.objects.alloc_array(in.object_prototype, {});
    in.boolean_prototype = derived();
    in.number_prototype = derived();
    in.string_prototype = derived();
    in.symbol_prototype = derived();
    in.bigint_prototype = derived();
    for (std::size_t kind = 0; kind < k_error_kind_count; ++kind) {
        ObjId proto = derived();
        EXPECT_TRUE(interp.objects
                        .define_property(proto, "name",
                                         Property::data(JsValue::string(k_error_kind_names[kind]), true, false, true))
                        .has_value());
        in.error_prototypes[kind] = proto;
    }
    // The constructors of objects, functions, arrays and errors: the
    // display names an object by its prototype's. (The primitives' own
    // prototypes get theirs from the builtins under test.)
    auto constructor = [&](std::optional<ObjId> prototype, std::string_view name) {
        constexpr NativeFn k_does_nothing = [](Interpreter&, JsValue, std::span<const JsValue>) -> JsResult {
            return JsValue::undefined();
        };
        const std::uint32_t function = *interp.make_native_function(k_does_nothing, name, 0);
        EXPECT_TRUE(interp.objects
                        .define_property(*interp.function_object(function), "prototype",
                                         Property::data(JsValue::object(*prototype), false, false, false))
                        .has_value());
        EXPECT_TRUE(interp.objects
                        .define_property(*prototype, "constructor",
                                         Property::data(JsValue::function(function), true, false, true))
                        .has_value());
    };
    constructor(in.object_prototype, "Object");
    constructor(in.function_prototype, "Function");
    constructor(in.array_prototype, "Array");
    for (std::size_t kind = 0; kind < k_error_kind_count; ++kind)
        constructor(in.error_prototypes[kind], k_error_kind_names[kind]);
    interp.global_object = derived();
    interp.envs.set_this_value(interp.global_env, JsValue::object(interp.global_object));
    for (std::size_t i = 0; i < k_well_known_symbol_descriptions.size(); ++i)
        interp.well_known_symbols[i] = interp.new_symbol(JsString(k_well_known_symbol_descriptions[i]));
    interp.object_baseline = interp.objects.size();
}

// Members are public so that table rows (plain functions) can set objects
// up through the fixture.
class TestRealm : public ::testing::Test {
public:
    TestRealm() { install_test_realm(interp); }

    JsValue global() const { return JsValue::object(interp.global_object); }
    JsValue new_object() { return JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype)); }
    JsValue native(NativeFn fn, std::string_view name = "", std::uint32_t length = 0) {
        JsExpected<std::uint32_t> index = interp.make_native_function(fn, name, length);
        EXPECT_TRUE(index.has_value());
        return JsValue::function(index ? *index : 0);
    }
    void define(const JsValue& object, std::string_view key, Property property) {
        ObjId id = object.is_object() ? object.as_object() : *interp.function_object(object.as_function());
        ASSERT_TRUE(interp.objects.define_property(id, key, std::move(property)).has_value());
    }
    void put(const JsValue& object, std::string_view key, JsValue value) {
        define(object, key, Property::plain(std::move(value)));
    }
    void define_symbol(const JsValue& object, SymbolId symbol, Property property) {
        interp.objects.define_symbol_property(object.as_object(), symbol, std::move(property));
    }
    JsValue string_wrapper(std::string_view text) {
        JsResult wrapper = interp.to_object(JsValue::string(text));
        EXPECT_TRUE(wrapper.has_value());
        return wrapper ? *wrapper : JsValue();
    }
    std::vector<std::string> take_log() { return std::exchange(interp.console_lines, {}); }

    Interpreter interp;
};

// Natives used as getters, setters and methods. Each logs one line, built
// with the display of its `this` and arguments, and answers as its name says.
namespace natives {

inline std::string call_line(Interpreter& interp, std::string_view what, const JsValue& this_value,
                             std::span<const JsValue> args) {
    std::string line(what);
    line += " this=" + interp.display_value(this_value, false, 0);
    for (const JsValue& arg : args) line += " " + interp.display_value(arg, false, 0);
    return line;
}

// Answers its this value.
inline JsResult return_this(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(call_line(interp, "return_this", this_value, args));
    return this_value;
}
// Answers its first argument (undefined without one).
inline JsResult return_first(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(call_line(interp, "return_first", this_value, args));
    return args.empty() ? JsValue::undefined() : args[0];
}
inline JsResult return_42(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(call_line(interp, "return_42", this_value, args));
    return JsValue::number(42);
}
inline JsResult return_text(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(call_line(interp, "return_text", this_value, args));
    return JsValue::string("text");
}
// Answers a new plain object: not a primitive.
inline JsResult return_object(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(call_line(interp, "return_object", this_value, args));
    return JsValue::object(interp.objects.alloc_object(std::nullopt));
}
inline JsResult throw_boom(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(call_line(interp, "throw_boom", this_value, args));
    return throw_value(JsValue::string("boom"));
}

}  // namespace natives

}  // namespace js::testing
