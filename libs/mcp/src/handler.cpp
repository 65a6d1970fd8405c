#include "mcp/handler.hpp"

namespace mcp {

std::expected<InitializeResult, McpWireError> McpHandler::initialize(const InitializeParams& params,
                                                                     const ServerConfig& config) {
    if (!is_supported_version(params.protocol_version))
        return std::unexpected(McpWireError::unsupported_version(params.protocol_version, supported_versions()));
    return InitializeResult{
        .protocol_version = params.protocol_version,
        .capabilities = config.capabilities,
        .server_info = config.server_info,
        .instructions = config.instructions,
    };
}

std::expected<void, McpWireError> McpHandler::handle_notification(McpMethod, json::JsonValue) { return {}; }

}  // namespace mcp
