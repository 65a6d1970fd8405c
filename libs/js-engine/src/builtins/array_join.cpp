// Array.prototype.reverse, toReversed, join and toString.
//
// reverse writes with the plain [[Set]] (a refused write is dropped) but
// deletes with DeletePropertyOrThrow. join guards against cycles with the
// interpreter's join_stack: an object already being joined contributes the
// empty text, so a self-containing array prints instead of recursing.

#include <algorithm>
#include <utility>
#include <vector>

#include "builtins/array_common.hpp"
#include "builtins/array_prototype.hpp"
#include "builtins/object_prototype.hpp"
#include "base/mapped_blocks.hpp"

namespace js {

namespace {

// Holds one object on the join stack for the guard's lifetime, so that
// every way out of a join removes it again.
class JoinStackEntry {
public:
    JoinStackEntry(Interpreter& interp, ObjId object) : m_interp(interp) { m_interp.join_stack.push_back(object); }
    JoinStackEntry(const JoinStackEntry&) = delete;
    JoinStackEntry& operator=(const JoinStackEntry&) = delete;
    ~JoinStackEntry() { m_interp.join_stack.pop_back(); }

private:
    Interpreter& m_interp;
};

// Each text made of a value that is no string (a number's digits, an
// object's toString) is a new engine string, about 20 steps' work (measured
// at 150 ns a number); a string element is shared.
constexpr std::uint64_t k_steps_per_made_text = 20;
// Array indices are below 2^32 - 1.
constexpr std::uint64_t k_max_array_index = 4'294'967'295;

// The texts of elements 0 ... length - 1: undefined and null give "", other
// values ToString, each made text paid beside the element's Get.
JsExpected<std::vector<JsString>> element_texts(Interpreter& interp, const JsValue& object, std::uint64_t length) {
    std::vector<JsString> texts;
    for (std::uint64_t k = 0; k < length; ++k) {
        // An array index is read without writing its text.
        JsValue element = k < k_max_array_index ? JS_TRY(interp.get_index(object, static_cast<std::uint32_t>(k)))
                                                : JS_TRY(interp.get_v(object, index_key(k)));
        if (element.is_nullish()) {
            texts.emplace_back();
        } else if (element.is_string()) {
            texts.push_back(element.as_string());
        } else {
            JS_TRY(interp.charge_steps(k_steps_per_made_text));
            texts.push_back(JS_TRY(interp.to_string(element)));
        }
    }
    return texts;
}

}  // namespace

JsResult array_reverse(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    for (std::uint64_t lower = 0; lower < length / 2; ++lower) {
        const std::uint64_t upper = length - 1 - lower;
        const std::string lower_key = index_key(lower);
        const std::string upper_key = index_key(upper);
        std::optional<JsValue> lower_value;
        std::optional<JsValue> upper_value;
        if (JS_TRY(interp.has_property(object, lower_key))) lower_value = JS_TRY(interp.get_v(object, lower_key));
        if (JS_TRY(interp.has_property(object, upper_key))) upper_value = JS_TRY(interp.get_v(object, upper_key));
        if (lower_value && upper_value) {
            JS_TRY(interp.set_v(object, lower_key, std::move(*upper_value)));
            JS_TRY(interp.set_v(object, upper_key, std::move(*lower_value)));
        } else if (upper_value) {
            JS_TRY(interp.set_v(object, lower_key, std::move(*upper_value)));
            JS_TRY(array_delete_property_or_throw(interp, object, upper_key));
        } else if (lower_value) {
            JS_TRY(array_delete_property_or_throw(interp, object, lower_key));
            JS_TRY(interp.set_v(object, upper_key, std::move(*lower_value)));
        }
    }
    return object;
}

JsResult array_to_reversed(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    // The copy is built whole at the end: refuse one the store cannot hold
    // before reading a single element.
    if (length > k_max_elements) return range_error("Invalid array length");
    std::vector<JsValue> values;
    values.reserve(length);
    for (std::uint64_t k = 0; k < length; ++k)
        values.push_back(JS_TRY(interp.get_v(object, index_key(length - 1 - k))));
    return array_from_values(interp, std::move(values));
}

JsResult array_join(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    JsString separator(",");
    if (!args.empty() && !args[0].is_undefined()) separator = JS_TRY(interp.to_string(args[0]));

    std::optional<JoinStackEntry> entry;
    if (object.is_object()) {
        const ObjId id = object.as_object();
        if (std::find(interp.join_stack.begin(), interp.join_stack.end(), id) != interp.join_stack.end())
            return JsValue::string(JsString());
        entry.emplace(interp, id);
    }
    std::vector<JsString> texts = JS_TRY(element_texts(interp, object, length));
    entry.reset();

    // Concatenated once, after every text is known, within the string limit.
    std::size_t total = 0;
    for (const JsString& text : texts) total += text.byte_size();
    if (!texts.empty()) total += (texts.size() - 1) * separator.byte_size();
    if (total > JsString::k_max_byte_size) return range_error("Invalid string length");
    // Two passes over the bytes: the concatenation, then the string's own
    // copy of it; both, and the list of texts that grew by doubling, are new
    // blocks that may be mapped afresh.
    JS_TRY(interp.charge_work(total, k_bytes_per_step / 2));
    JS_TRY(interp.charge_steps(2 * mapped_block_steps(total) +
                               mapped_block_steps(2 * sizeof(JsString) * texts.size())));
    std::string joined;
    joined.reserve(total);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += separator.view();
        joined += texts[i].view();
    }
    return JsValue::string(JsString(joined));
}

JsResult array_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    JsValue join = JS_TRY(interp.get_v(object, "join"));
    if (join.is_function()) return interp.call_function(join.as_function(), std::move(object), {});
    return object_prototype_to_string(interp, std::move(object), {});
}

}  // namespace js
