#pragma once
// One POST to a Streamable HTTP server's /mcp on its own loopback
// connection, read until the server closes it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace varn::test {

struct McpReply {
    int status = 0;
    std::string session;  // the mcp-session-id header, when sent
    std::string body;
};

// None when the connection failed or no whole answer came within `wait`
// (the bound only keeps a hung server from stalling the suite).
std::optional<McpReply> post_mcp(std::uint16_t port, const std::string& session, const std::string& body,
                                 std::chrono::seconds wait);

}  // namespace varn::test
