/*
 * Converts between socket address text and its parts, an IP address, a port and a version flag.
 * Parsing splits off the port, checks both halves and stores the address as inet_ntop writes it,
 * so different spellings of one address give the same text. Every failure returns the same
 * message.
 */
#include "mcp/socket_address.hpp"

#include <arpa/inet.h>

#include <optional>

namespace mcp {
namespace {

constexpr std::string_view k_syntax = "invalid socket address syntax";

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Five digits at most keep the sum far from overflow before the range check: "65536" is
    // refused there, while "00080" passes as 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string SocketAddress::text() const {
    return (v6 ? "[" + ip + "]" : ip) + ":" + std::to_string(port);
}

std::expected<SocketAddress, std::string> SocketAddress::parse(std::string_view text) {
    SocketAddress address;
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // If the bracket ends the text, substr yields an empty view instead of throwing, and the
        // comparison fails.
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":")
            return std::unexpected(std::string(k_syntax));
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        address.v6 = true;
    } else {
        // An IPv6 address without brackets, such as "::1:80", splits into "::1" and "80" and is
        // then refused as IPv4.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::unexpected(std::string(k_syntax));
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    auto port_number = parse_port(port);
    if (!port_number) return std::unexpected(std::string(k_syntax));

    // inet_pton takes only the strict forms (no "127.1", no leading zeros).
    const std::string host_text(host);
    unsigned char raw[16];
    if (inet_pton(address.v6 ? AF_INET6 : AF_INET, host_text.c_str(), raw) != 1)
        return std::unexpected(std::string(k_syntax));
    char canonical[INET6_ADDRSTRLEN];
    if (!inet_ntop(address.v6 ? AF_INET6 : AF_INET, raw, canonical, sizeof canonical))
        return std::unexpected(std::string(k_syntax));
    address.ip = canonical;
    address.port = *port_number;
    return address;
}

}  // namespace mcp
