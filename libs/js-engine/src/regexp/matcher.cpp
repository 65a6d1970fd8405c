// The backtracking matcher: one attempt of a compiled pattern at one start
// position, in continuation-passing style over the pattern tree.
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
// charged one step against the caller's budget before it runs.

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
    // Both are left as they are when the attempt ends: the caller reads the
    // captures and then undoes the trail.
    Matcher(const CompiledRegExp& regexp, std::span<const char32_t> input, std::size_t start, std::uint64_t budget,
            std::span<std::optional<CaptureSpan>> captures, std::vector<CaptureUndo>& trail)
        : m_captures(captures),
          m_trail(trail),
          m_flags(regexp.flags),
          m_pos(start),
          m_input(input),
          m_groups_by_name(regexp.groups_by_name),
          m_budget(budget) {}

    Result match_nodes(std::span<const RegexNode> nodes, const Continuation& k);

    std::size_t position() const { return m_pos; }
    std::uint64_t steps() const { return m_steps; }
    std::string_view error() const { return m_error; }

private:
    // What a construct that may try another way puts back: the captures as
    // a mark in the undo trail, the flags and the position.
    struct Saved {
        std::size_t mark = 0;
        RegExpFlags flags;
        std::size_t pos = 0;
    };
    enum class Simple : std::uint8_t { Holds, Fails, Compound };

    bool charge() {
        if (++m_steps > m_budget) {
            m_error = k_regexp_step_limit_message;
            return false;
        }
        return true;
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
    const std::map<std::string, std::vector<std::uint32_t>, std::less<>>& m_groups_by_name;
    std::uint64_t m_steps = 0;
    std::uint64_t m_budget;
    std::uint32_t m_depth = 0;
    std::string_view m_error;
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
            return Result::Fail;
        case Simple::Compound: {
            Continuation rest;
            rest.kind = Continuation::Kind::Rest;
            rest.next = &k;
            rest.nodes = nodes.subspan(i + 1);
            return match_compound(nodes[i], rest);
        }
        }
    }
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
    const auto groups = m_groups_by_name.find(name);
    if (groups == m_groups_by_name.end()) return std::nullopt;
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
        bool equal = true;
        for (std::size_t i = 0; i < s.size() && equal; ++i) equal = canonicalize(m_flags, m_input[start + i]) == s[i];
        if (!equal) continue;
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

}  // namespace

void undo_captures(std::span<std::optional<CaptureSpan>> slots, std::vector<CaptureUndo>& trail, std::size_t mark) {
    while (trail.size() > mark) {
        const CaptureUndo& entry = trail.back();
        slots[entry.slot] = entry.old;
        trail.pop_back();
    }
}

JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account, MatchScratch& scratch) {
    const std::uint64_t budget = account.used >= account.limit ? 0 : account.limit - account.used;
    const std::size_t slot_count = std::size_t{regexp.group_count} + 1;
    if (scratch.slots.size() < slot_count) scratch.slots.resize(slot_count);
    const std::span<std::optional<CaptureSpan>> slots(scratch.slots.data(), slot_count);
    Matcher matcher(regexp, input, std::min(start, input.size()), budget, slots, scratch.trail);
    const Result result = matcher.match_nodes({&regexp.root, 1}, k_done);
    MatchOutcome outcome;
    if (result == Result::Match) outcome = RegExpMatch{CaptureList(slots.begin(), slots.end()), matcher.position()};
    undo_captures(slots, scratch.trail, 0);
    if (result == Result::Error) return fatal_error(std::string(matcher.error()));
    const std::uint64_t steps = matcher.steps();
    account.used = steps > std::numeric_limits<std::uint64_t>::max() - account.used
                       ? std::numeric_limits<std::uint64_t>::max()
                       : account.used + steps;
    return outcome;
}

JsExpected<MatchOutcome> regexp_exec_match(const CompiledRegExp& regexp, std::span<const char32_t> input,
                                           std::size_t start, StepAccount& account) {
    MatchScratch scratch;
    return regexp_exec_match(regexp, input, start, account, scratch);
}

}  // namespace js
