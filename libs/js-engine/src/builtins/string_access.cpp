// String access and slicing by code point.

#include "builtins/string_access.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "builtins/string_prototype.hpp"

namespace js {

namespace {

// The character at `position`, or none when the position is outside the
// string (negative, too large or infinite).
std::optional<char32_t> char_at_position(const JsString& text, double position) {
    // The range test runs on doubles, before any cast, so an infinite or huge position never
    // reaches the integer conversion. On an empty text every position fails it.
    if (position < 0 || position >= static_cast<double>(text.length())) return std::nullopt;
    return text.at(static_cast<std::size_t>(position));
}

// A relative start or end (slice, substr): negative counts from the end.
std::size_t relative_position(double position, std::size_t length) {
    // With length 5, -2 becomes 3, while -9 becomes -4, still below zero, which is why the sum
    // goes through clamp_position as well.
    if (position < 0) return clamp_position(static_cast<double>(length) + position, length);
    return clamp_position(position, length);
}

// The optional second argument of slice, substring and substr: converted
// only when given and not undefined.
JsExpected<std::optional<double>> optional_integer(Interpreter& interp, std::span<const JsValue> args,
                                                   std::size_t index) {
    // An explicit undefined counts as absent, but null does not and is converted like any other
    // value. The empty result lets each caller choose its own default end.
    if (index >= args.size() || args[index].is_undefined()) return std::optional<double>();
    return std::optional<double>(JS_TRY(to_integer_or_infinity(interp, args[index])));
}

// The code points [from, to) of `text` (from <= to <= length) as a string of
// their own: the whole text is shared, any part is copied, and the copy is
// paid for before it is made.
JsResult copy_between(Interpreter& interp, const JsString& text, std::size_t from, std::size_t to) {
    // Positions count code points but the charge is in bytes, hence the two byte_offset calls:
    // taking only the middle character of "aéb" costs 2 bytes. A failed charge returns here,
    // before substring runs.
    if (from > 0 || to < text.length())
        JS_TRY(charge_new_text(interp, text.byte_offset(to) - text.byte_offset(from), k_bytes_per_step,
                               TextBlocks::Copied));
    return JsValue::string(text.substring(from, to));
}

}  // namespace

JsResult string_prototype_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // The receiver is converted before the argument, so if both would fail, the receiver's error
    // is the one reported.
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "at"));
    const double relative = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    const double length = static_cast<double>(text.length());
    // For a text of length 3, -1 reads index 2. An index of -5 gives -2, which is not clamped to
    // the first character but rejected by char_at_position.
    const double k = relative >= 0 ? relative : length + relative;
    std::optional<char32_t> found = char_at_position(text, k);
    if (!found) return JsValue::undefined();
    return JsValue::string(JsString::from_code_point(*found));
}

JsResult string_prototype_char_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "charAt"));
    const double position = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    std::optional<char32_t> found = char_at_position(text, position);
    // A miss gives the empty string here, where at gives undefined, so the result is a string
    // either way.
    if (!found) return JsValue::string(JsString());
    return JsValue::string(JsString::from_code_point(*found));
}

JsResult string_prototype_char_code_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "charCodeAt"));
    const double position = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    std::optional<char32_t> found = char_at_position(text, position);
    // Only this result for a miss sets the method apart from codePointAt, which answers undefined.
    if (!found) return JsValue::number(std::numeric_limits<double>::quiet_NaN());
    // The number is the whole code point, so it can exceed 0xFFFF: U+1F600 gives 128512.
    return JsValue::number(static_cast<double>(*found));
}

JsResult string_prototype_code_point_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "codePointAt"));
    const double position = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    std::optional<char32_t> found = char_at_position(text, position);
    if (!found) return JsValue::undefined();
    return JsValue::number(static_cast<double>(*found));
}

JsResult string_prototype_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "slice"));
    const std::size_t length = text.length();
    const std::size_t from = relative_position(JS_TRY(to_integer_or_infinity(interp, argument(args, 0))), length);
    std::optional<double> end = JS_TRY(optional_integer(interp, args, 1));
    // Both ends may count from the end: on "hello", slice(-3, -1) gives from 2 and to 4, so "ll".
    const std::size_t to = end ? relative_position(*end, length) : length;
    // Crossed ends give an empty string and are not swapped as in substring. The test also upholds
    // the from <= to that copy_between needs for its unsigned subtraction.
    if (from >= to) return JsValue::string(JsString());
    return copy_between(interp, text, from, to);
}

JsResult string_prototype_substring(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "substring"));
    const std::size_t length = text.length();
    // Clamped directly, without relative_position, so a negative argument does not count from the
    // end as it does in slice.
    const std::size_t a = clamp_position(JS_TRY(to_integer_or_infinity(interp, argument(args, 0))), length);
    std::optional<double> end = JS_TRY(optional_integer(interp, args, 1));
    const std::size_t b = end ? clamp_position(*end, length) : length;
    // Ordering the ends makes substring(4, 1) on "hello" the same as substring(1, 4), "ell". Equal
    // ends need no early return, as they simply copy zero bytes.
    return copy_between(interp, text, std::min(a, b), std::max(a, b));
}

JsResult string_prototype_substr(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "substr"));
    const std::size_t length = text.length();
    const std::size_t start = relative_position(JS_TRY(to_integer_or_infinity(interp, argument(args, 0))), length);
    std::optional<double> count = JS_TRY(optional_integer(interp, args, 1));
    // The start is already limited to the length, so this unsigned subtraction cannot wrap; a
    // start at the very end leaves 0.
    const std::size_t available = length - start;
    // The second argument is a count, not an end. Limiting it to what is left keeps start + taken
    // within the text: on "hello", substr(-3, 2) has start 2, available 3 and taken 2, giving
    // "ll".
    const std::size_t taken = count ? clamp_position(*count, available) : available;
    if (taken == 0) return JsValue::string(JsString());
    return copy_between(interp, text, start, start + taken);
}

}  // namespace js
