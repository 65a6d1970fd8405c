#pragma once
// Small shared operations of the engine: joining texts, list builders over
// index ranges, and the object queries shared by Reflect, Object and the
// proxy machinery. None of them calls script code; only
// reflect_target_object can fail.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// The texts with `separator` between each two neighbours; "" for none.
std::string join_strings(std::span<const std::string> texts, std::string_view separator);

// The texts of interned key ids, in order; every id is one the interner
// handed out.
std::vector<JsString> fold_key_names(const Interner& interner, std::span<const KeyId> keys);

// A copy of the value at `index` when one is stored there.
std::optional<JsValue> table_value_if_present(std::span<const std::optional<JsValue>> table, std::size_t index);

// For each index in [begin, end), the value a data property of that index
// holds on `object` or its prototype chain (undefined for an accessor or
// nothing); no getter runs. The argument list of Function.prototype.apply.
void fold_index_values(const ObjectStore& store, ObjId object, std::uint64_t begin, std::uint64_t end,
                       std::vector<JsValue>& out);

// For each index in [begin, end), the element of typed array `view` read
// from its buffer, little-endian; undefined while the buffer is detached or
// missing.
void fold_typed_array_element_values(const ObjectStore& store, ObjId view, std::uint64_t begin, std::uint64_t end,
                                     std::vector<JsValue>& out);

// The object a Reflect method works on: an object's id, or a function's own
// object; TypeError "Reflect.{method} called on non-object" for anything
// else or no argument.
JsExpected<ObjId> reflect_target_object(const Interpreter& interp, const std::optional<JsValue>& target,
                                        std::string_view method);

// The value that denotes a prototype link: null for none, the function
// whose own object the link names, else the object.
JsValue get_prototype_of(Interpreter& interp, std::optional<ObjId> link);

// Whether a value may be set as a prototype: an object, a function (a
// function is an object to every script) or null.
bool is_prototype_value(const JsValue& value);
// The link a prototype value makes: none for null (and for anything that
// is no prototype value), an object's id, a function's own object, which
// get_prototype_of reports back as the function.
JsExpected<std::optional<ObjId>> prototype_link(const Interpreter& interp, const JsValue& value);

// A copy of a value's own property read straight from the store: no trap,
// no getter. Objects read their record, functions their own object; other
// values have none.
std::optional<Property> get_own_property_of_value(const Interpreter& interp, const JsValue& value,
                                                  const PropertyKey& key);

// Whether a value's record is extensible, read without traps; false for
// primitives.
bool is_extensible(const Interpreter& interp, const JsValue& value);

}  // namespace js
