/*
 * Checks how the mcp library turns JSON-RPC text into frames and back: method names, the protocol
 * version, decode_frame, decode_message and encode_frame. The decode tables compare text, not
 * structures: a decoded frame goes back through encode_frame, so their expected strings depend on
 * the encoder as well. EncodeFrame.ExactTexts pins the encoder alone, which helps tell an encoder
 * change from a decoder change when both fail. The last test compares whole frames, catching a
 * loss that text alone could hide. The tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "mcp/frame.hpp"
#include "mcp/method.hpp"

namespace {

using mcp::Frame;
using mcp::McpMethod;
using mcp::McpWireError;

// The decoded frame re-encoded, or "error: " and the error's diagnostic form.
std::string describe(const std::expected<Frame, McpWireError>& decoded) {
    // The text hides how the input was spelled: keys come out sorted, absent params appear as null
    // and unknown members are gone. Two inputs with the same meaning therefore give the same
    // string.
    if (decoded) return mcp::encode_frame(*decoded);
    return "error: " + decoded.error().diagnostic();
}

TEST(McpMethod, WireNamesRoundTripAndNotificationsAreTheNotificationsPrefix) {
    // Bit i stands for the method whose enum value is i. The 19 methods use bits 0 to 18, so 32
    // bits are enough; a table of more than 32 would make the shift below undefined.
    std::uint32_t notification_bits = 0;
    for (std::size_t i = 0; i < mcp::k_method_count; ++i) {
        auto method = static_cast<McpMethod>(i);
        SCOPED_TRACE(std::string(mcp::as_str(method)));
        EXPECT_EQ(mcp::method_from_str(mcp::as_str(method)), method);
        EXPECT_EQ(mcp::is_notification_method(method), mcp::as_str(method).starts_with("notifications/"));
        if (mcp::is_notification_method(method)) notification_bits |= 1u << i;
    }
    // The count and the mask pin the enum's order, which the loop cannot see. 0x74C22 has bits 1,
    // 5, 10, 11, 14, 16, 17 and 18 set, so eight methods are notifications; inserting or moving a
    // method means working the mask out anew.
    EXPECT_EQ(mcp::k_method_count, 19u);
    EXPECT_EQ(notification_bits, 0x74C22u);
    // The round trip would also pass with a misspelled name, as long as both directions agree on
    // it. These two lines tie the spelling to fixed text.
    EXPECT_EQ(mcp::as_str(McpMethod::LoggingSetLevel), "logging/setLevel");
    EXPECT_EQ(mcp::as_str(McpMethod::NotificationsProgress), "notifications/progress");
}

// Each text is one small step away from a real name: other case, a blank at either end, a trailing
// slash, or nothing at all. The lookup neither trims nor folds case.
TEST(McpMethod, FromStrIsExact) {
    for (const char* text : {"Ping", "ping ", " ping", "PING", "", "tools/list/", "logging/setlevel"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(mcp::method_from_str(text));
    }
}

TEST(ProtocolVersion, OnlyTheOneVersion) {
    EXPECT_EQ(mcp::supported_versions(), "2025-11-25");
    EXPECT_TRUE(mcp::is_supported_version("2025-11-25"));
    // The comparison is on the whole text, so a trailing blank or a missing last digit is refused
    // just like an older version.
    for (const char* v : {"2024-11-05", "2025-11-25 ", "", "2025-11-2"}) EXPECT_FALSE(mcp::is_supported_version(v)) << v;
}

TEST(DecodeFrame, Table) {
    struct Row {
        std::string in, out;
    };
    // The rows also fix which rule wins. An unknown method is reported even when the id is
    // unreadable, a method outranks a result, and a result outranks an error, even a malformed
    // one. A null id counts as absent: fine for a notification, malformed for ping or a response.
    // A notification method with a real id becomes a request. Integer ids must fit 64 signed bits
    // and be written without fraction or exponent, so 9223372036854775807 passes while
    // 9223372036854775808, 1.0 and 1e2 fail.
    const Row rows[] = {
        // Requests and notifications.
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","method":"ping","params":null})"},
        {R"({"jsonrpc":"2.0","method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":null,"method":"notifications/initialized"})",
         R"({"jsonrpc":"2.0","method":"notifications/initialized","params":null})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})",
         R"({"id":3,"jsonrpc":"2.0","method":"notifications/initialized","params":null})"},
        {R"({"jsonrpc":"2.0","id":{},"method":"tools/run"})", R"(error: UnknownMethod { name: "tools/run" })"},
        {R"({"jsonrpc":"2.0","id":1,"method":"Ping"})", R"(error: UnknownMethod { name: "Ping" })"},
        {R"({"jsonrpc":"2.0","method":"x\ny"})", R"(error: UnknownMethod { name: "x\ny" })"},
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":"x"})",
         R"({"id":1,"jsonrpc":"2.0","method":"tools/list","params":"x"})"},
        {R"({"jsonrpc":"2.0","id":"abc","method":"ping","extra":[1],"result":1})",
         R"({"id":"abc","jsonrpc":"2.0","method":"ping","params":null})"},
        // Identifiers.
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":1e2,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":9223372036854775808,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":18446744073709551616,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":-9223372036854775809,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":9223372036854775807,"method":"ping"})",
         R"({"id":9223372036854775807,"jsonrpc":"2.0","method":"ping","params":null})"},
        {R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"ping"})",
         R"({"id":-9223372036854775808,"jsonrpc":"2.0","method":"ping","params":null})"},
        {R"({"jsonrpc":"2.0","id":"7","method":"ping"})", R"({"id":"7","jsonrpc":"2.0","method":"ping","params":null})"},
        // The envelope.
        {R"({"jsonrpc":"2.0","id":1,"method":7})", "error: MalformedFrame"},
        {R"({"id":1,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":2.0,"id":1,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":" 2.0","id":1,"method":"ping"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":1})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0"})", "error: MalformedFrame"},
        {"[]", "error: MalformedFrame"},
        {R"("text")", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"} {"jsonrpc":"2.0","id":2,"method":"ping"})", "error: MalformedFrame"},
        {"", "error: MalformedFrame"},
        {"   ", "error: MalformedFrame"},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":\"\xff\"}", "error: MalformedFrame"},
        {" \t{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n", R"({"id":1,"jsonrpc":"2.0","method":"ping","params":null})"},
        // Responses.
        {R"({"jsonrpc":"2.0","id":1,"result":null})", R"({"id":1,"jsonrpc":"2.0","result":null})"},
        {R"({"jsonrpc":"2.0","id":1,"result":5,"error":"x"})", R"({"id":1,"jsonrpc":"2.0","result":5})"},
        {R"({"jsonrpc":"2.0","id":null,"result":1})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","result":1})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":1,"error":"x"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601.0,"message":"m"}})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"m"}})",
         R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"m"},"message":"unknown method: \"m\""},"id":"a","jsonrpc":"2.0"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(describe(mcp::decode_frame(row.in)), row.out);
    }
}

// What decode_message keeps of a message naming a method outside the table;
// everything else is decided as decode_frame decides it.
TEST(DecodeMessage, KeepsUnknownMethodsThatCanBeAnswered) {
    // Gives the three outcomes (an error, a frame, a message with an unknown method) texts that
    // cannot be confused. The id is printed as compact JSON, so a string id keeps its quotes and
    // "7" would differ from 7.
    auto describe_message = [](const std::expected<mcp::DecodedMessage, McpWireError>& decoded) -> std::string {
        if (!decoded) return "error: " + decoded.error().diagnostic();
        if (const auto* frame = std::get_if<Frame>(&*decoded)) return mcp::encode_frame(*frame);
        const auto& unknown = std::get<mcp::UnknownMethodMessage>(*decoded);
        if (!unknown.id) return "unknown notification " + unknown.name;
        return "unknown request " + unknown.name + " id " + json::to_compact(unknown.id->to_value());
    };
    struct Row {
        std::string in, out;
    };
    // Whether an unknown method is a request depends on the id alone, not on its name:
    // "notifications/nope" with id "a" is a request, and "x" with a null id is a notification. An
    // id that is present but unreadable leaves nothing to answer to, so the result is the
    // UnknownMethod error instead of a message.
    const Row rows[] = {
        {R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})",
         "unknown notification notifications/roots/list_changed"},
        {R"({"jsonrpc":"2.0","id":null,"method":"x","params":[1]})", "unknown notification x"},
        {R"({"jsonrpc":"2.0","id":7,"method":"completion/complete","params":{}})", "unknown request completion/complete id 7"},
        {R"({"jsonrpc":"2.0","id":"a","method":"notifications/nope"})", R"(unknown request notifications/nope id "a")"},
        {R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"Ping"})", "unknown request Ping id -9223372036854775808"},
        {R"({"jsonrpc":"2.0","id":1,"method":"x","result":1})", "unknown request x id 1"},
        // An identifier that cannot be read: refused as decode_frame refuses it.
        {R"({"jsonrpc":"2.0","id":{},"method":"tools/run"})", R"(error: UnknownMethod { name: "tools/run" })"},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"x"})", R"(error: UnknownMethod { name: "x" })"},
        // Not a JSON-RPC message of this library at all.
        {R"({"jsonrpc":"1.0","id":1,"method":"x"})", "error: MalformedFrame"},
        {R"({"id":1,"method":"x"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":1,"method":["x"]})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","method":"x")", "error: MalformedFrame"},
        {"x", "error: MalformedFrame"},
        // Known methods are frames, or refused as before.
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", R"({"id":2,"jsonrpc":"2.0","method":"tools/list","params":null})"},
        {R"({"jsonrpc":"2.0","method":"tools/list"})", "error: MalformedFrame"},
        {R"({"jsonrpc":"2.0","id":2,"result":{}})", R"({"id":2,"jsonrpc":"2.0","result":{}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(describe_message(mcp::decode_message(row.in)), row.out);
    }
    // The padding is chosen to end one byte over the limit: head, then limit - head - 1 letters,
    // then two closing characters make limit + 1. Without the length check this text would decode
    // as an unknown notification, so only its size can make it malformed.
    const std::string head = R"({"jsonrpc":"2.0","method":"x","params":")";
    EXPECT_EQ(describe_message(mcp::decode_message(head + std::string(mcp::k_max_frame_bytes - head.size() - 1, 'a') + "\"}")),
              "error: MalformedFrame");
}

TEST(DecodeFrame, NestingLimitIs128Levels) {
    // The frame object is the first level.
    auto frame_with_params_depth = [](int arrays) {
        // The arrays are nested in each other and empty at the centre, so the depth of the whole
        // text is arrays + 1, counting the frame object.
        return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + std::string(arrays, '[') +
               std::string(arrays, ']') + "}";
    };
    // 127 arrays and the object make 128 levels, the deepest text accepted; the next line adds one
    // array and reaches 129.
    EXPECT_TRUE(mcp::decode_frame(frame_with_params_depth(127)));
    EXPECT_EQ(describe(mcp::decode_frame(frame_with_params_depth(128))), "error: MalformedFrame");
    // These brackets are never closed, so the text is malformed under any depth limit. What counts
    // here is that such deep input comes back as an error value and does not exhaust the stack.
    EXPECT_EQ(describe(mcp::decode_frame(std::string(100000, '['))), "error: MalformedFrame");
}

TEST(DecodeFrame, RefusesTextsLongerThanTheFrameLimitBeforeParsing) {
    const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":")";
    const std::string tail = "\"}";
    // The size must be at least head plus tail, 50 + 2 = 52 bytes, because the subtraction is
    // unsigned and would wrap to a huge count below that. A size of 60, for example, gives 8
    // letters.
    auto frame_of_size = [&](std::size_t size) { return head + std::string(size - head.size() - tail.size(), 'a') + tail; };
    // The limit itself is still allowed. The longer texts below are valid JSON too, so their
    // length is the only reason for refusing them.
    EXPECT_TRUE(mcp::decode_frame(frame_of_size(mcp::k_max_frame_bytes)));
    EXPECT_EQ(describe(mcp::decode_frame(frame_of_size(mcp::k_max_frame_bytes + 1))), "error: MalformedFrame");
    // Trailing blanks count: the limit is on the text as received.
    EXPECT_EQ(describe(mcp::decode_frame(frame_of_size(mcp::k_max_frame_bytes) + " ")), "error: MalformedFrame");
}

TEST(EncodeFrame, ExactTexts) {
    struct Row {
        Frame frame;
        std::string text;
    };
    const Row rows[] = {
        {Frame::Request{std::int64_t{7}, McpMethod::Ping, nullptr}, R"({"id":7,"jsonrpc":"2.0","method":"ping","params":null})"},
        {Frame::Response{std::int64_t{7}, json::JsonValue::object()}, R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {Frame::Response{std::string("a"), std::unexpected(McpWireError::unknown_method("x"))},
         R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"x"},"message":"unknown method: \"x\""},"id":"a","jsonrpc":"2.0"})"},
        {Frame::Notification{McpMethod::NotificationsMessage, {{"level", "info"}, {"data", "a\nb"}}},
         R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":"a\nb","level":"info"}})"},
        {Frame::Request{std::string("q\"\\"), McpMethod::ToolsCall, {{"b", 1}, {"a", {{"d", 2}, {"c", "é\u0001"}}}}},
         R"({"id":"q\"\\","jsonrpc":"2.0","method":"tools/call","params":{"a":{"c":"é\u0001","d":2},"b":1}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto text = mcp::encode_frame(row.frame);
        EXPECT_EQ(text, row.text);
        // The MCP stdio transport ends each message with a newline, so one inside an encoded frame
        // would split it in two. The row with "a\nb" puts this to the test.
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST(EncodeFrame, DecodingAnEncodingGivesTheFrameBack) {
    // Edge cases that must survive: the smallest 64-bit id, an empty string as an id, a request
    // that carries a notification method, and a null result, which is still a result. The smallest
    // id is written as a subtraction because its magnitude does not fit a signed 64-bit literal.
    std::vector<Frame> frames = {
        Frame::Request{std::int64_t{-9223372036854775807 - 1}, McpMethod::ToolsCall, {{"name", "read_file"}}},
        Frame::Request{std::string(""), McpMethod::NotificationsCancelled, nullptr},
        Frame::Response{std::int64_t{0}, nullptr},
        Frame::Response{std::string("x"), json::JsonValue::array({1, "two", nullptr})},
    };
    for (std::size_t i = 0; i < mcp::k_method_count; ++i) {
        auto method = static_cast<McpMethod>(i);
        // Other methods are left out because a notification of theirs has no id, and decode_frame
        // refuses that as malformed.
        if (mcp::is_notification_method(method)) frames.push_back(Frame::Notification{method, {{"k", i}}});
    }
    // For the errors to come back equal, the decoder has to rebuild them from the data member.
    // Taking the message instead would turn the name in unknown_method into the whole sentence
    // "unknown method: ...".
    for (auto error : {McpWireError::transport("t"), McpWireError::malformed_frame(),
                       McpWireError::unsupported_version("1.0", "2025-11-25"), McpWireError::handshake_refused("r"),
                       McpWireError::unknown_method("m\"\n"), McpWireError::invalid_params("tools/call", "r"),
                       McpWireError::internal_error("")}) {
        frames.push_back(Frame::Response{std::int64_t{1}, std::unexpected(error)});
    }
    for (const auto& frame : frames) {
        auto text = mcp::encode_frame(frame);
        SCOPED_TRACE(text);
        auto decoded = mcp::decode_frame(text);
        // ASSERT ends the test here, since the next line dereferences the result. The streamed
        // error is read only when the assertion fails, which is when there is one.
        ASSERT_TRUE(decoded) << decoded.error().diagnostic();
        EXPECT_EQ(*decoded, frame);
    }
}

}  // namespace
