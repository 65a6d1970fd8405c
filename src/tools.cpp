/*
 * Turns tool arguments into answers for reading and writing workspace files, running approved
 * shell commands and running JavaScript under limits. The file tools get an open descriptor from
 * open_tool_path and from then on work on that descriptor, not on the path, so the file that was
 * checked is the one read or written. A command passes the approver before it is spawned; a script
 * goes through run_sandboxed_js, whose outcome sandbox_answer puts into words. Failures come back
 * as results built by tool_error.
 */
#include "tools.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "env.hpp"
#include "file_io.hpp"
#include "freed_memory.hpp"
#include "js/engine.hpp"
#include "js/run_stop.hpp"
#include "json/text.hpp"
#include "subprocess.hpp"
#include "workspace.hpp"

namespace varn {

namespace fs = std::filesystem;

mcp::CallToolResult tool_text(std::string text) {
    mcp::CallToolResult r;
    r.content.push_back(mcp::ToolContent::text(std::move(text)));
    return r;
}

mcp::CallToolResult tool_error(std::string text) {
    auto r = tool_text(std::move(text));
    r.is_error = true;
    return r;
}

// An unset flag counts as success, which is how tool_text leaves it.
bool tool_failed(const mcp::CallToolResult& result) { return result.is_error.value_or(false); }

// The pointer leads into `result`, so it must not be used once that result is changed or
// destroyed. It is null when there is no item.
const std::string* tool_result_text(const mcp::CallToolResult& result) {
    if (result.content.empty()) return nullptr;
    if (auto* t = std::get_if<mcp::ToolContent::Text>(&result.content.front().item)) return &t->text;
    return nullptr;
}

std::optional<std::string> string_argument(const json::JsonValue& arguments, std::string_view name) {
    if (const auto* s = json::get_string(arguments, name)) return *s;
    return std::nullopt;
}

namespace {

// The opened file's real location must still be inside the root: a
// directory on the way renamed out of the workspace meanwhile would show here.
std::expected<void, WorkspaceError> check_opened(int fd, const fs::path& root, std::string_view shown) {
    std::error_code ec;
    // This link gives the kernel's present path of the open file, so the test judges the file held
    // and not the text the caller passed.
    auto real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return {};  // no /proc: the walk's own guarantee stands
    if (!path_starts_with(real, root))
        return std::unexpected(WorkspaceError::denied("path resolves outside the workspace (symlink): " + std::string(shown)));
    return {};
}

// Opens first and asks fstat about the descriptor afterwards, so type, size and content belong to
// one file even if its name is given to another meanwhile. `opened` closes the descriptor on
// return; `fd` is borrowed.
std::expected<std::string, WorkspaceError> read_contained(const fs::path& root, std::string_view path) {
    auto opened = open_tool_path(root, path, Access::Read);
    if (!opened) return std::unexpected(opened.error());
    const int fd = opened->get();
    if (auto c = check_opened(fd, root, path); !c) return std::unexpected(c.error());
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::unexpected(WorkspaceError::io(errno_text(errno)));
    if (S_ISDIR(st.st_mode)) return std::unexpected(WorkspaceError::io(errno_text(EISDIR)));
    // A FIFO or device could block or never end; only regular files are read.
    if (!S_ISREG(st.st_mode)) return std::unexpected(WorkspaceError::io("not a regular file"));
    if (static_cast<std::uint64_t>(st.st_size) > k_max_read_bytes)
        return std::unexpected(WorkspaceError::too_large(static_cast<std::uint64_t>(st.st_size), k_max_read_bytes));

    // Read at most one byte past the limit: the file may grow after fstat.
    // The buffer starts at the size fstat saw (plus the byte that tells
    // growth apart) and grows only for a file that did grow, so a small file
    // costs a small buffer, not a zeroed megabyte.
    constexpr std::size_t k_cap = k_max_read_bytes + 1;
    std::string data;
    // For 10 bytes the buffer is 11: one read may return 10, the next finds the end with the spare
    // byte still free, and nothing grows. An empty file gets 1, since a read of length 0 would
    // return 0 and look like the end.
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // A full buffer of 11 becomes 22, then 44, up to k_cap. Filling k_cap proves the file is
        // over the limit, so reading stops there.
        if (got == data.size()) {
            if (data.size() == k_cap) break;
            data.resize(std::min(data.size() * 2, k_cap));
        }
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(WorkspaceError::io(errno_text(errno)));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The size is asked again because the first fstat saw one within the limit, which would
    // contradict the message; if that fails, the count read so far is reported.
    if (got > k_max_read_bytes) {
        struct stat again;
        std::uint64_t size = ::fstat(fd, &again) == 0 ? static_cast<std::uint64_t>(again.st_size) : got;
        return std::unexpected(WorkspaceError::too_large(size, k_max_read_bytes));
    }
    data.resize(got);
    if (!json::is_valid_utf8(data)) return std::unexpected(WorkspaceError::not_utf8());
    return data;
}

std::expected<std::size_t, WorkspaceError> write_contained(const fs::path& root, std::string_view path,
                                                           std::string_view content, const GuardedFiles& guarded) {
    auto opened = open_tool_path(root, path, Access::Write, guarded);
    if (!opened) return std::unexpected(opened.error());
    const int fd = opened->get();
    if (auto c = check_opened(fd, root, path); !c) return std::unexpected(c.error());
    // The open does not truncate, so the old content is still whole if check_opened refuses.
    // Without this step, writing 3 bytes over 10 would leave 7 old ones behind.
    if (::ftruncate(fd, 0) != 0) return std::unexpected(WorkspaceError::io(errno_text(errno)));
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from `done`. Empty content
    // skips it and leaves an empty file.
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(WorkspaceError::io(errno_text(errno)));
        }
        done += static_cast<std::size_t>(n);
    }
    return content.size();
}

}  // namespace

mcp::CallToolResult read_file(const fs::path& root, const json::JsonValue& arguments) {
    auto path = string_argument(arguments, "path");
    if (!path) return tool_error("read_file: missing 'path' string argument.");
    auto text = read_contained(root, *path);
    if (!text) return tool_error("read_file '" + *path + "': " + text.error().text());
    return tool_text(std::move(*text));
}

mcp::CallToolResult write_file(const fs::path& root, const json::JsonValue& arguments, const GuardedFiles& guarded) {
    auto path = string_argument(arguments, "path");
    if (!path) return tool_error("write_file: missing 'path' string argument.");
    auto content = string_argument(arguments, "content");
    if (!content) return tool_error("write_file: missing 'content' string argument.");
    auto written = write_contained(root, *path, *content, guarded);
    if (!written) return tool_error("write_file '" + *path + "': " + written.error().text());
    return tool_text("wrote " + std::to_string(*written) + " bytes to '" + *path + "'");
}

std::string truncate_output(std::string_view text) {
    constexpr std::size_t k_limit = 65536;
    if (text.size() <= k_limit) return std::string(text);
    // Cut after 65,536 characters; the text is valid UTF-8 by now.
    std::size_t i = 0, chars = 0;
    // decode_utf8 moves `i` past the character it reads, so the cut falls between characters:
    // 70,000 ASCII letters stop with `i` at 65,536. A byte that does not decode counts as one
    // character, which keeps the loop moving.
    while (i < text.size() && chars < k_limit) {
        std::size_t at = i;
        if (!json::decode_utf8(text, i)) i = at + 1;
        ++chars;
    }
    return std::string(text.substr(0, i)) + "… (truncated)";
}

namespace {

// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t at = i;
        if (json::decode_utf8(bytes, i)) {
            out.append(bytes.substr(at, i - at));
        } else {
            // One mark for each byte that does not decode, and the scan restarts at the next byte:
            // 'a', 0xFF, 'b' becomes 'a', U+FFFD, 'b'. A mark takes three bytes, so the result can
            // outgrow the reserve.
            out += "\xEF\xBF\xBD";
            i = at + 1;
        }
    }
    return out;
}

}  // namespace

const std::vector<std::string>& shell_secret_variables() {
    static const std::vector<std::string> names(k_secret_variables.begin(), k_secret_variables.end());
    return names;
}

// The second member of the pair is empty when the command is missing, "approval_denied:" and the
// approver's name after a refusal, and "approved_by:" with the name once approved, even if the
// spawn or the command then fails.
std::pair<mcp::CallToolResult, std::string> run_command(const Approver& approver, const fs::path& root,
                                                        const json::JsonValue& arguments) {
    auto command = string_argument(arguments, "command");
    if (!command) return {tool_error("run_command: missing 'command' string argument."), ""};
    std::string approved_by = "approved_by:" + std::string(approver.name());
    // The approver is shown the same string that run_shell receives below, and without its consent
    // nothing is spawned.
    auto approval = approver.approve(ApprovalRequest{"run_command", *command});
    if (!approval)
        return {tool_error("run_command not approved: " + approval.error()), "approval_denied:" + std::string(approver.name())};

    auto ran = run_shell(*command, root, shell_secret_variables());
    if (!ran) return {tool_error("run_command failed to spawn: " + ran.error()), approved_by};

    std::string text = "approved + executed. exit code: ";
    // A process ended by a signal has no exit code: signal 9 gives "none (killed by signal 9)" and
    // counts as a failure below.
    text += ran->exit_code ? std::to_string(*ran->exit_code) : "none (killed by signal " + std::to_string(ran->signal) + ")";
    auto out = lossy_utf8(ran->out);
    auto err = lossy_utf8(ran->err);
    auto out_trimmed = json::trim_unicode(out);
    auto err_trimmed = json::trim_unicode(err);
    if (!out_trimmed.empty()) text += "\nstdout:\n" + truncate_output(out_trimmed);
    if (!err_trimmed.empty()) text += "\nstderr:\n" + truncate_output(err_trimmed);
    bool success = ran->exit_code && *ran->exit_code == 0;
    return {success ? tool_text(std::move(text)) : tool_error(std::move(text)), approved_by};
}

namespace {

// "\nconsole:\n" and the lines, when there are any: every answer keeps what
// the script printed, whichever way it ended.
void append_console(std::string& text, const std::vector<std::string>& console) {
    if (console.empty()) return;
    text += "\nconsole:\n";
    for (std::size_t i = 0; i < console.size(); ++i) {
        if (i) text += "\n";
        text += console[i];
    }
}

}  // namespace

mcp::CallToolResult sandbox_answer(const SandboxOutcome& outcome) {
    std::string text;
    switch (outcome.kind) {
    // A completed run returns from inside the switch; the other kinds leave it with their prefix
    // and share the message, console and error flag below.
    case SandboxOutcome::Kind::Completed:
        text = "sandboxed run completed.";
        append_console(text, outcome.console);
        text += "\nresult: " + outcome.completion.value_or("undefined");
        return tool_text(std::move(text));
    case SandboxOutcome::Kind::Aborted: text = "sandboxed execution aborted (resource ceiling): "; break;
    case SandboxOutcome::Kind::Threw: text = "sandboxed code threw: "; break;
    case SandboxOutcome::Kind::SyntaxError: text = "sandboxed code has a syntax error: "; break;
    }
    text += outcome.message;
    append_console(text, outcome.console);
    return tool_error(std::move(text));
}

mcp::CallToolResult run_code(const json::JsonValue& arguments) {
    // A language that is missing or not a string, such as 5, falls back to javascript; a string
    // naming something else is refused.
    std::string language = string_argument(arguments, "language").value_or("javascript");
    if (language != "javascript" && language != "js")
        return tool_error("run_code: unsupported language '" + language + "' — P0 supports javascript.");
    auto source = string_argument(arguments, "source");
    if (!source) return tool_error("run_code: missing 'source' string argument.");
    return sandbox_answer(run_sandboxed_js(*source, RunLimits{}));
}

void stop_sandboxed_runs() { js::set_runs_stopped(true); }

// The engine has limit and outcome types of its own, and this function converts in both
// directions, so a new limit or outcome kind has to be carried over here too.
SandboxOutcome run_sandboxed_js(std::string_view source, const RunLimits& limits) {
    js::RunLimits engine_limits;
    engine_limits.step_limit = limits.steps;
    engine_limits.object_limit = limits.objects;
    engine_limits.buffer_limit = limits.array_buffer_bytes;
    RunMemory memory;
    engine_limits.cpu_limit_ms = limits.cpu_ms;
    js::RunOutcome run = js::run_script(source, engine_limits);
    memory.ended(run.peak_memory);
    SandboxOutcome outcome;
    switch (run.kind) {
    case js::RunOutcome::Kind::Completed: outcome.kind = SandboxOutcome::Kind::Completed; break;
    case js::RunOutcome::Kind::Threw: outcome.kind = SandboxOutcome::Kind::Threw; break;
    case js::RunOutcome::Kind::SyntaxError: outcome.kind = SandboxOutcome::Kind::SyntaxError; break;
    case js::RunOutcome::Kind::Aborted: outcome.kind = SandboxOutcome::Kind::Aborted; break;
    }
    outcome.message = std::move(run.message);
    outcome.console = std::move(run.console_lines);
    if (outcome.kind == SandboxOutcome::Kind::Completed) outcome.completion = run.completion.value_or("undefined");
    return outcome;
}

}  // namespace varn
