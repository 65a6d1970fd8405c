// Object and array literals, template texts and tagged templates.
//
// A spread copies as many properties as its source holds while the entry
// costs one evaluation step, so each copied property is charged a step of
// its own: a loop of spreads of a large object stays within the run's
// limits.

#include "interpreter/assignment.hpp"
#include "interpreter/object_literals.hpp"

#include <algorithm>
#include <utility>

#include "interpreter/call_expressions.hpp"
#include "interpreter/classes.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/integrity.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "js/number_text.hpp"

namespace js {

namespace {

// A refusal by the object store is turned into an error completion here, so callers only have to
// pass it on with JS_TRY.
JsExpected<void> store(Interpreter& interp, ObjId object, std::string_view key, JsValue value) {
    StoreResult<void> stored = interp.objects.set_own_value(object, key, std::move(value));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return {};
}

// A linear scan that compares texts, run once per string key copied, so its cost grows with the
// keys times the excluded names.
bool is_excluded(std::span<const JsString> excluded, const JsString& key) {
    return std::find(excluded.begin(), excluded.end(), key) != excluded.end();
}

// A proxy (or callable proxy) is read through its traps: its own keys, in
// the order its trap lists them, then per key its descriptor and, when
// enumerable, its value.
JsExpected<void> spread_proxy(Interpreter& interp, ObjId object, ObjId proxy, const JsValue& source,
                              std::span<const JsString> excluded) {
    // The key list is fixed before any descriptor or value is read. Traps that run later can still
    // change the target, which is why each key is looked up afresh in the loop.
    std::vector<PropertyKey> keys = JS_TRY(interp.guarded([&] { return proxy_own_keys(interp, proxy); }));
    for (const PropertyKey& key : keys) {
        JS_TRY(interp.charge_step());
        const PropertyKey::String* text = key.string_if();
        // This test comes before the descriptor is asked for, so an excluded name runs neither of
        // the per-key traps. It has still paid its step.
        if (text && is_excluded(excluded, text->text)) continue;
        std::optional<Property> own = JS_TRY(interp.guarded([&] { return get_own_property(interp, proxy, key); }));
        // A listed key may have no descriptor by now, or a non-enumerable one; both are passed
        // over without reading the value.
        if (!own || !own->enumerable()) continue;
        // `source`, not the bare object id, goes along as the receiver, so that a getter reached
        // through the proxy sees the proxy value as `this`.
        JsValue value = JS_TRY(interp.proxy_get_guarded(proxy, key, source));
        if (text) {
            JS_TRY(store(interp, object, text->text.view(), std::move(value)));
        } else {
            interp.objects.set_symbol_value(object, key.symbol_if()->id, std::move(value));
        }
    }
    return {};
}

// Each code point becomes a property under its decimal index: spreading "hi" stores "0": "h" and
// "1": "i". The index is made into text before the exclusion test, so an excluded "0" would leave
// only "1": "i".
JsExpected<void> spread_code_points(Interpreter& interp, ObjId object, const JsString& text,
                                    std::span<const JsString> excluded) {
    for (std::size_t i = 0; i < text.length(); ++i) {
        JS_TRY(interp.charge_step());
        const JsString key(number_to_string(static_cast<double>(i)));
        if (is_excluded(excluded, key)) continue;
        JS_TRY(store(interp, object, key.view(), JsValue::string(JsString::from_code_point(text.at(i)))));
    }
    return {};
}

}  // namespace

// Copies the source's enumerable own properties into `object`, reading values through getters and
// storing them as plain values. The order of the tests matters: a proxy must be caught before the
// object and function cases, or its properties would be read without its traps.
JsExpected<void> spread_object_properties(Interpreter& interp, ObjId object, const JsValue& source,
                                          std::span<const JsString> excluded) {
    if (source.is_string()) return spread_code_points(interp, object, source.as_string(), excluded);
    if (std::optional<ObjId> proxy = interp.proxy_id_of(source))
        return spread_proxy(interp, object, *proxy, source, excluded);
    // Null, undefined, numbers and other primitives that are not strings add nothing and raise no
    // error, so `{...null}` gives an empty object.
    if (!source.is_object() && !source.is_function()) return {};
    // A function's own properties live on its own object; a getter still
    // sees the function as `this`.
    const ObjId from = source.is_function() ? JS_TRY(interp.function_object(source.as_function())) : source.as_object();
    // Both lists are taken before the first getter runs; the symbol keys
    // come after the string keys, as the own-key order has them.
    const std::vector<JsString> keys = JS_TRY(interp.list_enumerable_keys(from));
    const std::vector<SymbolId> symbols = interp.objects.own_enumerable_symbol_keys(from);
    // Charged for both lists together, before the first value is copied; the loops then charge one
    // more step per key. A very large source can thus reach the run's limit before any getter has
    // run.
    JS_TRY(interp.charge_steps(copied_properties_steps(keys.size() + symbols.size())));
    for (const JsString& key : keys) {
        JS_TRY(interp.charge_step());
        // Skipped before the read, so the getter of an excluded property does not run.
        if (is_excluded(excluded, key)) continue;
        JsValue value = JS_TRY(interp.ordinary_get(from, key.view(), source));
        JS_TRY(store(interp, object, key.view(), std::move(value)));
    }
    for (const SymbolId symbol : symbols) {
        JS_TRY(interp.charge_step());
        // A getter before it may have removed it or made it non-enumerable.
        if (!interp.objects.has_own_enumerable_symbol(from, symbol)) continue;
        JsValue value = JS_TRY(interp.ordinary_get_symbol(from, symbol, source));
        interp.objects.set_symbol_value(object, symbol, std::move(value));
    }
    return {};
}

namespace {

// Joins a getter and a setter of the same key into one property. For `{get a() {}, set a(v) {}}`
// the first call defines `a` with only a getter; the second finds that accessor, keeps its getter
// and fills in the setter. If the key holds a data property, both halves start empty and the
// accessor replaces it.
JsExpected<void> define_literal_accessor(Interpreter& interp, ObjId object, const PropertyKey& key, JsValue function,
                                 AccessorKind kind) {
    std::optional<Property> existing = key.string_if()
                                           ? interp.objects.get_own_property(object, key.string_if()->text.view())
                                           : interp.objects.get_own_symbol_property(object, key.symbol_if()->id);
    std::optional<JsValue> get;
    std::optional<JsValue> set;
    if (existing) {
        if (const Property::Accessor* accessor = existing->accessor_if()) {
            get = accessor->get;
            set = accessor->set;
        }
    }
    (kind == AccessorKind::Getter ? get : set) = std::move(function);
    // Enumerable and configurable, like the other members of a literal; being configurable is also
    // what lets the second half of a pair redefine the property.
    Property property = Property::accessor(std::move(get), std::move(set), true, true);
    if (const PropertyKey::String* text = key.string_if()) {
        StoreResult<void> defined = interp.objects.define_property(object, text->text.view(), std::move(property));
        if (!defined) return std::unexpected(object_error_completion(defined.error()));
        return {};
    }
    interp.objects.define_symbol_property(object, key.symbol_if()->id, std::move(property));
    return {};
}

}  // namespace

// Gives the key's text when it can be read straight from the syntax tree, else null: for the
// prototype setter and for other kinds of key, such as computed ones, which must be evaluated. The
// pointer leads into the tree, so it is good only while the tree lives.
const std::string* literal_key_text(const ObjectMemberKeyValue& pair) {
    if (pair.is_proto_setter) return nullptr;
    if (const auto* identifier = pair.key.as<PropNameIdentifier>()) return &identifier->name;
    if (const auto* string = pair.key.as<PropNameString>()) return &string->value;
    return nullptr;
}

// `key` and `text` must stand for the same name: the first is where the value is stored, the
// second is what an anonymous function is called. Naming goes by the syntax of the value, so `{f:
// function() {}}` names the function "f" while `{f: g}` leaves the name of `g` alone. It has to
// happen before the value is moved into the store.
JsExpected<void> define_literal_value(Interpreter& interp, ObjId object, const ObjectMemberKeyValue& pair,
                                      const KeyRef& key, const std::string& text, JsValue value) {
    if (is_anonymous_definition(*pair.value))
        interp.set_function_name(value, function_name_for(interp, PropertyKey::string(JsString(text))));
    StoreResult<void> stored = interp.objects.set_own_value(object, key, std::move(value));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return {};
}

// Adds one member to a literal under construction. Members have to be added in source order, since
// a later one replaces an earlier one of the same key and a spread may run getters. Within a
// member the key is evaluated before the value: `{[k()]: v()}` calls `k` first. An error leaves
// the members already added in place.
JsExpected<void> add_object_member(Interpreter& interp, ObjId object, const ObjectMember& member, EnvId env,
                                   const SubExpressions& sub) {
    if (const auto* pair = member.as<ObjectMemberKeyValue>()) {
        if (pair->is_proto_setter) {
            // The value is evaluated even when it turns out not to fit as a prototype; it is then
            // dropped, and no own property is made in either case.
            JsValue prototype = JS_TRY(sub(interp, *pair->value, env));
            if (is_prototype_value(prototype))
                interp.objects.record(object).prototype = JS_TRY(prototype_link(interp, prototype));
            return {};
        }
        // A name or string key goes by its memo: running the literal again
        // neither makes the key's text a string nor hashes it. Resolving it
        // interns nothing, so it may come before the value as the general
        // path's key does.
        if (const std::string* text = literal_key_text(*pair)) {
            // The flat form adds these entries itself, by its node's memo.
            KeyMemo cold;
            const KeyRef key = interp.member_key(*text, cold);
            JsValue value = JS_TRY(sub(interp, *pair->value, env));
            return define_literal_value(interp, object, *pair, key, *text, std::move(value));
        }
        PropertyKey key = JS_TRY(eval_property_definition_key(interp, pair->key, env, sub));
        JsValue value = JS_TRY(sub(interp, *pair->value, env));
        if (is_anonymous_definition(*pair->value)) interp.set_function_name(value, function_name_for(interp, key));
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
            interp.objects.set_symbol_value(object, symbol->id, std::move(value));
            return {};
        }
        return store(interp, object, key.string_if()->text.view(), std::move(value));
    }
    if (const auto* spread = member.as<ObjectMemberSpread>()) {
        JsValue source = JS_TRY(sub(interp, *spread->argument, env));
        return spread_object_properties(interp, object, source);
    }
    // Reached only when the member is neither a key with a value nor a spread, so the cast is not
    // checked. A new kind of member must be handled above this line.
    const ObjectMemberAccessor& accessor = *member.as<ObjectMemberAccessor>();
    PropertyKey key = JS_TRY(eval_property_definition_key(interp, accessor.key, env, sub));
    JsValue function = JS_TRY(sub(interp, *accessor.function, env));
    // The accessor kind is part of the function's name: the getter in `{get size() {}}` is named
    // "get size".
    interp.set_function_name(function,
                             function_name_for(interp, key, accessor.kind == AccessorKind::Getter ? "get " : "set "));
    return define_literal_accessor(interp, object, key, std::move(function), accessor.kind);
}

namespace {

std::vector<JsValue> template_strings(std::span<const std::string> texts) {
    std::vector<JsValue> values;
    values.reserve(texts.size());
    for (const std::string& text : texts) values.push_back(JsValue::string(text));
    return values;
}

// A part whose escape the template grammar refuses has no cooked text.
std::vector<JsValue> template_strings(std::span<const std::optional<std::string>> texts) {
    // A refused part becomes undefined instead of being left out, so that each index still means
    // the same part in the cooked and the raw array.
    std::vector<JsValue> values;
    values.reserve(texts.size());
    for (const std::optional<std::string>& text : texts)
        values.push_back(text ? JsValue::string(*text) : JsValue::undefined());
    return values;
}

// The array returned is not yet frozen. The caller freezes it, because the array of cooked texts
// must first receive its `raw` property.
ObjId frozen_array(Interpreter& interp, std::vector<JsValue> values) {
    ElementSlots slots;
    slots.reserve(values.size());
    for (JsValue& value : values) slots.emplace_back(std::move(value));
    return interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots));
}

}  // namespace

// `site` is empty until the template is first evaluated and then holds an index into the
// interpreter's template objects, so each later evaluation passes the tag the same strings object.
// The tag is evaluated first, then the substitutions from left to right, and only then is the tag
// called.
JsResult eval_tagged_template(Interpreter& interp, const ExprTaggedTemplate& tagged, EnvId env,
                              const SubExpressions& sub, std::optional<std::uint32_t>& site) {
    JsValue function;
    JsValue this_value;
    const auto* member = tagged.tag->as<ExprMember>();
    const auto* name = tagged.tag->as<ExprIdentifier>();
    if (member && !member->object->is<ExprSuper>()) {
        // The object is evaluated once and kept, to serve both the lookup and the call: o.f
        // followed by a template calls `f` with `o` as `this`.
        this_value = JS_TRY(sub(interp, *member->object, env));
        PropertyKey key = JS_TRY(eval_member_key(interp, member->property, env, sub));
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
            function = JS_TRY(interp.get_symbol(this_value, symbol->id));
        } else {
            function = JS_TRY(interp.get_v(this_value, key.string_if()->text.view()));
        }
    } else if (name && in_with_body(interp, env)) {
        // Inside a `with` body a plain name may be a property of the `with` object, which must
        // then be the `this` of the call.
        function = JS_TRY(with_callee(interp, *name, env, this_value));
    } else {
        function = JS_TRY(sub(interp, *tagged.tag, env));
    }
    if (!site) {
        const ObjId raw = frozen_array(interp, template_strings(tagged.raw));
        interp.objects.freeze(raw);
        const ObjId strings = frozen_array(interp, template_strings(tagged.cooked));
        // `raw` is defined before `strings` is frozen, since a frozen object takes no new
        // property.
        StoreResult<void> defined =
            interp.objects.define_property(strings, "raw", Property::data(JsValue::object(raw), false, false, false));
        if (!defined) return std::unexpected(object_error_completion(defined.error()));
        interp.objects.freeze(strings);
        interp.template_objects.push_back(strings);
        // Set last, once the object is in the list, so a failure above leaves the site empty and
        // the next evaluation builds it again. If the push brings the list to 3 objects, the site
        // holds 2.
        site = static_cast<std::uint32_t>(interp.template_objects.size() - 1);
    } else if (*site >= interp.template_objects.size()) {
        return Interpreter::internal_error("a tagged template site without its template object");
    }

    std::vector<JsValue> args;
    args.reserve(tagged.exprs.size() + 1);
    args.push_back(JsValue::object(interp.template_objects[*site]));
    for (const Expr& substitution : tagged.exprs) args.push_back(JS_TRY(sub(interp, substitution, env)));
    // Checked only after the substitutions have run, so their effects take place, and an error of
    // theirs is the one reported, even when the tag cannot be called.
    if (!function.is_function())
        return type_error("tagged template tag is not a function (got " + std::string(interp.typeof_name(function)) + ")");
    return interp.call_function(function.as_function(), std::move(this_value), std::move(args));
}

JsExpected<void> spread_elements(Interpreter& interp, const JsValue& iterable, std::vector<JsValue>& values,
                                 std::size_t holes) {
    // Spread can double an array per statement; the list is refused where
    // the array could no longer be indexed, before the memory is spent.
    const std::size_t before = values.size();
    // The inner `min` keeps the unsigned subtraction from wrapping: with as many holes as
    // k_max_elements or more, the limit passed is 0 and not a huge number.
    JS_TRY(iterable_to_list(interp, iterable, values, k_max_elements - std::min<std::size_t>(k_max_elements, holes)));
    // A second pass over the values: the list's, then the array's.
    return interp.charge_work(values.size() - before, k_elements_per_step);
}

// `values` holds the elements without the holes, and `holes` the positions of the holes in the
// finished array. The positions must be strictly ascending and below the total count; a position
// that is never met would make the loop take more values than there are.
JsResult array_of_elements(Interpreter& interp, std::vector<JsValue> values, std::span<const std::size_t> holes) {
    const std::size_t count = values.size() + holes.size();
    if (count > k_max_elements) return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayLength));
    ElementSlots slots;
    slots.reserve(count);
    if (holes.empty()) [[likely]] {
        // Every slot is stored and the reserve holds them all.
        for (JsValue& value : values) slots.append_in_place(std::move(value));
        return JsValue::object(
            interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype, std::move(slots)));
    }
    auto hole = holes.begin();
    auto value = values.begin();
    // For `[1,,2]` the values are 1 and 2 and the holes are {1}, so the count is 3: index 0 takes
    // 1, index 1 matches the hole, and index 2 takes 2.
    for (std::size_t index = 0; index < count; ++index) {
        if (hole != holes.end() && *hole == index) {
            // An empty slot is a hole, which differs from a slot that stores undefined.
            slots.emplace_back(std::nullopt);
            ++hole;
        } else {
            slots.emplace_back(std::move(*value++));
        }
    }
    return JsValue::object(
        interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype, std::move(slots)));
}

// The text so far is `m_head`, if set, followed by `m_text`. A value that comes before any text is
// kept whole as the head; later ones are appended to `m_text`. With the values "ab" and "c", "ab"
// becomes the head, "c" goes to `m_text`, and finish() joins them to "abc".
JsExpected<void> TemplateText::append_value(Interpreter& interp, const JsValue& part) {
    // Conversion may run script and fail, so it comes before either member is touched.
    JsString converted = JS_TRY(interp.to_string(part));
    if (!m_head && m_text.empty()) {
        m_head = std::move(converted);
        return {};
    }
    // The limit counts bytes and covers head and text together. It is tested before appending, so
    // an overlong result is refused before its memory is spent; a text of exactly the maximum size
    // passes.
    if ((m_head ? m_head->byte_size() : 0) + m_text.size() + converted.byte_size() > JsString::k_max_byte_size)
        return range_error("Invalid string length");
    m_text += converted.view();
    return {};
}

JsResult TemplateText::finish() {
    // Without a head, `m_text` is the whole result and no join is needed.
    if (!m_head) return JsValue::string(m_text);
    std::optional<JsString> joined = JsString::concat(*m_head, JsString(m_text));
    if (!joined) return range_error("Invalid string length");
    return JsValue::string(std::move(*joined));
}

}  // namespace js
