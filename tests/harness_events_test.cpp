/*
 * Table-driven tests for turning what coding harnesses send into the program's own terms: harness
 * names, hook events and the reports sent after a tool has run. Event and report rows hold JSON as
 * text, which parse_json decodes before the function under test sees it. Each NormalizeHookEvent
 * test hands its table to check_rows, which expects either a GovernedCall, compared field by
 * field, or an exact error message. The tests share no mutable state, so they can run in any
 * order. Error texts are compared whole, so rewording a message means changing the rows here too.
 */
#include "harness_events.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace varn {
namespace {

// A bad row is recorded with EXPECT, not ASSERT, because gtest's fatal macros return without a
// value and so only compile in functions that return void. The caller then goes on with a default
// JsonValue, so a typo in a row shows first as a failure that prints the text.
json::JsonValue parse_json(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : json::JsonValue();
}

// Names match without regard to case and with outer blanks trimmed, but the inside of a name must
// match a listed spelling. "CLAUDE_CODE" is accepted while "open_code" is not, so underscores are
// not treated as hyphens in general.
TEST(Harness, ParseNamesAndAliases) {
    struct Row {
        std::string_view text;
        std::optional<Harness::Value> expected;
    };
    // The cursor row is padded with U+00A0 and U+2003, so trimming has to know Unicode blanks and
    // not just ASCII ones. The k_pi_host_name row ties the parser to that constant: whatever it
    // holds must parse as Pi.
    const Row rows[] = {
        {"claude-code", Harness::ClaudeCode},
        {"  Claude-Code \t", Harness::ClaudeCode},
        {"claude", Harness::ClaudeCode},
        {"claudecode", Harness::ClaudeCode},
        {"CLAUDE_CODE", Harness::ClaudeCode},
        {"\u00a0cursor\u2003", Harness::Cursor},
        {"windsurf", Harness::Windsurf},
        {"CASCADE", Harness::Windsurf},
        {"opencode", Harness::OpenCode},
        {"Open-Code", Harness::OpenCode},
        {"pi", Harness::Pi},
        {k_pi_host_name, Harness::Pi},
        {"openclaw", Harness::OpenClaw},
        {"hermes", Harness::Hermes},
        {"hermes-agent", Harness::Hermes},
        {"claude code", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"open_code", std::nullopt},
        {"hermesagent", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        auto parsed = Harness::parse(row.text);
        // This has to be fatal. Past it both optionals are known to agree, so a parsed value below
        // guarantees that row.expected can be dereferenced.
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (parsed) {
            EXPECT_EQ(static_cast<Harness::Value>(*parsed), *row.expected);
        }
    }
}

// Guards the round trip from value to name to value. If as_str gave a spelling that parse does not
// list, a name the program wrote itself could not be read back.
TEST(Harness, CanonicalNamesParseBack) {
    // The list is written by hand and the compiler does not check it against the enum, so a new
    // harness is covered only once it is added here.
    for (Harness::Value v : {Harness::ClaudeCode, Harness::Cursor, Harness::Windsurf, Harness::OpenCode, Harness::Pi,
                             Harness::OpenClaw, Harness::Hermes}) {
        Harness h = v;
        auto back = Harness::parse(h.as_str());
        ASSERT_TRUE(back.has_value()) << h.as_str();
        EXPECT_EQ(static_cast<Harness::Value>(*back), v);
    }
}

// Either the call that an event normalises to, or the error text.
using Expected = std::variant<GovernedCall, std::string>;

// One line of a table. The harness is stored per row, not per table, so one table can mix
// harnesses, as the OpenCodePatchText test does to show that OpenClaw ignores patch text.
struct EventRow {
    Harness::Value harness;
    std::string_view event;
    Expected expected;
};

// Runs each row through parse_json and normalize_hook_event. The array behind the initializer_list
// lives only until the call ends, so rows must not be kept for later use.
void check_rows(std::initializer_list<EventRow> rows) {
    for (const EventRow& row : rows) {
        // The trace puts the harness name and the raw event in front of any failure. Without it a
        // failure would give only a line in this helper, which is the same for all rows.
        SCOPED_TRACE(std::string(Harness(row.harness).as_str()) + " " + std::string(row.event));
        auto call = normalize_hook_event(row.harness, parse_json(row.event));
        // get_if gives null when the row holds an error text, so the type stored in the row
        // decides which branch applies.
        if (const auto* want = std::get_if<GovernedCall>(&row.expected)) {
            // Fatal because the lines below read through call, which is undefined when it holds an
            // error. The return leaves only check_rows, but the remaining rows of that table are
            // skipped. The streamed call.error() is evaluated only when the check fails, that is,
            // when there is an error to read.
            ASSERT_TRUE(call.has_value()) << call.error();
            // The casts make a failure print the two kinds as plain numbers.
            EXPECT_EQ(static_cast<int>(call->kind), static_cast<int>(want->kind));
            EXPECT_EQ(call->target, want->target);
            EXPECT_EQ(call->tool, want->tool);
            // Rows that name only three fields leave this list at its default, so a call that
            // reports an extra target fails them too.
            EXPECT_EQ(call->further_targets, want->further_targets);
        } else {
            // The mirror case: error() may be read only once the call is known to hold no value,
            // and the target is printed only if one turned up against expectation.
            ASSERT_FALSE(call.has_value()) << call->target;
            EXPECT_EQ(call.error(), std::get<std::string>(row.expected));
        }
    }
}

using K = CallKind;

// The tool is named by a top-level tool_name and its arguments are read from tool_input only, so a
// command placed beside tool_name counts as missing. Tool names are case-sensitive: "Bash" is a
// command, while "bash" falls through to Other. An Other call needs no arguments and uses the tool
// name as its target.
TEST(NormalizeHookEvent, ClaudeCode) {
    constexpr auto H = Harness::ClaudeCode;
    // Line breaks inside the raw strings fall between JSON members, where they are plain
    // whitespace. Of the file tools, Grep alone has a fallback: with no path its target is ".". An
    // argument of the wrong type, such as an array for command or null for url, gives the same
    // error as an absent one.
    check_rows({
        // A real PreToolUse payload carries session fields beside the tool.
        {H,
         R"({"session_id":"abc","transcript_path":"/t.jsonl","cwd":"/w","hook_event_name":"PreToolUse",
             "tool_name":"Bash","tool_input":{"command":"ls -la","description":"List"}})",
         GovernedCall{K::RunCommand, "ls -la", "Bash"}},
        {H, R"({"tool_name":"Read","tool_input":{"file_path":"/w/a.txt"}})", GovernedCall{K::ReadFile, "/w/a.txt", "Read"}},
        {H, R"({"tool_name":"Edit","tool_input":{"file_path":"a.rs","old_string":"x","new_string":"y"}})",
         GovernedCall{K::WriteFile, "a.rs", "Edit"}},
        {H, R"({"tool_name":"Write","tool_input":{"file_path":"b","content":"hi"}})",
         GovernedCall{K::WriteFile, "b", "Write"}},
        {H, R"({"tool_name":"MultiEdit","tool_input":{"file_path":"c","edits":[]}})",
         GovernedCall{K::WriteFile, "c", "MultiEdit"}},
        // NotebookEdit names its file notebook_path; file_path is not its key.
        {H,
         R"({"session_id":"abc","hook_event_name":"PreToolUse","tool_name":"NotebookEdit",
             "tool_input":{"notebook_path":"/w/n.ipynb","cell_id":"c1","new_source":"x = 1","edit_mode":"replace"}})",
         GovernedCall{K::WriteFile, "/w/n.ipynb", "NotebookEdit"}},
        {H, R"({"tool_name":"NotebookEdit","tool_input":{"file_path":"n.ipynb","notebook_path":"other.ipynb"}})",
         GovernedCall{K::WriteFile, "other.ipynb", "NotebookEdit"}},
        {H, R"({"tool_name":"NotebookEdit","tool_input":{"file_path":"n.ipynb"}})",
         std::string("NotebookEdit: missing 'notebook_path'")},
        {H, R"({"tool_name":"Grep","tool_input":{"pattern":"x","path":"src"}})", GovernedCall{K::ReadFile, "src", "Grep"}},
        {H, R"({"tool_name":"Grep","tool_input":{"pattern":"x"}})", GovernedCall{K::ReadFile, ".", "Grep"}},
        {H, R"({"tool_name":"WebFetch","tool_input":{"url":"https://x.test/","prompt":"p"}})",
         GovernedCall{K::HttpFetch, "https://x.test/", "WebFetch"}},
        {H, R"({"tool_name":"Glob","tool_input":{"pattern":"*"}})", GovernedCall{K::Other, "Glob", "Glob"}},
        {H, R"({"tool_name":"Task"})", GovernedCall{K::Other, "Task", "Task"}},
        {H, R"({"tool_name":"bash","tool_input":{"command":"ls"}})", GovernedCall{K::Other, "bash", "bash"}},
        {H, R"({"tool_name":"mcp__varn__read_file","tool_input":{"path":"x"}})",
         GovernedCall{K::Other, "mcp__varn__read_file", "mcp__varn__read_file"}},
        // Errors.
        {H, R"({"tool_name":42})", std::string("missing 'tool_name' in the hook event")},
        {H, R"({"tool_input":{"command":"ls"}})", std::string("missing 'tool_name' in the hook event")},
        {H, R"(["Bash"])", std::string("missing 'tool_name' in the hook event")},
        {H, R"("Bash")", std::string("missing 'tool_name' in the hook event")},
        {H, R"({"tool_name":"Bash"})", std::string("Bash: missing 'command'")},
        {H, R"({"tool_name":"Bash","tool_input":{"command":["rm","-rf"]}})", std::string("Bash: missing 'command'")},
        {H, R"({"tool_name":"Bash","tool_input":"ls"})", std::string("Bash: missing 'command'")},
        {H, R"({"tool_name":"Bash","command":"ls"})", std::string("Bash: missing 'command'")},
        {H, R"({"tool_name":"Read","tool_input":{"path":"a"}})", std::string("Read: missing 'file_path'")},
        {H, R"({"tool_name":"Write","tool_input":{}})", std::string("write/edit: missing 'file_path'")},
        {H, R"({"tool_name":"WebFetch","tool_input":{"url":null}})", std::string("WebFetch: missing 'url'")},
    });
}

// Cursor events are flat, and the hook's own name is what ends up in the tool field. The tool_name
// of an MCP call serves only as a target.
TEST(NormalizeHookEvent, Cursor) {
    constexpr auto H = Harness::Cursor;
    // The beforeMCPExecution rows show an order of choice for the target: a url makes the call an
    // HttpFetch even with tool_name present, then comes tool_name, then the event name itself.
    // That last step means an MCP event without details is still reported as Other and not
    // refused.
    check_rows({
        {H,
         R"({"conversation_id":"c","generation_id":"g","hook_event_name":"beforeShellExecution",
             "command":"git status","cwd":"/w","workspace_roots":["/w"]})",
         GovernedCall{K::RunCommand, "git status", "beforeShellExecution"}},
        {H, R"({"hook_event_name":"beforeReadFile","file_path":"/w/x","content":"..."})",
         GovernedCall{K::ReadFile, "/w/x", "beforeReadFile"}},
        {H, R"({"hook_event_name":"beforeMCPExecution","tool_name":"fetch","url":"https://a.test"})",
         GovernedCall{K::HttpFetch, "https://a.test", "beforeMCPExecution"}},
        {H, R"({"hook_event_name":"beforeMCPExecution","tool_name":"search","tool_input":"{}"})",
         GovernedCall{K::Other, "search", "beforeMCPExecution"}},
        {H, R"({"hook_event_name":"beforeMCPExecution"})",
         GovernedCall{K::Other, "beforeMCPExecution", "beforeMCPExecution"}},
        {H, R"({"hook_event_name":"afterFileEdit","file_path":"x"})",
         GovernedCall{K::Other, "afterFileEdit", "afterFileEdit"}},
        {H, R"({"command":"ls"})", std::string("Cursor: missing 'hook_event_name'")},
        {H, R"({"hook_event_name":"beforeReadFile"})", std::string("beforeReadFile: missing 'file_path'")},
        {H, R"({"hook_event_name":"beforeShellExecution","command":7})",
         std::string("beforeShellExecution: missing 'command'")},
    });
}

// The action name sits at the top level and its arguments under tool_info. A file_path beside
// agent_action_name is not picked up, and the error spells out the nested key, as in
// "tool_info.file_path".
TEST(NormalizeHookEvent, Windsurf) {
    constexpr auto H = Harness::Windsurf;
    // Only the read, write and run actions insist on an argument. An MCP action without tool_info
    // falls back to its own name, and post_run_command becomes Other without needing a
    // command_line.
    check_rows({
        {H,
         R"({"agent_action_name":"pre_run_command","trajectory_id":"t","execution_id":"e",
             "timestamp":"2025-01-01T00:00:00Z","tool_info":{"command_line":"npm test","cwd":"/w"}})",
         GovernedCall{K::RunCommand, "npm test", "pre_run_command"}},
        {H, R"({"agent_action_name":"pre_read_code","tool_info":{"file_path":"/w/a"}})",
         GovernedCall{K::ReadFile, "/w/a", "pre_read_code"}},
        {H, R"({"agent_action_name":"pre_write_code","tool_info":{"file_path":"/w/b","edits":[]}})",
         GovernedCall{K::WriteFile, "/w/b", "pre_write_code"}},
        {H, R"({"agent_action_name":"pre_mcp_tool_use","tool_info":{"mcp_server_name":"s","mcp_tool_name":"query"}})",
         GovernedCall{K::Other, "query", "pre_mcp_tool_use"}},
        {H, R"({"agent_action_name":"pre_mcp_tool_use"})",
         GovernedCall{K::Other, "pre_mcp_tool_use", "pre_mcp_tool_use"}},
        {H, R"({"agent_action_name":"post_run_command"})",
         GovernedCall{K::Other, "post_run_command", "post_run_command"}},
        {H, R"({"tool_info":{}})", std::string("Windsurf: missing 'agent_action_name'")},
        {H, R"({"agent_action_name":"pre_read_code","file_path":"/w/a"})",
         std::string("pre_read_code: missing tool_info.file_path")},
        {H, R"({"agent_action_name":"pre_write_code","tool_info":{}})",
         std::string("pre_write_code: missing tool_info.file_path")},
        {H, R"({"agent_action_name":"pre_run_command","tool_info":{"command":"ls"}})",
         std::string("pre_run_command: missing tool_info.command_line")},
    });
}

// Arguments lie flat beside the tool name here, and a file is called path: an event with filePath
// is refused. The writing tools share one error prefix, so a patch event with neither path nor
// patch text reports "write/edit: missing 'path'".
TEST(NormalizeHookEvent, OpenCode) {
    constexpr auto H = Harness::OpenCode;
    // Lower-case "bash" is the command tool and "Bash" is Other, the reverse of the Claude Code
    // rows.
    check_rows({
        {H, R"({"tool":"bash","command":"make"})", GovernedCall{K::RunCommand, "make", "bash"}},
        {H, R"({"tool":"read","path":"src/a.ts"})", GovernedCall{K::ReadFile, "src/a.ts", "read"}},
        {H, R"({"tool":"edit","path":"a"})", GovernedCall{K::WriteFile, "a", "edit"}},
        {H, R"({"tool":"write","path":"a"})", GovernedCall{K::WriteFile, "a", "write"}},
        {H, R"({"tool":"patch","path":"a"})", GovernedCall{K::WriteFile, "a", "patch"}},
        {H, R"({"tool":"apply_patch","path":"a"})", GovernedCall{K::WriteFile, "a", "apply_patch"}},
        {H, R"({"tool":"webfetch","url":"https://b.test/x"})", GovernedCall{K::HttpFetch, "https://b.test/x", "webfetch"}},
        {H, R"({"tool":"glob"})", GovernedCall{K::Other, "glob", "glob"}},
        {H, R"({"tool":"Bash","command":"ls"})", GovernedCall{K::Other, "Bash", "Bash"}},
        {H, R"({"command":"ls"})", std::string("OpenCode: missing 'tool'")},
        {H, R"({"tool":"bash"})", std::string("bash: missing 'command'")},
        {H, R"({"tool":"read","filePath":"a"})", std::string("read: missing 'path'")},
        {H, R"({"tool":"patch"})", std::string("write/edit: missing 'path'")},
        {H, R"({"tool":"webfetch"})", std::string("webfetch: missing 'url'")},
    });
}

// The patch tools carry patchText; every file it names is a target.
TEST(NormalizeHookEvent, OpenCodePatchText) {
    // The first file becomes target and the others go to further_targets in the order the patch
    // names them. In the second row that is new.txt, then old.ts, moved.ts and gone.md, so a move
    // yields both its old and its new name.
    constexpr auto H = Harness::OpenCode;
    // The \n, \r and \t in these raw strings are JSON escapes, which the JSON parser turns into
    // real line ends and tabs. A present but empty patchText is an error, unlike an absent one,
    // which leaves the path to decide. One blank file name refuses the whole patch, even when an
    // earlier line named a valid file.
    check_rows({
        {H, R"({"tool":"apply_patch","patchText":"*** Begin Patch\n*** Update File: src/a.ts\n@@\n-x\n+y\n*** End Patch"})",
         GovernedCall{K::WriteFile, "src/a.ts", "apply_patch"}},
        {H,
         R"({"tool":"patch","patchText":"*** Begin Patch\n*** Add File: new.txt\n+hi\n*** Update File: old.ts\n*** Move to: moved.ts\n@@\n-a\n+b\n*** Delete File: gone.md\n*** End Patch\n"})",
         GovernedCall{K::WriteFile, "new.txt", "patch", {"old.ts", "moved.ts", "gone.md"}}},
        // The path, when the event has one, is checked as well, first.
        {H, R"({"tool":"apply_patch","path":"p","patchText":"*** Add File: q\n+x"})",
         GovernedCall{K::WriteFile, "p", "apply_patch", {"q"}}},
        // Blanks around markers and names, CR LF line ends, names with spaces.
        {H, R"({"tool":"apply_patch","patchText":"  *** Add File:\t/abs/my file.txt \r\n\t*** Delete File: b\r\n"})",
         GovernedCall{K::WriteFile, "/abs/my file.txt", "apply_patch", {"b"}}},
        // Content lines that look like markers are not files.
        {H, R"({"tool":"apply_patch","patchText":"*** Add File: a\n+*** Add File: b\n-*** Delete File: c\n"})",
         GovernedCall{K::WriteFile, "a", "apply_patch"}},
        {H, R"({"tool":"apply_patch","patchText":"*** Begin Patch\n*** End Patch"})",
         std::string("apply_patch: the patch names no file")},
        // A patch in another form could touch any file, whatever the path says.
        {H, R"({"tool":"patch","path":"p","patchText":"--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n"})",
         std::string("patch: the patch names no file")},
        {H, R"({"tool":"patch","patchText":"--- a/x\n+++ b/x\n"})", std::string("patch: the patch names no file")},
        {H, R"({"tool":"patch","patchText":""})", std::string("patch: the patch names no file")},
        {H, R"({"tool":"apply_patch","patchText":"*** Add File: a\n*** Update File:  \r\n"})",
         std::string("apply_patch: a patch line names no file")},
        // Patch text that is not text counts as missing.
        {H, R"({"tool":"apply_patch","patchText":["*** Add File: a"]})", std::string("write/edit: missing 'path'")},
        // Only OpenCode's patch tools read patch text.
        {H, R"({"tool":"edit","path":"e","patchText":"*** Add File: a"})", GovernedCall{K::WriteFile, "e", "edit"}},
        {Harness::OpenClaw, R"({"tool":"apply_patch","path":"e","patchText":"*** Add File: a"})",
         GovernedCall{K::WriteFile, "e", "apply_patch"}},
    });
}

// Same flat shape as OpenCode with a shorter tool list. The tool key must be spelled "tool": an
// event with toolName is refused, not read as a near match.
TEST(NormalizeHookEvent, Pi) {
    constexpr auto H = Harness::Pi;
    // An unlisted tool is never checked for arguments, which is why apply_patch without a path
    // passes as Other here but is an error in the OpenCode test.
    check_rows({
        {H, R"({"tool":"bash","command":"ls"})", GovernedCall{K::RunCommand, "ls", "bash"}},
        {H, R"({"tool":"read","path":"a"})", GovernedCall{K::ReadFile, "a", "read"}},
        {H, R"({"tool":"edit","path":"a"})", GovernedCall{K::WriteFile, "a", "edit"}},
        {H, R"({"tool":"write","path":"a"})", GovernedCall{K::WriteFile, "a", "write"}},
        // No fetch and no patch tool in Pi.
        {H, R"({"tool":"webfetch","url":"https://x.test"})", GovernedCall{K::Other, "webfetch", "webfetch"}},
        {H, R"({"tool":"patch","path":"a"})", GovernedCall{K::Other, "patch", "patch"}},
        {H, R"({"tool":"apply_patch"})", GovernedCall{K::Other, "apply_patch", "apply_patch"}},
        {H, R"({"toolName":"bash"})", std::string("Pi: missing 'tool'")},
        {H, R"({"tool":"bash"})", std::string("bash: missing 'command'")},
        {H, R"({"tool":"read"})", std::string("read: missing 'path'")},
        {H, R"({"tool":"edit"})", std::string("write/edit: missing 'path'")},
    });
}

// Three tool names lead to RunCommand: exec, process and code_execution. A bash event is only
// Other, although it runs a command under Pi and OpenCode.
TEST(NormalizeHookEvent, OpenClaw) {
    constexpr auto H = Harness::OpenClaw;
    // The process row without a command expects the prefix "exec:", so the error names the group
    // and not the tool that was sent. The fetch tool is spelled web_fetch here and webfetch in
    // OpenCode.
    check_rows({
        {H, R"({"tool":"read","path":"a"})", GovernedCall{K::ReadFile, "a", "read"}},
        {H, R"({"tool":"apply_patch","path":"a"})", GovernedCall{K::WriteFile, "a", "apply_patch"}},
        {H, R"({"tool":"exec","command":"ls"})", GovernedCall{K::RunCommand, "ls", "exec"}},
        {H, R"({"tool":"process","command":"top"})", GovernedCall{K::RunCommand, "top", "process"}},
        {H, R"({"tool":"code_execution","command":"x"})", GovernedCall{K::RunCommand, "x", "code_execution"}},
        {H, R"({"tool":"web_fetch","url":"https://c.test"})", GovernedCall{K::HttpFetch, "https://c.test", "web_fetch"}},
        {H, R"({"tool":"bash","command":"ls"})", GovernedCall{K::Other, "bash", "bash"}},
        {H, R"({})", std::string("OpenClaw: missing 'tool'")},
        {H, R"({"tool":"process"})", std::string("exec: missing 'command'")},
        {H, R"({"tool":"web_fetch"})", std::string("web_fetch: missing 'url'")},
        {H, R"({"tool":"write"})", std::string("write/edit: missing 'path'")},
    });
}

// A command beats a url when tool_input has both. A terminal call whose command is a number
// becomes Other and not an error, so the one refusal expected in this table is a missing
// tool_name.
TEST(NormalizeHookEvent, Hermes) {
    constexpr auto H = Harness::Hermes;
    // The read_file row carries a path and still comes out as Other with the tool name as target:
    // the path is not reported.
    check_rows({
        {H, R"({"tool_name":"terminal","tool_input":{"command":"ls","url":"https://x.test"}})",
         GovernedCall{K::RunCommand, "ls", "terminal"}},
        {H, R"({"tool_name":"browser","tool_input":{"url":"https://x.test"}})",
         GovernedCall{K::HttpFetch, "https://x.test", "browser"}},
        {H, R"({"tool_name":"read_file","tool_input":{"path":"a"}})", GovernedCall{K::Other, "read_file", "read_file"}},
        {H, R"({"tool_name":"memory"})", GovernedCall{K::Other, "memory", "memory"}},
        {H, R"({"tool_name":"terminal","tool_input":{"command":1}})", GovernedCall{K::Other, "terminal", "terminal"}},
        {H, R"({"tool":"terminal"})", std::string("Hermes: missing 'tool_name'")},
    });
}

// Claude Code reports use tool_name and tool_response, the other three wired harnesses tool and
// result. A text result is taken as it is, and other JSON is written back as compact text, so 12
// becomes "12".
TEST(ParsePostToolReport, Harnesses) {
    struct Row {
        Harness::Value harness;
        std::string_view report;
        std::variant<PostToolReport, std::string> expected;
    };
    // The Windsurf row sends an empty object and still expects this text and not a missing-field
    // error, so the harness is judged before the report's content.
    const std::string not_wired = "post-tool reporting is wired for claude-code, opencode, pi, and openclaw";
    // An absent result gives an empty string while an explicit null gives "null", so the two stay
    // distinguishable. In the first row the \n is a JSON escape, and the expected text holds the
    // real line end.
    const Row rows[] = {
        {Harness::ClaudeCode, R"({"tool_name":"Bash","tool_response":"ok\n"})", PostToolReport{"Bash", "ok\n"}},
        {Harness::ClaudeCode, R"({"tool_name":"Write","tool_response":{"ok":true}})",
         PostToolReport{"Write", R"({"ok":true})"}},
        {Harness::ClaudeCode, R"({"tool_name":"Write"})", PostToolReport{"Write", ""}},
        {Harness::ClaudeCode, R"({"tool_name":"Write","tool_response":null})", PostToolReport{"Write", "null"}},
        {Harness::ClaudeCode, R"({"tool_name":"Write","tool_response":[1,2.5,false]})",
         PostToolReport{"Write", "[1,2.5,false]"}},
        {Harness::ClaudeCode, R"({"tool":"Write"})", std::string("post: missing 'tool_name'")},
        {Harness::OpenCode, R"({"tool":"bash","result":"done"})", PostToolReport{"bash", "done"}},
        {Harness::Pi, R"({"tool":"read","result":12})", PostToolReport{"read", "12"}},
        {Harness::OpenClaw, R"({"tool":"exec"})", PostToolReport{"exec", ""}},
        {Harness::Pi, R"({"toolName":"read"})", std::string("post: missing 'tool'")},
        {Harness::Pi, R"([1])", std::string("post: missing 'tool'")},
        {Harness::Cursor, R"({"tool_name":"x"})", not_wired},
        {Harness::Windsurf, R"({})", not_wired},
        {Harness::Hermes, R"({"tool_name":"x"})", not_wired},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(Harness(row.harness).as_str()) + " " + std::string(row.report));
        auto report = parse_post_tool_report(row.harness, parse_json(row.report));
        // As in check_rows, the stored type picks the branch, and the fatal checks keep the value
        // and the error from being read when they are not there.
        if (const auto* want = std::get_if<PostToolReport>(&row.expected)) {
            ASSERT_TRUE(report.has_value()) << report.error();
            EXPECT_EQ(*report, *want);
        } else {
            ASSERT_FALSE(report.has_value());
            EXPECT_EQ(report.error(), std::get<std::string>(row.expected));
        }
    }
}

}  // namespace
}  // namespace varn
