// The auditor's commands: renderings of a small fixed log (golden files for
// the long ones; run with VARN_UPDATE_GOLDEN=1 to rewrite them), and verify,
// audit, export, report and tamper-test end to end.

#include "audit_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "anchor.hpp"
#include "audit.hpp"
#include "demo_key.hpp"
#include "digest.hpp"
#include "support/audit_support.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::AuditEntry;
using varn::AuditLog;
using varn::AuditRecord;
using varn::Bytes;
using varn::test::ProcessOptions;
using varn::test::run_varn;
using varn::test::sqlite_cli;
using varn::test::TempDir;

// Spelled as UTF-8 bytes, three for each character, so the expected strings match the program's
// output byte for byte whatever character set the compiler assumes for the source.
const std::string k_em_dash = "\xe2\x80\x94";
const std::string k_ellipsis = "\xe2\x80\xa6";
// Plays the operator's own key, as opposed to the demo key further down. Commands receive it
// through the environment as hex, so these 16 bytes become 32 digits.
const Bytes k_key = Bytes(16, 0x42);

// Fixed entries with values that exercise escaping and the tag classes.
std::vector<AuditEntry> fixture_entries() {
    // The fields run tool, decision, outcome, reason, principal, time in milliseconds. Tests rely
    // on the order: record 2 is a denial and the newest, record 5, is allow/executed. Record 5
    // also carries the earliest time, so ids follow the order of appending and not the clock. Its
    // reason is already an entity, which shows up any renderer that leaves existing ampersands
    // alone.
    return {
        {"read_file", "allow", "executed", "", "", 1772355907000},
        {"run_command", "deny", "denied", "missing_capability:proc.exec", "", 1772355908123},
        {"write_file", "allow", "contained", "budget_exceeded:max_calls", "<script>", 1772355909999},
        {"Bash", "deny", "blocked", "a & b", "", 1772355910000},
        {"http_fetch", "allow", "executed", "&lt;", "o'neil \"ops\"", 951782400000},
    };
}

// Creates the store if needed, appends the entries and returns the records as the log stored them,
// with the ids and hashes that callers use to build expected output. Passing no entries still
// creates a valid, empty store. A second call on the same path adds to what is there.
std::vector<AuditRecord> fill(const std::filesystem::path& db, std::optional<Bytes> key = std::nullopt,
                              std::vector<AuditEntry> entries = fixture_entries()) {
    auto log = AuditLog::open(db.string(), std::move(key));
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a log that opened.
    EXPECT_TRUE(log) << log.error().message();
    for (const auto& e : entries) EXPECT_TRUE(log->append(e));
    return *log->records();
}

// Compares with a golden file, or rewrites it under VARN_UPDATE_GOLDEN=1.
void expect_golden(const std::string& name, const std::string& actual) {
    // The path points into the source tree, not the build directory, so an update run changes the
    // checked-in files.
    auto path = std::filesystem::path(VARN_SOURCE_DIR) / "tests" / "fixtures" / "audit" / name;
    // The null test must come first, because a std::string cannot be built from a null pointer.
    // Just the exact value 1 switches to rewriting; with 0 or an empty value the comparison runs
    // as usual.
    if (const char* update = std::getenv("VARN_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps newlines as they are, so the file holds exactly the bytes compared
        // later. The early return means an update run checks nothing: look at the resulting diff
        // before keeping it.
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // ASSERT leaves this function but not the calling test, so one run reports each golden file
    // that is missing.
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " missing; run with VARN_UPDATE_GOLDEN=1";
    EXPECT_EQ(actual, varn::test::read_file(path)) << "golden " << name;
}

TEST(FormatUtcMs, CivilDates) {
    struct Row {
        std::int64_t ms;
        const char* text;
    };
    // Seconds are rounded down, not toward zero, which matters before 1970: -1 ms belongs to
    // second -1 and prints 23:59:59, and -1001 ms belongs to second -2 and prints 23:59:58.
    // Truncation would turn -1 into midnight of 1970-01-01. The 2000-02-29 row covers a century
    // year that is a leap year, and the last two rows are the ends of the four-digit years.
    const Row rows[] = {
        {0, "1970-01-01 00:00:00Z"},
        {999, "1970-01-01 00:00:00Z"},
        {-1, "1969-12-31 23:59:59Z"},
        {-1000, "1969-12-31 23:59:59Z"},
        {-1001, "1969-12-31 23:59:58Z"},
        {951782400000, "2000-02-29 00:00:00Z"},
        {1772355907999, "2026-03-01 09:05:07Z"},
        {-62135596800000, "0001-01-01 00:00:00Z"},
        {253402300799000, "9999-12-31 23:59:59Z"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ms);
        EXPECT_EQ(varn::format_utc_ms(row.ms), row.text);
    }
    // The extremes format without overflow.
    EXPECT_TRUE(varn::format_utc_ms(INT64_MIN).ends_with("Z"));
    // Just the suffix is checked, since these times lie hundreds of millions of years from 1970,
    // far outside the four-digit years.
    EXPECT_TRUE(varn::format_utc_ms(INT64_MAX).ends_with("Z"));
}

TEST(HtmlEscape, AmpersandFirst) {
    struct Row {
        const char* in;
        const char* out;
    };
    // The order of replacement shows in two rows. If the ampersand were replaced after the angle
    // brackets, the first row would give &amp;lt; where &lt; is expected. The third row shows that
    // text which looks escaped is escaped again, so the browser displays it as it was recorded.
    // Bytes outside ASCII pass through unchanged.
    const Row rows[] = {
        {"<script>", "&lt;script&gt;"}, {"a & b", "a &amp; b"},         {"&lt;", "&amp;lt;"},
        {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"}, {"plain é", "plain é"}, {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(varn::html_escape(row.in), row.out);
    }
}

TEST(AuditListing, FixedLog) {
    TempDir dir;
    auto records = fill(dir / "a.db");
    std::string expected = "varn audit: 5 records in log.db\n";
    // Columns are padded to at least 4 characters for the id, 6 for the decision and 9 for the
    // outcome, each followed by a space. An empty reason drops its brackets altogether, as in the
    // first line. The listing is plain text, so markup characters stay as they are.
    const char* lines[] = {
        "  #1    allow  executed  read_file  ",
        "  #2    deny   denied    run_command [missing_capability:proc.exec]  ",
        "  #3    allow  contained write_file [budget_exceeded:max_calls]  ",
        "  #4    deny   blocked   Bash [a & b]  ",
        "  #5    allow  executed  http_fetch [&lt;]  ",
    };
    // The hashes come from the records themselves, cut to 16 characters, so this test pins the
    // layout and not the hash values.
    for (std::size_t i = 0; i < records.size(); ++i) expected += lines[i] + records[i].hash.substr(0, 16) + k_ellipsis + "\n";
    EXPECT_EQ(varn::audit_listing("log.db", records), expected);
    EXPECT_EQ(varn::audit_listing("log.db", {}), "varn audit: no records in log.db\n");
}

TEST(AuditListing, WideValuesAreNotCut) {
    // Each of the id and the decision is longer than its column, so the rest of the line moves
    // right instead of the value being cut. The hash is shorter than 16 characters: it is printed
    // whole and still gets the ellipsis.
    AuditRecord wide{12345, "", 0, "t", "allowed!", "contained", "", "", "abc"};
    // The first character of this hash takes two bytes. The expected text keeps it and 15 more,
    // which is 16 characters but 17 bytes, so the cut counts characters and cannot split one in
    // half.
    AuditRecord one{7, "", 0, "t", "d", "o", "r", "", "\xc3\xa9" + std::string(20, 'f')};
    std::vector<AuditRecord> records{wide, one};
    EXPECT_EQ(varn::audit_listing("x", records),
              "varn audit: 2 records in x\n  #12345 allowed! contained t  abc" + k_ellipsis + "\n  #7    d      o         t [r]  \xc3\xa9" +
                  std::string(15, 'f') + k_ellipsis + "\n");
}

TEST(Renderings, ExportAndReportGolden) {
    TempDir dir;
    auto records = fill(dir / "a.db");
    // Golden files are possible here because the fixture's values and times are fixed and the log
    // has no key, so the hashes come out the same on each run.
    expect_golden("export.jsonl", varn::write_jsonl_export(records));
    // A fixed name is passed instead of the temporary path, which would differ from run to run and
    // end up in the page.
    expect_golden("report.html", varn::write_html_report("fixture.db", records, varn::ChainCheck(5)));
    // The records are intact and the break is made by hand: the renderer shows the verdict it is
    // given and does not check the chain itself. The angle brackets in the name exercise the
    // escaping of the database name.
    expect_golden("report_tampered.html",
                  varn::write_html_report("<fixture>.db", records,
                                          std::unexpected(varn::ChainBreak{"audit record 3 tampered: hash mismatch", 3})));
}

TEST(Renderings, ReportStructure) {
    // A successful ChainCheck carries the number of records verified, so 0 here is success on an
    // empty log and not a failure.
    std::string empty = varn::write_html_report("e.db", {}, varn::ChainCheck(0));
    EXPECT_TRUE(empty.starts_with("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"));
    EXPECT_TRUE(empty.ends_with("</main></body></html>"));
    EXPECT_NE(empty.find("<code>e.db</code> \xc2\xb7 0 record(s)</p><div class=\"banner ok\">\xe2\x9c\x93 Chain intact " +
                         k_em_dash + " 0 record(s) verified; nothing was altered.</div>"),
              std::string::npos);
    EXPECT_NE(empty.find("</tr></thead><tbody></tbody></table>\n"), std::string::npos);
    // The style sheet has one line per group of rules, each ended by a newline.
    auto open = empty.find("<style>\n") + 8;
    // The 8 added to open is the length of the style tag with its newline, so that newline is not
    // part of the text counted below.
    auto close = empty.find("</style>");
    std::string style = empty.substr(open, close - open);
    // A change to the style sheet that adds or removes a line must change this count as well as
    // the golden pages.
    EXPECT_EQ(std::count(style.begin(), style.end(), '\n'), 19);
    EXPECT_TRUE(style.ends_with("}\n"));
    EXPECT_EQ(empty.find("<script"), std::string::npos);

    // A record with the optional fields left empty, to reach the fallbacks checked below.
    AuditRecord hook{9, "", 0, "Bash", "deny", "blocked", "", "", std::string(64, 'c')};
    std::vector<AuditRecord> one{hook};
    // The break names no record, so the row expected below has no class, and its message must
    // appear escaped in the banner.
    std::string page = varn::write_html_report("h.db", one, std::unexpected(varn::ChainBreak{"x <y>", std::nullopt}));
    EXPECT_NE(page.find("<div class=\"banner bad\">\xe2\x9c\x95 Tampering detected " + k_em_dash + " x &lt;y&gt;</div>"),
              std::string::npos);
    // An empty principal is shown as anonymous and an empty reason as an em dash. The outcome
    // blocked has no tag class of its own, which leaves the class attribute as "tag " with its
    // trailing space.
    EXPECT_NE(page.find("<tr><td class=\"n\">9</td><td class=\"t\">1970-01-01 00:00:00Z</td><td class=\"who\">anonymous"
                        "</td><td class=\"tool\">Bash</td><td><span class=\"tag deny\">deny</span></td><td><span "
                        "class=\"tag \">blocked</span></td><td class=\"rsn\">" +
                        k_em_dash + "</td><td class=\"hash\">" + std::string(16, 'c') + k_ellipsis + "</td></tr>"),
              std::string::npos);
}

// The row a failed verification names is marked, and only that one; a
// failure that names no record (the store could not be read) marks none.
TEST(Renderings, ReportMarksTheRowVerificationNamed) {
    TempDir dir;
    auto records = fill(dir / "a.db");
    // Collects the ids of the marked rows in page order: from each marked row tag it jumps to the
    // next id cell and reads up to the following tag. Returning the whole list lets the comparison
    // catch extra marks as well as missing ones.
    auto marked_rows = [](const std::string& page) {
        std::vector<std::string> ids;
        for (std::size_t at = page.find("<tr class=\"broken\">"); at != std::string::npos;
             at = page.find("<tr class=\"broken\">", at + 1)) {
            const std::string_view cell = "<td class=\"n\">";
            auto id_at = page.find(cell, at) + cell.size();
            ids.push_back(page.substr(id_at, page.find('<', id_at) - id_at));
        }
        return ids;
    };
    struct Row {
        const char* name;
        varn::ChainCheck check;
        std::vector<std::string> marked;
    } rows[] = {
        {"intact", varn::ChainCheck(5), {}},
        {"record tampered", std::unexpected(varn::ChainBreak{"audit record 3 tampered: hash mismatch", 3}), {"3"}},
        {"chain broken", std::unexpected(varn::ChainBreak{"audit chain broken at id 5: prev_hash mismatch", 5}), {"5"}},
        {"unreadable", std::unexpected(varn::ChainBreak{"database is locked", std::nullopt}), {}},
        {"id not shown", std::unexpected(varn::ChainBreak{"audit record 9 tampered: hash mismatch", 9}), {}},
    };
    // The same five intact records are used throughout, so the marks depend on the check alone.
    // The last case names record 9, which is not among them, and must leave the page without a
    // mark.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(marked_rows(varn::write_html_report("a.db", records, row.check)), row.marked);
    }
}

// Each command runs against a database in a fresh directory.
struct Cmd {
    // Must stay the first member: db and env are initialised from it, and members are initialised
    // in the order they are declared.
    TempDir dir;
    std::filesystem::path db = dir / "audit.db";
    std::map<std::string, std::optional<std::string>> env{{"VARN_AUDIT_DB", db.string()}};

    // The working directory is the temporary one, so relative defaults such as varn-audit.jsonl
    // land there and are removed with it. Tests change env between runs to alter the configuration
    // of the next command.
    varn::test::ProcessResult run(std::vector<std::string> args) const {
        return run_varn(ProcessOptions{.args = std::move(args), .env = env, .cwd = dir.path().string()});
    }
};

// The auditor's commands never make the trail they are asked to check: a
// mistyped path must not verify as an empty, intact trail.
TEST(AuditorCommands, AMissingDatabaseIsAnErrorAndNothingIsCreated) {
    const std::vector<std::string> commands[] = {{"verify"}, {"audit"},  {"audit", "--json"}, {"report"},
                                                 {"export"}, {"anchor"}, {"tamper-test"}};
    for (bool named : {true, false}) {
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + (named ? " with VARN_AUDIT_DB" : " with the default path"));
            Cmd c;
            // Without the variable the command falls back to varn-audit.db in its working
            // directory, and the error names that relative path.
            if (!named) c.env.clear();
            auto r = c.run(args);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "Error: no audit database at " + (named ? c.db.string() : std::string("varn-audit.db")) +
                                 "\n");
            // Checks the whole directory, so a stray report, export or anchor file would fail the
            // test just as a new database would.
            EXPECT_TRUE(std::filesystem::is_empty(c.dir.path()));
        }
    }
}

TEST(VerifyCommand, EmptyLog) {
    Cmd c;
    // The store has to be created even without entries: an existing empty log verifies with exit
    // 0, while a missing file is an error.
    fill(c.db, std::nullopt, {});
    auto r = c.run({"verify"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "varn verify: OK " + k_em_dash + " 0 records, audit chain intact (" + c.db.string() + ")\n");
    EXPECT_EQ(r.err, "");
}

TEST(VerifyCommand, EditedRecordFailsBeforeAnchors) {
    Cmd c;
    fill(c.db);
    // Anchors live beside the database under its name plus .anchors. This file cannot be parsed,
    // so if verify read it before checking the chain, the error would be about the anchors and not
    // about record 2.
    c.dir.write("audit.db.anchors", "not even json\n");
    // Editing through SQLite bypasses the log, so the row keeps its old hash and the hash computed
    // from the new contents no longer matches.
    sqlite_cli(c.db, "UPDATE audit SET decision = 'allow' WHERE id = 2;");
    auto r = c.run({"verify"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "varn verify: FAILED " + k_em_dash + " audit record 2 tampered: hash mismatch\n");
}

TEST(VerifyCommand, NewestRecordDeletedAgainstAnchor) {
    Cmd c;
    fill(c.db);
    // Anchors the head at 5 records. Without this step the deletion below would go unnoticed,
    // because records 1 to 4 still form a chain with no broken link.
    ASSERT_EQ(c.run({"anchor"}).exit_code, 0);
    auto ok = c.run({"verify"});
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.out, "varn verify: OK " + k_em_dash + " 5 records, audit chain intact (" + c.db.string() +
                          ")\nvarn verify: anchor OK (sha256) " + k_em_dash + " head matches anchor #1 (count=5, " +
                          c.db.string() + ".anchors)\n");
    sqlite_cli(c.db, "DELETE FROM audit WHERE id = 5;");
    auto r = c.run({"verify"});
    EXPECT_EQ(r.exit_code, 1);
    // The two checks report separately: the chain passes and says so on standard output, then the
    // anchor check fails on standard error and decides the exit status.
    EXPECT_EQ(r.out, "varn verify: OK " + k_em_dash + " 4 records, audit chain intact (" + c.db.string() + ")\n");
    EXPECT_EQ(r.err, "varn verify: ANCHOR CHECK FAILED " + k_em_dash +
                         " audit truncated: 5 records anchored at seq 1, only 4 present\n");
}

TEST(VerifyCommand, KeyedLogAndSchemes) {
    Cmd c;
    fill(c.db, k_key);
    // Without the key the log does not open; no verdict line is printed.
    auto r = c.run({"verify"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: this audit log is keyed; set VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE to verify or append\n");

    // With a key the log opens, and the anchor made next uses the hmac scheme instead of the
    // sha256 one of a log without a key.
    c.env["VARN_AUDIT_KEY"] = varn::to_hex(k_key);
    ASSERT_EQ(c.run({"anchor"}).exit_code, 0);
    r = c.run({"verify"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("anchor OK (hmac) " + k_em_dash + " head matches anchor #1 (count=5, " + c.db.string() +
                                ".anchors)\n"));

    // Anchors made with the audit key do not verify under Ed25519 keys.
    c.env["VARN_ANCHOR_PUBKEY"] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
    // Setting a public key makes verify expect ed25519 anchors. The existing one is refused for
    // its scheme, even though the audit key that made it is still configured.
    r = c.run({"verify"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "varn verify: ANCHOR CHECK FAILED " + k_em_dash + " anchor log: at seq 1 " + k_em_dash +
                         " anchor scheme 'hmac' does not match the configured 'ed25519' key\n");

    // Another key is refused at open.
    c.env["VARN_AUDIT_KEY"] = std::string(32, 'e');
    // The public key from the previous step is still set, yet the error concerns the audit key:
    // the log is opened before any anchor is looked at.
    r = c.run({"verify"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: wrong audit key: key fingerprint does not match this log\n");
}

TEST(VerifyCommand, BadDatabaseFilesAreLeftAlone) {
    Cmd c;
    std::string junk = "not a database, just words\n";
    c.dir.write("audit.db", junk);
    // The commands run one after another on the same file, so each also depends on the one before
    // having left it unchanged.
    for (const char* command : {"verify", "audit", "export", "report", "anchor", "tamper-test"}) {
        SCOPED_TRACE(command);
        auto r = c.run({command});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: file is not a database\n");
        EXPECT_EQ(varn::test::read_file(c.db), junk);
    }
    // The default output files must not appear either: export and report have to open the log
    // before they create anything.
    EXPECT_FALSE(std::filesystem::exists(c.dir / "varn-audit.jsonl"));
    EXPECT_FALSE(std::filesystem::exists(c.dir / "varn-audit.html"));
}

TEST(AuditCommand, TextAndJson) {
    Cmd c;
    fill(c.db, std::nullopt, {});
    auto empty = c.run({"audit"});
    EXPECT_EQ(empty.out, "varn audit: no records in " + c.db.string() + "\n");
    // A log with no records counts as verified. The keys come out in alphabetical order, which the
    // other JSON expectations in these tests depend on too.
    EXPECT_EQ(c.run({"audit", "--json"}).out, "{\"count\":0,\"keyed\":false,\"records\":[],\"verified\":true}\n");

    // Appends to the empty store created above, so the ids still start at 1.
    auto records = fill(c.db);
    auto text = c.run({"audit", "extra"});
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_EQ(text.out, varn::audit_listing(c.db.string(), records));

    json::JsonValue rows = json::JsonValue::array();
    for (auto& v : varn::audit_record_to_json(records)) rows.push_back(v);
    // The expected output below is built with the same function the program offers, so this line
    // pins the shape of one record by hand. The hash is cut to 16 characters, here without an
    // ellipsis.
    EXPECT_EQ(rows[0].dump(), "{\"at_ms\":1772355907000,\"decision\":\"allow\",\"hash\":\"" + records[0].hash.substr(0, 16) +
                                  "\",\"id\":1,\"outcome\":\"executed\",\"principal\":\"\",\"reason\":\"\",\"tool\":\"read_file\"}");
    std::string expected = "{\"count\":5,\"keyed\":false,\"records\":" + json::to_compact(rows) + ",\"verified\":true}\n";
    // Neither an unknown argument before the flag nor a repeated flag changes the output.
    EXPECT_EQ(c.run({"audit", "x", "--json", "--json"}).out, expected);

    sqlite_cli(c.db, "UPDATE audit SET tool = 'edited' WHERE id = 1;");
    auto edited = c.run({"audit", "--json"});
    // Listing an altered log is not a failure of this command: it exits 0 and shows the edited
    // value, and the verified field carries the bad news. Scripts that need an exit status should
    // use verify.
    EXPECT_EQ(edited.exit_code, 0);
    auto summary = *json::parse(edited.out);
    EXPECT_EQ(summary["verified"], false);
    EXPECT_EQ(summary["records"][0]["tool"], "edited");
}

TEST(AuditCommand, KeyedSummary) {
    Cmd c;
    fill(c.db, k_key);
    c.env["VARN_AUDIT_KEY"] = varn::to_hex(k_key);
    auto summary = *json::parse(c.run({"audit", "--json"}).out);
    // The flag describes the store that was opened. The key in the environment is needed for the
    // command to open it at all.
    EXPECT_EQ(summary["keyed"], true);
    EXPECT_EQ(summary["verified"], true);
    EXPECT_EQ(summary["count"], 5);
}

TEST(ExportCommand, DefaultAndGivenPaths) {
    Cmd c;
    auto records = fill(c.db);
    // A file left over from before shows that export replaces the content instead of adding to it.
    c.dir.write("varn-audit.jsonl", "old content that must go\n");
    auto r = c.run({"export"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "varn export: wrote 5 record(s) to varn-audit.jsonl (JSONL)\n");
    EXPECT_EQ(varn::test::read_file(c.dir / "varn-audit.jsonl"), varn::write_jsonl_export(records));

    auto target = (c.dir / "out.jsonl").string();
    r = c.run({"export", target, "ignored"});
    EXPECT_EQ(r.out, "varn export: wrote 5 record(s) to " + target + " (JSONL)\n");
    EXPECT_EQ(varn::test::read_file(target), varn::write_jsonl_export(records));

    // The parent directory does not exist. Export does not create it and passes on the operating
    // system's error.
    r = c.run({"export", (c.dir / "no" / "dir.jsonl").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: os error 2 (NotFound): No such file or directory\n");
}

TEST(ExportCommand, EmptyLogWritesEmptyFile) {
    Cmd c;
    fill(c.db, std::nullopt, {});
    auto r = c.run({"export"});
    EXPECT_EQ(r.out, "varn export: wrote 0 record(s) to varn-audit.jsonl (JSONL)\n");
    // The file is still created, with zero bytes: no header and no lone newline.
    EXPECT_EQ(std::filesystem::file_size(c.dir / "varn-audit.jsonl"), 0u);
}

TEST(ReportCommand, VerdictInPageAndMessage) {
    Cmd c;
    auto records = fill(c.db);
    auto r = c.run({"report"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "varn report: wrote 5 record(s) to varn-audit.html (verify: OK)\n");
    // The page must equal the renderer's output for the records read before the run, so the
    // command adds nothing of its own and does not log its own use.
    EXPECT_EQ(varn::test::read_file(c.dir / "varn-audit.html"),
              varn::write_html_report(c.db.string(), records, varn::ChainCheck(5)));

    sqlite_cli(c.db, "UPDATE audit SET decision = 'deny' WHERE id = 5;");
    auto target = (c.dir / "r.html").string();
    r = c.run({"report", target});
    // The exit status says that the page was written, not that the log is intact; the failed
    // verdict appears in the message and in the page.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "varn report: wrote 5 record(s) to " + target + " (verify: FAILED)\n");
    const std::string page = varn::test::read_file(target);
    EXPECT_NE(page.find("<div class=\"banner bad\">\xe2\x9c\x95 Tampering detected " + k_em_dash +
                        " audit record 5 tampered: hash mismatch</div>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr class=\"broken\"><td class=\"n\">5</td>"), std::string::npos);

    // A record removed from the middle: the next one's link is what broke.
    sqlite_cli(c.db, "UPDATE audit SET decision = 'allow' WHERE id = 5; DELETE FROM audit WHERE id = 3;");
    ASSERT_EQ(c.run({"report", target}).exit_code, 0);
    // The deleted record was 3, but record 4 is marked: its link holds the hash of record 3, while
    // the record now before it is 2. Record 5 has its original decision back, so its hash matches
    // again.
    EXPECT_NE(varn::test::read_file(target).find("<tr class=\"broken\"><td class=\"n\">4</td>"), std::string::npos);
}

// An empty store proves nothing: the verdict and the exit status say so.
TEST(TamperTest, EmptyStore) {
    Cmd c;
    fill(c.db, std::nullopt, {});
    auto r = c.run({"tamper-test"});
    EXPECT_EQ(r.exit_code, 1);
    // This store has no key, yet the answer is the JSON error about emptiness and not the refusal
    // given to stores outside the demos, so the empty check comes first.
    EXPECT_EQ(r.out, "{\"error\":\"audit log is empty " + k_em_dash + " run the mission first\",\"ok\":false,\"tampered\":false}\n");
}

// Demos and missions key their chains with the demo operator key; the hook
// and the server key theirs with the operator's own key, or none.
const Bytes k_demo_key = Bytes(varn::k_demo_operator_key.begin(), varn::k_demo_operator_key.end());

// A store a demo or a mission filled: tamper-test edits it, as configured
// with either audit key variable.
TEST(TamperTest, DetectsEditOfNewestDenialOnADemoStore) {
    for (bool key_file : {false, true}) {
        SCOPED_TRACE(key_file ? "VARN_AUDIT_KEY_FILE" : "VARN_AUDIT_KEY");
        Cmd c;
        auto entries = fixture_entries();
        // The fixture ends with an allowed call, so a denial is added to become the newest, record
        // 6. That makes the forgery go from deny/denied to allow/executed.
        entries.push_back({"run_command", "deny", "denied", "missing_capability:proc.exec", "", 5});
        fill(c.db, k_demo_key, entries);
        // The two variables take different forms of the same key: the file holds the key's text as
        // it is, while the environment variable holds its bytes in hex.
        if (key_file)
            c.env["VARN_AUDIT_KEY_FILE"] =
                c.dir.write("demo.key", std::string(varn::k_demo_operator_key)).string();
        else
            c.env["VARN_AUDIT_KEY"] = varn::to_hex(k_demo_key);
        const std::string detected = "{\"count_before\":6,\"edited_id\":6,\"message\":\"TAMPERING DETECTED " +
                                     k_em_dash + " audit record 6 tampered: hash mismatch\",\"now\":";
        auto r = c.run({"tamper-test", "ignored"});
        // Exit 0 means the forgery was detected. The ok field below is false because it gives the
        // state of the chain after the edit, not the result of the test.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, detected + "\"allow/executed\",\"ok\":false,\"tampered\":true,\"was\":\"deny/denied\"}\n");
        // Reads the row back through SQLite: the forgery stays in the store and is not undone once
        // it has been detected.
        EXPECT_EQ(sqlite_cli(c.db, "SELECT decision || '/' || outcome FROM audit WHERE id = 6;"), "allow/executed\n");
    }
}

// A demo store whose chain is broken before the test (by an earlier run's
// forgery, or a record removed) is left as it is: an edit there could not
// be told from the break, so nothing would be proven.
TEST(TamperTest, RefusesAStoreThatDoesNotVerify) {
    struct Row {
        std::string name;
        std::function<void(Cmd&)> break_chain;
        std::string why;
    };
    // In the first case tamper-test itself does the damage. It succeeds once and leaves record 5
    // forged, so the second run finds a store that no longer verifies. In the second case record 3
    // still links to the removed record 2.
    const Row rows[] = {
        {"forged by an earlier run", [](Cmd& c) { EXPECT_EQ(c.run({"tamper-test"}).exit_code, 0); },
         "audit record 5 tampered: hash mismatch"},
        {"a record removed", [](Cmd& c) { sqlite_cli(c.db, "DELETE FROM audit WHERE id = 2;"); },
         "audit chain broken at id 3: prev_hash mismatch"},
    };
    // Covers each column of both tables, so a change to the metadata would be noticed as well as
    // one to a record.
    const std::string dump = "SELECT * FROM audit ORDER BY id; SELECT * FROM meta ORDER BY k;";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cmd c;
        fill(c.db, k_demo_key, fixture_entries());
        c.env["VARN_AUDIT_KEY"] = varn::to_hex(k_demo_key);
        row.break_chain(c);
        // Taken after the damage and before the command, so the comparison isolates what the
        // refused run did.
        const std::string before = sqlite_cli(c.db, dump);
        auto r = c.run({"tamper-test"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "{\"error\":\"audit log does not verify before the edit " + k_em_dash + " " + row.why +
                             "; nothing was edited\",\"ok\":false,\"tampered\":false}\n");
        EXPECT_EQ(sqlite_cli(c.db, dump), before);
    }
}

// A newest record that already reads allow/executed (the approve-payment
// mission's last call) is forged to another value, so the verdict is about
// a real change: the chain shows it.
TEST(TamperTest, NewestAlreadyAllowExecutedIsForgedOtherwise) {
    Cmd c;
    // Writing allow/executed over record 2 would leave its contents and its hash as they were, and
    // the chain would still verify.
    fill(c.db, k_demo_key,
         {{"read_file", "allow", "executed", "", "", 1}, {"read_file", "allow", "executed", "", "", 2}});
    c.env["VARN_AUDIT_KEY"] = varn::to_hex(k_demo_key);
    auto r = c.run({"tamper-test"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"count_before\":2,\"edited_id\":2,\"message\":\"TAMPERING DETECTED " + k_em_dash +
                         " audit record 2 tampered: hash mismatch\",\"now\":\"deny/denied\",\"ok\":false,"
                         "\"tampered\":true,\"was\":\"allow/executed\"}\n");
    EXPECT_EQ(sqlite_cli(c.db, "SELECT decision || '/' || outcome FROM audit WHERE id = 2;"), "deny/denied\n");
    // A later verify also fails, because the forged record remains in the store.
    EXPECT_EQ(c.run({"verify"}).exit_code, 1);
}

// A server's or a hook's trail, unkeyed or under the operator's own key:
// refused with exit 1, nothing on standard output, every row as it was, and
// the chain still verifying.
TEST(TamperTest, RefusesAStoreNoDemoOrMissionWrote) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "operator key" : "unkeyed");
        Cmd c;
        fill(c.db, keyed ? std::optional(k_key) : std::nullopt);
        // The right key is supplied so that the log opens. The refusal then comes from tamper-test
        // and not from a missing or wrong key.
        if (keyed) c.env["VARN_AUDIT_KEY"] = varn::to_hex(k_key);
        const std::string dump = "SELECT * FROM audit ORDER BY id; SELECT * FROM meta ORDER BY k;";
        const std::string before = sqlite_cli(c.db, dump);
        auto r = c.run({"tamper-test"});
        EXPECT_EQ(r.exit_code, 1);
        // Unlike the empty and the already broken store, which answer with JSON on standard
        // output, this refusal goes to standard error alone.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "varn tamper-test: refusing to edit " + c.db.string() +
                             ": it holds records that no demo or mission wrote (its chain is not keyed with the demo "
                             "operator key), and the forged record would break its audit chain for good. Run it on "
                             "a store a demo or a mission filled.\n");
        EXPECT_EQ(sqlite_cli(c.db, dump), before);
        r = c.run({"verify"});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
}

}  // namespace
