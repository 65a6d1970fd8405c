// verify, audit, export, report and tamper-test. Each command opens the store
// named by the environment once, reads what it needs and prints its verdict;
// the renderings are built as whole texts before anything is written.

#include "audit_commands.hpp"

#include <sqlite3.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "anchor.hpp"
#include "cli.hpp"
#include "demo_key.hpp"
#include "file_io.hpp"
#include "gate_env.hpp"

namespace varn {
namespace {


void print_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail_with(std::string_view line) {
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::exit(1);
}

// Hook runs leave their records in the database's write-ahead log; the
// auditor's commands copy them into the database file, so that a copy of the
// file alone, taken after one of them, holds the whole trail. A checkpoint
// that cannot run now (another connection keeps the log busy) loses
// nothing: the records stay in the log.
void settle(AuditLog& log) { (void)log.checkpoint(); }

// Left-aligned in `width` characters (UTF-8 code points); longer text is
// kept whole.
std::string pad_right(std::string_view text, std::size_t width) {
    std::size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xc0) != 0x80) ++chars;
    std::string out(text);
    if (chars < width) out.append(width - chars, ' ');
    return out;
}

// The argument after the command word, else the default.
std::string output_path(std::string_view fallback) {
    auto args = command_args();
    return args.empty() ? std::string(fallback) : args[0];
}

const char* outcome_class(std::string_view outcome) {
    if (outcome == "denied") return "de";
    if (outcome == "executed") return "ex";
    if (outcome == "contained") return "co";
    return "";
}

// Each row stays on one line: the table's columns have fixed widths, sized
// for the widest value of the fixed-form ones (a 20-character time, a
// 16-character hash prefix, the longest decision and outcome words), and a
// longer principal, tool or reason is cut short on screen with an ellipsis.
// At 1,280 px the reason column keeps about 280 px.
constexpr std::string_view k_style =
    ":root{--ink:#15181d;--soft:#5b6370;--line:#e4e7ec;--bg:#fbfbfa;--green:#15803d;--amber:#b45309;--red:#b91c1c;"
    "--indigo:#4f46e5}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0;font:15px/1.5 system-ui,-apple-system,\"Segoe UI\",Roboto,Helvetica,Arial,sans-serif;"
    "color:var(--ink);background:var(--bg)}\n"
    "main{max-width:1232px;margin:0 auto;padding:32px 24px 64px;overflow-x:auto}\n"
    "h1{font-size:1.5rem;margin:0 0 4px}\n"
    ".src{color:var(--soft);font-size:.9rem}\n"
    "code{background:#f1f3f5;padding:1px 5px;border-radius:4px;"
    "font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,monospace}\n"
    ".banner{padding:12px 16px;border-radius:10px;font-weight:700;margin:16px 0 20px}"
    ".banner.ok{color:var(--green);background:#dcfce7}.banner.bad{color:var(--red);background:#fee2e2}\n"
    "table{width:100%;min-width:960px;border-collapse:collapse;font-size:.9rem;table-layout:fixed}\n"
    "th,td{text-align:left;padding:8px 10px;border-bottom:1px solid var(--line);vertical-align:top;"
    "white-space:nowrap;overflow:hidden;text-overflow:ellipsis}\n"
    "th:nth-child(1){width:72px}th:nth-child(2){width:184px}th:nth-child(3){width:128px}"
    "th:nth-child(4){width:150px}th:nth-child(5){width:96px}th:nth-child(6){width:112px}"
    "th:nth-child(8){width:160px}\n"
    "th{text-transform:uppercase;letter-spacing:.04em;color:var(--soft);font-size:.78rem}\n"
    "td.n,td.rsn,td.who{color:var(--soft)}\n"
    "td.t,td.hash{color:var(--soft);font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,monospace;"
    "font-size:.82rem}\n"
    "td.tool{font-weight:600}\n"
    ".tag{display:inline-block;padding:2px 8px;border-radius:999px;font-size:.78rem;font-weight:700}\n"
    ".tag.allow{color:var(--indigo);background:#eef2ff}.tag.deny{color:var(--red);background:#fee2e2}"
    ".tag.ex{color:var(--green);background:#dcfce7}.tag.co{color:var(--amber);background:#fef3c7}"
    ".tag.de{color:var(--red);background:#fee2e2}\n"
    "tr.broken td{background:#fee2e2}tr.broken td.n{color:var(--red);font-weight:700;"
    "box-shadow:inset 4px 0 0 var(--red)}\n"
    ".foot{color:var(--soft);font-size:.85rem;line-height:1.6;margin-top:22px}\n";

}  // namespace

std::vector<json::JsonValue> audit_record_to_json(std::span<const AuditRecord> records) {
    std::vector<json::JsonValue> out;
    out.reserve(records.size());
    for (const AuditRecord& r : records) {
        json::JsonValue v = json::JsonValue::object();
        v["at_ms"] = r.at_ms;
        v["decision"] = r.decision;
        v["hash"] = hash_prefix(r.hash, 16);
        v["id"] = r.id;
        v["outcome"] = r.outcome;
        v["principal"] = r.principal;
        v["reason"] = r.reason;
        v["tool"] = r.tool;
        out.push_back(std::move(v));
    }
    return out;
}

std::string audit_listing(std::string_view db_path, std::span<const AuditRecord> records) {
    if (records.empty()) return "varn audit: no records in " + std::string(db_path) + "\n";
    std::string out = "varn audit: " + std::to_string(records.size()) + " records in " + std::string(db_path) + "\n";
    for (const AuditRecord& r : records) {
        out += "  #" + pad_right(std::to_string(r.id), 4) + " " + pad_right(r.decision, 6) + " " +
               pad_right(r.outcome, 9) + " " + r.tool;
        if (!r.reason.empty()) out += " [" + r.reason + "]";
        out += "  " + hash_prefix(r.hash, 16) + std::string(k_ellipsis) + "\n";
    }
    return out;
}

std::string write_jsonl_export(std::span<const AuditRecord> records) {
    std::string out;
    for (const AuditRecord& r : records) {
        json::JsonValue v = json::JsonValue::object();
        v["at_ms"] = r.at_ms;
        v["decision"] = r.decision;
        v["hash"] = r.hash;
        v["id"] = r.id;
        v["outcome"] = r.outcome;
        v["prev_hash"] = r.prev_hash;
        v["principal"] = r.principal;
        v["reason"] = r.reason;
        v["tool"] = r.tool;
        v["ts"] = format_utc_ms(r.at_ms);
        out += json::to_compact(v);
        out += '\n';
    }
    return out;
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string format_utc_ms(std::int64_t at_ms) {
    auto floor_div = [](std::int64_t a, std::int64_t b) {
        std::int64_t q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    };
    std::int64_t seconds = floor_div(at_ms, 1000);
    std::int64_t days = floor_div(seconds, 86400);
    std::int64_t second_of_day = seconds - days * 86400;
    // Civil date from days since 1970-01-01 (eras of 400 years starting on
    // March 1st of year 0).
    std::int64_t z = days + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) ++year;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 " %02" PRId64 ":%02" PRId64
                  ":%02" PRId64 "Z",
                  year, month, day, second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
    return buffer;
}

std::string write_html_report(std::string_view source, std::span<const AuditRecord> records, const ChainCheck& check) {
    std::string out;
    out.reserve(4096 + records.size() * 512);
    out += "<!DOCTYPE html>\n";
    out += "<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
           "initial-scale=1\">\n";
    out += "<title>Varn " + std::string(k_dash) + " audit report</title><style>\n";
    out += k_style;
    out += "</style></head><body><main>\n";
    out += "<h1>Varn " + std::string(k_dash) + " audit report</h1>";
    out += "<p class=\"src\">source: <code>" + html_escape(source) + "</code> \xc2\xb7 " +
           std::to_string(records.size()) + " record(s)</p>";
    if (check) {
        out += "<div class=\"banner ok\">\xe2\x9c\x93 Chain intact " + std::string(k_dash) + " " +
               std::to_string(*check) + " record(s) verified; nothing was altered.</div>";
    } else {
        out += "<div class=\"banner bad\">\xe2\x9c\x95 Tampering detected " + std::string(k_dash) + " " +
               html_escape(check.error().message) + "</div>";
    }
    out += "<table><thead><tr><th>#</th><th>time (UTC)</th><th>principal</th><th>tool</th><th>decision</th>"
           "<th>outcome</th><th>reason</th><th>hash</th></tr></thead><tbody>";
    const bool marks = !check && check.error().record_id.has_value();
    const std::int64_t broken_id = marks ? *check.error().record_id : 0;
    for (const AuditRecord& r : records) {
        // A reason may be cut short on screen; its title shows it whole.
        const std::string reason = r.reason.empty() ? std::string(k_dash) : html_escape(r.reason);
        out += (marks && r.id == broken_id ? "<tr class=\"broken\">" : "<tr>");
        out += "<td class=\"n\">" + std::to_string(r.id) + "</td><td class=\"t\">" + format_utc_ms(r.at_ms) +
               "</td><td class=\"who\">" + (r.principal.empty() ? std::string("anonymous") : html_escape(r.principal)) +
               "</td><td class=\"tool\">" + html_escape(r.tool) + "</td><td><span class=\"tag " +
               (r.decision == "deny" ? "deny" : "allow") + "\">" + html_escape(r.decision) +
               "</span></td><td><span class=\"tag " + outcome_class(r.outcome) + "\">" + html_escape(r.outcome) +
               "</span></td><td class=\"rsn\"" + (r.reason.empty() ? std::string() : " title=\"" + reason + "\"") +
               ">" + reason + "</td><td class=\"hash\">" +
               html_escape(hash_prefix(r.hash, 16)) + std::string(k_ellipsis) + "</td></tr>";
    }
    out += "</tbody></table>\n";
    out += "<p class=\"foot\">Each record's hash is SHA-256 over its contents and the previous record's hash, forming "
           "a chain: altering or removing any record breaks every later hash, which <code>varn verify</code> "
           "detects. This file is a static, self-contained snapshot " +
           std::string(k_dash) + " re-run <code>varn verify</code> against the database to check the live chain.</p>\n";
    out += "</main></body></html>";
    return out;
}

Result<void> cmd_verify() {
    refuse_unknown_options("verify", {}, "varn verify");
    std::string path = audit_db_path();
    AuditLog log = VARN_TRY(open_audit_log(IfMissing::Fail));
    settle(log);
    auto verified = log.verify();
    if (!verified) fail_with("varn verify: FAILED " + std::string(k_dash) + " " + verified.error().message() + "\n");
    print_out("varn verify: OK " + std::string(k_dash) + " " + std::to_string(*verified) +
              " records, audit chain intact (" + path + ")\n");
    AnchorKeys keys = anchor_keys_from_env();
    AnchorFileStore store = anchor_store_from_env();
    std::string fpr = log.key_fpr_text();
    std::vector<AuditRecord> records = VARN_TRY(log.records());
    auto anchored = verify_anchors(keys, store, records, fpr);
    if (!anchored)
        fail_with("varn verify: ANCHOR CHECK FAILED " + std::string(k_dash) + " " + anchored.error().message() + "\n");
    if (*anchored) {
        const AnchorLine& last = **anchored;
        print_out("varn verify: anchor OK (" + last.scheme + ") " + std::string(k_dash) + " head matches anchor #" +
                  std::to_string(last.seq) + " (count=" + std::to_string(last.count) + ", " + anchor_file_path() +
                  ")\n");
    }
    return {};
}

Result<void> cmd_audit() {
    refuse_unknown_options("audit", {"--json"}, "varn audit [--json]");
    bool as_json = false;
    for (const std::string& arg : command_args())
        if (arg == "--json") as_json = true;
    std::string path = audit_db_path();
    AuditLog log = VARN_TRY(open_audit_log(IfMissing::Fail));
    settle(log);
    std::vector<AuditRecord> records = VARN_TRY(log.records());
    if (!as_json) {
        print_out(audit_listing(path, records));
        return {};
    }
    json::JsonValue summary = json::JsonValue::object();
    summary["count"] = records.size();
    summary["keyed"] = log.mode() == ChainMode::Keyed;
    summary["records"] = audit_record_to_json(records);
    summary["verified"] = log.verify().has_value();
    print_out(json::to_compact(summary) + "\n");
    return {};
}

Result<void> cmd_export() {
    refuse_unknown_options("export", {}, "varn export [file]");
    std::string out_path = output_path("varn-audit.jsonl");
    AuditLog log = VARN_TRY(open_audit_log(IfMissing::Fail));
    settle(log);
    std::vector<AuditRecord> records = VARN_TRY(log.records());
    VARN_TRY(write_file_bytes(out_path, write_jsonl_export(records)));
    print_out("varn export: wrote " + std::to_string(records.size()) + " record(s) to " + out_path + " (JSONL)\n");
    return {};
}

Result<void> cmd_report() {
    refuse_unknown_options("report", {}, "varn report [file]");
    std::string out_path = output_path("varn-audit.html");
    std::string path = audit_db_path();
    AuditLog log = VARN_TRY(open_audit_log(IfMissing::Fail));
    settle(log);
    std::vector<AuditRecord> records = VARN_TRY(log.records());
    ChainCheck check = log.check_chain();
    VARN_TRY(write_file_bytes(out_path, write_html_report(path, records, check)));
    print_out("varn report: wrote " + std::to_string(records.size()) + " record(s) to " + out_path +
              (check ? " (verify: OK)\n" : " (verify: FAILED)\n"));
    return {};
}

namespace {

// The decision and outcome the forged record is given: the first of these
// that differs both from what the record holds and from what its hash was
// made over, so that the edit is a real one the chain must show. Turning a
// call into an allowed, executed one is what an attacker wants most;
// turning an executed call into a refusal hides that it ran.
constexpr std::pair<std::string_view, std::string_view> k_forgeries[] = {
    {"allow", "executed"}, {"deny", "denied"}, {"allow", "contained"}};

std::optional<std::pair<std::string_view, std::string_view>> forgery_for(const AuditLog& log,
                                                                         const AuditRecord& record) {
    for (const auto& [decision, outcome] : k_forgeries) {
        if (record.decision == decision && record.outcome == outcome) continue;
        AuditEntry forged{record.tool,   std::string(decision), std::string(outcome), record.reason,
                          record.principal, record.at_ms};
        if (log.record_hash(forged, record.prev_hash) == record.hash) continue;
        return std::pair{decision, outcome};
    }
    return std::nullopt;
}

// Rewrites one record's decision and outcome the way an attacker with file
// access would, leaving every hash as it was. Deliberately bypasses the
// store: a connection of its own, none of the store's checks. Fails when
// the row was not changed.
Result<void> forge_record(const std::string& path, std::int64_t id, std::string_view decision,
                          std::string_view outcome) {
    sqlite3* db = nullptr;
    // Never created here: the store was just read at this path.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    auto fail = [&](std::string text) -> Result<void> {
        Error error = Error::chain(text.empty() ? (db ? sqlite3_errmsg(db) : "out of memory") : text);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    };
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) return fail("");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE audit SET decision = ?2, outcome = ?3 WHERE id = ?1", -1, &stmt, nullptr) !=
        SQLITE_OK)
        return fail("");
    sqlite3_bind_int64(stmt, 1, id);
    sqlite3_bind_text(stmt, 2, decision.data(), static_cast<int>(decision.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, outcome.data(), static_cast<int>(outcome.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return fail("");
    if (sqlite3_changes(db) != 1) return fail("audit record " + std::to_string(id) + " was not changed");
    sqlite3_close_v2(db);
    return {};
}

// Every demo and mission keys its chain with the demo operator key, so a
// chain under any other key, or under none, holds records they did not
// write: an operator's real trail, which the forged edit would break for good.
bool written_by_demo_or_mission(const AuditLog& log) {
    const Bytes demo_key(k_demo_operator_key.begin(), k_demo_operator_key.end());
    return log.key() && audit_key_fingerprint(*log.key()) == audit_key_fingerprint(demo_key);
}

}  // namespace

// The verdict when no forgery could be made: nothing was proven, so
// neither the verdict nor the exit status may read as a proof.
[[noreturn]] void no_proof(json::JsonValue out) {
    out["ok"] = false;
    out["tampered"] = false;
    print_out(json::to_compact(out) + "\n");
    std::exit(1);
}

Result<void> cmd_tamper_test() {
    refuse_unknown_options("tamper-test", {}, "varn tamper-test");
    std::int64_t edited_id = 0;
    std::string was;
    std::string now;
    std::pair<std::string_view, std::string_view> forged;
    std::size_t count_before = 0;
    std::string path;
    {
        AuditLog log = VARN_TRY(open_audit_log(IfMissing::Fail));
        std::vector<AuditRecord> records = VARN_TRY(log.records());
        if (records.empty()) {
            json::JsonValue empty = json::JsonValue::object();
            empty["error"] = "audit log is empty " + std::string(k_dash) + " run the mission first";
            no_proof(std::move(empty));
        }
        if (!written_by_demo_or_mission(log))
            fail_with("varn tamper-test: refusing to edit " + log.path() +
                      ": it holds records that no demo or mission wrote (its chain is not keyed with the demo "
                      "operator key), and the forged record would break its audit chain for good. Run it on a "
                      "store a demo or a mission filled.\n");
        // A chain already broken would report the edit as detected when
        // the break lies elsewhere: nothing would be proven.
        if (auto verified = log.verify(); !verified) {
            json::JsonValue out = json::JsonValue::object();
            out["error"] = "audit log does not verify before the edit " + std::string(k_dash) + " " +
                           verified.error().message() + "; nothing was edited";
            no_proof(std::move(out));
        }
        const AuditRecord& last = records.back();
        edited_id = last.id;
        was = last.decision + "/" + last.outcome;
        count_before = records.size();
        path = log.path();
        auto forgery = forgery_for(log, last);
        if (!forgery) {
            json::JsonValue out = json::JsonValue::object();
            out["edited_id"] = edited_id;
            out["error"] = "no forged value of audit record " + std::to_string(edited_id) +
                           " differs from both its stored and its hashed content; nothing was edited";
            no_proof(std::move(out));
        }
        forged = *forgery;
        now = std::string(forged.first) + "/" + std::string(forged.second);
    }
    if (auto edited = forge_record(path, edited_id, forged.first, forged.second); !edited) {
        json::JsonValue out = json::JsonValue::object();
        out["edited_id"] = edited_id;
        out["error"] = "could not forge audit record " + std::to_string(edited_id) + ": " + edited.error().display();
        no_proof(std::move(out));
    }
    AuditLog log = VARN_TRY(open_audit_log(IfMissing::Fail));
    auto verified = log.verify();
    json::JsonValue out = json::JsonValue::object();
    out["edited_id"] = edited_id;
    out["tampered"] = true;
    if (!verified) {
        out["count_before"] = count_before;
        out["message"] = "TAMPERING DETECTED " + std::string(k_dash) + " " + verified.error().message();
        out["now"] = now;
        out["ok"] = false;
        out["was"] = was;
    } else {
        out["count"] = *verified;
        out["message"] = "verify unexpectedly passed " + std::string(k_dash) + " tampering NOT detected";
        out["ok"] = true;
    }
    print_out(json::to_compact(out) + "\n");
    return {};
}

}  // namespace varn
