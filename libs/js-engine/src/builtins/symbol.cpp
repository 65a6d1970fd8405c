// The Symbol constructor (called only: construction is refused before the
// native runs), Symbol.for and Symbol.keyFor over the registry, and the
// Symbol.prototype methods.

#include "builtins/symbol.hpp"

#include <string>
#include <utility>

#include "interpreter/realm_support.hpp"
#include "runtime/invariant.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The symbol behind a Symbol.prototype method's this: a symbol or a
// wrapper object holding one.
JsExpected<SymbolId> this_symbol_value(const Interpreter& interp, const JsValue& value) {
    if (value.is_symbol()) return value.as_symbol();
    if (value.is_object()) {
        // A wrapper object can hold another primitive, such as the number in Object(1), so the
        // held value is tested too. With a symbol inside, Object(sym).toString() works like
        // sym.toString().
        const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(value.as_object());
        if (wrapper && wrapper->value.is_symbol()) return wrapper->value.as_symbol();
    }
    return type_error("Symbol.prototype method called on a non-symbol");
}

// Hands out a reference to the table's own entry, not a copy. The callers finish with it before
// anything can add a symbol to the table, and new callers must do the same. The id is an index, so
// with fifteen symbols in the table 14 passes and 15 is an invariant failure.
const std::optional<JsString>& description_of(const Interpreter& interp, SymbolId symbol) {
    if (symbol >= interp.symbols.size()) invariant_failure("symbol id outside the symbol table");
    return interp.symbols[symbol];
}

}  // namespace

// Makes a new symbol on each call without looking at the registry, so Symbol("a") === Symbol("a")
// is false.
JsResult symbol_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    std::optional<JsString> description;
    // A missing or undefined argument leaves the description absent, which is not the same as an
    // empty one: Symbol().description is undefined, while Symbol("").description is "". The
    // conversion can throw, and then no symbol has been added.
    if (!args.empty() && !args[0].is_undefined()) description = JS_TRY(interp.to_string(args[0]));
    return JsValue::symbol(interp.new_symbol(std::move(description)));
}

JsResult symbol_for(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The key is converted before the registry is searched, because the conversion may run script
    // that itself calls Symbol.for with the same key. Searching first could register that key
    // twice.
    JsString key = JS_TRY(interp.to_string(argument(args, 0)));
    // The registry hashes the key whole and compares it with the one found.
    JS_TRY(interp.charge_work(key.byte_size(), k_hashed_bytes_per_step));
    if (std::optional<SymbolId> found = interp.symbol_registry.find(key.view())) return JsValue::symbol(*found);
    // The key also becomes the description, so Symbol.for("a").description is "a". It is passed as
    // a copy because the registry entry on the next line still needs it.
    const SymbolId symbol = interp.new_symbol(key);
    interp.symbol_registry.add(key, symbol);
    return JsValue::symbol(symbol);
}

JsResult symbol_key_for(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // Takes a primitive symbol alone: a wrapper object is refused here, although the prototype
    // methods accept one.
    if (args.empty() || !args[0].is_symbol()) return type_error("Symbol.keyFor requires a symbol argument");
    // Symbols from Symbol() and the well-known ones are never added to the registry, so they have
    // no key and give undefined.
    if (const JsString* key = interp.symbol_registry.key_of(args[0].as_symbol())) return JsValue::string(*key);
    return JsValue::undefined();
}

JsResult symbol_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const SymbolId symbol = JS_TRY(this_symbol_value(interp, this_value));
    const std::optional<JsString>& description = description_of(interp, symbol);
    std::string text = "Symbol(";
    // An absent description and an empty one print alike, as "Symbol()"; the description getter is
    // what tells them apart.
    if (description) text += description->view();
    text += ")";
    return JsValue::string(text);
}

JsResult symbol_prototype_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::symbol(JS_TRY(this_symbol_value(interp, this_value)));
}

JsResult symbol_prototype_description(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const SymbolId symbol = JS_TRY(this_symbol_value(interp, this_value));
    const std::optional<JsString>& description = description_of(interp, symbol);
    return description ? JsValue::string(*description) : JsValue::undefined();
}

// --- Registration ------------------------------------------------------------------

VARN_EVERY_RUN void create_well_known_symbols(Interpreter& interp) {
    // The symbols' ids are their positions in the table, so a symbol made earlier would shift all
    // the well-known ids.
    if (!interp.symbols.empty()) invariant_failure("the well-known symbols come first in the symbol table");
    // The same index i picks the description and the slot in well_known_symbols, which lets
    // init_symbol cast a WellKnownSymbol to an index into the descriptions.
    for (std::size_t i = 0; i < k_well_known_symbol_descriptions.size(); ++i)
        interp.well_known_symbols[i] = interp.new_symbol(JsString(k_well_known_symbol_descriptions[i]));
}

// Needs the object prototype and the well-known symbols to exist already, since it links to the
// first and publishes the second as properties.
VARN_EVERY_RUN void init_symbol(Interpreter& interp) {
    const ObjId prototype = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
    realm::define_method(interp, prototype, "toString", symbol_prototype_to_string, 0);
    realm::define_method(interp, prototype, "valueOf", symbol_prototype_value_of, 0);
    realm::define_getter(interp, prototype, "description", symbol_prototype_description);
    interp.intrinsics.symbol_prototype = prototype;

    const std::uint32_t constructor = realm::make_native(interp, symbol_constructor, "Symbol", 0);
    interp.intrinsics.symbol_constructor = constructor;
    const ObjId object = realm::function_object_of(interp, constructor);
    // The constructor's own symbol properties, in their table order (which
    // is not the symbols' id order).
    static constexpr WellKnownSymbol k_statics[] = {
        WellKnownSymbol::Iterator,    WellKnownSymbol::AsyncIterator, WellKnownSymbol::HasInstance,
        WellKnownSymbol::ToPrimitive, WellKnownSymbol::ToStringTag,   WellKnownSymbol::Match,
        WellKnownSymbol::MatchAll,    WellKnownSymbol::Replace,       WellKnownSymbol::Split,
        WellKnownSymbol::Search,      WellKnownSymbol::Dispose,       WellKnownSymbol::AsyncDispose,
        WellKnownSymbol::Species,     WellKnownSymbol::IsConcatSpreadable, WellKnownSymbol::Unscopables,
    };
    for (WellKnownSymbol which : k_statics) {
        // The property name is the description without its prefix: "Symbol.iterator" gives
        // "iterator". An entry shorter than the prefix would make remove_prefix undefined
        // behaviour.
        std::string_view name = k_well_known_symbol_descriptions[static_cast<std::size_t>(which)];
        name.remove_prefix(std::string_view("Symbol.").size());
        realm::define_value(interp, object, name, JsValue::symbol(interp.symbol(which)), realm::Attributes::None);
    }
    realm::define_method(interp, object, "for", symbol_for, 1);
    realm::define_method(interp, object, "keyFor", symbol_key_for, 1);
    realm::link_constructor(interp, constructor, prototype);
    realm::declare_global(interp, "Symbol", JsValue::function(constructor));
}

}  // namespace js
