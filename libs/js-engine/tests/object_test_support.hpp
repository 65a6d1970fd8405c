#pragma once
// A test realm with Object, Object.prototype, Reflect and Proxy registered,
// and small builders for the objects, descriptor objects, arrays and
// proxies that the object-model tests set up, plus natives that serve as
// traps and getters.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/object.hpp"
#include "builtins/object_prototype.hpp"
#include "builtins/proxy_constructor.hpp"
#include "builtins/reflect.hpp"
#include "interpreter_test_support.hpp"
#include "interpreter/realm_support.hpp"

namespace js::testing {

using Field = std::pair<std::string_view, JsValue>;

inline JsValue boolean(bool value) { return JsValue::boolean(value); }

// Natives for traps and getters; each logs its name.
namespace traps {

inline JsResult answer_true(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_true");
    return JsValue::boolean(true);
}
inline JsResult answer_false(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_false");
    return JsValue::boolean(false);
}
inline JsResult answer_two(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_two");
    return JsValue::number(2);
}
inline JsResult answer_undefined(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_undefined");
    return JsValue::undefined();
}
inline JsResult answer_null(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_null");
    return JsValue::null();
}
// A new empty object.
inline JsResult answer_empty_object(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_empty_object");
    return JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype));
}
// Its `this` value: a handler answering itself.
inline JsResult answer_handler(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_handler");
    return this_value;
}
inline JsResult answer_function(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_function");
    JsExpected<std::uint32_t> made = interp.make_native_function(answer_true, "f", 0);
    if (!made) return std::unexpected(made.error());
    return JsValue::function(*made);
}
// The array ["a", "a"].
inline JsResult answer_duplicate_keys(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_duplicate_keys");
    ElementSlots slots{JsValue::string("a"), JsValue::string("a")};
    return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
}
// The array ["b", "a"].
inline JsResult answer_b_a(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_b_a");
    ElementSlots slots{JsValue::string("b"), JsValue::string("a")};
    return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
}
// The array [1].
inline JsResult answer_number_key(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_number_key");
    ElementSlots slots{JsValue::number(1)};
    return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
}
// A descriptor object { value: 1, enumerable: true, configurable: true }.
inline JsResult answer_enumerable_descriptor(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("answer_enumerable_descriptor");
    ObjId d = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    (void)interp.objects.set_own_value(d, "value", JsValue::number(1));
    (void)interp.objects.set_own_value(d, "enumerable", JsValue::boolean(true));
    (void)interp.objects.set_own_value(d, "configurable", JsValue::boolean(true));
    return JsValue::object(d);
}
// Answers the target's extensibility (argument 0) by calling nothing: the
// target's record decides.
inline JsResult answer_target_extensible(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    interp.console_lines.emplace_back("answer_target_extensible");
    if (args.empty() || !args[0].is_object()) return JsValue::boolean(false);
    return JsValue::boolean(!interp.objects.record(args[0].as_object()).non_extensible);
}
// Makes its target (argument 0) non-extensible and answers true.
inline JsResult prevent_target(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    interp.console_lines.emplace_back("prevent_target");
    if (!args.empty() && args[0].is_object()) interp.objects.record(args[0].as_object()).non_extensible = true;
    return JsValue::boolean(true);
}

}  // namespace traps

class ObjectRealm : public TestRealm {
public:
    ObjectRealm() {
        init_object_prototype(interp);
        init_object(interp);
        realm::declare_global(interp, "Reflect", object());
        init_reflect(interp);
        init_proxy(interp);
        interp.object_baseline = interp.objects.size();
    }

    JsValue object(std::initializer_list<Field> fields = {}) {
        ObjId id = interp.objects.alloc_object(interp.intrinsics.object_prototype);
        for (const Field& field : fields) EXPECT_TRUE(interp.objects.set_own_value(id, field.first, field.second));
        return JsValue::object(id);
    }
    JsValue array(std::vector<JsValue> values) {
        ElementSlots slots;
        for (JsValue& value : values) slots.emplace_back(std::move(value));
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
    }
    JsValue proxy(JsValue target, JsValue handler) {
        JsExpected<std::pair<JsValue, ObjId>> made = interp.proxy_create(std::move(target), std::move(handler));
        EXPECT_TRUE(made.has_value()) << error_text(made);
        return made ? made->first : JsValue();
    }
    // A handler whose traps are the given natives.
    JsValue handler(std::initializer_list<std::pair<std::string_view, NativeFn>> traps) {
        JsValue h = object();
        for (const auto& [name, trap] : traps) put(h, name, native(trap, name));
        return h;
    }
    // An accessor property on `target` whose getter is `getter`.
    void getter(const JsValue& target, std::string_view key, NativeFn getter_fn) {
        define(target, key, Property::accessor(native(getter_fn, key), std::nullopt, true, true));
    }

    // Runs a native; the answer's display, or the error text.
    std::string run(NativeFn fn_, std::vector<JsValue> args, JsValue this_value = JsValue::undefined()) {
        JsResult result = fn_(interp, std::move(this_value), std::span<const JsValue>(args));
        return shown(result);
    }
    std::string shown(const JsResult& result) {
        return result ? interp.display_value(*result, true, 0) : error_text(result);
    }
    // The answer of a native as a value (a failure fails the test).
    JsValue value_of(NativeFn fn_, std::vector<JsValue> args) {
        JsResult result = fn_(interp, JsValue::undefined(), std::span<const JsValue>(args));
        EXPECT_TRUE(result.has_value()) << error_text(result);
        return result ? *result : JsValue();
    }

    // An own property as stored, compactly: "1 w e c", "get set e c",
    // "get c", or "absent".
    std::string own(const JsValue& target, std::string_view key) {
        ObjId id = target.is_object() ? target.as_object() : *interp.function_object(target.as_function());
        std::optional<Property> property = interp.ordinary_get_own_property(id, key);
        if (!property) return "absent";
        std::string text;
        if (const Property::Data* data = property->data_if()) {
            text = interp.display_value(data->value, false, 0);
            if (data->writable) text += " w";
        } else {
            const Property::Accessor& accessor = *property->accessor_if();
            text = accessor.get ? "get" : "-";
            text += accessor.set ? " set" : " -";
        }
        if (property->enumerable()) text += " e";
        if (property->configurable()) text += " c";
        return text;
    }
};

}  // namespace js::testing
