// The backtracking matcher: attempts of a compiled pattern at start
// positions, in continuation-passing style over the pattern tree, and the
// search that chooses the positions.
//
// To match a node, the matcher is handed the node and a Continuation that
// stands for everything after it; a construct with several ways to match
// tries them in turn, each time running the continuation. Continuations live
// in the frames of the calls that made them. Native recursion follows
// match_nodes calls, which the depth limit caps at k_match_depth_limit; runs
// of simple nodes are walked in a loop, and a quantified single code-point
// atom repeats in a loop (the fast path), so long inputs do not deepen the
// recursion. Every match_nodes call, failed alternative, quantifier
// iteration, lookaround, backreference comparison and class string is
// charged one step against the caller's budget before it runs; so is each
// character compared one at a time, which a step takes about as long as:
// every node a walk tests in a run of simple nodes (each character of a
// literal), paid when the walk leaves the run, and every character of a
// class string compared.
//
// A lookahead's body is matched forwards from the position, a lookbehind's
// backwards from it, as ECMAScript matches it (direction -1): the terms of
// a sequence from the last, each code point read before the position,
// quantifiers greedy or lazy as written, a backreference compared with the
// text that ends at the position. So a lookbehind costs what it reads, as
// everything else does, and its groups capture what ECMAScript's do.
//
// A search tries its positions with one matcher, and only the candidates
// its pattern's plan allows (plan_search): positions where the code point
// is one a match can start with, the positions its anchors allow, and with
// $ at its end only the starts from which the pattern can reach the
// input's end. The candidates are found by a scan that pays for the code
// points it passes; a pattern that starts with literal characters has the
// rest of them compared at each candidate before an attempt, so that
// positions where no match can start cost a scan's price instead of an
// attempt's.

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <limits>
#include <type_traits>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "regexp/class_match.hpp"
#include "regexp/regexp.hpp"
#include "regexp/unicode_property.hpp"

namespace js {

namespace {

enum class Result : std::uint8_t { Fail, Match, Error };

// Which way a part of the pattern reads the input: forwards, or backwards
// inside a lookbehind (until a lookahead in it turns forwards again). The
// matcher's operations take it as a template parameter, so that the
// forward matcher, which nearly every pattern runs alone, tests no
// direction: a lookaround calls the operations of its body's direction,
// and a continuation is run by the operations of the part that made it.
enum class MatchDirection : std::uint8_t { Forward, Backward };
constexpr MatchDirection k_forward = MatchDirection::Forward;
constexpr MatchDirection k_backward = MatchDirection::Backward;

struct Continuation {
    enum class Kind : std::uint8_t { Done, Rest, Repeat, CloseGroup, RestoreFlags };
    Kind kind = Kind::Done;
    const Continuation* next = nullptr;
    // Rest: what is left of a node list (the nodes before the current one
    // when matching backwards).
    std::span<const RegexNode> nodes;
    const RegexNode* child = nullptr;  // Repeat: the quantified node
    std::uint32_t min = 0;             // Repeat: iterations still mandatory
    std::optional<std::uint32_t> max;  // Repeat: iterations still allowed
    bool greedy = true;                // Repeat
    std::uint32_t slot = 0;            // CloseGroup
    // Repeat: where the iteration started; CloseGroup: where the group's
    // body started (its end when matching backwards).
    std::size_t position = 0;
    RegExpFlags flags;  // RestoreFlags: the flags outside a modifier group
};

bool is_pattern_line_terminator(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// The end of the whole pattern, shared by every attempt.
const Continuation k_done{};

// Bytes a comparison of a literal's rest reads for a step, as the string
// searches price theirs: the library's comparison goes a vector at a time.
constexpr std::uint64_t k_compared_bytes_per_step = 256;
// Code points of a literal's rest compared under i for a step: each is
// mapped to its canonical form first, about a nanosecond's work.
constexpr std::uint64_t k_folded_compares_per_step = 4;

// A scan of the input for the members of a ScanSet: the fast part of a
// search, which passes over the positions where no match can start. It
// reports what it cost in scan units, k_scan_units_per_step to a step, so
// that a search pays for the code points it passes. A step is about what
// the matcher spends on one compared code point; the scans are priced by
// what they take per code point passed, measured against that.
constexpr std::uint64_t k_scan_units_per_step = 256;

struct ScanFound {
    // The index of the first member in the scanned range, or its length
    // when there is none.
    std::size_t index = 0;
    // What passing over the range up to and including that member cost.
    std::uint64_t units = 0;
};

// Prices per code point passed, in scan units, measured against a step of
// the plain loop: the library's scan for one code point goes a vector at a
// time, as the string searches that price it so do; the vector compare
// against a few and the table go at about a nanosecond a code point out of
// the cache; a code point past U+00FF within the span of the set's ranges
// costs a search of them besides.
constexpr std::uint64_t k_units_single = 4;
constexpr std::uint64_t k_units_few = 16;
constexpr std::uint64_t k_units_table = 16;
constexpr std::uint64_t k_units_high_lookup = 128;

// A long input is scanned a piece of about this many steps' worth at a
// time, so that the run's limits are met between pieces.
constexpr std::uint64_t k_steps_per_piece = 1024;

static_assert(sizeof(wchar_t) == sizeof(char32_t));

std::size_t scan_single(char32_t c, const char32_t* from, std::size_t count) {
    const auto* found = std::wmemchr(reinterpret_cast<const wchar_t*>(from), static_cast<wchar_t>(c), count);
    return found == nullptr ? count : static_cast<std::size_t>(reinterpret_cast<const char32_t*>(found) - from);
}

// Sixteen code points at a time against all four (the unused ones repeat
// the first).
std::size_t scan_few(const ScanSet& set, const char32_t* from, std::size_t count) {
    std::array<char32_t, 4> few{};
    for (std::size_t k = 0; k < few.size(); ++k) few[k] = set.few[k < set.few_count ? k : 0];
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i n0 = _mm_set1_epi32(static_cast<int>(few[0]));
    const __m128i n1 = _mm_set1_epi32(static_cast<int>(few[1]));
    const __m128i n2 = _mm_set1_epi32(static_cast<int>(few[2]));
    const __m128i n3 = _mm_set1_epi32(static_cast<int>(few[3]));
    const auto hits = [&](const char32_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, n0), _mm_cmpeq_epi32(v, n1)),
                            _mm_or_si128(_mm_cmpeq_epi32(v, n2), _mm_cmpeq_epi32(v, n3)));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(from + i), hits(from + i + 4)),
                                         _mm_or_si128(hits(from + i + 8), hits(from + i + 12)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
#endif
    for (; i < count; ++i) {
        const char32_t c = from[i];
        if (c == few[0] || c == few[1] || c == few[2] || c == few[3]) return i;
    }
    return count;
}

ScanFound scan_for_member(const ScanSet& set, const char32_t* from, std::size_t count) {
    if (set.few_count == 1) {
        const std::size_t index = scan_single(set.few[0], from, count);
        return {index, k_units_single * std::min(index + 1, count)};
    }
    if (set.few_count != 0) {
        const std::size_t index = scan_few(set, from, count);
        return {index, k_units_few * std::min(index + 1, count)};
    }
    std::uint64_t lookups = 0;
    const std::span<const CodePointRange> high = set.high.ranges();
    // Code points outside the span of the ranges need no search.
    const char32_t high_first = high.empty() ? 1 : high.front().lo;
    const char32_t high_last = high.empty() ? 0 : high.back().hi;
    std::size_t i = 0;
    for (; i < count; ++i) {
        const char32_t c = from[i];
        if (c < 256) {
            if ((set.low[c >> 6] >> (c & 63) & 1) != 0) break;
        } else if (c >= high_first && c <= high_last) {
            ++lookups;
            if (set.high.contains(c)) break;
        }
    }
    return {i, k_units_table * std::min(i + 1, count) + k_units_high_lookup * lookups};
}

std::size_t scan_piece_length(const ScanSet& set) {
    const std::uint64_t units = set.few_count == 1   ? k_units_single
                                : set.few_count != 0 ? k_units_few
                                                     : k_units_table + (set.high.empty() ? 0 : k_units_high_lookup);
    return static_cast<std::size_t>(k_steps_per_piece * k_scan_units_per_step / units);
}

bool is_single_atom(const RegexNode& node) {
    if (node.as<NodeChar>() != nullptr || node.as<NodeAnyChar>() != nullptr || node.as<NodeClass>() != nullptr) {
        return true;
    }
    const auto* set = node.as<NodeClassSet>();
    return set != nullptr && set->strings.empty() && !set->matches_empty;
}

class Matcher {
public:
    // `captures` holds the pattern's slots, all empty; `trail` is empty.
    // Both are left as they are when an attempt ends: the caller reads the
    // captures and then undoes the trail. With `meter`, the steps spent are
    // paid through it as they add up (see MatchMeter).
    Matcher(const CompiledRegExp& regexp, std::span<const char32_t> input, std::uint64_t budget,
            std::span<std::optional<CaptureSpan>> captures, std::vector<CaptureUndo>& trail, MatchMeter* meter)
        : m_captures(captures),
          m_trail(trail),
          m_flags(regexp.flags),
          m_pos(0),
          m_input(input),
          m_regexp(regexp),
          m_budget(budget),
          m_meter(meter),
          m_check_at(meter ? std::min(budget, k_steps_per_payment) : budget) {}

    // One attempt of the whole pattern at `start`.
    Result attempt(std::size_t start) {
        m_pos = start;
        m_flags = m_regexp.flags;
        return match_nodes<k_forward>({&m_regexp.root, 1}, k_done);
    }
    // Moves `at` to the first candidate of the plan at or after it and at
    // most `last`, and answers Match; Fail when there is none. Pays for
    // what it reads.
    Result find_candidate(std::size_t& at, std::size_t last);
    // Pays the steps not yet paid through the meter.
    bool pay_the_rest() { return !m_meter || pay(); }

    std::size_t position() const { return m_pos; }
    std::uint64_t steps() const { return m_steps; }
    // The error of an attempt that answered Error: the meter's, or the
    // matcher's own limit.
    EngineError error() const {
        if (m_meter_error) return *m_meter_error;
        return EngineError::fatal(std::string(m_error));
    }

private:
    // What a construct that may try another way puts back: the captures as
    // a mark in the undo trail, the flags and the position.
    struct Saved {
        std::size_t mark = 0;
        RegExpFlags flags;
        std::size_t pos = 0;
    };
    enum class Simple : std::uint8_t { Holds, Fails, Compound };

    template <MatchDirection D>
    Result match_nodes(std::span<const RegexNode> nodes, const Continuation& k);
    bool charge() { return spend(1); }
    // One test against the next budget or payment point.
    bool spend(std::uint64_t steps) {
        m_steps += steps;
        if (m_steps > m_check_at) [[unlikely]]
            return settle();
        return true;
    }
    // Past the budget, or a payment due.
    [[gnu::noinline]] bool settle() {
        if (m_steps > m_budget) {
            m_error = k_regexp_step_limit_message;
            return false;
        }
        if (!m_meter) {
            m_check_at = m_budget;
            return true;
        }
        if (!pay()) return false;
        m_check_at = m_steps + std::min(m_budget - m_steps, k_steps_per_payment);
        return true;
    }
    bool pay() {
        if (m_steps == m_paid) return true;
        JsExpected<void> paid = m_meter->pay(m_steps - m_paid);
        m_paid = m_steps;
        if (!paid) {
            m_meter_error = std::move(paid.error());
            return false;
        }
        return true;
    }
    // Scan units spent: whole steps are spent, the rest carried.
    bool spend_scanned(std::uint64_t units) {
        m_scan_units += units;
        const std::uint64_t steps = m_scan_units / k_scan_units_per_step;
        m_scan_units %= k_scan_units_per_step;
        return spend(steps);
    }
    // The first position in [at, last] the plan's lead allows, found with
    // its scan; Fail when none.
    Result find_lead(std::size_t& at, std::size_t last);
    // The first position in [at, last] where the plan's literal prefix
    // starts, compared as it is: a scan for its first code point and a
    // comparison of the rest where it occurs.
    Result find_literal(std::size_t& at, std::size_t last);
    // Whether the plan's prefix, folded, starts at `at` (which leaves room
    // for it).
    Result prefix_at(std::size_t at);
    template <MatchDirection D>
    Result resume(const Continuation& k) {
        return match_nodes<D>({}, k);
    }
    // Every capture write is logged with the value it replaced, so putting
    // the captures back as they were at a mark undoes the writes made since,
    // newest first. That gives exactly what restoring a copy taken at the
    // mark would, at a cost proportional to the writes instead of the group
    // count: a pattern with thousands of groups pays nothing per
    // alternative, quantifier count or attempt.
    void write_capture(std::uint32_t slot, std::optional<CaptureSpan> value) {
        m_trail.push_back(CaptureUndo{slot, m_captures[slot]});
        m_captures[slot] = value;
    }
    std::size_t mark() const { return m_trail.size(); }
    void put_back(std::size_t mark) { undo_captures(m_captures, m_trail, mark); }
    Saved save() const { return Saved{mark(), m_flags, m_pos}; }
    void restore(const Saved& saved) {
        put_back(saved.mark);
        m_flags = saved.flags;
        m_pos = saved.pos;
    }
    static std::span<const RegexNode> alone(const RegexNode& node) { return {&node, 1}; }

    // The compound operations stay out of line so that the frames on the
    // recursive path (match_nodes, walk, one operation) stay small. Each
    // takes the direction its part of the pattern is matched in.
    template <MatchDirection D>
    Result walk(std::span<const RegexNode> nodes, const Continuation& k);
    template <MatchDirection D>
    Simple test_simple(const RegexNode& node);
    template <MatchDirection D>
    bool match_single_atom(const RegexNode& node) {
        return test_simple<D>(node) == Simple::Holds;
    }
    // Whether a code point lies next in direction D: at the position going
    // forwards, before it going backwards; and that code point.
    template <MatchDirection D>
    bool readable() const {
        return D == k_forward ? m_pos < m_input.size() : m_pos > 0;
    }
    template <MatchDirection D>
    char32_t next_code_point() const {
        return m_input[D == k_forward ? m_pos : m_pos - 1];
    }
    bool at_word_boundary() const;
    template <MatchDirection D>
    Result run_continuation(const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_compound(const RegexNode& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_alternation(const NodeAlternation& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_group(const NodeGroup& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_modifier_group(const NodeModifierGroup& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_quantifier(const NodeQuantifier& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_greedy_atom(const NodeQuantifier& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_lazy_atom(const NodeQuantifier& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_repeat_step(const RegexNode& child, std::uint32_t min,
                                               std::optional<std::uint32_t> max, bool greedy,
                                               const Continuation& k);
    // D is the direction of the part the lookaround is met in, Body the
    // direction its body is matched in.
    template <MatchDirection D, MatchDirection Body>
    [[gnu::noinline]] Result match_lookaround(const RegexNode& body, bool positive, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_lookbehind(const NodeLookbehind& node, const Continuation& k);
    template <MatchDirection D>
    [[gnu::noinline]] Result match_backreference(std::uint32_t group, const Continuation& k);
    std::optional<std::uint32_t> find_named_capture(const std::string& name) const;
    template <MatchDirection D>
    [[gnu::noinline]] Result match_class_set_strings(const NodeClassSet& node, const Continuation& k);

    std::span<std::optional<CaptureSpan>> m_captures;
    std::vector<CaptureUndo>& m_trail;
    RegExpFlags m_flags;
    std::size_t m_pos;
    std::span<const char32_t> m_input;
    const CompiledRegExp& m_regexp;
    std::uint64_t m_steps = 0;
    std::uint64_t m_budget;
    MatchMeter* m_meter;
    // The step count past which spend() settles: the budget, or sooner the
    // next payment.
    std::uint64_t m_check_at;
    std::uint64_t m_paid = 0;
    std::uint64_t m_scan_units = 0;
    std::uint32_t m_depth = 0;
    std::string_view m_error;
    std::optional<EngineError> m_meter_error;
};

template <MatchDirection D>
Result Matcher::match_nodes(std::span<const RegexNode> nodes, const Continuation& k) {
    if (!charge()) return Result::Error;
    if (m_depth >= k_match_depth_limit) {
        m_error = k_regexp_recursion_limit_message;
        return Result::Error;
    }
    ++m_depth;
    const Result result = walk<D>(nodes, k);
    --m_depth;
    return result;
}

// Backwards, the nodes are taken from the last, and a compound node leaves
// the ones before it to the rest.
template <MatchDirection D>
Result Matcher::walk(std::span<const RegexNode> nodes, const Continuation& k) {
    const std::size_t count = nodes.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = D == k_forward ? i : count - 1 - i;
        switch (test_simple<D>(nodes[at])) {
        case Simple::Holds:
            continue;
        case Simple::Fails:
            return spend(i + 1) ? Result::Fail : Result::Error;
        case Simple::Compound: {
            if (!spend(i)) return Result::Error;
            Continuation rest;
            rest.kind = Continuation::Kind::Rest;
            rest.next = &k;
            rest.nodes = D == k_forward ? nodes.subspan(at + 1) : nodes.first(at);
            return match_compound<D>(nodes[at], rest);
        }
        }
    }
    if (!spend(nodes.size())) return Result::Error;
    return run_continuation<D>(k);
}

// A node that consumes a code point reads the one at the position going
// forwards, the one before it going backwards, and moves past it; the
// assertions look at both sides whichever way the match goes.
template <MatchDirection D>
Matcher::Simple Matcher::test_simple(const RegexNode& node) {
    const auto holds = [](bool ok) { return ok ? Simple::Holds : Simple::Fails; };
    const auto advance_if = [this](bool ok) {
        if (!ok) return Simple::Fails;
        if constexpr (D == k_forward) {
            ++m_pos;
        } else {
            --m_pos;
        }
        return Simple::Holds;
    };
    const bool more = m_pos < m_input.size();
    return std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, NodeChar>) {
                return advance_if(readable<D>() && (next_code_point<D>() == n.cp ||
                                                    canonicalize(m_flags, next_code_point<D>()) ==
                                                        canonicalize(m_flags, n.cp)));
            } else if constexpr (std::is_same_v<T, NodeAnyChar>) {
                return advance_if(readable<D>() &&
                                  (m_flags.dot_all || !is_pattern_line_terminator(next_code_point<D>())));
            } else if constexpr (std::is_same_v<T, NodeClassBox>) {
                return advance_if(readable<D>() && class_matches(m_flags, *n.cls, next_code_point<D>()));
            } else if constexpr (std::is_same_v<T, NodeClassSet>) {
                if (!n.strings.empty() || n.matches_empty) return Simple::Compound;
                return advance_if(readable<D>() && class_set_contains(m_flags, n.ranges, next_code_point<D>()));
            } else if constexpr (std::is_same_v<T, NodeLineStart>) {
                return holds(m_pos == 0 || (m_flags.multiline && is_pattern_line_terminator(m_input[m_pos - 1])));
            } else if constexpr (std::is_same_v<T, NodeLineEnd>) {
                return holds(!more || (m_flags.multiline && is_pattern_line_terminator(m_input[m_pos])));
            } else if constexpr (std::is_same_v<T, NodeWordBoundary>) {
                return holds(at_word_boundary());
            } else if constexpr (std::is_same_v<T, NodeNotWordBoundary>) {
                return holds(!at_word_boundary());
            } else if constexpr (std::is_same_v<T, NodeEmpty>) {
                return Simple::Holds;
            } else {
                return Simple::Compound;
            }
        },
        node.node);
}

bool Matcher::at_word_boundary() const {
    const bool before = m_pos > 0 && is_word_character(m_flags, m_input[m_pos - 1]);
    const bool after = m_pos < m_input.size() && is_word_character(m_flags, m_input[m_pos]);
    return before != after;
}

template <MatchDirection D>
Result Matcher::run_continuation(const Continuation& k) {
    switch (k.kind) {
    case Continuation::Kind::Done:
        return Result::Match;
    case Continuation::Kind::Rest:
        return match_nodes<D>(k.nodes, *k.next);
    case Continuation::Kind::Repeat:
        // An optional iteration that consumed nothing is rejected, so empty
        // bodies cannot loop.
        if (k.min == 0 && m_pos == k.position) return Result::Fail;
        return match_repeat_step<D>(*k.child, k.min > 0 ? k.min - 1 : 0,
                                    k.max ? std::optional<std::uint32_t>(*k.max > 0 ? *k.max - 1 : 0) : std::nullopt,
                                    k.greedy, *k.next);
    case Continuation::Kind::CloseGroup:
        // Backwards, the body was matched from its end to its start.
        write_capture(k.slot, D == k_forward ? CaptureSpan{k.position, m_pos} : CaptureSpan{m_pos, k.position});
        return resume<D>(*k.next);
    case Continuation::Kind::RestoreFlags: {
        // The body's flags come back when the rest fails: the body may go
        // on trying (a lazy quantifier tests more atoms) under its own flags.
        const RegExpFlags inner = m_flags;
        m_flags = k.flags;
        const Result result = resume<D>(*k.next);
        if (result == Result::Fail) m_flags = inner;
        return result;
    }
    }
    return Result::Fail;
}

template <MatchDirection D>
Result Matcher::match_compound(const RegexNode& node, const Continuation& k) {
    if (const auto* sequence = node.as<NodeSequence>()) return match_nodes<D>(sequence->items, k);
    if (const auto* alternation = node.as<NodeAlternation>()) return match_alternation<D>(*alternation, k);
    if (const auto* quantifier = node.as<NodeQuantifier>()) return match_quantifier<D>(*quantifier, k);
    if (const auto* group = node.as<NodeGroup>()) return match_group<D>(*group, k);
    if (const auto* plain = node.as<NodeNonCapturingGroup>()) return match_nodes<D>(alone(*plain->child), k);
    if (const auto* modifier = node.as<NodeModifierGroup>()) return match_modifier_group<D>(*modifier, k);
    if (const auto* ahead = node.as<NodeLookahead>())
        return match_lookaround<D, k_forward>(*ahead->child, ahead->positive, k);
    if (const auto* behind = node.as<NodeLookbehind>()) return match_lookbehind<D>(*behind, k);
    if (const auto* reference = node.as<NodeBackreference>()) return match_backreference<D>(reference->group, k);
    if (const auto* named = node.as<NodeNamedBackreference>()) {
        if (const auto group = find_named_capture(named->name)) return match_backreference<D>(*group, k);
        return resume<D>(k);
    }
    return match_class_set_strings<D>(*node.as<NodeClassSet>(), k);
}

template <MatchDirection D>
Result Matcher::match_alternation(const NodeAlternation& node, const Continuation& k) {
    const Saved saved = save();
    for (const RegexNode& alternative : node.alternatives) {
        const Result result = match_nodes<D>(alone(alternative), k);
        if (result != Result::Fail) return result;
        restore(saved);
        if (!charge()) return Result::Error;
    }
    return Result::Fail;
}

template <MatchDirection D>
Result Matcher::match_group(const NodeGroup& node, const Continuation& k) {
    const std::optional<CaptureSpan> old = m_captures[node.index];
    Continuation close;
    close.kind = Continuation::Kind::CloseGroup;
    close.next = &k;
    close.slot = node.index;
    close.position = m_pos;
    const Result result = match_nodes<D>(alone(*node.child), close);
    if (result == Result::Fail) write_capture(node.index, old);
    return result;
}

template <MatchDirection D>
Result Matcher::match_modifier_group(const NodeModifierGroup& node, const Continuation& k) {
    const RegExpFlags old = m_flags;
    const auto apply = [&node](bool& flag, std::uint8_t bit) {
        if ((node.remove & bit) != 0) {
            flag = false;
        } else if ((node.add & bit) != 0) {
            flag = true;
        }
    };
    apply(m_flags.ignore_case, k_modifier_i);
    apply(m_flags.multiline, k_modifier_m);
    apply(m_flags.dot_all, k_modifier_s);
    Continuation restore_flags;
    restore_flags.kind = Continuation::Kind::RestoreFlags;
    restore_flags.next = &k;
    restore_flags.flags = old;
    const Result result = match_nodes<D>(alone(*node.child), restore_flags);
    if (result == Result::Fail) m_flags = old;
    return result;
}

template <MatchDirection D>
Result Matcher::match_quantifier(const NodeQuantifier& node, const Continuation& k) {
    if (!is_single_atom(*node.child)) return match_repeat_step<D>(*node.child, node.min, node.max, node.greedy, k);
    return node.greedy ? match_greedy_atom<D>(node, k) : match_lazy_atom<D>(node, k);
}

// Takes as many atoms as allowed in a loop, then gives them back one by one.
template <MatchDirection D>
Result Matcher::match_greedy_atom(const NodeQuantifier& node, const Continuation& k) {
    const std::uint32_t max = node.max.value_or(std::numeric_limits<std::uint32_t>::max());
    const std::size_t start = m_pos;
    std::uint32_t count = 0;
    while (count != max) {
        if (!charge()) return Result::Error;
        if (!match_single_atom<D>(*node.child)) break;
        ++count;
    }
    for (std::uint32_t j = count;; --j) {
        if (!charge()) return Result::Error;
        if (j < node.min) return Result::Fail;
        m_pos = D == k_forward ? start + j : start - j;
        const std::size_t saved = mark();
        const Result result = resume<D>(k);
        if (result != Result::Fail) return result;
        put_back(saved);
        if (j == 0) return Result::Fail;
    }
}

// Takes the mandatory atoms, then one more atom after each failed attempt
// of the rest.
template <MatchDirection D>
Result Matcher::match_lazy_atom(const NodeQuantifier& node, const Continuation& k) {
    for (std::uint32_t i = 0; i < node.min; ++i) {
        if (!charge()) return Result::Error;
        if (!match_single_atom<D>(*node.child)) return Result::Fail;
    }
    if (!charge()) return Result::Error;
    std::size_t end = m_pos;
    const std::uint64_t max = node.max ? std::max(*node.max, node.min) : std::numeric_limits<std::uint32_t>::max();
    std::uint64_t remaining = max - node.min + 1;
    while (true) {
        m_pos = end;
        const std::size_t saved = mark();
        const Result result = resume<D>(k);
        if (result != Result::Fail) return result;
        put_back(saved);
        if (remaining == 1) return Result::Fail;
        m_pos = end;
        if (!match_single_atom<D>(*node.child)) return Result::Fail;
        end = m_pos;
        --remaining;
        if (!charge()) return Result::Error;
    }
}

template <MatchDirection D>
Result Matcher::match_repeat_step(const RegexNode& child, std::uint32_t min, std::optional<std::uint32_t> max,
                                  bool greedy, const Continuation& k) {
    if (!charge()) return Result::Error;
    if (max && *max == 0) return resume<D>(k);
    Continuation repeat;
    repeat.kind = Continuation::Kind::Repeat;
    repeat.next = &k;
    repeat.child = &child;
    repeat.min = min;
    repeat.max = max;
    repeat.greedy = greedy;
    repeat.position = m_pos;
    if (min > 0) return match_nodes<D>(alone(child), repeat);
    const Saved saved = save();
    if (greedy) {
        const Result result = match_nodes<D>(alone(child), repeat);
        if (result != Result::Fail) return result;
        restore(saved);
        return resume<D>(k);
    }
    const Result result = resume<D>(k);
    if (result != Result::Fail) return result;
    restore(saved);
    return match_nodes<D>(alone(child), repeat);
}

// Atomic: the body's first way to match is final. The body is matched in
// its own direction, forwards for a lookahead and backwards for a
// lookbehind, and what follows goes on in the direction it was met in.
template <MatchDirection D, MatchDirection Body>
Result Matcher::match_lookaround(const RegexNode& body, bool positive, const Continuation& k) {
    if (!charge()) return Result::Error;
    const Saved saved = save();
    const Result matched = match_nodes<Body>(alone(body), k_done);
    if (matched == Result::Error) return matched;
    if (positive) {
        if (matched == Result::Fail) {
            restore(saved);
            return Result::Fail;
        }
        m_pos = saved.pos;  // captures made in the body stay
        return resume<D>(k);
    }
    restore(saved);
    return matched == Result::Match ? Result::Fail : resume<D>(k);
}

// A body that needs more code points than lie before the position fails
// without a walk.
template <MatchDirection D>
Result Matcher::match_lookbehind(const NodeLookbehind& node, const Continuation& k) {
    if (node.min_length > m_pos) {
        if (!charge()) return Result::Error;
        return node.positive ? Result::Fail : resume<D>(k);
    }
    return match_lookaround<D, k_backward>(*node.child, node.positive, k);
}

template <MatchDirection D>
Result Matcher::match_backreference(std::uint32_t group, const Continuation& k) {
    if (group < m_captures.size() && m_captures[group]) {
        const CaptureSpan span = *m_captures[group];
        const std::size_t length = span.end - span.start;
        // Backwards, the text compared is the one that ends at the position.
        constexpr bool forward = D == k_forward;
        if (length > (forward ? m_input.size() - m_pos : m_pos)) return Result::Fail;
        const std::size_t from = forward ? m_pos : m_pos - length;
        for (std::size_t i = 0; i < length; ++i) {
            if (!charge()) return Result::Error;
            if (canonicalize(m_flags, m_input[span.start + i]) != canonicalize(m_flags, m_input[from + i])) {
                return Result::Fail;
            }
        }
        m_pos = forward ? from + length : from;
    }
    return resume<D>(k);
}

std::optional<std::uint32_t> Matcher::find_named_capture(const std::string& name) const {
    const auto groups = m_regexp.groups_by_name.find(name);
    if (groups == m_regexp.groups_by_name.end()) return std::nullopt;
    for (const std::uint32_t index : groups->second) {
        if (index < m_captures.size() && m_captures[index]) return index;
    }
    return std::nullopt;
}

// Longest string first, then single code points, then the empty string.
// Backwards, a string must end at the position.
template <MatchDirection D>
Result Matcher::match_class_set_strings(const NodeClassSet& node, const Continuation& k) {
    const Saved saved = save();
    const std::size_t start = m_pos;
    constexpr bool forward = D == k_forward;
    const std::size_t room = forward ? m_input.size() - start : start;
    for (const std::u32string& s : node.strings) {
        if (!charge()) return Result::Error;
        if (s.size() > room) continue;
        const std::size_t from = forward ? start : start - s.size();
        std::size_t i = 0;
        while (i < s.size() && canonicalize(m_flags, m_input[from + i]) == s[i]) ++i;
        // A long string compared at every position pays for its characters.
        if (!spend(i)) return Result::Error;
        if (i < s.size()) continue;
        m_pos = forward ? start + s.size() : from;
        const Result result = resume<D>(k);
        if (result != Result::Fail) return result;
        restore(saved);
    }
    if (room > 0 && class_set_contains(m_flags, node.ranges, m_input[forward ? start : start - 1])) {
        m_pos = forward ? start + 1 : start - 1;
        const Result result = resume<D>(k);
        if (result != Result::Fail) return result;
        restore(saved);
    }
    if (node.matches_empty) return resume<D>(k);
    return Result::Fail;
}

Result Matcher::find_candidate(std::size_t& at, std::size_t last) {
    const SearchPlan& plan = m_regexp.search;
    const std::size_t size = m_input.size();
    if (plan.ends_at_input_end) {
        if (plan.min_length > size) return Result::Fail;
        last = std::min<std::size_t>(last, size - plan.min_length);
        if (plan.max_length && *plan.max_length < size) at = std::max<std::size_t>(at, size - *plan.max_length);
    }
    const std::size_t length = plan.prefix.size();
    if (length > size) return Result::Fail;
    last = std::min(last, size - length);
    if (length != 0 && !plan.prefix_folded) return find_literal(at, last);
    while (at <= last) {
        if (plan.has_lead) {
            const Result lead = find_lead(at, last);
            if (lead != Result::Match) return lead;
        }
        if (length == 0) return Result::Match;
        const Result prefix = prefix_at(at);
        if (prefix != Result::Fail) return prefix;
        ++at;
    }
    return Result::Fail;
}

Result Matcher::find_lead(std::size_t& at, std::size_t last) {
    const SearchPlan& plan = m_regexp.search;
    const std::size_t size = m_input.size();
    if (at == 0 && (plan.at_input_start || plan.at_line_starts)) return Result::Match;
    if (plan.at_line_starts && at > 0 && is_pattern_line_terminator(m_input[at - 1])) return Result::Match;
    // The code points a match may start at or, with at_line_starts, follow.
    const std::size_t scan_end = plan.scan_piece == 0 ? at : std::min(last + 1, size);
    for (std::size_t from = at; from < scan_end;) {
        const std::size_t count = std::min(scan_end - from, plan.scan_piece);
        const ScanFound found = scan_for_member(plan.scan, m_input.data() + from, count);
        if (!spend_scanned(found.units)) return Result::Error;
        if (found.index == count) {
            from += count;
            continue;
        }
        const std::size_t hit = from + found.index;
        const char32_t c = m_input[hit];
        if (plan.at_line_starts && is_pattern_line_terminator(c)) {
            const auto bit = static_cast<std::uint8_t>(c == 0x0A ? 1 : c == 0x0D ? 2 : c == 0x2028 ? 4 : 8);
            // A terminator that no match starts with: the line after it does.
            if ((plan.terminator_leads & bit) == 0) {
                if (hit + 1 > last) return Result::Fail;
                at = hit + 1;
                return Result::Match;
            }
        }
        at = hit;
        return Result::Match;
    }
    if (plan.at_input_end && size <= last && at <= size) {
        at = size;
        return Result::Match;
    }
    return Result::Fail;
}

Result Matcher::find_literal(std::size_t& at, std::size_t last) {
    const std::u32string& prefix = m_regexp.search.prefix;
    const char32_t* const input = m_input.data();
    const std::size_t rest_bytes = (prefix.size() - 1) * sizeof(char32_t);
    // Each place the first code point occurs costs a step beside the bytes
    // of the rest compared.
    const std::uint64_t compare_units =
        k_scan_units_per_step + rest_bytes * k_scan_units_per_step / k_compared_bytes_per_step;
    for (std::size_t from = at; from <= last;) {
        const std::size_t count = std::min(last - from + 1, m_regexp.search.scan_piece);
        const std::size_t index = scan_single(prefix[0], input + from, count);
        if (!spend_scanned(k_units_single * std::min(index + 1, count))) return Result::Error;
        if (index == count) {
            from += count;
            continue;
        }
        const std::size_t candidate = from + index;
        if (!spend_scanned(compare_units)) return Result::Error;
        if (std::memcmp(input + candidate + 1, prefix.data() + 1, rest_bytes) == 0) {
            at = candidate;
            return Result::Match;
        }
        from = candidate + 1;
    }
    return Result::Fail;
}

Result Matcher::prefix_at(std::size_t at) {
    const std::u32string& prefix = m_regexp.search.prefix;
    // Each candidate costs a step beside what the comparison of the rest
    // reads.
    if (!charge()) return Result::Error;
    const char32_t* input = m_input.data() + at;
    // The canonical forms of ASCII are its upper case in plain mode and its
    // lower case with u or v: a flip of bit 5 of the letters of one case.
    const RegExpFlags flags = m_regexp.flags;
    const char32_t flipped_first = flags.unicode || flags.unicode_sets ? 'A' : 'a';
    std::size_t i = 0;
    for (; i < prefix.size(); ++i) {
        const char32_t c = input[i];
        const char32_t folded = c >= 0x80                     ? canonicalize_beyond_ascii(flags, c)
                                : c - flipped_first < 26 ? c ^ 0x20
                                                             : c;
        if (folded != prefix[i]) break;
    }
    const std::uint64_t compared = std::min(i + 1, prefix.size());
    if (!spend_scanned(compared * k_scan_units_per_step / k_folded_compares_per_step)) return Result::Error;
    return i == prefix.size() ? Result::Match : Result::Fail;
}

// The plan: what a match can start with.

// Beyond this many code points a class is not closed under case one by
// one: its lead takes every letter of ASCII and every code point past it,
// which holds all that any of them compares equal to.
constexpr std::uint64_t k_closed_class_size = 64;

constexpr char32_t k_plan_terminators[] = {0x0A, 0x0D, 0x2028, 0x2029};

// The code points, anchors and unknowns met on the ways a match can start.
struct LeadWalk {
    std::vector<CodePointRange> ranges;
    bool unknown = false;
    bool at_input_start = false;
    bool at_line_starts = false;
    bool at_input_end = false;

    void add(char32_t c) { ranges.push_back({c, c}); }
    // The members of `set` and, under i, every code point that compares
    // equal to one of them.
    void add_set(const RangeSet& set, const RegExpFlags& flags) {
        if (!flags.ignore_case) {
            ranges.insert(ranges.end(), set.ranges().begin(), set.ranges().end());
            return;
        }
        std::uint64_t size = 0;
        for (const CodePointRange& r : set.ranges()) size += std::uint64_t{r.hi} - r.lo + 1;
        if (size > k_closed_class_size) {
            ranges.insert(ranges.end(), set.ranges().begin(), set.ranges().end());
            ranges.push_back({'A', 'Z'});
            ranges.push_back({'a', 'z'});
            ranges.push_back({0x80, k_max_code_point});
            return;
        }
        for (const CodePointRange& r : set.ranges()) {
            for (std::uint32_t c = r.lo; c <= r.hi; ++c)
                for_each_case_equivalent(flags, c, [this](char32_t e) { add(e); });
        }
    }
};

// Adds what `node` can start with under `flags` to `walk`; answers whether
// it can match without consuming a code point, so that what follows it
// may start the match too.
bool walk_lead(const RegexNode& node, RegExpFlags flags, LeadWalk& walk) {
    if (walk.unknown) return false;
    if (const auto* c = node.as<NodeChar>()) {
        for_each_case_equivalent(flags, c->cp, [&walk](char32_t e) { walk.add(e); });
        return false;
    }
    if (const auto* cls = node.as<NodeClass>()) {
        // A complement or a property holds too much to scan for.
        if (cls->negated || !cls->properties.empty()) {
            walk.unknown = true;
            return false;
        }
        RangeSet members = cls->members;
        for (const ClassEscape escape : cls->escapes) {
            if (escape == ClassEscape::NotDigit || escape == ClassEscape::NotWord || escape == ClassEscape::NotSpace) {
                walk.unknown = true;
                return false;
            }
            members = RangeSet::union_of(members, class_escape_set(escape, false));
        }
        walk.add_set(members, flags);
        return false;
    }
    if (const auto* set = node.as<NodeClassSet>()) {
        // Ranges and strings hold canonical forms under i.
        walk.add_set(set->ranges, flags);
        for (const std::u32string& s : set->strings) {
            if (!s.empty()) for_each_case_equivalent(flags, s[0], [&walk](char32_t e) { walk.add(e); });
        }
        return set->matches_empty;
    }
    if (const auto* sequence = node.as<NodeSequence>()) {
        for (const RegexNode& item : sequence->items) {
            if (!walk_lead(item, flags, walk)) return false;
        }
        return true;
    }
    if (const auto* alternation = node.as<NodeAlternation>()) {
        bool empty = false;
        for (const RegexNode& alternative : alternation->alternatives)
            empty = walk_lead(alternative, flags, walk) || empty;
        return empty;
    }
    if (const auto* quantifier = node.as<NodeQuantifier>()) {
        if (quantifier->max && *quantifier->max == 0) return true;
        return walk_lead(*quantifier->child, flags, walk) || quantifier->min == 0;
    }
    if (const auto* group = node.as<NodeGroup>()) return walk_lead(*group->child, flags, walk);
    if (const auto* plain = node.as<NodeNonCapturingGroup>()) return walk_lead(*plain->child, flags, walk);
    if (const auto* modifier = node.as<NodeModifierGroup>()) {
        const auto apply = [modifier](bool& flag, std::uint8_t bit) {
            if ((modifier->remove & bit) != 0) {
                flag = false;
            } else if ((modifier->add & bit) != 0) {
                flag = true;
            }
        };
        apply(flags.ignore_case, k_modifier_i);
        apply(flags.multiline, k_modifier_m);
        apply(flags.dot_all, k_modifier_s);
        return walk_lead(*modifier->child, flags, walk);
    }
    // What follows ^ matches only where ^ holds, and those positions are
    // candidates of their own.
    if (node.as<NodeLineStart>() != nullptr) {
        (flags.multiline ? walk.at_line_starts : walk.at_input_start) = true;
        return false;
    }
    if (node.as<NodeLineEnd>() != nullptr) {
        if (flags.multiline) return true;
        walk.at_input_end = true;
        return false;
    }
    // Every other assertion consumes nothing and leaves what follows to
    // start the match: a superset of the starts is all a scan needs.
    if (node.as<NodeWordBoundary>() != nullptr || node.as<NodeNotWordBoundary>() != nullptr ||
        node.as<NodeLookahead>() != nullptr || node.as<NodeLookbehind>() != nullptr ||
        node.as<NodeEmpty>() != nullptr)
        return true;
    // `.`, backreferences: anything may follow.
    walk.unknown = true;
    return false;
}

ScanSet scan_set_of(const RangeSet& set) {
    ScanSet scan;
    std::uint64_t size = 0;
    for (const CodePointRange& r : set.ranges()) size += std::uint64_t{r.hi} - r.lo + 1;
    if (size > 0 && size <= scan.few.size()) {
        for (const CodePointRange& r : set.ranges())
            for (std::uint32_t c = r.lo; c <= r.hi; ++c) scan.few[scan.few_count++] = c;
        return scan;
    }
    std::vector<CodePointRange> high;
    for (const CodePointRange& r : set.ranges()) {
        for (std::uint32_t c = r.lo; c <= std::min<std::uint32_t>(r.hi, 255); ++c)
            scan.low[c >> 6] |= std::uint64_t{1} << (c & 63);
        if (r.hi >= 256) high.push_back({std::max<std::uint32_t>(r.lo, 256), r.hi});
    }
    scan.high = RangeSet::normalize(std::move(high));
    return scan;
}

// Appends the literal characters `node` starts with to `prefix`; answers
// whether the whole of `node` was such characters, so that what follows it
// may add to the prefix. Groups are looked into: a match starts with what
// their body starts with.
bool append_leading_literal(const RegexNode& node, const RegExpFlags& flags, std::u32string& prefix) {
    if (const auto* c = node.as<NodeChar>()) {
        prefix += canonicalize(flags, c->cp);
        return true;
    }
    if (node.as<NodeEmpty>() != nullptr) return true;
    if (const auto* sequence = node.as<NodeSequence>()) {
        for (const RegexNode& item : sequence->items) {
            if (!append_leading_literal(item, flags, prefix)) return false;
        }
        return true;
    }
    if (const auto* group = node.as<NodeGroup>()) return append_leading_literal(*group->child, flags, prefix);
    if (const auto* plain = node.as<NodeNonCapturingGroup>())
        return append_leading_literal(*plain->child, flags, prefix);
    return false;
}

}  // namespace

SearchPlan plan_search(const RegexNode& root, const RegExpFlags& flags) {
    SearchPlan plan;
    append_leading_literal(root, flags, plan.prefix);
    plan.prefix_folded = flags.ignore_case;

    LeadWalk walk;
    const bool empty = walk_lead(root, flags, walk);
    if (!walk.unknown && !empty) {
        plan.has_lead = true;
        plan.at_input_start = walk.at_input_start;
        plan.at_line_starts = walk.at_line_starts;
        plan.at_input_end = walk.at_input_end;
        RangeSet lead = RangeSet::normalize(std::move(walk.ranges));
        std::vector<CodePointRange> terminators;
        for (std::size_t i = 0; i < std::size(k_plan_terminators); ++i) {
            const char32_t c = k_plan_terminators[i];
            if (lead.contains(c)) plan.terminator_leads |= static_cast<std::uint8_t>(1U << i);
            if (plan.at_line_starts) terminators.push_back({c, c});
        }
        if (plan.at_line_starts) lead = RangeSet::union_of(lead, RangeSet::normalize(std::move(terminators)));
        plan.scan = scan_set_of(lead);
        const bool nothing = plan.scan.few_count == 0 && plan.scan.high.empty() &&
                             std::ranges::all_of(plan.scan.low, [](std::uint64_t bits) { return bits == 0; });
        plan.scan_piece = nothing ? 0 : scan_piece_length(plan.scan);
    }

    const auto* sequence = root.as<NodeSequence>();
    const RegexNode* last = sequence == nullptr ? &root : &sequence->items.back();
    if (!flags.multiline && last->as<NodeLineEnd>() != nullptr) {
        const NodeLength length = node_length(root);
        plan.ends_at_input_end = true;
        plan.min_length = length.min;
        plan.max_length = length.max;
    }
    return plan;
}

void undo_captures(std::span<std::optional<CaptureSpan>> slots, std::vector<CaptureUndo>& trail, std::size_t mark) {
    while (trail.size() > mark) {
        const CaptureUndo& entry = trail.back();
        slots[entry.slot] = entry.old;
        trail.pop_back();
    }
}

namespace {

// Where a search runs its attempts: at the plan's candidates, or at every
// position as the specified search does.
enum class Positions : std::uint8_t { Candidates, Every };

JsExpected<std::optional<SearchMatch>> run_search(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                              std::size_t start, SearchFrom from, StepAccount& account,
                                              MatchScratch& scratch, MatchMeter* meter, Positions positions) {
    const std::uint64_t budget = account.used >= account.limit ? 0 : account.limit - account.used;
    const std::size_t slot_count = std::size_t{regexp.group_count} + 1;
    if (scratch.slots.size() < slot_count) scratch.slots.resize(slot_count);
    const std::span<std::optional<CaptureSpan>> slots(scratch.slots.data(), slot_count);
    Matcher matcher(regexp, input, budget, slots, scratch.trail, meter);
    std::optional<SearchMatch> found;
    Result result = Result::Fail;
    for (std::size_t at = std::min(start, input.size());; ++at) {
        if (positions == Positions::Candidates) {
            result = matcher.find_candidate(at, from == SearchFrom::StartOnly ? at : input.size());
            if (result != Result::Match) break;
        }
        result = matcher.attempt(at);
        if (result == Result::Match)
            found = SearchMatch{at, RegExpMatch{CaptureList(slots.begin(), slots.end()), matcher.position()}};
        undo_captures(slots, scratch.trail, 0);
        if (result != Result::Fail || from == SearchFrom::StartOnly || at == input.size()) break;
    }
    if (result == Result::Error || !matcher.pay_the_rest()) return std::unexpected(matcher.error());
    const std::uint64_t steps = matcher.steps();
    account.used = steps > std::numeric_limits<std::uint64_t>::max() - account.used
                       ? std::numeric_limits<std::uint64_t>::max()
                       : account.used + steps;
    return found;
}

}  // namespace

JsExpected<std::optional<SearchMatch>> regexp_search(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                                     std::size_t start, SearchFrom from, StepAccount& account,
                                                     MatchScratch& scratch, MatchMeter* meter) {
    return run_search(regexp, input, start, from, account, scratch, meter, Positions::Candidates);
}

JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account, MatchScratch& scratch) {
    std::optional<SearchMatch> found =
        JS_TRY(run_search(regexp, input, start, SearchFrom::StartOnly, account, scratch, nullptr, Positions::Every));
    if (!found) return MatchOutcome{};
    return MatchOutcome{std::move(found->match)};
}

JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account) {
    MatchScratch scratch;
    return regexp_exec_match(regexp, input, start, account, scratch);
}

}  // namespace js
