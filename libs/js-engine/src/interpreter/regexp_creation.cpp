// Making RegExp objects: compiling a script's pattern texts (shared with
// earlier compiles of the same texts) and the objects over compiled
// patterns.

#include "interpreter/regexp_creation.hpp"

#include <utility>

#include "interpreter/functions.hpp"

namespace js {

namespace {

// Three passes over the key's bytes: the copy, the hash and, on a hit, the
// comparison.
constexpr std::uint64_t k_key_bytes_per_step = k_hashed_bytes_per_step / 2;

std::unexpected<EngineError> store_error(ObjectStoreError error) {
    return std::unexpected(object_error_completion(error));
}

}  // namespace

JsExpected<std::shared_ptr<const CompiledRegExp>> compile_regexp_for_script(Interpreter& interp,
                                                                            std::string_view pattern,
                                                                            std::string_view flags,
                                                                            std::optional<Span> literal_span) {
    std::string key;
    if (const auto parsed = parse_regexp_flags(flags)) {
        // Finding an earlier compile copies, hashes and compares the text.
        JS_TRY(interp.charge_work(pattern.size(), k_key_bytes_per_step));
        key = regexp_flags_to_string(*parsed);
        key += '/';
        key += pattern;
        const auto found = interp.regexp.compiled_by_text.find(key);
        if (found != interp.regexp.compiled_by_text.end()) return found->second;
    }
    // The price by length is paid first: a pattern too long for the steps
    // left stops before any of it is built.
    JS_TRY(charge_bulk_steps(interp, regexp_compile_steps(pattern, 0)));
    std::uint64_t class_size = 0;
    auto compiled = regexp_compile(pattern, flags, &class_size, &interp.run_must_end());
    if (class_size > 0) JS_TRY(charge_bulk_steps(interp, class_size));
    if (!compiled) {
        // Given up past the CPU budget or at the host's stop: the next step
        // ends the run.
        if (interp.run_must_end().load(std::memory_order_relaxed)) JS_TRY(interp.charge_step());
        if (literal_span) return syntax_failure(std::move(compiled.error()), *literal_span);
        return syntax_error(std::move(compiled.error()));
    }
    interp.regexp.compiled_by_text.emplace(std::move(key), *compiled);
    return std::move(*compiled);
}

std::shared_ptr<const CompiledRegExp> regexp_pattern_of(const Interpreter& interp, ObjId object) {
    const auto* kind = interp.objects.kind_if<ObjectKind::RegExp>(object);
    if (kind == nullptr || kind->index >= interp.regexp.patterns.size()) return nullptr;
    return interp.regexp.patterns[kind->index].compiled;
}

RegExpPatternRecord* regexp_record_of(Interpreter& interp, ObjId object) {
    const auto* kind = interp.objects.kind_if<ObjectKind::RegExp>(object);
    if (kind == nullptr || kind->index >= interp.regexp.patterns.size()) return nullptr;
    return &interp.regexp.patterns[kind->index];
}

JsExpected<ObjId> regexp_object(Interpreter& interp, std::shared_ptr<const CompiledRegExp> compiled) {
    // Every entry belongs to an object and is freed with it.
    const std::uint32_t index = interp.regexp.patterns.add(RegExpPatternRecord{std::move(compiled), JsString()});
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.regexp_prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::RegExp{index}});
    StoreResult<void> defined =
        interp.objects.define_property(object, "lastIndex", Property::data(JsValue::number(0), true, false, false));
    if (!defined) return store_error(defined.error());
    return object;
}

JsResult regexp_create(Interpreter& interp, std::string_view pattern, std::string_view flags,
                       std::optional<Span> literal_span) {
    std::shared_ptr<const CompiledRegExp> compiled =
        JS_TRY(compile_regexp_for_script(interp, pattern, flags, literal_span));
    return JsValue::object(JS_TRY(regexp_object(interp, std::move(compiled))));
}

JsResult regexp_create(Interpreter& interp, const RegExpSource& source) {
    if (source.shared) return JsValue::object(JS_TRY(regexp_object(interp, source.shared)));
    return regexp_create(interp, source.pattern.view(), source.flags);
}

}  // namespace js
