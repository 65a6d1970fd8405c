// Shared pieces of the Object, Object.prototype and Reflect natives.

#include "builtins/object_support.hpp"

#include <utility>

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
