// Request accessors, response builders and the header readers shared by the
// two HTTP transports.

#include "http_message.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "json/text.hpp"

namespace mcp::detail {
namespace {

bool is_printable(std::string_view value) {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The host of an origin "scheme://host[:port]", brackets kept for IPv6; none
// when the text has no such shape.
std::optional<std::string_view> origin_host(std::string_view origin) {
    const auto scheme_end = origin.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    std::string_view authority = origin.substr(scheme_end + 3);
    if (authority.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        return authority.substr(0, close + 1);
    }
    const auto colon = authority.find(':');
    std::string_view host = authority.substr(0, colon);
    if (host.empty()) return std::nullopt;
    return host;
}

// The address bytes of an IP literal (IPv6 in brackets), none for a name.
std::optional<std::pair<int, std::string>> ip_bytes(std::string_view host) {
    std::string text(host);
    int family = AF_INET;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
        family = AF_INET6;
    }
    unsigned char buffer[16];
    if (inet_pton(family, text.c_str(), buffer) != 1) return std::nullopt;
    return std::pair{family, std::string(reinterpret_cast<char*>(buffer), family == AF_INET ? 4 : 16)};
}

}  // namespace

std::optional<std::string_view> HttpRequest::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return std::string_view(value);
    return std::nullopt;
}

std::string_view HttpRequest::path() const {
    std::string_view t = target;
    if (!t.starts_with('/')) {
        // Absolute form: skip "scheme://authority".
        const auto scheme_end = t.find("://");
        if (scheme_end != std::string_view::npos) {
            t.remove_prefix(scheme_end + 3);
            const auto slash = t.find_first_of("/?");
            t = slash == std::string_view::npos ? std::string_view() : t.substr(slash);
        }
    }
    t = t.substr(0, t.find('?'));
    return t.empty() ? std::string_view("/") : t;
}

HttpResponse simple_response(unsigned status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

HttpResponse json_response(unsigned status, std::string text) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("content-type", "application/json");
    response.body = std::move(text);
    return response;
}

HttpResponse frame_response(const Frame& frame) { return json_response(200, encode_frame(frame)); }

HttpResponse challenge_response(std::string scheme) {
    HttpResponse response;
    response.status = 401;
    response.headers.emplace_back("www-authenticate", std::move(scheme));
    return response;
}

namespace {

// 503 with a text that names the limit and what became of the body.
HttpResponse refused_response(const LaneRefusal& refusal, std::string_view body_fate) {
    HttpResponse response;
    response.status = 503;
    response.headers.emplace_back("content-type", "text/plain; charset=utf-8");
    response.body = "request refused: " + refusal.text() + " — its body was " + std::string(body_fate) +
                    ". Send it again once a run has ended.";
    return response;
}

// What a decode may hold beyond its body's charge: decodes run one at a time
// on each of the server's threads, so what this leaves uncharged is at most
// this much a thread, and a body whose value is small never waits on the
// charge of others (a call the waiting limit refuses is refused, and
// recorded, once decoded).
constexpr std::size_t k_uncharged_decode_bytes = 1024 * 1024;
// A decode past its cover grows the charge by at least this much at a time.
constexpr std::size_t k_decode_charge_step = 256 * 1024;

}  // namespace

HttpResponse body_refused_response(const LaneRefusal& refusal) { return refused_response(refusal, "not read"); }

std::expected<Frame, HttpResponse> decode_body(HttpRequest& request) {
    if (request.body.size() > k_max_frame_bytes) return std::unexpected(simple_response(400));
    const std::size_t covered = std::max(request.body.size(), k_uncharged_decode_bytes);
    std::size_t grown = 0;
    std::optional<LaneRefusal> refused;
    json::HoldBudget budget{covered, [&](std::size_t held) -> std::optional<std::size_t> {
                                const std::size_t bound = held + k_decode_charge_step;
                                auto charged = request.body_charge.grow(bound - covered - grown);
                                if (!charged) {
                                    refused = charged.error();
                                    return std::nullopt;
                                }
                                grown = bound - covered;
                                return bound;
                            }};
    auto value = json::parse(request.body, std::move(budget));
    if (!value) {
        if (refused) return std::unexpected(refused_response(*refused, "read but not decoded"));
        return std::unexpected(simple_response(400));
    }
    auto frame = decode_frame_value(std::move(*value));
    if (!frame) return std::unexpected(simple_response(400));
    return std::move(*frame);
}

bool origin_allowed(const HttpRequest& request, const SocketAddress& listen) {
    auto origin = request.header("origin");
    if (!origin) return true;
    auto host = origin_host(trim_blanks(*origin));
    if (!host) return false;
    if (json::ascii_lower(*host) == "localhost") return true;
    auto bytes = ip_bytes(*host);
    if (!bytes) return false;
    const auto& [family, raw] = *bytes;
    if (family == AF_INET && static_cast<unsigned char>(raw[0]) == 127) return true;
    if (family == AF_INET6 && raw == std::string(15, '\0') + '\x01') return true;
    auto own = ip_bytes(listen.v6 ? "[" + listen.ip + "]" : listen.ip);
    return own && *own == *bytes;
}

std::optional<std::string_view> clean_header(const HttpRequest& request, std::string_view lower_name) {
    auto value = request.header(lower_name);
    if (!value || !is_printable(*value)) return std::nullopt;
    return trim_blanks(*value);
}

std::optional<std::string> session_id_header(const HttpRequest& request) {
    auto value = clean_header(request, "mcp-session-id");
    if (!value || value->empty()) return std::nullopt;
    return std::string(*value);
}

std::optional<std::uint64_t> last_event_id_header(const HttpRequest& request) {
    auto value = clean_header(request, "last-event-id");
    if (!value) return std::nullopt;
    std::string_view digits = *value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

}  // namespace mcp::detail
