/*
 * Small charts are parsed and linted, and the resulting diagnostics are compared whole: message,
 * state, severity and rule. The lint helper parses a document and applies one shared set of
 * limits, while error builds the diagnostic a row expects. The first test takes the rules one at a
 * time, on both sides of their limits where they have one; the second checks the order of findings
 * when several rules apply to one chart.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixtures/payment_release.hpp"
#include "statecharts/lint.hpp"
#include "statecharts/scxml.hpp"
#include "test_support.hpp"

namespace statecharts {
namespace {

using testing::in_onentry;
using testing::in_state;
using testing::nested_invokes;

// The highest send delay in milliseconds, which is 24 hours, and the deepest allowed nesting of
// invokes.
const LintLimits k_limits{86'400'000, 4};

LintReport lint(std::string_view document) {
    auto chart = parse_scxml(document);
    if (!chart) {
        // gtest's ASSERT macros cannot be used in a function that returns a value, so a parse
        // error is recorded and an empty report returned.
        ADD_FAILURE() << chart.error().debug_text();
        return {};
    }
    return lint_chart(*chart, k_limits);
}

// The default id 1 is the first state of a parsed chart. Severity is fixed to error, so a row
// expecting a warning spells out its Diagnostic in full.
Diagnostic error(LintRule rule, std::string message, std::uint32_t state = 1) {
    return Diagnostic{std::move(message), StateId{state}, k_lint_error, static_cast<std::uint8_t>(rule)};
}

TEST(LintChart, FindsEachRuleAtAndPastItsLimit) {
    struct Row {
        std::string name;
        std::string document;
        std::vector<Diagnostic> expected;
    };
    // A delay of 90000s is compared and reported as 90000000ms. A raise under an if counts for the
    // entry rule but not for the foreach rule, which looks at direct children of the loop body.
    // The descriptor "go done" would match the event go when the chart runs, yet the lint compares
    // whole texts and reports nothing.
    const Row rows[] = {
        {"clean chart", std::string(fixtures::k_payment_release_scxml), {}},
        {"send delay at the limit", in_onentry(R"(<send event="tick" delay="86400000ms"/>)"), {}},
        {"send delay past the limit", in_onentry(R"(<send event="tick" delay="86400001ms"/>)"),
         {error(LintRule::SendDelay, "Send tick delay 86400001ms exceeds max 86400000ms")}},
        {"send delay deep in a transition",
         in_state(R"(<transition event="e"><if cond="x"><foreach array="a" item="i"><send event="late" delay="90000s"/></foreach></if></transition>)"),
         {error(LintRule::SendDelay, "Send late delay 90000000ms exceeds max 86400000ms")}},
        {"only delay_ms is looked at", in_onentry(R"(<send event="tick" delayexpr="99999999999"/>)"), {}},
        {"parallel without regions", R"(<scxml initial="p"><parallel id="p"/></scxml>)",
         {error(LintRule::EmptyComposite, "compound/parallel state has no children")}},
        {"entry raises the self-transition's event",
         in_state(R"(<onentry><if cond="x"><raise event="go"/></if></onentry><transition event="go" target="s"/>)"),
         {error(LintRule::EntryRetriggers, "on_entry raises go which the state's self-transition listens for")}},
        {"whole event text must match",
         in_state(R"(<onentry><raise event="go"/></onentry><transition event="go done" target="s"/><transition target="s"/>)"),
         {}},
        {"transition to another state", R"(<scxml initial="s"><state id="s"><onentry><raise event="go"/></onentry><transition event="go" target="t"/></state><state id="t"/></scxml>)",
         {}},
        {"raise directly in a foreach body warns", in_onentry(R"(<foreach array="a" item="i"><raise event="ping"/></foreach>)"),
         {Diagnostic{"Foreach body raises ping \u2014 N-fold amplification per iteration", StateId{1}, k_lint_warning,
                     static_cast<std::uint8_t>(LintRule::ForeachRaise)}}},
        {"raise under an if in a foreach body",
         in_onentry(R"(<foreach array="a" item="i"><if cond="x"><raise event="ping"/></if></foreach>)"), {}},
        {"four invoke levels", nested_invokes(4), {}},
        {"five invoke levels", nested_invokes(5), {error(LintRule::InvokeDepth, "invoke i0 reaches depth 5 > max 4")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto report = lint(row.document);
        EXPECT_EQ(report.diagnostics, row.expected);
        bool blocked = false;
        // Only errors make a report fail; the foreach warning leaves ok true.
        for (const auto& d : row.expected) blocked |= d.severity == k_lint_error;
        EXPECT_EQ(report.ok, !blocked);
    }
}

TEST(LintChart, FindingsFollowStateOrderThenInvokes) {
    auto report = lint(R"(<scxml initial="a">
        <state id="a">
          <onentry><raise event="x"/><foreach array="l" item="i"><raise event="y"/></foreach><send event="s" delay="90000s"/></onentry>
          <transition event="x" target="a"/>
          <invoke id="deep"><content><scxml initial="c"><state id="c">
            <invoke><content><scxml initial="d"><state id="d"/></scxml></content></invoke>
          </state></scxml></content></invoke>
        </state>
        <parallel id="b"/>
      </scxml>)");
    // Only the chart's own states are linted, and a depth of 2 is within
    // limits; lower the limit to see the invoke rule come last.
    ASSERT_EQ(report.diagnostics.size(), 4u);
    EXPECT_EQ(report.diagnostics[0].rule, static_cast<std::uint8_t>(LintRule::EntryRetriggers));
    EXPECT_EQ(report.diagnostics[1].rule, static_cast<std::uint8_t>(LintRule::ForeachRaise));
    EXPECT_EQ(report.diagnostics[2].rule, static_cast<std::uint8_t>(LintRule::SendDelay));
    // b has id 2 although the invoked charts stand before it in the text: their states do not use
    // up ids of the outer chart.
    EXPECT_EQ(report.diagnostics[3], error(LintRule::EmptyComposite, "compound/parallel state has no children", 2));

    auto chart = parse_scxml(R"(<scxml initial="a"><parallel id="a"/><state id="b"><invoke id="i"><content><scxml><state/></scxml></content></invoke></state></scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    // With a limit of 0 a single invoke is already too deep. It sits in state 2 and is reported
    // after the empty parallel state.
    auto strict = lint_chart(*chart, LintLimits{86'400'000, 0});
    ASSERT_EQ(strict.diagnostics.size(), 2u);
    EXPECT_EQ(strict.diagnostics[0].rule, static_cast<std::uint8_t>(LintRule::EmptyComposite));
    EXPECT_EQ(strict.diagnostics[1], error(LintRule::InvokeDepth, "invoke i reaches depth 1 > max 0", 2));
    EXPECT_FALSE(strict.ok);
}

}  // namespace
}  // namespace statecharts
