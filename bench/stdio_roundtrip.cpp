// Calls per second through `varn serve` on its standard streams, the way an
// agent's harness drives it: a raw client (no SDK) completes the handshake,
// writes N pipelined tools/call lines (read_file of a small file, profile
// reviewer) and reads the N answers. Measured in one run, interleaved round
// by round so that drift hits every side alike:
//
//   varn, audit database on tmpfs   against the SDK peer (bench/peers/mcp_peer.mjs:
//                                   McpServer over stdio, same tool, no audit)
//   varn, audit database on disk    against the disk's floor: a loop of SQLite
//                                   commits with the audit pragmas (WAL,
//                                   synchronous FULL), one per record
//
// Goals: tmpfs at least 3x the peer; disk at least 90% of the floor.
//
// Usage: bench_stdio_roundtrip [path/to/varn]
// Environment: CALLS (tmpfs and peer, default 20000), DISK_CALLS (disk and
// floor, default 2000), ROUNDS (default 3), DISK_DIR (default: the system's
// temporary folder), SHM_DIR (default /dev/shm).
// Not a Google Benchmark: the figures are whole-process round trips.

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path k_bench_dir = fs::path(__FILE__).parent_path();

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "stdio_roundtrip: %s\n", message.c_str());
    std::exit(1);
}

std::size_t env_count(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 10);
    if (*end != '\0' || n == 0) die(std::string(name) + " must be a positive number");
    return n;
}

std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

std::string filesystem_name(const fs::path& dir) {
    struct statfs info {};
    if (::statfs(dir.c_str(), &info) != 0) return "?";
    switch (info.f_type) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext2/3/4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794c7630: return "overlayfs";
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
        return hex;
    }
    }
}

fs::path make_temp_dir(const fs::path& parent) {
    std::string tmpl = (parent / "varn-roundtrip-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) die("cannot create a folder under " + parent.string());
    return tmpl;
}

// One server process with pipes to its standard input and output; its
// standard error goes to a file for the post-mortem.
class Server {
public:
    Server(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& err_file) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) die("pipe");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 5) != "VARN_") env.emplace_back(*e);
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp, args;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_copy = argv;
        for (auto& s : argv_copy) args.push_back(s.data());
        args.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) ::dup2(err, 2);
            ::execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_to = in[1];
        m_from = out[0];
    }
    ~Server() {
        if (m_to >= 0) ::close(m_to);
        if (m_from >= 0) ::close(m_from);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }

    void write_all(std::string_view text) {
        while (!text.empty()) {
            ssize_t n = ::write(m_to, text.data(), text.size());
            if (n <= 0) die("the server stopped reading");
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The next line of the server's output, without its line feed.
    std::string read_line() {
        for (;;) {
            auto newline = m_buffer.find('\n', m_scan);
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(m_start, newline - m_start);
                m_start = m_scan = newline + 1;
                return line;
            }
            // Keep only the unfinished line before reading more.
            m_buffer.erase(0, m_start);
            m_start = 0;
            m_scan = m_buffer.size();
            char chunk[65536];
            ssize_t n = ::read(m_from, chunk, sizeof chunk);
            if (n <= 0) die("the server ended its output early");
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Ends the input and waits; the exit status.
    int finish() {
        ::close(std::exchange(m_to, -1));
        int status = 0;
        ::waitpid(std::exchange(m_pid, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
    std::string m_buffer;
    std::size_t m_start = 0;  // where the next line begins
    std::size_t m_scan = 0;   // where the search for its line feed goes on
};

const std::string k_handshake =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// Calls per second for `calls` pipelined read_file calls: the clock runs
// from the first call written to the last answer read.
double roundtrip(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::size_t calls,
                 const fs::path& err_file) {
    std::string burst;
    for (std::size_t i = 1; i <= calls; ++i)
        burst += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                 R"(,"method":"tools/call","params":{"name":"read_file","arguments":{"path":"notes.txt"}}})" "\n";

    Server server(argv, env, err_file);
    server.write_all(k_handshake);
    std::string init = server.read_line();
    if (init.find("\"result\"") == std::string::npos) die("handshake refused: " + init);

    const auto start = Clock::now();
    std::thread writer([&] { server.write_all(burst); });
    for (std::size_t i = 1; i <= calls; ++i) {
        std::string answer = server.read_line();
        if (answer.find("hello") == std::string::npos || answer.find("isError") != std::string::npos)
            die("unexpected answer: " + answer);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    if (int code = server.finish(); code != 0) die(argv[0] + " exited with " + std::to_string(code));
    return static_cast<double>(calls) / seconds;
}

// Commits per second of the floor: one autocommit insert per record, with
// the audit store's pragmas and a row of the same shape.
double commit_floor(const fs::path& dir, std::size_t commits) {
    const fs::path path = dir / "floor.db";
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("floor: open");
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(std::string("floor: ") + sqlite3_errmsg(db));
    };
    exec("PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;PRAGMA busy_timeout=5000;");
    exec("CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, at_ms INTEGER NOT NULL, "
         "tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT NULL, reason TEXT NOT NULL, principal TEXT NOT "
         "NULL DEFAULT '', hash TEXT NOT NULL);");
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
                           "VALUES (?1, ?2, 'read_file', 'allow', 'executed', 'read 6 bytes', '', ?1)",
                           -1, &insert, nullptr) != SQLITE_OK)
        die("floor: prepare");
    const std::string hash(64, 'a');
    const auto start = Clock::now();
    for (std::size_t i = 0; i < commits; ++i) {
        sqlite3_bind_text(insert, 1, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(1772355907000 + i));
        if (sqlite3_step(insert) != SQLITE_DONE) die("floor: insert");
        sqlite3_reset(insert);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
    return static_cast<double>(commits) / seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::absolute(argv[0]);
    std::string varn = argc > 1 ? argv[1] : (self.parent_path().parent_path() / "varn").string();
    if (::access(varn.c_str(), X_OK) != 0) die("no varn binary at " + varn + " (pass its path)");
    const std::size_t calls = env_count("CALLS", 20000);
    const std::size_t disk_calls = env_count("DISK_CALLS", 2000);
    const std::size_t rounds = env_count("ROUNDS", 3);
    const fs::path shm_parent = std::getenv("SHM_DIR") ? std::getenv("SHM_DIR") : "/dev/shm";
    const fs::path disk_parent = std::getenv("DISK_DIR") ? std::getenv("DISK_DIR") : fs::temp_directory_path().string();

    const fs::path shm = make_temp_dir(shm_parent);
    const fs::path disk = make_temp_dir(disk_parent);
    const fs::path workspace = disk / "ws";
    fs::create_directories(workspace);
    std::FILE* notes = std::fopen((workspace / "notes.txt").c_str(), "w");
    std::fputs("hello\n", notes);
    std::fclose(notes);

    std::optional<std::string> node = find_on_path("node");
    const fs::path peer = k_bench_dir / "peers" / "mcp_peer.mjs";
    const bool have_peer = node && fs::exists(k_bench_dir / "peers" / "node_modules" / "@modelcontextprotocol" / "sdk");

    std::printf("varn serve over stdio, read_file, pipelined; %zu rounds, median\n", rounds);
    std::printf("  tmpfs dir %s (%s), disk dir %s (%s)\n", shm.c_str(), filesystem_name(shm).c_str(), disk.c_str(),
                filesystem_name(disk).c_str());
    if (!have_peer) std::printf("  peer skipped: needs node and `npm ci` in bench/peers\n");
    std::fflush(stdout);

    std::vector<double> on_tmpfs, on_disk, by_peer, floor;
    for (std::size_t round = 0; round < rounds; ++round) {
        auto db_env = [&](const fs::path& dir) {
            const fs::path db = dir / ("audit-" + std::to_string(round) + ".db");
            return std::vector<std::string>{"VARN_AUDIT_DB=" + db.string(), "VARN_WORKSPACE=" + workspace.string()};
        };
        on_tmpfs.push_back(roundtrip({varn, "serve"}, db_env(shm), calls, disk / "varn-tmpfs.err"));
        if (have_peer) by_peer.push_back(roundtrip({*node, peer.string(), workspace.string()}, {}, calls, disk / "peer.err"));
        on_disk.push_back(roundtrip({varn, "serve"}, db_env(disk), disk_calls, disk / "varn-disk.err"));
        floor.push_back(commit_floor(disk, disk_calls));
    }

    const double tmpfs_rate = median(on_tmpfs), disk_rate = median(on_disk), floor_rate = median(floor);
    std::printf("  varn, audit on tmpfs   %10.0f calls/s   (%zu calls)\n", tmpfs_rate, calls);
    if (have_peer) std::printf("  SDK peer, no audit     %10.0f calls/s   (%zu calls)\n", median(by_peer), calls);
    std::printf("  varn, audit on disk    %10.0f calls/s   (%zu calls)\n", disk_rate, disk_calls);
    std::printf("  SQLite commit floor    %10.0f commits/s (%zu commits)\n", floor_rate, disk_calls);
    if (have_peer)
        std::printf("  tmpfs / peer  = %.2fx (goal >= 3x)\n", tmpfs_rate / median(by_peer));
    std::printf("  disk / floor  = %.0f%% (goal >= 90%%)\n", 100.0 * disk_rate / floor_rate);

    fs::remove_all(shm);
    fs::remove_all(disk);
    return 0;
}
