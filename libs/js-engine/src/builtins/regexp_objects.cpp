// RegExp objects: the constructor, escape, compile, the accessors and
// toString of RegExp.prototype, and init_regexp.

#include "builtins/regexp_objects.hpp"

#include <utility>

#include "builtins/regexp_exec.hpp"
#include "builtins/regexp_protocol.hpp"
#include "builtins/regexp_symbol_methods.hpp"
#include "builtins/string_prototype.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/realm_support.hpp"
#include "regexp/regexp.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// Turns RegExp constructor arguments into RegExp objects, answers questions about those objects,
// and installs the RegExp family in a realm. Pattern and flags arguments first become one
// RegExpSource, holding either two texts or an already compiled pattern to share. The constructor
// paths pass it to regexp_create, while compile puts a new pattern record behind an existing
// object. The single-flag getters and the source getter read that record directly; the flags
// getter and toString use ordinary property reads, so a script's overrides show in them.
// init_regexp needs both prototypes to exist already and fills the constructor slot that
// regexp_constructor compares against.
bool is_regexp_prototype(const Interpreter& interp, const JsValue& value) {
    return value.is_object() && interp.intrinsics.regexp_prototype == value.as_object();
}

// this_regexp_flag: the receiver's flags; none for RegExp.prototype itself,
// whose flag getters answer undefined.
JsExpected<std::optional<RegExpFlags>> this_regexp_flags(const Interpreter& interp, const JsValue& this_value) {
    if (this_value.is_object()) {
        if (auto compiled = regexp_pattern_of(interp, this_value.as_object())) return compiled->flags;
        if (is_regexp_prototype(interp, this_value)) return std::optional<RegExpFlags>();
    }
    // An empty optional is an answer and not a failure: it lets flag_getter tell RegExp.prototype
    // apart from a real RegExp. A receiver that is neither ends here.
    return type_error("RegExp.prototype accessor called on a non-RegExp object");
}

// One native per flag: the member pointer is a template argument, so each instantiation is a plain
// function with the native signature and carries no state.
template <bool RegExpFlags::*Flag>
JsResult flag_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const std::optional<RegExpFlags> flags = JS_TRY(this_regexp_flags(interp, this_value));
    if (!flags) return JsValue::undefined();
    return JsValue::boolean((*flags).*Flag);
}

// The characters RegExp.escape writes as a hexadecimal escape wherever they
// stand: the punctuators that have a meaning in some pattern context, and
// the white space and line terminators.
bool escaped_as_hex(char32_t c) {
    // Punctuators that take a plain backslash, such as "." and "*", are not listed, because
    // regexp_escape handles them before it asks here.
    constexpr std::u32string_view k_punctuators = U",-=<>#&!%:;@~'`\"";
    if (k_punctuators.find(c) != std::u32string_view::npos) return true;
    // Tab to carriage return (0x09 to 0x0D) are not tested: regexp_escape has already written them
    // as \t, \n, \v, \f or \r.
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool is_ascii_alphanumeric(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void append_hex_escape(std::string& out, char32_t c) {
    constexpr std::string_view k_digits = "0123456789abcdef";
    const int width = c <= 0xFF ? 2 : 4;
    out += c <= 0xFF ? "\\x" : "\\u";
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += k_digits[(c >> shift) & 0xF];
}

// The texts of a pattern and a flags value taken as they are: undefined is
// empty, anything else goes through ToString, the pattern first.
JsExpected<RegExpSource> converted_pattern_and_flags(Interpreter& interp, const JsValue& pattern,
                                                     const JsValue& flags) {
    RegExpSource source;
    if (!pattern.is_undefined()) {
        source.pattern = JS_TRY(interp.to_string(pattern));
        // The length is known only after the conversion. It is charged here, before the flags are
        // converted and before the text goes on to be compiled.
        JS_TRY(interp.charge_work(source.pattern.byte_size(), k_bytes_per_step));
    }
    if (!flags.is_undefined()) source.flags = JS_TRY(interp.to_string(flags)).str();
    return source;
}

}  // namespace

// Callers must look at `shared` first: when it is set, `pattern` has been left empty and no
// compile is needed. That happens for a RegExp without a flags argument. For a RegExp with source
// "a" and flags "g", an explicit flags argument "i" gives the texts "a" and "i" instead, which
// have to be compiled.
JsExpected<RegExpSource> regexp_pattern_and_flags(Interpreter& interp, std::span<const JsValue> args) {
    const JsValue pattern = argument(args, 0);
    const JsValue flags = argument(args, 1);
    RegExpSource source;
    if (pattern.is_object()) {
        if (auto compiled = regexp_pattern_of(interp, pattern.as_object())) {
            // Charged on both branches below, also when the compiled pattern is shared and no text
            // is copied.
            JS_TRY(interp.charge_work(compiled->source.size(), k_bytes_per_step));
            if (flags.is_undefined()) {
                source.flags = regexp_flags_to_string(compiled->flags);
                source.shared = std::move(compiled);
            } else {
                // The source text is copied before the flags are converted. That conversion may
                // run script which recompiles this very RegExp, and the result must still use the
                // pattern seen at the call.
                source.pattern = JsString(compiled->source);
                source.flags = JS_TRY(interp.to_string(flags)).str();
            }
            return source;
        }
    }
    return converted_pattern_and_flags(interp, pattern, flags);
}

namespace {

// The pattern and flags texts of the RegExp constructor's arguments. A
// pattern that IsRegExp (`pattern_is_regexp`) but is no RegExp gives its
// "source" and, when `flags` is undefined, its "flags" property, read in
// that order; every other pattern goes as regexp_pattern_and_flags takes it.
JsExpected<RegExpSource> constructor_pattern_and_flags(Interpreter& interp, std::span<const JsValue> args,
                                                       bool pattern_is_regexp) {
    const JsValue& pattern = argument(args, 0);
    // A real RegExp is read through its compiled pattern, so a script's own "source" or "flags"
    // property on it has no effect here. The property reads below serve look-alikes: an object
    // with a true Symbol.match, source "a" and flags "g" gives the same as the arguments "a" and
    // "g".
    if (!pattern_is_regexp || (pattern.is_object() && regexp_pattern_of(interp, pattern.as_object())))
        return regexp_pattern_and_flags(interp, args);
    const JsValue source = JS_TRY(interp.get_v(pattern, "source"));
    const JsValue flags = argument(args, 1).is_undefined() ? JS_TRY(interp.get_v(pattern, "flags")) : argument(args, 1);
    return converted_pattern_and_flags(interp, source, flags);
}

}  // namespace

// Called as a function, RegExp hands back a pattern that IsRegExp, comes
// without flags and names RegExp as its constructor; everything else makes
// a new object.
JsResult regexp_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& pattern = argument(args, 0);
    // IsRegExp reads Symbol.match, which a getter can observe, so it is asked once and the answer
    // is handed on to constructor_pattern_and_flags.
    const bool pattern_is_regexp = JS_TRY(is_regexp(interp, pattern));
    if (pattern_is_regexp && argument(args, 1).is_undefined()) {
        const JsValue constructor = JS_TRY(interp.get_v(pattern, "constructor"));
        // The comparison is by identity with the intrinsic constructor. RegExp(re) thus gives back
        // `re` itself, while RegExp(re, "g"), or a pattern whose "constructor" is a subclass, goes
        // on to make a new object.
        if (constructor.is_function() && constructor.as_function() == interp.intrinsics.regexp_constructor)
            return pattern;
    }
    const RegExpSource source = JS_TRY(constructor_pattern_and_flags(interp, args, pattern_is_regexp));
    return regexp_create(interp, source);
}

// Unlike the plain call, this makes a new object even for a RegExp without flags. Order matters to
// scripts: the arguments are converted first, then new.target's prototype is read, and the object
// is created last, so an error in the creation comes after all those reads.
JsResult construct_regexp(Interpreter& interp, std::uint32_t, std::span<const JsValue> args,
                          std::uint32_t new_target) {
    const bool pattern_is_regexp = JS_TRY(is_regexp(interp, argument(args, 0)));
    const RegExpSource source = JS_TRY(constructor_pattern_and_flags(interp, args, pattern_is_regexp));
    const std::optional<ObjId> fallback = interp.intrinsics.regexp_prototype;
    const std::optional<ObjId> prototype = JS_TRY(get_prototype_from_constructor(interp, new_target, fallback));
    JsValue made = JS_TRY(regexp_create(interp, source));
    // regexp_create takes no prototype, so the link of a subclass instance is set on the finished
    // object.
    if (prototype != fallback) interp.objects.record(made.as_object()).prototype = prototype;
    return made;
}

// A non-string argument is refused, not converted. The first branch that accepts a code point
// decides its form, so the order of the tests matters. "a.b c" becomes \x61\.b\x20c: the leading
// letter in hexadecimal, the dot with a backslash, the space in hexadecimal, and the rest as it
// stands.
JsResult regexp_escape(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    (void)interp;
    if (args.empty() || !args[0].is_string()) return type_error("RegExp.escape requires a string argument");
    const JsString& text = args[0].as_string();
    std::string out;
    out.reserve(text.byte_size());
    for (const char32_t c : text.code_points()) {
        // Each branch writes at least one byte, so an empty `out` means the first code point. A
        // leading letter or digit is escaped because it could otherwise join an escape in front of
        // it when texts are concatenated: "0" after \1 would read as \10.
        if (out.empty() && is_ascii_alphanumeric(c)) {
            append_hex_escape(out, c);
        } else if (std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos) {
            out += '\\';
            // The characters matched above are all ASCII, so one byte holds the whole character.
            out += static_cast<char>(c);
        } else if (c >= 0x09 && c <= 0x0D) {
            out += '\\';
            // The letters stand in code order: 0x09 picks "t", 0x0A picks "n" and 0x0D, at offset
            // 4, picks "r".
            out += "tnvfr"[c - 0x09];
        } else if (escaped_as_hex(c)) {
            append_hex_escape(out, c);
        } else {
            append_utf8(out, c);
        }
        // An escape writes at most six bytes per code point: the size is
        // held to the string limit as it grows.
        if (out.size() > JsString::k_max_byte_size) return range_error("Invalid string length");
    }
    return JsValue::string(JsString(out));
}

// Gives an existing object a new pattern while its identity stays. The checks, the conversions and
// the compile all come before the record is written, so an error in any of them leaves the old
// pattern in force.
JsResult regexp_prototype_compile(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const auto* kind = this_value.is_object() ? interp.objects.kind_if<ObjectKind::RegExp>(this_value.as_object())
                                              : nullptr;
    if (kind == nullptr) return type_error("RegExp.prototype.compile called on a non-RegExp object");
    // The index is copied out now because the conversions below may run script that makes objects;
    // `kind`, a pointer into the object store, is not used after this.
    const std::uint32_t index = kind->index;
    // Only the direct prototype link counts, so a plain RegExp whose prototype was replaced is
    // refused as well.
    if (interp.objects.record(this_value.as_object()).prototype != interp.intrinsics.regexp_prototype)
        return type_error("RegExp.prototype.compile is not available on a RegExp subclass instance");
    // This asks for the object kind, not IsRegExp, so Symbol.match is not read and a look-alike
    // may come with flags.
    if (is_regexp_object(interp, argument(args, 0)) && !argument(args, 1).is_undefined())
        return type_error("RegExp.prototype.compile: a flags argument is not allowed when the pattern is a RegExp");
    const RegExpSource source = JS_TRY(regexp_pattern_and_flags(interp, args));
    std::shared_ptr<const CompiledRegExp> compiled = source.shared;
    if (!compiled)
        compiled = JS_TRY(compile_regexp_for_script(interp, source.pattern.view(), source.flags, std::nullopt));
    // The whole record is replaced, which also empties the stored source string. Otherwise the
    // source getter would go on answering the text of the old pattern.
    interp.regexp.patterns[index] = RegExpPatternRecord{std::move(compiled), JsString()};
    // This assignment comes last: if it fails, the error is reported with the new pattern already
    // in place.
    JS_TRY(interp.set_property(this_value, "lastIndex", JsValue::number(0)));
    return this_value;
}

// Works on any object or function by reading the eight properties, so an overridden "global"
// changes the answer.
JsResult regexp_prototype_flags(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (!this_value.is_object() && !this_value.is_function())
        return type_error("RegExp.prototype.flags called on a non-object");
    // The table gives both the order in which getters run and the order of the letters, which is
    // alphabetical: a RegExp written with the flags "yg" answers "gy".
    static constexpr std::pair<std::string_view, char> k_flags[] = {
        {"hasIndices", 'd'}, {"global", 'g'}, {"ignoreCase", 'i'},  {"multiline", 'm'},
        {"dotAll", 's'},     {"unicode", 'u'}, {"unicodeSets", 'v'}, {"sticky", 'y'},
    };
    std::string text;
    for (const auto& [name, letter] : k_flags) {
        if (to_boolean(JS_TRY(interp.get_v(this_value, name)))) text += letter;
    }
    return JsValue::string(JsString(text));
}

JsResult regexp_prototype_source(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (this_value.is_object()) {
        if (RegExpPatternRecord* record = regexp_record_of(interp, this_value.as_object())) {
            if (record->source.empty()) {
                // The first read makes the string, from the text escaped at
                // the compile (at most twice the pattern's length); every
                // later read shares it.
                const std::string& text = record->compiled->source_text;
                if (text.size() > JsString::k_max_byte_size) return range_error("Invalid string length");
                // Charged on the first read only, and before the string is stored, so a charge
                // that ends the run leaves the record as it was.
                JS_TRY(charge_new_text(interp, text.size(), k_built_bytes_per_step));
                record->source = JsString(text);
            }
            return JsValue::string(record->source);
        }
        // RegExp.prototype has no pattern record and answers the text that stands for an empty
        // pattern.
        if (is_regexp_prototype(interp, this_value)) return JsValue::string(JsString("(?:)"));
    }
    return type_error("RegExp.prototype.source getter called on a non-RegExp object");
}

// Needs no real RegExp: an object with source "a" and flags "g" gives "/a/g". The source is read
// and converted completely before "flags" is read, an order that getters can observe.
JsResult regexp_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (!this_value.is_object()) return type_error("RegExp.prototype.toString called on a non-object");
    JsString source = JS_TRY(interp.to_string(JS_TRY(interp.get_v(this_value, "source"))));
    JsString flags = JS_TRY(interp.to_string(JS_TRY(interp.get_v(this_value, "flags"))));
    std::string text;
    text.reserve(source.byte_size() + flags.byte_size() + 2);
    text += '/';
    text += source.view();
    text += '/';
    text += flags.view();
    return JsValue::string(JsString(text));
}

VARN_EVERY_RUN void init_regexp(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    // Dereferenced without a test, as is the iterator prototype further down, so the realm must
    // have made both before this runs.
    const ObjId prototype = *in.regexp_prototype;

    realm::define_getter(interp, prototype, "global", flag_getter<&RegExpFlags::global>);
    realm::define_getter(interp, prototype, "ignoreCase", flag_getter<&RegExpFlags::ignore_case>);
    realm::define_getter(interp, prototype, "multiline", flag_getter<&RegExpFlags::multiline>);
    realm::define_getter(interp, prototype, "dotAll", flag_getter<&RegExpFlags::dot_all>);
    realm::define_getter(interp, prototype, "unicode", flag_getter<&RegExpFlags::unicode>);
    realm::define_getter(interp, prototype, "unicodeSets", flag_getter<&RegExpFlags::unicode_sets>);
    realm::define_getter(interp, prototype, "sticky", flag_getter<&RegExpFlags::sticky>);
    realm::define_getter(interp, prototype, "hasIndices", flag_getter<&RegExpFlags::has_indices>);
    realm::define_getter(interp, prototype, "source", regexp_prototype_source);
    realm::define_getter(interp, prototype, "flags", regexp_prototype_flags);

    static constexpr realm::NativeSpec k_methods[] = {
        {"exec", regexp_prototype_exec, 1},
        {"test", regexp_prototype_test, 1},
        {"toString", regexp_prototype_to_string, 0},
        {"compile", regexp_prototype_compile, 2},
    };
    realm::define_methods(interp, prototype, k_methods);
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::Search, regexp_prototype_search, 1);
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::Match, regexp_prototype_match, 1);
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::MatchAll, regexp_prototype_match_all, 1);
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::Replace, regexp_prototype_replace, 2);
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::Split, regexp_prototype_split, 2);

    const std::uint32_t constructor = realm::make_native(interp, regexp_constructor, "RegExp", 2);
    // regexp_constructor compares against this slot, and the species lookups of matchAll and split
    // take their default from it; they report an internal error while it is empty.
    in.regexp_constructor = constructor;
    // Calls and `new` take separate paths: the native above serves RegExp(...), and this
    // registration sends construction to construct_regexp.
    register_builtin_construct(interp, constructor, construct_regexp);
    const ObjId constructor_object = realm::function_object_of(interp, constructor);
    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), realm::Attributes::C);
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor));
    realm::define_method(interp, constructor_object, "escape", regexp_escape, 1);
    realm::declare_global(interp, "RegExp", JsValue::function(constructor));

    const ObjId iterator_prototype = *in.regexp_string_iterator_prototype;
    // "next" lives on the prototype that create_regexp_string_iterator links each iterator to; the
    // iterator's own state is in a record table.
    realm::define_method(interp, iterator_prototype, "next", regexp_string_iterator_next, 0);
    realm::define_symbol_value(interp, iterator_prototype, WellKnownSymbol::ToStringTag,
                               JsValue::string(JsString("RegExp String Iterator")));
}

}  // namespace js
