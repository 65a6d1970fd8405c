#pragma once
// The regular-expression engine's front door: flags, compiling a pattern,
// and one match attempt under a caller's step budget.
//
// A pattern is compiled once into an immutable CompiledRegExp, held by
// shared_ptr so that every evaluation of a literal and every RegExp object
// made from it can share it. Patterns and inputs are sequences of code
// points; every position counts code points.
//
// The matcher takes its budgets from the caller: a StepAccount for steps and
// a fixed limit of k_match_depth_limit nested matcher calls. Running out of
// either is an EngineError::Fatal, which no script can catch. A search may
// also be given a MatchMeter, through which it pays its steps to the run as
// it goes and learns, within microseconds, that the run must end.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "js/engine_error.hpp"
#include "regexp/regex_node.hpp"

namespace js {

struct RegExpFlags {
    bool global = false;       // g
    bool ignore_case = false;  // i
    bool multiline = false;    // m
    bool dot_all = false;      // s
    bool unicode = false;      // u
    bool unicode_sets = false; // v
    bool sticky = false;       // y
    bool has_indices = false;  // d

    friend bool operator==(const RegExpFlags&, const RegExpFlags&) = default;
};

// The three grammars of the pattern parser.
enum class ParseMode : std::uint8_t { Plain, Unicode, UnicodeSets };

inline ParseMode parse_mode_of(const RegExpFlags& flags) {
    if (flags.unicode_sets) return ParseMode::UnicodeSets;
    return flags.unicode ? ParseMode::Unicode : ParseMode::Plain;
}

struct GroupName {
    std::string name;  // UTF-8
    std::uint32_t index = 0;

    friend bool operator==(const GroupName&, const GroupName&) = default;
};

// The code points a scan looks for: up to four compared directly, or a bit
// per code point below 256 and a set for the others.
struct ScanSet {
    std::array<char32_t, 4> few{};
    // How many of `few` are in use; 0 when the bits and `high` are.
    std::uint8_t few_count = 0;
    std::array<std::uint64_t, 4> low{};
    RangeSet high;  // members from U+0100 on
};

// What a search knows of a pattern before it tries a position: which
// positions can start a match at all. Every position where some attempt
// matches is a candidate; a search tries the candidates only.
struct SearchPlan {
    // Every match starts with these code points: compared as they are, or
    // with `prefix_folded` as canonicalize under the pattern's flags maps
    // them (the pattern's leading literal characters).
    std::u32string prefix;
    bool prefix_folded = false;
    // Whether the code points a match can start with are known; without
    // them every position is a candidate (within the end window below).
    bool has_lead = false;
    // A candidate is a position before a code point a match can start
    // with, position 0 with `at_input_start` (a way through ^ outside
    // multiline mode), a position after a line terminator with
    // `at_line_starts` (^ in multiline mode) or the input's end with
    // `at_input_end` ($ outside multiline mode).
    bool at_input_start = false;
    bool at_line_starts = false;
    bool at_input_end = false;
    // What a scan looks for: the code points a match can start with, and
    // the line terminators with `at_line_starts`. `terminator_leads` tells
    // which terminators (bits for U+000A, U+000D, U+2028, U+2029) a match
    // can start with.
    ScanSet scan;
    std::uint8_t terminator_leads = 0;
    // Code points a scan covers before it pays; 0 when `scan` is empty.
    std::size_t scan_piece = 0;
    // Every match ends at the input's end ($ ends the pattern outside
    // multiline mode), having consumed at least `min_length` and at most
    // `max_length` code points (absent: unbounded): only starts that far
    // from the end are candidates.
    bool ends_at_input_end = false;
    std::uint64_t min_length = 0;
    std::optional<std::uint64_t> max_length;
};

// One compiled pattern. Immutable once made.
struct CompiledRegExp {
    std::string source;  // the pattern text as given
    // The text `source` and printing show (regexp_source_text), escaped once
    // here: a pattern is read far more often than it is made.
    std::string source_text;
    // One entry per named group in the order of their opening parentheses;
    // a name repeats where duplicate names are allowed.
    std::vector<GroupName> group_names;
    RegexNode root;
    RegExpFlags flags;
    std::uint32_t group_count = 0;  // capturing groups, named or not
    // The capture indices of each group name in the order of group_names,
    // so that a named backreference finds its groups without a walk.
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> groups_by_name;
    SearchPlan search;
};

// The plan of a search for `root` under `flags` (its prefix holds at most
// as many code points as the pattern has characters). It walks the nodes a
// match can start with, and the whole pattern once when $ ends it.
SearchPlan plan_search(const RegexNode& root, const RegExpFlags& flags);

// The step budget of one exec: an attempt may spend limit − used steps and
// adds what it spent to used. Owned by the caller.
struct StepAccount {
    std::uint64_t used = 0;
    std::uint64_t limit = 0;
};

// The caller's side of a search that may take long. A search hands `pay`
// the steps it spent since its last call every k_steps_per_payment steps or
// so, and the rest when it ends; `pay` adds them to the run's count and
// answers the error that ends the run once it must end (past its CPU
// budget, at the host's stop), which the search then ends with. So one
// search, however long, meets the run's limits as it goes.
class MatchMeter {
public:
    virtual JsExpected<void> pay(std::uint64_t steps) = 0;

protected:
    ~MatchMeter() = default;
};

// Steps a search spends between two payments: some twenty microseconds of
// matching, so that the run's limits end it within about that.
inline constexpr std::uint64_t k_steps_per_payment = 4096;

struct CaptureSpan {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const CaptureSpan&, const CaptureSpan&) = default;
};

// Slot k holds capturing group k; slot 0 stays empty (the caller knows the
// start and gets the end).
using CaptureList = std::vector<std::optional<CaptureSpan>>;

struct RegExpMatch {
    CaptureList captures;
    std::size_t end = 0;
};

// One entry of the matcher's undo trail: a capture slot and the value that
// a write to it replaced.
struct CaptureUndo {
    std::uint32_t slot = 0;
    std::optional<CaptureSpan> old;
};

// Working storage of the matcher, owned by the caller and reused from one
// attempt to the next, so that an attempt costs nothing per capture group
// of its pattern (only per capture it writes). Between attempts every slot
// is empty and the trail is empty; the slots grow to the largest pattern
// matched with them and are used as a prefix.
struct MatchScratch {
    CaptureList slots;
    std::vector<CaptureUndo> trail;
};

// Puts the slots back as they were when the trail had `mark` entries.
void undo_captures(std::span<std::optional<CaptureSpan>> slots, std::vector<CaptureUndo>& trail, std::size_t mark);

// No match at the start index, or the match.
using MatchOutcome = std::optional<RegExpMatch>;

inline constexpr std::uint32_t k_match_depth_limit = 1000;
// How many terms a compile reads between two looks at its stop flag.
inline constexpr std::uint64_t k_terms_per_stop_check = 1024;
// The error of a compile given up because its stop flag was set.
inline constexpr std::string_view k_regexp_compile_stopped_message = "regular expression compile stopped";
inline constexpr std::string_view k_regexp_step_limit_message =
    "regular expression step limit exceeded (possible catastrophic backtracking)";
inline constexpr std::string_view k_regexp_recursion_limit_message =
    "regular expression recursion limit exceeded (pattern too deeply nested)";

// Errors are the exact message texts; the caller decides how to raise them
// (a SyntaxError at run time, an early error at a literal).
std::expected<RegExpFlags, std::string> parse_regexp_flags(std::string_view flags);
// With `class_size`, the units of class contents the compile built
// (k_class_size_limit) are reported there whether it succeeds or not, so a
// caller can charge the work. With `stop`, the compile gives up with
// k_regexp_compile_stopped_message once the flag reads true (a run past
// its CPU budget): one compile of a long pattern costs more than a second.
std::expected<std::shared_ptr<const CompiledRegExp>, std::string> regexp_compile(
    std::string_view pattern, std::string_view flags, std::uint64_t* class_size = nullptr,
    const std::atomic<bool>* stop = nullptr);
// What one compile of `pattern` costs in steps, given the class contents it
// built: reading the text and building, keeping and freeing the tree grow
// with the pattern's length; each unit of class contents is a step.
std::uint64_t regexp_compile_steps(std::string_view pattern, std::uint64_t class_size);
// The flags in the canonical order "dgimsuvy".
std::string regexp_flags_to_string(const RegExpFlags& flags);
// A pattern's text as `source` and printing show it, so that it reads back
// between two slashes as the same pattern: "(?:)" for the empty pattern; a
// "/" that is neither escaped nor inside a class gets a backslash; a line
// terminator, escaped or not, is written as its escape (\n, \r, \u2028,
// \u2029). Everything else, escapes included, is kept as written.
std::string regexp_source_text(std::string_view pattern);

// One attempt anchored at `start` (at most input.size()), made whatever the
// pattern's plan would skip: the search as specified, position by
// position. On success or failure the steps spent are added to
// `account.used` (saturating); on a Fatal error the account is left
// unchanged.
JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account);
// The same with the caller's scratch, which a search passes to each of its
// attempts; it is left clean however the attempt ends.
JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account, MatchScratch& scratch);

// Where a search may start a match: at its start position only (a sticky
// pattern), or there or at any later position.
enum class SearchFrom : std::uint8_t { StartOnly, StartOnwards };

// A match a search found, and the position it starts at.
struct SearchMatch {
    std::size_t start = 0;
    RegExpMatch match;
};

// The first match at `start` (at most input.size()) or, with StartOnwards,
// at the least position after it, as attempts at each position in turn
// would find it. Positions the pattern's plan rules out are skipped without
// an attempt. Pays as regexp_exec_match does, and pays for the positions
// and prefixes the plan's scan reads; with a meter, every step spent has
// gone through it when the search ends, and an error it answers ends the
// search.
JsExpected<std::optional<SearchMatch>> regexp_search(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                                     std::size_t start, SearchFrom from, StepAccount& account,
                                                     MatchScratch& scratch, MatchMeter* meter = nullptr);

}  // namespace js
