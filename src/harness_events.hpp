#pragma once
// Harness events: the seven agent harnesses that run `varn hook`, and the
// translation of each one's pre-tool event into one GovernedCall (what the
// native call amounts to in gate terms, what it acts on, and the harness's own
// name for it). Post-tool reports are read here too.
//
// Pure: a parsed event in, a value or a complete error text out. Nothing is
// read from files and nothing is printed; the hook command decides what an
// error means (a fail-closed block, or a notice in ride-along mode).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace varn {

class Harness {
public:
    enum Value : std::uint8_t { ClaudeCode, Cursor, Windsurf, OpenCode, Pi, OpenClaw, Hermes };

    constexpr Harness(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Trims Unicode white space and lowers ASCII letters, then compares with
    // the canonical names and their aliases. Anything else is no harness.
    static std::optional<Harness> parse(std::string_view text);

    // The canonical name: what the shims pass with --harness.
    constexpr std::string_view as_str() const { return k_names[m_value]; }

private:
    static constexpr std::array<std::string_view, 7> k_names{"claude-code", "cursor", "windsurf", "opencode",
                                                             "pi",          "openclaw", "hermes"};
    Value m_value;
};

// The web host name under which Pi is published; accepted as another name of
// the Pi harness by `hook --harness` and by `init`.
inline constexpr std::string_view k_pi_host_name = "pi.dev";

// What a native call amounts to. The first four line up, in order, with the
// capabilities fs.read, fs.write, proc.exec and net.outbound.
enum class CallKind : std::uint8_t { ReadFile, WriteFile, RunCommand, HttpFetch, Other };

struct GovernedCall {
    CallKind kind = CallKind::Other;
    // The file path, the command text or the URL; for Other the name of the
    // tool being called.
    std::string target;
    // The harness's own name for the call, unchanged; this is what the audit
    // log records.
    std::string tool;
    // Further files the call writes, each decided like `target`: a patch can
    // touch several files.
    std::vector<std::string> further_targets = {};

    friend bool operator==(const GovernedCall&, const GovernedCall&) = default;
};

struct PostToolReport {
    std::string tool;
    std::string output_text;

    friend bool operator==(const PostToolReport&, const PostToolReport&) = default;
};

std::expected<GovernedCall, std::string> normalize_hook_event(Harness harness, const json::JsonValue& event);

std::expected<PostToolReport, std::string> parse_post_tool_report(Harness harness, const json::JsonValue& report);

}  // namespace varn
