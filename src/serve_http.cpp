// HTTP mode of `serve`. The HTTP transports are not in this build yet: the
// command refuses rather than fall back to the standard streams, which the
// operator did not ask for.

#include "cli.hpp"
#include "serve.hpp"

namespace varn {

Result<void> serve_http(Runtime&, mcp::ServerConfig, const std::string&) { not_built("serve over HTTP"); }

}  // namespace varn
