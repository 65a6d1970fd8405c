/*
 * Translates methods to and from their wire names and holds the supported protocol versions, all
 * in compile-time tables. A method's numeric value is its row index, so one direction is a direct
 * lookup and the other a linear search.
 */
#include "mcp/method.hpp"

#include <array>

namespace mcp {
namespace {

struct MethodRow {
    std::string_view wire;
    bool notification;
};

// Rows must stay in the order of McpMethod's values, because both directions cast between index
// and enumerator.
constexpr std::array<MethodRow, k_method_count> k_methods = {{
#define MCP_METHOD_ROW(name, wire, notification) {wire, notification},
    MCP_METHODS(MCP_METHOD_ROW)
#undef MCP_METHOD_ROW
}};

constexpr std::array<std::string_view, 1> k_supported_versions = {k_protocol_version};

}  // namespace

std::string_view as_str(McpMethod method) { return k_methods[static_cast<std::size_t>(method)].wire; }

// The match is exact, case included.
std::optional<McpMethod> method_from_str(std::string_view text) {
    for (std::size_t i = 0; i < k_methods.size(); ++i)
        if (k_methods[i].wire == text) return static_cast<McpMethod>(i);
    return std::nullopt;
}

bool is_notification_method(McpMethod method) { return k_methods[static_cast<std::size_t>(method)].notification; }

std::string supported_versions() {
    std::string out;
    for (auto v : k_supported_versions) {
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

bool is_supported_version(std::string_view version) {
    for (auto v : k_supported_versions)
        if (v == version) return true;
    return false;
}

}  // namespace mcp
