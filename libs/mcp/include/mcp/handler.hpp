#pragma once
// What an MCP server does, apart from how frames travel. The application
// implements McpHandler; the session loop and the HTTP transports call it.
//
// Threading: the library calls every operation on a WorkerPool thread, never
// on a thread that runs the transports' I/O, so an operation may block (file
// I/O, a shell command, a script run). A request that `lane_for` puts on the
// long-run lane runs on that lane's threads instead, so it holds no worker
// while it runs or waits its turn; one that the lane refuses to queue goes
// to `refuse_request`, on a worker, instead of running. One handler serves every session of a
// server, and its operations may run at the same time for different sessions:
// it keeps its own state behind its own locks. Operations must not throw; the
// library turns an escaping exception into InternalError all the same.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "mcp/call_lane.hpp"
#include "mcp/initialize.hpp"
#include "mcp/method.hpp"
#include "mcp/wire_error.hpp"

namespace mcp {

// Who the transport authenticated. An empty subject stands for an
// unauthenticated caller.
struct CallerIdentity {
    std::string subject;
    std::vector<std::string> scopes;
    std::map<std::string, std::string> claims;  // name -> value; several values comma-separated

    bool operator==(const CallerIdentity&) const = default;
};

// Handed to the handler with each request.
struct RequestContext {
    CallerIdentity identity;
    std::optional<std::string> session_id;  // the Streamable HTTP session, absent elsewhere

    bool operator==(const RequestContext&) const = default;
};

// The server's self-description; each session works on its own copy.
struct ServerConfig {
    ServerCapabilities capabilities;
    ImplementationInfo server_info;
    std::optional<std::string> instructions;
};

class McpHandler {
public:
    virtual ~McpHandler() = default;

    // Default: answers with the configuration and the one version this
    // library speaks, whatever version the client asked for; the client
    // decides whether it can go on with that version.
    virtual std::expected<InitializeResult, McpWireError> initialize(const InitializeParams& params,
                                                                     const ServerConfig& config);

    // A request without a caller context. No session loop calls it.
    virtual std::expected<json::JsonValue, McpWireError> handle_request(McpMethod method, json::JsonValue params) = 0;

    // A request with the transport's context: every request but initialize.
    virtual std::expected<json::JsonValue, McpWireError> handle_request_for(const RequestContext& context,
                                                                            McpMethod method,
                                                                            json::JsonValue params) = 0;

    // Where `handle_request_for` of this request runs. Asked on an I/O
    // thread before the call is handed over, so it must answer at once and
    // never block. Default: the worker pool.
    virtual CallLane lane_for(const RequestContext& context, McpMethod method, const json::JsonValue& params) const;

    // Answers a request that `lane_for` put on the long-run lane and that
    // the lane refused to queue, without running it. Default: InternalError
    // with the refusal's text.
    virtual std::expected<json::JsonValue, McpWireError> refuse_request(const RequestContext& context, McpMethod method,
                                                                        const json::JsonValue& params,
                                                                        const LaneRefusal& refusal);

    // Default: drops the params and succeeds.
    virtual std::expected<void, McpWireError> handle_notification(McpMethod method, json::JsonValue params);
};

}  // namespace mcp
