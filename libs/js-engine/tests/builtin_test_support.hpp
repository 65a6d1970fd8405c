#pragma once
// Calling registered builtins from C++: a test realm plus the families a
// test registers with their init functions, and one text per outcome so
// that tables can hold the expected results:
//   a string       'text' (quoted, so "1" and 1 differ)
//   a number       its text, with "-0" for negative zero
//   a BigInt       its digits and "n"
//   an error       the text that would end a run ("Uncaught RangeError: ...")

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"

namespace js::testing {

class BuiltinRealm : public TestRealm {
public:
    // The value of a global binding, or of a dotted path below one
    // ("Number.prototype.toFixed"), read with Get.
    JsValue lookup(std::string_view path) {
        const std::size_t dot = path.find('.');
        JsResult value = interp.get_binding_value(path.substr(0, dot), interp.global_env);
        EXPECT_TRUE(value.has_value()) << path;
        if (!value) return JsValue::undefined();
        std::string_view rest = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        while (!rest.empty()) {
            const std::size_t next = rest.find('.');
            value = interp.get_v(*value, rest.substr(0, next));
            EXPECT_TRUE(value.has_value()) << path;
            if (!value) return JsValue::undefined();
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        }
        return *value;
    }

    JsResult call(std::string_view path, JsValue this_value, std::vector<JsValue> args) {
        const JsValue callee = lookup(path);
        if (!callee.is_function()) return type_error(std::string(path) + " is not a function");
        return interp.call_function(callee.as_function(), std::move(this_value), std::move(args));
    }

    std::string text(const JsResult& result) {
        if (!result) return error_text(result.error());
        if (result->is_number() && result->as_number() == 0 && std::signbit(result->as_number())) return "-0";
        return interp.display_value(*result, false, 0);
    }

    std::string call_text(std::string_view path, JsValue this_value, std::vector<JsValue> args) {
        return text(call(path, std::move(this_value), std::move(args)));
    }

    // An object whose valueOf and toString log their call and answer 42 and
    // "text": whether a builtin converted it shows in the log.
    JsValue logging_object() {
        JsValue object = new_object();
        put(object, "valueOf", native(natives::return_42, "valueOf"));
        put(object, "toString", native(natives::return_text, "toString"));
        return object;
    }
};

// A property's attributes as three letters, writable-enumerable-configurable
// ("w-c"); an accessor has a dash for writable.
inline std::string attributes(const Property& property) {
    const Property::Data* data = property.data_if();
    std::string out;
    out += data && data->writable ? 'w' : '-';
    out += property.enumerable() ? 'e' : '-';
    out += property.configurable() ? 'c' : '-';
    return out;
}

// Own string keys in property order.
inline std::vector<std::string> own_keys(const Interpreter& interp, ObjId object) {
    std::vector<std::string> keys;
    for (const JsString& key : interp.objects.own_string_keys(object)) keys.push_back(key.str());
    return keys;
}

// One script and the text its run ends with (the completion value's
// display, or the error); no console lines.
struct NumbersCase {
    const char* source;
    const char* expected;
};

inline void PrintTo(const NumbersCase& c, std::ostream* os) { *os << c.source; }

// Each row runs in a fresh interpreter with the full realm.
class NumbersScripts : public ::testing::TestWithParam<NumbersCase> {
public:
    void check() {
        const NumbersCase& c = GetParam();
        EXPECT_EQ(run_in_realm(c.source).text, c.expected) << c.source;
    }
};

inline JsValue big(std::int64_t value) { return JsValue::bigint(BigInt::from_i64(value)); }

}  // namespace js::testing
