#pragma once
// McpWireError: the one typed error of the MCP library. Every refusal a peer
// can see travels as one of its seven kinds inside a JSON-RPC error object
// (code, message, and the tagged form under "data"); every transport failure
// is reported as one. ServeError is what ends a session loop or a server.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/json.hpp"

namespace mcp {

// The kinds in their fixed order; the index selects the JSON-RPC code.
enum class WireErrorKind : std::uint8_t {
    Transport,
    MalformedFrame,
    UnsupportedVersion,
    HandshakeRefused,
    UnknownMethod,
    InvalidParams,
    InternalError,
};

struct McpWireError {
    // The transport failed to read, write, bind or accept.
    struct Transport {
        std::string reason;
        bool operator==(const Transport&) const = default;
    };
    // A received text is not a valid JSON-RPC 2.0 message of this library.
    struct MalformedFrame {
        bool operator==(const MalformedFrame&) const = default;
    };
    // The client's protocol version is not supported.
    struct UnsupportedVersion {
        std::string peer;
        std::string supported_range;
        bool operator==(const UnsupportedVersion&) const = default;
    };
    // A request does not fit the state of the handshake.
    struct HandshakeRefused {
        std::string reason;
        bool operator==(const HandshakeRefused&) const = default;
    };
    // A method outside the table, or one the handler does not serve.
    struct UnknownMethod {
        std::string name;
        bool operator==(const UnknownMethod&) const = default;
    };
    // The params of a request failed to read; `reason` is the reader's text.
    struct InvalidParams {
        std::string method;
        std::string reason;
        bool operator==(const InvalidParams&) const = default;
    };
    // The server failed to produce its answer.
    struct InternalError {
        std::string reason;
        bool operator==(const InternalError&) const = default;
    };

    // Alternatives in kind order: detail.index() is the kind.
    using Detail = std::variant<Transport, MalformedFrame, UnsupportedVersion, HandshakeRefused, UnknownMethod,
                                InvalidParams, InternalError>;
    Detail detail;

    template <class T>
        requires std::constructible_from<Detail, T&&> && (!std::same_as<std::remove_cvref_t<T>, McpWireError>)
    McpWireError(T&& kind) : detail(std::forward<T>(kind)) {}

    static McpWireError transport(std::string reason) { return Transport{std::move(reason)}; }
    static McpWireError malformed_frame() { return MalformedFrame{}; }
    static McpWireError unsupported_version(std::string peer, std::string supported_range) {
        return UnsupportedVersion{std::move(peer), std::move(supported_range)};
    }
    static McpWireError handshake_refused(std::string reason) { return HandshakeRefused{std::move(reason)}; }
    static McpWireError unknown_method(std::string name) { return UnknownMethod{std::move(name)}; }
    static McpWireError invalid_params(std::string method, std::string reason) {
        return InvalidParams{std::move(method), std::move(reason)};
    }
    static McpWireError internal_error(std::string reason) { return InternalError{std::move(reason)}; }

    WireErrorKind kind() const { return static_cast<WireErrorKind>(detail.index()); }
    // The kind's name as written in "data" and in the diagnostic form.
    std::string_view kind_name() const;
    // The JSON-RPC code of the kind.
    std::int64_t code() const;

    // The "message" member of the JSON-RPC error object.
    std::string message() const;
    // The human-readable form.
    std::string display() const;
    // Kind name, then the fields with quoted values: `InvalidParams { method: "m", reason: "r" }`.
    std::string diagnostic() const;

    // The tagged form that travels under "data": {"kind": name, field: text, ...}.
    json::JsonValue to_value() const;
    // Reads the tagged form back: an object whose "kind" names a kind exactly
    // and which holds each of that kind's fields as a string; other members
    // are ignored. None for anything else.
    static std::optional<McpWireError> deserialize(const json::JsonValue& value);

    bool operator==(const McpWireError&) const = default;
};

std::string_view kind_name(WireErrorKind kind);
std::int64_t code_of(WireErrorKind kind);

// Turns the "error" member of a received response into an error: the "data"
// member when it deserialises, else the "code" (an integer in the signed
// 64-bit range) and the "message". None when the object is unusable.
std::optional<McpWireError> decode_error_object(const json::JsonValue& error);

// The error that ends a session loop or an HTTP server.
struct ServeError {
    // The transport or a handshake step failed with this error.
    struct Transport {
        McpWireError error;
        bool operator==(const Transport&) const = default;
    };
    // The peer broke the handshake rules.
    struct Protocol {
        std::string reason;
        bool operator==(const Protocol&) const = default;
    };

    std::variant<Transport, Protocol> detail;

    static ServeError transport(McpWireError error) { return ServeError{Transport{std::move(error)}}; }
    static ServeError protocol(std::string reason) { return ServeError{Protocol{std::move(reason)}}; }

    // "transport error: {display}" or "protocol error: {reason}".
    std::string display() const;
    // `Transport(<diagnostic>)` or `Protocol { reason: "..." }`: what a failed
    // serve prints on exit.
    std::string diagnostic() const;

    bool operator==(const ServeError&) const = default;
};

}  // namespace mcp
