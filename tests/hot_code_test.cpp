// The code-placement list cmake/hot_code.ld names, by symbol, the functions
// a Release link places at the head of the code. The linker passes over a
// name that matches no section without a word, so a function renamed,
// removed or given other parameters drops out of the placement unseen.
// Here every engine and gate function the list names must still be one the
// built varn knows, by the list's exact name: a symbol of the binary, or
// the linkage name its debug information gives a function the compiler
// inlined everywhere (the sanitized Debug build of the tests inlines other
// functions than a Release build). The debug information names some
// functions by their bare name only (those of an anonymous namespace,
// destructors, template instances); those must still exist by that name.
// bench/hot_code.sh writes the list anew.

#include <cxxabi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A program found on PATH, as a shell would find it.
std::optional<std::string> on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The function of a listed section name: the name less the suffix of a
// copy the optimiser made of it (a clone with fewer or constant
// parameters, a split-off part, a cold part), which only a Release build
// has.
std::string function_of(std::string name) {
    for (std::string_view suffix : {".cold", ".isra.", ".constprop.", ".part."}) {
        if (const std::size_t at = name.find(suffix); at != std::string::npos) name.erase(at);
    }
    return name;
}

// Whether a symbol is one of the engine's or the gate's own functions (in
// namespace js or varn, a member or not): the list's other names are the
// C++ library's and the compiler's, which a Debug build takes from shared
// libraries.
bool is_ours(std::string_view name) {
    for (std::string_view prefix : {"_ZN2js", "_ZNK2js", "_ZN4varn", "_ZNK4varn"})
        if (name.starts_with(prefix)) return true;
    return false;
}

// The function names cmake/hot_code.ld lists, each once.
std::vector<std::string> listed_functions(const std::string& script) {
    constexpr std::string_view k_hot = "    *(.text.";
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(k_hot) || !line.ends_with(")")) continue;
        std::string name = line.substr(k_hot.size(), line.size() - k_hot.size() - 1);
        // A pattern of several sections (the static initialisers) names no function.
        if (name.find_first_of(" *") != std::string::npos) continue;
        if (name.starts_with("unlikely.")) name.erase(0, std::string_view("unlikely.").size());
        name = function_of(std::move(name));
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    return names;
}

std::string run_tool(const std::string& tool, const std::vector<std::string>& args) {
    const std::optional<std::string> program = on_path(tool);
    if (!program) {
        ADD_FAILURE() << tool << " is not on PATH";
        return {};
    }
    varn::test::ProcessOptions options;
    options.args = args;
    options.timeout = std::chrono::milliseconds(120000);
    varn::test::ProcessResult result = varn::test::run_process(*program, options);
    EXPECT_EQ(result.exit_code, 0) << tool << ": " << result.err;
    return std::move(result.out);
}

struct KnownNames {
    // The defined symbols, and the names and linkage names of the debug
    // information.
    std::unordered_set<std::string> exact;
    // The debug information's names without template arguments.
    std::unordered_set<std::string> bare;
};

// The value of a name attribute in readelf's dump: after the form and
// string offset, as in "(strp) (offset: 0x1f): name", or "(string) name".
std::string attribute_value(std::string_view line) {
    std::string_view value = line.substr(line.find(':') + 1);
    if (const std::size_t form_end = value.rfind("): "); form_end != std::string_view::npos)
        value.remove_prefix(form_end + 3);
    else if (const std::size_t string_form = value.find("(string) "); string_form != std::string_view::npos)
        value.remove_prefix(string_form + 9);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
}

KnownNames known_names(const std::string& binary) {
    KnownNames names;
    std::istringstream symbols(run_tool("nm", {"--defined-only", binary}));
    for (std::string line; std::getline(symbols, line);)
        if (const std::size_t space = line.rfind(' '); space != std::string::npos)
            names.exact.insert(line.substr(space + 1));
    // Only the name lines: the whole dump of a Debug varn is hundreds of MiB.
    std::istringstream entries(run_tool(
        "sh", {"-c", "readelf --wide --debug-dump=info \"$0\" | grep -E 'DW_AT_(linkage_)?name'", binary}));
    for (std::string line; std::getline(entries, line);) {
        std::string value = attribute_value(line);
        if (line.find("DW_AT_name") != std::string::npos) names.bare.insert(value.substr(0, value.find('<')));
        names.exact.insert(std::move(value));
    }
    return names;
}

// A function the debug information may name only by its bare name, and
// that name: the last part of its demangled name before the parameters,
// without template arguments or ABI tag.
std::optional<std::string> bare_name(const std::string& symbol) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !demangled) return std::nullopt;
    std::string name = demangled.get();
    constexpr std::string_view k_anonymous = "(anonymous namespace)";
    const bool local = name.find(k_anonymous) != std::string::npos;
    for (std::size_t at; (at = name.find(k_anonymous)) != std::string::npos;) name.replace(at, k_anonymous.size(), "{anon}");
    // The parameters open at the first parenthesis outside template arguments.
    int depth = 0;
    std::size_t open = name.size();
    for (std::size_t i = 0; i < name.size() && open == name.size(); ++i) {
        if (name[i] == '<') ++depth;
        else if (name[i] == '>') --depth;
        else if (name[i] == '(' && depth == 0) open = i;
    }
    name.erase(open);
    const bool instance = name.find('<') != std::string::npos;
    // Template arguments of the function itself, then its qualifiers and
    // return type.
    if (name.ends_with('>')) {
        depth = 0;
        for (std::size_t i = name.size(); i-- > 0;) {
            if (name[i] == '>') ++depth;
            else if (name[i] == '<' && --depth == 0) {
                name.erase(i);
                break;
            }
        }
    }
    if (const std::size_t tag = name.find("[abi:"); tag != std::string::npos) name.erase(tag);
    if (const std::size_t scope = name.rfind("::"); scope != std::string::npos) name.erase(0, scope + 2);
    if (const std::size_t space = name.rfind(' '); space != std::string::npos) name.erase(0, space + 1);
    if (!local && !instance && !name.starts_with('~')) return std::nullopt;
    return name;
}

bool exists(const std::string& name, const KnownNames& known) {
    if (known.exact.contains(name)) return true;
    const std::optional<std::string> bare = bare_name(name);
    return bare && known.bare.contains(*bare);
}

TEST(HotCodeList, EveryListedFunctionOfOursExists) {
    const std::string script = varn::test::read_file(fs::path(VARN_SOURCE_DIR) / "cmake/hot_code.ld");
    const std::vector<std::string> listed = listed_functions(script);
    ASSERT_FALSE(listed.empty()) << "cmake/hot_code.ld lists no function";
    const KnownNames known = known_names(VARN_BINARY);
    ASSERT_FALSE(known.exact.empty());
    std::size_t ours = 0;
    std::vector<std::string> stale;
    for (const std::string& name : listed) {
        if (!is_ours(name)) continue;
        ++ours;
        if (!exists(name, known)) stale.push_back(name);
    }
    // Most of the list is the engine's own code: a list that names none of
    // it has lost its matter, whatever its size.
    EXPECT_GT(ours, listed.size() / 2);
    std::string report;
    for (const std::string& name : stale) report += "\n  " + name;
    EXPECT_TRUE(stale.empty()) << stale.size() << " listed functions no longer exist (run bench/hot_code.sh):"
                               << report;
}

TEST(HotCodeList, NamesAFunctionByItsExactNameOrWhereItMustByItsBareName) {
    const KnownNames known{
        .exact = {"_ZN2js4callEv"},
        .bare = {"call", "step_for_of", "~StmtCompletion", "Box", "parse_program", "display_value"},
    };
    struct Case {
        std::string_view symbol;
        bool expected;
    };
    const Case cases[] = {
        {"_ZN2js4callEv", true},
        // Of an anonymous namespace, a destructor, a template instance: the
        // bare name stands for them.
        {"_ZN2js12_GLOBAL__N_111step_for_ofERNS_11InterpreterEj", true},
        {"_ZN2js14StmtCompletionD2Ev", true},
        {"_ZN2js3BoxINS_7PatternEEC2EOS1_", true},
        {"_ZN2js12_GLOBAL__N_110JsonParser11parse_arrayEv", false},
        // Any other function only by its exact name: these have other
        // parameters now.
        {"_ZN2js13parse_programESt17basic_string_viewIcSt11char_traitsIcEE", false},
        {"_ZNK2js11Interpreter13display_valueB5cxx11ERKNS_7JsValueEbmmRm", false},
        {"_ZN2js4callEi", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(exists(std::string(c.symbol), known), c.expected);
    }
}

TEST(HotCodeList, ReadsTheListedFunctionsOfASection) {
    struct Case {
        std::string_view line;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"    *(.text._ZN2js4callEv)", {"_ZN2js4callEv"}},
        {"    *(.text.unlikely._ZN2js4callEv)", {"_ZN2js4callEv"}},
        {"    *(.text._ZN2js4callEv.isra.0)", {"_ZN2js4callEv"}},
        {"    *(.text._ZN2js4callEv.constprop.1)", {"_ZN2js4callEv"}},
        {"    *(.text._ZN2js4callEv.part.0)", {"_ZN2js4callEv"}},
        {"    *(.text._ZN2js4callEv.cold)", {"_ZN2js4callEv"}},
        {"    *(SORT(.text.sorted.*))", {}},
        {"    *(.text.startup .text.startup.*)", {}},
        {"  .text.varn_hot :", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(listed_functions(std::string(c.line) + "\n"), c.expected);
    }
}

}  // namespace
