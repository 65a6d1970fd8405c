/*
 * Checks the rule that decides whether a requested change to a property is allowed and what the
 * property looks like afterwards. The rule is a plain function of the current property, the
 * object's extensibility and the request, so no interpreter is needed. Each table row feeds it one
 * combination and compares the merged property, rendered as text, with the expected string.
 */
#include "runtime/property_descriptor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace js {
namespace {

// Renders a result as the value, or the accessor's function numbers, followed by a letter for each
// flag that is set. An empty optional stands for a refused change, and "-" for a missing getter or
// setter.
std::string text(const std::optional<Property>& property) {
    if (!property) return "refused";
    std::string out;
    if (const Property::Data* data = property->data_if()) {
        out = data->value.to_display_string();
        if (data->writable) out += " w";
    } else {
        const Property::Accessor& accessor = *property->accessor_if();
        out = accessor.get ? "get=" + std::to_string(accessor.get->as_function()) : "-";
        out += accessor.set ? " set=" + std::to_string(accessor.set->as_function()) : " -";
    }
    if (property->enumerable()) out += " e";
    if (property->configurable()) out += " c";
    return out;
}

// Sets only the value. The other fields stay absent, which is different from false: absent means
// keep the current flag, or take false for a new key.
PropertyDescriptor value(JsValue v) {
    PropertyDescriptor d;
    d.value = std::move(v);
    return d;
}

// A fixed property accepts only requests that leave it as it is, except that a writable one may
// still change its value and become read-only. Values are compared so that NaN equals NaN but -0
// differs from 0.
TEST(PropertyDescriptor, ValidationAndMerge) {
    const JsValue f = JsValue::function(7);
    const JsValue g = JsValue::function(8);
    const Property fixed_zero = Property::data(JsValue::number(0), false, false, false);
    const Property fixed_nan = Property::data(JsValue::number(std::nan("")), false, false, false);
    const Property fixed_writable = Property::data(JsValue::number(1), true, false, false);
    const Property fixed_getter = Property::accessor(f, std::nullopt, false, false);
    const Property loose = Property::data(JsValue::number(1), true, true, true);
    const Property loose_getter = Property::accessor(f, g, true, true);

    // Builds a request from an empty descriptor, so each row names just the fields it sets.
    auto with = [](auto change) {
        PropertyDescriptor d;
        change(d);
        return d;
    };
    struct Row {
        const char* what;
        // Empty when the object does not have the key yet.
        std::optional<Property> current;
        // Matters for new keys. The last row changes an existing property of a non-extensible
        // object and is accepted.
        bool extensible;
        PropertyDescriptor requested;
        const char* expected;
    };
    const Row rows[] = {
        {"new key takes false attributes", std::nullopt, true, value(JsValue::number(1)), "1"},
        {"new key on a non-extensible object", std::nullopt, false, value(JsValue::number(1)), "refused"},
        {"new accessor without parts", std::nullopt, true, with([&](auto& d) { d.get = JsValue::undefined(); }),
         "- -"},
        {"same NaN is the same value", fixed_nan, true, value(JsValue::number(std::nan(""))), "NaN"},
        {"-0 is not +0", fixed_zero, true, value(JsValue::number(-0.0)), "refused"},
        {"configurable cannot come back", fixed_zero, true, with([](auto& d) { d.configurable = true; }), "refused"},
        {"enumerable cannot change", fixed_zero, true, with([](auto& d) { d.enumerable = true; }), "refused"},
        {"a generic request changes nothing", fixed_zero, true, PropertyDescriptor{}, "0"},
        {"the kind cannot change", fixed_zero, true, with([](auto& d) { d.get = JsValue::undefined(); }), "refused"},
        {"writable cannot come back", fixed_zero, true, with([](auto& d) { d.writable = true; }), "refused"},
        {"a writable fixed value may change and lock", fixed_writable, true,
         with([](auto& d) {
             // Changing the value and locking it in one request works because the check looks at
             // the current writable flag, not the requested one.
             d.value = JsValue::number(2);
             d.writable = false;
         }),
         "2"},
        {"the same getter again", fixed_getter, true, with([&](auto& d) { d.get = f; }), "get=7 -"},
        {"an absent setter is undefined", fixed_getter, true, with([](auto& d) { d.set = JsValue::undefined(); }),
         "get=7 -"},
        {"another getter", fixed_getter, true, with([](auto& d) { d.get = JsValue::undefined(); }), "refused"},
        {"data becomes an accessor, keeping its flags", loose, true,
         with([](auto& d) { d.get = JsValue::undefined(); }), "- - e c"},
        {"an accessor becomes data", loose_getter, true, value(JsValue::number(3)), "3 e c"},
        {"a generic request keeps an accessor", loose_getter, true, with([](auto& d) { d.enumerable = false; }),
         "get=7 set=8 c"},
        {"a configurable property accepts anything", loose, false, with([](auto& d) { d.configurable = false; }),
         "1 w e"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // When data and accessor swap, enumerable and configurable survive but writable does not:
        // "get=7 set=8 e c" with value 3 becomes "3 e c", without w.
        EXPECT_EQ(text(validate_property_change(row.current, row.extensible, row.requested)), row.expected);
    }
}

}  // namespace
}  // namespace js
