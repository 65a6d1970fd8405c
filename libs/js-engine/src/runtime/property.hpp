#pragma once
// Properties as the object store keeps them, the keys the interpreter's
// generic operations pass around, the answer of prototype-chain lookups,
// and private elements.

#include <cstdint>
#include <memory>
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
//
// Every property map entry holds one, and most are data properties: an
// accessor, more than twice a data property's size, is kept behind a
// pointer so that it does not set the size of every entry.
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

    static Property data(JsValue value, bool writable, bool enumerable, bool configurable) {
        Property property;
        property.m_payload.emplace<Data>(Data{std::move(value), writable, enumerable, configurable});
        return property;
    }
    // Writable, enumerable and configurable: what an assignment creates.
    static Property plain(JsValue value) { return data(std::move(value), true, true, true); }
    static Property accessor(std::optional<JsValue> get, std::optional<JsValue> set, bool enumerable,
                             bool configurable) {
        Property property;
        // Filled in place: moving an empty optional<JsValue> into the
        // record trips g++ 12's -Wmaybe-uninitialized.
        Accessor& accessor = *property.m_payload.emplace<AccessorBox>().record;
        if (get) accessor.get.emplace(std::move(*get));
        if (set) accessor.set.emplace(std::move(*set));
        accessor.enumerable = enumerable;
        accessor.configurable = configurable;
        return property;
    }

    const Data* data_if() const { return std::get_if<Data>(&m_payload); }
    Data* data_if() { return std::get_if<Data>(&m_payload); }
    const Accessor* accessor_if() const {
        const AccessorBox* box = std::get_if<AccessorBox>(&m_payload);
        return box ? box->record.get() : nullptr;
    }
    Accessor* accessor_if() {
        AccessorBox* box = std::get_if<AccessorBox>(&m_payload);
        return box ? box->record.get() : nullptr;
    }

    bool enumerable() const {
        const Data* data = data_if();
        return data ? data->enumerable : accessor_if()->enumerable;
    }
    bool configurable() const {
        const Data* data = data_if();
        return data ? data->configurable : accessor_if()->configurable;
    }
    void set_configurable(bool value) {
        if (Data* data = data_if())
            data->configurable = value;
        else
            accessor_if()->configurable = value;
    }

private:
    // Owns its accessor and copies it deeply; never empty.
    struct AccessorBox {
        AccessorBox() : record(std::make_unique<Accessor>()) {}
        AccessorBox(const AccessorBox& other) : record(std::make_unique<Accessor>(*other.record)) {}
        AccessorBox(AccessorBox&&) noexcept = default;
        AccessorBox& operator=(const AccessorBox& other) {
            if (this != &other) record = std::make_unique<Accessor>(*other.record);
            return *this;
        }
        AccessorBox& operator=(AccessorBox&&) noexcept = default;
        ~AccessorBox() = default;
        std::unique_ptr<Accessor> record;
    };

    std::variant<Data, AccessorBox> m_payload;
};

static_assert(sizeof(Property) <= 32, "a property map entry grew");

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
    struct Absent {
        // The proxy the walk ended at: a proxy's record holds no property
        // and no prototype, so the rest of the lookup is the proxy's to
        // answer through its traps. None when the chain simply ended.
        std::optional<ObjId> proxy;
        // The walk ended at a typed array that has no element for the
        // canonical numeric key: nothing further up answers the key, and a
        // write through the chain stores nothing. (No initialiser: the
        // variant must default-construct this type inside its enclosing
        // struct; value-initialisation makes it false.)
        bool typed_array;
    };

    std::variant<Absent, Data, Accessor> payload;
    // Prototype links the walk followed before it found the property or
    // met the end of the chain: what the lookup cost, for its caller to
    // price.
    std::uint32_t hops = 0;

    bool absent() const { return std::holds_alternative<Absent>(payload); }
    // The proxy an absent lookup ended at; none otherwise.
    std::optional<ObjId> proxy_at_end() const {
        const Absent* none = std::get_if<Absent>(&payload);
        return none ? none->proxy : std::nullopt;
    }
    // Whether an absent lookup ended at a typed array (Absent::typed_array).
    bool ends_at_typed_array() const {
        const Absent* none = std::get_if<Absent>(&payload);
        return none && none->typed_array;
    }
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
