#pragma once
// Process arguments and the fixed texts of the command line.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

// The two non-ASCII marks of the commands' texts.
inline constexpr std::string_view k_dash = "\xe2\x80\x94";      // U+2014
inline constexpr std::string_view k_ellipsis = "\xe2\x80\xa6";  // U+2026

// Writes `text` to standard output and flushes it, so that a narrated
// demo's lines appear as they happen.
void print(std::string_view text);

// Set once by the entry, before any command runs.
void set_process_args(int argc, char** argv);
const std::vector<std::string>& process_args();
// The arguments after the program path and the command word.
std::vector<std::string> command_args();

extern const std::string_view k_usage_text;
extern const std::string_view k_version_text;
extern const std::string_view k_hookd_text;
extern const std::string_view k_unknown_command_tail;

// A usage refusal: "varn <command>: <problem>" and, on the next line, two
// blanks and the command's usage line, on standard error; exit code 2.
[[noreturn]] void refuse_usage(std::string_view command, std::string_view problem, std::string_view usage);

// An option is a word that starts with "-" (a lone "-" is an ordinary word).
bool is_option(std::string_view word);

// Refuses, as `refuse_usage` does, the first argument after the command word
// that is an option not in `options` ("unknown option '<word>'"): a
// misspelt option must not be ignored while the command reports success.
// Words that are not options are left to the command.
void refuse_unknown_options(std::string_view command, std::initializer_list<std::string_view> options,
                            std::string_view usage);

// Prints "varn: <command> is not built yet" on standard error and ends the
// process with exit code 1. For commands whose subsystem is not in this build.
[[noreturn]] void not_built(std::string_view command);

}  // namespace varn
