#pragma once
// The HTTP request and response values that the transports' routing
// functions work on. The connection layer (http_server.cpp, the only place
// that speaks the wire format) builds the request value and writes the
// response value; routing is a function from one to the other.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "mcp/call_lane.hpp"
#include "mcp/frame.hpp"
#include "mcp/socket_address.hpp"
#include "mcp/worker_pool.hpp"

namespace mcp::detail {

struct HttpRequest {
    // Whether the body was read whole. TooLarge: it passed the body limit
    // (by its declared length or while it was read); Unreadable: its framing
    // was broken; Refused: reading it would have taken the bytes waiting
    // past their limit (`body_refusal` says which). In each of these `body`
    // is empty and the connection closes after the answer.
    enum class BodyStatus { Complete, TooLarge, Unreadable, Refused };

    std::string method;  // as sent, e.g. "GET"
    std::string target;  // as sent, path and query
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in arrival order
    std::string body;
    BodyStatus body_status = BodyStatus::Complete;
    LaneRefusal body_refusal;  // when Refused
    // What `body` holds, charged against the waiting limit until the body is
    // dropped or the request ends.
    WaitingCharge body_charge;

    // The value of the first header named `lower_name`.
    std::optional<std::string_view> header(std::string_view lower_name) const;
    // The path of the target without the query; "/" for an empty path. An
    // absolute-form target ("http://host/mcp") gives its path.
    std::string_view path() const;
};

// The body of a streamed response, one chunk at a time. None ends the body.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    virtual boost::asio::awaitable<std::optional<std::string>> next() = 0;
};

struct HttpResponse {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in this order
    std::string body;
    // When set, the body is streamed from here (chunked) and `body` is unused;
    // the connection closes once the stream ends.
    std::unique_ptr<ChunkSource> stream;
};

// The status and the bytes as the body, without a header of its own.
HttpResponse simple_response(unsigned status, std::string body = {});
// The status, content-type application/json and the text as the body.
HttpResponse json_response(unsigned status, std::string text);
// 200 with the frame encoded as the JSON body.
HttpResponse frame_response(const Frame& frame);
// 401 with www-authenticate holding exactly the challenge scheme.
HttpResponse challenge_response(std::string scheme);
// 503 for a request whose body was refused before it was read: a text that
// names the limit, so that the client knows to send it again later.
HttpResponse body_refused_response(const LaneRefusal& refusal);

// A body read whole (and valid UTF-8), decoded as one frame. Its charge
// covers the value for as much again as the text; what decoding holds past
// that, or past a MiB whichever is more, is charged as the value is built
// (a body of many small values decodes to many times its size). Refused,
// the answer is a 503 that names the limit, as for a body refused unread;
// a body that is no frame is answered 400.
std::expected<Frame, HttpResponse> decode_body(HttpRequest& request);

// Refuses cross-site requests from browsers (DNS rebinding): true when the
// request has no Origin header, or its host is a loopback name (localhost,
// 127.0.0.0/8, [::1]) or the host of the listen address.
bool origin_allowed(const HttpRequest& request, const SocketAddress& listen);

// The first header named `lower_name`, none unless every byte is a tab or
// visible ASCII, surrounding white space removed.
std::optional<std::string_view> clean_header(const HttpRequest& request, std::string_view lower_name);

// The mcp-session-id header: none when absent, unprintable or blank.
std::optional<std::string> session_id_header(const HttpRequest& request);
// The last-event-id header as a decimal number with an optional "+"; none
// for anything else (a sign "-", letters, overflow past 2^64 - 1).
std::optional<std::uint64_t> last_event_id_header(const HttpRequest& request);

}  // namespace mcp::detail
