#pragma once
// `varn hook`: the per-call gate that an agent harness runs before each of its
// native tool calls. It layers the hook policy (command line and environment,
// project file, user file, ceiling), decides the normalised call under the
// gate mode, appends the decision to the audit log and answers the harness by
// exit code, or by a JSON object for Cursor and Hermes.
//
// Every failure blocks ("fail-closed") unless the final mode is ride-along,
// where it only prints a notice. The decision itself is pure and lives apart
// from the process plumbing so it can be tested as a table.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "egress.hpp"
#include "gate_mode.hpp"
#include "harness_events.hpp"
#include "hook_policy.hpp"
#include "profiles.hpp"
#include "workspace.hpp"

namespace varn {

// What one call is decided against; built once per run.
struct HookGate {
    std::filesystem::path root;  // canonical workspace root
    EgressPolicy egress;
    CapabilitySet capabilities;
    GateMode mode;
    GuardedFiles guarded;  // the audit trail the hook appends to; never a write target, nor named by a command
};

// Allow, or Block with the message shown to the harness.
struct HookVerdict {
    enum class Kind { Allow, Block };
    Kind kind = Kind::Allow;
    std::string message;  // Block only

    static HookVerdict allow() { return {Kind::Allow, {}}; }
    static HookVerdict block(std::string message) { return {Kind::Block, std::move(message)}; }
    bool blocks() const { return kind == Kind::Block; }

    friend bool operator==(const HookVerdict&, const HookVerdict&) = default;
};

struct HookDecision {
    HookVerdict verdict;
    std::string reason;         // snake_case word, colon, detail
    std::string_view decision;  // "allow" or "deny"
    std::string_view outcome;   // "allowed" or "blocked"

    static HookDecision allow(std::string reason);
    // A block whose message is its reason code.
    static HookDecision block(std::string reason);
};

// The verdict for one call. Ride-along allows everything unexamined.
HookDecision decide_hook_call(const HookGate& gate, const GovernedCall& call);

enum class Containment { Off, On };
// Guardrails (containment off) and containment (on).
HookDecision evaluate_guarded_call(const HookGate& gate, const GovernedCall& call, Containment containment);

// The id of the first destructive-command rule that `command` matches.
std::optional<std::string_view> destructive_command_rule(std::string_view command);

// One answer to the harness: what goes to each stream and the exit code.
struct HookAnswer {
    int exit_code = 0;
    std::string out;
    std::string err;

    friend bool operator==(const HookAnswer&, const HookAnswer&) = default;
};

// "Varn blocked this call (<mode>): <message>", as the harness reads it:
// standard error and exit 2, or a JSON object on standard output and exit 0
// for Cursor and Hermes.
HookAnswer hook_denial_answer(Harness harness, GateMode mode, std::string_view message);
// A failure: a notice and exit 0 in ride-along mode, else a denial of
// "<error> (fail-closed)".
HookAnswer hook_failure_answer(Harness harness, GateMode mode, std::string_view error);

// Write an answer and end the process with its exit code.
[[noreturn]] void finish_hook(const HookAnswer& answer);
[[noreturn]] void emit_hook_denial(Harness harness, GateMode mode, std::string_view message);
[[noreturn]] void exit_with_hook_denial(Harness harness, GateMode mode, const HookVerdict& verdict);
[[noreturn]] void fail_hook(Harness harness, GateMode mode, std::string_view error);

// The command-line and environment layer: the mode given, VARN_PROFILE's
// capabilities (an unknown name leaves them unset) and VARN_EGRESS_ALLOW's
// hosts.
HookPolicy command_line_layer(std::optional<GateMode> mode);

// A policy file loaded and resolved; the error is the complete text that
// follows "ignoring <path> — ".
std::expected<HookPolicy, std::string> load_policy_layer(const std::filesystem::path& path);

// The final policy: the command-line layer over the project layer, narrowed
// by the user layer and the ceiling (which can only narrow).
HookPolicy combine_hook_layers(const HookPolicy& command_line, const HookPolicy& project, const HookPolicy& user,
                               const HookPolicy& ceiling);

// Unset fields take their defaults (ride-along, the reviewer profile's
// capabilities, no host); `schemes` are the allowed URL schemes.
HookGate build_hook_gate(std::filesystem::path canonical_root, const HookPolicy& policy,
                         const std::vector<std::string>& schemes);

// Appends the decision under `tool`, waiting for the writers ahead and for
// other holders of the trail until `wait_until` at the latest. Failures are
// notices on standard error and never change the answer. Tells the watchdog
// once the record is durable (`note_hook_recorded`).
void append_hook_audit(std::string_view tool, const HookDecision& decision,
                       std::chrono::steady_clock::time_point wait_until);

// VARN_HOOKD trimmed and ASCII-lowered is "1", "true" or "required".
bool hookd_required_from_env();

// The fault handler: a fault anywhere in the run (an uncaught exception, an
// abort such as a poisoned lock, a crash) first lets the previous handler
// report it, then ends the process with exit code 2, or 0 while the run is
// fail-open. Installed first thing by `cmd_hook`.
void install_hook_fault_handler();
void set_hook_fail_open(bool fail_open);

// The answer to `decision` that `finish_hook` gives.
HookAnswer hook_decision_answer(Harness harness, GateMode mode, const HookVerdict& verdict);

// The watchdog of a hook's run, for what no wait of the run can bound (a
// sync the disk holds up, a file that does not answer). Armed once; at
// `deadline` it writes the answer given to it last and ends the process with
// that answer's exit code, unless `finish_hook` has begun answering. Each
// stage of the run gives it the answer that stage stands for: a failure
// before the decision, the decision after it. `unrecorded_notice` goes to
// standard error first unless the record was noted durable since.
void arm_hook_watchdog(std::chrono::steady_clock::time_point deadline, HookAnswer answer);
void set_hook_watchdog_answer(HookAnswer answer, std::string unrecorded_notice = {});
void note_hook_recorded();

// The arguments after the word hook. `--mode <m>` and `--mode=<m>` give the
// mode text and `--harness <h>` and `--harness=<h>` the harness name, the
// first occurrence of either form winning (a two-word option as the last
// argument gives nothing); `--post` anywhere selects the post-tool road.
// `unknown` is the first other word that starts with "--": a misspelt
// option must not quietly leave the hook at its least strict defaults.
// Words without the leading "--" are ignored.
struct HookOptions {
    std::optional<std::string> mode;
    std::optional<std::string> harness;
    bool post = false;
    std::optional<std::string> unknown;

    friend bool operator==(const HookOptions&, const HookOptions&) = default;
};
HookOptions parse_hook_options(const std::vector<std::string>& args);

// The command; every road ends in a process exit.
[[noreturn]] void cmd_hook();

}  // namespace varn
