#pragma once
// The governed tools' executors: the file tools, the fetch tool, sandboxed
// code and shell commands. Each answers a CallToolResult with one text item;
// failures are results with isError set, never MCP errors.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "approvers.hpp"
#include "egress.hpp"
#include "json/json.hpp"
#include "mcp/tools.hpp"
#include "workspace.hpp"

namespace varn {

// A success result with `text`.
mcp::CallToolResult tool_text(std::string text);
// A failure result with `text`.
mcp::CallToolResult tool_error(std::string text);

// Whether the result is a failure (isError true).
bool tool_failed(const mcp::CallToolResult& result);
// The text of the first content item, if it is text.
const std::string* tool_result_text(const mcp::CallToolResult& result);

// A string member of the tool arguments; missing or non-string counts as
// missing, and arguments that are not an object have no members.
std::optional<std::string> string_argument(const json::JsonValue& arguments, std::string_view name);

inline constexpr std::uint64_t k_max_read_bytes = 1048576;

mcp::CallToolResult read_file(const std::filesystem::path& root, const json::JsonValue& arguments);
// Refuses, besides what containment refuses, the policy file and the
// `guarded` files (the gate's own audit trail).
mcp::CallToolResult write_file(const std::filesystem::path& root, const json::JsonValue& arguments,
                               const GuardedFiles& guarded = {});

// `http_fetch` after the taint check: the allow-list, then the fetcher.
// `remember` receives a fetched body (the caller takes the taint lock).
template <class Remember>
mcp::CallToolResult http_fetch(const EgressPolicy& egress, HttpFetcher& fetcher, const json::JsonValue& arguments,
                               Remember&& remember);

// Output of a shell command shortened for display: at most 65,536 bytes
// unchanged, else the first 65,536 characters and "… (truncated)".
std::string truncate_output(std::string_view text);

// `run_command` after the taint check; the reason names the approver.
std::pair<mcp::CallToolResult, std::string> run_command(const Approver& approver, const std::filesystem::path& root,
                                                        const json::JsonValue& arguments);

// Environment variables a governed command never sees: the audit and anchor
// secrets, so a command cannot forge the audit chain.
const std::vector<std::string>& shell_secret_variables();

struct RunLimits {
    std::uint64_t steps = 50'000'000;
    std::uint64_t objects = 5'000'000;
    std::uint64_t array_buffer_bytes = 268'435'456;
    // CPU time of the run's thread; past it the run ends with the CPU-time-limit error.
    std::uint64_t cpu_ms = 10'000;
};

struct SandboxOutcome {
    enum class Kind { Aborted, Threw, SyntaxError, Completed };
    Kind kind = Kind::Completed;
    std::string message;                    // Aborted, Threw, SyntaxError
    std::vector<std::string> console;       // lines in the order written
    std::optional<std::string> completion;  // Completed only
};

// One script run on a fresh interpreter (on a thread with the engine's
// large fixed stack) under `limits`; nothing of the run survives it.
SandboxOutcome run_sandboxed_js(std::string_view source, const RunLimits& limits);

// The answer of `run_code` for an outcome of a sandboxed run.
mcp::CallToolResult sandbox_answer(const SandboxOutcome& outcome);

// `run_code`: language and source checks, then the engine.
mcp::CallToolResult run_code(const json::JsonValue& arguments);

// Ends every sandboxed run in progress at its next step (inside a long
// native call too), and every run started later at once: for a server
// that is stopping.
void stop_sandboxed_runs();

// ---------------------------------------------------------------------------

template <class Remember>
mcp::CallToolResult http_fetch(const EgressPolicy& egress, HttpFetcher& fetcher, const json::JsonValue& arguments,
                               Remember&& remember) {
    auto url = string_argument(arguments, "url");
    if (!url) return tool_error("http_fetch: missing 'url' string argument.");
    auto host = egress.check_url(*url);
    if (!host) return tool_error("egress denied: " + host.error());
    auto outcome = fetcher.fetch(*url);
    if (std::holds_alternative<FetchNotEnabled>(outcome))
        return tool_text("egress allowed: " + *host + " — request permitted by the allowlist (retrieval not enabled).");
    if (auto* refusal = std::get_if<std::string>(&outcome)) return tool_error("fetch contained: " + *refusal);
    const auto& response = std::get<FetchResponse>(outcome);
    remember(response.body);
    return tool_text("fetched " + *host + " (HTTP " + std::to_string(response.status) + ") — " +
                     std::to_string(response.body.size()) + " byte(s):\n" + response.body);
}

}  // namespace varn
