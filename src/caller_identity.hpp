#pragma once
// What the gate knows about an MCP caller, as the transport's authentication
// step filled it: the MCP library's own record, so a request context's
// identity reaches the gate unchanged. The caller counts as authenticated
// only when `subject` is non-empty; an empty subject is treated exactly like
// no identity at all.

#include "mcp/handler.hpp"

namespace varn {

using CallerIdentity = mcp::CallerIdentity;

}  // namespace varn
