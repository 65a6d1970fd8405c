// String searching and comparison by code point.

#include "builtins/string_searching.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "builtins/regexp_protocol.hpp"
#include "builtins/string_prototype.hpp"
#include "builtins/string_search.hpp"
#include "interpreter/operators.hpp"

namespace js {

namespace {

// The refusal of includes, startsWith and endsWith: a RegExp-like first
// argument is an error, not a text to look for.
JsExpected<void> refuse_regexp(Interpreter& interp, const JsValue& value, std::string_view method) {
    // A failure inside is_regexp itself is passed on before the TypeError can be made.
    if (JS_TRY(is_regexp(interp, value)))
        return type_error("String.prototype." + std::string(method) + " argument must not be a RegExp");
    return {};
}

// The code-point position of a match at byte `found`, counted from a known
// position (`known`, at byte `known_offset`) on the near side of it, so the
// count covers only the text the search went over: a loop of indexOf calls
// that walks a long string stays linear.
double position_after(const JsString& text, std::size_t known, std::size_t known_offset, std::size_t found) {
    // In ASCII text byte offsets and code-point positions are the same number, so nothing has to
    // be counted.
    if (text.is_ascii()) return static_cast<double>(found);
    // For "éaéb".indexOf("b", 1) the start is code point 1 at byte 2 and the match is at byte 5;
    // bytes 2 to 4 hold two code points, so the answer is 1 + 2 = 3.
    return static_cast<double>(known + count_code_points(text.view().substr(known_offset, found - known_offset)));
}
// The mirror of position_after for searches from the end: needs found <= known_offset, or the
// unsigned difference would wrap. For "éaéa".lastIndexOf("a", 2) the known place is code point 2
// at byte 3 and the match is at byte 2; one code point lies between, which gives 1.
double position_before(const JsString& text, std::size_t known, std::size_t known_offset, std::size_t found) {
    if (text.is_ascii()) return static_cast<double>(found);
    return static_cast<double>(known - count_code_points(text.view().substr(found, known_offset - found)));
}

}  // namespace

JsResult string_prototype_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "indexOf"));
    JsString search = JS_TRY(interp.to_string(argument(args, 0)));
    const double position = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    const std::size_t start = clamp_position(position, text.length());
    // An empty text matches where the search starts, and that is already a code-point position.
    if (search.empty()) return JsValue::number(static_cast<double>(start));
    // The search works in bytes; start and start_offset name the same place in both units, and
    // position_after needs the pair.
    const std::size_t start_offset = text.byte_offset(start);
    WorkMeter meter(interp, k_bytes_per_step);
    const std::size_t found = JS_TRY(find_text(text.view(), search.view(), start_offset, meter));
    if (found == k_not_found) return JsValue::number(-1);
    return JsValue::number(position_after(text, start, start_offset, found));
}

JsResult string_prototype_last_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "lastIndexOf"));
    JsString search = JS_TRY(interp.to_string(argument(args, 0)));
    // ToNumber, not ToIntegerOrInfinity: NaN stands for "from the end".
    const double number = JS_TRY(interp.to_number(argument(args, 1)));
    const std::size_t length = text.length();
    // A position that converts to NaN starts at the end, so the test must come before the
    // truncation and clamping.
    const std::size_t start = std::isnan(number) ? length : clamp_position(std::trunc(number), length);
    const std::size_t m = search.length();
    if (m == 0) return JsValue::number(static_cast<double>(start));
    // Must come before the subtraction below, which is unsigned and would wrap.
    if (m > length) return JsValue::number(-1);
    // The last start that leaves room for m code points: for "abcabc" and "abc" with no position,
    // min(6, 6 - 3) = 3.
    const std::size_t last = std::min(start, length - m);
    const std::size_t last_offset = text.byte_offset(last);
    WorkMeter meter(interp, k_bytes_per_step);
    const std::size_t found = JS_TRY(find_last_text(text.view(), search.view(), last_offset, meter));
    if (found == k_not_found) return JsValue::number(-1);
    // find_last_text may lower the start further to fit the search text's bytes, but never raises
    // it, so found <= last_offset holds.
    return JsValue::number(position_before(text, last, last_offset, found));
}

JsResult string_prototype_includes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "includes"));
    // Comes before the conversion to a string, so a RegExp is refused before its text form is
    // made.
    JS_TRY(refuse_regexp(interp, argument(args, 0), "includes"));
    JsString search = JS_TRY(interp.to_string(argument(args, 0)));
    const double position = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    const std::size_t start = clamp_position(position, text.length());
    WorkMeter meter(interp, k_bytes_per_step);
    // Only presence matters, so the byte offset is not turned back into a position. An empty
    // search text is found at any start.
    return JsValue::boolean(JS_TRY(find_text(text.view(), search.view(), text.byte_offset(start), meter)) !=
                            k_not_found);
}

JsResult string_prototype_starts_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "startsWith"));
    JS_TRY(refuse_regexp(interp, argument(args, 0), "startsWith"));
    JsString search = JS_TRY(interp.to_string(argument(args, 0)));
    const double position = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    const std::size_t start = clamp_position(position, text.length());
    // Paid before comparing; the comparison reads at most the search text's size, however long the
    // text is.
    JS_TRY(interp.charge_work(search.byte_size(), k_bytes_per_step));
    // A tail shorter than the search text gives false, and an empty search text gives true even at
    // the very end.
    return JsValue::boolean(text.view().substr(text.byte_offset(start)).starts_with(search.view()));
}

JsResult string_prototype_ends_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "endsWith"));
    JS_TRY(refuse_regexp(interp, argument(args, 0), "endsWith"));
    JsString search = JS_TRY(interp.to_string(argument(args, 0)));
    std::size_t end = text.length();
    // An undefined end must keep the full length; converted to a number it would become 0 and cut
    // off the whole text. With an end of 2, "abc" is cut to "ab", which ends with "b".
    if (args.size() > 1 && !args[1].is_undefined())
        end = clamp_position(JS_TRY(to_integer_or_infinity(interp, args[1])), text.length());
    JS_TRY(interp.charge_work(search.byte_size(), k_bytes_per_step));
    return JsValue::boolean(text.view().substr(0, text.byte_offset(end)).ends_with(search.view()));
}

JsResult string_prototype_locale_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "localeCompare"));
    JsString that = JS_TRY(interp.to_string(argument(args, 0)));
    // UTF-8 byte order is code-point order.
    WorkMeter meter(interp, k_bytes_per_step);
    const int order = JS_TRY(compare_text(text.view(), that.view(), meter));
    // Only the sign of the comparison reaches the script. "Z" (0x5A) sorts before "a" (0x61), so
    // comparing them gives -1.
    return JsValue::number(order < 0 ? -1 : order > 0 ? 1 : 0);
}

}  // namespace js
