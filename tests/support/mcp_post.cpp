/*
 * Sends one raw HTTP/1.1 request over a blocking IPv4 loopback socket, collects bytes until the
 * peer closes, then picks the status, session header and body out of the text. `Connection: close`
 * matters: the end of the stream is what ends the reading, as no Content-Length is looked at in
 * the answer.
 */
#include "support/mcp_post.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "json/text.hpp"

namespace varn::test {

std::optional<McpReply> post_mcp(std::uint16_t port, const std::string& session, const std::string& body,
                                 std::chrono::seconds wait) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Accept: application/json, text/event-stream\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n";
    // An empty session leaves the header out altogether, as a first request needs.
    if (!session.empty()) request += "mcp-session-id: " + session + "\r\n";
    request += "\r\n" + body;
    std::string received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // Waits in slices of at most a second so that the deadline is checked again when
            // nothing arrives.
            if (::poll(&p, 1, 1000) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    const auto head_end = received.find("\r\n\r\n");
    if (!received.starts_with("HTTP/1.1 ") || head_end == std::string::npos) return std::nullopt;
    McpReply reply;
    // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 200 OK" gives 200.
    reply.status = std::stoi(received.substr(9, 3));
    reply.body = received.substr(head_end + 4);
    // Header names match in any case through the lowered copy, while the value is cut from the
    // original bytes to keep its case. Offsets must therefore agree in both.
    const std::string head = json::ascii_lower(received.substr(0, head_end));
    if (auto at = head.find("\r\nmcp-session-id: "); at != std::string::npos) {
        // Two for the line break and 16 for "mcp-session-id: ".
        at += 18;
        reply.session = received.substr(at, head.find("\r\n", at) - at);
    }
    return reply;
}

}  // namespace varn::test
