#pragma once
// ObjectKind: the internal slots of builtin and exotic objects.
//
// An ordinary object or plain array has no kind. Every other object carries
// one variant below, owned separately by its record. The variants are in
// their fixed tag order (the tag is the variant's index). A kind whose state
// belongs to a builtin group is filled in by that group's own code; until it
// is, its struct carries nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "builtins/element_codec.hpp"
#include "js/js_string.hpp"
#include "js/value.hpp"

namespace js {

// An ArrayBuffer's storage.
struct ArrayBufferData {
    // Present: the buffer is resizable up to this many bytes.
    std::optional<std::uint64_t> max_byte_length;
    // The contents; their count is the byte length. Zero-filled when
    // allocated or grown.
    std::vector<std::uint8_t> bytes;
    // Set once the buffer is detached (its bytes released); never cleared.
    bool detached = false;
};

// A typed array: a view of `element_kind` elements onto `buffer`.
struct TypedArrayData {
    // Element count of a fixed-length view; none: the view tracks the
    // buffer's byte length.
    std::optional<std::uint64_t> length;
    std::uint64_t byte_offset = 0;
    ObjId buffer = 0;
    ElementKind element_kind = ElementKind::Uint8;
};

// A DataView onto `buffer`.
struct DataViewData {
    // none: the view tracks the buffer's byte length.
    std::optional<std::uint64_t> byte_length;
    std::uint64_t byte_offset = 0;
    ObjId buffer = 0;
};

struct ObjectKind {
    struct Map {};
    struct Set {};
    struct ArrayIterator {};
    struct TypedArrayIterator {};
    struct CollectionIterator {};
    // The generator's frame in the interpreter's resumable stepper.
    struct Generator {
        std::uint32_t frame = 0;
    };
    // Index into the interpreter's promise table.
    struct Promise {
        std::uint32_t index = 0;
    };
    struct AsyncGenerator {
        std::uint32_t frame = 0;
    };
    // The primitive a Boolean, Number, String, Symbol or BigInt object wraps.
    struct PrimitiveWrapper {
        JsValue value;
    };
    // The JSON text of a JSON.rawJSON object.
    struct RawJson {
        JsString text;
    };
    // Index into the interpreter's table of compiled expressions.
    struct RegExp {
        std::uint32_t index = 0;
    };
    struct RegExpStringIterator {
        std::uint32_t index = 0;
    };
    struct WeakMap {};
    struct WeakSet {};
    // The time value.
    struct Date {
        double time = 0;
    };
    // Marks error objects.
    struct Error {};
    struct Arguments {};
    using ArrayBuffer = ArrayBufferData;
    using TypedArray = TypedArrayData;
    using DataView = DataViewData;
    // Both none once the proxy is revoked.
    struct Proxy {
        std::optional<JsValue> target;
        std::optional<JsValue> handler;
    };
    // Index into the interpreter's Temporal table.
    struct Temporal {
        std::uint32_t index = 0;
    };
    struct IteratorHelper {};
    struct WrappedIterator {};
    struct ConcatIterator {};
    struct ZipIterator {};
    // Index into the interpreter's disposable-stack records.
    struct DisposableStack {
        std::uint32_t index = 0;
    };

    using Payload = std::variant<Map, Set, ArrayIterator, TypedArrayIterator, CollectionIterator, Generator, Promise,
                                 AsyncGenerator, PrimitiveWrapper, RawJson, RegExp, RegExpStringIterator, WeakMap,
                                 WeakSet, Date, Error, Arguments, ArrayBuffer, TypedArray, DataView, Proxy, Temporal,
                                 IteratorHelper, WrappedIterator, ConcatIterator, ZipIterator, DisposableStack>;

    Payload payload;

    std::size_t tag() const { return payload.index(); }

    template <class T>
    T* get_if() {
        return std::get_if<T>(&payload);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&payload);
    }
};

}  // namespace js
