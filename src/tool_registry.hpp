#pragma once
// The five governed tools: name, description, required capabilities and the
// JSON schema of their arguments. One table feeds the gateway's tool map,
// `tools/list`, the demos and the `profiles` listing.

#include <string>
#include <vector>

#include "error.hpp"
#include "json/json.hpp"
#include "profiles.hpp"

namespace varn {

struct ToolDescriptor {
    std::vector<Capability> capabilities;  // all must be held to use the tool
    json::JsonValue input_schema;
    std::string name;
    std::string description;
};

// A fresh registry in its fixed order (the order of `tools/list`); the caller
// owns it.
std::vector<ToolDescriptor> tool_descriptors();

// The `profiles` listing: every profile crossed with the registry.
std::string profiles_listing();

// The `profiles` command: prints the listing; reads no environment, no file,
// and ignores its arguments.
Result<void> cmd_profiles();

}  // namespace varn
