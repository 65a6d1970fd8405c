// RegExp.prototype[Symbol.match], [Symbol.matchAll], [Symbol.replace],
// [Symbol.search], [Symbol.split], the RegExp String Iterator and
// GetSubstitution.

#include "builtins/regexp_symbol_methods.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "builtins/object_support.hpp"
#include "builtins/regexp_exec.hpp"
#include "builtins/regexp_protocol.hpp"
#include "builtins/string_prototype.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/integrity.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/integer_conversions.hpp"
#include "interpreter/regexp_creation.hpp"

namespace js {

namespace {

// A template refers to captures by one or two digits, so a template
// replacement needs captures 1 to 99 at most; the conversions of the
// others still happen, in order, but their texts are not kept.
constexpr std::uint64_t k_template_captures = 99;


// Lets a list collected in a native vector fail with the object store's invalid array length
// error. Callers compare the size with k_max_elements before they add, so the list does not
// outgrow the limit.
std::unexpected<EngineError> too_many_elements() {
    return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayLength));
}

// The letter is looked for in the text of the "flags" property and not in the compiled flags, so a
// script that overrides "flags" decides whether match, matchAll and replace run globally.
bool has_letter(const JsString& flags, char letter) { return flags.view().find(letter) != std::string_view::npos; }

// Both the read and the conversion may run script and throw. A missing property gives the text
// "undefined", as ToString does.
JsExpected<JsString> get_string(Interpreter& interp, const JsValue& object, std::string_view key) {
    return interp.to_string(JS_TRY(interp.get_v(object, key)));
}

// A count held in a double, as an unsigned integer that saturates.
std::uint64_t count_of(double number) {
    // Written as a negation so that NaN also ends up here.
    if (!(number > 0)) return 0;
    // As a double the literal is 2^64, the first value the cast below could not represent, so this
    // and anything larger, infinity included, saturates.
    if (number >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(number);
}

// The index after an empty match of a global search: lastIndex + 1, read
// and converted but not clamped (NaN gives 1, -5 gives -4, +Infinity stays).
JsExpected<double> index_after_empty_match(Interpreter& interp, const JsValue& rx) {
    const double this_index = JS_TRY(interp.to_number(JS_TRY(interp.get_v(rx, "lastIndex"))));
    return std::isnan(this_index) ? 1.0 : std::trunc(this_index) + 1;
}

JsExpected<void> advance_after_empty_match(Interpreter& interp, const JsValue& rx) {
    const double next = JS_TRY(index_after_empty_match(interp, rx));
    return interp.set_property(rx, "lastIndex", JsValue::number(next));
}

// The default constructor of the species lookups of matchAll and split.
JsExpected<std::uint32_t> regexp_constructor_slot(const Interpreter& interp) {
    if (!interp.intrinsics.regexp_constructor)
        return Interpreter::internal_error("RegExp constructor installed at bootstrap");
    return *interp.intrinsics.regexp_constructor;
}

// Holds the output to the string limit while it grows. The piece is measured first so that the
// subtraction cannot wrap, and when the limit would be passed `out` is left unchanged.
JsExpected<void> append_checked(std::string& out, std::string_view piece) {
    if (piece.size() > JsString::k_max_byte_size || out.size() > JsString::k_max_byte_size - piece.size())
        return range_error(std::string(k_invalid_string_length));
    out.append(piece);
    return {};
}

// The bytes of `text` between two code-point positions (from ≤ to ≤ length).
std::string_view text_between(const JsString& text, std::size_t from, std::size_t to) {
    const std::size_t start = text.byte_offset(from);
    return text.view().substr(start, text.byte_offset(to) - start);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Plain stretches are copied whole. `copied_from` marks the first template byte not yet written; a
// recognised reference flushes up to its "$", appends its value and moves the mark past itself,
// while an unrecognised "$" just stays in the running stretch. With "x" as capture 1, "[$1]"
// flushes "[" at i = 1, appends "x", sets both positions to 3, and the last flush adds "]".
JsExpected<void> get_substitution(Interpreter& interp, const SubstitutionMatch& match,
                                  std::string_view replacement_template, std::string& out) {
    const std::size_t length = match.text.length();
    // A user exec may report a match that does not fit the text, so both ends are clamped. With
    // length 4, position 3 and a matched text of 5 code points, the tail is 4 and "$'" gives
    // nothing.
    const std::size_t position = std::min(match.position, length);
    const std::size_t tail = std::min(position + match.matched.length(), length);
    const std::string_view tpl = replacement_template;
    // The first '>' at or after where the last search began; a template of
    // many "$<" without one is then scanned once, not once per "$<".
    std::size_t closing = 0;
    bool closing_known = false;
    std::size_t copied_from = 0;
    std::size_t i = 0;
    auto flush = [&](std::size_t end) { return append_checked(out, tpl.substr(copied_from, end - copied_from)); };
    auto capture = [&](std::uint64_t n) -> std::string_view {
        // A capture that took no part in the match, or that is not in the list, is replaced by
        // nothing.
        if (n == 0 || n > match.captures.size() || !match.captures[n - 1]) return {};
        return match.captures[n - 1]->view();
    };
    while (i < tpl.size()) {
        // A "$" at the very end of the template has nothing to refer to and stays text.
        if (tpl[i] != '$' || i + 1 == tpl.size()) {
            ++i;
            continue;
        }
        const char next = tpl[i + 1];
        std::string_view piece;
        std::size_t consumed = 2;
        if (next == '$') {
            piece = "$";
        } else if (next == '&') {
            piece = match.matched.view();
        } else if (next == '`') {
            piece = text_between(match.text, 0, position);
        } else if (next == '\'') {
            piece = text_between(match.text, tail, length);
        } else if (is_digit(next)) {
            const std::uint64_t one = static_cast<std::uint64_t>(next - '0');
            const bool two_digits = i + 2 < tpl.size() && is_digit(tpl[i + 2]);
            const std::uint64_t both = two_digits ? one * 10 + static_cast<std::uint64_t>(tpl[i + 2] - '0') : 0;
            // Two digits win when such a capture exists. With 12 captures "$12" is the twelfth;
            // with 3 it is the first followed by the text "2". "$05" is capture 5, and "$00" falls
            // through both tests and stays text.
            if (two_digits && both >= 1 && both <= match.capture_count) {
                piece = capture(both);
                consumed = 3;
            } else if (one >= 1 && one <= match.capture_count) {
                piece = capture(one);
            } else {
                ++i;  // "$0", or a digit past the captures: the "$" is text
                continue;
            }
        } else if (next == '<' && !match.named_captures.is_undefined()) {
            // The remembered ">" is searched again only once the scan has passed it. A failed
            // search is kept for good, since a later start could not find one either.
            if (!closing_known || (closing != std::string_view::npos && closing < i + 2)) {
                closing = tpl.find('>', i + 2);
                closing_known = true;
            }
            // Without a closing ">" the "$<" is ordinary text.
            if (closing == std::string_view::npos) {
                ++i;
                continue;
            }
            // The length of a named reference varies, so this branch flushes and advances by
            // itself and skips the common ending of the loop.
            JS_TRY(flush(i));
            const std::string_view name = tpl.substr(i + 2, closing - (i + 2));
            const JsValue value = JS_TRY(interp.get_v(match.named_captures, name));
            // A name that reads as undefined writes nothing, yet the whole "$<name>" is consumed.
            if (!value.is_undefined()) JS_TRY(append_checked(out, JS_TRY(interp.to_string(value)).view()));
            i = closing + 1;
            copied_from = i;
            continue;
        } else {
            ++i;
            continue;
        }
        JS_TRY(flush(i));
        JS_TRY(append_checked(out, piece));
        i += consumed;
        copied_from = i;
    }
    // Writes what follows the last reference; a template without any reference is copied here in
    // one piece.
    return flush(tpl.size());
}

// The iterator object carries just an index; text, matcher and progress are in the record table.
// Nothing is searched until "next" is called.
ObjId create_regexp_string_iterator(Interpreter& interp, ObjId matcher, JsString text, bool global) {
    const std::uint32_t index =
        interp.regexp.string_iterators.add(RegExpStringIteratorRecord{std::move(text), matcher, global, false});
    const ObjId iterator = interp.objects.alloc_object(interp.intrinsics.regexp_string_iterator_prototype);
    interp.objects.set_kind(iterator, ObjectKind{ObjectKind::RegExpStringIterator{index}});
    return iterator;
}

// Without "g" the answer is the single result of regexp_exec. With "g" the matcher runs until it
// answers null, and of each result just the text of element "0" is kept, so captures are not
// reported.
JsResult regexp_prototype_match(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("RegExp.prototype[Symbol.match] called on a non-object");
    const JsValue rx = this_value;
    const JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    const JsString flags = JS_TRY(get_string(interp, rx, "flags"));
    if (!has_letter(flags, 'g')) return regexp_exec(interp, rx, text);
    JS_TRY(interp.set_property(rx, "lastIndex", JsValue::number(0)));
    std::vector<JsValue> matches;
    while (true) {
        const JsValue result = JS_TRY(regexp_exec(interp, rx, text));
        if (result.is_null()) break;
        JsString matched = JS_TRY(get_string(interp, result, "0"));
        if (matches.size() >= k_max_elements) return too_many_elements();
        // Recorded before the text is moved into the list, since `matched` must not be asked
        // afterwards.
        const bool empty = matched.empty();
        matches.push_back(JsValue::string(std::move(matched)));
        if (empty) JS_TRY(advance_after_empty_match(interp, rx));
    }
    // A global match that finds nothing answers null and not an empty array.
    if (matches.empty()) return JsValue::null();
    return make_array(interp, std::move(matches));
}

// Builds a second matcher through the species constructor, so the iteration moves the lastIndex of
// that one and leaves the receiver's alone. The matches themselves are found later, one per call
// of "next".
JsResult regexp_prototype_match_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("RegExp.prototype[Symbol.matchAll] called on a non-object");
    const JsValue rx = this_value;
    JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    const std::uint32_t species =
        JS_TRY(species_constructor(interp, rx, JS_TRY(regexp_constructor_slot(interp))));
    const JsString flags = JS_TRY(get_string(interp, rx, "flags"));
    const JsValue matcher = JS_TRY(construct(interp, species, {rx, JsValue::string(flags)}, species));
    // A function is refused too, because the iterator record keeps the matcher as an object id.
    if (!matcher.is_object()) return type_error("RegExp species constructor did not return an ordinary object");
    // The new matcher takes over the receiver's position: a global RegExp with lastIndex 3 is
    // iterated from 3 on.
    const double last_index = to_length(JS_TRY(interp.to_number(JS_TRY(interp.get_v(rx, "lastIndex")))));
    JS_TRY(interp.set_property(matcher, "lastIndex", JsValue::number(last_index)));
    // Whether the iteration is global is settled by the flags text read above; a later change of
    // the matcher's "flags" does not alter it.
    return JsValue::object(
        create_regexp_string_iterator(interp, matcher.as_object(), std::move(text), has_letter(flags, 'g')));
}

// Each call runs one exec and answers one result. The record's `done` is set through the table and
// not on the local copy, because only the table lasts to the next call.
JsResult regexp_string_iterator_next(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const auto* kind = this_value.is_object()
                           ? interp.objects.kind_if<ObjectKind::RegExpStringIterator>(this_value.as_object())
                           : nullptr;
    if (kind == nullptr || kind->index >= interp.regexp.string_iterators.size())
        return type_error("RegExp String Iterator next called on an incompatible receiver");
    const std::uint32_t index = kind->index;
    // A copy: the exec below runs script code, which may make iterators.
    const RegExpStringIteratorRecord record = interp.regexp.string_iterators[index];
    // Once finished, the iterator answers done without running the matcher again.
    if (record.done) return create_iter_result_object(interp, JsValue::undefined(), true);
    const JsValue matcher = JsValue::object(record.regexp);
    const JsValue match = JS_TRY(regexp_exec(interp, matcher, record.text));
    if (match.is_null()) {
        interp.regexp.string_iterators[index].done = true;
        return create_iter_result_object(interp, JsValue::undefined(), true);
    }
    if (!record.global) {
        // A non-global iteration has just one result: this call still hands it out with done
        // false, and the next call ends the iteration.
        interp.regexp.string_iterators[index].done = true;
        return create_iter_result_object(interp, match, false);
    }
    const JsString matched = JS_TRY(get_string(interp, match, "0"));
    if (matched.empty()) {
        // Defined, not assigned: no setter runs, and a read-only lastIndex
        // is replaced by a writable one, so the iteration always moves on.
        const double next = JS_TRY(index_after_empty_match(interp, matcher));
        StoreResult<void> defined = interp.objects.define_property(
            record.regexp, "lastIndex", Property::data(JsValue::number(next), true, false, false));
        if (!defined) return std::unexpected(object_error_completion(defined.error()));
    }
    return create_iter_result_object(interp, match, false);
}

// Works in two phases: first all results are collected, then the replacements are built from them.
// A replacer function therefore runs after the last search and cannot change which matches are
// found.
JsResult regexp_prototype_replace(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("RegExp.prototype[Symbol.replace] called on a non-object");
    const JsValue rx = this_value;
    const JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    const std::size_t length = text.length();
    const JsValue replace_value = argument(args, 1);
    const bool functional = replace_value.is_function();
    JsString replacement_template;
    // Converted once, before "flags" is read, and then used for all matches.
    if (!functional) replacement_template = JS_TRY(interp.to_string(replace_value));
    const JsString flags = JS_TRY(get_string(interp, rx, "flags"));
    const bool global = has_letter(flags, 'g');
    if (global) JS_TRY(interp.set_property(rx, "lastIndex", JsValue::number(0)));

    // Every result is an object (regexp_exec answers nothing else), so ids
    // are enough to keep them.
    std::vector<ObjId> results;
    while (true) {
        const JsValue result = JS_TRY(regexp_exec(interp, rx, text));
        if (result.is_null()) break;
        results.push_back(result.as_object());
        // A replace without "g" stops after the first result, so lastIndex needs no care from this
        // loop.
        if (!global) break;
        const JsString matched = JS_TRY(get_string(interp, result, "0"));
        if (matched.empty()) JS_TRY(advance_after_empty_match(interp, rx));
    }

    // Expanding a template costs up to one step per "$" in it: a "$1" that
    // names an empty capture writes nothing, so without the charge a long
    // template times many matches would be work the output never pays for.
    const auto template_tokens =
        static_cast<std::uint64_t>(std::ranges::count(replacement_template.view(), '$'));
    std::string out;
    std::size_t next_source = 0;
    for (const ObjId id : results) {
        const JsValue result = JsValue::object(id);
        const double result_length = JS_TRY(interp.to_number(JS_TRY(interp.get_v(result, "length"))));
        // Element 0 is the whole match, so a result of length 3 has two captures. A length of 0 or
        // NaN gives none.
        const std::uint64_t capture_count = count_of(std::trunc(result_length) - 1);
        const JsString matched = JS_TRY(get_string(interp, result, "0"));
        const double index = JS_TRY(interp.to_number(JS_TRY(interp.get_v(result, "index"))));
        // Brings the reported index into 0 to length, with the minimum taken before the cast: on a
        // text of 5 code points -2 becomes 0 and 99 becomes 5.
        const std::size_t position =
            std::isnan(index) || index <= 0 ? 0 : static_cast<std::size_t>(std::min(std::trunc(index), double(length)));

        // A user exec may answer any length: the list grows as captures are
        // read, each read is charged, and a replacer's argument list is held
        // to the element limit like any other.
        std::vector<JsValue> call_args;
        std::vector<std::optional<JsString>> captures;
        if (functional) call_args.push_back(JsValue::string(matched));
        for (std::uint64_t n = 1; n <= capture_count; ++n) {
            const JsValue value = JS_TRY(interp.get_v(result, std::to_string(n)));
            std::optional<JsString> converted;
            if (!value.is_undefined()) converted = JS_TRY(interp.to_string(value));
            if (functional) {
                if (call_args.size() >= k_max_elements) return too_many_elements();
                call_args.push_back(converted ? JsValue::string(std::move(*converted)) : JsValue::undefined());
            } else if (n <= k_template_captures) {
                captures.push_back(std::move(converted));
            }
        }
        JsValue named_captures = JS_TRY(interp.get_v(result, "groups"));

        std::string replacement;
        if (functional) {
            // The replacer receives the matched text, the captures, the position, the whole text
            // and, when it is not undefined, the groups object, in that order.
            call_args.push_back(JsValue::number(static_cast<double>(position)));
            call_args.push_back(JsValue::string(text));
            if (!named_captures.is_undefined()) call_args.push_back(named_captures);
            const JsValue replaced = JS_TRY(
                interp.call_function(replace_value.as_function(), JsValue::undefined(), std::move(call_args)));
            replacement = JS_TRY(interp.to_string(replaced)).str();
        } else {
            // Named references read properties, so the groups value has to be an object; a null
            // from a user exec throws here, even if the template names no group.
            if (!named_captures.is_undefined()) named_captures = JS_TRY(interp.to_object(named_captures));
            if (template_tokens > 0) JS_TRY(charge_bulk_steps(interp, template_tokens));
            const SubstitutionMatch match{matched, text, position, capture_count, captures, named_captures};
            JS_TRY(get_substitution(interp, match, replacement_template.view(), replacement));
        }
        // Output moves forward only. After a match at 2 of length 3, next_source is 5, and a later
        // result at 4 is left out, although its replacer has already run.
        if (position >= next_source) {
            JS_TRY(append_checked(out, text_between(text, next_source, position)));
            JS_TRY(append_checked(out, replacement));
            next_source = position + matched.length();
        }
    }
    // A user exec may report a matched text that reaches past the end, which leaves next_source
    // above `length`; the test keeps the range given to text_between in order.
    if (next_source < length) JS_TRY(append_checked(out, text_between(text, next_source, length)));
    return JsValue::string(JsString(out));
}

// Searches from position 0 and puts the receiver's old lastIndex back afterwards. If the exec
// throws, the function returns before the restore.
JsResult regexp_prototype_search(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("RegExp.prototype[Symbol.search] called on a non-object");
    const JsValue rx = this_value;
    const JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    const JsValue previous = JS_TRY(interp.get_v(rx, "lastIndex"));
    // Compared by SameValue and written only on a difference, so a lastIndex of 0 causes no
    // assignment, while -0 counts as different.
    if (!JsValue::same_value(previous, JsValue::number(0)))
        JS_TRY(interp.set_property(rx, "lastIndex", JsValue::number(0)));
    const JsValue result = JS_TRY(regexp_exec(interp, rx, text));
    const JsValue current = JS_TRY(interp.get_v(rx, "lastIndex"));
    if (!JsValue::same_value(current, previous)) JS_TRY(interp.set_property(rx, "lastIndex", previous));
    if (result.is_null()) return JsValue::number(-1);
    // The index is handed back just as the result reports it, without conversion.
    return interp.get_v(result, "index");
}

// Tries a sticky matcher at position q, with p at the end of the last separator. For "a1b2" and
// /\d/ the match at 1 ends at 2, pushes "a" and sets p and q to 2; the match at 3 ends at 4 and
// pushes "b"; the loop ends and the remainder after 4, an empty string, comes last.
JsResult regexp_prototype_split(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("RegExp.prototype[Symbol.split] called on a non-object");
    const JsValue rx = this_value;
    const JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    const std::uint32_t species =
        JS_TRY(species_constructor(interp, rx, JS_TRY(regexp_constructor_slot(interp))));
    JsString flags = JS_TRY(get_string(interp, rx, "flags"));
    // Sticky makes an exec test position q alone, so a null answer means no separator starts there
    // and q can move on by one.
    if (!has_letter(flags, 'y')) flags = JsString(flags.str() + "y");
    const JsValue splitter = JS_TRY(construct(interp, species, {rx, JsValue::string(flags)}, species));
    if (!splitter.is_object() && !splitter.is_function())
        return type_error("RegExp species constructor did not return an object");
    // Converted after the splitter is made, so the limit's valueOf runs even when the answer turns
    // out empty.
    const std::uint32_t limit = JS_TRY(to_split_limit(interp, argument(args, 1)));

    std::vector<JsValue> parts;
    if (limit == 0) return make_array(interp, std::move(parts));
    const std::size_t size = text.length();
    // The loop below does not run for an empty text. A separator that matches it gives an empty
    // array, and one that does not gives an array holding the empty string.
    if (size == 0) {
        const JsValue z = JS_TRY(regexp_exec(interp, splitter, text));
        if (z.is_null()) parts.push_back(JsValue::string(text));
        return make_array(interp, std::move(parts));
    }
    // Answers true once the list holds `limit` values.
    auto push = [&](JsValue value) -> JsExpected<bool> {
        if (parts.size() >= k_max_elements) return too_many_elements();
        parts.push_back(std::move(value));
        return parts.size() == limit;
    };
    // With the builtin exec, the sticky execs that fail one position after
    // another leave nothing a script can see but lastIndex at 0: one search
    // finds where the next one succeeds, and a pattern whose matches can
    // start only at some positions skips the rest at a scan's price.
    const std::shared_ptr<const CompiledRegExp> skipped =
        regexp_exec_is_builtin(interp, splitter) ? regexp_pattern_of(interp, splitter.as_object()) : nullptr;
    // Other patterns take the plain route, with one exec for each position.
    const bool skip_failures = skipped && skipped->search.has_lead;
    std::size_t p = 0;
    std::size_t q = 0;
    while (q < size) {
        if (skip_failures) {
            // The last candidate is size - 1, as in the plain loop: a separator found at the very
            // end of the text splits nothing.
            const std::optional<std::size_t> next =
                JS_TRY(regexp_first_match_start(interp, splitter.as_object(), text, q, size - 1));
            if (!next) {
                // Leaves lastIndex as a failed sticky exec would; the rest of the text is then
                // added after the loop.
                JS_TRY(interp.set_property(splitter, "lastIndex", JsValue::number(0)));
                break;
            }
            q = *next;
        }
        JS_TRY(interp.set_property(splitter, "lastIndex", JsValue::number(static_cast<double>(q))));
        const JsValue z = JS_TRY(regexp_exec(interp, splitter, text));
        if (z.is_null()) {
            ++q;
            continue;
        }
        // The end of the separator comes from the splitter's lastIndex and not from the match. A
        // user exec can store any number there, so it is converted and held to the text's size.
        const double end = to_length(JS_TRY(interp.to_number(JS_TRY(interp.get_v(splitter, "lastIndex")))));
        const std::size_t e = static_cast<std::size_t>(std::min(end, static_cast<double>(size)));
        // An empty separator at p would cut off nothing and not advance. For /(?:)/ on "ab", q = 0
        // ends at 0 and is skipped, q = 1 gives "a" and sets p to 1, the repeat at 1 is skipped,
        // and the remainder is "b".
        if (e == p) {
            ++q;
            continue;
        }
        // The limit counts captures as well as pieces, so it can stop the split here or in the
        // middle of the captures below.
        if (JS_TRY(push(JsValue::string(text.substring(p, q))))) return make_array(interp, std::move(parts));
        p = e;
        const double z_length = to_length(JS_TRY(interp.to_number(JS_TRY(interp.get_v(z, "length")))));
        const std::uint64_t captures = count_of(z_length - 1);
        for (std::uint64_t i = 1; i <= captures; ++i) {
            // Captures go between the pieces as they were read, undefined included: "a1b" split by
            // /(\d)/ gives "a", "1", "b".
            if (JS_TRY(push(JS_TRY(interp.get_v(z, std::to_string(i)))))) return make_array(interp, std::move(parts));
        }
        // The search resumes at the end of the separator, which may lie beyond q + 1.
        q = p;
    }
    // Whether the limit is reached no longer matters here, so only an error from push counts.
    JS_TRY(push(JsValue::string(text.substring(p, size))));
    return make_array(interp, std::move(parts));
}

}  // namespace js
