#pragma once
// A TCP listen address: an IPv4 address and port, or a bracketed IPv6
// address and port. Host names are never resolved.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mcp {

struct SocketAddress {
    std::string ip;  // the address as parsed, without brackets
    std::uint16_t port = 0;
    bool v6 = false;

    // "a.b.c.d:port" or "[v6]:port", the usual text form.
    std::string text() const;

    // Fails with "invalid socket address syntax" for anything but the two
    // forms above (a host name, a bare port, a missing or oversized port).
    static std::expected<SocketAddress, std::string> parse(std::string_view text);

    bool operator==(const SocketAddress&) const = default;
};

}  // namespace mcp
