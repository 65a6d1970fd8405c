/*
 * Tests how ChartBuilder validates and fills in a chart, and how Chart values copy. Small helpers
 * make states and transitions that hold just what a case needs. The validation test runs a table
 * of builder set-ups against exact error messages, so both the wording and the order of the checks
 * are fixed here. The other tests look at defaults, setters, lookups and the independence of
 * copies.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "statecharts/chart.hpp"

namespace statecharts {
namespace {

// The name follows from the id, so id 3 is named "s3"; the defaults test relies on this.
State atomic(std::uint32_t id, std::vector<Transition> transitions = {}) {
    State s;
    s.kind = StateKind::Atomic;
    s.id = StateId{id};
    s.name = "s" + std::to_string(id);
    s.transitions = std::move(transitions);
    return s;
}

// Starts from atomic() and overrides the kind. Parallel rows leave initial at its default, as only
// the compound rows here give one.
State composite(std::uint32_t id, StateKind kind, std::vector<StateId> children, StateId initial = {}) {
    State s = atomic(id);
    s.kind = kind;
    s.children = std::move(children);
    s.initial = initial;
    return s;
}

Transition to(std::uint32_t target) {
    Transition t;
    t.event = "e";
    t.targets = {StateId{target}};
    return t;
}

// Each row fills a fresh builder and expects one message, even where the set-up has more than one
// fault.
TEST(ChartBuilder, ValidationErrorsInOrder) {
    struct Row {
        std::string name;
        std::function<void(ChartBuilder&)> fill;
        std::string message;  // empty: builds
    };
    // The duplicate row has two faults, id 2 added twice and an unknown initial 9; its message
    // shows that the duplicate is reported first.
    const Row rows[] = {
        {"no initial", [](ChartBuilder& b) { b.add_state(atomic(1)); }, "no top-level initial state declared"},
        {"duplicate before a missing initial",
         [](ChartBuilder& b) { b.add_state(atomic(2)).add_state(atomic(2)).set_initial(StateId{9}); },
         "state id StateId(2) declared more than once"},
        {"initial not in states", [](ChartBuilder& b) { b.add_state(atomic(1)).set_initial(StateId{4}); },
         "initial state StateId(4) not in states map"},
        {"transition target missing", [](ChartBuilder& b) { b.add_state(atomic(1, {to(1), to(7)})).set_initial(StateId{1}); },
         "transition from StateId(1) targets missing state StateId(7)"},
        {"history and final targets are not checked",
         [](ChartBuilder& b) {
             // Target 9 does not exist, yet the chart builds because the transition belongs to a
             // history state; the row above rejects such a target on an atomic state.
             State h = atomic(2, {to(9)});
             h.kind = StateKind::History;
             b.add_state(atomic(1)).add_state(h).set_initial(StateId{1});
         },
         ""},
        {"compound initial missing",
         [](ChartBuilder& b) {
             b.add_state(composite(1, StateKind::Compound, {StateId{2}}, StateId{5})).add_state(atomic(2)).set_initial(StateId{1});
         },
         "compound StateId(1) initial StateId(5) not in states"},
        {"compound initial is a sibling",
         [](ChartBuilder& b) {
             // State 3 exists but is not below state 1, so this reaches the membership check
             // rather than the missing-state check of the row before.
             b.add_state(composite(1, StateKind::Compound, {StateId{2}}, StateId{3}))
                 .add_state(atomic(2))
                 .add_state(atomic(3))
                 .set_initial(StateId{1});
         },
         "compound StateId(1) initial StateId(3) is not one of its children"},
        {"compound initial is a grandchild",
         [](ChartBuilder& b) {
             // State 3 is a child of 2, which is a child of 1. The row builds, so an initial may
             // lie deeper than the direct children, whatever the error wording says.
             b.add_state(composite(1, StateKind::Compound, {StateId{2}}, StateId{3}))
                 .add_state(composite(2, StateKind::Parallel, {StateId{3}}))
                 .add_state(atomic(3))
                 .set_initial(StateId{1});
         },
         ""},
        {"second initial of a set is outside",
         [](ChartBuilder& b) {
             // The state's own initial, 2, is valid. The error names 3, which comes only from the
             // id map's set for state 1, so the members of that set are checked as well.
             b.add_state(composite(1, StateKind::Compound, {StateId{2}}, StateId{2}))
                 .add_state(atomic(2))
                 .add_state(atomic(3))
                 .set_id_map({{StateId{1}, {StateId{2}, StateId{3}}}})
                 .set_initial(StateId{1});
         },
         "compound StateId(1) initial StateId(3) is not one of its children"},
        {"compound child missing",
         [](ChartBuilder& b) {
             // The initial is valid here, which leaves the missing child 8 as the only fault.
             b.add_state(composite(1, StateKind::Compound, {StateId{2}, StateId{8}}, StateId{2}))
                 .add_state(atomic(2))
                 .set_initial(StateId{1});
         },
         "compound StateId(1) child StateId(8) not in states"},
        {"parallel region missing",
         [](ChartBuilder& b) { b.add_state(composite(1, StateKind::Parallel, {StateId{6}})).set_initial(StateId{1}); },
         "parallel StateId(1) region StateId(6) not in states"},
        {"cyclic children terminate",
         [](ChartBuilder& b) {
             // States 1 and 2 contain each other, and 2 also contains itself. Initial 3 is in
             // neither, so a search below state 1 finds nothing and must still end, with an error.
             b.add_state(composite(1, StateKind::Compound, {StateId{2}}, StateId{3}))
                 .add_state(composite(2, StateKind::Parallel, {StateId{1}, StateId{2}}))
                 .add_state(atomic(3))
                 .set_initial(StateId{1});
         },
         "compound StateId(1) initial StateId(3) is not one of its children"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChartBuilder builder("c");
        row.fill(builder);
        auto chart = std::move(builder).build();
        if (row.message.empty()) {
            // The streamed message is evaluated only when the check fails, so error() is not
            // called on a chart that was built.
            EXPECT_TRUE(chart) << chart.error().message();
        } else {
            // Must be an ASSERT: reading error() from a successful result would be invalid.
            ASSERT_FALSE(chart);
            EXPECT_EQ(chart.error().message(), row.message);
        }
    }
}

TEST(ChartBuilder, DefaultsAndSetters) {
    ChartBuilder builder("name");
    // Empty strings for the data model and the binding leave the defaults checked below in place.
    builder.add_state(atomic(3)).set_initial(StateId{3}).set_datamodel("").set_binding("");
    // The second call replaces the first list instead of adding to it, so only "b" remains.
    builder.with_scripts({"a"}).with_scripts({"b"});
    builder.with_data_values({{"x", Value::number(1)}}, {"x"});
    auto chart = std::move(builder).build();
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->name, "name");
    EXPECT_EQ(chart->datamodel, "kelp-typed");
    EXPECT_EQ(chart->binding, "early");
    EXPECT_EQ(chart->initial, StateId{3});
    EXPECT_EQ(chart->scripts, std::vector<std::string>{"b"});
    EXPECT_EQ(chart->data_values.at("x"), Value::number(1));
    EXPECT_EQ(chart->data_names, std::set<std::string>{"x"});
    // The next id is one past the highest in use, 3 + 1 = 4, though 1 and 2 are free. A chart
    // without states starts at 1, as checked below.
    EXPECT_EQ(chart->next_state_id(), StateId{4});
    ASSERT_NE(chart->state(StateId{3}), nullptr);
    EXPECT_EQ(chart->state(StateId{3})->name, "s3");
    EXPECT_EQ(chart->state(StateId{1}), nullptr);

    EXPECT_EQ(Chart{}.next_state_id(), StateId{1});
    EXPECT_EQ(StateId{3}.debug_text(), "StateId(3)");
}

// The nested chart sits behind a Box inside an invoke, where a shallow copy would share it.
// Changing it through the copy must leave the source as it was.
TEST(Chart, CopiesAreDeep) {
    Chart child;
    child.name = "child";
    child.states[StateId{1}] = atomic(1);
    State parent = atomic(1);
    Invoke invoke;
    invoke.chart = Box<Chart>(child);
    parent.invokes.push_back(invoke);

    Chart chart;
    chart.states[StateId{1}] = parent;
    Chart copy = chart;
    EXPECT_EQ(copy, chart);
    (*copy.states[StateId{1}].invokes[0].chart)->name = "changed";
    EXPECT_EQ((*chart.states[StateId{1}].invokes[0].chart)->name, "child");
    // Only the boxed chart's name differs now, so this also shows that comparison looks at the
    // boxed content.
    EXPECT_NE(copy, chart);
}

}  // namespace
}  // namespace statecharts
