#pragma once
// The auditor's commands over the audit store: `verify` (chain and anchors),
// `audit` (listing or JSON summary), `export` (JSONL), `report` (a static
// HTML page) and `tamper-test` (edits the newest record and shows that
// verification notices). The renderings are plain functions of the records
// so the demos can reuse them and tests can check them byte for byte.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audit.hpp"
#include "error.hpp"
#include "json/json.hpp"

namespace varn {

// Outcome of a chain verification as the renderings show it: the number of
// records verified, or where the chain broke.
using ChainCheck = std::expected<std::int64_t, ChainBreak>;

// Record objects of `audit --json`: the hash is cut to 16 characters and
// prev_hash is left out.
std::vector<json::JsonValue> audit_record_to_json(std::span<const AuditRecord> records);

// The text listing of `audit` for the store at `db_path`.
std::string audit_listing(std::string_view db_path, std::span<const AuditRecord> records);

// One compact JSON object per record, each followed by "\n".
std::string write_jsonl_export(std::span<const AuditRecord> records);

// The self-contained HTML report; `source` is shown as the data's origin.
// Each record is one table row on one line: long values are cut short on
// screen (the page keeps them whole), and the row a failed verification
// names is marked.
std::string write_html_report(std::string_view source, std::span<const AuditRecord> records, const ChainCheck& check);

// &, <, >, " and ' as entities, "&" first so nothing is escaped twice.
std::string html_escape(std::string_view text);

// "YYYY-MM-DD HH:MM:SSZ" in UTC; milliseconds are dropped (floored).
std::string format_utc_ms(std::int64_t at_ms);

// verify, audit, export and report read an existing database only, and
// refuse an option they do not take (exit 2).
Result<void> cmd_verify();
Result<void> cmd_audit();
Result<void> cmd_export();
Result<void> cmd_report();
// Only on a store a demo or a mission filled (keyed with the demo operator
// key); any other store with records is refused, exit 1, and left untouched.
// A missing database is an error and nothing is created; an empty store
// answers "ok": false with exit 1, since nothing was proven.
Result<void> cmd_tamper_test();

}  // namespace varn
