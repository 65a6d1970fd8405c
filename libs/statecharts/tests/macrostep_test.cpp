/*
 * Charts are stepped to check how transitions are selected, in which order states are exited and
 * entered, what history restores and when a run is stopped as a runaway. Most tests start a
 * session, fire named events and compare the log and the active states; a few call microstep
 * directly, so that events raised by one step stay in the internal queue for inspection. Event
 * descriptor matching and the state tree queries are tested on their own, and one chart is built
 * by hand instead of parsed.
 */
#include <gtest/gtest.h>

#include <string>

#include "session_support.hpp"
#include "statecharts/interpreter.hpp"

namespace statecharts {
namespace {

using testing::active;
using testing::chart_of;
using testing::fire;
using testing::id_of;
using testing::started;

TEST(Runaway, EventlessLoopStopsAfterTheStepLimit) {
    // Each eventless step re-enters the state, whose entry logs once.
    ChartInterpreter at_start(chart_of(R"(<scxml initial="spin" datamodel="null">
      <state id="spin"><onentry><log label="in"/></onentry><transition target="spin"/></state>
    </scxml>)"));
    auto result = at_start.start();
    ASSERT_FALSE(result);
    // The number counts external events handled so far, none during start; it is not the number of
    // steps.
    EXPECT_EQ(result.error(), (ExecError{ExecError::RunawayLoop{0}}));
    // One line comes from the initial entry, then 10001 steps re-enter the state before the run is
    // stopped.
    EXPECT_EQ(at_start.log_lines().size(), 1u + 10001u);

    // The transition of spin has neither event nor target, so it is enabled in each step and goes
    // nowhere, yet the limit still counts it. The error then carries 1, for the go event.
    auto later = started(R"(<scxml initial="idle" datamodel="null">
      <state id="idle"><transition event="go" target="spin"/></state>
      <state id="spin"><transition/></state>
    </scxml>)");
    auto fired = fire(*later, "go");
    ASSERT_FALSE(fired);
    EXPECT_EQ(fired.error(), (ExecError{ExecError::RunawayLoop{1}}));
    EXPECT_EQ(active(*later), std::vector<std::string>{"spin"});
}

TEST(Runaway, InternalEventsCountTowardsTheStepLimit) {
    // Entering s raises the very event that re-enters it, so the internal queue does not run dry.
    ChartInterpreter session(chart_of(R"(<scxml initial="s" datamodel="null">
      <state id="s"><onentry><log label="in"/><raise event="again"/></onentry>
        <transition event="again" target="s"/></state>
    </scxml>)"));
    auto result = session.start();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (ExecError{ExecError::RunawayLoop{0}}));
    EXPECT_EQ(session.log_lines().size(), 1u + 10001u);
    // The event raised by the last step stays queued.
    EXPECT_EQ(session.internal_queue().size(), 1u);
}

TEST(Runaway, ExternalEventLimit) {
    struct Row {
        std::size_t events;
        bool runaway;
    };
    for (const Row row : {Row{10000, false}, Row{10001, true}}) {
        SCOPED_TRACE(row.events);
        auto session = started(R"(<scxml initial="s" datamodel="null"><state id="s"/></scxml>)");
        for (std::size_t i = 0; i < row.events; ++i) session->enqueue_external(Event::named("tick", EventType::External));
        auto result = session->run_macrosteps();
        if (row.runaway) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), (ExecError{ExecError::RunawayLoop{10001}}));
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, 10000u);
        }
        // The event that crosses the limit has already left the queue, so the queue ends empty in
        // both rows.
        EXPECT_TRUE(session->external_queue().empty());
    }
}

TEST(Descriptors, MatchEventNames) {
    struct Row {
        std::optional<std::string> descriptor;
        std::optional<std::string_view> event;
        bool matches;
    };
    // A descriptor matches whole dot-separated tokens from the start: a.b takes a.b.c but not
    // a.bc. A trailing dot or .* changes nothing, and standing alone it matches like *. White
    // space separates alternatives, of which one is enough. An absent descriptor marks an
    // eventless transition, which matches when there is no event.
    const Row rows[] = {
        {"*", "anything", true},
        {".", "anything", true},
        {".*", "anything", true},
        {"a.*", "a", true},
        {"a.*", "a.b", true},
        {"a.*", "ab", false},
        {"a.", "a.b", true},
        {"a.b", "a.b", true},
        {"a.b", "a.b.c", true},
        {"a.b", "a.bc", false},
        {"a.b", "a", false},
        {"x  y", "y", true},
        {"x\u2003y", "y", true},  // any Unicode white space separates
        {"x", std::nullopt, false},
        {std::nullopt, "x", false},
        {std::nullopt, std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.descriptor.value_or("<eventless>") + " / " + std::string(row.event.value_or("<none>")));
        Transition transition;
        transition.event = row.descriptor;
        EXPECT_EQ(transition.matches_event(row.event), row.matches);
    }
}

TEST(Selection, AncestorTargetlessTransitionRunsBesideDescendantOne) {
    auto session = started(R"(<scxml initial="C" datamodel="null">
      <state id="C">
        <transition event="e"><log label="C"/></transition>
        <state id="A"><transition event="e" target="B"><log label="A"/></transition></state>
        <state id="B"/>
      </state>
    </scxml>)");
    // C's transition has no target and so exits nothing; it does not conflict with the one in A,
    // and both run, C first in document order.
    ASSERT_TRUE(fire(*session, "e"));
    EXPECT_EQ(session->log_lines(), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(active(*session), (std::vector<std::string>{"C", "B"}));
}

TEST(Selection, DescendantPreemptsAncestorWhenExitSetsOverlap) {
    auto session = started(R"(<scxml initial="A" datamodel="null">
      <state id="C">
        <transition event="e" target="D"><log label="C"/></transition>
        <state id="A"><transition event="e" target="B"><log label="A"/></transition></state>
        <state id="B"/>
      </state>
      <state id="D"/>
    </scxml>)");
    ASSERT_TRUE(fire(*session, "e"));
    // Leaving C for D would exit A, which A's own transition exits as well. The two cannot both
    // run, and the deeper source wins.
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"A"});
    EXPECT_EQ(active(*session), (std::vector<std::string>{"C", "B"}));
}

// A plus marks an entry and a minus an exit, so the log gives the order within a step.
constexpr std::string_view k_parallel_chart = R"(<scxml initial="p" datamodel="null">
  <parallel id="p"><onentry><log label="+p"/></onentry><onexit><log label="-p"/></onexit>
    <state id="r1"><onentry><log label="+r1"/></onentry><onexit><log label="-r1"/></onexit>
      <state id="a"><onentry><log label="+a"/></onentry><onexit><log label="-a"/></onexit>
        <transition event="cross" target="d"/>
        <transition event="both" target="a2"/>
      </state>
      <state id="a2"/>
    </state>
    <state id="r2"><onentry><log label="+r2"/></onentry><onexit><log label="-r2"/></onexit>
      <state id="c"><onentry><log label="+c"/></onentry><onexit><log label="-c"/></onexit>
        <transition event="both" target="d"/>
      </state>
      <state id="d"><onentry><log label="+d"/></onentry></state>
    </state>
  </parallel>
</scxml>)";

TEST(Selection, CrossRegionTransitionExitsAndReentersTheParallelState) {
    auto session = started(k_parallel_chart);
    ASSERT_TRUE(fire(*session, "cross"));
    // The first five lines come from start: +p, +r1, +a, +r2, +c.
    std::vector<std::string> log(session->log_lines().begin() + 5, session->log_lines().end());
    // States are exited in reverse document order. A parallel state does not serve as the common
    // ancestor, so p itself is left and entered again; r1 then falls back to its default child a,
    // and r2 takes the target d in place of c.
    EXPECT_EQ(log, (std::vector<std::string>{"-c", "-r2", "-a", "-r1", "-p", "+p", "+r1", "+a", "+r2", "+d"}));
    EXPECT_EQ(active(*session), (std::vector<std::string>{"p", "r1", "a", "r2", "d"}));
}

TEST(Selection, TransitionsOfTwoRegionsAreBothTakenInSourceOrder) {
    auto session = started(k_parallel_chart);
    ASSERT_TRUE(fire(*session, "both"));
    // One transition exits a, the other c; the sets do not overlap, so both are taken in one step.
    EXPECT_EQ(active(*session), (std::vector<std::string>{"p", "r1", "a2", "r2", "d"}));
    const Chart& chart = session->chart();
    EXPECT_EQ(session->taken_sources(), (std::vector<StateId>{id_of(chart, "a"), id_of(chart, "c")}));
    // The second member is the position among the source's transitions, counted from 0: in a,
    // cross is 0 and both is 1.
    EXPECT_EQ(session->taken_transitions()[0], (std::pair<StateId, std::uint64_t>{id_of(chart, "a"), 1}));
}

// S remembers where it was; `back` returns through its history.
std::string history_chart(std::string_view type) {
    // The literal is broken in two to insert the history type. B1 is not B's default child, so
    // returning to B and returning to B1 can be told apart.
    return R"(<scxml initial="A" datamodel="null">
      <state id="S" initial="A">
        <history id="h" type=")" +
           std::string(type) + R"("/>
        <state id="A"><transition event="deeper" target="B1"/></state>
        <state id="B"><state id="B0"/><state id="B1"/></state>
        <transition event="out" target="O"/>
      </state>
      <state id="O"><transition event="back" target="h"/></state>
    </scxml>)";
}

TEST(History, ShallowRestoresTheChildDeepRestoresTheLeaf) {
    struct Row {
        const char* type;
        std::vector<std::string> restored;
    };
    // B and B1 are active when S is left. Shallow history records the child B, whose default B0 is
    // then entered; deep history records the leaf B1.
    const Row rows[] = {
        {"shallow", {"S", "B", "B0"}},
        {"deep", {"S", "B", "B1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        auto session = started(history_chart(row.type));
        for (const char* event : {"deeper", "out"}) ASSERT_TRUE(fire(*session, event));
        EXPECT_EQ(active(*session), std::vector<std::string>{"O"});
        ASSERT_TRUE(fire(*session, "back"));
        EXPECT_EQ(active(*session), row.restored);
    }
}

// Entering S through its deep history restores the leaves inside the
// parallel state without also entering each region's initial state.
TEST(History, DeepHistoryRestoresLeavesInsideParallelRegions) {
    // S starts in its own history. With no record yet, the default transition runs its content and
    // leads to A.
    auto session = started(R"(<scxml initial="S" datamodel="null">
      <state id="S" initial="h">
        <history id="h" type="deep"><transition target="A"><log label="default"/></transition></history>
        <state id="A"><transition event="go" target="x2 y2"/></state>
        <parallel id="P">
          <state id="r1"><state id="x1"/><state id="x2"/></state>
          <state id="r2"><state id="y1"/><state id="y2"/></state>
        </parallel>
        <transition event="out" target="O"/>
      </state>
      <state id="O"><transition event="back" target="S"/></state>
    </scxml>)");
    EXPECT_EQ(active(*session), (std::vector<std::string>{"S", "A"}));
    // go names one target in each region, neither of them the default child. back targets S, not
    // h, and reaches the record because S's initial is h.
    for (const char* event : {"go", "out", "back"}) ASSERT_TRUE(fire(*session, event));
    EXPECT_EQ(active(*session), (std::vector<std::string>{"S", "P", "r1", "x2", "r2", "y2"}));
    // The default content ran only for the entry without a record.
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"default"});
}

TEST(History, WithoutRecordOrDefaultExitsRunsContentThenFails) {
    auto session = started(R"(<scxml initial="O" datamodel="null">
      <state id="S" initial="A"><history id="h"/><state id="A"/></state>
      <state id="O"><transition event="back" target="h"><log label="content"/></transition></state>
    </scxml>)");
    // O is left and the content runs before the missing record causes the error, and nothing is
    // rolled back: the session ends with no active state. The error carries id 0, not the id of h.
    auto result = fire(*session, "back");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (ExecError{ExecError::UnknownState{StateId{0}}}));
    EXPECT_TRUE(session->configuration().empty());
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"content"});
}

TEST(Conditions, DataGuardsAndInChooseTheTransition) {
    // The delimiter xml is needed: the In condition ends in a parenthesis followed by a quote,
    // which would close a plain raw string.
    auto session = started(R"xml(<scxml initial="s" datamodel="null">
      <datamodel><data id="n" expr="5"/></datamodel>
      <parallel id="s">
        <state id="r1">
          <state id="x">
            <transition event="go" cond="n &lt; 3" target="small"/>
            <transition event="go" cond="In('flag')" target="big"/>
          </state>
          <state id="small"/><state id="big"/>
        </state>
        <state id="r2"><state id="flag"/></state>
      </parallel>
    </scxml>)xml");
    // n is 5, so the first guard fails; In holds because flag, the only child of r2, is entered at
    // start. Neither guard needs an engine.
    ASSERT_TRUE(fire(*session, "go"));
    EXPECT_TRUE(session->is_active(id_of(session->chart(), "big")));
}

TEST(Conditions, FailingScriptGuardsRaiseOneErrorPerMicrostep) {
    testing::FakeEngine* engine = nullptr;
    auto session = testing::with_fake(R"(<scxml initial="p" datamodel="ecmascript">
      <parallel id="p">
        <state id="r1"><state id="a"><transition event="e" cond="bad1" target="a2"/></state><state id="a2"/></state>
        <state id="r2"><state id="b"><transition event="e" cond="bad2" target="b2"/>
          <transition event="e" cond="good" target="b3"/></state><state id="b2"/><state id="b3"/></state>
      </parallel>
    </scxml>)",
                                      engine);
    // bad1 and bad2 have no entry, so evaluating them fails. A failing guard counts as false,
    // which lets b go on to its next transition.
    engine->bools = {{"good", true}};
    ASSERT_TRUE(session.start());
    // One microstep, not a full run, so the queued error event is still there to be inspected.
    auto taken = session.microstep(Event::named("e", EventType::External));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(*taken);
    EXPECT_EQ(testing::queue_names(session.internal_queue()), std::vector<std::string>{"error.execution"});
    EXPECT_EQ(active(session), (std::vector<std::string>{"p", "r1", "a", "r2", "b3"}));
    EXPECT_EQ(engine->last_event,
              R"({"name":"e","origintype":"http://www.w3.org/TR/scxml/#SCXMLEventProcessor","type":"external"})");
}

// A hand-built chart may number its states far apart; it steps the same.
TEST(StateTree, ScatteredStateIdsStepLikeDenseOnes) {
    // The ids leave wide gaps, and the last exceeds the signed 32-bit range; storage indexed
    // directly by id would need billions of slots.
    State parent{.kind = StateKind::Compound, .id = StateId{7}, .name = "parent"};
    parent.children = {StateId{900000}, StateId{3000000000u}};
    parent.initial = StateId{900000};
    State from{.kind = StateKind::Atomic, .id = StateId{900000}, .name = "from"};
    Transition go;
    go.event = "go";
    go.targets = {StateId{3000000000u}};
    from.transitions.push_back(go);
    State to{.kind = StateKind::Final, .id = StateId{3000000000u}, .name = "to"};
    ChartBuilder builder("scattered");
    builder.add_state(parent).add_state(from).add_state(to).set_initial(StateId{7});
    auto chart = std::move(builder).build();
    ASSERT_TRUE(chart) << chart.error().message();

    ChartInterpreter session(std::move(*chart));
    ASSERT_TRUE(session.start());
    EXPECT_EQ(active(session), (std::vector<std::string>{"parent", "from"}));
    // Stepping once leaves the completion event in the queue. Entering the final child raises
    // done.state followed by the parent's name, not its id 7.
    ASSERT_TRUE(session.microstep(Event::named("go", EventType::External)));
    EXPECT_EQ(active(session), (std::vector<std::string>{"parent", "to"}));
    EXPECT_EQ(testing::queue_names(session.internal_queue()), std::vector<std::string>{"done.state.parent"});
}

TEST(StateTree, QueriesOverNestedStates) {
    ChartInterpreter session(chart_of(R"(<scxml initial="a" datamodel="null">
      <state id="top"><parallel id="p"><state id="r1"><state id="a"/></state><state id="r2"/></parallel></state>
    </scxml>)"));
    const Chart& chart = session.chart();
    StateId top = id_of(chart, "top"), p = id_of(chart, "p"), r1 = id_of(chart, "r1"), a = id_of(chart, "a"),
            r2 = id_of(chart, "r2");
    // Ancestors come nearest first, up to the top-level state.
    EXPECT_EQ(session.ancestors_of(a), (std::vector<StateId>{r1, p, top}));
    EXPECT_TRUE(session.is_proper_ancestor(p, a));
    EXPECT_FALSE(session.is_proper_ancestor(a, a));
    // The parallel state is never the common ancestor.
    EXPECT_EQ(session.common_ancestor(std::vector<StateId>{a, r2}), top);
    // A common ancestor must lie strictly above each of the given states, and nothing lies above
    // top.
    EXPECT_EQ(session.common_ancestor(std::vector<StateId>{top, a}), std::nullopt);
    std::vector<StateId> below;
    session.collect_descendants(top, below);
    // Descendants come in document order, parent before child, without top itself.
    EXPECT_EQ(below, (std::vector<StateId>{p, r1, a, r2}));
}

}  // namespace
}  // namespace statecharts
