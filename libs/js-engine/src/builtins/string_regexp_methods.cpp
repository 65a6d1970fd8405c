// match, matchAll, search, split, replace and replaceAll: the RegExp
// protocol dispatch and the string paths.

#include "builtins/string_regexp_methods.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "builtins/regexp_objects.hpp"
#include "builtins/regexp_protocol.hpp"
#include "builtins/regexp_symbol_methods.hpp"
#include "builtins/string_prototype.hpp"
#include "builtins/string_search.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/protocol_method.hpp"
#include "interpreter/regexp_creation.hpp"

namespace js {

namespace {

std::unexpected<EngineError> called_on_nullish(std::string_view method) {
    return type_error("String.prototype." + std::string(method) + " called on null or undefined");
}

// The protocol dispatch: when `value` is an object or function offering
// the method, the method's result (called with `value` as this); none when
// the string method goes on by itself.
JsExpected<std::optional<JsValue>> dispatch(Interpreter& interp, const JsValue& value, WellKnownSymbol symbol,
                                            std::vector<JsValue> args) {
    if (!is_object_like(value)) return std::optional<JsValue>();
    std::optional<std::uint32_t> method = JS_TRY(get_protocol_method(interp, value, symbol));
    if (!method) return std::optional<JsValue>();
    return std::optional<JsValue>(JS_TRY(interp.call_function(*method, value, std::move(args))));
}

// matchAll and replaceAll refuse a RegExp whose "flags" lack g before they
// look for its method.
JsExpected<void> require_global(Interpreter& interp, const JsValue& regexp, std::string_view method) {
    if (!is_regexp_object(interp, regexp)) return {};
    JsValue flags = JS_TRY(interp.get_v(regexp, "flags"));
    JsString text = JS_TRY(interp.to_string(flags));
    if (!flags_contain_g(text.view()))
        return type_error("String.prototype." + std::string(method) + " called with a non-global RegExp");
    return {};
}

// match, matchAll and search without a protocol method build a RegExp from
// their argument (with `flags` when given) and call its method.
JsResult call_new_regexp(Interpreter& interp, const JsValue& regexp, std::optional<std::string_view> flags,
                         WellKnownSymbol symbol, std::string_view symbol_name, const JsString& text) {
    std::vector<JsValue> pattern_args{regexp};
    if (flags) pattern_args.push_back(JsValue::string(JsString(*flags)));
    const RegExpSource source = JS_TRY(regexp_pattern_and_flags(interp, pattern_args));
    const JsValue rx = JS_TRY(regexp_create(interp, source));
    std::optional<std::uint32_t> method = JS_TRY(get_protocol_method(interp, rx, symbol));
    if (!method) return type_error("RegExp has no " + std::string(symbol_name) + " method");
    return interp.call_function(*method, rx, {JsValue::string(text)});
}

// The common road of match and search.
JsResult match_or_search(Interpreter& interp, const JsValue& receiver, const JsValue& regexp, std::string_view method,
                         WellKnownSymbol symbol, std::string_view symbol_name) {
    if (receiver.is_nullish()) return called_on_nullish(method);
    std::optional<JsValue> handled = JS_TRY(dispatch(interp, regexp, symbol, {receiver}));
    if (handled) return std::move(*handled);
    const JsString text = JS_TRY(interp.to_string(receiver));
    return call_new_regexp(interp, regexp, std::nullopt, symbol, symbol_name, text);
}

}  // namespace

std::vector<JsValue> collect_char_strings(const JsString& text) {
    std::vector<JsValue> parts;
    parts.reserve(text.length());
    for (char32_t cp : text.code_points()) parts.push_back(JsValue::string(JsString::from_code_point(cp)));
    return parts;
}

bool flags_contain_g(std::string_view flags) { return flags.find('g') != std::string_view::npos; }

namespace {

// One pass over a template: `on_text` for each byte copied as it is,
// `on_match` for each "$&".
template <class Text, class Match>
void walk_template(std::string_view replacement_template, Text on_text, Match on_match) {
    for (std::size_t i = 0; i < replacement_template.size(); ++i) {
        const char c = replacement_template[i];
        if (c == '$' && i + 1 < replacement_template.size()) {
            const char next = replacement_template[i + 1];
            if (next == '$') {
                on_text('$');
                ++i;
                continue;
            }
            if (next == '&') {
                on_match();
                ++i;
                continue;
            }
        }
        on_text(c);
    }
}

// Where the replace value is a function, or its template names the text
// before or after the occurrence ("$`", "$'"), each occurrence has a
// replacement of its own; otherwise one expansion serves them all.
bool replacement_depends_on_position(const JsValue& replace_value, std::string_view replacement_template) {
    return replace_value.is_function() || replacement_template.find("$`") != std::string_view::npos ||
           replacement_template.find("$'") != std::string_view::npos;
}

// The replacement for the occurrence of `search` at code point `position` of
// `text`: ToString of the replacer's result, called with (search,
// position, text) and this undefined; or the template expanded with the
// text around the occurrence. The expansion is charged a step per "$" in
// the template, as the RegExp path charges it: a token may write nothing,
// so the output alone does not pay for the work.
JsExpected<std::string> replacement_at(Interpreter& interp, const JsValue& replace_value,
                                       const JsString& replacement_template, const JsString& search,
                                       const JsString& text, std::size_t position) {
    if (replace_value.is_function()) {
        std::vector<JsValue> call_args{JsValue::string(search), JsValue::number(static_cast<double>(position)),
                                       JsValue::string(text)};
        const JsValue replaced =
            JS_TRY(interp.call_function(replace_value.as_function(), JsValue::undefined(), std::move(call_args)));
        return JS_TRY(interp.to_string(replaced)).str();
    }
    const auto template_tokens = static_cast<std::uint64_t>(std::ranges::count(replacement_template.view(), '$'));
    if (template_tokens > 0) JS_TRY(charge_bulk_steps(interp, template_tokens));
    const std::vector<std::optional<JsString>> no_captures;
    const JsValue no_groups = JsValue::undefined();
    const SubstitutionMatch match{search, text, position, 0, no_captures, no_groups};
    std::string out;
    JS_TRY(get_substitution(interp, match, replacement_template.view(), out));
    return out;
}

JsExpected<void> append_within_limit(std::string& out, std::string_view piece) {
    if (piece.size() > JsString::k_max_byte_size || out.size() > JsString::k_max_byte_size - piece.size())
        return range_error(std::string(k_invalid_string_length));
    out.append(piece);
    return {};
}

// A replacement that does not depend on where it goes, expanded once. The
// template is read twice (measured, then expanded).
JsExpected<std::string> fixed_replacement(WorkMeter& meter, const JsString& replacement_template,
                                          const JsString& search) {
    JS_TRY(meter.add(2 * replacement_template.byte_size()));
    std::optional<std::string> expanded =
        substitute_replacement(replacement_template.view(), search.view(), JsString::k_max_byte_size);
    if (!expanded) return range_error(std::string(k_invalid_string_length));
    return std::move(*expanded);
}

// replaceAll of the empty string: it occurs before every code point and at
// the end, so the replacement goes in at each of those places. A fixed
// replacement's total is checked before anything is built; a replacer is
// called place by place, the result growing within the string limit.
JsResult replace_all_empty(Interpreter& interp, const JsString& text, const JsValue& replace_value,
                           const JsString& replacement_template, const JsString& search) {
    const std::string_view haystack = text.view();
    const std::size_t places = text.length() + 1;
    const auto is_boundary = [&](std::size_t at) {
        return at == haystack.size() || (static_cast<unsigned char>(haystack[at]) & 0xC0) != 0x80;
    };
    WorkMeter meter(interp, k_bytes_per_step);
    if (replacement_depends_on_position(replace_value, replacement_template.view())) {
        std::string out;
        std::size_t at = 0;
        for (std::size_t position = 0;; ++position) {
            const std::string piece =
                JS_TRY(replacement_at(interp, replace_value, replacement_template, search, text, position));
            JS_TRY(meter.add(piece.size()));
            JS_TRY(append_within_limit(out, piece));
            if (at == haystack.size()) break;
            std::size_t end = at + 1;
            while (!is_boundary(end)) ++end;
            JS_TRY(meter.add(end - at));
            JS_TRY(append_within_limit(out, haystack.substr(at, end - at)));
            at = end;
        }
        return JsValue::string(JsString(out));
    }
    const std::string replacement = JS_TRY(fixed_replacement(meter, replacement_template, search));
    if (!replacement.empty() && places > (JsString::k_max_byte_size - haystack.size()) / replacement.size())
        return range_error(std::string(k_invalid_string_length));
    const std::size_t size = haystack.size() + places * replacement.size();
    JS_TRY(charge_new_text(interp, size, k_built_bytes_per_step));
    std::string out;
    out.reserve(size);
    for (std::size_t at = 0; at < haystack.size(); ++at) {
        if (is_boundary(at)) out.append(replacement);
        out.push_back(haystack[at]);
    }
    out.append(replacement);
    return JsValue::string(JsString(out));
}

}  // namespace

std::optional<std::string> substitute_replacement(std::string_view replacement_template, std::string_view matched,
                                                  std::size_t max_bytes) {
    // The size is counted first, so an expansion past the bound is refused
    // without building any of it.
    std::size_t copied = 0;
    std::size_t matches = 0;
    walk_template(replacement_template, [&](char) { ++copied; }, [&] { ++matches; });
    if (copied > max_bytes || (!matched.empty() && matches > (max_bytes - copied) / matched.size()))
        return std::nullopt;
    std::string out;
    out.reserve(copied + matches * matched.size());
    walk_template(replacement_template, [&](char c) { out.push_back(c); }, [&] { out.append(matched); });
    return out;
}

JsResult string_prototype_match(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return match_or_search(interp, this_value, argument(args, 0), "match", WellKnownSymbol::Match, "Symbol.match");
}

JsResult string_prototype_search(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return match_or_search(interp, this_value, argument(args, 0), "search", WellKnownSymbol::Search,
                           "Symbol.search");
}

JsResult string_prototype_match_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (this_value.is_nullish()) return called_on_nullish("matchAll");
    const JsValue regexp = argument(args, 0);
    if (is_object_like(regexp)) {
        JS_TRY(require_global(interp, regexp, "matchAll"));
        std::optional<JsValue> handled = JS_TRY(dispatch(interp, regexp, WellKnownSymbol::MatchAll, {this_value}));
        if (handled) return std::move(*handled);
    }
    const JsString text = JS_TRY(interp.to_string(this_value));
    return call_new_regexp(interp, regexp, "g", WellKnownSymbol::MatchAll, "Symbol.matchAll", text);
}

JsResult string_prototype_split(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (this_value.is_nullish()) return called_on_nullish("split");
    const JsValue separator = argument(args, 0);
    const JsValue limit = argument(args, 1);
    std::optional<JsValue> handled = JS_TRY(dispatch(interp, separator, WellKnownSymbol::Split, {this_value, limit}));
    if (handled) return std::move(*handled);

    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "split"));
    const std::uint32_t lim = JS_TRY(to_split_limit(interp, limit));
    std::vector<std::optional<JsValue>> parts;
    auto make_array = [&]() -> JsResult {
        return JsValue::object(
            interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(std::move(parts))));
    };
    if (separator.is_undefined()) {
        if (lim > 0) parts.emplace_back(JsValue::string(text));
        return make_array();
    }
    JsString pattern = JS_TRY(interp.to_string(separator));
    // At most `lim` parts are kept, and no array may hold more than the
    // element limit: the count is known before any part is made, so an
    // oversized split fails without building millions of strings first.
    const std::size_t wanted = lim;
    auto refuse_if_too_many = [&](std::size_t count) -> JsExpected<void> {
        if (std::min(count, wanted) > k_max_elements) return range_error("Invalid array length");
        return {};
    };
    // Each part is a new string kept in the new array for the rest of the
    // run, priced like the script that would make it (`a.push(s[i])`, a
    // few interpreted steps), and its bytes are built text.
    constexpr std::uint64_t k_part_steps = 4;
    if (pattern.empty()) {
        JS_TRY(refuse_if_too_many(text.length()));
        JS_TRY(interp.charge_steps(k_part_steps * std::min(text.length(), wanted)));
        std::vector<JsValue> chars = collect_char_strings(text.substring(0, std::min(text.length(), wanted)));
        parts.assign(std::make_move_iterator(chars.begin()), std::make_move_iterator(chars.end()));
        return make_array();
    }
    const std::string_view haystack = text.view();
    const std::string_view needle = pattern.view();
    // The parts become the array's slots as they are, held as long as the
    // array: with a one-byte separator they are counted first (a scan of
    // the bytes, cheap beside making the parts) so that the array has no
    // room grown past its last part. Longer separators are not counted:
    // finding them takes the metered search.
    if (needle.size() == 1) {
        const auto separators = std::count(haystack.begin(), haystack.end(), needle[0]);
        const std::size_t count = std::min(static_cast<std::size_t>(separators) + 1, wanted);
        if (count <= k_max_elements) parts.reserve(count);
    }
    TextSearcher searcher(haystack, needle);
    WorkMeter meter(interp, k_bytes_per_step);
    std::size_t start = 0;
    while (parts.size() < wanted) {
        const std::size_t found = JS_TRY(searcher.find(start, meter));
        const std::size_t end = found == k_not_found ? haystack.size() : found;
        JS_TRY(refuse_if_too_many(parts.size() + 1));
        JS_TRY(interp.charge_steps(k_part_steps));
        JS_TRY(meter.add(4 * (end - start)));
        parts.emplace_back(JsValue::string(JsString(haystack.substr(start, end - start))));
        if (found == k_not_found) break;
        start = found + needle.size();
    }
    return make_array();
}

JsResult string_prototype_replace(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (this_value.is_nullish()) return called_on_nullish("replace");
    const JsValue search_value = argument(args, 0);
    const JsValue replace_value = argument(args, 1);
    std::optional<JsValue> handled =
        JS_TRY(dispatch(interp, search_value, WellKnownSymbol::Replace, {this_value, replace_value}));
    if (handled) return std::move(*handled);

    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "replace"));
    JsString search = JS_TRY(interp.to_string(search_value));
    JsString replacement_template;
    if (!replace_value.is_function()) replacement_template = JS_TRY(interp.to_string(replace_value));
    WorkMeter meter(interp, k_bytes_per_step);
    const std::size_t found = JS_TRY(find_text(text.view(), search.view(), 0, meter));
    if (found == k_not_found) return JsValue::string(std::move(text));
    std::optional<std::string> expanded;
    if (replacement_depends_on_position(replace_value, replacement_template.view())) {
        JS_TRY(meter.add(found));
        const std::size_t position = count_code_points(text.view().substr(0, found));
        expanded = JS_TRY(replacement_at(interp, replace_value, replacement_template, search, text, position));
    } else {
        expanded = JS_TRY(fixed_replacement(meter, replacement_template, search));
    }
    const std::string& replacement = *expanded;
    const std::size_t kept = text.byte_size() - search.byte_size();
    if (replacement.size() > JsString::k_max_byte_size - kept) return range_error(std::string(k_invalid_string_length));
    JS_TRY(charge_new_text(interp, kept + replacement.size(), k_built_bytes_per_step));
    std::string out;
    out.reserve(kept + replacement.size());
    out.append(text.view().substr(0, found));
    out.append(replacement);
    out.append(text.view().substr(found + search.byte_size()));
    return JsValue::string(JsString(out));
}

JsResult string_prototype_replace_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (this_value.is_nullish()) return called_on_nullish("replaceAll");
    const JsValue search_value = argument(args, 0);
    const JsValue replace_value = argument(args, 1);
    if (is_object_like(search_value)) {
        JS_TRY(require_global(interp, search_value, "replaceAll"));
        std::optional<JsValue> handled =
            JS_TRY(dispatch(interp, search_value, WellKnownSymbol::Replace, {this_value, replace_value}));
        if (handled) return std::move(*handled);
    }

    JsString text = JS_TRY(coerce_this_to_string(interp, this_value, "replaceAll"));
    JsString search = JS_TRY(interp.to_string(search_value));
    JsString replacement_template;
    if (!replace_value.is_function()) replacement_template = JS_TRY(interp.to_string(replace_value));
    if (search.empty()) return replace_all_empty(interp, text, replace_value, replacement_template, search);
    const std::string_view haystack = text.view();
    const std::string_view needle = search.view();
    WorkMeter meter(interp, k_bytes_per_step);
    if (replacement_depends_on_position(replace_value, replacement_template.view())) {
        // Occurrence by occurrence, the result growing as it goes; the
        // code-point position is counted on from the previous occurrence.
        std::string out;
        TextSearcher searcher(haystack, needle);
        std::size_t start = 0;
        std::size_t position = 0;
        for (std::size_t at = JS_TRY(searcher.find(0, meter)); at != k_not_found;
             at = JS_TRY(searcher.find(start, meter))) {
            // Counted, then copied: the piece before the occurrence is read twice.
            JS_TRY(meter.add(2 * (at - start)));
            position += count_code_points(haystack.substr(start, at - start));
            JS_TRY(append_within_limit(out, haystack.substr(start, at - start)));
            const std::string piece =
                JS_TRY(replacement_at(interp, replace_value, replacement_template, search, text, position));
            JS_TRY(meter.add(piece.size()));
            JS_TRY(append_within_limit(out, piece));
            start = at + needle.size();
            position += search.length();
        }
        JS_TRY(meter.add(haystack.size() - start));
        JS_TRY(append_within_limit(out, haystack.substr(start)));
        return JsValue::string(JsString(out));
    }
    const std::string replacement = JS_TRY(fixed_replacement(meter, replacement_template, search));

    if (needle.size() == 1 && replacement.size() == 1) {
        JS_TRY(charge_new_text(interp, haystack.size(), k_built_bytes_per_step));
        std::string out(haystack);
        std::replace(out.begin(), out.end(), needle[0], replacement[0]);
        return JsValue::string(JsString(out));
    }
    // The result's size is known from the number of occurrences; it is
    // checked before the result is built, so a replacement that would grow
    // the text past the string limit fails without allocating it.
    // Each occurrence costs a step of its own on top of the bytes searched:
    // a search resumed and a piece appended, twice.
    std::size_t occurrences = 0;
    {
        TextSearcher counter(haystack, needle);
        for (std::size_t at = JS_TRY(counter.find(0, meter)); at != k_not_found;
             at = JS_TRY(counter.find(at + needle.size(), meter))) {
            JS_TRY(interp.charge_steps(1));
            ++occurrences;
        }
    }
    if (occurrences == 0) return JsValue::string(std::move(text));
    const std::size_t kept = haystack.size() - occurrences * needle.size();
    if (!replacement.empty() && occurrences > (JsString::k_max_byte_size - kept) / replacement.size())
        return range_error(std::string(k_invalid_string_length));
    // The second pass searches the same bytes again and builds the result.
    JS_TRY(meter.add(haystack.size()));
    JS_TRY(charge_new_text(interp, kept + occurrences * replacement.size(), k_built_bytes_per_step));
    std::string out;
    out.reserve(kept + occurrences * replacement.size());
    TextSearcher searcher(haystack, needle);
    std::size_t start = 0;
    for (std::size_t at = searcher.find(0); at != k_not_found; at = searcher.find(start)) {
        out.append(haystack.substr(start, at - start));
        out.append(replacement);
        start = at + needle.size();
    }
    out.append(haystack.substr(start));
    return JsValue::string(JsString(out));
}

}  // namespace js
