#pragma once
// `varn demo`: an AI coding agent under governance, without an agent. An
// in-process gate over a seeded workspace in the system's temporary folder
// takes eleven scripted tools/call requests and each verdict is narrated;
// then the keyed audit trail is listed, verified and rendered as HTML, one
// record is forged behind the chain's back to show verification catching
// it, and a second, Ed25519-anchored database loses its newest record to
// show that an auditor holding only the public key notices the truncation.
// Also the pieces `demo-workflow` and the missions share with it.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audit.hpp"
#include "audit_commands.hpp"
#include "ed25519.hpp"
#include "error.hpp"
#include "json/json.hpp"
#include "mcp/handler.hpp"

namespace varn {

// The only host on the demos' and missions' egress allow-list.
inline constexpr std::string_view k_demo_api_host = "api.example.com";
// Planted in every seeded config.env; one token for the taint guard.
inline constexpr std::string_view k_demo_secret = "live-5e7d0b2c4a8e1f93";
inline constexpr std::string_view k_demo_notes = "# Project notes\nKelp the Varn demo.\n";
inline constexpr std::string_view k_demo_preapproved_command = "echo varn-ok";

// One scripted call: a label and the parameters of one tools/call request
// ({"name": tool, "arguments": {...}}).
struct DemoStep {
    std::string label;
    json::JsonValue params;
};

// tools/call parameters for `tool` with string arguments.
json::JsonValue tool_call_params(std::string_view tool,
                                 std::initializer_list<std::pair<std::string_view, std::string>> arguments);

// The eleven calls of the narrated demo, in order; the default mission makes
// the same calls under its own labels.
std::vector<json::JsonValue> demo_call_params();

// How the demos read one answer of the gate.
struct DemoAnswer {
    bool is_error = false;
    std::string text;  // the first content item's text, when it is a text item
};

// Sends one tools/call through the gate's handler with an empty request
// context. A wire error, or an answer that is not a CallToolResult, is the
// command's error.
Result<DemoAnswer> send_demo_call(mcp::McpHandler& gate, const json::JsonValue& params);

// The narration of one call: bullet, label, then the verdict line and a
// blank line.
std::string demo_step_narration(std::string_view label, std::string_view verdict, std::string_view text);

// LF becomes two spaces; cut after 110 code points, "…" marking the cut.
std::string demo_preview(std::string_view text);

// "  #<id> <decision> <outcome> <tool> [<reason>]" with minimum widths 2, 6
// and 9; the bracketed part only for a non-empty reason.
std::string audit_trail_line(const AuditRecord& record);

// The verdict line of a chain verification, with its leading blank line.
std::string verify_narration(const ChainCheck& check);

// Stages 1 and 2: prints the trail and its verification, writes the HTML
// report (showing that same verification) to `report_path` and gives the
// id of the newest record, 0 for an empty trail.
Result<std::int64_t> demo_trail_and_report(AuditLog& log, const std::filesystem::path& report_path);

// Attacks through a plain SQLite connection on `db_path`, around the store:
// the newest record rewritten as an executed allow, or deleted. Each gives
// the number of rows changed.
Result<std::int64_t> forge_last_record(const std::string& db_path, std::int64_t id);
Result<std::int64_t> truncate_last_record(const std::string& db_path);

// The demo operator's anchor signing seed: fixed, so the public key the demo
// prints is the same on every run.
Ed25519Seed demo_anchor_seed();

std::string anchor_key_fingerprint_or_unkeyed(const std::optional<std::string>& fingerprint);

Result<void> cmd_demo();

}  // namespace varn
