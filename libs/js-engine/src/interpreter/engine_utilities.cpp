// Text utilities, index-range list builders and object queries.

#include "interpreter/engine_utilities.hpp"

#include <string>

#include "runtime/buffers.hpp"

namespace js {

// Small helpers that build strings and value lists and answer questions about objects. The list
// builders append to a caller's vector over a half-open range of indices. The object queries have
// to bridge two forms of reference: a function value holds an index into the function table, while
// prototype links and properties belong to the object behind it. Most of them go from function to
// object; get_prototype_of goes back, through an index kept on the interpreter and brought up to
// date on each call that has a link.
std::string join_strings(std::span<const std::string> texts, std::string_view separator) {
    std::size_t size = 0;
    for (const std::string& text : texts) size += text.size() + separator.size();
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

std::vector<JsString> fold_key_names(const Interner& interner, std::span<const KeyId> keys) {
    std::vector<JsString> out;
    out.reserve(keys.size());
    for (KeyId key : keys) out.push_back(interner.resolve(key));
    return out;
}

// An empty answer means either an index past the end or an empty slot in the table; callers can't
// tell the two apart.
std::optional<JsValue> table_value_if_present(std::span<const std::optional<JsValue>> table, std::size_t index) {
    if (index >= table.size()) return std::nullopt;
    return table[index];
}

// Appends end - begin values, using decimal text as the key: 2 to 4 reads "2" and "3". If begin is
// not below end, nothing is appended.
void fold_index_values(const ObjectStore& store, ObjId object, std::uint64_t begin, std::uint64_t end,
                       std::vector<JsValue>& out) {
    for (std::uint64_t i = begin; i < end; ++i) out.push_back(store.get_plain_value(object, std::to_string(i)));
}

void fold_typed_array_element_values(const ObjectStore& store, ObjId view, std::uint64_t begin, std::uint64_t end,
                                     std::vector<JsValue>& out) {
    // The shape is read once for the whole range. An element that can't be read, or a view that is
    // not a typed array, still appends undefined, so the output keeps one value per index.
    const TypedArrayView shape = store.typed_array_view(view);
    for (std::uint64_t i = begin; i < end; ++i) {
        std::optional<NumericValue> element =
            shape.is_typed_array()
                ? read_buffer_element(store, shape.buffer, shape.byte_offset, shape.element_kind, i)
                : std::nullopt;
        out.push_back(element ? numeric_to_value(std::move(*element)) : JsValue::undefined());
    }
}

JsExpected<ObjId> reflect_target_object(const Interpreter& interp, const std::optional<JsValue>& target,
                                        std::string_view method) {
    if (target && target->is_object()) return target->as_object();
    if (target && target->is_function()) return interp.function_object(target->as_function());
    return type_error("Reflect." + std::string(method) + " called on non-object");
}

// A link names only an object, so the index decides whether script should see a function value or
// a plain object.
JsValue get_prototype_of(Interpreter& interp, std::optional<ObjId> link) {
    if (!link) return JsValue::null();
    // Index the functions made since the last use, so that a run that
    // alternates making functions and asking stays linear: those at new
    // indices and those at indices freed and taken again. (A collection
    // empties the index.)
    for (std::size_t& i = interp.function_object_indexed; i < interp.functions.size(); ++i)
        if (!interp.functions.raw(i).collected)
            interp.function_object_index.emplace(interp.functions[i].object(), static_cast<std::uint32_t>(i));
    // Overwrites where the loop above only adds, since an entry may already exist for the object
    // of a reused slot.
    for (std::uint32_t i : interp.functions.take_reused())
        if (i < interp.function_object_indexed)
            interp.function_object_index.insert_or_assign(interp.functions[i].object(), i);
    auto found = interp.function_object_index.find(*link);
    if (found != interp.function_object_index.end()) return JsValue::function(found->second);
    return JsValue::object(*link);
}

bool is_prototype_value(const JsValue& value) { return value.is_object() || value.is_function() || value.is_null(); }

// Null and every primitive give an empty link, so 5 looks the same as null here;
// is_prototype_value tells them apart.
JsExpected<std::optional<ObjId>> prototype_link(const Interpreter& interp, const JsValue& value) {
    if (value.is_object()) return std::optional<ObjId>(value.as_object());
    if (value.is_function()) return std::optional<ObjId>(JS_TRY(interp.function_object(value.as_function())));
    return std::optional<ObjId>();
}

namespace {

// A function whose object can't be had counts as having no record; the error is dropped, which
// lets the queries below answer without failing.
std::optional<ObjId> own_record_of(const Interpreter& interp, const JsValue& value) {
    if (value.is_object()) return value.as_object();
    if (value.is_function()) {
        JsExpected<ObjId> object = interp.function_object(value.as_function());
        if (object) return *object;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Property> get_own_property_of_value(const Interpreter& interp, const JsValue& value,
                                                  const PropertyKey& key) {
    std::optional<ObjId> object = own_record_of(interp, value);
    if (!object) return std::nullopt;
    if (const PropertyKey::Symbol* symbol = key.symbol_if())
        return interp.objects.get_own_symbol_property(*object, symbol->id);
    // A key that is not a symbol is a string, so string_if is dereferenced unchecked.
    return interp.objects.get_own_property(*object, key.string_if()->text.view());
}

// Primitives have no record and so answer false.
bool is_extensible(const Interpreter& interp, const JsValue& value) {
    std::optional<ObjId> object = own_record_of(interp, value);
    return object && !interp.objects.record(*object).non_extensible;
}

}  // namespace js
