// ArrayBuffers, typed arrays and DataViews in the object store: allocation
// within the buffer limit, resizing, views, and typed-array element access.

#include "runtime/buffers.hpp"
#include "runtime/memory_account.hpp"

#include <cmath>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "js/number_text.hpp"

namespace js {

namespace {

// The live bytes of `buffer`: none unless it is an attached ArrayBuffer.
const ArrayBufferData* live_buffer(const ObjectStore& store, ObjId buffer) {
    const auto* data = store.kind_if<ArrayBufferData>(buffer);
    return data && !data->detached ? data : nullptr;
}

// Zero-filled bytes, or none when the memory cannot be had: a large buffer
// the machine cannot hold is refused like one over the limit instead of
// ending the process. A refusal of the run's memory account goes on
// unwinding: the run is over, not just this buffer.
std::optional<std::vector<std::uint8_t>> zeroed_bytes(std::uint64_t count) {
    try {
        return std::vector<std::uint8_t>(count);
    } catch (const std::bad_alloc&) {
        if (memory::refused()) throw;
        return std::nullopt;
    }
}

// offset + index × size, or none when it overflows.
std::optional<std::uint64_t> element_byte_index(std::uint64_t byte_offset, ElementKind kind, std::uint64_t index) {
    std::uint64_t scaled = 0;
    std::uint64_t byte_index = 0;
    if (__builtin_mul_overflow(index, element_size(kind), &scaled)) return std::nullopt;
    if (__builtin_add_overflow(byte_offset, scaled, &byte_index)) return std::nullopt;
    return byte_index;
}

}  // namespace

StoreResult<ObjId> ObjectStore::alloc_array_buffer(std::optional<ObjId> prototype, std::uint64_t byte_length) {
    // Checked before anything is allocated.
    if (byte_length > k_max_array_buffer_bytes) return std::unexpected(ObjectStoreError::InvalidArrayBufferLength);
    std::optional<std::vector<std::uint8_t>> bytes = zeroed_bytes(byte_length);
    if (!bytes) return std::unexpected(ObjectStoreError::InvalidArrayBufferLength);
    ArrayBufferData data;
    data.bytes = std::move(*bytes);
    ObjId id = alloc_object(prototype);
    set_kind(id, ObjectKind{std::move(data)});
    return id;
}

StoreResult<ObjId> ObjectStore::alloc_resizable_array_buffer(std::optional<ObjId> prototype,
                                                             std::uint64_t byte_length,
                                                             std::uint64_t max_byte_length) {
    if (max_byte_length < byte_length || max_byte_length > k_max_array_buffer_bytes) {
        return std::unexpected(ObjectStoreError::InvalidArrayBufferLength);
    }
    std::optional<std::vector<std::uint8_t>> bytes = zeroed_bytes(byte_length);
    if (!bytes) return std::unexpected(ObjectStoreError::InvalidArrayBufferLength);
    ArrayBufferData data;
    data.max_byte_length = max_byte_length;
    data.bytes = std::move(*bytes);
    ObjId id = alloc_object(prototype);
    set_kind(id, ObjectKind{std::move(data)});
    return id;
}

ObjId ObjectStore::alloc_typed_array(std::optional<ObjId> prototype, ObjId buffer, std::uint64_t byte_offset,
                                     std::optional<std::uint64_t> length, ElementKind element_kind) {
    ObjId id = alloc_object(prototype);
    set_kind(id, ObjectKind{TypedArrayData{length, byte_offset, buffer, element_kind}});
    return id;
}

ObjId ObjectStore::alloc_dataview(std::optional<ObjId> prototype, ObjId buffer, std::uint64_t byte_offset,
                                  std::optional<std::uint64_t> byte_length) {
    ObjId id = alloc_object(prototype);
    set_kind(id, ObjectKind{DataViewData{byte_length, byte_offset, buffer}});
    return id;
}

bool ObjectStore::resize_array_buffer(ObjId id, std::uint64_t new_byte_length) {
    auto* data = kind_if<ArrayBufferData>(id);
    if (!data || !data->max_byte_length || data->detached) return false;
    // The caller refuses lengths above the maximum with its own error; the
    // store never grows a buffer past it either way.
    if (new_byte_length > *data->max_byte_length) return false;
    if (new_byte_length < data->bytes.size()) {
        data->bytes.resize(new_byte_length);
        data->bytes.shrink_to_fit();
        return true;
    }
    try {
        data->bytes.resize(new_byte_length);
    } catch (const std::bad_alloc&) {
        if (memory::refused()) throw;
        return false;  // the buffer keeps its old contents
    }
    return true;
}

TypedArrayView ObjectStore::typed_array_view(ObjId id) const {
    const auto* view = kind_if<TypedArrayData>(id);
    if (!view) return TypedArrayView{};
    TypedArrayView answer{view->byte_offset, 0, view->buffer, view->element_kind};
    if (view->length) {
        answer.length = *view->length;
    } else {
        const ArrayBufferData* data = live_buffer(*this, view->buffer);
        std::uint64_t byte_length = data ? data->bytes.size() : 0;
        if (byte_length > view->byte_offset) answer.length = (byte_length - view->byte_offset) / element_size(view->element_kind);
    }
    return answer;
}

std::optional<std::uint64_t> array_buffer_byte_length(const ObjectStore& store, ObjId id) {
    const auto* data = store.kind_if<ArrayBufferData>(id);
    if (!data) return std::nullopt;
    return data->detached ? 0 : data->bytes.size();
}

std::vector<std::uint8_t>* array_buffer_data(ObjectStore& store, ObjId id) {
    auto* data = store.kind_if<ArrayBufferData>(id);
    return data && !data->detached ? &data->bytes : nullptr;
}

const std::vector<std::uint8_t>* array_buffer_data(const ObjectStore& store, ObjId id) {
    const ArrayBufferData* data = live_buffer(store, id);
    return data ? &data->bytes : nullptr;
}

bool array_buffer_is_resizable(const ObjectStore& store, ObjId id) {
    const auto* data = store.kind_if<ArrayBufferData>(id);
    return data && data->max_byte_length.has_value();
}

bool array_buffer_is_detached(const ObjectStore& store, ObjId id) {
    const auto* data = store.kind_if<ArrayBufferData>(id);
    return data && data->detached;
}

bool is_typed_array_out_of_bounds(const ObjectStore& store, ObjId id) {
    const auto* view = store.kind_if<TypedArrayData>(id);
    if (!view) return false;
    const ArrayBufferData* data = live_buffer(store, view->buffer);
    if (!data) return true;
    const std::uint64_t byte_length = data->bytes.size();
    if (view->byte_offset > byte_length) return true;
    if (!view->length) return false;
    std::optional<std::uint64_t> end = element_byte_index(view->byte_offset, view->element_kind, *view->length);
    return !end || *end > byte_length;
}

std::uint64_t typed_array_length(const ObjectStore& store, ObjId id) {
    const auto* view = store.kind_if<TypedArrayData>(id);
    if (!view) return 0;
    const ArrayBufferData* data = live_buffer(store, view->buffer);
    if (!data) return 0;
    std::uint64_t byte_length = data->bytes.size();
    std::uint64_t size = element_size(view->element_kind);
    if (!view->length) return byte_length > view->byte_offset ? (byte_length - view->byte_offset) / size : 0;
    // A fixed-length view that no longer fits inside its buffer is out of
    // bounds and has no elements.
    std::optional<std::uint64_t> end = element_byte_index(view->byte_offset, view->element_kind, *view->length);
    if (!end || *end > byte_length) return 0;
    return *view->length;
}

bool is_valid_integer_index(const ObjectStore& store, ObjId id, double index) {
    if (!std::isfinite(index) || index < 0 || std::trunc(index) != index || std::signbit(index)) return false;
    // Lengths stay far below 2^53, so an index this large is out of range
    // and the conversion below is exact.
    if (index >= 9007199254740992.0) return false;
    return static_cast<std::uint64_t>(index) < typed_array_length(store, id);
}

std::optional<double> canonical_numeric_index_string(std::string_view text) {
    if (text == "-0") return -0.0;
    // StringToNumber accepts more than Number::toString writes (blanks, hex,
    // a "+"); the round trip below refuses every such text.
    double number = string_to_number(text);
    if (number_to_string(number) != text) return std::nullopt;
    return number;
}

std::optional<JsValue> typed_array_element_value(const ObjectStore& store, ObjId id, const TypedArrayView& view,
                                                 double index) {
    if (!is_valid_integer_index(store, id, index)) return std::nullopt;
    std::optional<NumericValue> element =
        read_buffer_element(store, view.buffer, view.byte_offset, view.element_kind, static_cast<std::uint64_t>(index));
    if (!element) return JsValue::undefined();
    return numeric_to_value(std::move(*element));
}

std::optional<NumericValue> read_buffer_element(const ObjectStore& store, ObjId buffer, std::uint64_t byte_offset,
                                                ElementKind kind, std::uint64_t index) {
    const ArrayBufferData* data = live_buffer(store, buffer);
    if (!data) return std::nullopt;
    std::optional<std::uint64_t> byte_index = element_byte_index(byte_offset, kind, index);
    if (!byte_index) return is_bigint_kind(kind) ? NumericValue{BigInt{}} : NumericValue{0.0};
    return get_value_from_buffer(data->bytes, *byte_index, kind, ByteOrder::Little);
}

void write_buffer_element(ObjectStore& store, ObjId buffer, std::uint64_t byte_offset, ElementKind kind,
                          std::uint64_t index, const NumericValue& value) {
    auto* data = store.kind_if<ArrayBufferData>(buffer);
    if (!data || data->detached) return;
    std::optional<std::uint64_t> byte_index = element_byte_index(byte_offset, kind, index);
    if (!byte_index) return;
    set_value_in_buffer(data->bytes, *byte_index, kind, ByteOrder::Little, value);
}

}  // namespace js
