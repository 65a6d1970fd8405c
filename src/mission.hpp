#pragma once
// `varn mission --json [--example <name>]`: a gate built in-process runs a
// fixed script of tool calls and the run is reported as NDJSON for the
// companion UI, one compact object per line with byte-sorted keys: a meta
// record, then one step record per audit record, an audit record and a
// verify record. Workspaces and databases live in the temporary folder
// (the database may be named by VARN_AUDIT_DB); nothing else is configured
// from the environment.

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "approvers.hpp"
#include "audit.hpp"
#include "error.hpp"
#include "gate_server.hpp"
#include "json/json.hpp"
#include "mcp/handler.hpp"

namespace varn {

// One scripted call of a mission.
struct MissionStep {
    std::string label;
    json::JsonValue params;  // {"name": tool, "arguments": {...}}
};

// LF and CR become one space each, white space is trimmed from both ends,
// and the text is cut after 200 code points with "…" marking the cut.
std::string preview_text(std::string_view text);

// "contain" for a contained outcome, else "deny" for a denial, else "allow".
std::string_view stream_decision(std::string_view outcome, std::string_view decision);

// The objects of the audit record's `records` array.
std::vector<json::JsonValue> records_to_json(std::span<const AuditRecord> records);

// The step record of the audit record at position `j` (from 0). `label` and
// `answer` belong to step j; both are empty when the mission has fewer steps.
json::JsonValue step_record(const AuditRecord& record, std::size_t j, std::size_t total, std::string_view label,
                            std::string_view answer);

// Writes one record as a line and flushes it, so the reader sees each line
// as soon as it is complete.
Result<void> write_record(std::FILE* out, const json::JsonValue& record);

// VARN_AUDIT_DB untrimmed when it is set and not blank, else
// "varn-mission-audit.db" in the temporary folder.
std::string mission_audit_db_path();
std::string example_audit_db_path(std::string_view name);

// Removes `db` and each of its companions (k_db_file_suffixes). Each must be missing or a
// regular file of this user's (see own_files.hpp); anything else refuses the
// whole removal before any file goes. Other failures to remove are ignored.
Result<void> remove_audit_db_files(const std::string& db);

// `remove_audit_db_files`, then an empty file of this user's at `db`, so
// that the store opens a file that is the user's own and no name planted in
// between.
Result<void> start_fresh_audit_db(const std::string& db);

// A mission's database may also be a server's own log (VARN_AUDIT_DB names
// both). Succeeds when `db` is missing, empty of records, or a chain keyed
// with the operator key, which only demos and missions use; refuses
// anything else, so that no other log is ever removed.
Result<void> check_mission_db_removable(const std::string& db);

// Runs the steps one at a time through `gate`, then writes the step, audit
// and verify records read back from `db` over a second connection. A wire
// error or an unreadable answer ends the run before any record is written.
Result<void> run_mission_steps(std::span<const MissionStep> steps, mcp::McpHandler& gate, const std::string& db,
                               std::FILE* out);

// A gate for tidy-folder, summarize-local and review-code, over a seeded
// workspace; gives the gate and its database path.
Result<std::pair<std::unique_ptr<GateServer>, std::string>> build_example_gate(
    std::string_view name, std::span<const Capability> granted, const std::vector<std::string>& hosts,
    std::unique_ptr<Approver> approver);

Result<void> run_default_mission(std::FILE* out);

// Exit code 2 (after the message on standard error) for an unknown name.
Result<int> run_example_mission(std::string_view name, std::FILE* out);

// The command line after `mission`: exit code 2 for a usage error (no
// leading --json, an option other than --json and --example <name>), else
// the mission's outcome (0, or its error).
Result<int> cmd_mission(std::span<const std::string> args);

}  // namespace varn
