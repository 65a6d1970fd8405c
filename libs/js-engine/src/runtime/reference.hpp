#pragma once
// Reference: what the evaluator makes of an assignment target or a member
// expression before it reads or writes it (GetValue / PutValue).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "js/ast.hpp"
#include "js/value.hpp"
#include "runtime/property.hpp"

namespace js {

struct PrivateNameMemo;

struct Reference {
    // An identifier, with the (hops, slot) pair the scope analysis gave it
    // and, when it comes from the syntax tree, its node (whose memo speeds up
    // global names, and which then stands for the name: not copied).
    struct Identifier {
        std::string name;
        std::optional<BindingSlot> slot;
        const ExprIdentifier* node = nullptr;
    };
    // `base.name`. From the syntax tree, the member node, whose memo keeps
    // the name's key, stands for the name (not copied).
    struct Named {
        std::string name;
        JsValue base;
        const MemberPropNamed* node = nullptr;
    };
    // `base[key]`. The key is the evaluated value until the first access
    // converts it; the converted key is stored back, so a reference that is
    // read and then written (compound assignment, update) converts once.
    struct Computed {
        JsValue base;
        std::variant<JsValue, PropertyKey> key;
    };
    // `base.#name`; the name without the "#". From the flat form, the
    // site's memo of what the name resolved to (none: resolved afresh).
    struct Private {
        std::string name;
        JsValue base;
        PrivateNameMemo* memo = nullptr;
    };

    // `super.name` and `super[key]` (the key converted to text): looked up
    // on `base`, the prototype of the method's home object (none when it has
    // none), with `this_value` as the receiver that getters and setters see
    // and that takes a new property.
    struct Super {
        std::string name;
        std::optional<ObjId> base;
        JsValue this_value;
    };

    std::variant<Identifier, Named, Computed, Private, Super> payload;

    static Reference identifier(std::string name, std::optional<BindingSlot> slot = std::nullopt) {
        return Reference{Identifier{std::move(name), slot}};
    }
    static Reference identifier(const ExprIdentifier& node) { return Reference{Identifier{{}, node.slot, &node}}; }
    static Reference named(JsValue base, std::string name) { return Reference{Named{std::move(name), std::move(base)}}; }
    static Reference named(JsValue base, const MemberPropNamed& node) { return Reference{Named{{}, std::move(base), &node}}; }
    static Reference computed(JsValue base, JsValue key) {
        return Reference{Computed{std::move(base), std::move(key)}};
    }
    static Reference private_name(JsValue base, std::string name, PrivateNameMemo* memo = nullptr) {
        return Reference{Private{std::move(name), std::move(base), memo}};
    }
};

}  // namespace js
