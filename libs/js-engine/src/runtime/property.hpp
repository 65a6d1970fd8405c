#pragma once
// Properties as the object store keeps them, the keys the interpreter's
// generic operations pass around, the answer of prototype-chain lookups,
// and private elements.

#include <cstdint>
#include <optional>
#include <variant>

#include "js/js_string.hpp"
#include "js/value.hpp"

namespace js {

using SymbolId = std::uint32_t;
using PrivateNameId = std::uint32_t;

// One own property: a data property or an accessor. A copy is a full copy of
// its values. (The attribute flags have no default member initialisers so
// that the variant stays default-constructible: a default Property is an
// undefined data property with every flag clear.)
struct Property {
    struct Data {
        JsValue value;
        bool writable;
        bool enumerable;
        bool configurable;
    };
    struct Accessor {
        std::optional<JsValue> get;
        std::optional<JsValue> set;
        bool enumerable;
        bool configurable;
    };

    std::variant<Data, Accessor> payload;

    static Property data(JsValue value, bool writable, bool enumerable, bool configurable) {
        return Property{Data{std::move(value), writable, enumerable, configurable}};
    }
    // Writable, enumerable and configurable: what an assignment creates.
    static Property plain(JsValue value) { return data(std::move(value), true, true, true); }
    static Property accessor(std::optional<JsValue> get, std::optional<JsValue> set, bool enumerable,
                             bool configurable) {
        // Filled in place: moving an empty optional<JsValue> into the
        // variant trips g++ 12's -Wmaybe-uninitialized.
        Property property{std::variant<Data, Accessor>(std::in_place_type<Accessor>)};
        Accessor& accessor = std::get<Accessor>(property.payload);
        if (get) accessor.get.emplace(std::move(*get));
        if (set) accessor.set.emplace(std::move(*set));
        accessor.enumerable = enumerable;
        accessor.configurable = configurable;
        return property;
    }

    const Data* data_if() const { return std::get_if<Data>(&payload); }
    Data* data_if() { return std::get_if<Data>(&payload); }
    const Accessor* accessor_if() const { return std::get_if<Accessor>(&payload); }
    Accessor* accessor_if() { return std::get_if<Accessor>(&payload); }

    bool enumerable() const {
        return std::visit([](const auto& p) { return p.enumerable; }, payload);
    }
    bool configurable() const {
        return std::visit([](const auto& p) { return p.configurable; }, payload);
    }
    void set_configurable(bool value) {
        std::visit([value](auto& p) { p.configurable = value; }, payload);
    }
};

// A string or symbol property key, as the interpreter's generic operations
// take and answer it. The store's own operations take a string key as text
// and a symbol key as its id.
struct PropertyKey {
    struct String {
        JsString text;
    };
    struct Symbol {
        SymbolId id = 0;
    };

    std::variant<String, Symbol> payload;

    static PropertyKey string(JsString text) { return PropertyKey{String{std::move(text)}}; }
    static PropertyKey symbol(SymbolId id) { return PropertyKey{Symbol{id}}; }

    const String* string_if() const { return std::get_if<String>(&payload); }
    const Symbol* symbol_if() const { return std::get_if<Symbol>(&payload); }
};

// What a prototype-chain lookup found first. It carries neither enumerable
// nor configurable.
struct PropertyLookup {
    struct Data {
        JsValue value;
        bool writable = true;
    };
    struct Accessor {
        std::optional<JsValue> get;
        std::optional<JsValue> set;
    };
    struct Absent {};

    std::variant<Absent, Data, Accessor> payload;
    // Prototype links the walk followed before it found the property or
    // met the end of the chain: what the lookup cost, for its caller to
    // price.
    std::uint32_t hops = 0;

    bool absent() const { return std::holds_alternative<Absent>(payload); }
    const Data* data_if() const { return std::get_if<Data>(&payload); }
    const Accessor* accessor_if() const { return std::get_if<Accessor>(&payload); }
};

// The value of one private element of an object. Methods and accessor
// functions are named by their index in the interpreter's function store.
struct PrivateElement {
    struct Field {
        JsValue value;
    };
    struct Method {
        std::uint32_t function = 0;
    };
    struct Accessor {
        std::optional<std::uint32_t> get;
        std::optional<std::uint32_t> set;
    };

    std::variant<Field, Method, Accessor> payload;

    const Field* field_if() const { return std::get_if<Field>(&payload); }
    const Method* method_if() const { return std::get_if<Method>(&payload); }
    const Accessor* accessor_if() const { return std::get_if<Accessor>(&payload); }
};

}  // namespace js
