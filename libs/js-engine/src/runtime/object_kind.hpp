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
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/element_codec.hpp"
#include "js/js_string.hpp"
#include "js/value.hpp"
#include "runtime/collection_data.hpp"
#include "runtime/promise_slots.hpp"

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
    using Map = MapData;
    using Set = SetData;
    // What an iterator over keyed elements yields.
    enum class IterationKind : std::uint8_t { Keys = 0, Values = 1, Entries = 2 };
    // An array or string iterator. An array iterator reads its array at
    // each step, its length included, so elements added while it runs are
    // reached; the array is dropped once a step finds the end, so elements
    // added later do not revive it. A string iterator keeps the string and
    // hands out one code point per step.
    struct ArrayIterator {
        std::optional<ObjId> array;
        // A string iterator's string; `array` is then empty.
        std::optional<JsString> text;
        std::uint64_t next_index = 0;
        IterationKind kind = IterationKind::Values;
    };
    // A typed-array iterator; the typed array is dropped once exhausted, so
    // a buffer that grows later does not revive it.
    struct TypedArrayIterator {
        std::optional<ObjId> typed_array;
        std::uint64_t next_index = 0;
        IterationKind kind = IterationKind::Values;
    };
    // A Map or Set iterator: the collection is dropped once a step finds
    // the end, so entries added later do not revive it.
    struct CollectionIterator {
        std::optional<ObjId> collection;
        // The next slot of the collection's list to look at.
        std::uint64_t position = 0;
        IterationKind kind = IterationKind::Values;
    };
    // The generator's frame in the interpreter's resumable stepper.
    struct Generator {
        std::uint32_t frame = 0;
    };
    // A promise's state, result and waiting reactions.
    using Promise = PromiseSlots;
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
    using WeakMap = WeakMapData;
    using WeakSet = WeakSetData;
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
    // The index of the object's record in the interpreter's table of its
    // kind (iterator helpers, Iterator.from wrappers, concat, zip).
    struct IteratorHelper {
        std::uint32_t index = 0;
    };
    struct IteratorWrapper {
        std::uint32_t index = 0;
    };
    struct Concat {
        std::uint32_t index = 0;
    };
    struct Zip {
        std::uint32_t index = 0;
    };
    // Index into the interpreter's disposable-stack records.
    struct DisposableStack {
        std::uint32_t index = 0;
    };

    // The data of a kind kept in a block of its own. The weak collections'
    // tables are large, and every kind's block is as large as the largest
    // kind it can hold; most kinded objects (promises, errors, iterators,
    // generators) are small, and a run may hold millions. Map and Set data
    // fit (their index is one block, made when it first holds a key).
    template <class T>
    class Boxed {
    public:
        Boxed(T data) : m_data(std::make_unique<T>(std::move(data))) {}
        T* get() { return m_data.get(); }
        const T* get() const { return m_data.get(); }
        T* operator->() { return m_data.get(); }
        const T* operator->() const { return m_data.get(); }

    private:
        std::unique_ptr<T> m_data;
    };
    template <class T>
    static constexpr bool k_boxed = std::is_same_v<T, WeakMap> || std::is_same_v<T, WeakSet>;
    template <class T>
    using Stored = std::conditional_t<k_boxed<T>, Boxed<T>, T>;

    using Payload = std::variant<Map, Set, ArrayIterator, TypedArrayIterator, CollectionIterator,
                                 Generator, Promise, AsyncGenerator, PrimitiveWrapper, RawJson, RegExp,
                                 RegExpStringIterator, Stored<WeakMap>, Stored<WeakSet>, Date, Error, Arguments,
                                 ArrayBuffer, TypedArray, DataView, Proxy, Temporal, IteratorHelper, IteratorWrapper,
                                 Concat, Zip, DisposableStack>;

    Payload payload;

    std::size_t tag() const { return payload.index(); }

    template <class T>
    T* get_if() {
        if constexpr (k_boxed<T>) {
            Boxed<T>* box = std::get_if<Boxed<T>>(&payload);
            return box ? box->get() : nullptr;
        } else {
            return std::get_if<T>(&payload);
        }
    }
    template <class T>
    const T* get_if() const {
        if constexpr (k_boxed<T>) {
            const Boxed<T>* box = std::get_if<Boxed<T>>(&payload);
            return box ? box->get() : nullptr;
        } else {
            return std::get_if<T>(&payload);
        }
    }
};

// A kind's block is what each promise, error or iterator object holds
// beside its record.
static_assert(sizeof(ObjectKind) <= 56, "ObjectKind grew");

}  // namespace js
