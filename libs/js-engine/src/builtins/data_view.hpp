#pragma once
// DataView: reads and writes single elements of any kind at any byte of an
// ArrayBuffer, big-endian unless the call asks for little-endian. A view
// may track the length of a resizable buffer; its bounds are worked out
// afresh from the buffer at every access, since script code may resize or
// detach the buffer between any two calls (and during an argument's
// conversion).

#include <cstdint>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"

namespace js {

// What a view sees of its buffer now: the byte offset, the buffer and the
// view size (computed without an out-of-bounds test).
struct DataViewState {
    std::uint64_t byte_offset = 0;
    ObjId buffer = 0;
    std::uint64_t size = 0;
    bool out_of_bounds = false;
};

// The state of DataView `this_value`; TypeError "DataView.prototype.{name}
// called on a non-DataView" for anything else.
JsExpected<DataViewState> dataview_buffer_state(const Interpreter& interp, const JsValue& this_value,
                                                std::string_view name);

// GetViewValue and SetViewValue for element kind `kind`.
JsResult get_view_value(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                        ElementKind kind);
JsResult set_view_value(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                        ElementKind kind);

// `new DataView(buffer, byteOffset, byteLength)` (registered with
// construct); new.target is not consulted: the view's prototype is always
// %DataView.prototype%.
JsResult construct_data_view(Interpreter& interp, std::uint32_t function, std::span<const JsValue> args,
                             std::uint32_t new_target);

// Plain call: TypeError "Constructor DataView requires 'new'".
JsResult data_view_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult data_view_buffer_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult data_view_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult data_view_byte_offset_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// The 22 get and set methods are instances of these, one per kind.
template <ElementKind K>
JsResult data_view_get(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return get_view_value(interp, this_value, args, K);
}
template <ElementKind K>
JsResult data_view_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_view_value(interp, this_value, args, K);
}

// The realm step: the members of %DataView.prototype%, the constructor and
// the global binding "DataView".
void init_data_view(Interpreter& interp);

}  // namespace js
