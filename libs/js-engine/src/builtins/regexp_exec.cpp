// RegExpBuiltinExec, RegExpExec, the match arrays, exec and test.

#include "builtins/regexp_exec.hpp"

#include <cmath>
#include <utility>

#include "builtins/object_support.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/regexp_creation.hpp"
#include "regexp/regexp.hpp"

namespace js {

namespace {

constexpr double k_max_safe_integer = 9007199254740991.0;

// A match array (and with the d flag its indices array) is a new array with
// three named properties, kept for the rest of the run: some six hundred
// bytes, five times a plain `{}`, and most of its cost is that memory. A
// script builds the same object (`a = [m]; a.index = i; a.input = s;
// a.groups = g`) in about a dozen steps; the price is set higher, by
// measurement, so that a loop that only makes match arrays (a global
// replace whose exec never moves on) meets the step limit within a small
// factor of a loop of plain allocations.
constexpr std::uint64_t k_match_array_steps = 32;

// lastIndex as a start position: NaN is 0, fractions are cut, and the value
// is held to 0 … 2^53 − 1 before it becomes an integer.
std::uint64_t start_position(double last_index) {
    if (std::isnan(last_index) || last_index <= 0) return 0;
    if (last_index >= k_max_safe_integer) return static_cast<std::uint64_t>(k_max_safe_integer);
    return static_cast<std::uint64_t>(last_index);
}

std::unexpected<EngineError> store_error(ObjectStoreError error) {
    return std::unexpected(object_error_completion(error));
}

JsExpected<void> define_result_property(Interpreter& interp, ObjId object, std::string_view key, JsValue value) {
    StoreResult<void> defined =
        interp.objects.define_property(object, key, Property::data(std::move(value), true, true, true));
    if (!defined) return store_error(defined.error());
    return {};
}

// The object of `groups` (and of indices.groups): a null-prototype object
// with one property per distinct group name, in the order the names first
// appear; a name shared by several groups takes the value of the first of
// them that took part in the match, and `undefined` when none did.
JsResult named_groups_object(Interpreter& interp, const CompiledRegExp& pattern, const CaptureList& captures,
                             const std::vector<JsValue>& values) {
    const ObjId groups = interp.objects.alloc_object(std::nullopt);
    for (std::size_t i = 0; i < pattern.group_names.size(); ++i) {
        const GroupName& entry = pattern.group_names[i];
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) seen = pattern.group_names[j].name == entry.name;
        if (seen) continue;
        JsValue value;
        const auto same_name = pattern.groups_by_name.find(entry.name);
        if (same_name != pattern.groups_by_name.end()) {
            for (const std::uint32_t index : same_name->second) {
                if (index < captures.size() && captures[index]) {
                    value = values[index];
                    break;
                }
            }
        }
        JS_TRY(define_result_property(interp, groups, entry.name, std::move(value)));
    }
    return JsValue::object(groups);
}

// The match array of a match of `pattern` in `text` from `start`.
JsResult make_match_array(Interpreter& interp, const CompiledRegExp& pattern, const JsString& text, std::size_t start,
                          const RegExpMatch& match) {
    // The array, its three named properties and the matched text cost about
    // a microsecond to make, dozens of interpreted steps: a loop that keeps
    // making them (a global replace whose exec never fails) pays about that.
    constexpr std::uint64_t k_match_array_steps = 32;
    JS_TRY(interp.charge_steps(k_match_array_steps));
    CaptureList spans = match.captures;
    spans[0] = CaptureSpan{start, match.end};
    std::vector<JsValue> values;
    values.reserve(spans.size());
    for (const auto& span : spans)
        values.push_back(span ? JsValue::string(text.substring(span->start, span->end)) : JsValue::undefined());
    const bool named = !pattern.group_names.empty();
    JsValue groups = named ? JS_TRY(named_groups_object(interp, pattern, spans, values)) : JsValue::undefined();

    const ObjId array = make_array(interp, std::move(values)).as_object();
    JS_TRY(define_result_property(interp, array, "index", JsValue::number(static_cast<double>(start))));
    JS_TRY(define_result_property(interp, array, "input", JsValue::string(text)));
    JS_TRY(define_result_property(interp, array, "groups", std::move(groups)));
    if (!pattern.flags.has_indices) return JsValue::object(array);

    // With the d flag: `indices`, one [start, end] pair per element (or
    // undefined), and their own `groups` holding the very pair arrays.
    std::vector<JsValue> pairs;
    pairs.reserve(spans.size());
    for (const auto& span : spans) {
        pairs.push_back(span ? make_array(interp, {JsValue::number(static_cast<double>(span->start)),
                                                   JsValue::number(static_cast<double>(span->end))})
                             : JsValue::undefined());
    }
    JsValue pair_groups = named ? JS_TRY(named_groups_object(interp, pattern, spans, pairs)) : JsValue::undefined();
    const ObjId indices = make_array(interp, std::move(pairs)).as_object();
    JS_TRY(define_result_property(interp, indices, "groups", std::move(pair_groups)));
    JS_TRY(define_result_property(interp, array, "indices", JsValue::object(indices)));
    return JsValue::object(array);
}

// Pays a search's steps to the run as it goes: past the run's CPU budget,
// at the host's stop or past an object or memory limit, the payment
// answers the limit's error and the search ends with it.
class RunMeter final : public MatchMeter {
public:
    explicit RunMeter(Interpreter& interp) : m_interp(interp) {}
    JsExpected<void> pay(std::uint64_t steps) override { return charge_bulk_steps(m_interp, steps); }

private:
    Interpreter& m_interp;
};

}  // namespace

JsExpected<std::shared_ptr<const std::vector<char32_t>>> regexp_input_chars(Interpreter& interp,
                                                                         const JsString& text) {
    RegExpInputCache& cache = interp.regexp.input;
    // The cache holds its string, so a string with the same bytes at the
    // same address is that very string.
    if (cache.chars && cache.text.byte_size() == text.byte_size() && cache.text.view().data() == text.view().data())
        return cache.chars;
    // Decoding reads the text and writes four bytes per code point.
    JS_TRY(interp.charge_work(text.byte_size() + 4 * text.length(), k_bytes_per_step));
    cache.chars = std::make_shared<const std::vector<char32_t>>(text.code_points());
    cache.text = text;
    return cache.chars;
}

bool regexp_exec_is_builtin(const Interpreter& interp, const JsValue& regexp) {
    const Intrinsics& in = interp.intrinsics;
    if (!regexp.is_object() || !in.regexp_prototype) return false;
    if (interp.objects.kind_if<ObjectKind::RegExp>(regexp.as_object()) == nullptr) return false;
    const ObjectRecord& record = interp.objects.record(regexp.as_object());
    if (record.lazy_tag != 0 || record.prototype != in.regexp_prototype) return false;
    const std::optional<KeyId> exec_key = interp.objects.resolve_key("exec").id;
    const std::optional<KeyId> last_index_key = interp.objects.resolve_key("lastIndex").id;
    if (!exec_key || !last_index_key || record.properties.contains(*exec_key)) return false;
    const ConstPropertyRef last_index = record.properties.find(*last_index_key);
    if (!last_index || !last_index.writable()) return false;
    const ObjectRecord& prototype = interp.objects.record(*in.regexp_prototype);
    if (prototype.lazy_tag != 0) return false;
    const ConstPropertyRef exec_property = prototype.properties.find(*exec_key);
    const JsValue* exec = exec_property ? exec_property.value() : nullptr;
    if (!exec || !exec->is_function() || exec->as_function() >= interp.functions.size()) return false;
    const auto* builtin = interp.functions[exec->as_function()].as<FunctionRecord::Builtin>();
    return builtin && builtin->native == regexp_prototype_exec;
}

JsExpected<std::optional<std::size_t>> regexp_first_match_start(Interpreter& interp, ObjId regexp,
                                                                const JsString& text, std::size_t from,
                                                                std::size_t last) {
    const std::shared_ptr<const CompiledRegExp> pattern = regexp_pattern_of(interp, regexp);
    if (!pattern) return Interpreter::internal_error("RegExp object without a compiled pattern");
    const std::shared_ptr<const std::vector<char32_t>> chars = JS_TRY(regexp_input_chars(interp, text));
    if (from > chars->size()) return std::nullopt;
    StepAccount account{0, interp.step_limit > interp.steps ? interp.step_limit - interp.steps : 0};
    RunMeter meter(interp);
    const std::optional<SearchMatch> found = JS_TRY(
        regexp_search(*pattern, *chars, from, SearchFrom::StartOnwards, account, interp.regexp.scratch, &meter));
    if (!found || found->start > last) return std::nullopt;
    return found->start;
}

JsResult regexp_builtin_exec(Interpreter& interp, ObjId regexp, const JsString& text) {
    if (interp.objects.kind_if<ObjectKind::RegExp>(regexp) == nullptr)
        return type_error("RegExpBuiltinExec called on a non-RegExp object");
    const JsValue object = JsValue::object(regexp);
    const double last_index = JS_TRY(interp.to_number(JS_TRY(interp.get_v(object, "lastIndex"))));
    std::uint64_t start = start_position(last_index);
    // Read after the conversion, which may have run compile() on it.
    const std::shared_ptr<const CompiledRegExp> pattern = regexp_pattern_of(interp, regexp);
    if (!pattern) return Interpreter::internal_error("RegExp object without a compiled pattern");
    const bool global = pattern->flags.global;
    const bool sticky = pattern->flags.sticky;
    if (!global && !sticky) start = 0;

    const std::shared_ptr<const std::vector<char32_t>> chars = JS_TRY(regexp_input_chars(interp, text));
    std::optional<SearchMatch> found;
    if (start <= chars->size()) {
        // The search pays its own steps through the meter as it goes.
        StepAccount account{0, interp.step_limit > interp.steps ? interp.step_limit - interp.steps : 0};
        RunMeter meter(interp);
        found = JS_TRY(regexp_search(*pattern, *chars, static_cast<std::size_t>(start),
                                     sticky ? SearchFrom::StartOnly : SearchFrom::StartOnwards, account,
                                     interp.regexp.scratch, &meter));
    }
    const std::uint64_t groups = found ? pattern->group_count : 0;
    const std::uint64_t arrays = found ? (pattern->flags.has_indices ? 2 : 1) : 0;
    JS_TRY(charge_bulk_steps(interp, groups + arrays * k_match_array_steps));

    if (!found) {
        if (global || sticky) JS_TRY(interp.set_property(object, "lastIndex", JsValue::number(0)));
        return JsValue::null();
    }
    if (global || sticky)
        JS_TRY(interp.set_property(object, "lastIndex", JsValue::number(static_cast<double>(found->match.end))));
    return make_match_array(interp, *pattern, text, found->start, found->match);
}

JsResult regexp_exec(Interpreter& interp, const JsValue& receiver, const JsString& text) {
    JsValue exec = JS_TRY(interp.get_v(receiver, "exec"));
    if (exec.is_function()) {
        JsValue result = JS_TRY(interp.call_function(exec.as_function(), receiver, {JsValue::string(text)}));
        if (!result.is_object() && !result.is_null())
            return type_error("RegExp exec method must return an object or null");
        return result;
    }
    if (receiver.is_object()) return regexp_builtin_exec(interp, receiver.as_object(), text);
    return type_error("RegExp.prototype.exec called on a non-object");
}

JsResult regexp_prototype_exec(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object() || interp.objects.kind_if<ObjectKind::RegExp>(this_value.as_object()) == nullptr)
        return type_error("RegExp.prototype.exec called on a non-RegExp object");
    JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    return regexp_builtin_exec(interp, this_value.as_object(), text);
}

JsResult regexp_prototype_test(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!this_value.is_object()) return type_error("RegExp.prototype.test called on a non-object");
    JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    JsValue result = JS_TRY(regexp_exec(interp, this_value, text));
    return JsValue::boolean(!result.is_null());
}

}  // namespace js
