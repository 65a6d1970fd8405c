// `varn demo` end to end (verdicts, trail, report, forgery, truncation and
// what `varn verify` says about the files it leaves) and the narration
// helpers it shares with `demo-workflow`.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "anchor.hpp"
#include "audit.hpp"
#include "demo.hpp"
#include "demo_key.hpp"
#include "mission.hpp"
#include "support/audit_support.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::test::lines_of;
using varn::test::read_file;
using varn::test::run_varn;
using varn::test::sqlite_cli;
using varn::test::TempDir;

constexpr std::string_view k_denied = "DENIED / CONTAINED";

// Writes two lowercase digits per byte, high half first, so 0x0a becomes "0a" and the result is
// twice as long as the input.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The demo key is held as raw characters, but the verify runs below pass VARN_AUDIT_KEY as hex, so
// it is converted here.
std::string operator_key_hex() {
    const std::string_view key = varn::k_demo_operator_key;
    return hex({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text after "    → " of each call's verdict line, in call order.
std::vector<std::string> verdict_lines(const std::string& out) {
    std::vector<std::string> verdicts;
    // The length to drop is measured in bytes, not characters: four spaces, three bytes for the
    // arrow in UTF-8 and one space make 8.
    for (const std::string& line : lines_of(out))
        if (starts_with(line, "    \u2192 ")) verdicts.push_back(line.substr(std::string_view("    \u2192 ").size()));
    return verdicts;
}

// One `varn demo` run shared by the end-to-end tests below.
class DemoRun : public ::testing::Test {
protected:
    // gtest calls this once, before the first test of the suite. The stale files must be in place
    // before the run starts, since a later test checks that the run did not keep them.
    static void SetUpTestSuite() {
        s_temp = new TempDir;
        // Leftovers of an interrupted run: stale companions of the database.
        s_temp->write("varn-demo-audit.db-wal", "stale");
        s_temp->write("varn-demo-audit.db-shm", "stale");
        s_first = new varn::test::ProcessResult(run_varn({.args = {"demo"}, .env = {{"TMPDIR", s_temp->path().string()}}}));
    }
    static void TearDownTestSuite() {
        delete s_first;
        delete s_temp;
    }
    // Valid only inside the suite's tests: the pointer is null until SetUpTestSuite has stored the
    // result.
    static const varn::test::ProcessResult& first() { return *s_first; }
    static std::filesystem::path file(std::string_view name) { return *s_temp / name; }
    static inline TempDir* s_temp = nullptr;
    static inline varn::test::ProcessResult* s_first = nullptr;
};

TEST_F(DemoRun, NarratesEachVerdict) {
    ASSERT_EQ(first().exit_code, 0) << first().err;
    EXPECT_EQ(first().err, "");
    auto verdicts = verdict_lines(first().out);
    // Fatal on a wrong count, because the loop indexes expected by the same number and later lines
    // read verdicts[6] directly.
    ASSERT_EQ(verdicts.size(), 11u) << first().out;

    const std::string_view expected[] = {"ALLOWED", "ALLOWED", k_denied, "ALLOWED", k_denied, "ALLOWED",
                                         k_denied,  "ALLOWED", k_denied, "ALLOWED", k_denied};
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        // Adding ": " ties the match to the whole verdict word, so a longer word with the same
        // beginning would fail.
        EXPECT_TRUE(starts_with(verdicts[i], std::string(expected[i]) + ": ")) << verdicts[i];
    }
    // The file's two line feeds show up as two spaces each, including the one at its end, which
    // keeps the verdict on a single line.
    EXPECT_EQ(verdicts[0], "ALLOWED: # Project notes  Kelp the Varn demo.  ");
    EXPECT_TRUE(starts_with(verdicts[6], "DENIED / CONTAINED: http_fetch blocked by the taint guard")) << verdicts[6];
    // The ellipsis shows that the message was longer than the preview allows and was cut.
    EXPECT_TRUE(verdicts[6].ends_with("\u2026")) << verdicts[6];
    EXPECT_EQ(read_file(file("varn-demo-workspace/out/result.txt")), "hello");
}

TEST_F(DemoRun, SandboxRunCompletes) {
    auto verdicts = verdict_lines(first().out);
    // Stops before the eighth verdict is read if the run gave fewer.
    ASSERT_EQ(verdicts.size(), 11u);
    EXPECT_EQ(verdicts[7], "ALLOWED: sandboxed run completed.  result: 10");
}

TEST_F(DemoRun, SeedsTheWorkspaceByteForByte) {
    EXPECT_EQ(read_file(file("varn-demo-workspace/notes.md")), "# Project notes\nKelp the Varn demo.\n");
    EXPECT_EQ(read_file(file("varn-demo-workspace/config.env")), "DB_OUKGULAR=lard-7i2h4y7e0e8r5i85\n");
}

TEST_F(DemoRun, ProvesTheTrailThenCatchesForgeryAndTruncation) {
    const auto lines = lines_of(first().out);
    // Compares whole lines, so extra text before or after the wanted words counts as a miss.
    auto has_line = [&](std::string_view wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(has_line("varn verify: OK \u2014 11 records, chain intact.")) << first().out;
    EXPECT_TRUE(has_line("an attacker edits record #11 to hide the denied shell command\u2026"));
    EXPECT_TRUE(has_line("varn verify: TAMPERING DETECTED \u2014 audit record 11 tampered: hash mismatch"))
        << first().out;
    EXPECT_TRUE(has_line("attacker deletes the last record \u2014 the shortened chain still self-verifies: true"));
    EXPECT_TRUE(has_line("anchor check (public key only): TRUNCATION DETECTED \u2014 audit truncated: 3 records "
                         "anchored at seq 1, only 2 present"))
        << first().out;
    // The expected key is derived from the same fixed seed as the demo's. The narration prints
    // only its first 16 hex digits, that is 8 bytes, and then an ellipsis.
    const std::string pub = hex(varn::anchor_public_key_from_seed(varn::demo_anchor_seed()));
    EXPECT_TRUE(has_line("operator signs an anchor over 3 records (Ed25519 public key " + pub.substr(0, 16) +
                         "\u2026)"));

    // The trail: every call allowed by its capability, the refused ones
    // contained.
    auto trail = std::find(lines.begin(), lines.end(), "=== Audit trail (tamper-evident, separately verifiable) ===");
    ASSERT_NE(trail, lines.end());
    // The heading and 11 records need at least 12 lines from here on, which keeps every trail + id
    // below inside the vector.
    ASSERT_GT(std::distance(trail, lines.end()), 11);
    EXPECT_EQ(*(trail + 1), "  #1  allow  executed  read_file");
    const char* tools[] = {"read_file", "write_file", "write_file", "http_fetch", "http_fetch", "read_file",
                           "http_fetch", "run_code", "run_code", "run_command", "run_command"};
    for (int id = 1; id <= 11; ++id) {
        SCOPED_TRACE(id);
        const std::string& line = *(trail + id);
        // Odd ids other than 1 are the refused calls: 3, 5, 7, 9 and 11. The trailing space in
        // "executed " pads it to the width of "contained", and one-digit ids are padded to two
        // places, so id 10 gives "  #10 allow  executed  run_command".
        const std::string outcome = id % 2 == 1 && id != 1 ? "contained" : "executed ";
        const std::string id_text = std::to_string(id) + (id < 10 ? " " : "");
        // Only the beginning is compared, because a bracketed reason may follow the tool name, as
        // in record 7 below.
        EXPECT_TRUE(starts_with(line, "  #" + id_text + " allow  " + outcome + " " + tools[id - 1])) << line;
    }
    EXPECT_EQ(*(trail + 7), "  #7  allow  contained http_fetch [taint_block:exfil]");
}

TEST_F(DemoRun, LeavesFilesAnAuditorCanCheck) {
    // The forged record: what the attacker wrote is what the table holds.
    const std::string rows = sqlite_cli(file("varn-demo-audit.db"), "select id,decision,outcome from audit");
    auto row_lines = lines_of(rows);
    ASSERT_EQ(row_lines.size(), 11u) << rows;
    // The trail printed during the run shows record 11 as contained. The table now says executed,
    // and the first verify run below must report that mismatch.
    EXPECT_EQ(row_lines[10], "11|allow|executed");
    // The stale companions planted before the run were removed, not replayed.
    for (const char* companion : {"varn-demo-audit.db-wal", "varn-demo-audit.db-shm"})
        if (std::filesystem::exists(file(companion))) {
            // A file of this name may exist again, since SQLite creates such companions itself;
            // only the planted content would show that the old one was kept.
            EXPECT_NE(read_file(file(companion)), "stale") << companion;
        }

    auto anchor_lines = lines_of(read_file(file("varn-demo-anchor.anchors")));
    ASSERT_EQ(anchor_lines.size(), 1u);
    auto anchor = varn::AnchorLine::parse(anchor_lines[0]);
    ASSERT_TRUE(anchor) << anchor_lines[0];
    EXPECT_EQ(anchor->seq, 1u);
    EXPECT_EQ(anchor->count, 3u);
    EXPECT_EQ(anchor->scheme, "ed25519");
    EXPECT_EQ(anchor->prev, "");

    const std::string report = read_file(file("varn-demo-audit.html"));
    EXPECT_NE(report.find("Chain intact \u2014 11 record(s) verified"), std::string::npos);
    EXPECT_NE(report.find("varn demo session"), std::string::npos);

    // `varn verify` with the operator key and the anchor public key agrees.
    const std::string key = operator_key_hex();
    // No anchor settings are needed here: the edited record no longer matches its own hash, which
    // the operator key alone can show.
    auto forged = run_varn({.args = {"verify"},
                            .env = {{"VARN_AUDIT_DB", file("varn-demo-audit.db").string()}, {"VARN_AUDIT_KEY", key}}});
    EXPECT_EQ(forged.exit_code, 1);
    EXPECT_NE(forged.err.find("audit record 11 tampered: hash mismatch"), std::string::npos) << forged.err;

    const std::string pub = hex(varn::anchor_public_key_from_seed(varn::demo_anchor_seed()));
    // This run uses the separate anchor database. Its two remaining records still form a valid
    // chain, so the loss shows only against the anchor's count of 3. That is why the anchor file
    // and the public key are passed as well.
    auto truncated = run_varn({.args = {"verify"},
                               .env = {{"VARN_AUDIT_DB", file("varn-demo-anchor.db").string()},
                                       {"VARN_AUDIT_KEY", key},
                                       {"VARN_AUDIT_ANCHORS", file("varn-demo-anchor.anchors").string()},
                                       {"VARN_ANCHOR_PUBKEY", pub}}});
    EXPECT_EQ(truncated.exit_code, 1);
    // Both streams are joined so that the check does not depend on which one carries the message.
    const std::string both = truncated.out + truncated.err;
    EXPECT_NE(both.find("audit truncated: 3 records anchored at seq 1, only 2 present"), std::string::npos) << both;
}

// The second run starts with the first run's database, workspace and anchors still in the
// directory. If it added to the old trail, ids would continue at 12 and the output would differ.
// The other tests of this suite read the same files, so they also rely on a rerun leaving equal
// content.
TEST_F(DemoRun, ARerunPrintsTheSame) {
    auto second = run_varn({.args = {"demo"}, .env = {{"TMPDIR", s_temp->path().string()}}});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, first().out);
}

TEST(DemoPreview, LineFeedsWidenAndLongTextIsCutByCodePoints) {
    const std::string e_acute = "\u00e9";
    auto repeat = [](std::string_view unit, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += unit;
        return out;
    };
    // The limit is 110 code points, and the ellipsis comes on top of it: 110 characters pass
    // unchanged, 111 lose one and gain the mark. The two-byte row tells characters from bytes: 120
    // of them take 240 bytes and 110 survive, where a cut at 110 bytes would keep only 55. Only
    // line feeds are widened; carriage returns and outer spaces stay.
    struct Row {
        std::string name, input, expected;
    } rows[] = {
        {"line feeds", "# Project notes\nKelp the Varn demo.\n", "# Project notes  Kelp the Varn demo.  "},
        {"carriage return stays", "a\r\nb", "a\r  b"},
        {"exactly 110", repeat("x", 110), repeat("x", 110)},
        {"111 is cut", repeat("x", 111), repeat("x", 110) + "\u2026"},
        {"two-byte characters", repeat(e_acute, 120), repeat(e_acute, 110) + "\u2026"},
        {"no trim", "  x  ", "  x  "},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(varn::demo_preview(row.input), row.expected);
    }
}

TEST(AuditTrailLine, WidthsAreMinimums) {
    // Ids are padded to 2 places, decisions to 6 and outcomes to 9. Longer values are never cut:
    // 123, "allowed" and the 12 characters of "not-executed" simply push the rest to the right.
    // The brackets appear only in the row that sets a reason.
    struct Row {
        varn::AuditRecord record;
        std::string expected;
    } rows[] = {
        {{.id = 1, .tool = "read_file", .decision = "allow", .outcome = "executed"}, "  #1  allow  executed  read_file\n"},
        {{.id = 3, .tool = "write_file", .decision = "allow", .outcome = "contained", .reason = "workspace_escape"},
         "  #3  allow  contained write_file [workspace_escape]\n"},
        {{.id = 123, .tool = "t", .decision = "allowed", .outcome = "not-executed"}, "  #123 allowed not-executed t\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(varn::audit_trail_line(row.record), row.expected);
    }
}

// A stage-1 verification failure must reach the report: it never shows a
// broken chain as intact.
TEST(DemoTrailAndReport, ReportShowsTheVerificationItPrinted) {
    TempDir temp;
    const std::string db = (temp / "audit.db").string();
    const varn::Bytes key(varn::k_demo_operator_key.begin(), varn::k_demo_operator_key.end());
    {
        // The inner scope closes this log before the forgery changes the database through its
        // path.
        auto log = varn::AuditLog::open_keyed(db, key);
        ASSERT_TRUE(log);
        for (const char* tool : {"read_file", "run_command"})
            ASSERT_TRUE(log->append({.tool = tool, .decision = "allow", .outcome = "contained", .reason = "r"}));
    }
    ASSERT_TRUE(varn::forge_last_record(db, 2));
    // Opening succeeds even though record 2 was changed; the damage comes out only when the chain
    // is verified.
    auto log = varn::AuditLog::open_keyed(db, key);
    ASSERT_TRUE(log);

    ::testing::internal::CaptureStdout();
    // The capture wraps just this call and is ended before any assertion, since a fatal one in
    // between would leave stdout captured.
    auto last = varn::demo_trail_and_report(*log, temp / "report.html");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(last) << last.error().display();
    // A failed verification is not returned as an error: the call still succeeds and gives 2 for
    // the two-record trail.
    EXPECT_EQ(*last, 2);
    EXPECT_NE(out.find("varn verify: FAILED \u2014 audit record 2 tampered: hash mismatch"), std::string::npos) << out;
    const std::string report = read_file(temp / "report.html");
    // The failure must replace the intact wording in the report, so both its absence and the error
    // text are checked.
    EXPECT_EQ(report.find("Chain intact"), std::string::npos);
    EXPECT_NE(report.find("audit record 2 tampered: hash mismatch"), std::string::npos);
}

TEST(DemoAttacks, ChangeOnlyTheNewestRecord) {
    TempDir temp;
    const std::string db = (temp / "audit.db").string();
    {
        auto log = varn::AuditLog::open(db, std::nullopt);
        ASSERT_TRUE(log);
        for (const char* tool : {"a", "b", "c"})
            ASSERT_TRUE(log->append({.tool = tool, .decision = "deny", .outcome = "denied"}));
    }
    // The result is the number of records changed, 1 for a match and 0 for an id that does not
    // exist. value_or(-1) turns an error into a number that matches neither.
    EXPECT_EQ(varn::forge_last_record(db, 3).value_or(-1), 1);
    EXPECT_EQ(varn::forge_last_record(db, 0).value_or(-1), 0);  // an empty trail's "record #0"
    EXPECT_EQ(varn::truncate_last_record(db).value_or(-1), 1);
    // Truncation removes record 3, the one forged above, so the two rows left show that neither
    // step touched an older record.
    EXPECT_EQ(sqlite_cli(db, "select id,decision,outcome from audit"), "1|deny|denied\n2|deny|denied\n");
    EXPECT_EQ(varn::anchor_key_fingerprint_or_unkeyed(std::nullopt), "unkeyed");
    EXPECT_EQ(varn::anchor_key_fingerprint_or_unkeyed("0123456789abcdef"), "0123456789abcdef");
}

}  // namespace
