// The governed tool registry and the `profiles` command.

#include "tool_registry.hpp"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "cli.hpp"

namespace varn {
namespace {

// An object schema whose properties are all strings and all required, listed
// in `required` in the order given.
json::JsonValue string_object_schema(std::initializer_list<std::string_view> required) {
    json::JsonValue properties = json::JsonValue::object();
    json::JsonValue names = json::JsonValue::array();
    // For path and content this gives two string properties and a required array of path, then
    // content. Both are filled from the same key, so no property can be left optional here.
    for (std::string_view key : required) {
        properties[std::string(key)] = json::JsonValue{{"type", "string"}};
        names.push_back(std::string(key));
    }
    return json::JsonValue{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(names)}};
}

// The initialiser follows the member order of ToolDescriptor (capabilities, schema, name,
// description), not the parameter order. The inner braces make a capability list with the single
// entry required.
ToolDescriptor tool(std::string name, Capability required, std::string description, json::JsonValue schema) {
    return ToolDescriptor{{required}, std::move(schema), std::move(name), std::move(description)};
}

}  // namespace

// The list is built afresh on each call, and its order is the order of the rows under each profile
// in profiles_listing.
std::vector<ToolDescriptor> tool_descriptors() {
    std::vector<ToolDescriptor> tools;
    tools.reserve(5);
    tools.push_back(tool("read_file", Capability::FsRead, "Read a file within the workspace.",
                         string_object_schema({"path"})));
    tools.push_back(tool("write_file", Capability::FsWrite, "Write a file within the workspace.",
                         string_object_schema({"path", "content"})));
    tools.push_back(tool("http_fetch", Capability::NetOutbound, "Fetch a URL (subject to the egress allowlist).",
                         string_object_schema({"url"})));
    tools.push_back(tool("run_code", Capability::SandboxRun, "Execute a code snippet in the memory-safe sandbox.",
                         string_object_schema({"language", "source"})));
    tools.push_back(tool("run_command", Capability::ProcExec,
                         "Run a shell command (gated; requires explicit approval).", string_object_schema({"command"})));
    return tools;
}

std::string profiles_listing() {
    // Built once and reused for every profile, so all profiles show the same rows and differ only
    // in their marks.
    const auto tools = tool_descriptors();
    std::string out = "Varn capability profiles — select with VARN_PROFILE:\n\n";
    for (const Profile* profile : Profile::all()) {
        out += "  ";
        out += profile->name;
        out += "  (";
        out += profile->description;
        out += ")\n";
        const CapabilitySet granted = profile->capability_set();
        for (const auto& t : tools) {
            // A tool is ticked only if the profile grants every capability it lists; one missing
            // capability turns the mark into a dot. A tool that listed none would be ticked
            // everywhere.
            bool usable = true;
            for (Capability c : t.capabilities) usable = usable && granted.contains(c);
            out += "      ";
            out += usable ? "✓" : "·";
            out += " ";
            out += t.name;
            out += "\n";
        }
        out += "\n";
    }
    out += "Default when unset: '";
    // The default named here is whichever profile comes first in Profile::all(), so reordering
    // that list changes this line. The list must not be empty, since front() needs an element.
    out += Profile::all().front()->name;
    out += "'. Shell (run_command) is always behind human approval, regardless of profile.\n";
    return out;
}

Result<void> cmd_profiles() {
    // The options are checked before anything is printed, with an empty list because the command
    // accepts none.
    refuse_unknown_options("profiles", {}, "varn profiles");
    const std::string text = profiles_listing();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return {};
}

}  // namespace varn
