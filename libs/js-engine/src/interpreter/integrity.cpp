// Integrity levels of proxies and the whole-object collections.

#include "interpreter/integrity.hpp"

#include <algorithm>
#include <string>

#include "interpreter/construct.hpp"
#include "interpreter/property_definition.hpp"
#include "interpreter/proxy_invariants.hpp"

namespace js {

namespace {

// Stores one boolean field as an own value directly in the object store. A refusal by the store is
// turned into an error completion, so callers can pass it on with JS_TRY like any script error.
JsExpected<void> put_flag(Interpreter& interp, ObjId object, std::string_view key, bool value) {
    StoreResult<void> stored = interp.objects.set_own_value(object, key, JsValue::boolean(value));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return {};
}

// The result is a list of its own, taken once. Proxy traps may run script between this listing and
// a later look at a key, so the callers here read each key's attributes anew and allow for the key
// being gone.
JsExpected<std::vector<PropertyKey>> guarded_own_keys(Interpreter& interp, ObjId proxy) {
    return interp.guarded([&] { return proxy_own_keys(interp, proxy); });
}

// The attributes of one own property that the integrity checks read.
struct OwnAttributes {
    // False for an accessor, whose writable then stays false as well.
    bool is_data = false;
    bool writable = false;
    bool enumerable = false;
    bool configurable = false;
};

// A proxy's own property, reduced to its attributes inside the guard (none
// when the proxy reports no such property). The property itself is read in
// place and never copied out: the checks need no value, and a copy would take
// and drop a reference to it for nothing.
JsExpected<std::optional<OwnAttributes>> guarded_own_attributes(Interpreter& interp, ObjId proxy,
                                                                const PropertyKey& key) {
    return interp.guarded([&]() -> JsExpected<std::optional<OwnAttributes>> {
        JsExpected<std::optional<Property>> own = get_own_property(interp, proxy, key);
        // Two layers are unwrapped here: a failed lookup is passed on as an error, while a
        // successful lookup that found nothing becomes an empty optional.
        if (!own) return std::unexpected(std::move(own).error());
        if (!*own) return std::nullopt;
        const Property& property = **own;
        const Property::Data* data = property.data_if();
        return OwnAttributes{data != nullptr, data != nullptr && data->writable, property.enumerable(),
                             property.configurable()};
    });
}

}  // namespace

// Extensions are prevented before the keys are listed, then each key is redefined in listed order.
// Nothing is rolled back: if a later key fails, the proxy stays non-extensible and the earlier
// keys stay locked.
JsExpected<void> set_integrity_level(Interpreter& interp, ObjId proxy, IntegrityLevel level) {
    if (!JS_TRY(prevent_extensions(interp, proxy)))
        return type_error("Object.freeze/seal: could not prevent extensions on the proxy");
    const std::vector<PropertyKey> keys = JS_TRY(guarded_own_keys(interp, proxy));
    for (const PropertyKey& key : keys) {
        JS_TRY(interp.charge_step());
        bool is_data = false;
        // Only freezing needs to know whether the property holds data. Sealing skips this lookup
        // and redefines every listed key.
        if (level == IntegrityLevel::Frozen) {
            const std::optional<OwnAttributes> own = JS_TRY(guarded_own_attributes(interp, proxy, key));
            if (!own) continue;
            is_data = own->is_data;
        }
        // The descriptor names only the fields to change, because absent fields leave an existing
        // property's attributes as they are. Freezing a data property sends configurable and
        // writable, both false; freezing an accessor, or sealing anything, sends configurable
        // alone. A writable field would make it a data descriptor, which conflicts with an
        // accessor.
        ObjId descriptor = new_descriptor_object(interp);
        JS_TRY(put_flag(interp, descriptor, "configurable", false));
        if (is_data) JS_TRY(put_flag(interp, descriptor, "writable", false));
        if (!JS_TRY(define_own_property(interp, proxy, key, descriptor)))
            return type_error("Object.freeze/seal: a property could not be locked on the proxy");
    }
    return {};
}

// An extensible proxy answers false before any key is listed. A non-extensible one without keys
// answers true for both levels.
JsExpected<bool> test_integrity_level(Interpreter& interp, ObjId proxy, IntegrityLevel level) {
    if (JS_TRY(proxy_is_extensible(interp, proxy))) return false;
    const std::vector<PropertyKey> keys = JS_TRY(guarded_own_keys(interp, proxy));
    for (const PropertyKey& key : keys) {
        JS_TRY(interp.charge_step());
        const std::optional<OwnAttributes> own = JS_TRY(guarded_own_attributes(interp, proxy, key));
        // A key that was listed but is no longer reported cannot break the level, so it is passed
        // over.
        if (!own) continue;
        if (own->configurable) return false;
        // Accessors pass this test since their writable is recorded as false; for them
        // configurable alone decides.
        if (level == IntegrityLevel::Frozen && own->writable) return false;
    }
    return true;
}

JsExpected<std::vector<JsString>> enumerable_own_properties(Interpreter& interp, ObjId proxy) {
    const std::vector<PropertyKey> keys = JS_TRY(guarded_own_keys(interp, proxy));
    std::vector<JsString> out;
    for (const PropertyKey& key : keys) {
        JS_TRY(interp.charge_step());
        const PropertyKey::String* text = key.string_if();
        // Symbol keys are dropped before the attribute lookup, so the proxy is not asked about
        // them, though their step is already charged.
        if (!text) continue;
        const std::optional<OwnAttributes> own = JS_TRY(guarded_own_attributes(interp, proxy, key));
        if (own && own->enumerable) out.push_back(text->text);
    }
    return out;
}

namespace {

// The keys of enumerable_own_properties, symbol keys included, in the order
// the proxy's trap lists them.
JsExpected<std::vector<PropertyKey>> enumerable_own_keys(Interpreter& interp, ObjId proxy) {
    std::vector<PropertyKey> keys = JS_TRY(guarded_own_keys(interp, proxy));
    std::vector<PropertyKey> out;
    for (PropertyKey& key : keys) {
        JS_TRY(interp.charge_step());
        const std::optional<OwnAttributes> own = JS_TRY(guarded_own_attributes(interp, proxy, key));
        // The list is local and each key is visited once, so a kept key can be moved out of it.
        if (own && own->enumerable) out.push_back(std::move(key));
    }
    return out;
}

}  // namespace

// Computes a step count without charging it. The rate per key starts at 32 and grows by one for
// each full 1024 keys, up to 256 from 229376 keys on. So 1000 keys give 32000 steps, and 2048 keys
// give 2048 * 34 = 69632.
std::uint64_t copied_properties_steps(std::uint64_t keys) {
    constexpr std::uint64_t k_steps_per_key = 32;
    constexpr std::uint64_t k_keys_per_extra_step = 1024;
    constexpr std::uint64_t k_most_extra_steps = 224;
    return keys * (k_steps_per_key + std::min(keys / k_keys_per_extra_step, k_most_extra_steps));
}

// Pairs each enumerable own key with its value, read with `source` as receiver so that getters see
// the original value as `this`. A value that is neither object nor function gives an empty list,
// and an error on any read discards what was collected so far.
JsExpected<std::vector<CollectedProperty>> collect_data_properties(Interpreter& interp, const JsValue& source) {
    std::vector<CollectedProperty> out;
    if (std::optional<ObjId> proxy = interp.proxy_id_of(source)) {
        // Every key's enumerability is settled here, before the first value is read, so script run
        // by a later read cannot change which keys are taken.
        std::vector<PropertyKey> keys = JS_TRY(enumerable_own_keys(interp, *proxy));
        out.reserve(keys.size());
        for (PropertyKey& key : keys) {
            JS_TRY(interp.charge_step());
            JsValue value = JS_TRY(interp.proxy_get_guarded(*proxy, key, source));
            // The key is moved only after the read above has used it.
            out.emplace_back(std::move(key), std::move(value));
        }
        return out;
    }
    if (!source.is_object() && !source.is_function()) return out;
    // A function's own properties live on its own object; a getter still
    // sees the function itself as `this`.
    const ObjId object = source.is_function() ? JS_TRY(interp.function_object(source.as_function())) : source.as_object();
    std::vector<JsString> keys = JS_TRY(interp.list_enumerable_keys(object));
    // Both key lists are taken before any getter runs, so properties added by a getter are not
    // picked up. String keys come first in the result, then symbols.
    const std::vector<SymbolId> symbols = interp.objects.own_enumerable_symbol_keys(object);
    out.reserve(keys.size() + symbols.size());
    for (JsString& key : keys) {
        // A Get per key, as get_v would charge.
        JS_TRY(interp.charge_step());
        JsValue value = JS_TRY(interp.ordinary_get(object, key.view(), source));
        out.emplace_back(PropertyKey::string(std::move(key)), std::move(value));
    }
    for (const SymbolId symbol : symbols) {
        JS_TRY(interp.charge_step());
        // A getter before it may have removed it or made it non-enumerable.
        if (!interp.objects.has_own_enumerable_symbol(object, symbol)) continue;
        JsValue value = JS_TRY(interp.ordinary_get_symbol(object, symbol, source));
        out.emplace_back(PropertyKey::symbol(symbol), std::move(value));
    }
    return out;
}

// Picks the constructor for a derived object, as a function index. Both property reads may run
// getters, whose errors are passed on.
JsExpected<std::uint32_t> species_constructor(Interpreter& interp, const JsValue& object, std::uint32_t fallback) {
    JsValue constructor = JS_TRY(interp.get_v(object, "constructor"));
    // Only undefined selects the fallback here; a null constructor goes on to the TypeError below.
    // For the species value, null and undefined both select the fallback.
    if (constructor.is_undefined()) return fallback;
    if (!constructor.is_object() && !constructor.is_function())
        return type_error("constructor property is not an object");
    JsValue species = JS_TRY(interp.get_symbol(constructor, interp.symbol(WellKnownSymbol::Species)));
    if (species.is_nullish()) return fallback;
    if (species.is_function() && is_constructor(interp, species)) return species.as_function();
    return type_error("Symbol.species is not a constructor");
}

}  // namespace js
