// `varn init`: the harness step (settings entry or shims), the policy file,
// and the closing advice.

#include "init.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "cli.hpp"
#include "file_io.hpp"
#include "gate_mode.hpp"
#include "harness_events.hpp"
#include "hook_deadline.hpp"
#include "hook_policy.hpp"
#include "json/json.hpp"
#include "json/text.hpp"
#include "profiles.hpp"
#include "shims.hpp"
#include "text_file.hpp"

namespace varn {

namespace fs = std::filesystem;

namespace {

void write_out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Flushing standard output first keeps the earlier lines ahead of the error when both streams go
// to the same place. The text must bring its own newline.
[[noreturn]] void usage_error(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::exit(2);
}

Error plain(std::string text) { return Error::plain(std::move(text)); }

enum class InitHarness { ClaudeCode, OpenCode, Pi };

// The match is exact and case-sensitive. Nothing is returned for any other word, and `cmd_init`
// turns that into the list of supported harnesses.
std::optional<InitHarness> init_harness(std::string_view word) {
    if (word == "claude-code" || word == "claude") return InitHarness::ClaudeCode;
    if (word == "opencode") return InitHarness::OpenCode;
    if (word == "pi" || word == k_pi_host_name) return InitHarness::Pi;
    return std::nullopt;
}

// The switch has no default, so a compiler that checks enum switches can point here when a harness
// is added. The final return only satisfies the path after the switch.
std::string_view display_name(InitHarness harness) {
    switch (harness) {
    case InitHarness::ClaudeCode: return "Claude Code";
    case InitHarness::OpenCode: return "OpenCode";
    case InitHarness::Pi: return "Pi";
    }
    return "";
}

// An environment variable as the OS gives it, when set and not empty.
std::optional<fs::path> env_dir(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

constexpr std::string_view k_no_home = "varn init: $HOME is not set — cannot resolve the --global path";

// State shared by the install steps of one run. `changed` turns true only after a real write, so
// it stays false throughout a dry run, and it selects the closing line.
struct InitRun {
    bool dry_run = false;
    bool changed = false;
};

// The existing file's text. A file that is there but cannot be read as UTF-8
// is refused: writing over it would destroy content we never looked at.
Result<std::optional<std::string>> read_existing(const fs::path& path) {
    // Nothing at the path is a success with an empty optional, which callers take as leave to
    // create the file. An empty file gives an empty string instead.
    if (!something_exists(path)) return std::optional<std::string>();
    auto text = read_utf8_file(path);
    if (!text)
        return std::unexpected(plain("varn init: " + path.string() + " exists but cannot be read as UTF-8 text (" +
                                     text.error() + "); won't overwrite it"));
    return std::optional<std::string>(std::move(*text));
}

// `status` must be a past tense ending in "ed" whose stem keeps the "e", because a dry run drops
// the last letter: "created" is shown as "would create" and "updated" as "would update".
Result<void> write_with_status(InitRun& run, const fs::path& path, std::string_view text, std::string_view status,
                               std::string_view note = {}) {
    if (run.dry_run) {
        write_out(status_line("would " + std::string(status.substr(0, status.size() - 1)), path, note));
        return {};
    }
    // A bare name such as ".varn.json" has no parent path and so no directory to make.
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(Error::io(ec.value(), "creating " + path.parent_path().string()));
    }
    // A failed write returns from here, so `changed` is not set and no status line claims success.
    VARN_TRY(write_file_bytes(path.string(), text));
    run.changed = true;
    write_out(status_line(status, path, note));
    return {};
}

// Identical text is checked before `force`, so a repeated run with --force on an up-to-date file
// writes nothing and does not count as a change. A file that differs is left alone unless `force`
// is set.
Result<void> install_file(InitRun& run, const fs::path& path, std::string_view text, bool force) {
    auto existing = VARN_TRY(read_existing(path));
    if (!existing) return write_with_status(run, path, text, "created");
    if (*existing == text) {
        write_out(status_line("exists", path, "(identical)"));
        return {};
    }
    if (!force) {
        write_out(status_line("skip", path, "(exists & differs — re-run with --force to overwrite)"));
        return {};
    }
    return write_with_status(run, path, text, "updated");
}

// Whether some PreToolUse entry already runs a varn hook command.
bool has_varn_hook(const json::JsonValue& pre_tool_use) {
    // Entries of an unexpected shape are passed over, not refused, since they may belong to other
    // tools. The command is tested by substring, so a hook that names the binary by another path
    // or in quotes also counts, and no second one is added.
    for (const auto& entry : pre_tool_use) {
        if (!entry.is_object()) continue;
        auto hooks = entry.find("hooks");
        if (hooks == entry.end() || !hooks->is_array()) continue;
        for (const auto& hook : *hooks) {
            const std::string* command = json::get_string(hook, "command");
            if (command && command->find("varn") != std::string::npos && command->find("hook") != std::string::npos)
                return true;
        }
    }
    return false;
}

// All edits are made to the parsed document in memory, and the file is written only by the last
// statement. Every refusal before that leaves the user's settings untouched.
Result<void> install_claude_settings(InitRun& run, const fs::path& path) {
    constexpr std::string_view note = "(Varn PreToolUse hook)";
    auto existing = VARN_TRY(read_existing(path));
    const bool existed = existing.has_value();
    // An absent file starts as an empty object, so creating and updating share the steps below.
    json::JsonValue doc = json::JsonValue::object();
    if (existing) {
        auto parsed = json::parse(*existing);
        if (!parsed)
            return std::unexpected(plain("varn init: " + path.string() + " is not valid JSON (" + parsed.error().text() +
                                         "); fix or remove it, then re-run"));
        doc = std::move(*parsed);
    }
    if (!doc.is_object())
        return std::unexpected(plain("varn init: " + path.string() + " is not a JSON object — won't modify it"));
    // Each level is added only when its key is missing and then checked for its type. A key that
    // is present but null counts as present and is refused, so a value the user put there is never
    // replaced.
    if (!doc.contains("hooks")) doc["hooks"] = json::JsonValue::object();
    json::JsonValue& hooks = doc["hooks"];
    if (!hooks.is_object())
        return std::unexpected(plain("varn init: " + path.string() + ": \"hooks\" is not an object — won't modify it"));
    if (!hooks.contains("PreToolUse")) hooks["PreToolUse"] = json::JsonValue::array();
    json::JsonValue& pre_tool_use = hooks["PreToolUse"];
    if (!pre_tool_use.is_array())
        return std::unexpected(
            plain("varn init: " + path.string() + ": \"hooks.PreToolUse\" is not an array — won't modify it"));

    // This makes a second run harmless: the entry is not appended twice, and `changed` stays as it
    // was.
    if (has_varn_hook(pre_tool_use)) {
        write_out(status_line("exists", path, "(Varn PreToolUse hook already present)"));
        return {};
    }
    json::JsonValue command = json::JsonValue::object();
    command["type"] = "command";
    // Names the running binary by its own path where that can be found, so the hook does not
    // depend on the harness's PATH.
    command["command"] = claude_hook_command(current_program());
    // Written as a plain number of seconds, here 10. The hook's own run bound is computed from the
    // same constant as 10 - 2 = 8, so a literal here would break that link.
    command["timeout"] = k_hook_timeout.count();
    json::JsonValue entry = json::JsonValue::object();
    // The names are alternatives; a tool that is not listed does not trigger this entry.
    entry["matcher"] = "Bash|Read|Edit|Write|MultiEdit|WebFetch";
    entry["hooks"] = json::JsonValue::array({command});
    pre_tool_use.push_back(std::move(entry));
    // The whole document is printed anew, so the members of the user's file survive but its
    // spacing does not.
    return write_with_status(run, path, json::to_pretty(doc) + "\n", existed ? "updated" : "created", note);
}

// Both words are written as the user typed them, so the caller must have checked them first.
// Capabilities and egress are left out: the hook then takes the profile's capabilities and finds
// no host list in this file.
std::string policy_text(std::string_view mode_text, std::string_view profile_text) {
    json::JsonValue policy = json::JsonValue::object();
    policy["mode"] = std::string(mode_text);
    policy["profile"] = std::string(profile_text);
    return json::to_pretty(policy) + "\n";
}

constexpr std::string_view k_usage =
    "varn init <claude-code|opencode|pi> [--global] [--mode <m>] [--profile <p>] [--force] [--dry-run]";

// The `_given` flags tell a default from the same word typed by the user. Against an existing file
// that says guardrails, a typed `--mode ride-along` is reported as not applied, while leaving the
// option out is not.
struct InitArgs {
    std::optional<std::string> harness;
    std::string mode_text = "ride-along";
    bool mode_given = false;
    std::string profile_text = "builder";
    bool profile_given = false;
    bool global = false;
    bool force = false;
    bool dry_run = false;
};

// Refuses (exit 2) an option init does not take, and --mode or --profile
// without its value: either would leave the policy file at a default the
// user did not ask for.
InitArgs read_args(const std::vector<std::string>& args) {
    InitArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!out.harness && !a.starts_with("--")) out.harness = a;
        if (a == "--global") out.global = true;
        else if (a == "--force") out.force = true;
        else if (a == "--dry-run" || a == "--print") out.dry_run = true;
        else if (a == "--mode" || a == "--profile") {
            // Must come before any use of `args[i + 1]`, which would otherwise read past the end
            // when the option is the last word.
            if (i + 1 == args.size()) refuse_usage("init", a + " needs a value", k_usage);
            const bool mode = a == "--mode";
            // The first occurrence wins: `--mode guardrails --mode containment` leaves guardrails.
            // The reference lets one branch serve both options.
            bool& given = mode ? out.mode_given : out.profile_given;
            if (!given) (mode ? out.mode_text : out.profile_text) = args[i + 1];
            given = true;
            // The value is no option of its own; a harness word it may be
            // (the first word without "--" names the harness).
            if (!out.harness && !args[i + 1].starts_with("--")) out.harness = args[i + 1];
            // Steps over the value, so in `--mode --force` the second word is taken as the mode
            // text and not as the flag too.
            ++i;
        } else if (is_option(a)) {
            refuse_usage("init", "unknown option '" + a + "'", k_usage);
        }
    }
    return out;
}

// The name of the profile whose capabilities these are, else the
// capabilities themselves.
std::string describe_capabilities(CapabilitySet capabilities) {
    // Sets are compared, not names, so a hand-written capability list that equals a profile's is
    // described by that profile's name.
    for (const Profile* profile : Profile::all())
        if (profile->capability_set() == capabilities) return "profile '" + std::string(profile->name) + "'";
    std::string names;
    for (Capability c : capabilities) names += (names.empty() ? "" : ", ") + std::string(c.as_str());
    return "capabilities [" + names + "]";
}

// When an existing policy file keeps a mode or profile in force other than
// the one asked for, the whole text saying so; else nothing. What is in
// force is what the hook makes of the file: its own mode and capabilities,
// else the hook's defaults (ride-along, the reviewer's capabilities), and
// only the defaults when the hook cannot use the file.
std::optional<std::string> policy_not_applied(const fs::path& path, const InitArgs& args) {
    // A top-level load needs its own empty list; entries left from another load would be reported
    // as a cycle.
    std::vector<fs::path> seen;
    auto file = ConfigFile::load(path, seen);
    std::expected<HookPolicy, std::string> layer =
        file ? file->resolve() : std::expected<HookPolicy, std::string>(std::unexpected(file.error()));
    // A file that fails to load or resolve becomes an empty policy, so the defaults below apply.
    // The error text stays in `layer` for the message.
    const HookPolicy in_effect = layer.value_or(HookPolicy{});
    const GateMode mode = in_effect.mode.value_or(GateMode::RideAlong);
    // The fallbacks here and for the mode repeat those documented for `build_hook_gate`. If they
    // change there, they must change here, or the message will name the wrong policy as being in
    // force.
    const CapabilitySet capabilities = in_effect.capabilities.value_or(Profile::reviewer().capability_set());
    // Both parses are dereferenced unchecked. This relies on `cmd_init` having refused unknown
    // words before it calls this function.
    const GateMode asked_mode = *GateMode::parse(args.mode_text);
    const Profile& asked_profile = *Profile::parse(args.profile_text);
    const bool mode_differs = args.mode_given && asked_mode != mode;
    // A policy file that lists exactly the asked profile's capabilities counts as applied, even
    // though it never names the profile.
    const bool profile_differs = args.profile_given && asked_profile.capability_set() != capabilities;
    if (!mode_differs && !profile_differs) return std::nullopt;

    // Three lists grow side by side, one item for each setting that differs. When both differ,
    // `in_force` might read "mode 'ride-along' and profile 'reviewer'", which is why the sentence
    // below switches from "stays" to "stay".
    std::string in_force, asked, settings;
    auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : " and ") + item; };
    if (mode_differs) {
        add(in_force, "mode '" + std::string(mode.as_str()) + "'");
        add(asked, "mode '" + std::string(asked_mode.as_str()) + "'");
        add(settings, "\"mode\": \"" + std::string(asked_mode.as_str()) + "\"");
    }
    if (profile_differs) {
        add(in_force, describe_capabilities(capabilities));
        add(asked, "profile '" + std::string(asked_profile.name) + "'");
        add(settings, "\"profile\": \"" + std::string(asked_profile.name) + "\"");
    }
    std::string why = layer ? "" : " (the hook cannot use it: " + layer.error() + ")";
    return "varn init: " + path.string() + " was left as it is" + why + ", so " + in_force +
           (mode_differs && profile_differs ? " stay" : " stays") + " in force, not " + asked +
           " as asked.\n  To change it, set " + settings + " in " + path.string() +
           ", or remove the file and run this command again.\n";
}

}  // namespace

// Gives a command line for a shell. A program made only of the characters accepted below stays
// bare, as in /usr/bin/varn hook; with a space in the path it becomes '/opt/my tools/varn' hook.
std::string claude_hook_command(std::string_view program) {
    bool plain_word = !program.empty();
    for (char c : program) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
        plain_word = plain_word && ok;
    }
    if (plain_word) return std::string(program) + " hook";
    std::string quoted = "'";
    for (char c : program) {
        // Nothing can be escaped inside single quotes, so a quote in the name closes the string,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "' hook";
}

std::string current_program() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // The result ends up in a JSON string, which cannot hold bytes that are not UTF-8. In that
    // case, or when the link cannot be read, the bare name leaves the lookup to PATH.
    if (ec || exe.empty() || !json::is_valid_utf8(exe.native())) return "varn";
    return exe.string();
}

std::string status_line(std::string_view status, const fs::path& path, std::string_view note) {
    std::string line(2, ' ');
    line.append(status);
    // Pads the status to 13 columns so that the paths line up: "created" gets 6 spaces and "would
    // create" gets 1. A longer status is not cut and is still set off by the single space below.
    if (status.size() < 13) line.append(13 - status.size(), ' ');
    line.append(1, ' ').append(path.string());
    if (!note.empty()) line.append(2, ' ').append(note);
    line.append(1, '\n');
    return line;
}

// Arguments are fully checked before anything is printed or written. The harness step then runs
// ahead of the policy step, so if the policy step fails the harness file is already in place, and
// the next run finds it and moves on to the policy.
Result<void> cmd_init() {
    const InitArgs args = read_args(command_args());
    if (!GateMode::parse(args.mode_text))
        usage_error("varn init: unknown --mode '" + args.mode_text + "' (ride-along | guardrails | containment)\n");
    if (!Profile::parse(args.profile_text))
        usage_error("varn init: unknown --profile '" + args.profile_text + "' (reviewer | builder | ops)\n");
    if (!args.harness) refuse_usage("init", "which harness?", k_usage);
    const auto harness = init_harness(*args.harness);
    if (!harness) usage_error("varn init: unsupported harness '" + *args.harness + "' (claude-code | opencode | pi)\n");

    InitRun run{args.dry_run, false};
    const std::string_view name = display_name(*harness);
    const std::string_view scope = args.global ? "every project (user-level)" : "this project";
    write_out("Setting up Varn for " + std::string(name) + " — " + std::string(scope) + ":\n\n");

    const auto home = env_dir("HOME");
    switch (*harness) {
    case InitHarness::ClaudeCode: {
        // A relative path, taken from the current directory; without --global the command
        // therefore sets up the directory it is run in.
        fs::path path = fs::path(".claude") / "settings.json";
        if (args.global) {
            if (!home) return std::unexpected(plain(std::string(k_no_home)));
            path = *home / ".claude" / "settings.json";
        }
        VARN_TRY(install_claude_settings(run, path));
        break;
    }
    case InitHarness::Pi: {
        fs::path path = fs::path(".pi") / "extensions" / "varn.ts";
        if (args.global) {
            if (!home) return std::unexpected(plain(std::string(k_no_home)));
            path = *home / ".pi" / "agent" / "extensions" / "varn.ts";
        }
        VARN_TRY(install_file(run, path, k_pi_shim, args.force));
        break;
    }
    case InitHarness::OpenCode: {
        fs::path base = ".opencode";
        if (args.global) {
            // With XDG_CONFIG_HOME set, this branch works without HOME; the error is left for when
            // neither is set.
            if (auto xdg = env_dir("XDG_CONFIG_HOME")) base = *xdg / "opencode";
            else if (home) base = *home / ".config" / "opencode";
            else return std::unexpected(plain(std::string(k_no_home)));
        }
        // The same shim goes into both directories, and each copy is judged by itself, so one can
        // be reported as existing while the other is created. An error on the first returns before
        // the second is tried.
        VARN_TRY(install_file(run, base / "plugin" / "varn.ts", k_opencode_shim, args.force));
        VARN_TRY(install_file(run, base / "plugins" / "varn.ts", k_opencode_shim, args.force));
        break;
    }
    }

    fs::path policy_path = ".varn.json";
    if (args.global) {
        auto user = user_config_path();
        if (!user)
            return std::unexpected(plain("varn init: cannot resolve the user config path (set HOME or XDG_CONFIG_HOME)"));
        policy_path = *user;
    }
    std::optional<std::string> not_applied;
    // An existing policy file is never rewritten, not even with --force. The run only compares it
    // with the options that were typed.
    if (something_exists(policy_path)) {
        write_out(status_line("exists", policy_path, "(left as-is)"));
        not_applied = policy_not_applied(policy_path, args);
    } else {
        VARN_TRY(write_with_status(run, policy_path, policy_text(args.mode_text, args.profile_text), "created"));
    }

    write_out("\n");
    if (run.dry_run) write_out("(dry run — nothing written.)\n");
    // Asked for a mode (or profile) that is not the one in force: no
    // success line, and an exit status that says so.
    if (not_applied) {
        // This comes before the dry-run return, so a dry run reports the same mismatch with the
        // same exit status. The flush puts the notice after the status lines.
        std::fflush(stdout);
        std::fwrite(not_applied->data(), 1, not_applied->size(), stderr);
        std::fflush(stderr);
        std::exit(1);
    }
    // A dry run has to stop here: `changed` is false in it, so the lines below would say that
    // nothing needed changing.
    if (run.dry_run) return {};
    // Either step can set `changed`, so a run that finds the hook present but creates the policy
    // file still reports the wiring.
    if (run.changed) write_out("✓ Varn is wired into " + std::string(name) + " for " + std::string(scope) + ".\n");
    else write_out("✓ Already set up for " + std::string(name) + " — nothing to change.\n");
    write_out("\nNext:\n  • Start " + std::string(name) + " in this directory — its tool calls now route through Varn.\n");
    // Left out for Claude Code because its entry normally carries the full path of the binary.
    if (*harness != InitHarness::ClaudeCode)
        write_out("  • `varn` must be on the agent's PATH; if the gate doesn't fire, set\n"
              "    VARN_BIN=/abs/path/to/varn in the agent's environment.\n");
    write_out("  • Prove it: `varn audit` lists every decision; `varn verify` proves the log is intact.\n");
    if (args.mode_text == "ride-along")
        write_out("\nMode is ride-along (logs everything, blocks nothing — the safe on-ramp).\n"
              "  To watch Varn stop something, set \"mode\": \"guardrails\" in " +
              policy_path.string() +
              " and ask the agent\n"
              "  to write to an absolute path outside the project (e.g. /tmp/x.txt) — Varn denies it.\n");
    if (!args.global)
        write_out("\nThe project `.varn.json` can be edited by the agent, so it may only TIGHTEN. For a\n"
              "  ceiling it can't loosen, run `varn init " +
              *args.harness + " --global` (writes ~/.config/varn/config.json).\n");
    return {};
}

}  // namespace varn
