/*
 * Pins down the texts of MCP errors and the way back from JSON to an error. An error has a numeric
 * code, a short message, a display text, a diagnostic text and a tagged JSON form, and the first
 * test compares them kind by kind. `deserialize` accepts just the tagged form, whereas
 * `decode_error_object` takes a whole error object: it uses the tagged `data` if that can be read
 * and otherwise builds an error from the code and message. ServeError wraps such an error, or a
 * protocol reason, and derives its texts from it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/json.hpp"
#include "json_support.hpp"
#include "mcp/frame.hpp"
#include "mcp/wire_error.hpp"

namespace {

using mcp::McpWireError;
using mcp::ServeError;
using namespace std::string_literals;

TEST(McpWireError, TextsOfEveryKind) {
    struct Row {
        McpWireError error;
        std::int64_t code;
        std::string message, display, diagnostic, data;
    };
    const Row rows[] = {
        {McpWireError::transport("read_line: x"), -32000, "transport error", "transport: read_line: x",
         R"(Transport { reason: "read_line: x" })", R"({"kind":"Transport","reason":"read_line: x"})"},
        {McpWireError::malformed_frame(), -32700, "malformed frame", "malformed frame", "MalformedFrame",
         R"({"kind":"MalformedFrame"})"},
        {McpWireError::unsupported_version("2024-11-05", "2025-11-25"), -32001,
         R"(unsupported protocol version: "2024-11-05")", R"(unsupported protocol version "2024-11-05" (supported: 2025-11-25))",
         R"(UnsupportedVersion { peer: "2024-11-05", supported_range: "2025-11-25" })",
         R"({"kind":"UnsupportedVersion","peer":"2024-11-05","supported_range":"2025-11-25"})"},
        {McpWireError::handshake_refused("initialize already completed"), -32002, "handshake refused",
         "handshake refused: initialize already completed", R"(HandshakeRefused { reason: "initialize already completed" })",
         R"({"kind":"HandshakeRefused","reason":"initialize already completed"})"},
        {McpWireError::unknown_method("tools/run"), -32601, R"(unknown method: "tools/run")", R"(unknown method: "tools/run")",
         R"(UnknownMethod { name: "tools/run" })", R"({"kind":"UnknownMethod","name":"tools/run"})"},
        {McpWireError::invalid_params("tools/call", "r"), -32602, R"(invalid params for method "tools/call")",
         R"(invalid params for "tools/call": r)", R"(InvalidParams { method: "tools/call", reason: "r" })",
         R"({"kind":"InvalidParams","method":"tools/call","reason":"r"})"},
        {McpWireError::internal_error("audit write failed: x"), -32603, "internal error", "internal error: audit write failed: x",
         R"(InternalError { reason: "audit write failed: x" })", R"({"kind":"InternalError","reason":"audit write failed: x"})"},
        // Quoted forms escape; plain fields (reason, supported_range) stay as they are.
        {McpWireError::unknown_method("a\"b\nc\\\td\0e\x01 é"s), -32601, "unknown method: \"a\\\"b\\nc\\\\\\td\\0e\\u{1} é\"",
         "unknown method: \"a\\\"b\\nc\\\\\\td\\0e\\u{1} é\"", "UnknownMethod { name: \"a\\\"b\\nc\\\\\\td\\0e\\u{1} é\" }",
         R"({"kind":"UnknownMethod","name":"a\"b\nc\\\td\u0000e\u0001 é"})"},
        {McpWireError::invalid_params("m", "x\ny"), -32602, R"(invalid params for method "m")", "invalid params for \"m\": x\ny",
         R"(InvalidParams { method: "m", reason: "x\ny" })", R"({"kind":"InvalidParams","method":"m","reason":"x\ny"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.diagnostic);
        EXPECT_EQ(row.error.code(), row.code);
        EXPECT_EQ(row.error.message(), row.message);
        EXPECT_EQ(row.error.display(), row.display);
        EXPECT_EQ(row.error.diagnostic(), row.diagnostic);
        EXPECT_EQ(json::to_compact(row.error.to_value()), row.data);
        // `deserialize` returns an optional, so this fails for a refusal as well as for a
        // different error.
        EXPECT_EQ(McpWireError::deserialize(row.error.to_value()), row.error);
    }
}

TEST(McpWireError, ErrorObjectOnTheWire) {
    // A name holding a quote or a line feed is escaped twice: by the quoted
    // form, then by the JSON writer.
    auto text = mcp::encode_frame(mcp::Frame::Response{std::int64_t{1}, std::unexpected(McpWireError::unknown_method("a\"\n"))});
    // The name inside `data` is the raw name and is escaped once, while the message holds the
    // quoted form and so shows the doubled backslashes.
    EXPECT_EQ(text,
              R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"a\"\n"},"message":"unknown method: \"a\\\"\\n\""},"id":1,"jsonrpc":"2.0"})");
}

// A refusal is a bare nullopt with no reason given. The kind must match in case, its fields must
// be present and of the right type, and the value must be an object.
TEST(McpWireError, DeserializeRefusesAnythingButTheTaggedForm) {
    for (const char* text : {R"({"kind":"unknownmethod","name":"x"})", R"({"kind":"Transport"})",
                             R"({"kind":"InvalidParams","method":"m"})", R"({"kind":"UnknownMethod","name":5})",
                             R"({"kind":5})", R"({"name":"x"})", R"("UnknownMethod")", "null", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(McpWireError::deserialize(parse(text)), std::nullopt);
    }
    // An extra member is ignored, so it does not turn a readable error into a refusal.
    EXPECT_EQ(McpWireError::deserialize(parse(R"({"kind":"Transport","reason":"r","extra":1})")), McpWireError::transport("r"));
}

// The code must be an integer that fits in 64 signed bits, else the result is nullopt. After that,
// readable `data` wins over the code: code 1 with a HandshakeRefused tag gives that kind. If
// `data` is absent or cannot be read, the code selects the kind and the message fills its text; an
// unlisted code becomes an internal error that keeps the number, as in `peer error code 12345:
// boom`.
TEST(DecodeErrorObject, Table) {
    struct Row {
        std::string in;
        std::optional<McpWireError> out;
    };
    // The message is taken over as it stands, so for -32601 the whole sentence becomes the method
    // name. A missing or non-string message counts as empty, and fields the message cannot supply
    // stay empty too, such as the method for -32602. The largest 64-bit value is accepted and one
    // above it is not; `-32601.0` is refused although its value is whole.
    const Row rows[] = {
        {R"({"code":-32601,"message":"unknown method: \"x\""})", McpWireError::unknown_method("unknown method: \"x\"")},
        {R"({"code":12345,"message":"boom"})", McpWireError::internal_error("peer error code 12345: boom")},
        {R"({"code":-5})", McpWireError::internal_error("peer error code -5: ")},
        {R"({"code":1,"data":{"kind":"HandshakeRefused","reason":"r"}})", McpWireError::handshake_refused("r")},
        {R"({"code":-32603,"message":"m","data":{"kind":"Nope"}})", McpWireError::internal_error("m")},
        {R"({"code":-32603,"message":"m","data":{"kind":"Transport"}})", McpWireError::internal_error("m")},
        {R"({"code":-32603,"message":"m","data":{"kind":"transport","reason":"r"}})", McpWireError::internal_error("m")},
        {R"({"code":-32000,"message":5})", McpWireError::transport("")},
        {R"({"code":-32001,"message":"m"})", McpWireError::unsupported_version("m", "")},
        {R"({"code":-32602,"message":"m"})", McpWireError::invalid_params("", "m")},
        {R"({"code":-32002,"message":"m"})", McpWireError::handshake_refused("m")},
        {R"({"code":-32700,"message":"dropped"})", McpWireError::malformed_frame()},
        {R"({"code":9223372036854775807})", McpWireError::internal_error("peer error code 9223372036854775807: ")},
        {R"({"code":-9223372036854775808})", McpWireError::internal_error("peer error code -9223372036854775808: ")},
        {R"({"code":9223372036854775808})", std::nullopt},
        {R"({"message":"m"})", std::nullopt},
        {R"({"code":"1"})", std::nullopt},
        {R"({"code":-32601.0})", std::nullopt},
        {R"({"code":null})", std::nullopt},
        {R"("error")", std::nullopt},
        {R"([-32601])", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(mcp::decode_error_object(parse(row.in)), row.out);
    }
}

// Display embeds the display text of the wrapped error, and diagnostic embeds its diagnostic text.
// A protocol reason is plain in the first and quoted in the second, where the quote in `a"b` gets
// a backslash.
TEST(ServeError, DisplayAndDiagnostic) {
    struct Row {
        ServeError error;
        std::string display, diagnostic;
    };
    const Row rows[] = {
        {ServeError::protocol("peer closed before initialize"), "protocol error: peer closed before initialize",
         R"(Protocol { reason: "peer closed before initialize" })"},
        {ServeError::transport(McpWireError::malformed_frame()), "transport error: malformed frame", "Transport(MalformedFrame)"},
        {ServeError::transport(McpWireError::invalid_params("initialize", "r")), R"(transport error: invalid params for "initialize": r)",
         R"(Transport(InvalidParams { method: "initialize", reason: "r" }))"},
        {ServeError::protocol("a\"b"), "protocol error: a\"b", R"(Protocol { reason: "a\"b" })"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.diagnostic);
        EXPECT_EQ(row.error.display(), row.display);
        EXPECT_EQ(row.error.diagnostic(), row.diagnostic);
    }
}

}  // namespace
