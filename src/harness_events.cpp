// Harness events: one table per harness maps its tool (or event, or action)
// names onto call kinds and the argument that holds the target.

#include "harness_events.hpp"

#include <iterator>
#include <span>
#include <vector>

#include "json/text.hpp"

namespace varn {

std::optional<Harness> Harness::parse(std::string_view text) {
    std::string word = json::ascii_lower(json::trim_unicode(text));
    if (word == "claude-code" || word == "claude" || word == "claudecode" || word == "claude_code") return ClaudeCode;
    if (word == "cursor") return Cursor;
    if (word == "windsurf" || word == "cascade") return Windsurf;
    if (word == "opencode" || word == "open-code") return OpenCode;
    if (word == "pi" || word == k_pi_host_name) return Pi;
    if (word == "openclaw") return OpenClaw;
    if (word == "hermes" || word == "hermes-agent") return Hermes;
    return std::nullopt;
}

namespace {

// One row of a harness table: the names it covers, the kind they stand for,
// the argument that holds the target, and what a missing target gives: an
// error text, or (when `fallback` is set) a fixed target.
struct Row {
    std::array<std::string_view, 4> names;  // unused places stay empty
    CallKind kind;
    std::string_view target_key;
    std::string_view missing_error;
    std::optional<std::string_view> fallback = std::nullopt;
};

// Where a harness keeps the arguments: top-level members, or the object under
// one key.
struct HarnessTable {
    std::string_view name_key;
    std::string_view missing_name_error;
    std::optional<std::string_view> args_key;  // none: top-level members
    std::span<const Row> rows;
    // Cursor and Windsurf record the event or action name whatever the row.
    bool tool_is_name = false;
};

const Row k_claude_rows[] = {
    {{"Read"}, CallKind::ReadFile, "file_path", "Read: missing 'file_path'"},
    {{"Edit", "Write", "MultiEdit"}, CallKind::WriteFile, "file_path", "write/edit: missing 'file_path'"},
    {{"NotebookEdit"}, CallKind::WriteFile, "notebook_path", "NotebookEdit: missing 'notebook_path'"},
    {{"Bash"}, CallKind::RunCommand, "command", "Bash: missing 'command'"},
    {{"Grep"}, CallKind::ReadFile, "path", "", "."},
    {{"WebFetch"}, CallKind::HttpFetch, "url", "WebFetch: missing 'url'"},
};

const Row k_cursor_rows[] = {
    {{"beforeReadFile"}, CallKind::ReadFile, "file_path", "beforeReadFile: missing 'file_path'"},
    {{"beforeShellExecution"}, CallKind::RunCommand, "command", "beforeShellExecution: missing 'command'"},
    // beforeMCPExecution is decided by its arguments; see normalize_hook_event.
};

const Row k_windsurf_rows[] = {
    {{"pre_read_code"}, CallKind::ReadFile, "file_path", "pre_read_code: missing tool_info.file_path"},
    {{"pre_write_code"}, CallKind::WriteFile, "file_path", "pre_write_code: missing tool_info.file_path"},
    {{"pre_run_command"}, CallKind::RunCommand, "command_line", "pre_run_command: missing tool_info.command_line"},
    {{"pre_mcp_tool_use"}, CallKind::Other, "mcp_tool_name", "", "pre_mcp_tool_use"},
};

// The patch tools are read here only when the event carries no patch text;
// see opencode_patch_call.
const Row k_opencode_rows[] = {
    {{"bash"}, CallKind::RunCommand, "command", "bash: missing 'command'"},
    {{"read"}, CallKind::ReadFile, "path", "read: missing 'path'"},
    {{"edit", "write", "patch", "apply_patch"}, CallKind::WriteFile, "path", "write/edit: missing 'path'"},
    {{"webfetch"}, CallKind::HttpFetch, "url", "webfetch: missing 'url'"},
};

// Pi has neither a fetch nor a patch tool: those names fall to Other.
const Row k_pi_rows[] = {
    {{"bash"}, CallKind::RunCommand, "command", "bash: missing 'command'"},
    {{"read"}, CallKind::ReadFile, "path", "read: missing 'path'"},
    {{"edit", "write"}, CallKind::WriteFile, "path", "write/edit: missing 'path'"},
};

const Row k_openclaw_rows[] = {
    {{"read"}, CallKind::ReadFile, "path", "read: missing 'path'"},
    {{"edit", "write", "apply_patch"}, CallKind::WriteFile, "path", "write/edit: missing 'path'"},
    {{"exec", "process", "code_execution"}, CallKind::RunCommand, "command", "exec: missing 'command'"},
    {{"web_fetch"}, CallKind::HttpFetch, "url", "web_fetch: missing 'url'"},
};

HarnessTable table_for(Harness harness) {
    switch (harness) {
    case Harness::ClaudeCode:
        return {"tool_name", "missing 'tool_name' in the hook event", "tool_input", k_claude_rows};
    case Harness::Cursor: return {"hook_event_name", "Cursor: missing 'hook_event_name'", std::nullopt, k_cursor_rows, true};
    case Harness::Windsurf:
        return {"agent_action_name", "Windsurf: missing 'agent_action_name'", "tool_info", k_windsurf_rows, true};
    case Harness::OpenCode: return {"tool", "OpenCode: missing 'tool'", std::nullopt, k_opencode_rows};
    case Harness::Pi: return {"tool", "Pi: missing 'tool'", std::nullopt, k_pi_rows};
    case Harness::OpenClaw: return {"tool", "OpenClaw: missing 'tool'", std::nullopt, k_openclaw_rows};
    case Harness::Hermes: return {"tool_name", "Hermes: missing 'tool_name'", "tool_input", {}};
    }
    return {"tool", "missing tool", std::nullopt, {}};
}

// The arguments object: the event itself, or the member under `args_key`.
// Anything that is not an object makes every lookup miss.
const json::JsonValue& arguments_of(const json::JsonValue& event, std::optional<std::string_view> args_key) {
    static const json::JsonValue k_nothing;
    if (!args_key) return event;
    if (!event.is_object()) return k_nothing;
    auto it = event.find(*args_key);
    return it == event.end() ? k_nothing : *it;
}

std::optional<std::string> text_arg(const json::JsonValue& args, std::string_view key) {
    if (const std::string* s = json::get_string(args, key)) return *s;
    return std::nullopt;
}

// The files a patch names, in order: the path after each "*** Add File:",
// "*** Update File:", "*** Delete File:" and "*** Move to:" line. Blanks
// before a marker are skipped, so that no lenient reading of the patch can
// touch a file that this one missed.
std::expected<std::vector<std::string>, std::string> patch_files(std::string_view patch, const std::string& tool) {
    static constexpr std::string_view k_markers[] = {"*** Add File:", "*** Update File:", "*** Delete File:",
                                                     "*** Move to:"};
    static constexpr std::string_view k_blanks = " \t\r\f\v";
    std::vector<std::string> files;
    while (!patch.empty()) {
        const std::size_t end = patch.find('\n');
        std::string_view line = patch.substr(0, end);
        patch = end == std::string_view::npos ? std::string_view() : patch.substr(end + 1);
        const std::size_t start = line.find_first_not_of(k_blanks);
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        for (std::string_view marker : k_markers) {
            if (!line.starts_with(marker)) continue;
            std::string_view path = line.substr(marker.size());
            const std::size_t first = path.find_first_not_of(k_blanks);
            if (first == std::string_view::npos) return std::unexpected(tool + ": a patch line names no file");
            path = path.substr(first, path.find_last_not_of(k_blanks) - first + 1);
            files.emplace_back(path);
            break;
        }
    }
    return files;
}

// OpenCode's patch tools carry the patch text, which names the files they
// touch; each of those (and the path, when the event gives one) is a write.
// A patch that names no file in that form is refused even beside a path:
// what it would touch cannot be told.
std::expected<GovernedCall, std::string> opencode_patch_call(const std::string& patch, const json::JsonValue& event,
                                                             const std::string& name) {
    auto files = patch_files(patch, name);
    if (!files) return std::unexpected(std::move(files).error());
    if (files->empty()) return std::unexpected(name + ": the patch names no file");
    if (auto path = text_arg(event, "path")) files->insert(files->begin(), std::move(*path));
    GovernedCall call{CallKind::WriteFile, std::move(files->front()), name};
    call.further_targets.assign(std::make_move_iterator(files->begin() + 1), std::make_move_iterator(files->end()));
    return call;
}

std::expected<GovernedCall, std::string> hermes_call(const json::JsonValue& args, const std::string& name) {
    if (auto command = text_arg(args, "command")) return GovernedCall{CallKind::RunCommand, *command, name};
    if (auto url = text_arg(args, "url")) return GovernedCall{CallKind::HttpFetch, *url, name};
    return GovernedCall{CallKind::Other, name, name};
}

}  // namespace

std::expected<GovernedCall, std::string> normalize_hook_event(Harness harness, const json::JsonValue& event) {
    const HarnessTable table = table_for(harness);
    const std::string* name_ptr = json::get_string(event, table.name_key);
    if (name_ptr == nullptr) return std::unexpected(std::string(table.missing_name_error));
    const std::string& name = *name_ptr;
    const json::JsonValue& args = arguments_of(event, table.args_key);

    if (harness == Harness::Hermes) return hermes_call(args, name);
    if (harness == Harness::OpenCode && (name == "patch" || name == "apply_patch")) {
        if (auto patch = text_arg(args, "patchText")) return opencode_patch_call(*patch, args, name);
    }
    if (harness == Harness::Cursor && name == "beforeMCPExecution") {
        if (auto url = text_arg(args, "url")) return GovernedCall{CallKind::HttpFetch, *url, name};
        return GovernedCall{CallKind::Other, text_arg(args, "tool_name").value_or(name), name};
    }

    for (const Row& row : table.rows) {
        bool matches = false;
        for (std::string_view n : row.names) matches = matches || (!n.empty() && n == name);
        if (!matches) continue;
        std::string target;
        if (auto value = text_arg(args, row.target_key)) {
            target = std::move(*value);
        } else if (row.fallback) {
            target = std::string(*row.fallback);
        } else {
            return std::unexpected(std::string(row.missing_error));
        }
        return GovernedCall{row.kind, std::move(target), name};
    }
    return GovernedCall{CallKind::Other, name, name};
}

std::expected<PostToolReport, std::string> parse_post_tool_report(Harness harness, const json::JsonValue& report) {
    std::string_view tool_key, output_key, missing;
    switch (harness) {
    case Harness::ClaudeCode:
        tool_key = "tool_name";
        output_key = "tool_response";
        missing = "post: missing 'tool_name'";
        break;
    case Harness::OpenCode:
    case Harness::Pi:
    case Harness::OpenClaw:
        tool_key = "tool";
        output_key = "result";
        missing = "post: missing 'tool'";
        break;
    case Harness::Cursor:
    case Harness::Windsurf:
    case Harness::Hermes:
        return std::unexpected(std::string("post-tool reporting is wired for claude-code, opencode, pi, and openclaw"));
    }
    const std::string* tool = json::get_string(report, tool_key);
    if (tool == nullptr) return std::unexpected(std::string(missing));
    PostToolReport out{*tool, {}};
    auto it = report.find(output_key);
    if (it != report.end()) out.output_text = it->is_string() ? it->get<std::string>() : json::to_compact(*it);
    return out;
}

}  // namespace varn
