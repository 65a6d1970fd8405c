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
// A search tries its positions with one matcher, and only those its
// pattern's plan allows: position 0 alone for a pattern anchored at the
// start. A pattern that starts with literal characters is searched for
// them first: the first one by a scan of the input (wmemchr over the code
// points), the rest compared at each place it occurs, so that positions
// where no match can start cost a scan's price (k_scanned_bytes_per_step)
// instead of an attempt's.

#include <cstring>
#include <cwchar>
#include <limits>
#include <type_traits>
#include <variant>

#include "regexp/class_match.hpp"
#include "regexp/regexp.hpp"

namespace js {

namespace {

enum class Result : std::uint8_t { Fail, Match, Error };

struct Continuation {
    enum class Kind : std::uint8_t { Done, Rest, Repeat, CloseGroup, AtPosition, RestoreFlags };
    Kind kind = Kind::Done;
    const Continuation* next = nullptr;
    std::span<const RegexNode> nodes;  // Rest: what is left of a node list
    const RegexNode* child = nullptr;  // Repeat: the quantified node
    std::uint32_t min = 0;             // Repeat: iterations still mandatory
    std::optional<std::uint32_t> max;  // Repeat: iterations still allowed
    bool greedy = true;                // Repeat
    std::uint32_t slot = 0;            // CloseGroup
    // Repeat: where the iteration started; CloseGroup: where the group
    // started; AtPosition: where a lookbehind body must end.
    std::size_t position = 0;
    RegExpFlags flags;  // RestoreFlags: the flags outside a modifier group
};

bool is_pattern_line_terminator(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// The end of the whole pattern, shared by every attempt.
const Continuation k_done{};

// Bytes of input a scan reads for a step, as the string searches price
// theirs: the library's scans and comparisons go a vector at a time.
constexpr std::uint64_t k_scanned_bytes_per_step = 256;
// Positions one scan covers before it pays: a long input is scanned a
// piece at a time, so that the run's limits are met between pieces.
constexpr std::size_t k_scan_piece = std::size_t{1} << 16;

// The library's scans of wide characters serve the code points.
static_assert(sizeof(wchar_t) == sizeof(char32_t));

const char32_t* find_code_point(const char32_t* from, std::size_t count, char32_t c) {
    const auto* found = std::wmemchr(reinterpret_cast<const wchar_t*>(from), static_cast<wchar_t>(c), count);
    return reinterpret_cast<const char32_t*>(found);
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
        return match_nodes({&m_regexp.root, 1}, k_done);
    }
    // Moves `at` to the first position at or after it (`at` alone with
    // StartOnly) where the plan's prefix starts and answers Match; Fail
    // when there is none. Pays for what it reads.
    Result find_prefix(std::size_t& at, SearchFrom from);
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
    // Bytes a scan read: whole steps are spent, the rest carried.
    bool spend_scanned(std::uint64_t bytes) {
        m_scanned_bytes += bytes;
        const std::uint64_t steps = m_scanned_bytes / k_scanned_bytes_per_step;
        m_scanned_bytes %= k_scanned_bytes_per_step;
        return spend(steps);
    }
    Result resume(const Continuation& k) { return match_nodes({}, k); }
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
    // recursive path (match_nodes, walk, one operation) stay small.
    Result walk(std::span<const RegexNode> nodes, const Continuation& k);
    Simple test_simple(const RegexNode& node);
    bool match_single_atom(const RegexNode& node) { return test_simple(node) == Simple::Holds; }
    bool at_word_boundary() const;
    Result run_continuation(const Continuation& k);
    [[gnu::noinline]] Result match_compound(const RegexNode& node, const Continuation& k);
    [[gnu::noinline]] Result match_alternation(const NodeAlternation& node, const Continuation& k);
    [[gnu::noinline]] Result match_group(const NodeGroup& node, const Continuation& k);
    [[gnu::noinline]] Result match_modifier_group(const NodeModifierGroup& node, const Continuation& k);
    [[gnu::noinline]] Result match_quantifier(const NodeQuantifier& node, const Continuation& k);
    [[gnu::noinline]] Result match_greedy_atom(const NodeQuantifier& node, const Continuation& k);
    [[gnu::noinline]] Result match_lazy_atom(const NodeQuantifier& node, const Continuation& k);
    [[gnu::noinline]] Result match_repeat_step(const RegexNode& child, std::uint32_t min,
                                               std::optional<std::uint32_t> max,
                             bool greedy, const Continuation& k);
    [[gnu::noinline]] Result match_lookahead(const NodeLookahead& node, const Continuation& k);
    [[gnu::noinline]] Result match_lookbehind(const NodeLookbehind& node, const Continuation& k);
    [[gnu::noinline]] Result match_backreference(std::uint32_t group, const Continuation& k);
    std::optional<std::uint32_t> find_named_capture(const std::string& name) const;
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
    std::uint64_t m_scanned_bytes = 0;
    std::uint32_t m_depth = 0;
    std::string_view m_error;
    std::optional<EngineError> m_meter_error;
};

Result Matcher::match_nodes(std::span<const RegexNode> nodes, const Continuation& k) {
    if (!charge()) return Result::Error;
    if (m_depth >= k_match_depth_limit) {
        m_error = k_regexp_recursion_limit_message;
        return Result::Error;
    }
    ++m_depth;
    const Result result = walk(nodes, k);
    --m_depth;
    return result;
}

Result Matcher::walk(std::span<const RegexNode> nodes, const Continuation& k) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        switch (test_simple(nodes[i])) {
        case Simple::Holds:
            continue;
        case Simple::Fails:
            return spend(i + 1) ? Result::Fail : Result::Error;
        case Simple::Compound: {
            if (!spend(i)) return Result::Error;
            Continuation rest;
            rest.kind = Continuation::Kind::Rest;
            rest.next = &k;
            rest.nodes = nodes.subspan(i + 1);
            return match_compound(nodes[i], rest);
        }
        }
    }
    if (!spend(nodes.size())) return Result::Error;
    return run_continuation(k);
}

Matcher::Simple Matcher::test_simple(const RegexNode& node) {
    const auto holds = [](bool ok) { return ok ? Simple::Holds : Simple::Fails; };
    const auto advance_if = [this](bool ok) {
        if (!ok) return Simple::Fails;
        ++m_pos;
        return Simple::Holds;
    };
    const bool more = m_pos < m_input.size();
    return std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, NodeChar>) {
                return advance_if(more && canonicalize(m_flags, m_input[m_pos]) == canonicalize(m_flags, n.cp));
            } else if constexpr (std::is_same_v<T, NodeAnyChar>) {
                return advance_if(more && (m_flags.dot_all || !is_pattern_line_terminator(m_input[m_pos])));
            } else if constexpr (std::is_same_v<T, NodeClassBox>) {
                return advance_if(more && class_matches(m_flags, *n.cls, m_input[m_pos]));
            } else if constexpr (std::is_same_v<T, NodeClassSet>) {
                if (!n.strings.empty() || n.matches_empty) return Simple::Compound;
                return advance_if(more && class_set_contains(m_flags, n.ranges, m_input[m_pos]));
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

Result Matcher::run_continuation(const Continuation& k) {
    switch (k.kind) {
    case Continuation::Kind::Done:
        return Result::Match;
    case Continuation::Kind::Rest:
        return match_nodes(k.nodes, *k.next);
    case Continuation::Kind::Repeat:
        // An optional iteration that consumed nothing is rejected, so empty
        // bodies cannot loop.
        if (k.min == 0 && m_pos == k.position) return Result::Fail;
        return match_repeat_step(*k.child, k.min > 0 ? k.min - 1 : 0,
                                 k.max ? std::optional<std::uint32_t>(*k.max > 0 ? *k.max - 1 : 0) : std::nullopt,
                                 k.greedy, *k.next);
    case Continuation::Kind::CloseGroup:
        write_capture(k.slot, CaptureSpan{k.position, m_pos});
        return resume(*k.next);
    case Continuation::Kind::AtPosition:
        return m_pos == k.position ? Result::Match : Result::Fail;
    case Continuation::Kind::RestoreFlags: {
        // The body's flags come back when the rest fails: the body may go
        // on trying (a lazy quantifier tests more atoms) under its own flags.
        const RegExpFlags inner = m_flags;
        m_flags = k.flags;
        const Result result = resume(*k.next);
        if (result == Result::Fail) m_flags = inner;
        return result;
    }
    }
    return Result::Fail;
}

Result Matcher::match_compound(const RegexNode& node, const Continuation& k) {
    if (const auto* sequence = node.as<NodeSequence>()) return match_nodes(sequence->items, k);
    if (const auto* alternation = node.as<NodeAlternation>()) return match_alternation(*alternation, k);
    if (const auto* quantifier = node.as<NodeQuantifier>()) return match_quantifier(*quantifier, k);
    if (const auto* group = node.as<NodeGroup>()) return match_group(*group, k);
    if (const auto* plain = node.as<NodeNonCapturingGroup>()) return match_nodes(alone(*plain->child), k);
    if (const auto* modifier = node.as<NodeModifierGroup>()) return match_modifier_group(*modifier, k);
    if (const auto* ahead = node.as<NodeLookahead>()) return match_lookahead(*ahead, k);
    if (const auto* behind = node.as<NodeLookbehind>()) return match_lookbehind(*behind, k);
    if (const auto* reference = node.as<NodeBackreference>()) return match_backreference(reference->group, k);
    if (const auto* named = node.as<NodeNamedBackreference>()) {
        if (const auto group = find_named_capture(named->name)) return match_backreference(*group, k);
        return resume(k);
    }
    return match_class_set_strings(*node.as<NodeClassSet>(), k);
}

Result Matcher::match_alternation(const NodeAlternation& node, const Continuation& k) {
    const Saved saved = save();
    for (const RegexNode& alternative : node.alternatives) {
        const Result result = match_nodes(alone(alternative), k);
        if (result != Result::Fail) return result;
        restore(saved);
        if (!charge()) return Result::Error;
    }
    return Result::Fail;
}

Result Matcher::match_group(const NodeGroup& node, const Continuation& k) {
    const std::optional<CaptureSpan> old = m_captures[node.index];
    Continuation close;
    close.kind = Continuation::Kind::CloseGroup;
    close.next = &k;
    close.slot = node.index;
    close.position = m_pos;
    const Result result = match_nodes(alone(*node.child), close);
    if (result == Result::Fail) write_capture(node.index, old);
    return result;
}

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
    const Result result = match_nodes(alone(*node.child), restore_flags);
    if (result == Result::Fail) m_flags = old;
    return result;
}

Result Matcher::match_quantifier(const NodeQuantifier& node, const Continuation& k) {
    if (!is_single_atom(*node.child)) return match_repeat_step(*node.child, node.min, node.max, node.greedy, k);
    return node.greedy ? match_greedy_atom(node, k) : match_lazy_atom(node, k);
}

// Takes as many atoms as allowed in a loop, then gives them back one by one.
Result Matcher::match_greedy_atom(const NodeQuantifier& node, const Continuation& k) {
    const std::uint32_t max = node.max.value_or(std::numeric_limits<std::uint32_t>::max());
    const std::size_t start = m_pos;
    std::uint32_t count = 0;
    while (count != max) {
        if (!charge()) return Result::Error;
        if (!match_single_atom(*node.child)) break;
        ++count;
    }
    for (std::uint32_t j = count;; --j) {
        if (!charge()) return Result::Error;
        if (j < node.min) return Result::Fail;
        m_pos = start + j;
        const std::size_t saved = mark();
        const Result result = resume(k);
        if (result != Result::Fail) return result;
        put_back(saved);
        if (j == 0) return Result::Fail;
    }
}

// Takes the mandatory atoms, then one more atom after each failed attempt
// of the rest.
Result Matcher::match_lazy_atom(const NodeQuantifier& node, const Continuation& k) {
    for (std::uint32_t i = 0; i < node.min; ++i) {
        if (!charge()) return Result::Error;
        if (!match_single_atom(*node.child)) return Result::Fail;
    }
    if (!charge()) return Result::Error;
    std::size_t end = m_pos;
    const std::uint64_t max = node.max ? std::max(*node.max, node.min) : std::numeric_limits<std::uint32_t>::max();
    std::uint64_t remaining = max - node.min + 1;
    while (true) {
        m_pos = end;
        const std::size_t saved = mark();
        const Result result = resume(k);
        if (result != Result::Fail) return result;
        put_back(saved);
        if (remaining == 1) return Result::Fail;
        m_pos = end;
        if (!match_single_atom(*node.child)) return Result::Fail;
        ++end;
        --remaining;
        if (!charge()) return Result::Error;
    }
}

Result Matcher::match_repeat_step(const RegexNode& child, std::uint32_t min, std::optional<std::uint32_t> max,
                                  bool greedy, const Continuation& k) {
    if (!charge()) return Result::Error;
    if (max && *max == 0) return resume(k);
    Continuation repeat;
    repeat.kind = Continuation::Kind::Repeat;
    repeat.next = &k;
    repeat.child = &child;
    repeat.min = min;
    repeat.max = max;
    repeat.greedy = greedy;
    repeat.position = m_pos;
    if (min > 0) return match_nodes(alone(child), repeat);
    const Saved saved = save();
    if (greedy) {
        const Result result = match_nodes(alone(child), repeat);
        if (result != Result::Fail) return result;
        restore(saved);
        return resume(k);
    }
    const Result result = resume(k);
    if (result != Result::Fail) return result;
    restore(saved);
    return match_nodes(alone(child), repeat);
}

// Atomic: the body's first way to match is final.
Result Matcher::match_lookahead(const NodeLookahead& node, const Continuation& k) {
    if (!charge()) return Result::Error;
    const Saved saved = save();
    const Result body = match_nodes(alone(*node.child), k_done);
    if (body == Result::Error) return body;
    if (node.positive) {
        if (body == Result::Fail) {
            restore(saved);
            return Result::Fail;
        }
        m_pos = saved.pos;  // captures made in the body stay
        return resume(k);
    }
    restore(saved);
    return body == Result::Match ? Result::Fail : resume(k);
}

// The body is matched forwards from each start p, p − 1, …, 0 and must end
// exactly at p; the nearest start wins.
Result Matcher::match_lookbehind(const NodeLookbehind& node, const Continuation& k) {
    if (!charge()) return Result::Error;
    const std::size_t end = m_pos;
    const Saved saved = save();
    Continuation at_end;
    at_end.kind = Continuation::Kind::AtPosition;
    at_end.position = end;
    for (std::size_t t = end + 1; t-- > 0;) {
        if (!charge()) return Result::Error;
        m_pos = t;
        put_back(saved.mark);
        const Result body = match_nodes(alone(*node.child), at_end);
        if (body == Result::Error) return body;
        if (body == Result::Match) {
            if (!node.positive) {
                restore(saved);
                return Result::Fail;
            }
            m_pos = end;
            return resume(k);
        }
    }
    restore(saved);
    return node.positive ? Result::Fail : resume(k);
}

Result Matcher::match_backreference(std::uint32_t group, const Continuation& k) {
    if (group < m_captures.size() && m_captures[group]) {
        const CaptureSpan span = *m_captures[group];
        const std::size_t length = span.end - span.start;
        if (length > m_input.size() - m_pos) return Result::Fail;
        for (std::size_t i = 0; i < length; ++i) {
            if (!charge()) return Result::Error;
            if (canonicalize(m_flags, m_input[span.start + i]) != canonicalize(m_flags, m_input[m_pos + i])) {
                return Result::Fail;
            }
        }
        m_pos += length;
    }
    return resume(k);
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
Result Matcher::match_class_set_strings(const NodeClassSet& node, const Continuation& k) {
    const Saved saved = save();
    const std::size_t start = m_pos;
    for (const std::u32string& s : node.strings) {
        if (!charge()) return Result::Error;
        if (s.size() > m_input.size() - start) continue;
        std::size_t i = 0;
        while (i < s.size() && canonicalize(m_flags, m_input[start + i]) == s[i]) ++i;
        // A long string compared at every position pays for its characters.
        if (!spend(i)) return Result::Error;
        if (i < s.size()) continue;
        m_pos = start + s.size();
        const Result result = resume(k);
        if (result != Result::Fail) return result;
        restore(saved);
    }
    if (start < m_input.size() && class_set_contains(m_flags, node.ranges, m_input[start])) {
        m_pos = start + 1;
        const Result result = resume(k);
        if (result != Result::Fail) return result;
        restore(saved);
    }
    if (node.matches_empty) return resume(k);
    return Result::Fail;
}

Result Matcher::find_prefix(std::size_t& at, SearchFrom from) {
    const std::u32string& prefix = m_regexp.search.prefix;
    const std::size_t length = prefix.size();
    if (length > m_input.size() || at > m_input.size() - length) return Result::Fail;
    // The last position where the prefix fits.
    const std::size_t last = from == SearchFrom::StartOnly ? at : m_input.size() - length;
    const char32_t* const input = m_input.data();
    const std::size_t rest_bytes = (length - 1) * sizeof(char32_t);
    std::size_t from_here = at;
    while (from_here <= last) {
        const std::size_t piece = std::min(last - from_here + 1, k_scan_piece);
        const char32_t* found = find_code_point(input + from_here, piece, prefix[0]);
        const std::size_t scanned = found ? static_cast<std::size_t>(found - input) - from_here + 1 : piece;
        if (!spend_scanned(scanned * sizeof(char32_t))) return Result::Error;
        if (!found) {
            from_here += piece;
            continue;
        }
        const auto candidate = static_cast<std::size_t>(found - input);
        // Each place the first code point occurs costs a step beside the
        // bytes of the rest compared.
        if (!charge() || !spend_scanned(rest_bytes)) return Result::Error;
        if (std::memcmp(found + 1, prefix.data() + 1, rest_bytes) == 0) {
            at = candidate;
            return Result::Match;
        }
        from_here = candidate + 1;
    }
    return Result::Fail;
}

// Appends the literal characters `node` starts with to `prefix`; answers
// whether the whole of `node` was such characters, so that what follows it
// may add to the prefix. Groups are looked into: a match starts with what
// their body starts with.
bool append_leading_literal(const RegexNode& node, std::u32string& prefix) {
    if (const auto* c = node.as<NodeChar>()) {
        prefix += c->cp;
        return true;
    }
    if (node.as<NodeEmpty>() != nullptr) return true;
    if (const auto* sequence = node.as<NodeSequence>()) {
        for (const RegexNode& item : sequence->items) {
            if (!append_leading_literal(item, prefix)) return false;
        }
        return true;
    }
    if (const auto* group = node.as<NodeGroup>()) return append_leading_literal(*group->child, prefix);
    if (const auto* plain = node.as<NodeNonCapturingGroup>()) return append_leading_literal(*plain->child, prefix);
    return false;
}

}  // namespace

SearchPlan plan_search(const RegexNode& root, const RegExpFlags& flags) {
    SearchPlan plan;
    // Characters compare folded under i: a prefix would have to be searched
    // for every spelling of it.
    if (!flags.ignore_case) append_leading_literal(root, plan.prefix);
    const RegexNode* first = &root;
    if (const auto* sequence = root.as<NodeSequence>())
        first = sequence->items.empty() ? nullptr : &sequence->items.front();
    plan.anchored = !flags.multiline && first != nullptr && first->as<NodeLineStart>() != nullptr;
    return plan;
}

void undo_captures(std::span<std::optional<CaptureSpan>> slots, std::vector<CaptureUndo>& trail, std::size_t mark) {
    while (trail.size() > mark) {
        const CaptureUndo& entry = trail.back();
        slots[entry.slot] = entry.old;
        trail.pop_back();
    }
}

JsExpected<std::optional<SearchMatch>> regexp_search(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                                     std::size_t start, SearchFrom from, StepAccount& account,
                                                     MatchScratch& scratch, MatchMeter* meter) {
    const std::uint64_t budget = account.used >= account.limit ? 0 : account.limit - account.used;
    const std::size_t slot_count = std::size_t{regexp.group_count} + 1;
    if (scratch.slots.size() < slot_count) scratch.slots.resize(slot_count);
    const std::span<std::optional<CaptureSpan>> slots(scratch.slots.data(), slot_count);
    Matcher matcher(regexp, input, budget, slots, scratch.trail, meter);
    const bool prefixed = !regexp.search.prefix.empty();
    std::optional<SearchMatch> found;
    Result result = Result::Fail;
    for (std::size_t at = std::min(start, input.size());; ++at) {
        if (regexp.search.anchored && at > 0) break;
        if (prefixed) {
            result = matcher.find_prefix(at, from);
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

JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account, MatchScratch& scratch) {
    std::optional<SearchMatch> found =
        JS_TRY(regexp_search(regexp, input, start, SearchFrom::StartOnly, account, scratch));
    if (!found) return MatchOutcome{};
    return MatchOutcome{std::move(found->match)};
}

JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account) {
    MatchScratch scratch;
    return regexp_exec_match(regexp, input, start, account, scratch);
}

}  // namespace js
