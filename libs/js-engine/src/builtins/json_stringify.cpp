// JSON.stringify.
//
// Arrays are recognised by their element storage and read by slot; other
// objects by their enumerable own keys; proxies through their handlers.
// Wrapper objects are unwrapped from their slot, so no valueOf runs. At
// most k_json_max_depth objects are open at once.
//
// The text is written into one buffer as it is produced, and refused once
// it would outgrow the longest string: a value that shares one array many
// times, or a proxy that claims a huge length, could otherwise spell out
// far more text than memory holds while costing only a few steps.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "builtins/json.hpp"
#include "builtins/string_prototype.hpp"
#include "js/number_text.hpp"
#include "interpreter/integer_conversions.hpp"

namespace js {

namespace {

// The escape of a code point below U+0020 (and of " and \), or none for a
// character written as it is.
std::string_view short_escape(char c) {
    switch (c) {
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: return {};
    }
}

// Bytes of text's quoted form.
std::size_t quoted_size(std::string_view text) {
    const std::size_t plain = json_plain_run(text);
    std::size_t size = 2 + plain;
    for (char c : text.substr(plain)) {
        if (!short_escape(c).empty()) size += 2;
        else if (static_cast<unsigned char>(c) < 0x20) size += 6;
        else size += 1;
    }
    return size;
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char k_hex[] = "0123456789abcdef";
    out.push_back('"');
    // Runs of bytes that need no escape are copied whole. Bytes of
    // multi-byte characters are ≥ 0x80 and copied as they are; U+2028,
    // U+2029 and U+007F stay raw.
    std::size_t run = 0;
    for (std::size_t i = json_plain_run(text); i < text.size(); i += 1 + json_plain_run(text.substr(i + 1))) {
        const char c = text[i];
        out.append(text.data() + run, i - run);
        run = i + 1;
        if (const std::string_view escape = short_escape(c); !escape.empty()) {
            out += escape;
        } else {
            out += "\\u00";
            out.push_back(k_hex[static_cast<unsigned char>(c) >> 4]);
            out.push_back(k_hex[static_cast<unsigned char>(c) & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

}  // namespace

std::string quote_json_string(std::string_view text) {
    std::string out;
    out.reserve(quoted_size(text));
    append_quoted(out, text);
    return out;
}

namespace {

// The price of the text, in units of k_bytes_per_step: every byte written
// is counted once, and a quoted string's bytes three times (measured,
// scanned for escapes, copied); the finished text is then made an engine
// string (k_built_bytes_per_step). Each value written costs a step besides,
// the price of reading it and choosing its form.
constexpr std::uint64_t k_quoted_byte_cost = 3;

struct JsonStringifyState {
    explicit JsonStringifyState(Interpreter& interp) : meter(interp, k_bytes_per_step) {}

    WorkMeter meter;
    std::string gap;
    // Present when the replacer was an array: the keys to write, in order.
    std::optional<std::vector<JsString>> property_list;
    std::optional<std::uint32_t> replacer;
    // The objects being written, innermost last.
    std::vector<ObjId> stack;
    // The text so far, and its bound.
    std::string out;
    std::size_t max_bytes = JsString::k_max_byte_size;

    // Room for `bytes` more bytes of text, checked before they are written.
    JsExpected<void> reserve(std::size_t bytes) const {
        if (bytes > max_bytes || out.size() > max_bytes - bytes) return range_error("Invalid string length");
        return {};
    }
    JsExpected<void> write(std::string_view text) {
        JS_TRY(reserve(text.size()));
        JS_TRY(meter.add(text.size()));
        out += text;
        return {};
    }
    JsExpected<void> write_quoted(std::string_view text) {
        const std::size_t size = quoted_size(text);
        JS_TRY(reserve(size));
        JS_TRY(meter.add(k_quoted_byte_cost * size));
        // Room for the whole quoted form first, so a long string is not
        // copied again when its closing quote outgrows the buffer.
        out.reserve(out.size() + size);
        append_quoted(out, text);
        return {};
    }
    // A line break and `indent` before an item, when there is a gap.
    JsExpected<void> write_line_start(const std::string& indent) {
        if (gap.empty()) return {};
        JS_TRY(write("\n"));
        return write(indent);
    }
};

// The primitive inside a Boolean, Number, String or BigInt wrapper, read
// from its slot; any other value unchanged.
JsValue unwrap_primitive_wrapper(const Interpreter& interp, JsValue value) {
    if (!value.is_object()) return value;
    const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(value.as_object());
    if (!wrapper) return value;
    const JsValue& inner = wrapper->value;
    if (inner.is_bool() || inner.is_number() || inner.is_string() || inner.is_bigint()) return inner;
    return value;
}

// Get(holder, key): a proxy through its handler, any other object without
// trap.
JsResult read_member(Interpreter& interp, const JsValue& holder, const JsString& key) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(holder))
        return interp.proxy_get_guarded(*proxy, PropertyKey::string(key), holder);
    return interp.ordinary_get(holder.as_object(), key.view(), holder);
}

// The key of the member being written: an object's key, or an array's
// index, whose text is made only when something asks for it (a hole, a
// proxy, toJSON or the replacer), so a plain element costs no string.
class JsonMemberKey {
public:
    explicit JsonMemberKey(JsString key) : m_key(std::move(key)) {}
    explicit JsonMemberKey(std::uint64_t index) : m_index(index) {}

    std::optional<std::uint64_t> index() const { return m_index; }
    JsString text() const { return m_index ? JsString(std::to_string(*m_index)) : m_key; }

private:
    JsString m_key;
    std::optional<std::uint64_t> m_index;
};

// An array's element `index`: a present slot is its own data property and
// is read directly; a hole goes the ordinary way (an index descriptor, or
// the prototype chain, may answer it).
JsResult read_element(Interpreter& interp, const JsValue& array, std::uint64_t index, const JsonMemberKey& key) {
    if (!interp.proxy_id_of(array)) {
        const ObjectRecord& record = interp.objects.record(array.as_object());
        if (record.elements && index < record.elements->size() && (*record.elements)[index])
            return *(*record.elements)[index];
    }
    return read_member(interp, array, key.text());
}

// Appends the text of holder[key] and answers true, or answers false with
// nothing appended when the value does not serialise (undefined, a
// function, a symbol).
JsExpected<bool> serialize_property(Interpreter& interp, JsonStringifyState& state, const JsValue& holder,
                                    const JsonMemberKey& key, const std::string& indent);

JsExpected<void> serialize_array(Interpreter& interp, JsonStringifyState& state, const JsValue& array,
                                 const std::string& indent) {
    std::uint64_t length = 0;
    if (interp.proxy_id_of(array)) {
        const JsValue length_value = JS_TRY(interp.get_v(array, "length"));
        length = to_length(JS_TRY(interp.to_number(length_value)));
    } else {
        length = interp.objects.array_length(array.as_object());
    }
    if (length == 0) return state.write("[]");
    const std::string inner = indent + state.gap;
    JS_TRY(state.write("["));
    for (std::uint64_t i = 0; i < length; ++i) {
        if (i > 0) JS_TRY(state.write(","));
        JS_TRY(state.write_line_start(inner));
        if (!JS_TRY(serialize_property(interp, state, array, JsonMemberKey(i), inner)))
            JS_TRY(state.write("null"));
    }
    JS_TRY(state.write_line_start(indent));
    return state.write("]");
}

JsExpected<void> serialize_object(Interpreter& interp, JsonStringifyState& state, const JsValue& object,
                                  const std::string& indent) {
    std::vector<JsString> keys;
    if (state.property_list) keys = *state.property_list;
    else keys = JS_TRY(json_enumerable_own_keys(interp, object.as_object()));
    const std::string inner = indent + state.gap;
    const std::size_t start = state.out.size();
    JS_TRY(state.write("{"));
    bool any = false;
    for (const JsString& key : keys) {
        // The member's key is written first and taken back when its value
        // writes nothing.
        const std::size_t member_start = state.out.size();
        if (any) JS_TRY(state.write(","));
        JS_TRY(state.write_line_start(inner));
        JS_TRY(state.write_quoted(key.view()));
        JS_TRY(state.write(state.gap.empty() ? ":" : ": "));
        if (JS_TRY(serialize_property(interp, state, object, JsonMemberKey(key), inner))) any = true;
        else state.out.resize(member_start);
    }
    if (!any) {
        state.out.resize(start);
        return state.write("{}");
    }
    JS_TRY(state.write_line_start(indent));
    return state.write("}");
}

// Recursion: one level per open object, at most k_json_max_depth.
JsExpected<bool> serialize_property(Interpreter& interp, JsonStringifyState& state, const JsValue& holder,
                                    const JsonMemberKey& key, const std::string& indent) {
    JS_TRY(interp.charge_step());
    JsValue value = key.index() ? JS_TRY(read_element(interp, holder, *key.index(), key))
                                : JS_TRY(read_member(interp, holder, key.text()));
    if (value.is_object() || value.is_bigint()) {
        const JsValue to_json = JS_TRY(interp.get_v(value, "toJSON"));
        if (to_json.is_function()) {
            std::vector<JsValue> args;
            args.push_back(JsValue::string(key.text()));
            value = JS_TRY(interp.call_function(to_json.as_function(), value, std::move(args)));
        }
    }
    if (state.replacer) {
        std::vector<JsValue> args;
        args.push_back(JsValue::string(key.text()));
        args.push_back(std::move(value));
        value = JS_TRY(interp.call_function(*state.replacer, holder, std::move(args)));
    }
    value = unwrap_primitive_wrapper(interp, std::move(value));

    switch (value.kind()) {
    case JsValue::Kind::Null: JS_TRY(state.write("null")); return true;
    case JsValue::Kind::Bool: JS_TRY(state.write(value.as_bool() ? "true" : "false")); return true;
    case JsValue::Kind::Str: JS_TRY(state.write_quoted(value.as_string().view())); return true;
    case JsValue::Kind::Number:
        JS_TRY(state.write(std::isfinite(value.as_number()) ? number_to_string(value.as_number()) : "null"));
        return true;
    case JsValue::Kind::BigInt: return type_error("Do not know how to serialize a BigInt");
    case JsValue::Kind::Object: {
        const ObjId id = value.as_object();
        if (interp.objects.kind_if<ObjectKind::RawJson>(id)) {
            const std::optional<JsValue> raw = interp.objects.get_own_value(id, "rawJSON");
            JS_TRY(state.write(raw ? raw->to_display_string() : std::string("undefined")));
            return true;
        }
        if (std::find(state.stack.begin(), state.stack.end(), id) != state.stack.end())
            return type_error("Converting circular structure to JSON");
        if (state.stack.size() >= k_json_max_depth)
            return range_error("JSON.stringify exceeded maximum nesting depth");
        state.stack.push_back(id);
        const bool is_array = interp.proxy_id_of(value) ? JS_TRY(interp.is_array(value))
                                                        : interp.objects.record(id).has_elements();
        if (is_array) JS_TRY(serialize_array(interp, state, value, indent));
        else JS_TRY(serialize_object(interp, state, value, indent));
        state.stack.pop_back();
        return true;
    }
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Function:
    case JsValue::Kind::Symbol: return false;
    }
    return false;
}

// The keys an array replacer names: its string and number items, in
// order, each once; the items are read without getters.
JsExpected<std::vector<JsString>> replacer_property_list(Interpreter& interp, ObjId array) {
    std::vector<JsString> list;
    std::unordered_set<JsString> seen;
    const std::uint64_t length = interp.objects.array_length(array);
    for (std::uint64_t i = 0; i < length; ++i) {
        const JsValue item =
            unwrap_primitive_wrapper(interp, JS_TRY(interp.plain_value_in_chain(array, std::to_string(i))));
        JsString key;
        if (item.is_string()) key = item.as_string();
        else if (item.is_number()) key = JsString(number_to_string(item.as_number()));
        else continue;
        if (seen.insert(key).second) list.push_back(std::move(key));
    }
    return list;
}

std::string gap_of(const Interpreter& interp, const JsValue& space) {
    const JsValue value = unwrap_primitive_wrapper(interp, space);
    if (value.is_number()) {
        const double n = value.as_number();
        const double count = n > 0 ? std::min(std::floor(n), 10.0) : 0.0;  // NaN is not above 0
        return std::string(static_cast<std::size_t>(count), ' ');
    }
    if (value.is_string()) {
        const JsString& text = value.as_string();
        return std::string(text.view().substr(0, text.byte_offset(std::min<std::size_t>(text.length(), 10))));
    }
    return {};
}

}  // namespace

JsResult json_stringify_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return json_stringify(interp, args, JsString::k_max_byte_size);
}

JsResult json_stringify(Interpreter& interp, std::span<const JsValue> args, std::size_t max_bytes) {
    JsonStringifyState state(interp);
    state.max_bytes = max_bytes;
    if (args.size() > 1) {
        const JsValue& replacer = args[1];
        if (replacer.is_function()) state.replacer = replacer.as_function();
        else if (replacer.is_object() && interp.objects.record(replacer.as_object()).has_elements()) {
            JS_TRY(interp.charge_work(interp.objects.array_length(replacer.as_object()), k_elements_per_step));
            state.property_list = JS_TRY(replacer_property_list(interp, replacer.as_object()));
        }
    }
    if (args.size() > 2) state.gap = gap_of(interp, args[2]);
    const ObjId wrapper = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    if (auto stored = interp.objects.define_property(
            wrapper, "", Property::data(args.empty() ? JsValue::undefined() : args[0], true, true, true));
        !stored)
        return std::unexpected(object_error_completion(stored.error()));
    if (!JS_TRY(serialize_property(interp, state, JsValue::object(wrapper), JsonMemberKey(JsString()), "")))
        return JsValue::undefined();
    JS_TRY(charge_new_text(interp, state.out.size(), k_built_bytes_per_step));
    return JsValue::string(state.out);
}

}  // namespace js
