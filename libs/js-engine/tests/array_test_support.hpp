/*
 * Lets a test run one native function against a hand-built receiver and compare the outcome as
 * text. Receivers and callbacks are allocated in the fixture's interpreter, passed to the native
 * through its invoker, and the result or thrown error is then rendered as a string. All of this
 * shares that one interpreter, so objects and logged lines carry over between calls within a test,
 * while gtest constructs a new fixture for each test.
 */
#pragma once
// A full realm for the Array family's natives, called directly, with
// helpers to build receivers and look at arrays slot by slot.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builtins/array_constructor.hpp"
#include "builtins/array_prototype.hpp"
#include "builtins/array_sort.hpp"
#include "interpreter_test_support.hpp"

namespace js::testing {

class ArrayRealm : public ::testing::Test {
public:
    // The interpreter member is built before this body runs, so the baseline includes the objects
    // the realm setup created.
    ArrayRealm() { interp.object_baseline = interp.objects.size(); }

    // A std::nullopt slot makes a hole, which is distinct from a slot holding undefined.
    JsValue array(std::initializer_list<ElementSlots::Slot> slots) {
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(slots)));
    }
    JsValue array_of_slots(std::vector<ElementSlots::Slot> slots) {
        return JsValue::object(
            interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(std::move(slots))));
    }
    JsValue new_object() { return JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype)); }
    static JsValue num(double value) { return JsValue::number(value); }
    static JsValue str(std::string_view text) { return JsValue::string(text); }
    JsValue native(NativeFn fn, std::string_view name = "", std::uint32_t length = 0) {
        JsExpected<std::uint32_t> index = interp.make_native_function(fn, name, length);
        // EXPECT_TRUE records the failure but continues, so the fallback index 0 avoids reading an
        // empty result.
        EXPECT_TRUE(index.has_value());
        return JsValue::function(index ? *index : 0);
    }
    void define(const JsValue& object, std::string_view key, Property property) {
        // A failed ASSERT returns from this helper only; the calling test keeps running.
        ASSERT_TRUE(interp.objects.define_property(object.as_object(), key, std::move(property)).has_value());
    }
    void put(const JsValue& object, std::string_view key, JsValue value) {
        define(object, key, Property::plain(std::move(value)));
    }
    JsValue string_wrapper(std::string_view text) { return interp.to_object(JsValue::string(text)).value(); }
    // Empties the log too, so the next call returns only lines added since.
    std::vector<std::string> take_log() { return std::exchange(interp.console_lines, {}); }

    JsResult call(NativeFn fn, JsValue this_value, std::vector<JsValue> args = {}) {
        return fn(interp, std::move(this_value), args);
    }

    // An array's own slots as "1 _ 3" (a hole as "_"), or an array-like's
    // indices 0 ... length - 1 read from the store; no getter runs.
    std::string picture(const JsValue& value) {
        if (!value.is_object()) return "(not an object)";
        const ObjId id = value.as_object();
        // A length that is not a number counts as 0 and gives an empty picture.
        const JsValue length_value = interp.objects.get_plain_value(id, "length");
        const auto length = static_cast<std::uint64_t>(length_value.is_number() ? length_value.as_number() : 0);
        std::string out;
        for (std::uint64_t i = 0; i < length; ++i) {
            if (i > 0) out += ' ';
            // Own slots only: an index found just on the prototype still shows as "_", while a
            // stored undefined is displayed as a value.
            std::optional<JsValue> own = interp.objects.get_own_value(id, std::to_string(i));
            out += own ? interp.display_value(*own, false, 0) : "_";
        }
        return out;
    }

    // The display of a result, or its error text.
    std::string shown(const JsResult& result) {
        return result ? interp.display_value(*result, false, 0) : error_text(result);
    }
    std::string shown_picture(const JsResult& result) { return result ? picture(*result) : error_text(result); }

    Interpreter interp{RealmSetup::Full};
};

}  // namespace js::testing
