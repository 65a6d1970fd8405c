// The HTML methods of String.prototype over one shared builder.

#include "builtins/string_html.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "builtins/string_prototype.hpp"

namespace js {

// Builds the HTML string for every method below: each passes its own name, a tag, an attribute
// name or an empty one, and perhaps the first script argument. The builder converts the receiver
// first and the attribute value second, since either conversion may run script code and that order
// can be observed. It then works out the exact result size, refuses or charges for it, and only
// after that writes the text. A failure at any step returns before output is allocated.
JsResult create_html(Interpreter& interp, const JsValue& receiver, std::string_view method, std::string_view tag,
                     std::string_view attribute, std::optional<JsValue> value) {
    JsString text = JS_TRY(coerce_this_to_string(interp, receiver, method));
    JsString raw;
    // Without an attribute, raw stays empty, so it adds nothing to the charge below. With one, a
    // missing argument becomes the text "undefined": "x".anchor() gives <a name="undefined">x</a>.
    if (!attribute.empty()) raw = JS_TRY(interp.to_string(value ? *value : JsValue::undefined()));
    // Escaping can grow the value sixfold: the size is known and checked
    // before anything is built.
    const auto quotes = static_cast<std::size_t>(std::count(raw.view().begin(), raw.view().end(), '"'));
    // The 5 counts "<", ">", "</" and ">"; the 4 counts the space, the equals sign and two quotes.
    // Each escaped quote grows from 1 byte to 6, hence 5 more. For "x".anchor('a"b'): 2 + 5 + 1 +
    // (4 + 4 + 3 + 5) = 24 bytes.
    const std::uint64_t size = std::uint64_t{2} * tag.size() + 5 + text.byte_size() +
                               (attribute.empty() ? 0 : attribute.size() + 4 + raw.byte_size() + 5 * quotes);
    if (size > JsString::k_max_byte_size) return range_error(std::string(k_invalid_string_length));
    // The attribute value was scanned for quotes; the result is written.
    JS_TRY(charge_new_text(interp, raw.byte_size() + size, k_built_bytes_per_step));
    std::string out;
    out.reserve(size);
    out.append("<").append(tag);
    if (!attribute.empty()) {
        out.append(" ").append(attribute).append("=\"");
        // Going byte by byte is enough: in UTF-8 a quote byte never occurs inside a longer
        // sequence.
        for (char c : raw.view()) {
            if (c == '"') out.append("&quot;");
            else out.push_back(c);
        }
        out.push_back('"');
    }
    out.append(">").append(text.view()).append("</").append(tag).append(">");
    return JsValue::string(JsString(out));
}

namespace {

// An explicit undefined is kept as a value, yet ends as the same text as a missing argument.
std::optional<JsValue> first_argument(std::span<const JsValue> args) {
    if (args.empty()) return std::nullopt;
    return args[0];
}

}  // namespace

JsResult string_prototype_anchor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return create_html(interp, this_value, "anchor", "a", "name", first_argument(args));
}
JsResult string_prototype_big(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // The empty attribute name makes the builder skip the value, so script arguments are ignored
    // and never converted.
    return create_html(interp, this_value, "big", "big", "", std::nullopt);
}
JsResult string_prototype_blink(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "blink", "blink", "", std::nullopt);
}
JsResult string_prototype_bold(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "bold", "b", "", std::nullopt);
}
JsResult string_prototype_fixed(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "fixed", "tt", "", std::nullopt);
}
JsResult string_prototype_fontcolor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return create_html(interp, this_value, "fontcolor", "font", "color", first_argument(args));
}
// Shares the font tag with fontcolor; only the attribute differs.
JsResult string_prototype_fontsize(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return create_html(interp, this_value, "fontsize", "font", "size", first_argument(args));
}
JsResult string_prototype_italics(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "italics", "i", "", std::nullopt);
}
JsResult string_prototype_link(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return create_html(interp, this_value, "link", "a", "href", first_argument(args));
}
JsResult string_prototype_small(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "small", "small", "", std::nullopt);
}
JsResult string_prototype_strike(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "strike", "strike", "", std::nullopt);
}
JsResult string_prototype_sub(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "sub", "sub", "", std::nullopt);
}
JsResult string_prototype_sup(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_html(interp, this_value, "sup", "sup", "", std::nullopt);
}

}  // namespace js
