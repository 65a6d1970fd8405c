// Property access on any value: Get, Set (sloppy and strict), HasProperty,
// the own-property read, Delete, the own-key list of ordinary objects and
// SetFunctionName.
//
// These sit between every caller and the object store: they count a step
// and test the run limits (get_v, has_property, set_v), price what grows
// with the input beyond that step (a long key hashed whole, a prototype walk
// past its first links, a listing of own keys), send primitives to
// the prototype of their kind without wrapping them, answer a string's
// "length" and code-point indices, read and write typed-array elements, and
// call getters and setters with the receiver the access started from.

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "interpreter/member_site.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

std::string quoted_key(std::string_view key) { return "'" + std::string(key) + "'"; }

bool has_function_setter(const PropertyLookup::Accessor& accessor) {
    return accessor.set && accessor.set->is_function();
}

// The part of an ordinary set that an existing property decides, for string
// and symbol keys alike: a read-only data property ignores the write and an
// accessor runs its setter (or ignores it), both ending the set; an empty
// answer leaves the store of `value` to the caller.
std::optional<JsExpected<void>> set_through_found(Interpreter& interp, const PropertyLookup& found, JsValue& value,
                                                  JsValue& receiver) {
    if (const PropertyLookup::Data* data = found.data_if()) {
        if (!data->writable) return JsExpected<void>{};
        return std::nullopt;
    }
    const PropertyLookup::Accessor* accessor = found.accessor_if();
    if (!accessor) return std::nullopt;
    if (!has_function_setter(*accessor)) return JsExpected<void>{};
    std::vector<JsValue> args;
    args.push_back(std::move(value));
    JsResult called = interp.call_function(accessor->set->as_function(), std::move(receiver), std::move(args));
    if (!called) return std::unexpected(std::move(called.error()));
    return JsExpected<void>{};
}

// An array index at or past the length of an array whose "length" is
// read-only: no element can be added there.
bool index_beyond_read_only_length(const ObjectRecord& record, const KeyRef& key) {
    if (!record.elements || !record.length_read_only) return false;
    return key.route == KeyRef::Route::Index && key.index >= record.elements->size();
}

// The decimal text of an array index, on the stack: the key a number index
// converts to, for the accesses that go the general way.
class IndexText {
public:
    explicit IndexText(std::uint32_t index) {
        m_size = static_cast<std::size_t>(std::to_chars(m_digits, m_digits + sizeof m_digits, index).ptr - m_digits);
    }
    std::string_view view() const { return {m_digits, m_size}; }

private:
    char m_digits[10];  // 4294967294 has ten
    std::size_t m_size = 0;
};

// The hashing of an index's text is priced by its length, which is at most
// ten bytes: below one step, so an index access costs its own step only.
static_assert(k_hashed_bytes_per_step > 10);

// charge_work of a key's hashing and of a prototype walk, tested inline:
// nearly every name and walk is short of one step, and then there is
// nothing to charge.
[[gnu::always_inline]] inline JsExpected<void> charge_name(Interpreter& interp, std::string_view name) {
    if (name.size() < k_hashed_bytes_per_step) [[likely]]
        return {};
    return interp.charge_work(name.size(), k_hashed_bytes_per_step);
}
[[gnu::always_inline]] inline JsExpected<void> charge_hops(Interpreter& interp, std::uint64_t hops) {
    if (hops < k_near_hops) [[likely]]
        return {};
    return interp.charge_walk(hops);
}

// The rest of an access whose walk met a proxy at the end of the prototype
// chain: the proxy's [[Get]], [[HasProperty]] or [[Set]] with the access's
// receiver, a call level deeper. Out of line and cold: most chains end
// without one, and the accesses that meet none stay small.
[[gnu::cold, gnu::noinline]] JsResult get_through_chain_proxy(Interpreter& interp, ObjId proxy, PropertyKey key,
                                                             JsValue receiver) {
    return interp.proxy_get_guarded(proxy, key, std::move(receiver));
}
[[gnu::cold, gnu::noinline]] JsResult get_through_chain_proxy(Interpreter& interp, ObjId proxy, std::string_view key,
                                                             JsValue receiver) {
    return get_through_chain_proxy(interp, proxy, PropertyKey::string(JsString(key)), std::move(receiver));
}
[[gnu::cold, gnu::noinline]] JsExpected<bool> has_through_chain_proxy(Interpreter& interp, ObjId proxy,
                                                                     PropertyKey key) {
    return interp.guarded([&] { return interp.proxy_has(proxy, key); });
}
// The answer of the proxy's "set": false when it refused the write.
[[gnu::cold, gnu::noinline]] JsExpected<bool> set_through_chain_proxy(Interpreter& interp, ObjId proxy,
                                                                     PropertyKey key, JsValue value,
                                                                     JsValue receiver) {
    return interp.proxy_set(proxy, key, std::move(value), std::move(receiver));
}

}  // namespace

// --- Routing -----------------------------------------------------------------------

bool Interpreter::is_proxy_object(ObjId object) const { return objects.kind_if<ObjectKind::Proxy>(object) != nullptr; }

bool Interpreter::is_string_wrapper(ObjId object, const JsString*& text) const {
    const auto* wrapper = objects.kind_if<ObjectKind::PrimitiveWrapper>(object);
    if (!wrapper || !wrapper->value.is_string()) return false;
    text = &wrapper->value.as_string();
    return true;
}

JsExpected<Interpreter::ObjectRoute> Interpreter::route_of(const JsValue& base) const {
    if (base.is_object()) return ObjectRoute{base.as_object(), is_proxy_object(base.as_object())};
    if (std::optional<ObjId> proxy = callable_proxy_of(base.as_function())) return ObjectRoute{*proxy, true};
    ObjId object = JS_TRY(function_object(base.as_function()));
    return ObjectRoute{object, false};
}

namespace {

// The prototype a primitive base reads through; none before the realm is
// set up, when the access answers undefined.
std::optional<ObjId> primitive_prototype(const Intrinsics& intrinsics, JsValue::Kind kind) {
    switch (kind) {
    case JsValue::Kind::Bool: return intrinsics.boolean_prototype;
    case JsValue::Kind::Number: return intrinsics.number_prototype;
    case JsValue::Kind::Str: return intrinsics.string_prototype;
    case JsValue::Kind::Symbol: return intrinsics.symbol_prototype;
    case JsValue::Kind::BigInt: return intrinsics.bigint_prototype;
    default: return std::nullopt;
    }
}

// A string's code point at `index` as a one-code-point string; undefined
// past the end. JsString indexes in O(1) (ASCII text directly, other text
// through its shared offset table), so a loop over s[i] stays linear.
JsValue string_code_point(const JsString& text, std::uint64_t index) {
    if (index >= text.length()) return JsValue::undefined();
    return JsValue::string(JsString::from_code_point(text.at(index)));
}

}  // namespace

// --- Get ----------------------------------------------------------------------------

JsResult Interpreter::get_v(const JsValue& base, std::string_view key) { return get_v(base, objects.resolve_key(key)); }

JsResult Interpreter::get_v(const JsValue& base, const KeyRef& key) {
    JS_TRY(charge_step());
    JS_TRY(charge_work(key.text.size(), k_hashed_bytes_per_step));
    switch (base.kind()) {
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null:
        return type_error("Cannot read properties of " + base.to_display_string() + " (reading " +
                          quoted_key(key.text) + ")");
    case JsValue::Kind::Str: {
        const JsString& text = base.as_string();
        if (key.route == KeyRef::Route::Length) return JsValue::number(static_cast<double>(text.length()));
        // String.prototype is not consulted for an index.
        std::optional<std::uint64_t> index =
            key.route == KeyRef::Route::Index ? std::optional<std::uint64_t>(key.index) : parse_string_index(key.text);
        if (index) return string_code_point(text, *index);
        if (!intrinsics.string_prototype) return JsValue::undefined();
        return ordinary_get(*intrinsics.string_prototype, key, base);
    }
    case JsValue::Kind::Bool:
    case JsValue::Kind::Number:
    case JsValue::Kind::Symbol:
    case JsValue::Kind::BigInt: {
        std::optional<ObjId> prototype = primitive_prototype(intrinsics, base.kind());
        if (!prototype) return JsValue::undefined();
        return ordinary_get(*prototype, key, base);
    }
    case JsValue::Kind::Function:
    case JsValue::Kind::Object: {
        ObjectRoute route = JS_TRY(route_of(base));
        if (route.is_proxy) return proxy_get_guarded(route.id, PropertyKey::string(JsString(key.text)), base);
        return ordinary_get(route.id, key, base);
    }
    }
    return JsValue::undefined();
}

JsResult Interpreter::ordinary_get(ObjId object, std::string_view key, JsValue receiver) {
    return ordinary_get(object, objects.resolve_key(key), std::move(receiver));
}

JsResult Interpreter::ordinary_get(ObjId object, const KeyRef& key, JsValue receiver) {
    if (objects.record(object).kind) {
        const JsString* text = nullptr;
        if (!key.text.empty() && is_string_wrapper(object, text)) {
            if (key.route == KeyRef::Route::Length) return JsValue::number(static_cast<double>(text->length()));
            std::optional<std::uint64_t> index = parse_string_index(key.text);
            if (index && *index < text->length()) return string_code_point(*text, *index);
        }
        TypedArrayView view = objects.typed_array_view(object);
        if (view.is_typed_array()) {
            if (std::optional<double> n = canonical_numeric_index_string(key.text))
                return typed_array_element(object, view, *n);
        }
    }
    PropertyLookup found = objects.find_property(object, key);
    JS_TRY(charge_walk(found.hops));
    if (const PropertyLookup::Data* data = found.data_if()) return data->value;
    if (const PropertyLookup::Accessor* accessor = found.accessor_if()) {
        if (accessor->get && accessor->get->is_function())
            return call_function(accessor->get->as_function(), std::move(receiver), {});
        return JsValue::undefined();
    }
    if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]]
        return get_through_chain_proxy(*this, *proxy, key.text, std::move(receiver));
    return JsValue::undefined();
}

namespace {

// Whether ordinary_get and ordinary_set treat the string keys of `record`
// as any object's: true unless its kind is a proxy, a primitive wrapper (a
// String object answers "length" and its indices) or a typed array (which
// answers canonical numeric keys, "Infinity" and "NaN" among them).
bool routes_named_keys_plainly(const ObjectRecord& record) {
    const ObjectKind* kind = record.kind.get();
    if (!kind) return true;
    return !kind->get_if<ObjectKind::Proxy>() && !kind->get_if<ObjectKind::PrimitiveWrapper>() &&
           !kind->get_if<TypedArrayData>();
}

}  // namespace

// For an object whose kind routes no key, get_v comes down to find_property
// priced: this is that path, by the key's id, through the site's cache, with
// the same charges, in the same order, and the same answers. A receiver of
// a shape the site has an entry for reads its own slot, or the holder's
// entry when the prototype epoch says that no link between them has
// changed; the spot alone (checked in O(1) per record by named_at) serves a
// receiver of another shape, and the walk anything else. A getter found on the way (a
// class's `get size()`) runs as it would at the end of the walk.
//
// The data hits come first, on their own: they save no register and make
// no frame, and anything else is get_member_general's, called last.
JsResult Interpreter::get_member(const JsValue& base, const MemberPropNamed& named, MemberSite& site) {
    if (!base.is_object() || site.owner != m_serial || site.long_name) [[unlikely]]
        return get_member_general(base, named, site);
    const ObjectRecord& record = objects.record(base.as_object());
    // An entry is only ever filled for the site's key, a named one: a site
    // of "length" or of a missing name has none, and a hit need not read
    // the route.
    if (const MemberShapeEntry* entry = site.entry_for(record.properties.shape_token())) [[likely]] {
        if (routes_named_keys_plainly(record)) [[likely]] {
            // The charges touch no record: the value stays where it is.
            if (entry->depth == 0) {
                JS_TRY(charge_step());
                return record.properties.shaped_value(entry->pos);
            }
            if (record.prototype == entry->prototype && objects.prototype_epoch() == entry->epoch &&
                record.lazy_tag == 0) [[likely]] {
                const ConstPropertyRef property =
                    std::as_const(objects.record(entry->holder).properties).at(entry->pos, site.key);
                if (const JsValue* data = property ? property.value() : nullptr) [[likely]] {
                    JS_TRY(charge_step());
                    JS_TRY(charge_hops(*this, entry->depth));
                    return *data;
                }
            }
        }
    } else if (site.route == k_length_route && site.key != k_missing_key && !record.kind && record.elements) {
        // An array's length, answered by its first record: a loop's
        // `i < list.length` meets it at every turn.
        JS_TRY(charge_step());
        return JsValue::number(static_cast<double>(record.elements->size()));
    }
    return get_member_general(base, named, site);
}

JsResult Interpreter::get_member_general(const JsValue& base, const MemberPropNamed& named, MemberSite& site) {
    if (base.is_object() && site.owner == m_serial && site.key != k_missing_key) [[likely]] {
        const ObjectRecord& record = objects.record(base.as_object());
        if (routes_named_keys_plainly(record)) [[likely]] {
            if (site.route == k_named_route) [[likely]] {
                JS_TRY(charge_step());
                if (site.long_name) [[unlikely]]
                    JS_TRY(charge_name(*this, named.name));
                if (const MemberShapeEntry* entry = site.entry_for(record.properties.shape_token())) [[likely]] {
                    if (entry->depth == 0) return record.properties.shaped_value(entry->pos);
                    if (record.prototype == entry->prototype && objects.prototype_epoch() == entry->epoch &&
                        record.lazy_tag == 0) [[likely]] {
                        const ConstPropertyRef property =
                            std::as_const(objects.record(entry->holder).properties).at(entry->pos, site.key);
                        if (const JsValue* data = property ? property.value() : nullptr) [[likely]] {
                            JsValue value = *data;
                            JS_TRY(charge_hops(*this, entry->depth));
                            return value;
                        }
                        if (property) return get_through_accessor(base, *property.accessor(), entry->depth);
                    }
                }
                return get_member_found(base, named, site.key, site);
            }
            // An array's length is get_member's; any other record's goes the
            // general way below.
        }
    }
    const KeyRef key = site_key(named.name, site);
    if (!base.is_object() || !key.id || site.owner != m_serial) return get_v(base, key);
    const ObjId object = base.as_object();
    const ObjectRecord& record = objects.record(object);
    if (!routes_named_keys_plainly(record)) return get_v(base, key);
    if (key.route == KeyRef::Route::Length) {
        if (record.kind || !record.elements) return get_v(base, key);
        JS_TRY(charge_step());
        JS_TRY(charge_name(*this, key.text));
        return JsValue::number(static_cast<double>(record.elements->size()));
    }
    JS_TRY(charge_step());
    JS_TRY(charge_name(*this, key.text));
    return get_member_found(base, named, *key.id, site);
}

JsResult Interpreter::get_member_found(const JsValue& base, const MemberPropNamed& named, KeyId key,
                                       MemberSite& site) {
    const ObjId object = base.as_object();
    NamedSpot spot{site.depth, site.pos};
    ConstPropertyRef property;
    if (site.has_spot) property = objects.named_at(object, key, spot);
    if (!property) {
        const NamedLookup found = objects.find_named(object, key);
        if (!found.property) {
            JS_TRY(charge_hops(*this, found.hops));
            if (found.proxy) [[unlikely]]
                return get_through_chain_proxy(*this, *found.proxy, named.name, base);
            return JsValue::undefined();
        }
        property = found.property;
        spot = found.spot;
        site.depth = spot.depth;
        site.pos = spot.pos;
        site.has_spot = true;
    }
    // Marks records only: `property` stays good.
    fill_member_site(site, object, spot);
    if (const JsValue* data = property.value()) {
        JsValue value = *data;
        JS_TRY(charge_hops(*this, spot.depth));
        return value;
    }
    return get_through_accessor(base, *property.accessor(), spot.depth);
}

void Interpreter::fill_member_site(MemberSite& site, ObjId object, NamedSpot spot) {
    const ObjectRecord& record = objects.record(object);
    const std::uintptr_t token = record.properties.shape_token();
    // A dictionary or a lazy record has no shape to tell it by; an own hit
    // needs a slot.
    if (token == 0 || record.lazy_tag != 0) return;
    if (spot.depth == 0 && token == PropertyTable::k_no_keys_token) return;
    MemberShapeEntry* entry = site.entry_to_fill(token);
    if (!entry) return;
    entry->shape = MemberSite::k_no_shape;
    entry->depth = spot.depth;
    entry->pos = spot.pos;
    if (spot.depth != 0) {
        // Every link up to the holder is watched: a change to any of them
        // raises the epoch the hit is checked against.
        ObjId link = *record.prototype;
        entry->prototype = link;
        for (std::uint32_t depth = 1;; ++depth) {
            objects.watch(link);
            if (depth == spot.depth) break;
            link = *objects.record(link).prototype;
        }
        entry->holder = link;
        entry->epoch = objects.prototype_epoch();
    }
    entry->shape = token;
}

KeyRef Interpreter::site_key(std::string_view name, MemberSite& site) {
    if (site.owner == m_serial) {
        if (site.key != k_missing_key)
            return KeyRef{name, site.key, 0, 0, site.route == k_length_route ? KeyRef::Route::Length : KeyRef::Route::Named};
        // A missing name stays missing until the interner grows.
        if (site.route == objects.interner().size()) return KeyRef{name, std::nullopt, site.route};
    }
    KeyRef key = objects.resolve_key(name);
    // As member_key: only names and "length" are kept. A canonical numeric
    // name ("NaN", "Infinity") is answered by a typed array on a chain,
    // where no entry could tell: its site stays unowned, and goes the
    // general way.
    if (key.route == KeyRef::Route::Index || canonical_numeric_index_string(name)) return key;
    if (key.id) {
        site = MemberSite{};
        site.owner = m_serial;
        site.key = *key.id;
        site.route = key.route == KeyRef::Route::Length ? k_length_route : k_named_route;
        site.long_name = name.size() >= k_hashed_bytes_per_step;
    } else if (key.route == KeyRef::Route::Named) {
        site = MemberSite{};
        site.owner = m_serial;
        site.key = k_missing_key;
        site.route = static_cast<std::uint32_t>(key.keys_when_missing);
    }
    return key;
}

// The end of get_member at an accessor `hops` links up: the walk priced,
// then its getter called on the receiver the access started from.
JsResult Interpreter::get_through_accessor(const JsValue& base, const Property::Accessor& accessor,
                                           std::uint32_t hops) {
    const std::optional<std::uint32_t> getter =
        accessor.get && accessor.get->is_function() ? std::optional<std::uint32_t>(accessor.get->as_function())
                                                    : std::nullopt;
    JS_TRY(charge_hops(*this, hops));
    if (!getter) return JsValue::undefined();
    return call_function(*getter, base, {});
}

JsValue Interpreter::typed_array_element(ObjId object, const TypedArrayView& view, double n) const {
    return typed_array_element_value(objects, object, view, n).value_or(JsValue::undefined());
}

Interpreter::IndexRoute Interpreter::index_route_of_kind(ObjId object, TypedArrayView& view) const {
    view = objects.typed_array_view(object);
    if (view.is_typed_array()) return IndexRoute::TypedArray;
    const JsString* text = nullptr;
    if (is_proxy_object(object) || is_string_wrapper(object, text)) return IndexRoute::General;
    return IndexRoute::Elements;
}

JsResult Interpreter::get_index(const JsValue& base, std::uint32_t index) {
    if (base.is_object()) {
        const ObjId object = base.as_object();
        if (!objects.record(object).kind) [[likely]] {
            // The charge touches no record: the element stays where it is.
            if (const JsValue* element = objects.own_element(object, index)) {
                JS_TRY(charge_step());
                return *element;
            }
        }
    }
    return get_index_general(base, index);
}

JsResult Interpreter::get_index_general(const JsValue& base, std::uint32_t index) {
    if (base.is_object()) {
        const ObjId object = base.as_object();
        TypedArrayView view;
        switch (index_route(object, view)) {
        case IndexRoute::Elements:
            // A present element is found on the object itself; a hole
            // reads through the prototype chain, the general way.
            if (const JsValue* element = objects.own_element(object, index)) {
                JsValue value = *element;
                JS_TRY(charge_step());
                return value;
            }
            break;
        case IndexRoute::TypedArray:
            JS_TRY(charge_step());
            return typed_array_element(object, view, index);
        case IndexRoute::General: break;
        }
    } else if (base.is_string()) {
        JS_TRY(charge_step());
        return string_code_point(base.as_string(), index);
    }
    return get_v(base, IndexText(index).view());
}

JsResult Interpreter::get_symbol(const JsValue& base, SymbolId symbol) {
    switch (base.kind()) {
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null:
        return type_error("Cannot read properties of " + base.to_display_string() + " (reading a Symbol key)");
    case JsValue::Kind::Function:
    case JsValue::Kind::Object: {
        ObjectRoute route = JS_TRY(route_of(base));
        if (route.is_proxy) return guarded([&] { return proxy_get(route.id, PropertyKey::symbol(symbol), base); });
        return ordinary_get_symbol(route.id, symbol, base);
    }
    default: {
        std::optional<ObjId> prototype = primitive_prototype(intrinsics, base.kind());
        if (!prototype) return JsValue::undefined();
        return ordinary_get_symbol(*prototype, symbol, base);
    }
    }
}

JsResult Interpreter::ordinary_get_symbol(ObjId object, SymbolId symbol, JsValue receiver) {
    PropertyLookup found = objects.find_symbol_property(object, symbol);
    JS_TRY(charge_walk(found.hops));
    if (const PropertyLookup::Data* data = found.data_if()) return data->value;
    if (const PropertyLookup::Accessor* accessor = found.accessor_if()) {
        if (accessor->get && accessor->get->is_function())
            return call_function(accessor->get->as_function(), std::move(receiver), {});
        return JsValue::undefined();
    }
    if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]]
        return get_through_chain_proxy(*this, *proxy, PropertyKey::symbol(symbol), std::move(receiver));
    return JsValue::undefined();
}

JsResult Interpreter::get_by_key(const JsValue& base, const PropertyKey& key) {
    if (base.is_object() || base.is_function()) {
        ObjectRoute route = JS_TRY(route_of(base));
        if (route.is_proxy) return proxy_get_guarded(route.id, key, base);
    }
    if (const PropertyKey::Symbol* symbol = key.symbol_if()) return get_symbol(base, symbol->id);
    return get_v(base, key.string_if()->text.view());
}

// --- HasProperty and the own-property read ---------------------------------------------

JsExpected<bool> Interpreter::has_property(const JsValue& base, std::string_view key) {
    JS_TRY(charge_step());
    JS_TRY(charge_work(key.size(), k_hashed_bytes_per_step));
    if (!base.is_object() && !base.is_function()) return false;
    ObjectRoute route = JS_TRY(route_of(base));
    if (route.is_proxy) return guarded([&] { return proxy_has(route.id, PropertyKey::string(JsString(key))); });
    return ordinary_has_property(route.id, key);
}

JsExpected<bool> Interpreter::ordinary_has_property(ObjId object, std::string_view key) {
    if (objects.record(object).kind) {
        if (objects.typed_array_view(object).is_typed_array()) {
            if (std::optional<double> n = canonical_numeric_index_string(key))
                return is_valid_integer_index(objects, object, *n);
        }
        const JsString* text = nullptr;
        if (!key.empty() && is_string_wrapper(object, text)) {
            if (key == "length") return true;
            std::optional<std::uint64_t> index = parse_string_index(key);
            if (index && *index < text->length()) return true;
        }
    }
    PropertyLookup found = objects.find_property(object, key);
    JS_TRY(charge_walk(found.hops));
    if (!found.absent()) return true;
    if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]]
        return has_through_chain_proxy(*this, *proxy, PropertyKey::string(JsString(key)));
    return false;
}

JsResult Interpreter::plain_value_in_chain(ObjId object, std::string_view key) {
    PropertyLookup found = objects.find_property(object, key);
    JS_TRY(charge_walk(found.hops));
    if (const PropertyLookup::Data* data = found.data_if()) return data->value;
    return JsValue::undefined();
}

JsExpected<bool> Interpreter::ordinary_has_symbol_property(ObjId object, SymbolId symbol) {
    PropertyLookup found = objects.find_symbol_property(object, symbol);
    JS_TRY(charge_walk(found.hops));
    if (!found.absent()) return true;
    if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]]
        return has_through_chain_proxy(*this, *proxy, PropertyKey::symbol(symbol));
    return false;
}

std::optional<Property> Interpreter::ordinary_get_own_property(ObjId object, std::string_view key) const {
    TypedArrayView view = objects.typed_array_view(object);
    if (view.is_typed_array()) {
        if (std::optional<double> n = canonical_numeric_index_string(key)) {
            std::optional<JsValue> element = typed_array_element_value(objects, object, view, *n);
            if (!element) return std::nullopt;
            return Property::data(std::move(*element), true, true, true);
        }
    }
    return objects.get_own_property(object, key);
}

// --- Set ----------------------------------------------------------------------------------

JsExpected<void> Interpreter::set_v(const JsValue& base, std::string_view key, JsValue value) {
    return set_v(base, objects.resolve_key(key), std::move(value));
}

JsExpected<void> Interpreter::set_v(const JsValue& base, const KeyRef& key, JsValue value) {
    JS_TRY(charge_step());
    JS_TRY(charge_work(key.text.size(), k_hashed_bytes_per_step));
    switch (base.kind()) {
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null:
        return type_error("Cannot set properties of " + base.to_display_string() + " (setting " +
                          quoted_key(key.text) + ")");
    case JsValue::Kind::Function:
    case JsValue::Kind::Object: {
        ObjectRoute route = JS_TRY(route_of(base));
        if (route.is_proxy) {
            JS_TRY(proxy_set(route.id, PropertyKey::string(JsString(key.text)), std::move(value), base));
            return {};
        }
        if (base.is_object() && route.id == global_object) {
            JS_TRY(ordinary_set(route.id, key, value, base));
            // A global binding of the same name follows the property.
            envs.set_binding_value(global_env, key.text, std::move(value));
            return {};
        }
        return ordinary_set(route.id, key, std::move(value), base);
    }
    default:
        // Primitives have no own properties to write, and no setter of
        // their prototype runs.
        return {};
    }
}

// An own writable data property of an object whose kind routes no key,
// written where it stands: what set_v and set_property come down to for it
// (found at once, no refusal, no slot to fill, no setter). A receiver of a
// shape whose slot the site has written or read as its own takes the value
// there. Anything else, and every write to the global object (its bindings
// follow its properties), goes the general way, but for a key the object
// lacks (put_member_absent).
//
// The own writes come first, on their own, as get_member's hits.
JsExpected<void> Interpreter::put_member(const JsValue& base, const MemberPropNamed& named, JsValue value,
                                         bool strict, MemberSite& site) {
    // As in get_member, only a named site has entries.
    if (base.is_object() && site.owner == m_serial && !site.long_name) [[likely]] {
        const ObjId object = base.as_object();
        ObjectRecord& record = objects.record(object);
        const MemberShapeEntry* entry = site.entry_for(record.properties.shape_token());
        if (entry && entry->depth == 0 && object != global_object && routes_named_keys_plainly(record)) [[likely]] {
            // The charge touches no record, so the slot stays good.
            JS_TRY(charge_step());
            record.properties.shaped_value(entry->pos) = std::move(value);
            return {};
        }
    }
    return put_member_general(base, named, std::move(value), strict, site);
}

JsExpected<void> Interpreter::put_member_general(const JsValue& base, const MemberPropNamed& named, JsValue&& value,
                                                 bool strict, MemberSite& site) {
    if (base.is_object() && site.owner == m_serial && site.route == k_named_route && site.key != k_missing_key)
        [[likely]] {
        const ObjId object = base.as_object();
        ObjectRecord& record = objects.record(object);
        const MemberShapeEntry* entry = site.entry_for(record.properties.shape_token());
        if (entry && entry->depth == 0 && object != global_object && routes_named_keys_plainly(record)) [[likely]] {
            // Neither charge touches a record, so the slot stays good.
            JS_TRY(charge_step());
            if (site.long_name) [[unlikely]]
                JS_TRY(charge_name(*this, named.name));
            record.properties.shaped_value(entry->pos) = std::move(value);
            return {};
        }
        // A key this site added to receivers of the shape, their chain
        // unchanged since: put_member_absent's charges and store, without
        // its walk. The receiver must take the key as that add did: its
        // record made, extensible, of no kind, and no link of a chain.
        if (entry && entry->pos == MemberShapeEntry::k_add_pos && record.prototype == entry->prototype &&
            objects.prototype_epoch() == entry->epoch && object != global_object && !record.kind &&
            !record.non_extensible && !record.watched && record.lazy_tag == 0) {
            if (strict) JS_TRY(charge_hops(*this, entry->depth));
            JS_TRY(charge_step());
            JS_TRY(charge_name(*this, named.name));
            JS_TRY(charge_hops(*this, entry->depth));
            // The charges touch no record: `record` and `entry` stay good.
            record.properties.insert_new_plain(site.key, std::move(value), objects.shapes());
            return {};
        }
    }
    const KeyRef key = site_key(named.name, site);
    if (base.is_object() && key.id && key.route == KeyRef::Route::Named && site.owner == m_serial) {
        const ObjId object = base.as_object();
        ObjectRecord& record = objects.record(object);
        if (object != global_object && routes_named_keys_plainly(record)) {
            PropertyRef property;
            if (site.has_spot && site.depth == 0) property = ObjectStore::own_named_at(record, *key.id, site.pos);
            if (!property) {
                std::uint32_t pos = 0;
                property = ObjectStore::own_named_find(record, *key.id, pos);
                if (property && property.value()) {
                    site.depth = 0;
                    site.pos = pos;
                    site.has_spot = true;
                }
            }
            if (property && property.writable()) {
                fill_member_site(site, object, NamedSpot{0, site.pos});
                // Neither charge touches a record, so `property` stays good.
                JS_TRY(charge_step());
                JS_TRY(charge_name(*this, key.text));
                *property.value() = std::move(value);
                return {};
            }
            if (!property && record.lazy_tag == 0 && !record.non_extensible)
                return put_member_absent(base, key, std::move(value), strict, site);
        }
    }
    if (strict) return set_property(base, key, std::move(value));
    return set_v(base, key, std::move(value));
}

// The general way walks the chain for the key twice, in set_property when
// strict and in ordinary_set; with nothing found both walks end alike, no
// refusal or setter comes of them, and the key is added to the object. One
// walk, then the same charges in the same order, and the same store.
JsExpected<void> Interpreter::put_member_absent(const JsValue& base, const KeyRef& key, JsValue value,
                                                bool strict, MemberSite& site) {
    const ObjId object = base.as_object();
    const NamedLookup found = objects.find_named(object, *key.id);
    if (found.property || found.proxy) {
        if (strict) return set_property(base, key, std::move(value));
        return set_v(base, key, std::move(value));
    }
    if (strict) JS_TRY(charge_walk(found.hops));
    JS_TRY(charge_step());
    JS_TRY(charge_work(key.text.size(), k_hashed_bytes_per_step));
    JS_TRY(charge_walk(found.hops));
    const std::uintptr_t token = objects.record(object).properties.shape_token();
    StoreResult<void> stored = objects.set_own_value(object, key, std::move(value));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    fill_member_add(site, object, token, found.hops, key.text);
    return {};
}

// Keeps on `site` that receivers of shape `token` (which `object` had) add
// the key when their link is the one `object` has and no link up to the
// chain's end, `hops` of them, changes: each is watched. Not for a receiver
// whose add put_member could not repeat as it stands (a kind, a link of a
// chain, no link at all, a dictionary), nor when a link is lazy (the
// general walk may make its properties) or the key may be an index (its
// add marks the record).
void Interpreter::fill_member_add(MemberSite& site, ObjId object, std::uintptr_t token, std::uint32_t hops,
                                  std::string_view name) {
    if (site.owner != m_serial || site.route != k_named_route || site.key == k_missing_key) return;
    const ObjectRecord& record = objects.record(object);
    if (token == 0 || hops == 0 || record.kind || record.watched || !record.prototype || object == global_object)
        return;
    if (!name.empty() && static_cast<unsigned char>(name[0] - '0') <= 9) return;
    ObjId link = *record.prototype;
    for (std::uint32_t depth = 1;; ++depth) {
        const ObjectRecord& rec = objects.record(link);
        if (rec.lazy_tag != 0) return;
        if (depth == hops) {
            // The walk ended here, not at a cycle's guard.
            if (rec.prototype) return;
            break;
        }
        if (!rec.prototype) return;
        link = *rec.prototype;
    }
    MemberShapeEntry* entry = site.entry_to_fill(token);
    if (!entry) return;
    entry->shape = MemberSite::k_no_shape;
    link = *record.prototype;
    entry->prototype = link;
    for (std::uint32_t depth = 1;; ++depth) {
        objects.watch(link);
        if (depth == hops) break;
        link = *objects.record(link).prototype;
    }
    entry->depth = hops;
    entry->pos = MemberShapeEntry::k_add_pos;
    entry->holder = link;
    entry->epoch = objects.prototype_epoch();
    entry->shape = token;
}

JsExpected<void> Interpreter::ordinary_set(ObjId object, std::string_view key, JsValue value, JsValue receiver) {
    return ordinary_set(object, objects.resolve_key(key), std::move(value), std::move(receiver));
}

JsExpected<void> Interpreter::ordinary_set(ObjId object, const KeyRef& key, JsValue value, JsValue receiver) {
    if (objects.record(object).kind) {
        const JsString* text = nullptr;
        if (!key.text.empty() && is_string_wrapper(object, text)) {
            if (key.route == KeyRef::Route::Length) return {};
            std::optional<std::uint64_t> index = parse_string_index(key.text);
            if (index && *index < text->length()) return {};
        }
        TypedArrayView view = objects.typed_array_view(object);
        if (view.is_typed_array()) {
            if (std::optional<double> n = canonical_numeric_index_string(key.text)) {
                // The typed array writes its own element. For another
                // receiver (a `super` write, Reflect.set) an element it has
                // is a writable data property found on the way, defined on
                // that receiver below, and one it lacks drops the write.
                const std::optional<ObjId> holder = JS_TRY(store_holder(object, receiver));
                if (holder == object) return write_typed_array_element(object, view.element_kind, *n, std::move(value));
                if (!holder || !is_valid_integer_index(objects, object, *n)) return {};
            }
        }
    }
    PropertyLookup found = objects.find_property(object, key);
    JS_TRY(charge_walk(found.hops));
    // A typed array on the chain drops the write of an element it lacks.
    if (found.ends_at_typed_array()) return {};
    if (auto settled = set_through_found(*this, found, value, receiver)) return *settled;
    if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]] {
        // Refused or not, a sloppy write goes on silently.
        JS_TRY(set_through_chain_proxy(*this, *proxy, PropertyKey::string(JsString(key.text)), std::move(value),
                                       std::move(receiver)));
        return {};
    }
    const std::optional<ObjId> holder = JS_TRY(store_holder(object, receiver));
    if (!holder) return {};
    // A typed array receiver other than the object (a `super` write,
    // Reflect.set) takes a numeric key as its own definition does: it writes
    // the element it has and adds no other property.
    if (*holder != object && objects.record(*holder).kind) [[unlikely]] {
        if (const TypedArrayView view = objects.typed_array_view(*holder); view.is_typed_array()) {
            if (std::optional<double> n = canonical_numeric_index_string(key.text)) {
                if (!is_valid_integer_index(objects, *holder, *n)) return {};
                return write_typed_array_element(*holder, view.element_kind, *n, std::move(value));
            }
        }
    }
    // An element far past the stored ones fills the holes before it (a
    // named key stores no element).
    if (key.route != KeyRef::Route::Named)
        JS_TRY(charge_work(objects.slots_visited_by_write(*holder, key.text, value), k_elements_per_step));
    StoreResult<void> stored = objects.set_own_value(*holder, key, std::move(value));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return {};
}

JsExpected<std::optional<ObjId>> Interpreter::store_holder(ObjId object, const JsValue& receiver) const {
    if (receiver.is_object()) {
        const ObjId id = receiver.as_object();
        // A proxy receiver forwarded its own set here: its target is the
        // object, which takes the value.
        if (id == object || is_proxy_object(id)) return std::optional<ObjId>(object);
        return std::optional<ObjId>(id);
    }
    if (receiver.is_function()) {
        if (callable_proxy_of(receiver.as_function())) return std::optional<ObjId>(object);
        return std::optional<ObjId>(JS_TRY(function_object(receiver.as_function())));
    }
    // A primitive receiver has no property to take the value.
    return std::optional<ObjId>();
}

Interpreter::ReceiverRefusal Interpreter::receiver_refusal(ObjId holder, std::string_view key) const {
    if (objects.record(holder).kind) {
        if (objects.typed_array_view(holder).is_typed_array()) {
            if (std::optional<double> n = canonical_numeric_index_string(key))
                return is_valid_integer_index(objects, holder, *n) ? ReceiverRefusal::None
                                                                   : ReceiverRefusal::NotAnElement;
        }
    }
    const KeyRef resolved = objects.resolve_key(key);
    if (std::optional<Property> own = objects.get_own_property(holder, resolved)) {
        const Property::Data* data = own->data_if();
        return data && data->writable ? ReceiverRefusal::None : ReceiverRefusal::ReadOnly;
    }
    const ObjectRecord& record = objects.record(holder);
    if (record.non_extensible || index_beyond_read_only_length(record, resolved)) return ReceiverRefusal::NotExtensible;
    return ReceiverRefusal::None;
}

Interpreter::ReceiverRefusal Interpreter::receiver_refusal(ObjId holder, SymbolId symbol) const {
    if (std::optional<Property> own = objects.get_own_symbol_property(holder, symbol)) {
        const Property::Data* data = own->data_if();
        return data && data->writable ? ReceiverRefusal::None : ReceiverRefusal::ReadOnly;
    }
    return objects.record(holder).non_extensible ? ReceiverRefusal::NotExtensible : ReceiverRefusal::None;
}

JsExpected<void> Interpreter::write_typed_array_element(ObjId object, ElementKind kind, double n, JsValue value) {
    NumericValue converted;
    if (is_bigint_kind(kind)) {
        JsValue big = JS_TRY(to_bigint(std::move(value)));
        converted = big.as_bigint();
    } else {
        converted = JS_TRY(to_number(std::move(value)));
    }
    // The conversion may have run script: look at the view again.
    if (is_valid_integer_index(objects, object, n)) {
        const TypedArrayView view = objects.typed_array_view(object);
        write_buffer_element(objects, view.buffer, view.byte_offset, view.element_kind, static_cast<std::uint64_t>(n),
                             converted);
    }
    return {};
}

JsExpected<void> Interpreter::set_property(const JsValue& base, std::string_view key, JsValue value) {
    return set_property(base, objects.resolve_key(key), std::move(value));
}

JsExpected<void> Interpreter::set_property(const JsValue& base, const KeyRef& key, JsValue value) {
    if (base.is_object() || base.is_function()) {
        ObjectRoute route = JS_TRY(route_of(base));
        if (route.is_proxy) {
            if (!JS_TRY(proxy_set(route.id, PropertyKey::string(JsString(key.text)), std::move(value), base)))
                return type_error("'set' on proxy: trap returned falsish for property " + quoted_key(key.text));
            return {};
        }
        const ObjId object = route.id;
        if (base.is_object() && objects.record(object).kind) {
            const JsString* text = nullptr;
            if (!key.text.empty() && is_string_wrapper(object, text)) {
                std::optional<std::uint64_t> index = parse_string_index(key.text);
                if (key.route == KeyRef::Route::Length || (index && *index < text->length()))
                    return type_error("Cannot assign to read-only property " + quoted_key(key.text));
            }
            if (objects.typed_array_view(object).is_typed_array() && canonical_numeric_index_string(key.text))
                return set_v(base, key, std::move(value));
        }
        PropertyLookup found = objects.find_property(object, key);
        JS_TRY(charge_walk(found.hops));
        // As in ordinary_set; nothing is refused either.
        if (found.ends_at_typed_array()) return {};
        if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]] {
            // The proxy on the chain takes the write, as set_v would hand
            // it over, and a refusal throws.
            JS_TRY(charge_step());
            JS_TRY(charge_work(key.text.size(), k_hashed_bytes_per_step));
            if (!JS_TRY(set_through_chain_proxy(*this, *proxy, PropertyKey::string(JsString(key.text)),
                                                std::move(value), base)))
                return type_error("'set' on proxy: trap returned falsish for property " + quoted_key(key.text));
            return {};
        }
        const PropertyLookup::Data* data = found.data_if();
        const PropertyLookup::Accessor* accessor = found.accessor_if();
        if ((data && !data->writable) || (accessor && !has_function_setter(*accessor)))
            return type_error("Cannot assign to read-only property " + quoted_key(key.text));
        const ObjectRecord& record = objects.record(object);
        if ((record.non_extensible || index_beyond_read_only_length(record, key)) &&
            !objects.has_own_property(object, key) && !(accessor && has_function_setter(*accessor))) {
            return type_error("Cannot add property " + std::string(key.text) + ", object is not extensible");
        }
        // An object whose kind routes no key (other than the global object,
        // whose bindings follow its properties), the key absent or a
        // writable data property: set_v would walk the chain again to the
        // same answer and store on the object. The same charges in the same
        // order, and the same store, on this walk.
        if (base.is_object() && object != global_object && !record.kind && !accessor) {
            JS_TRY(charge_step());
            JS_TRY(charge_work(key.text.size(), k_hashed_bytes_per_step));
            JS_TRY(charge_walk(found.hops));
            if (key.route != KeyRef::Route::Named)
                JS_TRY(charge_work(objects.slots_visited_by_write(object, key.text, value), k_elements_per_step));
            StoreResult<void> stored = objects.set_own_value(object, key, std::move(value));
            if (!stored) return std::unexpected(object_error_completion(stored.error()));
            return {};
        }
    }
    return set_v(base, key, std::move(value));
}

JsExpected<void> Interpreter::set_index(const JsValue& base, std::uint32_t index, JsValue value, bool strict) {
    // The global object's writes also reach its bindings: the general way.
    if (base.is_object() && base.as_object() != global_object) {
        const ObjId object = base.as_object();
        TypedArrayView view;
        switch (index_route(object, view)) {
        case IndexRoute::Elements: {
            // A present element of an array that is not frozen is found on
            // the object itself, writable, and is overwritten where it
            // stands: nothing for strict code to refuse, no slot to fill.
            const ObjectRecord& record = objects.record(object);
            if (record.element_integrity != ElementIntegrity::Frozen && !record.index_descriptors.contains(index) &&
                objects.own_element(object, index)) {
                JS_TRY(charge_step());
                StoreResult<void> stored = objects.set_element(object, index, std::move(value));
                if (!stored) return std::unexpected(object_error_completion(stored.error()));
                return {};
            }
            // An element added where nothing on the chain answers the index
            // (a[a.length] = v).
            if (const std::optional<std::uint32_t> hops = objects.unseen_element_adds(object, index, 1))
                return add_unseen_element(object, index, *hops, std::move(value), strict);
            break;
        }
        case IndexRoute::TypedArray:
            JS_TRY(charge_step());
            return write_typed_array_element(object, view.element_kind, index, std::move(value));
        case IndexRoute::General: break;
        }
    }
    if (strict) return set_property(base, IndexText(index).view(), std::move(value));
    return set_v(base, IndexText(index).view(), std::move(value));
}

// The general way walks the chain for the index twice when strict (in
// set_property and in ordinary_set), finds nothing, meets no refusal and
// stores the element on the array: both walks priced alike, then the step
// and the hashing of the index's text (below one step, see IndexText), and
// the holes stored in front of the element (slots_visited_by_write's
// answer for an element it stores).
JsExpected<void> Interpreter::add_unseen_element(ObjId object, std::uint32_t index, std::uint32_t hops, JsValue value,
                                                 bool strict) {
    if (strict) JS_TRY(charge_hops(*this, hops));
    JS_TRY(charge_step());
    JS_TRY(charge_hops(*this, hops));
    JS_TRY(charge_work(objects.slots_stored_before(object, index), k_elements_per_step));
    StoreResult<void> stored = objects.set_element(object, index, std::move(value));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return {};
}

JsExpected<void> Interpreter::set_symbol(const JsValue& base, SymbolId symbol, JsValue value) {
    switch (base.kind()) {
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null:
        return type_error("Cannot set properties of " + base.to_display_string() + " (setting a Symbol key)");
    case JsValue::Kind::Function:
    case JsValue::Kind::Object: {
        ObjectRoute route = JS_TRY(route_of(base));
        if (route.is_proxy) {
            JS_TRY(proxy_set(route.id, PropertyKey::symbol(symbol), std::move(value), base));
            return {};
        }
        return ordinary_set_symbol(route.id, symbol, std::move(value), base);
    }
    default: return {};
    }
}

JsExpected<void> Interpreter::ordinary_set_symbol(ObjId object, SymbolId symbol, JsValue value, JsValue receiver) {
    PropertyLookup found = objects.find_symbol_property(object, symbol);
    JS_TRY(charge_walk(found.hops));
    if (auto settled = set_through_found(*this, found, value, receiver)) return *settled;
    if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]] {
        JS_TRY(set_through_chain_proxy(*this, *proxy, PropertyKey::symbol(symbol), std::move(value),
                                       std::move(receiver)));
        return {};
    }
    const std::optional<ObjId> holder = JS_TRY(store_holder(object, receiver));
    if (holder) objects.set_symbol_value(*holder, symbol, std::move(value));
    return {};
}

JsExpected<void> Interpreter::set_symbol_or_throw(const JsValue& base, SymbolId symbol, JsValue value) {
    if (base.is_object() || base.is_function()) {
        ObjectRoute route = JS_TRY(route_of(base));
        if (route.is_proxy) {
            if (!JS_TRY(proxy_set(route.id, PropertyKey::symbol(symbol), std::move(value), base)))
                return type_error("'set' on proxy: trap returned falsish for a Symbol property");
            return {};
        }
        PropertyLookup found = objects.find_symbol_property(route.id, symbol);
        JS_TRY(charge_walk(found.hops));
        if (std::optional<ObjId> proxy = found.proxy_at_end()) [[unlikely]] {
            if (!JS_TRY(set_through_chain_proxy(*this, *proxy, PropertyKey::symbol(symbol), std::move(value), base)))
                return type_error("'set' on proxy: trap returned falsish for a Symbol property");
            return {};
        }
        const PropertyLookup::Data* data = found.data_if();
        const PropertyLookup::Accessor* accessor = found.accessor_if();
        if ((data && !data->writable) || (accessor && !has_function_setter(*accessor)))
            return type_error("Cannot assign to read-only property");
        if (objects.record(route.id).non_extensible && !objects.get_own_symbol_property(route.id, symbol) &&
            !(accessor && has_function_setter(*accessor))) {
            return type_error("Cannot add property, object is not extensible");
        }
    }
    return set_symbol(base, symbol, std::move(value));
}

// --- Delete, own keys, SetFunctionName -------------------------------------------------------

bool Interpreter::ordinary_delete(ObjId object, std::string_view key) {
    if (objects.record(object).kind) {
        if (objects.typed_array_view(object).is_typed_array()) {
            if (std::optional<double> n = canonical_numeric_index_string(key))
                return !is_valid_integer_index(objects, object, *n);
        }
        // A String wrapper's "length" and indices are read-only and
        // non-configurable, though stored nowhere: deleting them fails.
        const JsString* text = nullptr;
        if (!key.empty() && is_string_wrapper(object, text)) {
            std::optional<std::uint64_t> index = parse_string_index(key);
            if (key == "length" || (index && *index < text->length())) return false;
        }
    }
    return objects.delete_property(object, key);
}

JsExpected<void> Interpreter::charge_key_listing(ObjId object) {
    return charge_work(objects.own_key_span(object), k_keys_per_step);
}

JsExpected<std::vector<JsString>> Interpreter::list_enumerable_keys(ObjId object) {
    JS_TRY(charge_key_listing(object));
    return objects.own_enumerable_string_keys(object);
}

JsExpected<std::vector<PropertyKey>> Interpreter::list_own_keys(ObjId object) {
    JS_TRY(charge_key_listing(object));
    return own_property_keys(object);
}

std::vector<PropertyKey> Interpreter::own_property_keys(ObjId object) const {
    std::vector<JsString> names = objects.own_string_keys(object);
    const ObjectRecord& rec = objects.record(object);
    std::vector<PropertyKey> keys;
    keys.reserve(names.size() + 1 + rec.symbol_properties.size());
    for (JsString& name : names) keys.push_back(PropertyKey::string(std::move(name)));
    if (rec.elements) keys.push_back(PropertyKey::string(JsString("length")));
    rec.symbol_properties.for_each(
        [&](std::uint32_t symbol, const Property&) { keys.push_back(PropertyKey::symbol(symbol)); });
    return keys;
}

void Interpreter::set_function_name(const JsValue& value, std::string_view name) {
    if (!value.is_function()) return;
    JsExpected<ObjId> object = function_object(value.as_function());
    if (!object) return;
    if (rename_pending_function(*this, *object, name)) return;
    std::optional<Property> current = objects.get_own_property(*object, "name");
    const Property::Data* data = current ? current->data_if() : nullptr;
    if (!data || !data->value.is_string() || !data->value.as_string().empty()) return;
    // "name" is already interned (the object holds it), so the definition
    // cannot meet the key limit.
    (void)objects.define_property(*object, "name", Property::data(JsValue::string(name), false, false, true));
}

}  // namespace js
