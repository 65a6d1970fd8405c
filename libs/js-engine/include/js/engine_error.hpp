#pragma once
// Engine errors and results.
//
// Every engine operation answers either its result or an EngineError, and a
// caller passes an error on unchanged (with JS_TRY) unless it is the place
// that handles it; nothing unwinds. A script's `try` catches Thrown errors
// only; Syntax and Fatal end the run.
//
// Raising an error, from any function whose result is JsExpected<T>:
//     return type_error("x is not a function");       // catchable TypeError
//     return syntax_failure("unexpected token", span); // parse failure
//     return fatal_error("step limit exceeded ...");  // ends the run
// Each constructor takes the finished message; none formats anything.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "js/span.hpp"
#include "js/value.hpp"

namespace js {

// The native error kinds, in their fixed order: X(enumerator, name in
// scripts and texts). The number of a kind selects the realm's error
// prototype and constructor.
#define JS_ERROR_KINDS(X)                   \
    X(Error, "Error")                       \
    X(TypeError, "TypeError")               \
    X(RangeError, "RangeError")             \
    X(ReferenceError, "ReferenceError")     \
    X(SyntaxError, "SyntaxError")           \
    X(AggregateError, "AggregateError")     \
    X(UriError, "URIError")                 \
    X(SuppressedError, "SuppressedError")   \
    X(EvalError, "EvalError")

enum class ErrorKind : std::uint8_t {
#define JS_ERROR_KIND_ENUM(kind, name) kind,
    JS_ERROR_KINDS(JS_ERROR_KIND_ENUM)
#undef JS_ERROR_KIND_ENUM
};

inline constexpr std::array k_error_kind_names = {
#define JS_ERROR_KIND_NAME(kind, name) std::string_view(name),
    JS_ERROR_KINDS(JS_ERROR_KIND_NAME)
#undef JS_ERROR_KIND_NAME
};
inline constexpr std::size_t k_error_kind_count = k_error_kind_names.size();

// "TypeError", "URIError", ...
constexpr std::string_view error_kind_name(ErrorKind kind) {
    return k_error_kind_names[static_cast<std::size_t>(kind)];
}

// A JavaScript exception in flight.
struct Exception {
    // A value a script threw (or caught and threw again).
    struct Value {
        JsValue value;
    };
    // An error raised by the engine or a builtin. No error object exists for
    // it yet; the interpreter makes one of `kind` with `message` when a
    // script receives it as a value.
    struct Native {
        ErrorKind kind = ErrorKind::Error;
        std::string message;
    };

    std::variant<Value, Native> payload;

    static Exception from_value(JsValue value) { return Exception{Value{std::move(value)}}; }
    static Exception native(ErrorKind kind, std::string message) {
        return Exception{Native{kind, std::move(message)}};
    }

    const Value* value_if() const { return std::get_if<Value>(&payload); }
    const Native* native_if() const { return std::get_if<Native>(&payload); }
};

// Held behind one pointer: every result type of the engine carries an
// EngineError beside its value, and a result is built, moved and dropped for
// every expression evaluated, while an error is rare. Inline, the payload
// would make a JsResult 64 bytes instead of 24.
//
// The payload's block is a value buffer the collector scans (as a vector of
// values is), so that a thrown value stays alive for as long as any error
// carries it, wherever that error is: travelling up as a result, waiting
// while a `finally` block, an iterator's `return` (and the getter or trap
// that reads it) or a disposer runs. No call site has to keep a copy, and
// no call order can open a window where the value is unseen.
struct EngineError {
    // Source text that does not parse or breaks an early-error rule. `span`
    // covers the offending source, in code points.
    struct Syntax {
        std::string message;
        Span span;
    };
    // An exception in flight; the only variant a script's `catch` receives.
    struct Thrown {
        Exception exception;
        // The reason of a promise rejection that no handler took before the
        // job queue drained, which ends the run "Uncaught (in promise)".
        bool in_promise = false;
    };
    // An abort of the whole run: a run limit or an internal failure.
    struct Fatal {
        std::string message;
    };
    using Payload = std::variant<Syntax, Thrown, Fatal>;

    EngineError() : m_payload(make_payload()) {}
    explicit EngineError(Payload payload) : m_payload(make_payload(std::move(payload))) {}
    EngineError(const EngineError& other) : m_payload(other.m_payload ? make_payload(*other.m_payload) : nullptr) {}
    EngineError(EngineError&&) noexcept = default;
    EngineError& operator=(const EngineError& other) {
        if (this != &other) *this = EngineError(other);
        return *this;
    }
    EngineError& operator=(EngineError&&) noexcept = default;

    static EngineError syntax(std::string message, Span span) {
        return EngineError(Payload(Syntax{std::move(message), span}));
    }
    static EngineError thrown(Exception exception) {
        // Built in place: a Thrown temporary moved into the variant trips
        // g++ 12's -Wmaybe-uninitialized.
        EngineError error(Payload(std::in_place_type<Thrown>));
        std::get<Thrown>(*error.m_payload).exception = std::move(exception);
        return error;
    }
    static EngineError fatal(std::string message) { return EngineError(Payload(Fatal{std::move(message)})); }
    static EngineError unhandled_rejection(JsValue reason) {
        EngineError error = thrown(Exception::from_value(std::move(reason)));
        std::get<Thrown>(*error.m_payload).in_promise = true;
        return error;
    }

    // None of them for an error whose payload was moved out.
    const Syntax* syntax_if() const { return m_payload ? std::get_if<Syntax>(m_payload.get()) : nullptr; }
    const Thrown* thrown_if() const { return m_payload ? std::get_if<Thrown>(m_payload.get()) : nullptr; }
    const Fatal* fatal_if() const { return m_payload ? std::get_if<Fatal>(m_payload.get()) : nullptr; }

private:
    struct PayloadDelete {
        void operator()(Payload* payload) const noexcept {
            payload->~Payload();
            memory::tracked_deallocate(payload);
        }
    };
    using PayloadPtr = std::unique_ptr<Payload, PayloadDelete>;

    template <class... Args>
    static PayloadPtr make_payload(Args&&... args) {
        void* block = memory::tracked_allocate(sizeof(Payload));
        try {
            return PayloadPtr(new (block) Payload(std::forward<Args>(args)...));
        } catch (...) {
            memory::tracked_deallocate(block);
            throw;
        }
    }

    PayloadPtr m_payload;
};

// The result of every operation that yields a value, and of every builtin.
using JsResult = std::expected<JsValue, EngineError>;
// The result of an operation that yields something else (a flag, an index,
// nothing), so that errors pass unchanged through any mix of them.
template <class T>
using JsExpected = std::expected<T, EngineError>;

// Error constructors: each gives the error side of a result, usable wherever
// any JsExpected<T> is returned.

// A catchable native error of any kind.
inline std::unexpected<EngineError> native_error(ErrorKind kind, std::string message) {
    return std::unexpected(EngineError::thrown(Exception::native(kind, std::move(message))));
}
inline std::unexpected<EngineError> type_error(std::string message) {
    return native_error(ErrorKind::TypeError, std::move(message));
}
inline std::unexpected<EngineError> range_error(std::string message) {
    return native_error(ErrorKind::RangeError, std::move(message));
}
inline std::unexpected<EngineError> reference_error(std::string message) {
    return native_error(ErrorKind::ReferenceError, std::move(message));
}
// A catchable SyntaxError raised while running (a construct refused at run
// time); a parse failure is syntax_failure instead.
inline std::unexpected<EngineError> syntax_error(std::string message) {
    return native_error(ErrorKind::SyntaxError, std::move(message));
}
inline std::unexpected<EngineError> fatal_error(std::string message) {
    return std::unexpected(EngineError::fatal(std::move(message)));
}
// A parse or early error of the front end: the Syntax variant, which no
// script can catch.
inline std::unexpected<EngineError> syntax_failure(std::string message, Span span) {
    return std::unexpected(EngineError::syntax(std::move(message), span));
}
// A value thrown by a script's `throw`.
inline std::unexpected<EngineError> throw_value(JsValue value) {
    return std::unexpected(EngineError::thrown(Exception::from_value(std::move(value))));
}

// Bound of the value or message in the text of an error that ended a run
// (as of a displayed value): a thrown string may be a GiB long.
inline constexpr std::size_t k_error_text_limit = std::size_t{1} << 20;

// The text of an error that ended a run:
//   Syntax             "SyntaxError: {message} (at {start}..{end})"
//   Thrown(Value)      "Uncaught {display string of the value}"
//   Thrown(Native)     "Uncaught {kind name}: {message}"
//   Fatal              "Fatal: {message}"
// An unhandled rejection's reason starts "Uncaught (in promise) " instead.
// The value and the message stop at k_error_text_limit bytes, ending in "…".
std::string render_uncaught_error(const EngineError& error);
// "Uncaught " or, for an unhandled rejection, "Uncaught (in promise) ".
std::string_view uncaught_prefix(const EngineError::Thrown& thrown);

// Debug renderings naming every variant and field, for internal-invariant
// failure messages only; never shown to a user.
std::string debug_string(Span span);
std::string debug_string(const JsValue& value);
std::string debug_string(const Exception& exception);
std::string debug_string(const EngineError& error);

}  // namespace js

// Unwraps a JsExpected (any std::expected, in fact) or returns its error from
// the enclosing function. A GNU statement expression: its value is the
// unwrapped value (void for std::expected<void, E>).
#define JS_TRY(expr)                                                          \
    ({                                                                        \
        auto&& js_try_result_ = (expr);                                       \
        if (!js_try_result_) return std::unexpected(std::move(js_try_result_).error()); \
        std::move(js_try_result_).value();                                    \
    })
