#pragma once
// The serve command, the default one: the MCP server with the gate as its
// only handler, over the standard streams or, when VARN_HTTP_ADDR names a
// listen address, over HTTP.

#include <string>

#include "error.hpp"
#include "mcp/handler.hpp"

namespace varn {

class Runtime;

// The server's self-description, the same for every transport: the tools
// capability (no list changes), name "varn", version "0.1.0", and the
// instructions text.
mcp::ServerConfig server_config();

// Runs the server until its input ends (standard streams), it fails, or
// SIGINT or SIGTERM stops the process (server_stop.hpp). Success only when
// a standard-stream client ended its input after a completed handshake;
// every other end is an error value. Every end leaves the audit log copied
// into the database file. Refuses any option (exit 2).
Result<void> cmd_serve(Runtime& runtime);

// HTTP mode, given the configuration and the VARN_HTTP_ADDR value as set
// (untrimmed). Ends only with an error value.
Result<void> serve_http(Runtime& runtime, mcp::ServerConfig config, const std::string& address);

}  // namespace varn
