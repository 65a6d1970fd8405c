#pragma once
// A test realm with the Array family installed, and helpers to call its
// natives directly and look at arrays slot by slot.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builtins/array_constructor.hpp"
#include "builtins/array_prototype.hpp"
#include "builtins/array_sort.hpp"
#include "interpreter_test_support.hpp"
#include "realm/realm_support.hpp"

namespace js::testing {

class ArrayRealm : public TestRealm {
public:
    ArrayRealm() {
        init_array_prototype(interp);
        init_array_constructor(interp);
        realm::set_constructor_flag(interp, *interp.intrinsics.array_constructor);
        interp.object_baseline = interp.objects.size();
    }

    JsValue array(std::initializer_list<ElementSlots::Slot> slots) {
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(slots)));
    }
    static JsValue num(double value) { return JsValue::number(value); }
    static JsValue str(std::string_view text) { return JsValue::string(text); }

    JsResult call(NativeFn fn, JsValue this_value, std::vector<JsValue> args = {}) {
        return fn(interp, std::move(this_value), args);
    }

    // An array's own slots as "1 _ 3" (a hole as "_"), or an array-like's
    // indices 0 ... length - 1 read from the store; no getter runs.
    std::string picture(const JsValue& value) {
        if (!value.is_object()) return "(not an object)";
        const ObjId id = value.as_object();
        const JsValue length_value = interp.objects.get_plain_value(id, "length");
        const auto length = static_cast<std::uint64_t>(length_value.is_number() ? length_value.as_number() : 0);
        std::string out;
        for (std::uint64_t i = 0; i < length; ++i) {
            if (i > 0) out += ' ';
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
};

}  // namespace js::testing
