// String building: concat, repeat, padding, trims and case conversion.

#include "builtins/string_building.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builtins/string_case.hpp"
#include "builtins/string_prototype.hpp"
#include "runtime/string_trim.hpp"

namespace js {

namespace {

// Case mapping of ASCII text goes a byte at a time in bulk; any other text
// goes a code point at a time through the Unicode tables (and the context
// scans of Final_Sigma), which costs about a step each.
constexpr std::uint64_t k_ascii_case_bytes_per_step = 32;
constexpr std::uint64_t k_case_code_points_per_step = 2;

JsExpected<void> charge_case_mapping(Interpreter& interp, const JsString& text) {
    if (text.is_ascii()) return charge_new_text(interp, text.byte_size(), k_ascii_case_bytes_per_step);
    // The result is about the size of the text, built in a buffer and
    // copied: two new blocks.
    JS_TRY(interp.charge_steps(2 * mapped_block_steps(text.byte_size())));
    return interp.charge_work(text.length(), k_case_code_points_per_step);
}

// Appends `times` copies of `unit`, doubling what is already written, so a
// short unit repeated millions of times costs a few large copies rather
// than one call per copy.
void append_repeated(std::string& out, std::string_view unit, std::size_t times) {
    if (times == 0 || unit.empty()) return;
    const std::size_t start = out.size();
    const std::size_t total = unit.size() * times;
    out.append(unit);
    while (out.size() - start < total) {
        const std::size_t done = out.size() - start;
        out.append(out, start, std::min(done, total - done));
    }
}

JsResult trimmed_string(Interpreter& interp, const JsValue& this_value, std::string_view method, TrimEnds ends) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, method));
    std::string_view kept = trim_js_whitespace(text.view(), ends);
    if (kept.size() == text.byte_size()) return JsValue::string(std::move(text));
    // The trimmed ends were scanned and the rest is copied.
    JS_TRY(charge_new_text(interp, text.byte_size(), k_built_bytes_per_step, TextBlocks::Copied));
    return JsValue::string(JsString(kept));
}

}  // namespace

JsResult string_prototype_concat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "concat"));
    if (args.empty()) return JsValue::string(std::move(text));
    // Every argument is converted first (in order; the first failure ends
    // the call), so the size is known and checked before one byte is copied.
    std::vector<JsString> parts;
    parts.reserve(args.size());
    std::size_t size = text.byte_size();
    for (const JsValue& value : args) {
        JsString part = JS_TRY(interp.to_string(value));
        if (part.byte_size() > JsString::k_max_byte_size - size)
            return range_error(std::string(k_invalid_string_length));
        size += part.byte_size();
        parts.push_back(std::move(part));
    }
    // One argument joins the two texts straight into the result, without
    // a buffer between: a plain copy.
    if (parts.size() == 1) JS_TRY(charge_new_text(interp, size, k_bytes_per_step, TextBlocks::Copied));
    else JS_TRY(charge_new_text(interp, size, k_built_bytes_per_step));
    if (parts.size() == 1) {
        std::optional<JsString> joined = JsString::concat(text, parts[0]);
        if (!joined) return range_error(std::string(k_invalid_string_length));
        return JsValue::string(std::move(*joined));
    }
    std::string out;
    out.reserve(size);
    out.append(text.view());
    for (const JsString& part : parts) out.append(part.view());
    return JsValue::string(JsString(out));
}

JsResult string_prototype_repeat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "repeat"));
    const double count = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    if (count < 0 || std::isinf(count)) return range_error("Invalid count value");
    if (count == 0 || text.empty()) return JsValue::string(JsString());
    // The size test is made in doubles first so that no count, however
    // large, reaches an integer cast out of range.
    if (count > static_cast<double>(k_max_repeat_bytes) ||
        static_cast<std::size_t>(count) > k_max_repeat_bytes / text.byte_size())
        return range_error(std::string(k_invalid_string_length));
    const auto times = static_cast<std::size_t>(count);
    JS_TRY(charge_new_text(interp, text.byte_size() * times, k_built_bytes_per_step));
    std::string out;
    out.reserve(text.byte_size() * times);
    append_repeated(out, text.view(), times);
    return JsValue::string(JsString(out));
}

JsResult string_pad(Interpreter& interp, const JsString& text, std::span<const JsValue> args, PadSide side) {
    const double target = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    const double length = static_cast<double>(text.length());
    if (target <= length) return JsValue::string(text);
    JsString filler(" ");
    if (args.size() > 1 && !args[1].is_undefined()) filler = JS_TRY(interp.to_string(args[1]));
    if (filler.empty()) return JsValue::string(text);
    if (target > k_max_pad_length) return range_error(std::string(k_invalid_string_length));
    const auto fill_length = static_cast<std::size_t>(target - length);
    // Whole copies of the filler, then the first characters of one more.
    const std::size_t whole = fill_length / filler.length();
    const std::string_view partial = filler.view().substr(0, filler.byte_offset(fill_length % filler.length()));
    const std::size_t size = whole * filler.byte_size() + partial.size() + text.byte_size();
    JS_TRY(charge_new_text(interp, size, k_built_bytes_per_step));
    std::string out;
    out.reserve(size);
    if (side == PadSide::End) out.append(text.view());
    append_repeated(out, filler.view(), whole);
    out.append(partial);
    if (side == PadSide::Start) out.append(text.view());
    return JsValue::string(JsString(out));
}

JsResult string_prototype_pad_start(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "padStart"));
    return string_pad(interp, text, args, PadSide::Start);
}

JsResult string_prototype_pad_end(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "padEnd"));
    return string_pad(interp, text, args, PadSide::End);
}

JsResult string_prototype_trim(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return trimmed_string(interp, this_value, "trim", TrimEnds::Both);
}

JsResult string_prototype_trim_start(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return trimmed_string(interp, this_value, "trimStart", TrimEnds::Start);
}

JsResult string_prototype_trim_end(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return trimmed_string(interp, this_value, "trimEnd", TrimEnds::End);
}

JsResult string_prototype_to_upper_case(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "toUpperCase"));
    JS_TRY(charge_case_mapping(interp, text));
    std::optional<std::string> converted = string_to_uppercase(text.view(), JsString::k_max_byte_size);
    if (!converted) return range_error(std::string(k_invalid_string_length));
    return JsValue::string(JsString(*converted));
}

JsResult string_prototype_to_lower_case(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "toLowerCase"));
    JS_TRY(charge_case_mapping(interp, text));
    std::optional<std::string> converted = string_to_lowercase(text.view(), JsString::k_max_byte_size);
    if (!converted) return range_error(std::string(k_invalid_string_length));
    return JsValue::string(JsString(*converted));
}

}  // namespace js
