#pragma once
// Frame: one JSON-RPC 2.0 message, and its two conversions. decode_frame is
// strict about the envelope ("jsonrpc" exactly "2.0", a known method, an
// integer or string id) and lenient inside it (params and results may be any
// JSON value; unknown members are ignored). encode_frame writes compact JSON
// with sorted keys on one line.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json/json.hpp"
#include "mcp/method.hpp"
#include "mcp/wire_error.hpp"

namespace mcp {

// A text longer than this is refused as MalformedFrame before it is parsed,
// so one peer cannot make the server build an unbounded document. Transports
// stop reading a frame once it passes this size.
inline constexpr std::size_t k_max_frame_bytes = 4 * 1024 * 1024;

// A request identifier: a signed 64-bit integer or a text. A response carries
// the identifier of its request unchanged.
struct RequestId {
    std::variant<std::int64_t, std::string> value;

    RequestId(std::int64_t n) : value(n) {}
    RequestId(std::string text) : value(std::move(text)) {}

    // An integer without fraction or exponent in the signed 64-bit range, or a
    // string; none for every other value (null included).
    static std::optional<RequestId> from_value(const json::JsonValue& value);
    json::JsonValue to_value() const;

    bool operator==(const RequestId&) const = default;
};

struct Frame {
    struct Request {
        RequestId id;
        McpMethod method;
        json::JsonValue params;  // null when the peer sent none
        bool operator==(const Request&) const = default;
    };
    struct Response {
        RequestId id;
        std::expected<json::JsonValue, McpWireError> outcome;  // a result (null included) or an error
        bool operator==(const Response&) const = default;
    };
    struct Notification {
        McpMethod method;
        json::JsonValue params;
        bool operator==(const Notification&) const = default;
    };

    std::variant<Request, Response, Notification> body;

    Frame(Request r) : body(std::move(r)) {}
    Frame(Response r) : body(std::move(r)) {}
    Frame(Notification n) : body(std::move(n)) {}

    // The JSON object of the frame; no member is left out for being empty.
    json::JsonValue to_value() const;

    bool operator==(const Frame&) const = default;
};

// Parses `text` as one JSON document (at most 128 levels deep, at most
// k_max_frame_bytes long) and applies decode_frame_value.
std::expected<Frame, McpWireError> decode_frame(std::string_view text);

// Fails only with MalformedFrame or UnknownMethod. The value is consumed:
// nothing of a refused message survives.
std::expected<Frame, McpWireError> decode_frame_value(json::JsonValue value);

// A well-formed message whose method is outside the table: what a transport
// needs to answer it as JSON-RPC does, a request with UnknownMethod and a
// notification with nothing.
struct UnknownMethodMessage {
    std::string name;
    std::optional<RequestId> id;  // none for a notification (no identifier, or null)
    bool operator==(const UnknownMethodMessage&) const = default;
};

using DecodedMessage = std::variant<Frame, UnknownMethodMessage>;

// decode_frame, except that a message naming a method outside the table is
// kept as an UnknownMethodMessage when its identifier can be read or it has
// none. One whose identifier cannot be read is still refused with
// UnknownMethod, and every other refusal is decode_frame's.
std::expected<DecodedMessage, McpWireError> decode_message(std::string_view text);

// Frame::to_value as compact JSON text; never holds a raw line break.
std::string encode_frame(const Frame& frame);

// The answer to a message that was refused before it could be decoded (a
// line past the frame limit): a JSON-RPC error response carrying the
// message's identifier when it could be read, else a null "id", as compact
// JSON text.
std::string encode_error_answer(const std::optional<RequestId>& id, const McpWireError& error);

// UnknownMethod carrying `name`.
McpWireError unknown_method_error(std::string_view name);

}  // namespace mcp
