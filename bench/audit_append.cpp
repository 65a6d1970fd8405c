// Audit append throughput against its floor. The baseline is the same loop of
// plain SQLite inserts into the same table with the same pragmas (WAL,
// synchronous FULL), one autocommit transaction each, so both sides pay one
// fsync per record; the chain adds a head read, a digest and an explicit
// write transaction. The figure of merit is the ratio, printed at the end.
// Also times `verify` over 100,000 records, unkeyed and keyed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audit.hpp"

namespace {

// Two SQLite files, one behind PlainInserter and one behind varn::AuditLog, take the same entries
// in turn, and the two times end up as counters on the benchmark state. A second benchmark fills a
// database with a valid chain through raw SQL and times the log's own check over it. RatioReporter
// reads those counters back by name after each run, gathers one line per run and prints them once
// all runs are over. All databases live in one temporary directory, which main removes last, when
// the benchmarks have closed their connections.
const varn::Bytes k_key(32, 0x5a);
constexpr int k_verify_rows = 100000;

// The directory is made on the first call and every later call returns the same path. mkdtemp
// overwrites the trailing XXXXXX in place, so the template has to be a writable string.
std::filesystem::path bench_dir() {
    static std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "varn-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

// The library may call a benchmark function several times while it settles on an iteration count,
// and each call asks for the same names. The -wal and -shm companions go too, since a leftover log
// must not be paired with a new database. Removing a file that does not exist is not an error
// here.
std::string fresh_db(const std::string& name) {
    auto path = bench_dir() / (name + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

// Accepts SQLITE_DONE and SQLITE_ROW besides SQLITE_OK, so the same check serves sqlite3_step as
// well as open, exec and prepare. Any other code ends the whole process, because figures from a
// half-failed run would mean nothing.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

// Only the last value depends on i, so records differ while their texts keep the same lengths and
// each costs about the same to write.
varn::AuditEntry sample_entry(std::int64_t i) {
    return {"run_command", "deny", "denied", "missing_capability:proc.exec", "", 1772355907000 + i};
}

// The baseline side: a plain table and insert statement with the store's
// pragmas, no chain.
class PlainInserter {
public:
    // Needs a path with no database behind it: the CREATE TABLE has no IF NOT EXISTS and would
    // abort on a second use. The statement is prepared once here, which keeps SQL parsing out of
    // the timed inserts.
    explicit PlainInserter(const std::string& path) {
        check(sqlite3_open_v2(path.c_str(), &m_db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                              nullptr),
              m_db, "open");
        check(sqlite3_exec(m_db, "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;PRAGMA busy_timeout=5000;",
                           nullptr, nullptr, nullptr),
              m_db, "pragmas");
        check(sqlite3_exec(m_db,
                           "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, at_ms "
                           "INTEGER NOT NULL, tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT NULL, "
                           "reason TEXT NOT NULL, principal TEXT NOT NULL DEFAULT '', hash TEXT NOT NULL);",
                           nullptr, nullptr, nullptr),
              m_db, "schema");
        check(sqlite3_prepare_v3(m_db,
                                 "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, "
                                 "hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                 -1, SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr),
              m_db, "prepare");
    }
    ~PlainInserter() {
        // The statement goes before its connection; sqlite3_close_v2 would otherwise keep the
        // connection alive until the statement is finalized.
        sqlite3_finalize(m_insert);
        sqlite3_close_v2(m_db);
    }
    // The object owns both raw handles, so a copy would finalize and close them a second time.
    PlainInserter(const PlainInserter&) = delete;
    PlainInserter& operator=(const PlainInserter&) = delete;

    void insert(const varn::AuditEntry& e) {
        // A constant takes the place of a digest, so the baseline writes hash columns without
        // computing anything.
        static const std::string hash(64, 'a');
        auto text = [&](int index, const std::string& value) {
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the
            // entry must stay alive until the step is done. The pointers stay bound after the
            // reset, which is harmless only because each call rebinds all eight parameters before
            // stepping.
            sqlite3_bind_text(m_insert, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        };
        text(1, hash);
        sqlite3_bind_int64(m_insert, 2, e.at_ms);
        text(3, e.tool);
        text(4, e.decision);
        text(5, e.outcome);
        text(6, e.reason);
        text(7, e.principal);
        text(8, hash);
        // With no open transaction the step also commits, so the sync to disk falls inside the
        // time the caller measures.
        check(sqlite3_step(m_insert), m_db, "insert");
        // Lets the statement run again on the next call.
        sqlite3_reset(m_insert);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

// Each iteration does one plain insert and one chained append, on two files
// in the same directory, timed apart. Pairing them puts both under the same
// disk conditions: fsync latency drifts far more between runs than the chain
// costs.
void BM_AppendVsPlainInsert(benchmark::State& state) {
    bool keyed = state.range(0) != 0;
    PlainInserter plain(fresh_db(keyed ? "plain_k" : "plain_u"));
    auto log = varn::AuditLog::open(fresh_db(keyed ? "keyed" : "unkeyed"),
                                    keyed ? std::optional(k_key) : std::nullopt);
    if (!log) {
        state.SkipWithError(log.error().message().c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    // The braces matter: without them both durations would start with indeterminate values.
    Clock::duration plain_time{}, chain_time{};
    std::int64_t i = 0;
    for (auto _ : state) {
        varn::AuditEntry e = sample_entry(i++);
        // Alternate which side goes first so neither always follows the
        // other's fsync.
        for (int side = 0; side < 2; ++side) {
            // i was already incremented above. In the first iteration i is 1, so side 0 gives true
            // == false and the plain insert goes first; in the second i is 2 and the append goes
            // first.
            bool chain_side = (side == 0) == (i % 2 == 0);
            auto start = Clock::now();
            if (chain_side) {
                auto record = log->append(e);
                if (!record) {
                    // After an error the function returns before any counter is set, and the
                    // reporter leaves such runs out of the summary.
                    state.SkipWithError(record.error().message().c_str());
                    return;
                }
                chain_time += Clock::now() - start;
            } else {
                plain.insert(e);
                plain_time += Clock::now() - start;
            }
        }
    }
    double n = static_cast<double>(state.iterations());
    double plain_us = std::chrono::duration<double, std::micro>(plain_time).count() / n;
    double chain_us = std::chrono::duration<double, std::micro>(chain_time).count() / n;
    // RatioReporter looks these five names up as strings, and a missing one makes its at() call
    // throw, so rename them in both places.
    state.counters["plain_us"] = plain_us;
    state.counters["chain_us"] = chain_us;
    // With 550 us for the chain and 500 us for the plain insert this is 1.1, shown in the summary
    // as +10.0%.
    state.counters["ratio"] = chain_us / plain_us;
    state.counters["appends_per_s"] = 1e6 / chain_us;
    state.counters["inserts_per_s"] = 1e6 / plain_us;
}

// A log of 100,000 valid records, built in one transaction (building it
// through `append` would cost 100,000 fsyncs).
std::string verify_fixture(bool keyed) {
    std::string path = fresh_db(keyed ? "verify_keyed" : "verify_unkeyed");
    // Opening the log first creates the database and the audit table that the raw insert below
    // relies on. The log also supplies record_hash, so the hashes depend on the same key that
    // verify will use.
    auto log = varn::AuditLog::open(path, keyed ? std::optional(k_key) : std::nullopt);
    if (!log) std::abort();
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE this fails if the log has not made the file.
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                             -1, &insert, nullptr),
          db, "prepare");
    // The first record has an empty previous hash; from then on each row stores the hash of the
    // row before it.
    std::string prev;
    for (int i = 0; i < k_verify_rows; ++i) {
        varn::AuditEntry e = sample_entry(i);
        std::string hash = log->record_hash(e, prev);
        sqlite3_bind_text(insert, 1, prev.data(), static_cast<int>(prev.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, e.at_ms);
        sqlite3_bind_text(insert, 3, e.tool.data(), static_cast<int>(e.tool.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, e.decision.data(), static_cast<int>(e.decision.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, e.outcome.data(), static_cast<int>(e.outcome.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, e.reason.data(), static_cast<int>(e.reason.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, e.principal.data(), static_cast<int>(e.principal.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        // Must come after the step, since this row's prev_hash column needs the old value.
        prev = std::move(hash);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close_v2(db);
    return path;
}

void BM_Verify100k(benchmark::State& state) {
    bool keyed = state.range(0) != 0;
    std::string path = verify_fixture(keyed);
    // Has to use the same key choice as the fixture, or the stored hashes would not match.
    auto log = varn::AuditLog::open(path, keyed ? std::optional(k_key) : std::nullopt);
    if (!log) {
        state.SkipWithError(log.error().message().c_str());
        return;
    }
    (void)log->verify();  // warm-up: the first pass also pays for fresh heap pages
    for (auto _ : state) {
        auto verified = log->verify();
        // The count is compared too, so a pass that covered fewer records cannot be reported as a
        // fast one.
        if (!verified || *verified != k_verify_rows) {
            state.SkipWithError("verify failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * k_verify_rows);
}

BENCHMARK(BM_AppendVsPlainInsert)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(5.0);
// A fixed iteration count spares the library its trial runs, each of which would rebuild the
// fixture.
BENCHMARK(BM_Verify100k)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Collects the figures of merit and prints them together at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // An errored run has no counters to read.
            if (run.error_occurred) continue;
            std::string name = run.run_name.function_name + "/" + run.run_name.args;
            // Only the append benchmark sets "ratio", so its presence tells the two kinds of run
            // apart.
            if (auto it = run.counters.find("ratio"); it != run.counters.end()) {
                char line[256];
                std::snprintf(line, sizeof line,
                              "  %-28s chain %7.1f us (%6.0f/s)  plain %7.1f us (%6.0f/s)  ratio %.3f (%+.1f%%)\n",
                              name.c_str(), run.counters.at("chain_us").value, run.counters.at("appends_per_s").value,
                              run.counters.at("plain_us").value, run.counters.at("inserts_per_s").value,
                              it->second.value, (it->second.value - 1.0) * 100.0);
                m_lines += line;
            } else {
                char line[256];
                // GetAdjustedRealTime answers in the unit the benchmark was registered with, so
                // the "ms" here holds only while BM_Verify100k keeps kMillisecond.
                std::snprintf(line, sizeof line, "  %-28s %7.1f ms per verify of %d records\n", name.c_str(),
                              run.GetAdjustedRealTime(), k_verify_rows);
                m_lines += line;
            }
        }
    }
    void print_summary() const {
        std::printf("\nsummary (append target: chain under 1.10x the plain insert; verify target: under 1000 ms)\n%s",
                    m_lines.c_str());
    }

private:
    std::string m_lines;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code form keeps a failed clean-up from throwing after the results are printed.
    std::filesystem::remove_all(bench_dir(), ec);
    return 0;
}
