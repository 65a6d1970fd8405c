#include "mcp/handler.hpp"

namespace mcp {

// Refusing an older version would lock out every client that has not caught
// up yet; offering ours lets such a client choose to go on or to leave.
std::expected<InitializeResult, McpWireError> McpHandler::initialize(const InitializeParams&,
                                                                     const ServerConfig& config) {
    return InitializeResult{
        .protocol_version = std::string(k_protocol_version),
        .capabilities = config.capabilities,
        .server_info = config.server_info,
        .instructions = config.instructions,
    };
}

CallLane McpHandler::lane_for(const RequestContext&, McpMethod, const json::JsonValue&) const { return CallLane::Worker; }

std::expected<json::JsonValue, McpWireError> McpHandler::refuse_request(const RequestContext&, McpMethod,
                                                                       const json::JsonValue&,
                                                                       const LaneRefusal& refusal) {
    return std::unexpected(McpWireError::internal_error("refused: " + refusal.text()));
}

std::expected<void, McpWireError> McpHandler::handle_notification(McpMethod, json::JsonValue) { return {}; }

}  // namespace mcp
