#pragma once
// The engine's tagged value. Every operation from the lexer to the last
// builtin works on JsValue.
//
// A value is 16 bytes: a kind tag and an 8-byte payload. Strings and BigInts
// are immutable and shared by reference count, so copying any value is
// cheap; since nothing can change them, a copy behaves exactly like an owned
// duplicate. Object, function and symbol payloads are indices into the
// interpreter's stores and stay valid until the interpreter is dropped; two
// values are the same object exactly when their ids are equal.
//
// Where an operation needs "no value" (an absent getter, an optional
// argument) it uses std::optional<JsValue>, never a reserved kind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "js/bigint.hpp"
#include "js/js_string.hpp"

namespace js {

// Index of an object in the interpreter's ObjectStore.
using ObjId = std::uint32_t;

namespace detail {

struct BigIntBox {
    std::uint32_t refs = 1;
    BigInt value;
};

void destroy_bigint_box(BigIntBox* box) noexcept;

}  // namespace detail

// The nine kinds, in their fixed order: X(name).
#define JS_VALUE_KINDS(X) \
    X(Undefined)          \
    X(Null)               \
    X(Bool)               \
    X(Number)             \
    X(Str)                \
    X(Function)           \
    X(Object)             \
    X(Symbol)             \
    X(BigInt)

// GCC's -O1 flow analysis, seeing the one-word moves inlined into a
// disengaged std::optional<JsValue>, reports its payload as maybe
// uninitialised; every path that reads it has a value there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
class JsValue {
public:
    enum class Kind : std::uint8_t {
#define JS_VALUE_KIND_ENUM(name) name,
        JS_VALUE_KINDS(JS_VALUE_KIND_ENUM)
#undef JS_VALUE_KIND_ENUM
    };

    JsValue() noexcept : m_number(0) {}  // undefined

    static JsValue undefined() noexcept { return JsValue(); }
    static JsValue null() noexcept { return JsValue(Kind::Null); }
    static JsValue boolean(bool value) noexcept {
        // One store of the whole word: a byte written over the zeroed word
        // would stall the next move, which reads all eight bytes.
        JsValue v(Kind::Bool);
        v.m_number_bits = value ? 1 : 0;
        return v;
    }
    static JsValue number(double value) noexcept {
        JsValue v(Kind::Number);
        v.m_number = value;
        return v;
    }
    static JsValue string(JsString value) noexcept {
        JsValue v(Kind::Str);
        new (&v.m_string) JsString(std::move(value));
        return v;
    }
    static JsValue string(std::string_view utf8) { return string(JsString(utf8)); }
    // `index` is the callable's index in the interpreter's function store.
    static JsValue function(std::uint32_t index) noexcept { return with_id(Kind::Function, index); }
    static JsValue object(ObjId id) noexcept { return with_id(Kind::Object, id); }
    static JsValue symbol(std::uint32_t id) noexcept { return with_id(Kind::Symbol, id); }
    static JsValue bigint(BigInt value) {
        // The box first: a refused allocation must not leave a BigInt value
        // without its box for the destructor to release.
        auto* box = new detail::BigIntBox{1, std::move(value)};
        JsValue v(Kind::BigInt);
        v.m_bigint = box;
        return v;
    }

    // Inlined everywhere: a test and a word copy, less than a call's set-up.
    [[gnu::always_inline]] JsValue(const JsValue& other) noexcept : m_kind(other.m_kind), m_number(0) {
        copy_payload(other);
    }
    JsValue(JsValue&& other) noexcept : m_kind(other.m_kind), m_number(0) { take_payload(other); }
    JsValue& operator=(const JsValue& other) noexcept {
        if (this != &other) {
            JsValue copy(other);
            release();
            m_kind = copy.m_kind;
            take_payload(copy);
        }
        return *this;
    }
    JsValue& operator=(JsValue&& other) noexcept {
        if (this != &other) {
            release();
            m_kind = other.m_kind;
            take_payload(other);
        }
        return *this;
    }
    ~JsValue() { release(); }

    Kind kind() const noexcept { return m_kind; }
    bool is_undefined() const noexcept { return m_kind == Kind::Undefined; }
    bool is_null() const noexcept { return m_kind == Kind::Null; }
    bool is_nullish() const noexcept { return m_kind == Kind::Undefined || m_kind == Kind::Null; }
    bool is_bool() const noexcept { return m_kind == Kind::Bool; }
    bool is_number() const noexcept { return m_kind == Kind::Number; }
    bool is_string() const noexcept { return m_kind == Kind::Str; }
    bool is_function() const noexcept { return m_kind == Kind::Function; }
    bool is_object() const noexcept { return m_kind == Kind::Object; }
    bool is_symbol() const noexcept { return m_kind == Kind::Symbol; }
    bool is_bigint() const noexcept { return m_kind == Kind::BigInt; }

    // Payload accessors; the kind must match (the caller checks).
    bool as_bool() const noexcept { return m_bool; }
    double as_number() const noexcept { return m_number; }
    const JsString& as_string() const noexcept { return m_string; }
    std::uint32_t as_function() const noexcept { return m_id; }
    ObjId as_object() const noexcept { return m_id; }
    std::uint32_t as_symbol() const noexcept { return m_id; }
    const BigInt& as_bigint() const noexcept { return m_bigint->value; }

    // The display text that needs no interpreter and calls no script: the
    // string itself, number_to_string of a number, "[object Object]" for
    // every object, "function () { [native code] }" for every function,
    // "Symbol()" for every symbol, decimal digits for a BigInt.
    std::string to_display_string() const;
    // As to_display_string, cut on a character boundary to at most
    // `max_bytes` bytes and then ended by "…" when it was longer.
    std::string to_display_string(std::size_t max_bytes) const;

    // IsStrictlyEqual: values of different kinds are never equal; numbers
    // by IEEE equality, strings by text, BigInts by value, objects,
    // functions and symbols by id.
    static bool strict_equals(const JsValue& a, const JsValue& b) noexcept;
    // SameValue: as strict_equals, except that NaN is the same as NaN and
    // +0 differs from -0.
    static bool same_value(const JsValue& a, const JsValue& b) noexcept;

private:
    explicit JsValue(Kind kind) noexcept : m_kind(kind), m_number(0) {}
    static JsValue with_id(Kind kind, std::uint32_t id) noexcept {
        JsValue v(kind);
        v.m_number_bits = id;  // the whole word at once, as boolean() does
        return v;
    }

    // Copies the payload of `other`, whose kind this value already has.
    // Kept to one test and one word copy for the uncounted kinds, so that
    // the evaluator's many copies of numbers and ids inline; the counted
    // kinds go out of line.
    void copy_payload(const JsValue& other) noexcept {
        if (m_kind == Kind::Str || m_kind == Kind::BigInt) [[unlikely]] {
            copy_counted(other);
            return;
        }
        m_number_bits = other.m_number_bits;
    }
    void copy_counted(const JsValue& other) noexcept;
    // Moves the payload of `other` (whose kind this value already has) and
    // leaves `other` undefined. Every payload is at most one word (a string
    // and a BigInt are one pointer each), so a move copies the word for
    // every kind and no reference count changes: kept branch-free so that
    // the many moves of the evaluator inline.
    void take_payload(JsValue& other) noexcept {
        m_number_bits = other.m_number_bits;
        other.m_kind = Kind::Undefined;
        other.m_number_bits = 0;
    }
    void release() noexcept {
        if (m_kind == Kind::Str || m_kind == Kind::BigInt) [[unlikely]]
            release_counted();
        m_kind = Kind::Undefined;
        m_number_bits = 0;
    }
    // Drops the reference of a string or BigInt payload; out of line so that
    // release stays small.
    void release_counted() noexcept;

    Kind m_kind = Kind::Undefined;
    union {
        bool m_bool;
        double m_number;
        std::uint64_t m_number_bits;  // copies every trivial payload at once
        std::uint32_t m_id;
        JsString m_string;
        detail::BigIntBox* m_bigint;
    };
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// An object or a function: what the language calls an Object.
inline bool is_object_like(const JsValue& value) { return value.is_object() || value.is_function(); }

// "Undefined", "Null", "Bool", ... as the kinds are named.
std::string_view value_kind_name(JsValue::Kind kind);

namespace memory {
// The buffers of value containers, listed for the collector on the run's
// memory account (runtime/tracked_blocks.hpp).
void* tracked_allocate(std::size_t bytes);
void tracked_deallocate(void* data) noexcept;
}  // namespace memory

}  // namespace js

namespace std {

// Every container of values keeps its buffer where the collector can scan
// it: values held only by a vector of running code stay alive.
template <>
class allocator<js::JsValue> {
public:
    using value_type = js::JsValue;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    constexpr allocator() noexcept = default;
    template <class U>
    constexpr allocator(const allocator<U>&) noexcept {}

    js::JsValue* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(js::JsValue)) throw std::bad_array_new_length();
        return static_cast<js::JsValue*>(js::memory::tracked_allocate(count * sizeof(js::JsValue)));
    }
    void deallocate(js::JsValue* data, std::size_t) noexcept { js::memory::tracked_deallocate(data); }

    friend constexpr bool operator==(const allocator&, const allocator&) noexcept { return true; }
};

}  // namespace std
