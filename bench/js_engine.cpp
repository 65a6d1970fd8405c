// The JavaScript engine's speed against peer engines, in one run: a fixed
// set of CPU-bound scripts through run_sandboxed_js (the path of `run_code`,
// parse and realm set-up included) and through the peers `duk`, `mujs` and
// Node.js (for reference), each started as its own process. Printed per
// script: each engine's time, varn's ratio to each peer and the geometric
// means; then each engine's peak RSS per script, the time of an empty run
// (realm set-up included), the time a plain loop takes to reach the
// 50,000,000-step limit of `run_code`, and what the run's memory account
// costs (each script with and without it).
//
// Times are CPU time (user plus system), not wall time: the machine is
// shared, and CPU time is what a run costs whatever else runs beside it.
// A peer's time is its process's CPU time less the CPU time of the same
// peer on an empty script (its start-up), best of the repetitions; varn's
// is the CPU time of this process across the run (the script thread
// included). The
// peers `duk` and `mujs` speak ES5 only: for the two scripts whose syntax
// they lack (class, generator) they run the same computation written in
// ES5, marked "es5" in the table; the BigInt script has no ES5 form and is
// not run by them. Every engine's console output must equal Node's, or the
// row says so. A peer that is not installed shows as "-" (bench/js_engine.sh
// installs them).
//
// A script that varn does not complete shows as "fail" and is left out of
// the means.
//
// Usage: bench_js_engine [--reps N] [--only NAME]
//        bench_js_engine --run FILE     (one script file through varn: its
//                                        console, outcome and CPU time)
//        bench_js_engine --child NAME   (internal: one varn run, for its RSS)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "js/parser.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/stack_thread.hpp"
#include "tools.hpp"

namespace {

struct Script {
    const char* name;
    // Run by varn and Node.
    const char* source;
    // Run by duk and mujs: the ES5 form, or nullptr when `source` is ES5
    // already. Unsupported by them when `peers_unsupported` is set.
    const char* es5 = nullptr;
    bool peers_unsupported = false;
};

// Each script prints a check line so that every engine is seen to compute
// the same thing. Sizes keep varn within run_code's default limits
// (50,000,000 steps, 5,000,000 objects).
const Script k_scripts[] = {
    {"fib", R"JS(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
console.log(fib(25));
)JS"},
    {"arith_loop", R"JS(
var s = 0;
for (var i = 0; i < 2000000; i++) { s = (s + i * 7) % 1000003; }
console.log(s);
)JS"},
    {"string_build", R"JS(
var parts = [];
for (var i = 0; i < 20000; i++) parts.push('item' + i);
var text = parts.join(',');
var total = 0;
for (var r = 0; r < 20; r++) { var fields = text.split(','); total += fields.length; text = fields.join(';').split(';').join(','); }
var s = '';
for (var j = 0; j < 50000; j++) s += String.fromCharCode(97 + j % 26);
console.log(total, text.length, s.length, s.slice(0, 5));
)JS"},
    {"array_ops", R"JS(
var a = [];
for (var i = 0; i < 20000; i++) a.push((i * 7919) % 100003);
var sum = 0;
for (var r = 0; r < 5; r++) {
  var m = a.map(function (x) { return x * 2; }).filter(function (x) { return x % 3 === 0; });
  sum += m.reduce(function (acc, x) { return acc + x; }, 0);
}
var sorted = a.slice(0, 1000).sort(function (x, y) { return x - y; });
console.log(sum, sorted[0], sorted[sorted.length - 1], sorted[500]);
)JS"},
    {"object_churn", R"JS(
var total = 0;
var keys = ['e0', 'e1', 'e2', 'e3', 'e4', 'e5', 'e6', 'e7', 'e8', 'e9'];
for (var i = 0; i < 100000; i++) {
  var o = { a: i, b: i + 1, c: i + 2 };
  o.d = o.a + o.b;
  var k = keys[i % 10];
  o[k] = o.c;
  delete o.b;
  total += o.a + o.c + o.d + o[k] + (o.b === undefined ? 1 : 0);
}
console.log(total);
)JS"},
    {"closures", R"JS(
function counter(start) {
  var n = start;
  return { inc: function () { n++; return n; }, get: function () { return n; } };
}
function adder(k) { return function (x) { return x + k; }; }
var total = 0;
for (var i = 0; i < 50000; i++) {
  var c = counter(i);
  c.inc(); c.inc();
  total += adder(i)(c.get());
}
console.log(total);
)JS"},
    {"class_methods", R"JS(
class Vec {
  constructor(x, y) { this.x = x; this.y = y; }
  add(o) { return new Vec(this.x + o.x, this.y + o.y); }
  dot(o) { return this.x * o.x + this.y * o.y; }
}
var acc = new Vec(0, 0), step = new Vec(1, 2), d = 0;
for (var i = 0; i < 100000; i++) { acc = acc.add(step); d += acc.dot(step) % 7; }
console.log(acc.x, acc.y, d);
)JS",
     R"JS(
function Vec(x, y) { this.x = x; this.y = y; }
Vec.prototype.add = function (o) { return new Vec(this.x + o.x, this.y + o.y); };
Vec.prototype.dot = function (o) { return this.x * o.x + this.y * o.y; };
var acc = new Vec(0, 0), step = new Vec(1, 2), d = 0;
for (var i = 0; i < 100000; i++) { acc = acc.add(step); d += acc.dot(step) % 7; }
console.log(acc.x, acc.y, d);
)JS"},
    {"json_roundtrip", R"JS(
var items = [];
for (var i = 0; i < 2000; i++) items.push({ id: i, name: 'item ' + i, tags: ['a', 'b', 'c'], price: i * 1.25, ok: i % 2 === 0, nested: { x: i, y: [i, i + 1] } });
var doc = { items: items, count: items.length };
var total = 0;
for (var r = 0; r < 10; r++) {
  var text = JSON.stringify(doc);
  var back = JSON.parse(text);
  total += text.length + back.items[r].nested.y[1];
  doc = back;
}
console.log(total);
)JS"},
    {"regexp_match", R"JS(
var words = [];
for (var i = 0; i < 2000; i++) words.push('user' + i + '@host' + (i % 50) + '.com', 'word' + i, '#' + (i * 31 % 997));
var text = words.join(' ');
var re = /(\w+)@(\w+)\.com/g;
var count = 0, hosts = 0, m;
for (var r = 0; r < 5; r++) {
  re.lastIndex = 0;
  while ((m = re.exec(text)) !== null) { count++; if (m[2] === 'host7') hosts++; }
}
var replaced = text.replace(/#(\d+)/g, function (all, n) { return '<' + n + '>'; });
console.log(count, hosts, replaced.length, /^user0@/.test(text));
)JS"},
    {"bigint_factorial", R"JS(
var f = 1n;
for (var i = 1n; i <= 3000n; i++) f *= i;
var text = f.toString();
console.log(text.length, text.slice(0, 12));
)JS",
     nullptr, true},
    {"generator_pipeline", R"JS(
function* range(n) { for (let i = 0; i < n; i++) yield i; }
function* map(it, f) { for (const x of it) yield f(x); }
function* filter(it, p) { for (const x of it) if (p(x)) yield x; }
let sum = 0, count = 0;
for (const x of filter(map(range(50000), x => x * 3), x => x % 2 === 0)) { sum += x; count++; }
console.log(sum, count);
)JS",
     R"JS(
function range(n) { var i = 0; return { next: function () { return i < n ? { value: i++, done: false } : { value: undefined, done: true }; } }; }
function map(it, f) { return { next: function () { var r = it.next(); return r.done ? r : { value: f(r.value), done: false }; } }; }
function filter(it, p) { return { next: function () { for (;;) { var r = it.next(); if (r.done || p(r.value)) return r; } } }; }
var sum = 0, count = 0, it = filter(map(range(50000), function (x) { return x * 3; }), function (x) { return x % 2 === 0; });
for (var r = it.next(); !r.done; r = it.next()) { sum += r.value; count++; }
console.log(sum, count);
)JS"},
};

// Put before the scripts of the ES5 peers, which may lack `console.log` (or
// `console` altogether) but have `print`.
constexpr std::string_view k_console_shim =
    "(function (g) { if (!g.console) g.console = { log: print }; else if (!g.console.log) g.console.log = print; })(this);\n";

double seconds_of(const struct timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

double cpu_seconds(const struct rusage& usage) { return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime); }

// CPU time of this process so far, every thread included.
double now_seconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpu_seconds(usage);
}

constexpr rlim_t k_peer_cpu_seconds = 60;

struct ProcessRun {
    bool started = false;
    int exit_status = -1;
    double seconds = 0;
    long max_rss_kib = 0;
    std::string out;
};

// Runs `argv` with its standard output captured; CPU time and peak RSS from
// wait4.
ProcessRun spawn_and_wait(const std::vector<std::string>& argv) {
    ProcessRun run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return run;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return run;
    }
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        // A peer that takes pathologically long on a script (mujs's regexp
        // search grows faster than the text) is stopped by the kernel and
        // reported as failed instead of holding the run.
        struct rlimit cpu {k_peer_cpu_seconds, k_peer_cpu_seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        // A peer's diagnostics would interleave with the table; a failure
        // shows as its exit status.
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = cpu_seconds(usage);
    run.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.max_rss_kib = usage.ru_maxrss;
    return run;
}

// Linux carries a process's peak RSS across exec, so a child forked from
// this process after varn's in-process runs would report this process's
// peak, not its program's. Every child is therefore started by a launcher
// forked at the start, while this process is still small; its size is the
// floor of every reported RSS (printed). Requests and answers are frames
// of length-prefixed strings over two pipes.
struct Launcher {
    int to_launcher = -1;
    int from_launcher = -1;
};
Launcher g_launcher;

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_string(int fd, const std::string& text) {
    const std::uint64_t size = text.size();
    return write_all(fd, &size, sizeof size) && write_all(fd, text.data(), text.size());
}

bool read_string(int fd, std::string& text) {
    std::uint64_t size = 0;
    if (!read_all(fd, &size, sizeof size)) return false;
    text.resize(size);
    return read_all(fd, text.data(), size);
}

void launcher_loop(int requests, int answers) {
    for (;;) {
        std::uint64_t count = 0;
        if (!read_all(requests, &count, sizeof count)) _exit(0);
        std::vector<std::string> argv(count);
        for (std::string& arg : argv)
            if (!read_string(requests, arg)) _exit(0);
        ProcessRun run = spawn_and_wait(argv);
        const std::int64_t fields[] = {run.started, run.exit_status, run.max_rss_kib};
        if (!write_all(answers, fields, sizeof fields) || !write_all(answers, &run.seconds, sizeof run.seconds) ||
            !write_string(answers, run.out))
            _exit(0);
    }
}

void start_launcher() {
    int requests[2];
    int answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(requests[1]);
        close(answers[0]);
        launcher_loop(requests[0], answers[1]);
        _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    if (pid < 0) {
        close(requests[1]);
        close(answers[0]);
        return;
    }
    g_launcher = {requests[1], answers[0]};
}

ProcessRun run_process(const std::vector<std::string>& argv) {
    if (g_launcher.to_launcher < 0) return spawn_and_wait(argv);
    ProcessRun run;
    const std::uint64_t count = argv.size();
    bool sent = write_all(g_launcher.to_launcher, &count, sizeof count);
    for (const std::string& arg : argv) sent = sent && write_string(g_launcher.to_launcher, arg);
    std::int64_t fields[3] = {};
    if (!sent || !read_all(g_launcher.from_launcher, fields, sizeof fields) ||
        !read_all(g_launcher.from_launcher, &run.seconds, sizeof run.seconds) ||
        !read_string(g_launcher.from_launcher, run.out))
        return ProcessRun{};
    run.started = fields[0] != 0;
    run.exit_status = static_cast<int>(fields[1]);
    run.max_rss_kib = fields[2];
    return run;
}

long own_rss_kib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::string joined_console(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

struct Measure {
    bool ran = false;
    std::string note;  // why it did not run, or a wrong answer
    double seconds = 0;
    long rss_kib = 0;
    std::string out;
};

struct Peer {
    const char* label;
    const char* program;
    bool es5_only;
    bool present = false;
    double startup = 0;
    std::string dir;
};

std::string write_file(const std::string& dir, const std::string& name, std::string_view text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Measure measure_peer(const Peer& peer, const Script& script, int reps) {
    Measure m;
    if (!peer.present) {
        m.note = "-";
        return m;
    }
    if (peer.es5_only && script.peers_unsupported) {
        m.note = "n/a";
        return m;
    }
    const char* body = peer.es5_only && script.es5 ? script.es5 : script.source;
    std::string path = write_file(peer.dir, std::string(script.name) + "_" + peer.label + ".js",
                                  std::string(peer.es5_only ? k_console_shim : "") + body);
    double best = 1e100;
    for (int r = 0; r < reps; ++r) {
        ProcessRun run = run_process({peer.program, path});
        if (!run.started || run.exit_status != 0) {
            m.note = "failed (exit " + std::to_string(run.exit_status) + ")";
            return m;
        }
        best = std::min(best, run.seconds);
        m.rss_kib = std::max(m.rss_kib, run.max_rss_kib);
        m.out = run.out;
    }
    m.ran = true;
    m.seconds = std::max(0.0, best - peer.startup);
    return m;
}

// varn: in this process, through run_sandboxed_js with run_code's limits.
Measure measure_varn(const Script& script, int reps, const std::string& self) {
    Measure m;
    double best = 1e100;
    for (int r = 0; r < reps; ++r) {
        const double start = now_seconds();
        varn::SandboxOutcome outcome = varn::run_sandboxed_js(script.source, varn::RunLimits{});
        const double took = now_seconds() - start;
        if (outcome.kind != varn::SandboxOutcome::Kind::Completed) {
            m.note = "failed: " + outcome.message;
            return m;
        }
        best = std::min(best, took);
        m.out = joined_console(outcome.console);
    }
    m.ran = true;
    m.seconds = best;
    // Peak RSS in a process of its own, so that earlier runs do not count.
    ProcessRun child = run_process({self, "--child", script.name});
    m.rss_kib = child.max_rss_kib;
    return m;
}

// One run as run_script makes it (parse, realm, run_code's limits, on a
// thread with the engine's stack), with or without the run's memory
// account: whether it completed.
bool run_engine(const char* source, bool accounted) {
    bool completed = false;
    auto ran = js::run_with_stack(js::k_engine_stack_bytes, [&] {
        std::optional<js::memory::AccountScope> account;
        if (accounted) account.emplace(std::uint64_t{1} << 30);
        js::JsExpected<js::Program> program = js::parse_program(source);
        if (!program) return;
        js::Interpreter interp(js::RealmSetup::Full);
        js::RunLimits limits;
        limits.step_limit = 50'000'000;
        limits.object_limit = 5'000'000;
        limits.buffer_limit = 268'435'456;
        interp.set_limits(limits);
        completed = interp.run_program(*program).has_value();
    });
    return ran.has_value() && completed;
}

int run_child(std::string_view name) {
    for (const Script& script : k_scripts) {
        if (name != script.name) continue;
        varn::SandboxOutcome outcome = varn::run_sandboxed_js(script.source, varn::RunLimits{});
        return outcome.kind == varn::SandboxOutcome::Kind::Completed ? 0 : 1;
    }
    return 2;
}

int run_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double start = now_seconds();
    varn::SandboxOutcome outcome = varn::run_sandboxed_js(source, varn::RunLimits{});
    const double took = now_seconds() - start;
    for (const std::string& line : outcome.console) std::printf("%s\n", line.c_str());
    if (outcome.kind == varn::SandboxOutcome::Kind::Completed)
        std::printf("completed: %s\n", outcome.completion.value_or("undefined").c_str());
    else
        std::printf("ended: %s\n", outcome.message.c_str());
    std::printf("%.1f CPU ms\n", took * 1e3);
    return outcome.kind == varn::SandboxOutcome::Kind::Completed ? 0 : 1;
}

std::string cell_time(const Measure& m) {
    char buffer[64];
    if (!m.ran) {
        return m.note.starts_with("failed") ? "fail" : m.note;
    }
    std::snprintf(buffer, sizeof buffer, "%.1f", m.seconds * 1e3);
    return buffer;
}

std::string cell_ratio(const Measure& varn, const Measure& peer) {
    if (!varn.ran || !peer.ran || peer.seconds <= 0) return "";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", varn.seconds / peer.seconds);
    return buffer;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    std::optional<std::string> only;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--child" && i + 1 < argc) return run_child(argv[i + 1]);
        if (arg == "--run" && i + 1 < argc) return run_file(argv[i + 1]);
        if (arg == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    }
    const long floor_kib = own_rss_kib();
    start_launcher();
    const std::string self = "/proc/self/exe";
    char self_path[4096];
    const ssize_t self_len = readlink(self.c_str(), self_path, sizeof self_path - 1);
    const std::string self_exe = self_len > 0 ? std::string(self_path, static_cast<std::size_t>(self_len)) : self;

    char dir_template[] = "/tmp/varn_js_engine_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) {
        std::perror("js_engine: mkdtemp");
        return 1;
    }

    std::vector<Peer> peers = {{"duk", "duk", true}, {"mujs", "mujs", true}, {"node", "node", false}};
    for (Peer& peer : peers) {
        peer.dir = dir;
        peer.present = on_path(peer.program);
        if (!peer.present) continue;
        std::string empty =
            write_file(dir, std::string("empty_") + peer.label + ".js", peer.es5_only ? k_console_shim : "");
        std::vector<double> times;
        for (int r = 0; r < std::max(5, reps); ++r) times.push_back(run_process({peer.program, empty}).seconds);
        peer.startup = *std::min_element(times.begin(), times.end());
    }

    std::printf("JavaScript engine: varn (run_sandboxed_js) against duk, mujs and node; best of %d, CPU ms\n", reps);
    std::printf("peer start-up subtracted:");
    for (const Peer& peer : peers)
        if (peer.present) std::printf(" %s %.1f ms", peer.label, peer.startup * 1e3);
    std::printf("\n\n%-20s%10s%10s%10s%10s%10s%10s%10s  %s\n", "script", "varn", "duk", "mujs", "node", "/duk",
                "/mujs", "/node", "notes");

    struct Row {
        const Script* script;
        Measure varn;
        std::vector<Measure> peer;
    };
    std::vector<Row> rows;
    for (const Script& script : k_scripts) {
        if (only && *only != script.name) continue;
        Row row{&script, measure_varn(script, reps, self_exe), {}};
        for (const Peer& peer : peers) row.peer.push_back(measure_peer(peer, script, reps));
        // Node's output is the reference answer.
        const Measure& node = row.peer[2];
        std::string notes;
        if (!row.varn.ran && !row.varn.note.empty()) notes += row.varn.note + "; ";
        if (node.ran) {
            if (row.varn.ran && row.varn.out != node.out) notes += "varn output differs; ";
            for (std::size_t p = 0; p + 1 < peers.size(); ++p)
                if (row.peer[p].ran && row.peer[p].out != node.out) notes += std::string(peers[p].label) + " output differs; ";
        }
        if (script.es5) notes += "duk/mujs run the es5 form; ";
        for (std::size_t p = 0; p < peers.size(); ++p)
            if (!row.peer[p].ran && row.peer[p].note.starts_with("failed"))
                notes += std::string(peers[p].label) + " " + row.peer[p].note + "; ";
        std::printf("%-20s%10s%10s%10s%10s%10s%10s%10s  %s\n", script.name, cell_time(row.varn).c_str(),
                    cell_time(row.peer[0]).c_str(), cell_time(row.peer[1]).c_str(), cell_time(row.peer[2]).c_str(),
                    cell_ratio(row.varn, row.peer[0]).c_str(), cell_ratio(row.varn, row.peer[1]).c_str(),
                    cell_ratio(row.varn, row.peer[2]).c_str(), notes.c_str());
        std::fflush(stdout);
        rows.push_back(std::move(row));
    }

    // Geometric means of varn's ratio to each peer, over the scripts both ran.
    std::printf("%-20s%40s", "geometric mean", "");
    for (std::size_t p = 0; p < peers.size(); ++p) {
        double log_sum = 0;
        int n = 0;
        for (const Row& row : rows) {
            if (!row.varn.ran || !row.peer[p].ran || row.peer[p].seconds <= 0) continue;
            log_sum += std::log(row.varn.seconds / row.peer[p].seconds);
            ++n;
        }
        if (n == 0) std::printf("%10s", "");
        else std::printf("%10.2f", std::exp(log_sum / n));
    }
    std::printf("\n");
    // The worst ratio to the slower of duk and mujs.
    double worst = 0;
    const char* worst_name = "";
    for (const Row& row : rows) {
        if (!row.varn.ran || !row.peer[0].ran || !row.peer[1].ran) continue;
        const double slower = std::max(row.peer[0].seconds, row.peer[1].seconds);
        if (slower > 0 && row.varn.seconds / slower > worst) {
            worst = row.varn.seconds / slower;
            worst_name = row.script->name;
        }
    }
    std::printf("worst ratio to the slower of duk and mujs: %.2f (%s)\n", worst, worst_name);

    std::printf("\npeak RSS, MiB (a floor of %.1f MiB is the launcher's own)\n", static_cast<double>(floor_kib) / 1024.0);
    std::printf("%-20s%10s%10s%10s%10s\n", "script", "varn", "duk", "mujs", "node");
    for (const Row& row : rows) {
        auto rss = [](const Measure& m) {
            char buffer[32];
            if (!m.ran || m.rss_kib == 0) return std::string("");
            std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(m.rss_kib) / 1024.0);
            return std::string(buffer);
        };
        std::printf("%-20s%10s%10s%10s%10s\n", row.script->name, rss(row.varn).c_str(), rss(row.peer[0]).c_str(),
                    rss(row.peer[1]).c_str(), rss(row.peer[2]).c_str());
    }

    // What the memory accounting costs: each script through run_script's
    // own path with and without the run's account open.
    std::printf("\nmemory accounting: best of %d CPU ms with the run's account, without, and the ratio\n", reps);
    double account_log_sum = 0;
    int account_n = 0;
    for (const Script& script : k_scripts) {
        if (only && *only != script.name) continue;
        double with = 1e100;
        double without = 1e100;
        bool ran = true;
        for (int r = 0; r < reps && ran; ++r) {
            for (const bool accounted : {true, false}) {
                const double start = now_seconds();
                ran = ran && run_engine(script.source, accounted);
                (accounted ? with : without) = std::min(accounted ? with : without, now_seconds() - start);
            }
        }
        if (!ran || without <= 0) continue;
        std::printf("%-20s%10.1f%10.1f%10.3f\n", script.name, with * 1e3, without * 1e3, with / without);
        account_log_sum += std::log(with / without);
        ++account_n;
    }
    if (account_n > 0) std::printf("%-20s%30.3f\n", "geometric mean", std::exp(account_log_sum / account_n));

    // An empty run: parse, interpreter, realm set-up and the script thread.
    std::vector<double> empty;
    for (int i = 0; i < 200; ++i) {
        const double start = now_seconds();
        varn::run_sandboxed_js("", varn::RunLimits{});
        empty.push_back(now_seconds() - start);
    }
    std::printf("\nempty run_sandboxed_js (realm set-up included): median %.3f ms, best %.3f ms (200 runs)\n",
                median(empty) * 1e3, *std::min_element(empty.begin(), empty.end()) * 1e3);

    // A plain loop until run_code's step limit stops it.
    {
        const double start = now_seconds();
        varn::SandboxOutcome outcome = varn::run_sandboxed_js("var i = 0; while (true) { i++; }", varn::RunLimits{});
        const double took = now_seconds() - start;
        const bool stopped = outcome.kind == varn::SandboxOutcome::Kind::Aborted &&
                             outcome.message.starts_with("step limit exceeded");
        std::printf("loop to the 50,000,000-step limit: %.2f s (%s)\n", took,
                    stopped ? "stopped by the step limit" : ("unexpected: " + outcome.message).c_str());
    }

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
