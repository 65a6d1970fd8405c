#pragma once
// The rules of compound statements, written once for both executors: the
// flat form drives them in native loops, the stepper one step at a time
// from the state in its cursors.
// Each rule looks only at a completion's kind and label, so it serves the
// flat form's StmtCompletion (label borrowed from the tree) and the
// stepper's PendingCompletion (label owned, to wait across suspensions)
// alike.
//
// Labels come as the labels written in front of a statement: strings or
// pointers to the tree's strings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "js/engine_error.hpp"

namespace js {

// How control leaves a statement. Abrupt holds an error: a thrown one, or a
// Fatal one that ends the run.
enum class CompletionKind : std::uint8_t { Normal, Break, Continue, Return, Abrupt };

inline const std::string& label_text(const std::string& label) { return label; }
inline const std::string& label_text(const std::string* label) { return *label; }

// Whether a label was written and is one of `labels`.
template <class Labels>
[[gnu::always_inline]] inline bool label_in(const std::string* label, const Labels& labels) {
    if (!label) return false;
    for (const auto& own : labels)
        if (label_text(own) == *label) return true;
    return false;
}

// Whether a break or continue aims at a loop or switch with the label set
// `labels`: an unlabelled one always does.
template <class Labels>
[[gnu::always_inline]] inline bool jump_targets(const std::string* label, const Labels& labels) {
    return !label || label_in(label, labels);
}

// What a loop does once its body ran: the next pass (the body ended
// normally, or a continue aims at the loop), the loop's normal end (a break
// aims at it), or leaving with the body's completion.
enum class LoopStep : std::uint8_t { Next, End, Leave };

template <class Labels>
[[gnu::always_inline]] inline LoopStep loop_step(CompletionKind kind, const std::string* label,
                                                 const Labels& labels) {
    switch (kind) {
    case CompletionKind::Normal: return LoopStep::Next;
    case CompletionKind::Continue: return jump_targets(label, labels) ? LoopStep::Next : LoopStep::Leave;
    case CompletionKind::Break: return jump_targets(label, labels) ? LoopStep::End : LoopStep::Leave;
    case CompletionKind::Return:
    case CompletionKind::Abrupt: break;
    }
    return LoopStep::Leave;
}

// A switch ends normally on a break aimed at it; every other completion of
// a case leaves it.
template <class Labels>
[[gnu::always_inline]] inline bool ends_switch(CompletionKind kind, const std::string* label, const Labels& labels) {
    return kind == CompletionKind::Break && jump_targets(label, labels);
}

// A labelled statement that is no loop or switch ends normally on a break
// naming one of its labels; an unlabelled break is not its own.
template <class Labels>
[[gnu::always_inline]] inline bool ends_labelled(CompletionKind kind, const std::string* label,
                                                 const Labels& labels) {
    return kind == CompletionKind::Break && label_in(label, labels);
}

// The case a switch starts at: the first whose test (`matches(i)`, run in
// order) equals the discriminant strictly, else the default case wherever
// it stands; none when neither is found.
template <class HasTest, class Matches>
[[gnu::always_inline]] inline JsExpected<std::optional<std::size_t>> select_case(std::size_t count, HasTest has_test,
                                                                                 Matches matches) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!has_test(i)) continue;
        JsExpected<bool> matched = matches(i);
        if (!matched) return std::unexpected(std::move(matched).error());
        if (*matched) return i;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!has_test(i)) return i;
    return std::nullopt;
}

// Runs a switch's cases from `start` on (fall-through), `run_case(i)`
// giving each one's completion, until a case ends otherwise than normally.
template <class RunCase, class Labels>
[[gnu::always_inline]] inline auto run_cases_from(std::size_t start, std::size_t count, RunCase run_case,
                                                  const Labels& labels) {
    using Completion = decltype(run_case(start));
    for (std::size_t i = start; i < count; ++i) {
        Completion completion = run_case(i);
        if (completion.is_normal()) continue;
        if (ends_switch(completion.kind, completion.label, labels)) return Completion::normal();
        return completion;
    }
    return Completion::normal();
}

// Whether a catch clause takes a completion of the try block: a thrown
// error only, never a Fatal one.
template <class Completion>
[[gnu::always_inline]] inline bool catches(const Completion& completion) {
    return completion.is_thrown();
}

// What a try statement completes with once its finalizer ran, `entered`
// being the completion that entered it: a finalizer's abrupt completion
// (break, continue, return or throw) replaces it, a normal one keeps it. A
// Fatal error ends the run and is never replaced.
template <class Completion>
[[gnu::always_inline]] inline Completion after_finally(Completion entered, Completion finalizer) {
    if (finalizer.kind == CompletionKind::Normal || entered.is_fatal()) return entered;
    return finalizer;
}

}  // namespace js
