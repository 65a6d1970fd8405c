// Anchors: Ed25519 primitives, line parsing and writing, every scheme's round
// trip checked by independent tools, the verification failures, concurrent
// writers, keys from the environment, and the anchor commands.

#include "anchor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "audit.hpp"
#include "digest.hpp"
#include "json/json.hpp"
#include "support/audit_support.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::AnchorFileStore;
using varn::AnchorKeys;
using varn::AnchorLine;
using varn::AuditEntry;
using varn::AuditLog;
using varn::AuditRecord;
using varn::Bytes;
using varn::Ed25519PublicKey;
using varn::Ed25519Seed;
using varn::test::ProcessOptions;
using varn::test::run_process;
using varn::test::run_varn;
using varn::test::ScopedEnv;
using varn::test::TempDir;

// Decodes `hex` into a fixed array of N bytes, so `hex_array<32>` expects 64 digits. Bad input
// records a test failure that names the text and returns an all-zero array, so the calling test
// goes on.
template <std::size_t N>
std::array<std::uint8_t, N> hex_array(std::string_view hex) {
    auto bytes = varn::from_hex(hex);
    std::array<std::uint8_t, N> out{};
    // An ASSERT macro could not stand here: it returns without a value, and this function must
    // return an array.
    EXPECT_TRUE(bytes && bytes->size() == N) << hex;
    // The test is repeated because EXPECT does not stop the function; copying a longer decoded
    // value would write past the end of `out`.
    if (bytes && bytes->size() == N) std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

// RFC 8032, section 7.1, test 1.
const std::string k_rfc_seed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
// The public half that the seed above must derive to; the Ed25519 helpers and the environment
// tests compare against it.
const std::string k_rfc_public = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// The signature of the empty message under that seed: 128 digits, thus 64 bytes.
const std::string k_rfc_signature =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
    "655141438e7a100b";

// Sixteen equal bytes. `to_hex` turns them into 32 digits, the form in which later tests set
// VARN_AUDIT_KEY.
const Bytes k_audit_key = Bytes(16, 0x42);

// Derives the public key, signs and verifies against fixed values, then shows that a changed
// message and a changed signature both fail. The signature is altered last, because the checks
// before it need the intact one.
TEST(Ed25519, Rfc8032Vector) {
    auto seed = hex_array<32>(k_rfc_seed);
    EXPECT_EQ(varn::to_hex(varn::anchor_public_key_from_seed(seed)), k_rfc_public);
    auto signature = varn::ed25519_sign(seed, "");
    EXPECT_EQ(varn::to_hex(signature), k_rfc_signature);
    auto pub = hex_array<32>(k_rfc_public);
    EXPECT_TRUE(varn::ed25519_verify(pub, "", signature));
    EXPECT_FALSE(varn::ed25519_verify(pub, "x", signature));
    // Flipping the lowest bit of the sixth byte is enough: every bit of the signature takes part
    // in verification.
    signature[5] ^= 1;
    EXPECT_FALSE(varn::ed25519_verify(pub, "", signature));
}

// An encoded key holds the y coordinate in little-endian order, with the sign of x in the top bit
// of the last byte. The rows choose y values with and without a matching x, and encodings that
// must be refused for their form alone.
TEST(Ed25519, PublicKeyMustDecodeToACurvePoint) {
    struct Row {
        const char* name;
        std::string hex;
        bool valid;
    };
    // Thirty zero bytes. With one byte before and one after, each row that uses them has 32 bytes:
    // the first holds the small y, the last the sign bit.
    const std::string zeros30(60, '0');
    // With p = 2^255 - 19, p itself is written ed, thirty ff bytes, 7f, and 2^255 - 1 is
    // thirty-one ff bytes and 7f; both are out of range for y. For y = 1 the x is 0, which has no
    // negative form, so a last byte of 80 is refused although the same y without it is valid.
    const Row rows[] = {
        {"rfc_key", k_rfc_public, true},
        {"identity_y1", "01" + zeros30 + "00", true},
        {"y3", "03" + zeros30 + "00", true},
        {"y2_not_on_curve", "02" + zeros30 + "00", false},
        {"y7_not_on_curve", "07" + zeros30 + "00", false},
        {"x0_with_sign_bit", "01" + zeros30 + "80", false},
        {"y_equals_p", "ed" + std::string(60, 'f') + "7f", false},
        {"y_above_p", std::string(62, 'f') + "7f", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto key = varn::anchor_verifying_key_from_bytes(*varn::from_hex(row.hex));
        EXPECT_EQ(key.has_value(), row.valid);
        // Off-curve points, a wrong sign and values out of range share one message, so a caller
        // cannot tell these cases apart by the text.
        if (!key) {
            EXPECT_EQ(key.error().message(), "invalid Ed25519 public key");
        }
    }
    // One byte short of a key: a wrong length must come back as an error too, before any question
    // of curve points.
    EXPECT_FALSE(varn::anchor_verifying_key_from_bytes(Bytes(31, 1)));
}

// One input line with either the error it must give or the fields it must parse to. Rows for
// errors leave `expected` at its default, since the test reads it just when `error` is empty.
struct ParseRow {
    const char* name;
    std::string line;
    std::string error;  // empty: parses
    AnchorLine expected{};
};

// Empty on purpose: it does no more than tie the row type to the parameterised test below.
class ParseAnchorLine : public testing::TestWithParam<ParseRow> {};

// Parses the row's line and takes one of two branches. ASSERT guards the result in both, because
// reading the value or the error of the wrong state would be undefined or throw.
TEST_P(ParseAnchorLine, FieldsOrError) {
    const auto& row = GetParam();
    auto parsed = AnchorLine::parse(row.line);
    if (row.error.empty()) {
        ASSERT_TRUE(parsed) << parsed.error().message();
        EXPECT_EQ(*parsed, row.expected);
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message(), row.error);
    }
}

// The members stand in alphabetical order without spaces, exactly as `to_json` writes them. The
// same text serves as parser input here and as expected output in the JsonAndMessage test, so a
// change to it affects both.
const std::string k_full =
    R"({"at_ms":-7,"count":3,"head":"ab","key_fpr":"unkeyed","prev":"p","scheme":"sha256","seq":2,"sig":"s"})";

// The expected braces list seq, count, head, key_fpr, at_ms, prev, scheme and sig. Numbers must be
// written as plain integers: 1.0 and 1e2 are refused although their values are whole, and
// 18446744073709551616 is one above the largest u64. Absent or non-string text members fall back
// to empty, and an absent scheme to "hmac". A non-string `sig` lets `mac` take its place. An array
// instead of an object is reported as a missing seq.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseAnchorLine,
    testing::Values(
        ParseRow{"full", k_full, "", {2, 3, "ab", "unkeyed", -7, "p", "sha256", "s"}},
        ParseRow{"defaults", R"({"seq":1,"count":0,"at_ms":5})", "", {1, 0, "", "", 5, "", "hmac", ""}},
        ParseRow{"mac_member", R"({"seq":1,"count":0,"at_ms":5,"mac":"m"})", "", {1, 0, "", "", 5, "", "hmac", "m"}},
        ParseRow{"sig_wins_over_mac", R"({"seq":1,"count":0,"at_ms":5,"mac":"m","sig":"s"})", "",
                 {1, 0, "", "", 5, "", "hmac", "s"}},
        ParseRow{"non_string_members_fall_back", R"({"seq":1,"count":0,"at_ms":5,"head":7,"scheme":null,"sig":1,"mac":"m"})",
                 "", {1, 0, "", "", 5, "", "hmac", "m"}},
        ParseRow{"max_u64", R"({"seq":18446744073709551615,"count":0,"at_ms":-9223372036854775808})", "",
                 {UINT64_MAX, 0, "", "", INT64_MIN, "", "hmac", ""}},
        ParseRow{"seq_missing", R"({"count":0,"at_ms":5})", "anchor: missing/!u64 seq"},
        ParseRow{"seq_negative", R"({"seq":-1,"count":0,"at_ms":5})", "anchor: missing/!u64 seq"},
        ParseRow{"seq_fraction", R"({"seq":1.0,"count":0,"at_ms":5})", "anchor: missing/!u64 seq"},
        ParseRow{"seq_exponent", R"({"seq":1e2,"count":0,"at_ms":5})", "anchor: missing/!u64 seq"},
        ParseRow{"seq_string", R"({"seq":"1","count":0,"at_ms":5})", "anchor: missing/!u64 seq"},
        ParseRow{"seq_too_big", R"({"seq":18446744073709551616,"count":0,"at_ms":5})", "anchor: missing/!u64 seq"},
        ParseRow{"not_an_object", "[1,2]", "anchor: missing/!u64 seq"},
        ParseRow{"count_missing", R"({"seq":1,"at_ms":5})", "anchor: missing/!u64 count"},
        ParseRow{"at_ms_missing", R"({"seq":1,"count":0})", "anchor: missing/!i64 at_ms"},
        ParseRow{"at_ms_fraction", R"({"seq":1,"count":0,"at_ms":1.5})", "anchor: missing/!i64 at_ms"},
        ParseRow{"at_ms_too_big", R"({"seq":1,"count":0,"at_ms":9223372036854775808})", "anchor: missing/!i64 at_ms"}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares with the JSON reader's own text instead of a copied string, so rewording that message
// does not break the test. The second check makes sure that the position still reaches the caller.
TEST(ParseAnchorLineJson, SyntaxErrorKeepsTheReadersText) {
    auto parsed = AnchorLine::parse("{\"seq\":");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message(), json::parse("{\"seq\":").error().text());
    EXPECT_NE(parsed.error().message().find("at line 1 column"), std::string::npos);
}

// `message` is the text that the authenticator covers: seven fields in a fixed order with the byte
// 0x1f between them. `sig` is left out, since it is computed from this text. Changing the order or
// the separator would invalidate anchors already written.
TEST(AnchorLineText, JsonAndMessage) {
    AnchorLine line{2, 3, "ab", "unkeyed", -7, "p", "sha256", "s"};
    EXPECT_EQ(line.to_json(), k_full);
    // The literal is split because a hex escape takes in every hex digit after it: an unsplit \x1f
    // followed by 3 or by ab would be read as one larger escape. The later parts need no split, as
    // u, -, p and s are not hex digits.
    EXPECT_EQ(line.message(), "2\x1f" "3\x1f" "ab\x1funkeyed\x1f-7\x1fp\x1fsha256");
    EXPECT_EQ(*AnchorLine::parse(line.to_json()), line);
}

// A small real log to anchor against.
std::vector<AuditRecord> make_records(const TempDir& dir, int n) {
    // No key is passed, so the log is unkeyed. The tests use its records for their hashes, even
    // where the anchors themselves are keyed.
    auto log = AuditLog::open((dir / "records.db").string(), std::nullopt);
    EXPECT_TRUE(log);
    // The entries differ just in their last field, which runs 1000, 1001, 1002 and so on.
    for (int i = 0; i < n; ++i) EXPECT_TRUE(log->append({"tool", "allow", "executed", "", "", 1000 + i}));
    // Read back from the log instead of built by hand, so the records carry the hashes that the
    // log computed; those hashes become the anchors' heads.
    return *log->records();
}

// Without a key these give the "sha256" scheme, with one the "hmac" scheme; both live in the same
// `Mac` alternative and differ just in whether the optional is filled.
AnchorKeys mac_keys(std::optional<Bytes> key) { return AnchorKeys{AnchorKeys::Mac{std::move(key)}}; }

// Fills both halves of the pair and takes the verifying key from the signing key, so the two
// cannot disagree.
AnchorKeys ed_signing_keys(const std::string& seed_hex = k_rfc_seed) {
    auto seed = hex_array<32>(seed_hex);
    auto signing = varn::anchor_signing_key_from_seed(seed);
    return AnchorKeys{AnchorKeys::Ed25519{signing, signing.verifying_key}};
}

// The auditor's side: enough to verify, while `create_anchor` refuses for want of a signing key.
// The hex is checked for length here, not for being a curve point.
AnchorKeys ed_public_keys(const std::string& public_hex = k_rfc_public) {
    return AnchorKeys{AnchorKeys::Ed25519{std::nullopt, hex_array<32>(public_hex)}};
}

// Writes two anchors (at 2 and 3 records) with the given keys.
void write_two_anchors(const AnchorKeys& keys, AnchorFileStore& store, const std::vector<AuditRecord>& records,
                       const std::string& fpr = "unkeyed") {
    // An anchor over n records takes the hash of record n as its head, so count 2 goes with index
    // 1 and count 3 with index 2; `records` must hold at least three. A failing ASSERT leaves just
    // this helper, and the calling test continues.
    ASSERT_TRUE(varn::create_anchor(keys, store, 2, records[1].hash, fpr, 1700000000000));
    ASSERT_TRUE(varn::create_anchor(keys, store, 3, records[2].hash, fpr, 1700000001000));
}

// The authenticator of a line, recomputed by a command-line tool.
bool independently_authentic(const TempDir& dir, const AnchorLine& line, const AnchorKeys& keys) {
    // The tools read the message from a file because it contains 0x1f control bytes. The name is
    // fixed, so each call replaces the message of the call before.
    auto msg = dir.write("anchor-message.bin", line.message());
    // The line's scheme chooses the tool, and `keys` must hold the matching alternative:
    // `std::get` throws if it does not, and the hmac branch also needs the key to be set.
    if (line.scheme == "sha256") {
        auto r = run_process("/usr/bin/sha256sum", ProcessOptions{.args = {msg.string()}});
        // sha256sum prints the digest first and then the file name, so the first 64 characters are
        // the 32 digest bytes in hex.
        return r.exit_code == 0 && r.out.substr(0, 64) == line.sig;
    }
    if (line.scheme == "hmac") {
        const auto& key = *std::get<AnchorKeys::Mac>(keys.keys).audit_key;
        // The -r option puts the digest in front of the file name, as sha256sum does, so the same
        // 64-character cut works here.
        auto r = run_process("/usr/bin/openssl",
                             ProcessOptions{.args = {"dgst", "-sha256", "-mac", "HMAC", "-macopt",
                                                     "hexkey:" + varn::to_hex(key), "-r", msg.string()}});
        return r.exit_code == 0 && r.out.substr(0, 64) == line.sig;
    }
    // Ed25519: the raw public key wrapped in its fixed DER prefix.
    const auto& pub = std::get<AnchorKeys::Ed25519>(keys.keys).verifying_key;
    // The prefix is 12 bytes and the raw key 32, which gives a 44-byte public key file that
    // openssl can load as DER.
    auto der = *varn::from_hex("302a300506032b6570032100" + varn::to_hex(pub));
    auto key_file = dir.write("pub.der", std::string(der.begin(), der.end()));
    // The anchor line holds the signature as hex, while openssl wants the 64 raw bytes.
    auto sig_bytes = *varn::from_hex(line.sig);
    auto sig_file = dir.write("sig.bin", std::string(sig_bytes.begin(), sig_bytes.end()));
    // With -rawin openssl takes the message itself and not a digest of it, which is what Ed25519
    // signs. The exit code alone carries the verdict.
    auto r = run_process("/usr/bin/openssl",
                         ProcessOptions{.args = {"pkeyutl", "-verify", "-pubin", "-inkey", key_file.string(), "-keyform",
                                                 "DER", "-rawin", "-in", msg.string(), "-sigfile", sig_file.string()}});
    return r.exit_code == 0;
}

// The keys are given as functions, so they are built inside the running test and a bad constant is
// reported there. `signing` and `verifying` are separate because the Ed25519 row checks with the
// public half alone.
struct SchemeRow {
    const char* name;
    std::function<AnchorKeys()> signing;
    std::function<AnchorKeys()> verifying;
    std::string scheme;
    std::size_t sig_digits;
};

class SchemeRoundTrip : public testing::TestWithParam<SchemeRow> {};

// Follows one anchor file from absent to two lines: verify without a file, create twice, recompute
// both authenticators with outside tools, compare the file's exact bytes, then verify the chain.
TEST_P(SchemeRoundTrip, CreateThenVerify) {
    if (!varn::test::tool_available("/usr/bin/openssl") || !varn::test::tool_available("/usr/bin/sha256sum"))
        GTEST_SKIP() << "openssl or sha256sum missing";
    const auto& row = GetParam();
    TempDir dir;
    auto records = make_records(dir, 3);
    AnchorFileStore store((dir / "a.anchors").string());
    // The result has two levels: the outer one says whether verification ran without error, the
    // inner one whether there was an anchor at all. A missing file is no error but an empty inner
    // value.
    EXPECT_FALSE(*varn::verify_anchors(row.verifying(), store, records, "unkeyed"));  // missing file

    AnchorKeys keys = row.signing();
    auto first = varn::create_anchor(keys, store, 2, records[1].hash, "unkeyed", 1700000000000);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->seq, 1u);
    // The first anchor has no predecessor, so its `prev` is empty and its seq starts at 1, not 0.
    EXPECT_EQ(first->prev, "");
    EXPECT_EQ(first->scheme, row.scheme);
    EXPECT_EQ(first->sig.size(), row.sig_digits);
    auto second = varn::create_anchor(keys, store, 3, records[2].hash, "unkeyed", 1700000001000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->seq, 2u);
    // This is the chain link: each anchor repeats the authenticator of the one before, and `prev`
    // is itself part of the signed message.
    EXPECT_EQ(second->prev, first->sig);
    // The verifying keys are passed here, so the Ed25519 row is checked without access to the
    // seed.
    EXPECT_TRUE(independently_authentic(dir, *first, row.verifying()));
    EXPECT_TRUE(independently_authentic(dir, *second, row.verifying()));
    // Pins the file format: one JSON object per line, each ended by a newline, in the order of
    // creation.
    EXPECT_EQ(varn::test::read_file(dir / "a.anchors"), first->to_json() + "\n" + second->to_json() + "\n");

    auto verified = varn::verify_anchors(row.verifying(), store, records, "unkeyed");
    ASSERT_TRUE(verified) << verified.error().message();
    // The first ASSERT shows that no problem was found, this one that an anchor is there; the
    // double dereference below needs both.
    ASSERT_TRUE(*verified);
    // What comes back is the newest anchor, not the first.
    EXPECT_EQ(**verified, *second);
}

// A SHA-256 digest or HMAC has 32 bytes and so 64 digits; an Ed25519 signature has 64 bytes and so
// 128 digits.
INSTANTIATE_TEST_SUITE_P(Schemes, SchemeRoundTrip,
                         testing::Values(SchemeRow{"sha256", [] { return mac_keys(std::nullopt); },
                                                   [] { return mac_keys(std::nullopt); }, "sha256", 64},
                                         SchemeRow{"hmac", [] { return mac_keys(k_audit_key); },
                                                   [] { return mac_keys(k_audit_key); }, "hmac", 64},
                                         SchemeRow{"ed25519", [] { return ed_signing_keys(); },
                                                   [] { return ed_public_keys(); }, "ed25519", 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two good anchors are written, then the file or the records are changed
// and verification must name the first problem.
struct VerifyRow {
    // The optional parts of a row can be left out: an empty edit function leaves the file or the
    // records as they were, and an empty `error` expects success.
    const char* name;
    std::function<AnchorKeys()> writer;
    std::function<AnchorKeys()> checker;
    std::function<void(std::vector<std::string>&)> edit_lines;  // on the file's lines (no line ends)
    // Runs after the anchors were written, so they still describe the records as they were before
    // the edit.
    std::function<void(std::vector<AuditRecord>&)> edit_records;
    // The fingerprint that the log is said to have; empty stands for "unkeyed", the value under
    // which the anchors are written.
    std::string log_fpr;
    std::string error;  // empty: verifies
};

// Dereferences the parse result without a check, so the line must be valid JSON.
json::JsonValue json_of(const std::string& line) { return *json::parse(line); }

// Builds an edit that replaces one member of one line and leaves `sig` as it was, so the
// authenticator no longer fits the text. The captures are copies, because the edit runs long after
// this call has returned.
std::function<void(std::vector<std::string>&)> set_member(std::size_t index, const char* key, json::JsonValue value) {
    return [=](std::vector<std::string>& lines) {
        auto v = json_of(lines[index]);
        v[key] = value;
        // Written back in compact form. The spacing of the line does not matter to verification,
        // which works on the parsed fields.
        lines[index] = json::to_compact(v);
    };
}

class VerifyAnchors : public testing::TestWithParam<VerifyRow> {};

// Writes two anchors, applies the row's edits to the file and the records, then verifies.
// Successful rows must still end at the second anchor over three records, and failing rows must
// give the exact text.
TEST_P(VerifyAnchors, ReportsFirstProblem) {
    const auto& row = GetParam();
    TempDir dir;
    auto records = make_records(dir, 4);
    records.pop_back();  // three records anchored; a fourth may be added by a row
    AnchorFileStore store((dir / "a.anchors").string());
    write_two_anchors(row.writer(), store, records);
    if (row.edit_lines) {
        // Read through the store and written back by hand, so an edit can produce lines that
        // `create_anchor` itself would not write.
        auto lines = *store.read_lines();
        row.edit_lines(lines);
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        dir.write("a.anchors", text);
    }
    if (row.edit_records) row.edit_records(records);
    // Checked with `checker`, which may hold another key or scheme than the `writer` that made the
    // file.
    auto verified = varn::verify_anchors(row.checker(), store, records, row.log_fpr.empty() ? "unkeyed" : row.log_fpr);
    if (row.error.empty()) {
        ASSERT_TRUE(verified) << verified.error().message();
        ASSERT_TRUE(*verified);
        EXPECT_EQ((*verified)->seq, 2u);
        EXPECT_EQ((*verified)->count, 3u);
    } else {
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().message(), row.error);
    }
}

// Short names for the key sets used in the tables. They are functions so that each use builds
// fresh keys while its test runs.
const auto k_sha = [] { return mac_keys(std::nullopt); };
const auto k_hmac = [] { return mac_keys(k_audit_key); };
const auto k_ed_sign = [] { return ed_signing_keys(); };
const auto k_ed_pub = [] { return ed_public_keys(); };
// The UTF-8 bytes of the dash in the program's messages, kept apart so that the letter after it
// cannot be taken into the hex escape.
const std::string k_dash = "\xe2\x80\x94";

// The rows fix the order of the checks. An edited `prev` also spoils the authenticator, yet the
// broken chain is reported, so links are checked first; a foreign scheme is reported before any
// authenticator is compared. Removing the first line leaves seq 2 where 1 is expected. Dropping
// the newest record leaves 2 of 3, which reads as truncation, while a changed hash at index 2 is
// reported as record #3. Records beyond the anchored count do no harm.
INSTANTIATE_TEST_SUITE_P(
    Rows, VerifyAnchors,
    testing::Values(
        VerifyRow{"sha256_ok", k_sha, k_sha},
        VerifyRow{"ed25519_with_public_key_only", k_ed_sign, k_ed_pub},
        VerifyRow{"blank_lines_and_crlf_skipped", k_sha, k_sha,
                  [](auto& lines) {
                      // A carriage return at a line's end, a line of blanks and an empty first
                      // line must all be passed over, without disturbing the seq count.
                      lines[0] += "\r";
                      lines.insert(lines.begin() + 1, "  \t");
                      lines.insert(lines.begin(), "");
                  }},
        VerifyRow{"mac_member_read_like_sig", k_hmac, k_hmac,
                  [](auto& lines) {
                      for (auto& l : lines) {
                          auto v = json_of(l);
                          // The value moves to the other member unchanged, so the `prev` of the
                          // second line still matches the first line's authenticator.
                          v["mac"] = v["sig"];
                          v.erase("sig");
                          l = json::to_compact(v);
                      }
                  }},
        VerifyRow{"records_added_after_anchor", k_sha, k_sha, nullptr,
                  [](auto& records) { records.push_back(records.back()); }},
        VerifyRow{"first_line_removed", k_sha, k_sha, [](auto& lines) { lines.erase(lines.begin()); }, nullptr, "",
                  "anchor log: out-of-order seq at line 1 (got 2, expected 1)"},
        VerifyRow{"prev_edited", k_sha, k_sha, set_member(1, "prev", "00"), nullptr, "",
                  "anchor log: broken chain at seq 2 (prev mismatch)"},
        VerifyRow{"count_edited", k_sha, k_sha, set_member(0, "count", 1), nullptr, "",
                  "anchor log: at seq 1 " + k_dash + " anchor authenticator mismatch"},
        VerifyRow{"hmac_under_other_key", k_hmac, [] { return mac_keys(Bytes(16, 0x43)); }, nullptr, nullptr, "",
                  "anchor log: at seq 1 " + k_dash + " anchor authenticator mismatch"},
        VerifyRow{"hmac_read_without_key", k_hmac, k_sha, nullptr, nullptr, "",
                  "anchor log: at seq 1 " + k_dash + " anchor scheme 'hmac' does not match the configured 'sha256' key"},
        VerifyRow{"missing_scheme_reads_hmac", k_sha, k_sha,
                  [](auto& lines) {
                      auto v = json_of(lines[0]);
                      // A line without a scheme is read as "hmac", so the mismatch with the
                      // checker's "sha256" is reported although the digest was made with SHA-256.
                      v.erase("scheme");
                      lines[0] = json::to_compact(v);
                  },
                  nullptr, "",
                  "anchor log: at seq 1 " + k_dash + " anchor scheme 'hmac' does not match the configured 'sha256' key"},
        VerifyRow{"hmac_under_ed25519", k_hmac, k_ed_pub, nullptr, nullptr, "",
                  "anchor log: at seq 1 " + k_dash +
                      " anchor scheme 'hmac' does not match the configured 'ed25519' key"},
        VerifyRow{"ed25519_under_sha256", k_ed_sign, k_sha, nullptr, nullptr, "",
                  "anchor log: at seq 1 " + k_dash +
                      " anchor scheme 'ed25519' does not match the configured 'sha256' key"},
        VerifyRow{"signature_126_digits", k_ed_sign, k_ed_pub,
                  [](auto& lines) {
                      auto v = json_of(lines[1]);
                      // 126 digits decode cleanly to 63 bytes, so the refusal comes from the
                      // length. The `template` keyword is needed because `v` depends on the type
                      // of the generic parameter `lines`.
                      v["sig"] = v["sig"].template get<std::string>().substr(0, 126);
                      lines[1] = json::to_compact(v);
                  },
                  nullptr, "", "anchor log: at seq 2 " + k_dash + " anchor signature has the wrong length"},
        VerifyRow{"signature_127_digits", k_ed_sign, k_ed_pub,
                  [](auto& lines) {
                      auto v = json_of(lines[1]);
                      // An odd number of digits cannot form whole bytes, so this fails in the hex
                      // decoding, before the length is looked at.
                      v["sig"] = v["sig"].template get<std::string>().substr(0, 127);
                      lines[1] = json::to_compact(v);
                  },
                  nullptr, "", "anchor log: at seq 2 " + k_dash + " anchor signature is not hex"},
        VerifyRow{"signature_upper_case_accepted", k_ed_sign, k_ed_pub,
                  [](auto& lines) {
                      // The chain links compare authenticators byte for byte,
                      // so only the last line's signature may change case.
                      auto v = json_of(lines[1]);
                      std::string sig = v["sig"].template get<std::string>();
                      // The cast matters: `std::toupper` is undefined for a negative argument,
                      // which a plain char can be.
                      for (auto& c : sig) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                      v["sig"] = sig;
                      lines[1] = json::to_compact(v);
                  }},
        VerifyRow{"signature_altered", k_ed_sign, k_ed_pub, set_member(0, "at_ms", 1), nullptr, "",
                  "anchor log: at seq 1 " + k_dash + " anchor signature is invalid"},
        VerifyRow{"signature_under_other_key", k_ed_sign,
                  [] { return ed_public_keys("03" + std::string(62, '0')); }, nullptr, nullptr, "",
                  "anchor log: at seq 1 " + k_dash + " anchor signature is invalid"},
        VerifyRow{"different_audit_key", k_sha, k_sha, nullptr, nullptr, "0123456789abcdef",
                  "anchor was made under a different audit key (anchored 'unkeyed', log '0123456789abcdef')"},
        VerifyRow{"newest_record_deleted", k_sha, k_sha, nullptr, [](auto& records) { records.pop_back(); }, "",
                  "audit truncated: 3 records anchored at seq 2, only 2 present"},
        VerifyRow{"history_rewritten", k_sha, k_sha, nullptr,
                  [](auto& records) { records[2].hash = std::string(64, 'a'); }, "",
                  "audit history rewritten: record #3 no longer matches the anchored head (seq 2)"},
        VerifyRow{"line_not_json", k_sha, k_sha, [](auto& lines) { lines[1] = "{oops"; }, nullptr, "",
                  json::parse("{oops").error().text()}),
    [](const auto& info) { return std::string(info.param.name); });

// An anchor over zero records has an empty head and no record to compare it with. Five records
// added later therefore leave it valid, and the count that comes back is still 0.
TEST(VerifyAnchorsEdge, AnchorOfEmptyLogKeepsVerifying) {
    TempDir dir;
    AnchorFileStore store((dir / "a.anchors").string());
    auto line = varn::create_anchor(mac_keys(std::nullopt), store, 0, "", "unkeyed", 1);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->head, "");
    auto records = make_records(dir, 5);
    auto verified = varn::verify_anchors(mac_keys(std::nullopt), store, records, "unkeyed");
    ASSERT_TRUE(verified) << verified.error().message();
    EXPECT_EQ((*verified)->count, 0u);
}

// Three ways for `create_anchor` to fail: no signing key, a last line that does not parse, and a
// file that is not UTF-8. After each one the file must hold exactly what it held before.
TEST(CreateAnchorErrors, NothingIsAppended) {
    TempDir dir;
    AnchorFileStore store((dir / "a.anchors").string());
    auto refused = varn::create_anchor(ed_public_keys(), store, 0, "", "unkeyed", 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "no Ed25519 signing key configured " + k_dash + " cannot create anchors (set VARN_ANCHOR_KEY)");
    EXPECT_TRUE(store.read_lines()->empty());

    // The new anchor takes its seq and `prev` from the last line, so a last line that cannot be
    // read stops the append. Both count and at_ms are absent here, and count is reported because
    // it is checked first.
    dir.write("a.anchors", "{\"seq\":1}\n");
    auto bad_last = varn::create_anchor(mac_keys(std::nullopt), store, 0, "", "unkeyed", 1);
    ASSERT_FALSE(bad_last);
    EXPECT_EQ(bad_last.error().message(), "anchor: missing/!u64 count");
    EXPECT_EQ(varn::test::read_file(dir / "a.anchors"), "{\"seq\":1}\n");

    // The bytes ff and fe cannot occur in UTF-8 text, so reading the lines fails as a whole
    // instead of giving damaged ones.
    dir.write("bad.anchors", "\xff\xfe\n");
    AnchorFileStore not_utf8((dir / "bad.anchors").string());
    EXPECT_FALSE(not_utf8.read_lines());
    EXPECT_FALSE(varn::create_anchor(mac_keys(std::nullopt), not_utf8, 0, "", "unkeyed", 1));
    EXPECT_EQ(varn::test::read_file(dir / "bad.anchors"), "\xff\xfe\n");
}

// A file holds anchors of one scheme: a run configured for another is
// refused, naming the file's scheme and what selects it, and appends nothing.
TEST(CreateAnchorErrors, AnotherSchemeThanTheFilesIsRefused) {
    // The common end of each message below: the way out that does not depend on which schemes are
    // involved.
    const std::string tail = ", or name a new anchor file in VARN_AUDIT_ANCHORS";
    // `file_keys` write the first anchor and `run_keys` try the second; the message must name both
    // schemes and the settings that select the first.
    struct Row {
        const char* name;
        std::function<AnchorKeys()> file_keys, run_keys;
        std::string message;
    };
    // The last row has a public key and nothing to sign with, yet the answer is about the scheme.
    // So the file's scheme is compared before the signing key is asked for; on an empty file the
    // same keys give the missing key error.
    const Row rows[] = {
        {"sha256_then_ed25519", k_sha, k_ed_sign,
         "the anchor file holds 'sha256' anchors and this run would append 'ed25519'; verify rejects a file that "
         "mixes schemes: keep 'sha256' (selected when none of VARN_ANCHOR_KEY, VARN_ANCHOR_KEY_FILE, VARN_AUDIT_KEY "
         "and VARN_AUDIT_KEY_FILE is set)" + tail},
        {"sha256_then_hmac", k_sha, k_hmac,
         "the anchor file holds 'sha256' anchors and this run would append 'hmac'; verify rejects a file that mixes "
         "schemes: keep 'sha256' (selected when none of VARN_ANCHOR_KEY, VARN_ANCHOR_KEY_FILE, VARN_AUDIT_KEY and "
         "VARN_AUDIT_KEY_FILE is set)" + tail},
        {"ed25519_then_hmac", k_ed_sign, k_hmac,
         "the anchor file holds 'ed25519' anchors and this run would append 'hmac'; verify rejects a file that mixes "
         "schemes: keep 'ed25519' (selected by VARN_ANCHOR_KEY or VARN_ANCHOR_KEY_FILE)" + tail},
        {"hmac_then_sha256", k_hmac, k_sha,
         "the anchor file holds 'hmac' anchors and this run would append 'sha256'; verify rejects a file that mixes "
         "schemes: keep 'hmac' (selected by VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE, with neither VARN_ANCHOR_KEY nor "
         "VARN_ANCHOR_KEY_FILE set)" + tail},
        {"hmac_then_public_key_only", k_hmac, k_ed_pub,
         "the anchor file holds 'hmac' anchors and this run would append 'ed25519'; verify rejects a file that mixes "
         "schemes: keep 'hmac' (selected by VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE, with neither VARN_ANCHOR_KEY nor "
         "VARN_ANCHOR_KEY_FILE set)" + tail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so that no row meets the anchor of the one before.
        TempDir dir;
        AnchorFileStore store((dir / "a.anchors").string());
        ASSERT_TRUE(varn::create_anchor(row.file_keys(), store, 0, "", "unkeyed", 1));
        // Taken before the refused call, so the comparison after it shows that not a byte was
        // added or changed.
        const std::string before = varn::test::read_file(dir / "a.anchors");
        auto refused = varn::create_anchor(row.run_keys(), store, 0, "", "unkeyed", 2);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), row.message);
        EXPECT_EQ(varn::test::read_file(dir / "a.anchors"), before);
        // The file's own scheme still appends.
        EXPECT_TRUE(varn::create_anchor(row.file_keys(), store, 0, "", "unkeyed", 3));
    }

    // A hand-written line of a scheme this build never writes.
    TempDir dir;
    // The line has the required numbers and therefore parses; it is refused for its scheme. No
    // setting can select that scheme, so the message gives no advice on keeping it.
    dir.write("a.anchors", "{\"at_ms\":1,\"count\":0,\"seq\":1,\"scheme\":\"rot13\"}\n");
    AnchorFileStore store((dir / "a.anchors").string());
    auto refused = varn::create_anchor(mac_keys(std::nullopt), store, 0, "", "unkeyed", 2);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "the anchor file holds 'rot13' anchors and this run would append 'sha256'; verify rejects a file that "
              "mixes schemes: 'rot13' is no scheme this build writes" + tail);
}

// The parent folders are missing as well as the file. Reading must still succeed with no lines,
// since a store that was not written to yet is a normal state.
TEST(AnchorFileStoreRead, MissingFolderReadsAsNoLines) {
    TempDir dir;
    AnchorFileStore store((dir / "no" / "such" / "file").string());
    auto lines = store.read_lines();
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->empty());
}

// Four processes add ten anchors each to one file; the lock around
// read-then-append keeps seq and prev a straight chain.
TEST(Concurrency, ParallelAnchorWritersKeepOneChain) {
    TempDir dir;
    auto path = (dir / "a.anchors").string();
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
        // Processes and not threads, so the lock has to hold between separate programs, as it must
        // when several runs share one anchor file.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child makes its own store after the fork, so the children have just the path in
            // common.
            AnchorFileStore store(path);
            // Any failed append ends the child with status 1, which the parent sees in the loop
            // below.
            for (int i = 0; i < 10; ++i)
                if (!varn::create_anchor(mac_keys(k_audit_key), store, 0, "", "unkeyed", i)) _exit(1);
            // `_exit` leaves at once. Returning instead would run the rest of this test in the
            // child too, along with the destructors of objects that belong to the parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status to read, so WIFEXITED is tested first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    AnchorFileStore store(path);
    // The anchors cover zero records, so an empty record list is enough for them to verify.
    auto verified = varn::verify_anchors(mac_keys(k_audit_key), store, {}, "unkeyed");
    ASSERT_TRUE(verified) << verified.error().message();
    // Four writers times ten anchors. Verification refuses a gap, a repeated seq or a wrong
    // `prev`, so reaching 40 shows that no append was lost or doubled.
    EXPECT_EQ((*verified)->seq, 40u);
}

// Key material from the environment: a variable with 64 hex digits, else a
// file of exactly 32 bytes.
struct MaterialRow {
    // One combination of variable and key file, with the key bytes in hex and the warnings it must
    // give. No `expected_hex` means that no key may result.
    const char* name;
    std::optional<std::string> hex_var;
    std::optional<std::string> file_content;
    // Points the file variable at a path that does not exist, which differs from leaving the
    // variable out: the first must warn, the second stays silent.
    bool file_missing = false;
    std::optional<std::string> expected_hex;
    std::string warnings;
};

class KeyMaterial : public testing::TestWithParam<MaterialRow> {};

// Sets up the environment for one row, reads the key material while standard error is captured,
// then compares both the warnings and the bytes.
TEST_P(KeyMaterial, FromEnvironment) {
    const auto& row = GetParam();
    TempDir dir;
    // Starts from the cleared set, so variables of the shell that runs the tests cannot change a
    // row's result.
    auto env = varn::test::audit_env_cleared();
    env["VARN_ANCHOR_KEY"] = row.hex_var;
    if (row.file_content) env["VARN_ANCHOR_KEY_FILE"] = dir.write("seed", *row.file_content).string();
    if (row.file_missing) env["VARN_ANCHOR_KEY_FILE"] = (dir / "absent").string();
    // Has to stay in scope until the key material was read.
    ScopedEnv scoped(env);
    testing::internal::CaptureStderr();
    auto material = varn::key_material_from_env("VARN_ANCHOR_KEY", "VARN_ANCHOR_KEY_FILE", "Ed25519 seed");
    // Ends the capture, and compares the whole text: an extra warning fails the row as much as a
    // missing one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.warnings);
    if (row.expected_hex) {
        ASSERT_TRUE(material);
        EXPECT_EQ(varn::to_hex(*material), *row.expected_hex);
    } else {
        EXPECT_FALSE(material);
    }
}

// Also the complete standard error expected from the `anchor` command when it is given a bad seed.
const std::string k_seed_warning = "varn: VARN_ANCHOR_KEY must be 64 hex chars (32 bytes); ignoring\n";
const std::string k_file_warning = "varn: VARN_ANCHOR_KEY_FILE must be exactly 32 bytes (Ed25519 seed); ignoring\n";

// Blanks around the hex are dropped and upper case is accepted. With 62 digits the variable is
// warned about and the file is tried next, so that row gives a key and a warning. The file is
// taken byte for byte: 32 bytes and a newline make 33 and are refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyMaterial,
    testing::Values(
        MaterialRow{"none", std::nullopt, std::nullopt, false, std::nullopt, ""},
        MaterialRow{"hex_upper_trimmed", " 9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60 ",
                    std::nullopt, false, k_rfc_seed, ""},
        MaterialRow{"hex_62_digits_tries_file", k_rfc_seed.substr(0, 62), std::string(32, 'k'), false,
                    varn::to_hex(Bytes(32, 'k')), k_seed_warning},
        MaterialRow{"hex_not_hex", std::string(64, 'g'), std::nullopt, false, std::nullopt, k_seed_warning},
        MaterialRow{"file_32_bytes", std::nullopt, std::string(32, '\x01'), false, varn::to_hex(Bytes(32, 1)), ""},
        MaterialRow{"file_33_bytes", std::nullopt, std::string(32, 'k') + "\n", false, std::nullopt, k_file_warning},
        MaterialRow{"file_missing", std::nullopt, std::nullopt, true, std::nullopt,
                    "varn: cannot read VARN_ANCHOR_KEY_FILE: No such file or directory; ignoring\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the order of precedence: the seed, then the public key, then the audit key, and plain
// SHA-256 when none is set.
TEST(AnchorKeysFromEnv, SeedThenPublicKeyThenAuditKey) {
    const std::string audit_hex = varn::to_hex(k_audit_key);
    struct Row {
        const char* name;
        std::map<std::string, std::optional<std::string>> vars;
        std::string scheme;
        // Compared just where the keys turn out to be Ed25519; for the other schemes the value has
        // no effect.
        bool signing;
        std::string warnings;
    };
    // In the first row the public key "zz" is malformed, yet no warning is expected, because the
    // seed has already decided. In the third row the value has the right length but is off the
    // curve (y = 2), so a warning appears and the audit key is used.
    const Row rows[] = {
        {"seed_wins", {{"VARN_ANCHOR_KEY", k_rfc_seed}, {"VARN_ANCHOR_PUBKEY", "zz"}}, "ed25519", true, ""},
        {"public_only", {{"VARN_ANCHOR_PUBKEY", k_rfc_public}}, "ed25519", false, ""},
        {"public_not_a_point",
         {{"VARN_ANCHOR_PUBKEY", "02" + std::string(62, '0')}, {"VARN_AUDIT_KEY", audit_hex}},
         "hmac",
         false,
         "varn: invalid Ed25519 public key; falling back to the audit key\n"},
        {"audit_key", {{"VARN_AUDIT_KEY", audit_hex}}, "hmac", false, ""},
        {"nothing", {}, "sha256", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto env = varn::test::audit_env_cleared();
        // Laid over the cleared set, so a variable that the row does not mention stays unset.
        for (const auto& [k, v] : row.vars) env[k] = v;
        ScopedEnv scoped(env);
        testing::internal::CaptureStderr();
        AnchorKeys keys = varn::anchor_keys_from_env();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.warnings);
        EXPECT_EQ(keys.scheme(), row.scheme);
        // Gives null for the `Mac` alternative, so the hmac and sha256 rows skip these checks.
        if (const auto* ed = std::get_if<AnchorKeys::Ed25519>(&keys.keys)) {
            EXPECT_EQ(ed->signing_key.has_value(), row.signing);
            // Holds for both Ed25519 rows, because the seed of one derives to the public key of
            // the other.
            EXPECT_EQ(varn::to_hex(ed->verifying_key), k_rfc_public);
        }
    }
}

// Without a path of its own, the anchor file is the database path with ".anchors" added. A path
// that is set is taken as it stands, blanks included, and a URL gives a notice and nothing more.
TEST(AnchorStoreFromEnv, PathAndUrlNotice) {
    TempDir dir;
    auto env = varn::test::audit_env_cleared();
    env["VARN_AUDIT_DB"] = "x.db";
    {
        // The inner block restores the environment before the second set of variables is applied.
        ScopedEnv scoped(env);
        EXPECT_EQ(varn::anchor_file_path(), "x.db.anchors");
    }
    env["VARN_AUDIT_ANCHORS"] = " a b ";
    env["VARN_AUDIT_ANCHOR_URL"] = " https://anchor.example ";
    ScopedEnv scoped(env);
    testing::internal::CaptureStderr();
    AnchorFileStore store = varn::anchor_store_from_env();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.path(), " a b ");
    // The blanks around the URL show up in the notice, so the value is repeated untrimmed. The
    // reason between this start and the end checked below is left open.
    EXPECT_TRUE(err.starts_with("varn: VARN_AUDIT_ANCHOR_URL= https://anchor.example  ignored " + k_dash + " "))
        << err;
    EXPECT_TRUE(err.ends_with("; using the local anchor file only.\n")) << err;
}

// The commands, end to end.

struct CommandEnv {
    // `anchor` anchors an existing trail only: an empty one to begin with.
    CommandEnv() { EXPECT_TRUE(AuditLog::open((dir / "audit.db").string(), std::nullopt)); }

    // Has to be declared before `env`: members are initialised in order of declaration, and the
    // initialiser of `env` builds a path from `dir`.
    TempDir dir;
    // Tests add to this map or set entries to nullopt between runs; each run gets it as it is at
    // that moment.
    std::map<std::string, std::optional<std::string>> env{{"VARN_AUDIT_DB", (dir / "audit.db").string()}};
    // The default location that the command derives from the database path, since no test here
    // sets VARN_AUDIT_ANCHORS.
    std::string anchors() const { return (dir / "audit.db.anchors").string(); }
};

TEST(AnchorCommand, FirstAnchorOfEmptyUnkeyedLog) {
    CommandEnv c;
    auto r = run_varn(ProcessOptions{.args = {"anchor"}, .env = c.env});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The head of an empty log is empty, so just the ellipsis (its three UTF-8 bytes) follows
    // "head=".
    EXPECT_EQ(r.out, "varn anchor: wrote anchor #1 (sha256, count=0, head=\xe2\x80\xa6, key=unkeyed) to " +
                         c.anchors() + "\n");
    // The note goes to standard error, which keeps standard output to the one result line.
    EXPECT_EQ(r.err, "varn: note " + k_dash +
                         " the anchor is UNKEYED (SHA-256). Set VARN_ANCHOR_KEY (Ed25519, auditor-verifiable) or "
                         "VARN_AUDIT_KEY (HMAC) for a forgery-resistant anchor.\n");
}

// Three digits are no seed, so the run warns and still writes an unkeyed anchor with exit code 0.
// The exact comparison of standard error shows that the usual note on unkeyed anchors is left out
// after such a warning.
TEST(AnchorCommand, BadSeedFallsBackWithoutNote) {
    CommandEnv c;
    c.env["VARN_ANCHOR_KEY"] = "abc";
    auto r = run_varn(ProcessOptions{.args = {"anchor"}, .env = c.env});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with("varn anchor: wrote anchor #1 (sha256,")) << r.out;
    EXPECT_EQ(r.err, k_seed_warning);
}

TEST(AnchorCommand, KeyedLogAnchorsWithHmac) {
    CommandEnv c;
    c.env["VARN_AUDIT_KEY"] = varn::to_hex(k_audit_key);
    {
        // The braces close the log before the command opens the same database in another process.
        auto log = AuditLog::open_keyed((c.dir / "audit.db").string(), k_audit_key);
        ASSERT_TRUE(log);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(log->append({"t", "allow", "executed", "", "", i}));
    }
    auto r = run_varn(ProcessOptions{.args = {"anchor"}, .env = c.env});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The whole file can be parsed as one line because it holds a single anchor; the newline at
    // its end does no harm.
    auto line = AnchorLine::parse(varn::test::read_file(c.anchors()));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->scheme, "hmac");
    EXPECT_EQ(line->count, 3u);
    EXPECT_EQ(line->key_fpr, varn::audit_key_fingerprint(k_audit_key));
    // The command shortens the head to its first 16 digits and marks the cut with an ellipsis,
    // while the file keeps the full hash.
    EXPECT_EQ(r.out, "varn anchor: wrote anchor #1 (hmac, count=3, head=" + line->head.substr(0, 16) +
                         "\xe2\x80\xa6, key=" + line->key_fpr + ") to " + c.anchors() + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(AnchorCommand, RefusalsAppendNothing) {
    CommandEnv c;
    // With just a public key the scheme is Ed25519, but nothing can sign, so the command must fail
    // instead of falling back to a weaker scheme.
    c.env["VARN_ANCHOR_PUBKEY"] = k_rfc_public;
    auto r = run_varn(ProcessOptions{.args = {"anchor"}, .env = c.env});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: no Ed25519 signing key configured " + k_dash +
                         " cannot create anchors (set VARN_ANCHOR_KEY)\n");
    EXPECT_EQ(varn::test::read_file(c.anchors()), "");

    { ASSERT_TRUE(AuditLog::open_keyed((c.dir / "k.db").string(), k_audit_key)); }
    c.env["VARN_AUDIT_DB"] = (c.dir / "k.db").string();
    // Takes the public key away again, so that the missing audit key is the one reason left for
    // the refusal.
    c.env["VARN_ANCHOR_PUBKEY"] = std::nullopt;
    r = run_varn(ProcessOptions{.args = {"anchor"}, .env = c.env});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: this audit log is keyed; set VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE to verify or append\n");
    // Stricter than comparing with empty text: the refused run must not even create the file.
    EXPECT_FALSE(std::filesystem::exists(c.dir / "k.db.anchors"));
}

// An unkeyed anchor, then one with a signing key file: refused with exit 1,
// the file untouched, and `verify` still accepts the chain and the file.
TEST(AnchorCommand, MixedSchemesAreRefused) {
    CommandEnv c;
    auto r = run_varn(ProcessOptions{.args = {"anchor"}, .env = c.env});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string before = varn::test::read_file(c.anchors());
    auto seed = varn::from_hex(k_rfc_seed);
    // The key file holds the 32 raw bytes of the seed, not its hex digits.
    c.env["VARN_ANCHOR_KEY_FILE"] = c.dir.write("op.key", std::string(seed->begin(), seed->end())).string();
    r = run_varn(ProcessOptions{.args = {"anchor"}, .env = c.env});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: the anchor file holds 'sha256' anchors and this run would append 'ed25519'; verify rejects a "
              "file that mixes schemes: keep 'sha256' (selected when none of VARN_ANCHOR_KEY, VARN_ANCHOR_KEY_FILE, "
              "VARN_AUDIT_KEY and VARN_AUDIT_KEY_FILE is set), or name a new anchor file in VARN_AUDIT_ANCHORS\n");
    EXPECT_EQ(varn::test::read_file(c.anchors()), before);
    // `verify` must run with the keys that match the file; with the signing key still set it would
    // look for Ed25519 anchors and fail.
    c.env["VARN_ANCHOR_KEY_FILE"] = std::nullopt;
    r = run_varn(ProcessOptions{.args = {"verify"}, .env = c.env});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("anchor OK (sha256)"), std::string::npos) << r.out;
}

// Takes a key pair through its whole life: generate, refuse to generate again, sign as the
// operator, and verify as the auditor with the public key given as hex or as a file.
TEST(AnchorKeygen, WritesKeyFilesThatTheOtherCommandsAccept) {
    CommandEnv c;
    auto key = (c.dir / "op.key").string();
    // A leftover public file without its secret must not stop the command, and its content must be
    // replaced. A further argument after the path has no effect.
    c.dir.write("op.key.pub", "stale companion");
    auto r = run_varn(ProcessOptions{.args = {"anchor-keygen", key, "ignored"}, .env = c.env});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string seed = varn::test::read_file(key);
    std::string pub = varn::test::read_file(key + ".pub");
    ASSERT_EQ(seed.size(), 32u);
    ASSERT_EQ(pub.size(), 32u);
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type; the secret may be read and
    // written by its owner and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    Ed25519Seed seed_bytes{};
    std::copy(seed.begin(), seed.end(), seed_bytes.begin());
    // Derived again from the seed on disk, so the check covers that the two files belong together
    // and not just that they have the right size.
    std::string pub_hex = varn::to_hex(varn::anchor_public_key_from_seed(seed_bytes));
    EXPECT_EQ(varn::to_hex(Bytes(pub.begin(), pub.end())), pub_hex);
    EXPECT_EQ(r.out, "varn anchor-keygen: wrote Ed25519 secret to " + key + " (0600 " + k_dash +
                         " keep private) and public to " + key + ".pub\n  public key (hex): " + pub_hex +
                         "\n  operator signs:   VARN_ANCHOR_KEY_FILE=" + key +
                         " varn anchor\n  auditor verifies: VARN_ANCHOR_PUBKEY=" + pub_hex + " varn verify\n");

    // A second run refuses and leaves both files alone.
    r = run_varn(ProcessOptions{.args = {"anchor-keygen", key}, .env = c.env});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "varn anchor-keygen: refusing to overwrite existing " + key + "\n");
    // Both files are compared, because replacing either one would leave a pair that no longer
    // matches.
    EXPECT_EQ(varn::test::read_file(key), seed);
    EXPECT_EQ(varn::test::read_file(key + ".pub"), pub);

    // Operator signs with the seed file; auditor verifies with either public form.
    auto sign_env = c.env;
    // Set in a copy of the environment, so the secret is not there when `verify` runs below.
    sign_env["VARN_ANCHOR_KEY_FILE"] = key;
    r = run_varn(ProcessOptions{.args = {"anchor"}, .env = sign_env});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("varn anchor: wrote anchor #1 (ed25519, count=0")) << r.out;
    EXPECT_EQ(r.err, "");
    for (auto [var, value] : {std::pair<std::string, std::string>{"VARN_ANCHOR_PUBKEY", pub_hex},
                              {"VARN_ANCHOR_PUBKEY_FILE", key + ".pub"}}) {
        SCOPED_TRACE(var);
        // A fresh copy for each form, so the second round does not still see the variable of the
        // first and pass because of it.
        auto verify_env = c.env;
        verify_env[var] = value;
        r = run_varn(ProcessOptions{.args = {"verify"}, .env = verify_env});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out.ends_with("varn verify: anchor OK (ed25519) " + k_dash + " head matches anchor #1 (count=0, " +
                                    c.anchors() + ")\n"))
            << r.out;
    }
}

TEST(AnchorKeygen, DefaultPathAndDanglingLink) {
    CommandEnv c;
    // Without a path the key goes to the working directory under a default name, so the run is
    // placed inside the temporary folder.
    auto r = run_varn(ProcessOptions{.args = {"anchor-keygen"}, .env = c.env, .cwd = c.dir.path().string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(c.dir / "varn-anchor.key"), 32u);
    // A link to nowhere is not followed: the secret is never written through it.
    std::filesystem::create_symlink(c.dir / "elsewhere", c.dir / "link.key");
    r = run_varn(ProcessOptions{.args = {"anchor-keygen", (c.dir / "link.key").string()}, .env = c.env});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "varn anchor-keygen: refusing to overwrite existing " + (c.dir / "link.key").string() + "\n");
    // `exists` follows links, so for a dangling link it gives false, yet the command must count
    // the link's own name as taken. The target staying absent shows that nothing was created
    // through it.
    EXPECT_FALSE(std::filesystem::exists(c.dir / "elsewhere"));
}

}  // namespace
