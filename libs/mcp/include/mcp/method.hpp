#pragma once
// The closed set of MCP method names this library knows, and the protocol
// version it speaks. A name outside the table never becomes a frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

// One row per method: enumerator, wire name, may arrive as a notification.
// The row order is the method's index.
#define MCP_METHODS(X)                                                            \
    X(Initialize, "initialize", false)                                            \
    X(NotificationsInitialized, "notifications/initialized", true)                \
    X(Ping, "ping", false)                                                        \
    X(ToolsList, "tools/list", false)                                             \
    X(ToolsCall, "tools/call", false)                                             \
    X(NotificationsToolsListChanged, "notifications/tools/list_changed", true)    \
    X(ResourcesList, "resources/list", false)                                     \
    X(ResourcesRead, "resources/read", false)                                     \
    X(ResourcesSubscribe, "resources/subscribe", false)                           \
    X(ResourcesUnsubscribe, "resources/unsubscribe", false)                       \
    X(NotificationsResourcesListChanged, "notifications/resources/list_changed", true) \
    X(NotificationsResourcesUpdated, "notifications/resources/updated", true)     \
    X(PromptsList, "prompts/list", false)                                         \
    X(PromptsGet, "prompts/get", false)                                           \
    X(NotificationsPromptsListChanged, "notifications/prompts/list_changed", true) \
    X(LoggingSetLevel, "logging/setLevel", false)                                 \
    X(NotificationsMessage, "notifications/message", true)                        \
    X(NotificationsCancelled, "notifications/cancelled", true)                    \
    X(NotificationsProgress, "notifications/progress", true)

enum class McpMethod : std::uint8_t {
#define MCP_METHOD_ENUM(name, wire, notification) name,
    MCP_METHODS(MCP_METHOD_ENUM)
#undef MCP_METHOD_ENUM
};

inline constexpr std::size_t k_method_count = 0
#define MCP_METHOD_COUNT(name, wire, notification) +1
    MCP_METHODS(MCP_METHOD_COUNT)
#undef MCP_METHOD_COUNT
    ;

// The wire name, byte for byte.
std::string_view as_str(McpMethod method);

// The method whose wire name equals `text` exactly (case-sensitive, nothing
// trimmed); none otherwise.
std::optional<McpMethod> method_from_str(std::string_view text);

// Whether the method may arrive without an identifier: exactly the names
// that begin with "notifications/". Every method may arrive as a request.
bool is_notification_method(McpMethod method);

// The one protocol version this library speaks.
inline constexpr std::string_view k_protocol_version = "2025-11-25";

// The supported versions joined with ", ".
std::string supported_versions();

// True only for exactly "2025-11-25".
bool is_supported_version(std::string_view version);

}  // namespace mcp
