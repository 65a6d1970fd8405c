// `varn hook`: policy layering, the decision rules, the answer to the
// harness, the audit append and the fault handler of the hook process.

#include "hook.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#include "anchor.hpp"
#include "cli.hpp"
#include "command_names.hpp"
#include "env.hpp"
#include "file_io.hpp"
#include "gate_env.hpp"
#include "hook_deadline.hpp"
#include "json/json.hpp"
#include "json/text.hpp"
#include "text_file.hpp"
#include "workspace.hpp"

namespace varn {

// ---------------------------------------------------------------------------
// Decision

HookDecision HookDecision::allow(std::string reason) {
    return {HookVerdict::allow(), std::move(reason), "allow", "allowed"};
}

HookDecision HookDecision::block(std::string reason) {
    HookVerdict verdict = HookVerdict::block(reason);
    return {std::move(verdict), std::move(reason), "deny", "blocked"};
}

namespace {

// Lower-cased in ASCII, split at Unicode white space, words joined by one
// blank. Bytes that are not UTF-8 count as ordinary characters.
std::string normalize_command(std::string_view command) {
    std::string lowered = json::ascii_lower(command);
    std::string out;
    out.reserve(lowered.size());
    bool pending_blank = false;
    std::size_t i = 0;
    while (i < lowered.size()) {
        std::size_t start = i;
        auto cp = json::decode_utf8(lowered, i);
        if (!cp) i = start + 1;
        if (cp && json::is_unicode_space(*cp)) {
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) out += ' ';
        pending_blank = false;
        out.append(lowered, start, i - start);
    }
    return out;
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::optional<Capability> capability_for(CallKind kind) {
    switch (kind) {
    case CallKind::ReadFile: return Capability::FsRead;
    case CallKind::WriteFile: return Capability::FsWrite;
    case CallKind::RunCommand: return Capability::ProcExec;
    case CallKind::HttpFetch: return Capability::NetOutbound;
    case CallKind::Other: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> destructive_command_rule(std::string_view command) {
    const std::string n = normalize_command(command);
    std::string c;
    c.reserve(n.size());
    for (char ch : n)
        if (ch != ' ') c += ch;

    if (has(n, "rm -rf /") || has(n, "rm -fr /") || has(n, "rm -rf /*") || has(n, "rm -rf ~") || has(n, "rm -rf $home"))
        return "rm-rf-root";
    if (has(n, "mkfs")) return "mkfs";
    if (has(n, "dd ") && has(n, "of=/dev/")) return "dd-to-device";
    if (has(c, ":(){:|:&};:")) return "fork-bomb";
    if (has(n, "chmod -r 777 /") || has(n, "chmod 777 /")) return "chmod-root";
    if (has(n, "> /dev/sda") || has(n, "of=/dev/sda")) return "overwrite-disk";
    if ((has(n, "curl ") || has(n, "wget ")) &&
        (has(n, "| sh") || has(n, "| bash") || has(c, "|sh") || has(c, "|bash")))
        return "curl-pipe-shell";
    return std::nullopt;
}

HookDecision evaluate_guarded_call(const HookGate& gate, const GovernedCall& call, Containment containment) {
    const bool contained = containment == Containment::On;
    const std::string permitted = std::string(contained ? "containment" : "guardrails") + ":permitted";

    if (contained) {
        auto needed = capability_for(call.kind);
        if (!needed) return HookDecision::block("not_allowlisted:" + call.target);
        if (!gate.capabilities.contains(*needed))
            return HookDecision::block("missing_capability:" + std::string(needed->as_str()));
    }

    switch (call.kind) {
    case CallKind::RunCommand:
        if (auto rule = destructive_command_rule(call.target))
            return HookDecision::block("destructive_command:" + std::string(*rule));
        if (auto refused = command_gate_file_refusal(gate.root, call.target, gate.guarded))
            return HookDecision::block("workspace_escape:" + refused->text());
        return HookDecision::allow(permitted);
    case CallKind::HttpFetch:
        if (!contained && gate.egress.hosts().empty()) return HookDecision::allow("guardrails:egress-unconfigured");
        if (auto checked = gate.egress.check_url(call.target); !checked)
            return HookDecision::block("egress_denied:" + checked.error());
        return HookDecision::allow(permitted);
    case CallKind::ReadFile:
    case CallKind::WriteFile:
        if (auto resolved = resolve_in_workspace(gate.root, call.target); !resolved)
            return HookDecision::block("workspace_escape:" + resolved.error().text());
        if (call.kind == CallKind::WriteFile && targets_policy_file(gate.root, call.target))
            return HookDecision::block("workspace_escape:" + policy_file_refusal(call.target).text());
        if (call.kind == CallKind::WriteFile)
            if (auto guarded = targets_guarded_file(gate.root, call.target, gate.guarded))
                return HookDecision::block("workspace_escape:" + guarded_file_refusal(*guarded, call.target).text());
        return HookDecision::allow(permitted);
    case CallKind::Other: return HookDecision::allow(permitted);
    }
    return HookDecision::block("not_allowlisted:" + call.target);
}

namespace {

// Every target of the call is decided on its own; the first one blocked
// blocks the call, so a patch is allowed only when each file it names is.
HookDecision evaluate_every_target(const HookGate& gate, const GovernedCall& call, Containment containment) {
    HookDecision decision = evaluate_guarded_call(gate, call, containment);
    for (const std::string& target : call.further_targets) {
        if (decision.verdict.blocks()) break;
        GovernedCall one{call.kind, target, call.tool};
        HookDecision further = evaluate_guarded_call(gate, one, containment);
        if (further.verdict.blocks()) decision = std::move(further);
    }
    return decision;
}

}  // namespace

HookDecision decide_hook_call(const HookGate& gate, const GovernedCall& call) {
    switch (gate.mode) {
    case GateMode::RideAlong: return HookDecision::allow("ride-along:logged");
    case GateMode::Guardrails: return evaluate_every_target(gate, call, Containment::Off);
    case GateMode::Containment: return evaluate_every_target(gate, call, Containment::On);
    }
    return evaluate_every_target(gate, call, Containment::On);
}

// ---------------------------------------------------------------------------
// Answers

HookAnswer hook_denial_answer(Harness harness, GateMode mode, std::string_view message) {
    std::string text = "Varn blocked this call (" + std::string(mode.as_str()) + "): " + std::string(message);
    HookAnswer answer;
    switch (harness) {
    case Harness::Cursor: {
        json::JsonValue obj = json::JsonValue::object();
        obj["agent_message"] = text;
        obj["permission"] = "deny";
        obj["user_message"] = text;
        answer.out = json::to_compact(obj) + "\n";
        answer.exit_code = 0;
        break;
    }
    case Harness::Hermes: {
        json::JsonValue obj = json::JsonValue::object();
        obj["decision"] = "block";
        obj["reason"] = text;
        answer.out = json::to_compact(obj) + "\n";
        answer.exit_code = 0;
        break;
    }
    default:
        answer.err = text + "\n";
        answer.exit_code = 2;
        break;
    }
    return answer;
}

HookAnswer hook_failure_answer(Harness harness, GateMode mode, std::string_view error) {
    if (mode == GateMode::RideAlong) return {0, {}, "varn hook: " + std::string(error) + " (ride-along: not blocking)\n"};
    return hook_denial_answer(harness, mode, std::string(error) + " (fail-closed)");
}

namespace {
bool take_answer_from_watchdog();
}  // namespace

HookAnswer hook_decision_answer(Harness harness, GateMode mode, const HookVerdict& verdict) {
    return verdict.blocks() ? hook_denial_answer(harness, mode, verdict.message) : HookAnswer{};
}

void finish_hook(const HookAnswer& answer) {
    // The watchdog, once it has fired, has answered and ended the process;
    // from here on it never will.
    (void)take_answer_from_watchdog();
    std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
    std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(answer.exit_code);
}

void emit_hook_denial(Harness harness, GateMode mode, std::string_view message) {
    finish_hook(hook_denial_answer(harness, mode, message));
}

void exit_with_hook_denial(Harness harness, GateMode mode, const HookVerdict& verdict) {
    finish_hook(hook_decision_answer(harness, mode, verdict));
}

void fail_hook(Harness harness, GateMode mode, std::string_view error) {
    finish_hook(hook_failure_answer(harness, mode, error));
}

// ---------------------------------------------------------------------------
// Policy layers

namespace {

std::vector<std::string> split_hosts(std::string_view list) {
    std::vector<std::string> hosts;
    while (true) {
        auto comma = list.find(',');
        std::string_view piece = json::trim_unicode(list.substr(0, comma));
        if (!piece.empty()) hosts.push_back(json::ascii_lower(piece));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return hosts;
}

void hook_notice(std::string_view line) {
    std::string text = "varn hook: " + std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// A layer from the file at `path`: empty when nothing is there, and empty
// with a notice when the file cannot be used.
HookPolicy file_layer(const std::filesystem::path& path) {
    if (!something_exists(path)) return {};
    auto layer = load_policy_layer(path);
    if (!layer) {
        hook_notice("ignoring " + path.string() + " — " + layer.error());
        return {};
    }
    return *layer;
}

}  // namespace

HookPolicy command_line_layer(std::optional<GateMode> mode) {
    HookPolicy layer;
    layer.mode = mode;
    if (auto name = env_trimmed("VARN_PROFILE"))
        if (const Profile* profile = Profile::parse(*name)) layer.capabilities = profile->capability_set();
    if (auto hosts = env_trimmed("VARN_EGRESS_ALLOW")) layer.egress = split_hosts(*hosts);
    return layer;
}

std::expected<HookPolicy, std::string> load_policy_layer(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> seen;
    auto file = ConfigFile::load(path, seen);
    if (!file) return std::unexpected(file.error());
    return file->resolve();
}

HookPolicy combine_hook_layers(const HookPolicy& command_line, const HookPolicy& project, const HookPolicy& user,
                               const HookPolicy& ceiling) {
    return HookPolicy::tighten(HookPolicy::overlay(command_line, project), HookPolicy::tighten(user, ceiling));
}

HookGate build_hook_gate(std::filesystem::path canonical_root, const HookPolicy& policy,
                         const std::vector<std::string>& schemes) {
    EgressPolicy egress = EgressPolicy(policy.egress.value_or(std::vector<std::string>{})).with_schemes(schemes);
    return HookGate{std::move(canonical_root), std::move(egress),
                    policy.capabilities.value_or(Profile::reviewer().capability_set()),
                    policy.mode.value_or(GateMode::RideAlong)};
}

bool hookd_required_from_env() {
    auto value = env_text("VARN_HOOKD");
    if (!value) return false;
    std::string word = json::ascii_lower(json::trim_unicode(*value));
    return word == "1" || word == "true" || word == "required";
}

// ---------------------------------------------------------------------------
// Audit

void append_hook_audit(std::string_view tool, const HookDecision& decision,
                       std::chrono::steady_clock::time_point wait_until) {
    using namespace std::chrono;
    std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    AuditEntry entry{std::string(tool),  std::string(decision.decision), std::string(decision.outcome),
                     decision.reason,    std::string(),                  now < 0 ? 0 : now};
    // The open and the append together wait until `wait_until` at most for
    // the writers ahead (a disk that stalls for seconds at a time, a queue of
    // parallel calls) and for holders outside the queue; past it the
    // decision is applied unrecorded, with its notice.
    auto log = open_audit_log(IfMissing::Create, wait_until);
    if (!log) {
        hook_notice("could not open the audit log: " + log.error().display() + " (decision still applied)");
        return;
    }
    // One sync per run: the commit's. Without this, closing the only
    // connection would checkpoint the log into the database (two more).
    (void)log->defer_checkpoints(note_hook_recorded);
    if (auto stored = log->append(entry); !stored)
        hook_notice("audit append failed: " + stored.error().display() + " (decision still applied)");
}

// ---------------------------------------------------------------------------
// Fault handler

namespace {

volatile std::sig_atomic_t g_fail_open = 0;
std::terminate_handler g_previous_terminate = nullptr;

constexpr int k_fault_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Room for the handler when the fault is a stack overflow.
alignas(16) char g_fault_stack[64 * 1024];

// Async-signal-safe: only write(2) and _exit(2).
extern "C" void hook_fault_signal(int signal_number) {
    char line[96] = "varn hook: internal fault (signal ";
    std::size_t len = std::strlen(line);
    char digits[12];
    int n = 0;
    for (int v = signal_number; n == 0 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0) line[len++] = digits[--n];
    const char* tail = g_fail_open ? ") (ride-along: not blocking)\n" : ") (fail-closed)\n";
    for (const char* p = tail; *p; ++p) line[len++] = *p;
    ssize_t ignored = ::write(STDERR_FILENO, line, len);
    (void)ignored;
    ::_exit(g_fail_open ? 0 : 2);
}

// The previous handler reports the exception and aborts, which lands in
// hook_fault_signal; the _exit covers a previous handler that returns.
void hook_terminate() {
    if (g_previous_terminate) g_previous_terminate();
    ::_exit(g_fail_open ? 0 : 2);
}

}  // namespace

void install_hook_fault_handler() {
    g_previous_terminate = std::set_terminate(hook_terminate);
    stack_t alt{};
    alt.ss_sp = g_fault_stack;
    alt.ss_size = sizeof g_fault_stack;
    (void)::sigaltstack(&alt, nullptr);
    struct sigaction action {};
    action.sa_handler = hook_fault_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : k_fault_signals) (void)::sigaction(sig, &action, nullptr);
}

void set_hook_fail_open(bool fail_open) { g_fail_open = fail_open ? 1 : 0; }

// ---------------------------------------------------------------------------
// Watchdog

namespace {

struct WatchedAnswer {
    int exit_code = 0;
    std::string out;
    std::string err;
    std::string unrecorded_notice;
};

// Every answer given to the watchdog stays alive until the process ends: the
// signal handler may be reading the one it was given last while the run
// gives the next. Only the run's one thread changes these.
std::vector<std::unique_ptr<WatchedAnswer>> g_watched_answers;
std::atomic<WatchedAnswer*> g_watched_answer{nullptr};
volatile std::sig_atomic_t g_recorded = 0;
timer_t g_watchdog_timer{};
bool g_watchdog_armed = false;

void write_in_handler(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: takes the answer, writes it with write(2) and ends with
// _exit(2). The run's own writes to the streams all happen in finish_hook,
// after the answer has been taken back, so the two never interleave.
extern "C" void hook_watchdog_fired(int) {
    const int saved_errno = errno;
    WatchedAnswer* answer = g_watched_answer.exchange(nullptr);
    if (!answer) {
        errno = saved_errno;
        return;
    }
    if (!g_recorded) write_in_handler(STDERR_FILENO, answer->unrecorded_notice);
    write_in_handler(STDOUT_FILENO, answer->out);
    write_in_handler(STDERR_FILENO, answer->err);
    ::_exit(answer->exit_code);
}

// Whether the run still has its answer to give: false only before the
// watchdog is armed. The timer goes with it.
bool take_answer_from_watchdog() {
    const bool had = g_watched_answer.exchange(nullptr) != nullptr;
    if (g_watchdog_armed) {
        ::timer_delete(g_watchdog_timer);
        g_watchdog_armed = false;
    }
    return had;
}

}  // namespace

void set_hook_watchdog_answer(HookAnswer answer, std::string unrecorded_notice) {
    auto watched = std::make_unique<WatchedAnswer>(
        WatchedAnswer{answer.exit_code, std::move(answer.out), std::move(answer.err), std::move(unrecorded_notice)});
    WatchedAnswer* given = watched.get();
    g_watched_answers.push_back(std::move(watched));
    // Only replaces an answer still held: one taken back stays taken.
    WatchedAnswer* held = g_watched_answer.load();
    while (held && !g_watched_answer.compare_exchange_weak(held, given)) {
    }
}

void note_hook_recorded() { g_recorded = 1; }

void arm_hook_watchdog(std::chrono::steady_clock::time_point deadline, HookAnswer answer) {
    g_watched_answer.store(nullptr);
    set_hook_watchdog_answer(std::move(answer));
    g_watched_answer.store(g_watched_answers.back().get());
    struct sigaction action {};
    action.sa_handler = hook_watchdog_fired;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    // Without its signal or timer the run goes on unwatched: its own waits
    // still end in time, and only a stall inside a system call would not.
    if (::sigaction(SIGALRM, &action, nullptr) != 0 || ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr) != 0 ||
        ::timer_create(CLOCK_MONOTONIC, &event, &g_watchdog_timer) != 0)
        return;
    g_watchdog_armed = true;
    // The steady clock is the monotonic one, so the deadline is set as is.
    const auto since_epoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since_epoch - seconds).count());
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    (void)::timer_settime(g_watchdog_timer, TIMER_ABSTIME, &when, nullptr);
}

// ---------------------------------------------------------------------------
// The command

namespace {

[[noreturn]] void refuse(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::exit(2);
}

// Standard input to its end, as UTF-8; the error is the text after
// "reading the hook event from stdin: ".
std::expected<std::string, std::string> read_stdin() {
    std::string text;
    char buffer[16384];
    while (true) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!json::is_valid_utf8(text)) return std::unexpected(std::string(k_invalid_utf8_text));
    return text;
}

// Accepts a report of a call that has already run. Nothing is recorded,
// decided or printed, and nothing here can block.
[[noreturn]] void post_tool_road(Harness harness) {
    set_hook_fail_open(true);
    set_hook_watchdog_answer({});
    std::string text = read_stdin().value_or(std::string());
    if (auto report = json::parse(text)) (void)parse_post_tool_report(harness, *report);
    finish_hook({});
}

}  // namespace

HookOptions parse_hook_options(const std::vector<std::string>& args) {
    HookOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view word = args[i];
        std::optional<std::string>* slot = nullptr;
        std::string_view name;
        for (auto [option, target] : {std::pair{std::string_view("--mode"), &options.mode},
                                      std::pair{std::string_view("--harness"), &options.harness}}) {
            if (word.starts_with(option)) {
                slot = target;
                name = option;
            }
        }
        if (slot && word == name) {
            if (i + 1 == args.size()) break;
            if (!*slot) *slot = args[i + 1];
            ++i;
        } else if (slot && word.size() > name.size() && word[name.size()] == '=') {
            if (!*slot) *slot = std::string(word.substr(name.size() + 1));
        } else if (word == "--post") {
            options.post = true;
        } else if (word.starts_with("--") && !options.unknown) {
            options.unknown = std::string(word);
        }
    }
    return options;
}

void cmd_hook() {
    using std::chrono::steady_clock;
    const steady_clock::time_point started = steady_clock::now();
    install_hook_fault_handler();
    // A harness that stops reading must still get our exit code: a write to a
    // closed pipe fails instead of killing the process by a signal, which
    // most harnesses would read as "not blocked".
    ::signal(SIGPIPE, SIG_IGN);
    const HookOptions options = parse_hook_options(command_args());

    std::optional<std::string> mode_text = options.mode;
    if (!mode_text) mode_text = env_text("VARN_HOOK_MODE");
    std::optional<GateMode> requested_mode;
    if (mode_text) {
        requested_mode = GateMode::parse(*mode_text);
        if (!requested_mode)
            refuse("varn hook: unknown mode '" + *mode_text +
                   "' (use ride-along|guardrails|containment) — failing closed\n");
    }

    std::string harness_text = options.harness.value_or("claude-code");
    std::optional<Harness> parsed_harness = Harness::parse(harness_text);
    if (!parsed_harness)
        refuse("varn hook: unsupported --harness '" + harness_text +
               "' (claude-code | cursor | windsurf | opencode | pi | openclaw | hermes) — failing closed\n");
    const Harness harness = *parsed_harness;

    // What the watchdog says when the run has not decided in time: a
    // failure, answered as failures are in the mode known so far.
    const std::string late_decision =
        "no decision within " + std::to_string(k_hook_run_bound.count()) + " s";
    arm_hook_watchdog(started + k_hook_run_bound,
                      hook_failure_answer(harness, requested_mode.value_or(GateMode::RideAlong), late_decision));

    // Blocks whatever the mode: the word may be the option that would have
    // made this run strict. An unset mode is named as guardrails, the
    // lightest mode that blocks.
    if (options.unknown)
        emit_hook_denial(harness, requested_mode.value_or(GateMode::Guardrails),
                         "unknown option '" + *options.unknown + "' (fail-closed)");

    if (options.post) post_tool_road(harness);

    // The policy files are not read yet, so an unset mode counts as ride-along.
    const std::string root_text = workspace_root();
    auto root = canonical_workspace_root(root_text);
    if (!root)
        fail_hook(harness, requested_mode.value_or(GateMode::RideAlong), "building the gate: " + root.error().message());

    const HookPolicy command_line = command_line_layer(requested_mode);
    const HookPolicy project = file_layer(std::filesystem::path(root_text) / ".varn.json");
    HookPolicy user;
    if (auto path = user_config_path()) user = file_layer(*path);
    HookPolicy ceiling;
    if (const Profile* max = max_profile_from_env()) ceiling.capabilities = max->capability_set();

    HookGate gate = build_hook_gate(*root, combine_hook_layers(command_line, project, user, ceiling),
                                    egress_schemes_from_env());
    gate.guarded = GuardedFiles::audit_trail(audit_db_path(), anchor_file_path());
    set_hook_fail_open(gate.mode == GateMode::RideAlong);
    set_hook_watchdog_answer(hook_failure_answer(harness, gate.mode, late_decision));

    auto text = read_stdin();
    if (!text) fail_hook(harness, gate.mode, "reading the hook event from stdin: " + text.error());
    auto event = json::parse(*text);
    if (!event) fail_hook(harness, gate.mode, "the hook event is not valid JSON: " + event.error().text());
    auto call = normalize_hook_event(harness, *event);
    if (!call) fail_hook(harness, gate.mode, call.error());

    if (gate.mode == GateMode::Containment && hookd_required_from_env())
        fail_hook(harness, GateMode::Containment, "the Varn governor (varn hookd) is required but unreachable");

    const HookDecision decision = decide_hook_call(gate, *call);
    const HookAnswer answer = hook_decision_answer(harness, gate.mode, decision.verdict);
    set_hook_watchdog_answer(answer, "varn hook: audit append failed: the audit trail did not answer within " +
                                         std::to_string(k_hook_run_bound.count()) + " s (decision still applied)\n");
    append_hook_audit(call->tool, decision, started + k_hook_run_bound - k_hook_commit_room);
    finish_hook(answer);
}

}  // namespace varn
