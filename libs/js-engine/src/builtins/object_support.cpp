// Shared pieces of the Object, Object.prototype and Reflect natives.

#include "builtins/object_support.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/mapped_blocks.hpp"
#include "interpreter/proxy_invariants.hpp"

namespace js {

JsExpected<PropertyKey> to_property_key(Interpreter& interp, const JsValue& value) {
    if (value.is_symbol()) return PropertyKey::symbol(value.as_symbol());
    JsString text = JS_TRY(interp.to_string(value));
    // The key is hashed whole by the lookup it is made for.
    JS_TRY(interp.charge_work(text.byte_size(), k_hashed_bytes_per_step));
    return PropertyKey::string(std::move(text));
}

std::string key_message_text(const PropertyKey& key) {
    if (const PropertyKey::String* text = key.string_if()) return std::string(text->text.view());
    return "(symbol)";
}

namespace {

// The largest length an array-like may claim: 2^53 − 1.
constexpr double k_max_safe_list_length = 9007199254740991.0;

// An array's elements up to the length it has now. A getter may shrink the
// array under the loop; the indices it cut then read as a Get reads them.
JsExpected<std::vector<JsValue>> array_elements_list(Interpreter& interp, ObjId array) {
    const std::uint64_t length = interp.objects.array_length(array);
    // A long list is a new block the allocator maps afresh.
    JS_TRY(interp.charge_steps(mapped_block_steps(length * sizeof(JsValue))));
    std::vector<JsValue> values;
    values.reserve(length);
    WorkMeter meter(interp, k_elements_per_step);
    for (std::uint64_t index = 0; index < length; ++index) {
        const ObjectRecord& record = interp.objects.record(array);
        if (record.elements && index < record.elements->size()) {
            if (const std::optional<JsValue>& slot = (*record.elements)[index]) {
                JS_TRY(meter.add());
                values.push_back(*slot);
                continue;
            }
        }
        JS_TRY(interp.charge_step());
        values.push_back(JS_TRY(interp.ordinary_get(array, std::to_string(index), JsValue::object(array))));
    }
    return values;
}

}  // namespace

JsExpected<std::vector<JsValue>> list_from_array_like(Interpreter& interp, const JsValue& list) {
    if (list.is_object() && interp.objects.record(list.as_object()).has_elements())
        return array_elements_list(interp, list.as_object());
    JsValue length_value = JS_TRY(interp.get_v(list, "length"));
    const double length = JS_TRY(interp.to_number(std::move(length_value)));
    // NaN and everything up to 0 give no arguments.
    const double count = length > 0 ? std::floor(std::min(length, k_max_safe_list_length)) : 0;
    std::vector<JsValue> values;
    for (double i = 0; i < count; ++i) {
        std::string key = std::to_string(static_cast<std::uint64_t>(i));
        values.push_back(JS_TRY(interp.get_v(list, key)));
    }
    return values;
}

JsValue make_array(Interpreter& interp, std::vector<JsValue> values) {
    ElementSlots slots;
    slots.reserve(values.size());
    for (JsValue& value : values) slots.emplace_back(std::move(value));
    return JsValue::object(interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype, std::move(slots)));
}

std::vector<JsValue> key_values(const std::vector<PropertyKey>& keys) {
    std::vector<JsValue> out;
    out.reserve(keys.size());
    for (const PropertyKey& key : keys) out.push_back(property_key_value(key));
    return out;
}

}  // namespace js
