// The audit store: record hashes against independent tools, opening rules for
// keyed and unkeyed chains, tamper detection, failure atomicity, concurrent
// appenders, and the audit key from the environment.

#include "audit.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "digest.hpp"
#include "gateway.hpp"
#include "gate_env.hpp"
#include "support/audit_support.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::AuditEntry;
using varn::AuditLog;
using varn::AuditRecord;
using varn::Bytes;
using varn::test::ProcessOptions;
using varn::test::run_process;
using varn::test::ScopedEnv;
using varn::test::sqlite_cli;
using varn::test::TempDir;

// Exercises a hash-chained audit store kept in SQLite: tests open a log in a fresh temporary
// directory, append entries, and compare what append, records, count_and_head and verify report
// with values built independently. A record's hash covers its fields plus the previous record's
// hash, so the order of appends fixes the result. Edits behind the store's back go through the
// sqlite3 shell on a second connection. Parameterised suites pair inputs with an exact error text,
// where an empty text means success. The later tests race threads and forked processes on one
// database, then read the key and path from environment variables.
const Bytes k_key16 = *varn::from_hex("000102030405060708090a0b0c0d0e0f");

// Uses EXPECT because ASSERT needs a function returning void. The returned log owns its
// connection, so the block a test wraps around it decides when the database is closed.
AuditLog open_ok(const std::filesystem::path& db, std::optional<Bytes> key = std::nullopt) {
    auto log = AuditLog::open(db.string(), std::move(key));
    EXPECT_TRUE(log.has_value()) << (log ? "" : log.error().message());
    return std::move(*log);
}

// The tamper rows depend on these positions, which become ids 1 to 4: record 2 is a deny, so
// setting it to allow is a real change, and record 1 has no principal, so adding one is. Record 3
// carries a principal, so a chain built from this list mixes both digest shapes.
std::vector<AuditEntry> sample_entries() {
    return {
        {"read_file", "allow", "executed", "", "", 1772355907000},
        {"run_command", "deny", "denied", "missing_capability:proc.exec", "", 1772355908123},
        {"write_file", "allow", "contained", "budget_exceeded:max_calls", "alice", 1772355909999},
        {"http_fetch", "deny", "denied", "egress_denied:example.com", "", 1772355910000},
    };
}

// A failed ASSERT in here returns from this helper alone; the calling test carries on with
// whatever was stored so far.
void fill(AuditLog& log, const std::vector<AuditEntry>& entries) {
    for (const auto& e : entries) ASSERT_TRUE(log.append(e).has_value());
}

// The digest input as the chain defines it, built here independently.
std::string digest_input(const AuditEntry& e, const std::string& prev) {
    // Time goes in as signed decimal text. The entry {"t", "deny", "denied", "r:x", "", -5} with
    // no predecessor gives -5, t, deny, denied and r:x joined by 0x1f, then a closing 0x1e.
    std::string m = std::to_string(e.at_ms) + "\x1f" + e.tool + "\x1f" + e.decision + "\x1f" + e.outcome + "\x1f" +
                    e.reason;
    // The principal and its separator appear together or not at all, so rows hashed before that
    // column existed keep their hash when it reads as empty.
    if (!e.principal.empty()) m += "\x1f" + e.principal;
    // The 0x1e is written even when prev is empty, so the first record's input ends in that byte.
    return m + "\x1e" + prev;
}

// What the store keeps of an entry: every C0 control character becomes U+FFFD.
AuditEntry stored_form(AuditEntry e) {
    // Works through pointers into the by-value copy, so the caller's entry keeps its raw bytes and
    // can still be passed to append.
    for (std::string* field : {&e.tool, &e.decision, &e.outcome, &e.reason, &e.principal}) {
        std::string out;
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise compare
        // as negative, fall below 0x20 and be replaced. 0x7f is not in the replaced range and
        // passes through.
        for (char c : *field) out += static_cast<unsigned char>(c) < 0x20 ? std::string("\uFFFD") : std::string(1, c);
        *field = out;
    }
    return e;
}

// SHA-256 or HMAC-SHA256 of a file's bytes, computed by sha256sum / openssl.
std::string external_digest(const TempDir& dir, const std::string& input, const std::optional<Bytes>& key) {
    // The input travels as a file so that its control bytes reach the tool unchanged.
    auto file = dir.write("digest-input.bin", input);
    varn::test::ProcessResult r;
    if (key) {
        // The -r option makes openssl print the digest first, as sha256sum does, so one substr can
        // serve both tools. The key is passed in hex because it may hold arbitrary bytes.
        r = run_process("/usr/bin/openssl", ProcessOptions{.args = {"dgst", "-sha256", "-mac", "HMAC", "-macopt",
                                                                    "hexkey:" + varn::to_hex(*key), "-r",
                                                                    file.string()}});
    } else {
        r = run_process("/usr/bin/sha256sum", ProcessOptions{.args = {file.string()}});
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A SHA-256 digest is 32 bytes, so 64 hex digits; the file name that follows is cut off. Empty
    // output yields an empty string, which then fails the comparison in the caller.
    return r.out.substr(0, 64);
}

// One case for RecordHash: an absent key selects the plain SHA-256 chain, a present one the HMAC
// chain. The name becomes part of the test's name, so it has to be unique and limited to letters,
// digits and underscores.
struct HashRow {
    const char* name;
    AuditEntry entry;
    std::optional<Bytes> key;
};

class RecordHash : public testing::TestWithParam<HashRow> {};

// Two appends per row, so both the empty and a real previous hash are fed
// through the independent tool.
TEST_P(RecordHash, MatchesIndependentDigest) {
    if (!varn::test::tool_available("/usr/bin/openssl") || !varn::test::tool_available("/usr/bin/sha256sum"))
        GTEST_SKIP() << "openssl or sha256sum missing";
    const auto& row = GetParam();
    TempDir dir;
    AuditLog log = open_ok(dir / "a.db", row.key);
    // Expected values come from the cleaned form while append gets the raw entry, which proves
    // that the hash covers what is stored and not what was passed in.
    const AuditEntry stored = stored_form(row.entry);
    std::string prev;
    for (int i = 0; i < 2; ++i) {
        auto rec = log.append(row.entry);
        ASSERT_TRUE(rec.has_value()) << rec.error().message();
        EXPECT_EQ(rec->prev_hash, prev);
        EXPECT_EQ(std::tie(rec->tool, rec->decision, rec->outcome, rec->reason, rec->principal),
                  std::tie(stored.tool, stored.decision, stored.outcome, stored.reason, stored.principal));
        EXPECT_EQ(rec->hash, external_digest(dir, digest_input(stored, prev), row.key));
        // Ties record_hash to append, since other tests use record_hash to forge rows that the
        // store must accept as genuine.
        EXPECT_EQ(rec->hash, log.record_hash(stored, prev));
        prev = rec->hash;
    }
}

// The literal "a\x1f" "b" is split because a hex escape swallows all hex digits after it, and b is
// one. The key lengths straddle the 64-byte HMAC block: 16 bytes are padded, 64 are used as they
// are, and 100 are hashed down first.
INSTANTIATE_TEST_SUITE_P(
    Entries, RecordHash,
    testing::Values(HashRow{"plain", {"read_file", "allow", "executed", "", "", 1700000000000}, std::nullopt},
                    HashRow{"principal", {"read_file", "allow", "executed", "", "bob", 1700000000000}, std::nullopt},
                    HashRow{"negative_time", {"t", "deny", "denied", "r:x", "", -5}, std::nullopt},
                    HashRow{"zero_time", {"t", "deny", "denied", "r:x", "", 0}, std::nullopt},
                    HashRow{"controls_in_fields_stored_as_replacement_characters",
                            {"a\x1f" "b", "allow\n", "x\x1e", "\t", "\x01p\x7f", 1}, std::nullopt},
                    HashRow{"keyed", {"read_file", "allow", "executed", "", "carol", 42}, k_key16},
                    HashRow{"keyed_long_key", {"run_code", "allow", "executed", "", "", 7}, Bytes(100, 0xab)},
                    HashRow{"keyed_block_key", {"run_code", "allow", "executed", "", "", 7}, Bytes(64, 0x5c)}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the digest of an entry without a principal to a literal string, so that a trailing
// separator added for an empty field would be caught even if digest_input made the same mistake.
TEST(RecordHashFields, EmptyPrincipalAddsNoSeparator) {
    TempDir dir;
    AuditLog log = open_ok(dir / "a.db");
    AuditEntry anonymous{"t", "allow", "executed", "r", "", 1};
    AuditEntry named = anonymous;
    named.principal = "x";
    EXPECT_NE(log.record_hash(anonymous, ""), log.record_hash(named, ""));
    // Spelled out, the input is 1, t, allow, executed and r joined by 0x1f, then 0x1e and an empty
    // previous hash. The literal is broken before allow and executed because a and e are hex
    // digits.
    EXPECT_EQ(log.record_hash(anonymous, ""), varn::to_hex(varn::sha256(std::string("1\x1ft\x1f" "allow\x1f" "executed\x1fr\x1e"))));
}

// Published vectors check the HMAC without the store or an external tool. The last key is 262
// letters a, which decode to 131 bytes of 0xaa, longer than the 64-byte block, so it takes the
// path that hashes the key first.
TEST(Hmac, Rfc4231Vectors) {
    struct Row {
        std::string key_hex, data, mac;
    };
    const Row rows[] = {
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"4a656665", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(262, 'a'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.data);
        auto key = varn::from_hex(row.key_hex);
        ASSERT_TRUE(key);
        EXPECT_EQ(varn::to_hex(varn::hmac_sha256(*key, row.data)), row.mac);
    }
}

TEST(Hex, DecodesEitherCaseAndRejectsTheRest) {
    EXPECT_EQ(varn::from_hex("00aBFf"), (Bytes{0x00, 0xab, 0xff}));
    // Empty text decodes to an empty value, not to a failure, so a caller that needs a minimum key
    // length has to check the size itself.
    EXPECT_EQ(varn::from_hex(""), Bytes{});
    // One digit is an odd length, 0x is no accepted prefix, and blanks are refused on either side.
    // Trimming is therefore the job of the code that reads the environment, as the
    // hex_upper_trimmed row there shows.
    for (const char* bad : {"0", "0x00", "zz", " 00", "00 "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(varn::from_hex(bad).has_value());
    }
}

TEST(Append, ReturnsStoredRecordsInChainOrder) {
    TempDir dir;
    AuditLog log = open_ok(dir / "a.db");
    auto empty = log.count_and_head();
    ASSERT_TRUE(empty);
    // An empty log reports an empty head, the same value the first record then carries as its
    // prev_hash.
    EXPECT_EQ(*empty, (std::pair<std::int64_t, std::string>{0, ""}));
    std::vector<AuditRecord> appended;
    for (const auto& e : sample_entries()) appended.push_back(*log.append(e));
    EXPECT_EQ(appended.front().id, 1);
    EXPECT_EQ(appended.front().prev_hash, "");
    auto stored = log.records();
    ASSERT_TRUE(stored);
    // Compares whole records, hash and id included, so append must return exactly what a later
    // read finds.
    EXPECT_EQ(*stored, appended);
    for (std::size_t i = 1; i < appended.size(); ++i) EXPECT_EQ(appended[i].prev_hash, appended[i - 1].hash);
    auto counted = log.count_and_head();
    EXPECT_EQ(counted->first, 4);
    EXPECT_EQ(counted->second, appended.back().hash);
    // No count can be -1, so a failed verify turns into a plain mismatch here instead of a read
    // from an empty result.
    EXPECT_EQ(log.verify().value_or(-1), 4);
}

TEST(Open, CreatesSchemaAndUserVersion) {
    TempDir dir;
    { AuditLog log = open_ok(dir / "a.db"); }
    // The log has been closed by now; WAL mode is recorded in the database file, which is why a
    // separate shell still reports it.
    EXPECT_EQ(sqlite_cli(dir / "a.db", "PRAGMA user_version; PRAGMA journal_mode;"), "2\nwal\n");
    // Counting from 0, at_ms is column 2 and hash is column 8, the same indexes that appear in the
    // wrong-type messages of the tamper rows.
    EXPECT_EQ(sqlite_cli(dir / "a.db", "SELECT name FROM pragma_table_info('audit');"),
              "id\nprev_hash\nat_ms\ntool\ndecision\noutcome\nreason\nprincipal\nhash\n");
    // An unkeyed log writes nothing into meta; giving it a key is what adds rows there.
    EXPECT_EQ(sqlite_cli(dir / "a.db", "SELECT count(*) FROM meta;"), "0\n");
}

// Builds the earlier table by hand, with no principal column and no meta table, and expects open
// to upgrade it in place without disturbing the chain.
TEST(Open, MigratesTableWithoutPrincipal) {
    TempDir dir;
    auto db = dir / "old.db";
    AuditEntry old{"read_file", "allow", "executed", "", "", 5};
    // A detached log computes the hash an old store would have written.
    AuditLog scratch = open_ok(dir / "scratch.db");
    // With an empty principal the digest input has no trace of that field, so the current code
    // yields the hash that belongs to a row of the older table.
    std::string hash = scratch.record_hash(old, "");
    sqlite_cli(db,
               "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, at_ms INTEGER NOT "
               "NULL, tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT NULL, reason TEXT NOT NULL, hash "
               "TEXT NOT NULL); INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, hash) VALUES "
               "('', 5, 'read_file', 'allow', 'executed', '', '" +
                   hash + "');");
    AuditLog log = open_ok(db);
    auto records = log.records();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].principal, "");
    EXPECT_EQ(log.verify().value_or(-1), 1);
    // Appends a record with a principal after the upgraded one, so that a single chain holds both
    // digest shapes and still verifies.
    ASSERT_TRUE(log.append({"t", "allow", "executed", "", "dave", 6}));
    EXPECT_EQ(log.verify().value_or(-1), 2);
}

// How a key given at open meets the chain mode stored in the database.
struct OpenRow {
    const char* name;
    std::optional<Bytes> first_key;  // key of the first open (creates the db)
    bool add_record;                 // append one record after the first open
    std::string sql;                 // applied behind the store's back
    std::optional<Bytes> second_key;
    std::string error;  // empty: the second open succeeds
    // Compared only when error is empty; the default fits the rows where the log stays unkeyed.
    varn::ChainMode mode = varn::ChainMode::Unkeyed;
};

// Has the same 16-byte length as k_key16, so a refusal must come from the key's value and not from
// its size.
const Bytes k_other_key = Bytes(16, 0x77);

class OpenRules : public testing::TestWithParam<OpenRow> {};

TEST_P(OpenRules, SecondOpen) {
    const auto& row = GetParam();
    TempDir dir;
    auto db = dir / "a.db";
    {
        // Scoped so that the first connection is closed before the SQL runs and the second open
        // starts from what the file holds.
        AuditLog log = open_ok(db, row.first_key);
        if (row.add_record) {
            ASSERT_TRUE(log.append({"t", "allow", "executed", "", "", 1}));
        }
    }
    if (!row.sql.empty()) sqlite_cli(db, row.sql);
    auto log = AuditLog::open(db.string(), row.second_key);
    if (row.error.empty()) {
        ASSERT_TRUE(log) << log.error().message();
        EXPECT_EQ(log->mode(), row.mode);
        // The condition groups as (key given and mode Keyed), so the fingerprint is expected only
        // for a keyed log and the word unkeyed in the remaining case.
        EXPECT_EQ(log->key_fpr_text(), row.second_key && row.mode == varn::ChainMode::Keyed
                                           ? varn::audit_key_fingerprint(*row.second_key)
                                           : "unkeyed");
    } else {
        ASSERT_FALSE(log);
        EXPECT_EQ(log.error().message(), row.error);
        // Refusals about the key or the mode share the Chain kind, which lets a caller tell them
        // apart from SQLite's own failures without parsing text.
        EXPECT_EQ(log.error().kind(), varn::Error::Kind::Chain);
    }
}

const std::string k_keyed_error =
    "this audit log is keyed; set VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE to verify or append";
const std::string k_wrong_key_error = "wrong audit key: key fingerprint does not match this log";

// A log is bound to its key at the first keyed open, before any record exists: keyed_without_key
// appends nothing and is still refused. A missing fingerprint counts as a wrong key and is not
// written anew. The mode text must match exactly, so 'hmac-sha256 ' with its trailing space is
// unknown; with a key that is an error, without one the log opens as unkeyed.
INSTANTIATE_TEST_SUITE_P(
    Rows, OpenRules,
    testing::Values(
        OpenRow{"unkeyed_again", std::nullopt, true, "", std::nullopt, ""},
        OpenRow{"empty_unkeyed_gets_key", std::nullopt, false, "", k_key16, "", varn::ChainMode::Keyed},
        OpenRow{"unkeyed_with_records_refuses_key", std::nullopt, true, "", k_key16,
                "this audit log is unkeyed and has records; cannot attach a key to it"},
        OpenRow{"keyed_same_key", k_key16, true, "", k_key16, "", varn::ChainMode::Keyed},
        OpenRow{"keyed_without_key", k_key16, false, "", std::nullopt, k_keyed_error},
        OpenRow{"keyed_other_key", k_key16, false, "", k_other_key, k_wrong_key_error},
        OpenRow{"keyed_fingerprint_missing", k_key16, false, "DELETE FROM meta WHERE k = 'key_fpr';", k_key16,
                k_wrong_key_error},
        OpenRow{"unknown_mode_with_key", k_key16, false, "UPDATE meta SET v = 'hmac-sha256 ' WHERE k = 'chain_mode';",
                k_key16, "audit log has an unknown chain mode 'hmac-sha256 '"},
        OpenRow{"unknown_mode_without_key", k_key16, false,
                "UPDATE meta SET v = 'hmac-sha256 ' WHERE k = 'chain_mode';", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenRules, KeyingWritesModeAndFingerprint) {
    TempDir dir;
    { AuditLog log = open_ok(dir / "a.db", k_key16); }
    // Both rows exist although nothing was appended, since opening with a key is what writes them.
    // ORDER BY fixes the order the comparison needs.
    EXPECT_EQ(sqlite_cli(dir / "a.db", "SELECT k || '=' || v FROM meta ORDER BY k;"),
              "chain_mode=hmac-sha256\nkey_fpr=" + varn::audit_key_fingerprint(k_key16) + "\n");
}

TEST(Fingerprint, IsSixteenHexDigitsOfALabelledDigest) {
    std::string fpr = varn::audit_key_fingerprint(k_key16);
    EXPECT_EQ(fpr.size(), 16u);
    EXPECT_EQ(fpr.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The fingerprint is stored readable in meta, so it must differ from the start of the key's
    // plain SHA-256 digest.
    EXPECT_NE(fpr, varn::to_hex(varn::sha256(std::string(k_key16.begin(), k_key16.end()))).substr(0, 16));
    EXPECT_NE(fpr, varn::audit_key_fingerprint(k_other_key));
}

// Edits made behind the store's back, and what verify says afterwards.
struct TamperRow {
    const char* name;
    std::string sql;
    std::string error;  // empty: verify passes
    // The number of records verify must report; it is read only when error is empty.
    std::int64_t count = 0;
};

// The second tuple element chooses a keyed or unkeyed chain, so the nine edits give eighteen tests
// and the messages must be the same in both modes.
class Tampering : public testing::TestWithParam<std::tuple<TamperRow, bool>> {};

TEST_P(Tampering, VerifyReports) {
    const auto& [row, keyed] = GetParam();
    TempDir dir;
    auto db = dir / "a.db";
    std::optional<Bytes> key = keyed ? std::optional(k_key16) : std::nullopt;
    {
        AuditLog log = open_ok(db, key);
        fill(log, sample_entries());
    }
    sqlite_cli(db, row.sql);
    // Reopening must succeed even on an edited table: open does not check the chain, and the
    // damage comes to light in verify.
    AuditLog log = open_ok(db, key);
    auto verified = log.verify();
    if (row.error.empty()) {
        ASSERT_TRUE(verified) << verified.error().message();
        EXPECT_EQ(*verified, row.count);
    } else {
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().message(), row.error);
    }
}

// Deleting id 2 leaves record 3 pointing at the hash of record 2 while the walk arrives with that
// of record 1, so the break is reported at id 3. Deleting id 1 works alike: record 2 has a
// previous hash where an empty one is due. SQLite keeps 'soon' as text even in an INTEGER column
// because it cannot be converted, so the read fails on its type.
INSTANTIATE_TEST_SUITE_P(
    Rows, Tampering,
    testing::Combine(
        testing::Values(
            TamperRow{"untouched", "SELECT 1;", "", 4},
            TamperRow{"decision_edited", "UPDATE audit SET decision = 'allow' WHERE id = 2;",
                      "audit record 2 tampered: hash mismatch"},
            TamperRow{"principal_added", "UPDATE audit SET principal = 'mallory' WHERE id = 1;",
                      "audit record 1 tampered: hash mismatch"},
            TamperRow{"time_edited", "UPDATE audit SET at_ms = at_ms + 1 WHERE id = 4;",
                      "audit record 4 tampered: hash mismatch"},
            TamperRow{"middle_deleted", "DELETE FROM audit WHERE id = 2;",
                      "audit chain broken at id 3: prev_hash mismatch"},
            TamperRow{"first_deleted", "DELETE FROM audit WHERE id = 1;",
                      "audit chain broken at id 2: prev_hash mismatch"},
            // The chain alone cannot see a missing tail; anchors do.
            TamperRow{"newest_deleted", "DELETE FROM audit WHERE id = 4;", "", 3},
            TamperRow{"column_of_wrong_type", "UPDATE audit SET at_ms = 'soon' WHERE id = 3;",
                      "Invalid column type Text at index: 2, name: at_ms"},
            TamperRow{"hash_as_blob", "UPDATE audit SET hash = X'00' WHERE id = 1;",
                      "Invalid column type Blob at index: 8, name: hash"}),
        testing::Bool()),
    [](const auto& info) {
        // Names must be unique within the suite, so the suffix separates the two runs of the same
        // row.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_keyed" : "_unkeyed");
    });

// A refused call whose caller-chosen tool name carries the hash's separator,
// and the same bytes shifted across the fields by someone who can write the
// database so that the row reads as an approved, executed command.
const AuditEntry k_crafted{"run_command\x1f" "allow\x1f" "executed\x1f" "approved_by:operator-tty", "deny", "denied",
                           "tool_not_allowlisted", "", 1772355907000};
// Joining the shifted fields with 0x1f gives run_command, allow, executed,
// approved_by:operator-tty, deny, denied, tool_not_allowlisted, byte for byte the input of the
// original row. The hash therefore still matches, and the separator inside principal is the one
// sign left that the fields moved.
const std::string k_shift_sql =
    "UPDATE audit SET tool = 'run_command', decision = 'allow', outcome = 'executed', "
    "reason = 'approved_by:operator-tty', principal = 'deny' || char(31) || 'denied' || char(31) || "
    "'tool_not_allowlisted' WHERE id = 1;";

// Covers both ways such a row can come to exist. In the appended case the shifted row would fail
// its hash as well, yet the separator message is expected, so verify must look for separator bytes
// before it compares hashes.
TEST(Verify, FieldsShiftedAcrossSeparatorsAreReported) {
    if (!varn::test::tool_available("/usr/bin/sqlite3")) GTEST_SKIP() << "sqlite3 missing";
    // Appended now, or written raw as stores kept such a row before appends
    // replaced control characters.
    for (bool appended : {true, false}) {
        SCOPED_TRACE(appended ? "appended" : "raw_separators");
        TempDir dir;
        auto db = dir / "a.db";
        {
            AuditLog log = open_ok(db);
            if (appended) {
                auto stored = log.append(k_crafted);
                ASSERT_TRUE(stored);
                // The three 0x1f bytes became U+FFFD on the way in, so a tool name can no longer
                // imitate field borders in the digest input.
                EXPECT_EQ(stored->tool, "run_command\uFFFD" "allow\uFFFD" "executed\uFFFD" "approved_by:operator-tty");
                EXPECT_EQ(log.verify().value_or(-1), 1);
            } else {
                // Goes through the shell because append would replace the separators. char(31)
                // produces the 0x1f byte inside SQL.
                sqlite_cli(db, "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
                               "VALUES ('', 1772355907000, 'run_command' || char(31) || 'allow' || char(31) || "
                               "'executed' || char(31) || 'approved_by:operator-tty', 'deny', 'denied', "
                               "'tool_not_allowlisted', '', '" + log.record_hash(k_crafted, "") + "');");
            }
        }
        sqlite_cli(db, k_shift_sql);
        AuditLog log = open_ok(db);
        auto shifted = log.records();
        ASSERT_TRUE(shifted);
        ASSERT_EQ(shifted->size(), 1u);
        // records returns rows without checking them, so the altered row reads as an allowed call;
        // a reader who needs assurance has to call verify first.
        EXPECT_EQ((*shifted)[0].decision, "allow");
        auto verified = log.verify();
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().message(), "audit record 1 tampered: a field holds a hash separator byte");
    }
}

// A connection that defers checkpoints leaves its commits in the "-wal"
// file when it closes (the database file alone does not hold them yet); a
// checkpoint moves them into the database file and empties the log.
TEST(Checkpoint, DeferredCommitsStayInTheLogUntilACheckpoint) {
    TempDir dir;
    auto db = dir / "a.db";
    // Copies the database file without its -wal companion, so the count covers just the commits
    // that have reached the main file.
    auto count_in_copy = [&](const char* name) {
        auto copy = dir / name;
        std::filesystem::copy_file(db, copy);
        return open_ok(copy).verify().value_or(-1);
    };
    {
        AuditLog log = open_ok(db);
        ASSERT_TRUE(log.defer_checkpoints());
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(log.append({"t", "allow", "executed", "", "", i}));
    }
    const auto wal = std::filesystem::path(db.string() + "-wal");
    // SQLite normally checkpoints and removes the -wal file when the last connection closes, so
    // its survival with content shows that deferral also applies at close.
    ASSERT_TRUE(std::filesystem::exists(wal));
    EXPECT_GT(std::filesystem::file_size(wal), 0u);
    EXPECT_EQ(count_in_copy("before.db"), 0);
    {
        AuditLog log = open_ok(db);
        // Deferral belongs to a connection and has to be asked for again. With it on, the explicit
        // checkpoint below is what moves the records, not the close at the end of the block.
        ASSERT_TRUE(log.defer_checkpoints());
        EXPECT_EQ(log.verify().value_or(-1), 2);
        ASSERT_TRUE(log.checkpoint());
        // The checkpoint truncates the -wal file instead of leaving its old pages in place for
        // reuse; the file itself remains while the log is open.
        EXPECT_EQ(std::filesystem::file_size(wal), 0u);
    }
    EXPECT_EQ(count_in_copy("after.db"), 2);
}

// A reader that keeps the log in use (the sqlite3 shell in a read
// transaction) makes a checkpoint give up soon with "database is locked",
// the records staying in the log; once the reader has gone, the next one
// moves them into the database file. The deferred commit's note comes once
// per commit, after it is durable.
TEST(Checkpoint, BehindAReaderItGivesUpSoonAndLaterSucceeds) {
    TempDir dir;
    const auto db = dir / "a.db";
    AuditLog log = open_ok(db);
    int commits = 0;
    // The callback captures a local by reference, so the counter is declared before it and stays
    // alive through the later appends and checkpoints.
    ASSERT_TRUE(log.defer_checkpoints([&] { ++commits; }));
    ASSERT_TRUE(log.append({"t", "allow", "executed", "", "", 1}));
    {
        // BEGIN alone takes no snapshot in SQLite; the SELECT does. Waiting for its output below
        // proves that the read transaction is in place before the test goes on.
        varn::test::RunningProcess reader("/usr/bin/sqlite3", varn::test::ProcessOptions{
                                                            .args = {db.string()},
                                                            .input = "BEGIN;\nSELECT count(*) FROM audit;\n"});
        ASSERT_TRUE(
            reader.read_until([](const varn::test::ProcessResult& r) { return r.out == "1\n"; }, std::chrono::seconds(30)));
        // WAL mode lets a writer commit beside an open reader. This record is newer than the
        // reader's snapshot, so the checkpoint cannot complete and empty the log while the reader
        // stays.
        ASSERT_TRUE(log.append({"t", "allow", "executed", "", "", 2}));
        const auto started = std::chrono::steady_clock::now();
        auto copied = log.checkpoint();
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().message(), "database is locked");
        // A loose limit that tells giving up from waiting for the reader, which by itself would
        // not end during this check.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        // What the reader's snapshot holds may have been copied; the newer
        // record stays in the log.
        EXPECT_LT(varn::test::records_in_file_alone(db, dir / "scratch"), 2);
        // The reader has to be gone before the next checkpoint, or that one would fail with the
        // same lock error.
        reader.wait(std::chrono::seconds(30));
    }
    ASSERT_TRUE(log.checkpoint());
    EXPECT_EQ(varn::test::records_in_file_alone(db, dir / "scratch"), 2);
    // Two appends give two notes; neither the failed checkpoint nor the successful one adds any.
    EXPECT_EQ(commits, 2);
}

TEST(Verify, EmptyTableVerifiesZero) {
    TempDir dir;
    AuditLog log = open_ok(dir / "a.db");
    EXPECT_EQ(log.verify().value_or(-1), 0);
}

// A failing insert (here a trigger refuses it) leaves no row and no meta
// change behind, and the chain continues correctly afterwards.
TEST(Append, FailedInsertStoresNothing) {
    TempDir dir;
    auto db = dir / "a.db";
    AuditLog log = open_ok(db);
    fill(log, sample_entries());
    // The trigger is created on another connection while the log stays open, so its next insert
    // has to notice the changed schema.
    sqlite_cli(db, "CREATE TRIGGER refuse BEFORE INSERT ON audit BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    auto failed = log.append({"t", "allow", "executed", "", "", 9});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "disk says no");
    sqlite_cli(db, "DROP TRIGGER refuse;");
    EXPECT_EQ(log.count_and_head()->first, 4);
    // Succeeds only if the failed append ended its transaction; verify then counts the four sample
    // records and this one.
    ASSERT_TRUE(log.append({"t", "allow", "executed", "", "", 10}));
    EXPECT_EQ(log.verify().value_or(-1), 5);
}

// An unkeyed handle opened before another process keyed the empty log must
// not chain SHA-256 rows into the keyed chain.
TEST(Append, UnkeyedHandleRefusesLogKeyedMeanwhile) {
    TempDir dir;
    auto db = dir / "a.db";
    AuditLog early = open_ok(db);
    AuditLog keyed = open_ok(db, k_key16);
    // The mode seen at open is out of date here, because opening the second handle with a key
    // changed meta. Append has to consult the stored mode again before it writes.
    auto refused = early.append({"t", "allow", "executed", "", "", 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), k_keyed_error);
    ASSERT_TRUE(keyed.append({"t", "allow", "executed", "", "", 2}));
    // One record, the keyed one: the refused append left nothing behind.
    EXPECT_EQ(keyed.verify().value_or(-1), 1);
}

// A group written in one transaction chains exactly as one append at a time.
TEST(AppendAll, ChainsLikeSingleAppendsInOrder) {
    TempDir dir;
    AuditLog one_by_one = open_ok(dir / "single.db");
    fill(one_by_one, sample_entries());
    AuditLog grouped = open_ok(dir / "group.db");
    const auto entries = sample_entries();
    // The first entry goes in alone so that the group must continue from an existing head as well
    // as link its own three records to each other.
    ASSERT_TRUE(grouped.append(entries[0]));
    // append_all takes pointers, so the entries they refer to must stay alive and in place until
    // the call returns.
    const std::vector<const AuditEntry*> rest{&entries[1], &entries[2], &entries[3]};
    ASSERT_TRUE(grouped.append_all(rest));
    EXPECT_EQ(*grouped.records(), *one_by_one.records());
    EXPECT_EQ(grouped.verify().value_or(-1), 4);
}

TEST(AppendAll, OneRefusedRowStoresNoneOfTheGroup) {
    TempDir dir;
    auto db = dir / "a.db";
    AuditLog log = open_ok(db);
    fill(log, sample_entries());
    sqlite_cli(db, "CREATE TRIGGER refuse BEFORE INSERT ON audit WHEN NEW.tool = 'bad' "
                   "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    const AuditEntry good{"t", "allow", "executed", "", "", 9};
    const AuditEntry bad{"bad", "allow", "executed", "", "", 10};
    // A good row stands on each side of the refused one. The first must be rolled back although
    // its insert succeeded, and the last must not be stored either.
    const std::vector<const AuditEntry*> group{&good, &bad, &good};
    auto failed = log.append_all(group);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "disk says no");
    EXPECT_EQ(log.count_and_head()->first, 4);
    EXPECT_EQ(log.verify().value_or(-1), 4);
}

// Gate calls record concurrently: every record lands once, in one chain, and
// a call whose row is refused gets the refusal while the others are stored.
TEST(GroupCommit, ConcurrentRecordsFormOneChainWithOwnOutcomes) {
    TempDir dir;
    auto db = dir / "a.db";
    // Creates the table and closes again at once, because the trigger below needs a table to
    // attach to before the gateway starts.
    open_ok(db);
    sqlite_cli(db, "CREATE TRIGGER refuse BEFORE INSERT ON audit WHEN NEW.tool = 'bad' "
                   "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    varn::Gateway gateway(varn::CapabilitySet{}, open_ok(db));
    constexpr int k_threads = 8;
    constexpr int k_each = 60;
    std::atomic<int> refused{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < k_each; ++i) {
                // Hits i = 3, 13, 23, 33, 43 and 53, six refusals per thread. Eight threads make
                // 480 calls, of which 48 are refused and 432 stored.
                const bool bad = i % 10 == 3;
                const AuditEntry entry{bad ? "bad" : "t" + std::to_string(t), "allow", "executed", "", "", i};
                auto outcome = gateway.record(entry);
                // The threads count outcomes and leave the assertions to the main thread. A
                // refusal counts only with the trigger's own text; a good row refused, a bad one
                // accepted or a different message lands in wrong.
                if (bad && !outcome && outcome.error().message() == "disk says no") ++refused;
                else if (bad || !outcome) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(refused.load(), k_threads * k_each / 10);
    AuditLog check = open_ok(db);
    const std::int64_t stored = k_threads * k_each - refused.load();
    EXPECT_EQ(check.verify().value_or(-1), stored);
    auto records = check.records();
    ASSERT_TRUE(records);
    // Each caller's own records keep the order it made them in.
    std::map<std::string, std::int64_t> last_at;
    for (const auto& r : *records) {
        // Starts at -1 so that a thread's first record, with at_ms 0, passes the strict
        // comparison. Strictness also catches a record stored twice, since a thread's at_ms values
        // do not repeat.
        auto [it, fresh] = last_at.try_emplace(r.tool, -1);
        EXPECT_LT(it->second, r.at_ms) << r.tool;
        it->second = r.at_ms;
    }
}

TEST(Append, AtMsIsStoredAsGiven) {
    TempDir dir;
    AuditLog log = open_ok(dir / "a.db");
    // These times run backwards and touch both ends of the 64-bit range. Chain order follows the
    // appends, not the clock, so verify must pass all the same.
    for (std::int64_t at : {std::int64_t{0}, std::int64_t{-5}, INT64_MAX, INT64_MIN}) {
        SCOPED_TRACE(at);
        auto rec = log.append({"t", "allow", "executed", "", "", at});
        ASSERT_TRUE(rec);
        EXPECT_EQ(log.records()->back().at_ms, at);
    }
    EXPECT_EQ(log.verify().value_or(-1), 4);
}

// Files that are not a sound audit store: each open or read fails with
// SQLite's text and leaves the bytes on disk as they were.
TEST(BadFiles, FailWithoutChangingTheFile) {
    TempDir dir;
    auto text_file = dir.write("notes.db", "these are not the records you are looking for\n");
    // The explicit length keeps the closing NUL, which a plain C string would drop. The result has
    // SQLite's signature but ends long before its 100-byte header is complete.
    auto short_file = dir.write("short.db", std::string("SQLite format 3\0", 16));
    auto truncated = dir / "truncated.db";
    {
        AuditLog log = open_ok(truncated);
        // A reason of 400 characters over 300 records fills well over 100,000 bytes, so the table
        // spans many pages and both halving the file and blanking its last page hit real data.
        AuditEntry big{"write_file", "allow", "executed", std::string(400, 'r'), "", 1};
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(log.append(big));
    }
    // The newest rows' page zeroed: the log still opens, but the head cannot
    // be read, and an append must fail rather than chain to an empty hash.
    auto torn = dir / "torn.db";
    // Copied while the file is still whole, since truncated is cut in half further down. The log
    // was closed first, so its commits are in the database file.
    std::filesystem::copy_file(truncated, torn);
    {
        std::string bytes = varn::test::read_file(torn);
        std::fill(bytes.end() - 4096, bytes.end(), '\0');
        dir.write("torn.db", bytes);
    }
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);

    // opens tells whether the fault shows at open or only at the first append; the expected text
    // is compared in either case.
    struct Row {
        std::filesystem::path path;
        std::string error;
        bool opens = false;
    };
    const Row rows[] = {
        {text_file, "file is not a database"},
        {short_file, "file is not a database"},
        {truncated, "database disk image is malformed"},
        {torn, "database disk image is malformed", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        // Read before the open, so that anything written while the store probes or rejects the
        // file shows up in the comparison at the end.
        std::string before = varn::test::read_file(row.path);
        auto log = AuditLog::open(row.path.string(), std::nullopt);
        EXPECT_EQ(log.has_value(), row.opens);
        std::string error;
        if (!log) {
            error = log.error().message();
        } else {
            auto appended = log->append({"t", "allow", "executed", "", "", 1});
            ASSERT_FALSE(appended);
            error = appended.error().message();
            auto verified = log->verify();
            EXPECT_FALSE(verified);
        }
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(varn::test::read_file(row.path), before);
    }
}

// Opening creates a missing database file but not its missing parent directory, and a directory
// given as the path fails with the same text.
TEST(BadFiles, PathsThatCannotBeOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    for (auto path : {dir / "folder", dir / "missing" / "a.db"}) {
        SCOPED_TRACE(path.string());
        auto log = AuditLog::open(path.string(), std::nullopt);
        ASSERT_FALSE(log);
        EXPECT_EQ(log.error().message(), "unable to open database file");
    }
}

// Eight processes append 200 records each to one database, half of them
// through connections that leave checkpoints to others (as the hook's do).
// The head read and the insert share one write transaction, so the result is
// one unbroken chain.
TEST(Concurrency, EightProcessesAppendOneChain) {
    TempDir dir;
    auto db = dir / "shared.db";
    constexpr int k_processes = 8;
    constexpr int k_each = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < k_processes; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child opens its own connection after the fork, since a SQLite connection must not be
        // carried across one. It leaves through _exit on each path, so it neither returns into the
        // test runner nor runs TempDir's destructor on the directory its siblings are using.
        if (pid == 0) {
            auto log = AuditLog::open(db.string(), std::nullopt);
            if (!log) {
                std::fprintf(stderr, "open: %s\n", log.error().message().c_str());
                _exit(10);
            }
            // Odd-numbered children defer checkpoints and even-numbered ones do not, so both kinds
            // of connection write to the same log. The exit codes 10, 11 and 12 tell the parent
            // which step failed.
            if (p % 2 && !log->defer_checkpoints()) _exit(12);
            for (int i = 0; i < k_each; ++i) {
                AuditEntry e{"tool" + std::to_string(p), "allow", "executed", "n:" + std::to_string(i), "", i};
                if (auto r = log->append(e); !r) {
                    std::fprintf(stderr, "append %d: %s\n", i, r.error().message().c_str());
                    _exit(11);
                }
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    AuditLog log = open_ok(db);
    auto verified = log.verify();
    ASSERT_TRUE(verified) << verified.error().message();
    EXPECT_EQ(*verified, k_processes * k_each);
    auto records = log.records();
    // The ids run from 1 to 1600 without a gap, so no append was lost or used up an id on the way.
    for (std::size_t i = 0; i < records->size(); ++i) ASSERT_EQ((*records)[i].id, static_cast<std::int64_t>(i + 1));
}

// Threads of one process open one store at the same moment, each through its
// own connection, and append a record: none sees another opener's passing
// state (a log half created, a file being switched to WAL, a column being
// added) as an error. Many short rounds, since each round meets the races
// only now and then.
TEST(Concurrency, ThreadsOpeningOneStoreTogetherAllSucceed) {
    // A table as it looked without principal, so that eight openers meet the upgrade at the same
    // time.
    constexpr const char* k_old_table =
        "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, at_ms INTEGER NOT NULL, "
        "tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT NULL, reason TEXT NOT NULL, hash TEXT NOT NULL);";
    struct Row {
        const char* name;
        const char* before;  // SQL that makes the file first; none: no file
    };
    const Row rows[] = {{"no file yet", nullptr}, {"a table without the principal column", k_old_table}};
    constexpr int k_threads = 8;
    constexpr int k_rounds = 25;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < k_rounds; ++round) {
            // The races happen while a store is being created or upgraded, so each round needs a
            // directory of its own.
            TempDir dir;
            const std::string db = (dir / "t.db").string();
            if (row.before) sqlite_cli(dir / "t.db", row.before);
            // Holds the threads until the last has started, so that the opens overlap instead of
            // following the order of thread creation.
            std::latch start(k_threads);
            // Sized before the threads start, and each writes its own element only, so no lock is
            // needed; the strings are read after the joins.
            std::vector<std::string> errors(k_threads);
            std::vector<std::thread> threads;
            for (int t = 0; t < k_threads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    auto log = AuditLog::open(db, std::nullopt);
                    if (!log) {
                        errors[t] = "open: " + log.error().message();
                        return;
                    }
                    if (auto r = log->append({"read_file", "allow", "executed", "", "", t}); !r)
                        errors[t] = "append: " + r.error().message();
                });
            }
            for (auto& thread : threads) thread.join();
            for (int t = 0; t < k_threads; ++t) ASSERT_EQ(errors[t], "") << "round " << round << ", thread " << t;
            AuditLog log = open_ok(dir / "t.db");
            // Eight threads with one append each must leave eight linked records, which also shows
            // that no thread set up a second log over the first.
            ASSERT_EQ(log.verify().value_or(-1), k_threads) << "round " << round;
        }
    }
}

// An auditor's command opens a store without creating it while the first
// writer creates it: each try finds no store, or finds it and can write to
// it, never a file it opened in the instant between the platform's
// read-write try and its read-only one.
TEST(Concurrency, OpeningWithoutCreatingWhileAnotherCreatesFindsItWritable) {
    constexpr int k_rounds = 30;
    for (int round = 0; round < k_rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const std::string db = (dir / "t.db").string();
        // The one error the loop may retry on, compared in full with the path; any other text ends
        // the loop and fails the test.
        const std::string missing = "no audit database at " + db;
        std::latch start(2);
        std::string creator_error;
        std::thread creator([&] {
            start.arrive_and_wait();
            auto log = AuditLog::open(db, std::nullopt);
            if (!log) creator_error = log.error().message();
        });
        start.arrive_and_wait();
        std::optional<AuditLog> found;
        std::string error;
        while (!found && error.empty()) {
            // Fail keeps this side from creating the store itself, which would end the race before
            // the other thread took part.
            auto log = AuditLog::open(db, std::nullopt, varn::IfMissing::Fail);
            if (log)
                found.emplace(std::move(*log));
            else if (log.error().message() != missing)
                error = log.error().message();
        }
        creator.join();
        ASSERT_EQ(creator_error, "");
        ASSERT_EQ(error, "");
        // The append is the real check: a connection that had slipped into read-only mode would
        // open without complaint and fail here.
        auto appended = found->append({"read_file", "allow", "executed", "", "", 1});
        ASSERT_TRUE(appended) << appended.error().message();
    }
}

// While another process holds the store in a sync that does not end (the
// store's test switch; the writer is killed at the end), an open that finds
// a fault refuses at once, not after waiting behind it, and a wait with an
// end ends there with "database is locked"; the writer is still stalled
// when all have answered. The store then takes new records on its chain.
TEST(Concurrency, BehindAStalledWriterRefusalsAnswerAtOnceAndABoundedWaitEnds) {
    TempDir dir;
    const std::string db = (dir / "stalled.db").string();
    const Bytes other_key = *varn::from_hex("101112131415161718191a1b1c1d1e1f");
    // Creates the keyed store and closes it, so that the later opens meet an existing log whose
    // mode and fingerprint are already in place.
    ASSERT_TRUE(AuditLog::open(db, k_key16).has_value());
    int stalled[2];
    ASSERT_EQ(::pipe(stalled), 0);
    // Empties the stdio buffers so that the child does not inherit output still waiting to be
    // written.
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(stalled[0]);
        // Runs after the fork, so the stall is armed in the child's memory and the parent's own
        // syncs go ahead. The pipe end lets the child announce the moment it is held.
        varn::stall_next_log_sync(std::chrono::hours(1), stalled[1]);
        auto log = AuditLog::open(db, k_key16);
        if (!log || !log->append({"read_file", "allow", "executed", "", "", 1})) ::_exit(1);
        ::_exit(0);
    }
    ::close(stalled[1]);
    char note = 0;
    // Blocks until the writer reports its stall. The parent has closed its own write end, so a
    // child that exits early gives end of file, read returns 0 and the test fails instead of
    // hanging.
    ASSERT_EQ(::read(stalled[0], &note, 1), 1);

    struct Row {
        const char* name;
        std::optional<Bytes> key;
        std::optional<std::chrono::milliseconds> wait;
        std::string error;
    };
    // The first two rows set no time limit, so they pass only if the refusal needs no write lock;
    // waiting for it would last as long as the hour-long stall. The third has the right key and
    // must wait, but for one second.
    const Row rows[] = {
        {"another key", other_key, std::nullopt, "wrong audit key: key fingerprint does not match this log"},
        {"no key", std::nullopt, std::nullopt,
         "this audit log is keyed; set VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE to verify or append"},
        {"a wait that ends in a second", k_key16, std::chrono::seconds(1), "database is locked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<std::chrono::steady_clock::time_point> until;
        // A fixed point in time and not a duration, so time spent in one step is not granted again
        // to the next.
        if (row.wait) until = std::chrono::steady_clock::now() + *row.wait;
        auto log = AuditLog::open(db, row.key, varn::IfMissing::Create, until);
        // Either open or append may be the step that fails; the first one that does supplies the
        // text.
        std::string error;
        if (!log)
            error = log.error().message();
        else if (auto appended = log->append({"read_file", "allow", "executed", "", "", 2}); !appended)
            error = appended.error().message();
        EXPECT_EQ(error, row.error);
    }
    int status = 0;
    // With WNOHANG a result of 0 means the child is still running, which proves that the answers
    // above came during the stall and not after it.
    EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer's stall ended first";
    ::kill(writer, SIGKILL);
    // Waiting also makes sure the process is gone, and with it the file locks that would block the
    // next open.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ::close(stalled[0]);

    AuditLog log = open_ok(db, k_key16);
    ASSERT_TRUE(log.append({"read_file", "allow", "executed", "", "", 3}));
    // No count is expected, because the writer was killed in the middle of its append; what must
    // hold is that the new record continues a sound chain.
    auto verified = log.verify();
    ASSERT_TRUE(verified) << verified.error().message();
}

// The audit key from the environment: each row sets the two variables (a
// file content is written to a temporary file) and expects a key and the
// warnings on standard error.
struct KeyEnvRow {
    const char* name;
    std::optional<std::string> key_var;
    std::optional<std::string> file_content;  // VARN_AUDIT_KEY_FILE names a file with this content
    // The key's bytes in hex, or absent when no usable key should come back.
    std::optional<std::string> expected_hex;
    std::string warnings;
};

class AuditKeyFromEnv : public testing::TestWithParam<KeyEnvRow> {};

TEST_P(AuditKeyFromEnv, KeyAndWarnings) {
    const auto& row = GetParam();
    TempDir dir;
    auto env = varn::test::audit_env_cleared();
    env["VARN_AUDIT_KEY"] = row.key_var;
    // The blanks around the path must be trimmed by the reader of the variable. The file's content
    // gets no such treatment, as the file_newline_is_key row shows.
    if (row.file_content) env["VARN_AUDIT_KEY_FILE"] = "  " + dir.write("key.bin", *row.file_content).string() + " ";
    ScopedEnv scoped(env);
    // Starts after the set-up, so the captured text comes from reading the key and can be compared
    // exactly; an empty expectation means total silence.
    testing::internal::CaptureStderr();
    auto key = varn::audit_key_from_env();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, row.warnings);
    if (row.expected_hex) {
        ASSERT_TRUE(key);
        EXPECT_EQ(varn::to_hex(*key), *row.expected_hex);
    } else {
        EXPECT_FALSE(key);
    }
}

// The same bytes as k_key16, written as the text a user would put into the variable.
const std::string k_hex32 = "000102030405060708090a0b0c0d0e0f";
const std::string k_not_hex = "varn: VARN_AUDIT_KEY is not valid hex; ignoring\n";
// The three escaped bytes are the UTF-8 form of the sign for greater or equal. The literal is
// split before 16 because 1 and 6 would otherwise be read as part of the last escape.
const std::string k_too_short = "varn: VARN_AUDIT_KEY is too short (need \xe2\x89\xa5" "16 bytes / 32 hex chars); ignoring\n";
const std::string k_file_short = "varn: VARN_AUDIT_KEY_FILE is too short (need \xe2\x89\xa5" "16 bytes); ignoring\n";

// The file's bytes are the key itself and are not decoded: the character 0 gives 30, and a
// trailing newline stays as a seventeenth byte, 0a. Cutting the hex text to 30 digits leaves 15
// bytes, one short, so the file is used after a warning. A blank variable counts as unset and
// falls through without one.
INSTANTIATE_TEST_SUITE_P(
    Rows, AuditKeyFromEnv,
    testing::Values(
        KeyEnvRow{"none", std::nullopt, std::nullopt, std::nullopt, ""},
        KeyEnvRow{"hex_16_bytes", k_hex32, std::nullopt, k_hex32, ""},
        KeyEnvRow{"hex_upper_trimmed", " \t000102030405060708090A0B0C0D0E0F\n", std::nullopt, k_hex32, ""},
        KeyEnvRow{"hex_100_bytes", std::string(200, 'F'), std::nullopt, std::string(200, 'f'), ""},
        KeyEnvRow{"hex_too_short_falls_to_file", k_hex32.substr(0, 30), "0123456789abcdef", "30313233343536373839616263646566",
                  k_too_short},
        KeyEnvRow{"hex_prefix", "0x" + k_hex32, std::nullopt, std::nullopt, k_not_hex},
        KeyEnvRow{"hex_odd", k_hex32 + "0", std::nullopt, std::nullopt, k_not_hex},
        KeyEnvRow{"blank_key_uses_file", "   ", "0123456789abcdef", "30313233343536373839616263646566", ""},
        KeyEnvRow{"file_15_bytes", std::nullopt, "0123456789abcde", std::nullopt, k_file_short},
        KeyEnvRow{"file_newline_is_key", std::nullopt, "0123456789abcdef\n", "303132333435363738396162636465660a",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A key file that cannot be read is handled like an absent key, with a warning that carries the
// system's own error text.
TEST(AuditKeyFromEnvFile, UnreadableFileWarnsWithSystemText) {
    TempDir dir;
    auto env = varn::test::audit_env_cleared();
    env["VARN_AUDIT_KEY_FILE"] = (dir / "absent.key").string();
    ScopedEnv scoped(env);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(varn::audit_key_from_env());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "varn: cannot read VARN_AUDIT_KEY_FILE: No such file or directory; ignoring\n");
}

TEST(GateEnv, AuditDbPathAndKeyedOpen) {
    TempDir dir;
    {
        ScopedEnv scoped(varn::test::audit_env_cleared());
        EXPECT_EQ(varn::audit_db_path(), "varn-audit.db");
    }
    auto env = varn::test::audit_env_cleared();
    // Set but empty is not the same as unset: the path comes back empty instead of falling back to
    // the default name.
    env["VARN_AUDIT_DB"] = "";
    {
        ScopedEnv scoped(env);
        EXPECT_EQ(varn::audit_db_path(), "");
    }
    env["VARN_AUDIT_DB"] = (dir / "g.db").string();
    env["VARN_AUDIT_KEY"] = k_hex32;
    // Stays in force to the end of the test, so open_audit_log finds both the path and the key in
    // the environment.
    ScopedEnv scoped(env);
    auto log = varn::open_audit_log();
    ASSERT_TRUE(log) << log.error().message();
    EXPECT_EQ(log->mode(), varn::ChainMode::Keyed);
    EXPECT_EQ(log->path(), (dir / "g.db").string());
}

}  // namespace
