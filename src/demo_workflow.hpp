#pragma once
// `varn demo-workflow`: a sanctioned workflow at work without a client. An
// in-process gate whose only tools are the events of the payment-release
// chart takes five scripted tools/call requests; the first tries to release
// funds before the process allows it and is contained, the other four walk
// the approved process. The answers are narrated, then the keyed audit
// chain they produced is listed and verified. Reads no environment; the
// database and workspace live in the system's temporary folder.

#include "error.hpp"

namespace varn {

// Output is the same on every run: the database is removed first, so each
// run starts a new chain.
Result<void> cmd_demo_workflow();

}  // namespace varn
