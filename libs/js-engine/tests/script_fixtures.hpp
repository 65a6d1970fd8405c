#pragma once
// Globals for scripts that cannot make their own yet: `undefined`, `NaN`
// and `Infinity`; global getters that answer a fresh iterator on every read;
// and an @@iterator for the test realm's Array.prototype (the realm's own
// array iterators come later).
//
// Every iterator yields 1, 2, 3 and is its own iterable. Its "return" logs
// "return" and answers as the getter's name says:
//   three           a new object
//   badReturn       the number 1
//   throwingReturn  throws TypeError "return failed"
//   fatalReturn     ends the run with the Fatal "return fatal"
//   fatalGetter     reading "return" ends the run with the Fatal "getter fatal"
//   throwingNext    `next` throws TypeError "next failed" (and "return" logs)
//   noReturn        has no "return"
// `next` logs "next" for `throwingNext` only.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "engine_test_driver.hpp"
#include "interpreter/iteration.hpp"

namespace js::testing {

enum class IteratorMode : std::uint8_t {
    Plain,
    BadReturn,
    ThrowingReturn,
    FatalReturn,
    FatalGetter,
    ThrowingNext,
    NoReturn,
};

namespace iteration_natives {

inline double own_number(Interpreter& interp, const JsValue& object, std::string_view key) {
    return interp.objects.get_plain_value(object.as_object(), key).as_number();
}

inline JsResult next(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const auto mode = static_cast<IteratorMode>(own_number(interp, this_value, "mode"));
    if (mode == IteratorMode::ThrowingNext) {
        interp.console_lines.emplace_back("next");
        return type_error("next failed");
    }
    const double index = own_number(interp, this_value, "index");
    if (index >= 3) return create_iter_result_object(interp, JsValue::undefined(), true);
    (void)interp.objects.set_own_value(this_value.as_object(), "index", JsValue::number(index + 1));
    return create_iter_result_object(interp, JsValue::number(index + 1), false);
}

inline JsResult return_method(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    interp.console_lines.emplace_back("return");
    switch (static_cast<IteratorMode>(own_number(interp, this_value, "mode"))) {
    case IteratorMode::BadReturn: return JsValue::number(1);
    case IteratorMode::ThrowingReturn: return type_error("return failed");
    case IteratorMode::FatalReturn: return fatal_error("return fatal");
    default: return JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype));
    }
}

inline JsResult fatal_getter(Interpreter&, JsValue, std::span<const JsValue>) { return fatal_error("getter fatal"); }

inline JsResult self(Interpreter&, JsValue this_value, std::span<const JsValue>) { return this_value; }

inline JsValue make_function(Interpreter& interp, NativeFn fn, std::string_view name) {
    return JsValue::function(*interp.make_native_function(fn, name, 0));
}

template <IteratorMode mode>
JsResult make_iterator(Interpreter& interp, JsValue, std::span<const JsValue>) {
    ObjId iterator = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    auto put = [&](std::string_view key, JsValue value) {
        (void)interp.objects.define_property(iterator, key, Property::plain(std::move(value)));
    };
    put("mode", JsValue::number(static_cast<double>(mode)));
    put("index", JsValue::number(0));
    put("next", make_function(interp, next, "next"));
    if (mode == IteratorMode::FatalGetter) {
        (void)interp.objects.define_property(
            iterator, "return",
            Property::accessor(make_function(interp, fatal_getter, "return"), std::nullopt, true, true));
    } else if (mode != IteratorMode::NoReturn) {
        put("return", make_function(interp, return_method, "return"));
    }
    interp.objects.define_symbol_property(iterator, interp.symbol(WellKnownSymbol::Iterator),
                                          Property::plain(make_function(interp, self, "[Symbol.iterator]")));
    return JsValue::object(iterator);
}

// An array's values by index, read as stored; no "return".
inline JsResult array_next(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId iterator = this_value.as_object();
    const JsValue array = interp.objects.get_plain_value(iterator, "array");
    const double index = own_number(interp, this_value, "index");
    if (index >= static_cast<double>(interp.objects.array_length(array.as_object())))
        return create_iter_result_object(interp, JsValue::undefined(), true);
    (void)interp.objects.set_own_value(iterator, "index", JsValue::number(index + 1));
    const auto position = static_cast<std::uint64_t>(index);
    JsValue value = interp.objects.get_plain_value(array.as_object(), std::to_string(position));
    return create_iter_result_object(interp, std::move(value), false);
}

inline JsResult array_values(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    ObjId iterator = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    (void)interp.objects.define_property(iterator, "array", Property::plain(std::move(this_value)));
    (void)interp.objects.define_property(iterator, "index", Property::plain(JsValue::number(0)));
    (void)interp.objects.define_property(iterator, "next", Property::plain(make_function(interp, array_next, "next")));
    return JsValue::object(iterator);
}

inline JsResult refuse(Interpreter& interp, JsValue, std::span<const JsValue>) {
    interp.console_lines.emplace_back("@@iterator called");
    return type_error("@@iterator must not be called");
}

}  // namespace iteration_natives

class FixtureRun : public ScriptRun {
public:
    FixtureRun() {
        namespace n = iteration_natives;
        define(global(), "undefined", Property::data(JsValue::undefined(), false, false, false));
        define(global(), "NaN", Property::data(JsValue::number(std::nan("")), false, false, false));
        define(global(), "Infinity", Property::data(JsValue::number(INFINITY), false, false, false));
        getter("three", n::make_iterator<IteratorMode::Plain>);
        getter("badReturn", n::make_iterator<IteratorMode::BadReturn>);
        getter("throwingReturn", n::make_iterator<IteratorMode::ThrowingReturn>);
        getter("fatalReturn", n::make_iterator<IteratorMode::FatalReturn>);
        getter("fatalGetter", n::make_iterator<IteratorMode::FatalGetter>);
        getter("throwingNext", n::make_iterator<IteratorMode::ThrowingNext>);
        getter("noReturn", n::make_iterator<IteratorMode::NoReturn>);
        set_array_iterator(n::array_values);
        interp.object_baseline = interp.objects.size();
    }

    // Replaces Array.prototype[@@iterator] of the test realm.
    void set_array_iterator(NativeFn fn) {
        interp.objects.define_symbol_property(*interp.intrinsics.array_prototype,
                                              interp.symbol(WellKnownSymbol::Iterator),
                                              Property::data(native(fn, "values"), true, false, true));
    }
};

}  // namespace js::testing
