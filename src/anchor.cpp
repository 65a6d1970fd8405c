// Anchor lines: parsing, creation and verification, the anchor file, the
// anchor keys from the environment, and the `anchor` / `anchor-keygen`
// commands.

#include "anchor.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "cli.hpp"
#include "env.hpp"
#include "file_io.hpp"
#include "gate_env.hpp"
#include "json/json.hpp"
#include "json/text.hpp"

namespace varn {
namespace {

// Joins the fields in AnchorLine::message(). It is part of the signed bytes, so changing it would
// invalidate anchors already written.
constexpr char k_separator = '\x1f';

Error anchor_error(std::string message) { return Error::chain(std::move(message)); }

// Accepts only a number the parser stored as unsigned. A negative number, a string, a missing key
// or a value that is no object gives nullopt, and the caller supplies the message.
std::optional<std::uint64_t> member_u64(const json::JsonValue& value, const char* key) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

std::optional<std::int64_t> member_i64(const json::JsonValue& value, const char* key) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end()) return std::nullopt;
    // Tested first so that a value above the int64 maximum is refused instead of cast:
    // 9223372036854775808 gives nullopt.
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

// Uses the fallback whenever get_string finds no string, without telling the caller.
std::string member_string(const json::JsonValue& value, const char* key, std::string_view fallback) {
    if (const std::string* s = json::get_string(value, key)) return *s;
    return std::string(fallback);
}

void print_err(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

// The three numbers are required and each has its own error. The text fields are lenient and take
// a default, which then becomes part of what message() returns.
Result<AnchorLine> AnchorLine::parse(std::string_view line) {
    auto parsed = json::parse(line);
    if (!parsed) return std::unexpected(anchor_error(parsed.error().text()));
    const json::JsonValue& v = *parsed;
    AnchorLine out;
    auto seq = member_u64(v, "seq");
    if (!seq) return std::unexpected(anchor_error("anchor: missing/!u64 seq"));
    auto count = member_u64(v, "count");
    if (!count) return std::unexpected(anchor_error("anchor: missing/!u64 count"));
    out.seq = *seq;
    out.count = *count;
    out.head = member_string(v, "head", "");
    out.key_fpr = member_string(v, "key_fpr", "");
    auto at_ms = member_i64(v, "at_ms");
    if (!at_ms) return std::unexpected(anchor_error("anchor: missing/!i64 at_ms"));
    out.at_ms = *at_ms;
    out.prev = member_string(v, "prev", "");
    out.scheme = member_string(v, "scheme", "hmac");
    // A line without sig may carry its authenticator in mac; sig wins when both are present.
    // to_json writes only sig.
    if (const std::string* sig = json::get_string(v, "sig"))
        out.sig = *sig;
    else
        out.sig = member_string(v, "mac", "");
    return out;
}

// Builds the bytes that are signed or hashed. With seq 2, count 5, head ab, key_fpr k, at_ms 9,
// prev cd and scheme hmac, the result is 2, 5, ab, k, 9, cd, hmac joined by the separator. Order
// matters, since creation and verification must produce identical bytes. The sig field is left out
// because it is computed from this text, and including prev ties each line to the one before.
std::string AnchorLine::message() const {
    std::string m = std::to_string(seq);
    for (const std::string& part :
         {std::to_string(count), head, key_fpr, std::to_string(at_ms), prev, scheme}) {
        m += k_separator;
        m += part;
    }
    return m;
}

// Holds every field that parse reads back, sig included. Unlike in message(), the order of members
// has no effect, because parse finds them by name.
std::string AnchorLine::to_json() const {
    json::JsonValue v = json::JsonValue::object();
    v["at_ms"] = at_ms;
    v["count"] = count;
    v["head"] = head;
    v["key_fpr"] = key_fpr;
    v["prev"] = prev;
    v["scheme"] = scheme;
    v["seq"] = seq;
    v["sig"] = sig;
    return json::to_compact(v);
}

// This name is stored in new lines and compared when they are verified. A Mac without an audit key
// is a plain digest, so it gets a name of its own.
std::string AnchorKeys::scheme() const {
    if (const auto* mac = std::get_if<Mac>(&keys)) return mac->audit_key ? "hmac" : "sha256";
    return "ed25519";
}

AnchorLock::~AnchorLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the descriptor drops its flock
}

// Closes its own descriptor first, which releases the lock it held, and then takes over the other
// one. Setting the source to -1 keeps its destructor from closing a descriptor that now belongs
// here. Without the self check, the held lock would be closed.
AnchorLock& AnchorLock::operator=(AnchorLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// The caller passes the line without its newline. Success is reported only after the write, the
// sync and the close have all succeeded, and the first failure is the one returned.
Result<void> AnchorFileStore::append_line(std::string_view line) {
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(Error::io(errno));
    std::string text(line);
    text += '\n';
    auto written = write_all(fd, text);
    if (written && ::fsync(fd) != 0) written = std::unexpected(Error::io(errno));
    // The close comes first in the condition so that it runs even after a failed write; testing
    // written next keeps the earlier error.
    if (::close(fd) != 0 && written) written = std::unexpected(Error::io(errno));
    return written;
}

Result<std::vector<std::string>> AnchorFileStore::read_lines() {
    auto content = read_file_bytes(m_path);
    if (!content) {
        const Error& e = content.error();
        // A missing file counts as one without anchors. Other read failures are passed on, so an
        // unreadable file is not mistaken for an empty one.
        if (e.kind() == Error::Kind::Io && e.error_number() == ENOENT)
            return std::vector<std::string>{};
        return std::unexpected(content.error());
    }
    // Checked before splitting. A newline byte never occurs inside a multi-byte character, so each
    // piece is valid UTF-8 as well.
    if (!json::is_valid_utf8(*content))
        return std::unexpected(Error::chain("anchor file " + m_path + " is not valid UTF-8"));
    std::vector<std::string> lines;
    std::string_view rest(*content);
    while (!rest.empty()) {
        // On a last line without a newline this is npos: substr then takes all that remains, and
        // rest becomes empty, which ends the loop.
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Blank lines are dropped here, so the line numbers in verify_anchors count anchors, not
        // physical lines of the file.
        if (json::trim_unicode(line).empty()) continue;
        lines.emplace_back(line);
    }
    return lines;
}

// Locks the anchor file itself, creating it if needed so that the first anchor can be locked too.
// The lock is advisory: append_line writes through a second descriptor while this one is held, and
// only callers that also take the lock are kept waiting.
Result<AnchorLock> AnchorFileStore::lock() {
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(Error::io(errno));
    // Owns the descriptor from here on, so the error return below closes it.
    AnchorLock lock(fd);
    // Blocks until the current holder lets go. A signal can interrupt the wait with EINTR, which
    // is no failure, so the call is repeated.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return std::unexpected(Error::io(errno));
    }
    return lock;
}

std::string anchor_file_path() { return anchor_file_path_for(audit_db_path()); }

// VARN_AUDIT_ANCHORS replaces the path whatever the database is. Otherwise audit.db gives
// audit.db.anchors, next to the database.
std::string anchor_file_path_for(std::string_view db_path) {
    if (auto path = env_text("VARN_AUDIT_ANCHORS")) return *path;
    return std::string(db_path) + ".anchors";
}

// The URL setting affects only the notice; the store returned is the local file either way. A URL
// made of blanks counts as unset and prints nothing.
AnchorFileStore anchor_store_from_env() {
    if (auto url = env_text("VARN_AUDIT_ANCHOR_URL"); url && !json::trim_unicode(*url).empty()) {
        print_err("varn: VARN_AUDIT_ANCHOR_URL=" + *url + " ignored " + std::string(k_dash) +
                  " this build has no network anchoring (it needs -DVARN_FEATURE_NET_ANCHOR=ON); using the local "
                  "anchor file only.\n");
    }
    return AnchorFileStore(anchor_file_path());
}

// The presence of the key decides, not its length: an empty key still selects HMAC.
// AnchorKeys::scheme() makes the same distinction, so the name in a line matches how its
// authenticator was made.
std::string anchor_mac(const std::optional<Bytes>& audit_key, std::string_view message) {
    Digest d = audit_key ? hmac_sha256(*audit_key, message) : sha256(message);
    return to_hex(d);
}

namespace {

// `verify` checks every line under the keys of one scheme, so a file whose
// lines mix schemes fails under any configuration, for good. The refusal
// names what configures the file's own scheme.
Error mixed_scheme_error(std::string_view file_scheme, std::string_view scheme) {
    // The closing advice of the message. For a known scheme the settings that select it are added;
    // for an unknown one the text is replaced, since no setting could continue such a file.
    std::string keep = "keep '" + std::string(file_scheme) + "'";
    if (file_scheme == "ed25519")
        keep += " (selected by VARN_ANCHOR_KEY or VARN_ANCHOR_KEY_FILE)";
    else if (file_scheme == "hmac")
        keep += " (selected by VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE, with neither VARN_ANCHOR_KEY nor "
                "VARN_ANCHOR_KEY_FILE set)";
    else if (file_scheme == "sha256")
        keep += " (selected when none of VARN_ANCHOR_KEY, VARN_ANCHOR_KEY_FILE, VARN_AUDIT_KEY and "
                "VARN_AUDIT_KEY_FILE is set)";
    else
        keep = "'" + std::string(file_scheme) + "' is no scheme this build writes";
    return anchor_error("the anchor file holds '" + std::string(file_scheme) + "' anchors and this run would append '" +
                        std::string(scheme) + "'; verify rejects a file that mixes schemes: " + keep +
                        ", or name a new anchor file in VARN_AUDIT_ANCHORS");
}

}  // namespace

// Adds one anchor to the chain. The seq and prev fields come from the last stored line, the log's
// state from the caller, and the authenticator is computed last. Only the last line is parsed;
// checking the earlier ones is left to verify_anchors. A failure before the append adds no line to
// the store.
Result<AnchorLine> create_anchor(const AnchorKeys& keys, AnchorStore& store, std::uint64_t count,
                                 std::string_view head, std::string_view key_fpr, std::int64_t at_ms) {
    // Held from reading the last line to appending the next, so concurrent
    // `anchor` runs get distinct seq numbers and a straight chain.
    AnchorLock lock = VARN_TRY(store.lock());
    std::vector<std::string> lines = VARN_TRY(store.read_lines());
    AnchorLine line;
    // The first anchor has seq 1 and an empty prev, which is what verify_anchors expects of the
    // first line.
    line.seq = 1;
    std::string last_scheme;
    if (!lines.empty()) {
        AnchorLine last = VARN_TRY(AnchorLine::parse(lines.back()));
        // After a last line with seq 4 and sig ab, the new line gets seq 5 and prev ab.
        line.seq = last.seq + 1;
        line.prev = last.sig;
        last_scheme = std::move(last.scheme);
    }
    line.count = count;
    line.head = head;
    line.key_fpr = key_fpr;
    line.at_ms = at_ms;
    line.scheme = keys.scheme();
    // Refused before anything is signed or appended. The test for an empty store is needed because
    // last_scheme is then empty and would differ from every scheme.
    if (!lines.empty() && last_scheme != line.scheme) return std::unexpected(mixed_scheme_error(last_scheme, line.scheme));
    // Every field that message() covers must be set by now; a change after this point would no
    // longer match sig.
    std::string message = line.message();
    if (const auto* ed = std::get_if<AnchorKeys::Ed25519>(&keys.keys)) {
        // With only a public key configured, anchors can be verified but not made.
        if (!ed->signing_key)
            return std::unexpected(anchor_error("no Ed25519 signing key configured " + std::string(k_dash) +
                                                " cannot create anchors (set VARN_ANCHOR_KEY)"));
        Ed25519Signature signature = ed25519_sign(ed->signing_key->seed, message);
        line.sig = to_hex(signature);
    } else {
        line.sig = anchor_mac(std::get<AnchorKeys::Mac>(keys.keys).audit_key, message);
    }
    VARN_TRY(store.append_line(line.to_json()));
    return line;
}

namespace {

// The authenticity check of one line; its errors are wrapped with the seq.
Result<void> check_authenticator(const AnchorKeys& keys, const AnchorLine& line) {
    std::string message = line.message();
    if (const auto* mac = std::get_if<AnchorKeys::Mac>(&keys.keys)) {
        std::string expected = keys.scheme();
        // Compared before the authenticator so that a configuration problem gets its own message.
        // An hmac line read without an audit key is reported as a scheme mismatch, not as a bad
        // authenticator.
        if (line.scheme != expected)
            return std::unexpected(anchor_error("anchor scheme '" + line.scheme + "' does not match the configured '" +
                                                expected + "' key"));
        // Compares the hex as text, so sig must be spelled exactly as to_hex writes it.
        if (anchor_mac(mac->audit_key, message) != line.sig)
            return std::unexpected(anchor_error("anchor authenticator mismatch"));
        return {};
    }
    const auto& ed = std::get<AnchorKeys::Ed25519>(keys.keys);
    if (line.scheme != "ed25519")
        return std::unexpected(
            anchor_error("anchor scheme '" + line.scheme + "' does not match the configured 'ed25519' key"));
    auto bytes = from_hex(line.sig);
    if (!bytes) return std::unexpected(anchor_error("anchor signature is not hex"));
    Ed25519Signature signature{};
    // The size must match before the copy, because a longer sig would run past the end of the
    // fixed array.
    if (bytes->size() != signature.size()) return std::unexpected(signature_length_error());
    std::copy(bytes->begin(), bytes->end(), signature.begin());
    if (!ed25519_verify(ed.verifying_key, message, signature)) return std::unexpected(invalid_signature_error());
    return {};
}

}  // namespace

// Walks the whole chain, checking seq, prev and authenticator on each line, and then compares only
// the newest anchor with the audit log. The count and head of older anchors are not held against
// the records. Success returns that newest anchor, or an empty optional when there are no anchors
// at all, which callers must tell apart from a verified log.
Result<std::optional<AnchorLine>> verify_anchors(const AnchorKeys& keys, AnchorStore& store,
                                                 std::span<const AuditRecord> records, std::string_view log_fpr) {
    std::vector<std::string> lines = VARN_TRY(store.read_lines());
    if (lines.empty()) return std::optional<AnchorLine>();
    std::string prev;
    AnchorLine last;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::uint64_t n = i + 1;
        AnchorLine line = VARN_TRY(AnchorLine::parse(lines[i]));
        // Catches removed, repeated or reordered lines: if seq 1 is followed by seq 3, the second
        // line fails with got 3, expected 2.
        if (line.seq != n)
            return std::unexpected(anchor_error("anchor log: out-of-order seq at line " + std::to_string(n) +
                                                " (got " + std::to_string(line.seq) + ", expected " +
                                                std::to_string(n) + ")"));
        // Starts out empty, so the first line must have an empty prev; later lines must name the
        // sig just checked.
        if (line.prev != prev)
            return std::unexpected(
                anchor_error("anchor log: broken chain at seq " + std::to_string(line.seq) + " (prev mismatch)"));
        if (auto checked = check_authenticator(keys, line); !checked)
            return std::unexpected(anchor_error("anchor log: at seq " + std::to_string(line.seq) + " " +
                                                std::string(k_dash) + " " + checked.error().message()));
        // Copied before the next statement moves line away.
        prev = line.sig;
        last = std::move(line);
    }
    // The list was not empty, so last holds the final line here.
    if (last.key_fpr != log_fpr)
        return std::unexpected(anchor_error("anchor was made under a different audit key (anchored '" + last.key_fpr +
                                            "', log '" + std::string(log_fpr) + "')"));
    // A log may grow after it was anchored, so extra records are fine and only fewer are an error.
    // This check also keeps the index below in range.
    if (records.size() < last.count)
        return std::unexpected(anchor_error("audit truncated: " + std::to_string(last.count) +
                                            " records anchored at seq " + std::to_string(last.seq) + ", only " +
                                            std::to_string(records.size()) + " present"));
    // A count of 5 looks at records[4], the last record the anchor covers. A count of 0 has no
    // such record, and subtracting 1 would wrap around, so an empty head is expected instead.
    std::string_view expected_head = last.count == 0 ? std::string_view() : records[last.count - 1].hash;
    if (last.head != expected_head)
        return std::unexpected(anchor_error("audit history rewritten: record #" + std::to_string(last.count) +
                                            " no longer matches the anchored head (seq " + std::to_string(last.seq) +
                                            ")"));
    return std::optional<AnchorLine>(std::move(last));
}

Error invalid_signature_error() { return anchor_error("anchor signature is invalid"); }
Error signature_length_error() { return anchor_error("anchor signature has the wrong length"); }
Error invalid_public_key_error() { return anchor_error("invalid Ed25519 public key"); }

Ed25519SigningKey anchor_signing_key_from_seed(const Ed25519Seed& seed) {
    return Ed25519SigningKey{seed, ed25519_public_from_seed(seed)};
}

// Checks the length before copying, then that the bytes decode to a curve point. A bad key is thus
// refused here with its own message instead of turning up later as an invalid signature.
Result<Ed25519PublicKey> anchor_verifying_key_from_bytes(std::span<const std::uint8_t> bytes) {
    Ed25519PublicKey key{};
    if (bytes.size() != key.size()) return std::unexpected(invalid_public_key_error());
    std::copy(bytes.begin(), bytes.end(), key.begin());
    if (!ed25519_point_decodes(key)) return std::unexpected(invalid_public_key_error());
    return key;
}

Ed25519PublicKey anchor_public_key_from_seed(const Ed25519Seed& seed) { return ed25519_public_from_seed(seed); }

// Reads 32 bytes, either as hex from one variable or raw from the file another one names. It
// serves seeds and public keys alike, despite the return type. Problems are printed and end in
// nullopt rather than an error, so the caller moves on to its next source.
std::optional<Ed25519Seed> key_material_from_env(const char* variable, const char* file_variable,
                                                 std::string_view label) {
    if (auto hex = env_trimmed(variable)) {
        auto bytes = from_hex(*hex);
        if (bytes && bytes->size() == 32) {
            Ed25519Seed out{};
            std::copy(bytes->begin(), bytes->end(), out.begin());
            return out;
        }
        // There is no return after this, so a malformed value falls through to the file variable.
        print_err("varn: " + std::string(variable) + " must be 64 hex chars (32 bytes); ignoring\n");
    }
    if (auto path = env_trimmed(file_variable)) {
        auto content = read_file_bytes(*path);
        if (!content) {
            print_err("varn: cannot read " + std::string(file_variable) + ": " + content.error().message() +
                      "; ignoring\n");
            return std::nullopt;
        }
        // The file holds raw bytes, not hex: a file with 64 hex characters is 64 bytes long and is
        // refused, as is a raw key followed by a newline.
        if (content->size() != 32) {
            print_err("varn: " + std::string(file_variable) + " must be exactly 32 bytes (" + std::string(label) +
                      "); ignoring\n");
            return std::nullopt;
        }
        Ed25519Seed out{};
        std::copy(content->begin(), content->end(), out.begin());
        return out;
    }
    return std::nullopt;
}

// Tries a signing seed, then a public key, then the audit key, and the first usable one decides
// the scheme. A setting ignored as malformed counts as absent, so the choice can pass on to a
// later source.
AnchorKeys anchor_keys_from_env() {
    if (auto seed = key_material_from_env("VARN_ANCHOR_KEY", "VARN_ANCHOR_KEY_FILE", "Ed25519 seed")) {
        Ed25519SigningKey signing = anchor_signing_key_from_seed(*seed);
        // Copied out before signing is moved into the result.
        Ed25519PublicKey verifying = signing.verifying_key;
        return AnchorKeys{AnchorKeys::Ed25519{std::move(signing), verifying}};
    }
    if (auto pub = key_material_from_env("VARN_ANCHOR_PUBKEY", "VARN_ANCHOR_PUBKEY_FILE", "Ed25519 public key")) {
        auto key = anchor_verifying_key_from_bytes(*pub);
        if (key) return AnchorKeys{AnchorKeys::Ed25519{std::nullopt, *key}};
        print_err("varn: " + key.error().message() + "; falling back to the audit key\n");
    }
    // The audit key may be absent here, which selects the plain sha256 scheme.
    return AnchorKeys{AnchorKeys::Mac{audit_key_from_env()}};
}

// A clock set before 1970 gives 0. Verification does not compare times; the order of anchors rests
// on seq.
std::int64_t now_epoch_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

Result<void> cmd_anchor() {
    refuse_unknown_options("anchor", {}, "varn anchor");
    // An anchor commits what a trail holds; made over a database opened just
    // now at a mistyped path, it would vouch for an empty trail.
    AuditLog log = VARN_TRY(open_audit_log(IfMissing::Fail));
    // Both values come from one call because they belong together: verify_anchors looks for this
    // head at the record that count names.
    auto [count, head] = VARN_TRY(log.count_and_head());
    std::string fpr = log.key_fpr_text();
    std::string path = anchor_file_path();
    AnchorKeys keys = anchor_keys_from_env();
    AnchorFileStore store = anchor_store_from_env();
    std::int64_t at_ms = now_epoch_ms();
    // A negative count becomes 0, since a plain cast would turn it into a huge number of records.
    AnchorLine line = VARN_TRY(
        create_anchor(keys, store, static_cast<std::uint64_t>(count < 0 ? 0 : count), head, fpr, at_ms));
    // Printed only after the append succeeded. The head is shortened to 16 characters for display;
    // the file holds it in full.
    std::string out = "varn anchor: wrote anchor #" + std::to_string(line.seq) + " (" + line.scheme +
                      ", count=" + std::to_string(line.count) + ", head=" + hash_prefix(line.head, 16) +
                      std::string(k_ellipsis) + ", key=" + line.key_fpr + ") to " + path + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    bool audit_key = audit_key_from_env().has_value();
    if (!audit_key && !env_text("VARN_ANCHOR_KEY") && !env_text("VARN_ANCHOR_KEY_FILE"))
        print_err("varn: note " + std::string(k_dash) +
                  " the anchor is UNKEYED (SHA-256). Set VARN_ANCHOR_KEY (Ed25519, auditor-verifiable) or "
                  "VARN_AUDIT_KEY (HMAC) for a forgery-resistant anchor.\n");
    return {};
}

namespace {

// Writes a whole key file and syncs it; on failure a file this call created
// is removed again so that no partial key is left behind.
Result<void> write_key_file(const std::string& path, std::span<const std::uint8_t> bytes, int flags, mode_t mode) {
    // The caller's flags decide what an existing file means: O_EXCL makes the open fail, O_TRUNC
    // empties the file. The mode applies only when the open creates the file, so an existing one
    // keeps its permissions.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode);
    if (fd < 0) return std::unexpected(Error::io(errno));
    auto written = write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (written && ::fsync(fd) != 0) written = std::unexpected(Error::io(errno));
    if (::close(fd) != 0 && written) written = std::unexpected(Error::io(errno));
    // Only O_EXCL proves that this call created the file. Without it the file may have been there
    // before, so it is left in place.
    if (!written && (flags & O_EXCL)) ::unlink(path.c_str());
    return written;
}

// Ends the process with status 1 instead of returning an error. Both callers reach it before they
// have written any key.
[[noreturn]] void refuse_overwrite(const std::string& path) {
    print_err("varn anchor-keygen: refusing to overwrite existing " + path + "\n");
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

Result<void> cmd_anchor_keygen() {
    refuse_unknown_options("anchor-keygen", {}, "varn anchor-keygen [file]");
    auto args = command_args();
    std::string path = args.empty() ? std::string("varn-anchor.key") : args[0];
    struct stat info {};
    // An early check that avoids generating a seed for nothing. The exclusive open below is what
    // actually guarantees that no key is overwritten.
    if (::stat(path.c_str(), &info) == 0) refuse_overwrite(path);
    Ed25519Seed seed = VARN_TRY(ed25519_random_seed());
    Ed25519PublicKey pub = anchor_public_key_from_seed(seed);
    // O_EXCL also refuses a dangling link or a file made since the check
    // above; 0600 keeps the secret from other users from its first byte.
    auto secret = write_key_file(path, seed, O_EXCL, 0600);
    if (!secret) {
        // The file appeared after the check above, or is a dangling link, so the answer is the
        // same refusal.
        if (secret.error().kind() == Error::Kind::Io && secret.error().error_number() == EEXIST)
            refuse_overwrite(path);
        return std::unexpected(secret.error());
    }
    // Written after the secret, so no public file appears for a secret that could not be stored. A
    // leftover .pub file is replaced, because the path it belongs to held no key.
    VARN_TRY(write_key_file(path + ".pub", pub, O_TRUNC, 0644));
    std::string hex = to_hex(pub);
    // The public key is shown as hex because VARN_ANCHOR_PUBKEY takes hex, while the file
    // variables expect raw bytes such as those just written.
    std::string out = "varn anchor-keygen: wrote Ed25519 secret to " + path + " (0600 " + std::string(k_dash) +
                      " keep private) and public to " + path + ".pub\n" + "  public key (hex): " + hex + "\n" +
                      "  operator signs:   VARN_ANCHOR_KEY_FILE=" + path + " varn anchor\n" +
                      "  auditor verifies: VARN_ANCHOR_PUBKEY=" + hex + " varn verify\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return {};
}

}  // namespace varn
