#pragma once
// A test realm with String.prototype and String registered, and the means to
// call their natives the way a script would: the method is read from the
// prototype (or the constructor) and called through call_function, so the
// registration is exercised with every call.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/string_constructor.hpp"
#include "builtins/string_prototype.hpp"
#include "interpreter_test_support.hpp"

namespace js::testing {


class StringRealm : public TestRealm {
public:
    StringRealm() {
        init_string_prototype(interp);
        init_string(interp);
        interp.object_baseline = interp.objects.size();
    }

    ObjId prototype() const { return *interp.intrinsics.string_prototype; }
    ObjId constructor_object() { return *interp.function_object(*interp.intrinsics.string_constructor); }

    // receiver.method(...args) with the method of String.prototype.
    JsResult call(const JsValue& receiver, std::string_view method, std::vector<JsValue> args = {}) {
        std::optional<JsValue> function = interp.objects.get_own_value(prototype(), method);
        EXPECT_TRUE(function && function->is_function()) << method;
        if (!function || !function->is_function()) return JsValue::undefined();
        return interp.call_function(function->as_function(), receiver, std::move(args));
    }

    // String.name(...args).
    JsResult call_static(std::string_view name, std::vector<JsValue> args = {}) {
        std::optional<JsValue> function = interp.objects.get_own_value(constructor_object(), name);
        EXPECT_TRUE(function && function->is_function()) << name;
        if (!function || !function->is_function()) return JsValue::undefined();
        return interp.call_function(function->as_function(), JsValue::undefined(), std::move(args));
    }

    // A result as a test expects it: the display of a value, with strings
    // quoted ('ab') so that they differ from numbers, or the text of the
    // error ("Uncaught TypeError: ...").
    std::string show(const JsResult& result) const {
        if (!result) return render_uncaught_error(result.error());
        return interp.display_value(*result, false, 0);
    }

    // An object whose well-known-symbol property `symbol` holds a native.
    JsValue object_with_symbol_method(WellKnownSymbol symbol, NativeFn fn) {
        JsValue object = new_object();
        define_symbol(object, interp.symbol(symbol), Property::plain(native(fn)));
        return object;
    }

    // An object of the RegExp kind (no RegExp machinery behind it) with an
    // own "flags" value.
    JsValue regexp_like(std::string_view flags) {
        JsValue object = new_object();
        interp.objects.set_kind(object.as_object(), ObjectKind{ObjectKind::RegExp{}});
        put(object, "flags", str(flags));
        return object;
    }
};

}  // namespace js::testing
