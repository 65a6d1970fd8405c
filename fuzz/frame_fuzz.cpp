// decode_frame on arbitrary bytes: it must refuse or accept without crashing,
// and what it accepts must encode to one line that decodes to the same
// encoding. Accepted params and results also go through the record readers
// that the session loop and the gate apply to them. decode_message must
// agree with it: the same frame, and an unknown method it keeps exactly
// where decode_frame refuses that method.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "mcp/frame.hpp"
#include "mcp/initialize.hpp"
#include "mcp/tools.hpp"

namespace {

void read_records(const mcp::Frame& frame) {
    if (const auto* request = std::get_if<mcp::Frame::Request>(&frame.body)) {
        if (auto p = mcp::InitializeParams::from_value(request->params)) (void)p->capabilities.experimental;
        if (auto p = mcp::CallToolParams::from_value(request->params)) (void)json::to_compact(p->arguments);
    } else if (const auto* response = std::get_if<mcp::Frame::Response>(&frame.body)) {
        if (response->outcome) {
            if (auto r = mcp::CallToolResult::from_value(*response->outcome)) (void)r->to_value();
        } else {
            (void)response->outcome.error().display();
        }
    }
}

// What the standard-stream transport decodes, against decode_frame.
void check_message(std::string_view text, const std::expected<mcp::Frame, mcp::McpWireError>& frame) {
    auto message = mcp::decode_message(text);
    if (!message) {
        if (frame || frame.error() != message.error()) __builtin_trap();
        return;
    }
    if (const auto* unknown = std::get_if<mcp::UnknownMethodMessage>(&*message)) {
        if (frame || frame.error() != mcp::unknown_method_error(unknown->name)) __builtin_trap();
        return;
    }
    if (!frame || !(std::get<mcp::Frame>(*message) == *frame)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto frame = mcp::decode_frame(text);
    check_message(text, frame);
    if (!frame) {
        (void)frame.error().diagnostic();
        return 0;
    }
    read_records(*frame);
    const std::string once = mcp::encode_frame(*frame);
    if (once.find('\n') != std::string::npos) __builtin_trap();
    auto again = mcp::decode_frame(once);
    if (!again) __builtin_trap();
    if (mcp::encode_frame(*again) != once) __builtin_trap();
    return 0;
}
