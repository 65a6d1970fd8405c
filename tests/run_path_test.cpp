// A program that only runs scripts (the engine benchmark, the script runner
// here) links the gate library for run_sandboxed_js. It must get the run
// path alone: every other object it pulls in brings the server, the audit
// store, SQLite and OpenSSL along, and each run then maps and touches
// pages of code and tables it never uses, a MiB of resident memory on an
// empty script. Compiling sources in batches made that happen once: the
// run path shared an object with the tool registry.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"

namespace {

// The demangled names of the runner's symbols, defined and undefined: a
// Debug build takes SQLite and OpenSSL from shared libraries, where a
// reference shows as undefined.
std::vector<std::string> runner_symbols() {
    varn::test::ProcessOptions options;
    options.args = {"-c", "nm -C \"$0\"", VARN_SCRIPT_RUNNER};
    options.timeout = std::chrono::milliseconds(120000);
    const varn::test::ProcessResult result = varn::test::run_process("/bin/sh", options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Each line: an address (blank for an undefined symbol), a type letter, the name.
    std::vector<std::string> names;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 19) names.push_back(line.substr(19));
    return names;
}

bool has_symbol_starting(const std::vector<std::string>& names, std::string_view prefix) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return name.starts_with(prefix); });
}

TEST(RunPath, TheScriptRunnerRunsAScript) {
    varn::test::ProcessOptions options;
    options.args = {"console.log(6 * 7); 'done'"};
    const varn::test::ProcessResult result = varn::test::run_process(VARN_SCRIPT_RUNNER, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "42\ncompleted: done\n");
}

TEST(RunPath, AProgramThatOnlyRunsScriptsLinksNothingElseOfTheGate) {
    const std::vector<std::string> symbols = runner_symbols();
    // What the run needs is there.
    for (std::string_view needed : {"varn::run_sandboxed_js(", "js::run_script("})
        EXPECT_TRUE(has_symbol_starting(symbols, needed)) << needed;
    struct Row {
        std::string_view symbol;
        std::string_view what;
    };
    const Row rows[] = {
        {"varn::GateServer::", "the gate's server"},
        {"varn::AuditLog::", "the audit trail"},
        {"varn::Profile::", "the role profiles of the tool registry"},
        {"mcp::", "the MCP library"},
        {"statecharts::", "the statechart engine"},
        {"sqlite3_", "SQLite"},
        {"EVP_", "OpenSSL"},
        {"XML_Parse", "expat"},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(has_symbol_starting(symbols, row.symbol)) << "the script runner links " << row.what;
}

}  // namespace
