/*
 * Gives whole documents to parse_scxml and checks either the chart that comes back or the exact
 * text of the refusal. Refusals go through parse_outcome, which gives "ok" for a document that
 * reads and the error's debug text otherwise. The remaining tests look at the chart itself: state
 * numbering, defaults, the state tree, data in both kinds of data model, and nested documents. The
 * last group pushes against the limits on depth, element count and entity declarations. Many
 * expected values are StateId numbers, which follow document order from 1, so adding a state to a
 * test document shifts the ids after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixtures/payment_release.hpp"
#include "statecharts/scxml.hpp"
#include "test_support.hpp"

namespace statecharts {
namespace {

using testing::in_onentry;
using testing::in_state;
using testing::nested_invokes;
using testing::parse_outcome;
using testing::state_named;

// The name labels the row in a failure trace, and expected is the complete text parse_outcome must
// return, so rewording an error message breaks its row.
struct ErrorRow {
    std::string name;
    std::string document;
    std::string expected;
};

// The same tag can be known in one form and unknown in the other. An empty-element scxml, if,
// onentry or onexit is an unknown element, though the start-tag form is read; raise and log are
// the reverse and are refused with an end tag. The column in the undefined-entity row counts into
// the text that in_onentry builds, so changing that wrapper moves it.
TEST(ParseScxml, RefusesWithExactErrorTexts) {
    // Some rows pin the order of checks. An elseif outside an if with the condition "a b" reports
    // the expression, so the condition is read before the placement is checked. A blank root
    // initial is refused even though a state exists, while leaving the attribute out falls back to
    // the first top-level state. In the sibling row p is 1, a is 2 and q is 3, which is why the
    // text names StateId(3) as no child of StateId(1).
    const ErrorRow rows[] = {
        // Roots and initial states.
        {"root is not scxml", R"(<state id="a"/>)", "MissingScxmlRoot"},
        {"empty input", "", "MissingScxmlRoot"},
        {"only a comment", "<!-- nothing -->", "MissingScxmlRoot"},
        {"empty-element root", R"(<scxml/>)", R"(UnknownElement { name: "scxml" })"},
        {"no states, no initial", R"(<scxml></scxml>)", "MissingScxmlRoot"},
        {"blank initial", R"(<scxml initial="  "><state id="a"/></scxml>)", "MissingScxmlRoot"},
        {"initial names no state", R"(<scxml initial="b"><state id="a"/></scxml>)",
         R"(UnknownTransitionTarget { target: "b" })"},
        {"second initial names no state", R"(<scxml initial="a zz"><state id="a"/></scxml>)",
         R"(UnknownTransitionTarget { target: "zz" })"},
        {"transition target", in_state(R"(<transition event="e" target="nowhere"/>)"),
         R"(UnknownTransitionTarget { target: "nowhere" })"},
        {"history default target", in_state(R"(<state id="c"/><history id="h"><transition target="gone"/></history>)"),
         R"(UnknownTransitionTarget { target: "gone" })"},
        {"compound initial names no state", R"(<scxml><state id="p" initial="zz"><state id="a"/></state></scxml>)",
         R"(UnknownInitial { compound: "p", initial: "zz" })"},
        {"compound initial is blank", R"(<scxml><state id="p" initial=" "><state id="a"/></state></scxml>)",
         R"(UnknownInitial { compound: "p", initial: " " })"},
        // Data models.
        {"data model in capitals", R"(<scxml datamodel="NULL" initial="a"><state id="a"/></scxml>)",
         R"(UnsupportedDataModel { name: "NULL" })"},
        {"empty data model", R"(<scxml datamodel="" initial="a"><state id="a"/></scxml>)",
         R"(UnsupportedDataModel { name: "" })"},
        {"script without ecmascript", in_onentry("<script>x = 1</script>"), R"(UnknownElement { name: "script" })"},
        {"empty script without ecmascript", in_onentry("<script/>"), R"(UnknownElement { name: "script" })"},
        // Vocabulary and forms.
        {"unknown element", in_state("<foo/>"), R"(UnknownElement { name: "foo" })"},
        {"raise with end tag", in_onentry(R"(<raise event="e"></raise>)"), R"(UnknownElement { name: "raise" })"},
        {"log with end tag", in_onentry(R"(<log expr="1"></log>)"), R"(UnknownElement { name: "log" })"},
        {"empty if", in_onentry(R"(<if cond="x"/>)"), R"(UnknownElement { name: "if" })"},
        {"empty onentry", in_state("<onentry/>"), R"(UnknownElement { name: "onentry" })"},
        {"empty onexit", in_state("<onexit/>"), R"(UnknownElement { name: "onexit" })"},
        {"transition type capitalised", in_state(R"(<transition type="Internal" target="s"/>)"),
         R"(UnsupportedTransitionType { value: "Internal" })"},
        {"transition type empty", in_state(R"(<transition type="" target="s"/>)"),
         R"(UnsupportedTransitionType { value: "" })"},
        {"history type capitalised", in_state(R"(<state id="c"/><history id="h" type="Deep"/>)"),
         R"(UnsupportedHistoryType { value: "Deep" })"},
        // Misplaced elements.
        {"data outside datamodel", in_state(R"(<data id="x" expr="1"/>)"),
         R"(MisplacedElement { element: "data", parent: "scxml" })"},
        {"data start tag outside datamodel", in_state(R"(<data id="x">1</data>)"),
         R"(MisplacedElement { element: "data", parent: "scxml" })"},
        {"transition outside states", R"(<scxml initial="s"><transition target="s"/><state id="s"/></scxml>)",
         R"(MisplacedElement { element: "transition", parent: "scxml" })"},
        {"raise directly in a state", in_state(R"(<raise event="e"/>)"),
         R"(MisplacedElement { element: "executable", parent: "non-action-context" })"},
        {"onentry outside states", R"(<scxml initial="s"><onentry><raise event="e"/></onentry><state id="s"/></scxml>)",
         R"(MisplacedElement { element: "executable", parent: "non-state-context" })"},
        {"finalize without invoke", in_state(R"(<finalize><raise event="e"/></finalize>)"),
         R"(MisplacedElement { element: "executable", parent: "finalize-context-without-invoke" })"},
        {"if directly in a state", in_state(R"(<if cond="x"><raise event="e"/></if>)"),
         R"(MisplacedElement { element: "executable", parent: "non-action-context" })"},
        {"elseif outside if", in_onentry(R"(<elseif cond="x"/>)"),
         R"(MisplacedElement { element: "elseif", parent: "non-if-context" })"},
        {"else inside foreach", in_onentry(R"(<foreach array="a" item="i"><else/></foreach>)"),
         R"(MisplacedElement { element: "else", parent: "non-if-context" })"},
        {"elseif with bad cond outside if", in_onentry(R"(<elseif cond="a b"/>)"),
         R"(UnsupportedExpression { context: "cond", expr: "a b" })"},
        {"content outside send, donedata and invoke", in_onentry("<content>x</content>"),
         R"(MisplacedElement { element: "content", parent: "non-invoke" })"},
        // Expressions.
        {"cond that is no test", in_state(R"(<transition cond="ready now" target="s"/>)"),
         R"(UnsupportedExpression { context: "cond", expr: "ready now" })"},
        {"if cond", in_onentry(R"(<if cond="a &lt;= 1"></if>)"),
         R"(UnsupportedExpression { context: "cond", expr: "a <= 1" })"},
        {"data expr", R"(<scxml initial="s"><datamodel><data id="d" expr="hello"/></datamodel><state id="s"/></scxml>)",
         R"(UnsupportedExpression { context: "data", expr: "hello" })"},
        {"data body", R"(<scxml initial="s"><datamodel><data id="d">hello</data></datamodel><state id="s"/></scxml>)",
         R"(UnsupportedExpression { context: "data", expr: "hello" })"},
        {"assign expr", in_onentry(R"(<assign location="x" expr="hello"/>)"),
         R"(UnsupportedExpression { context: "assign", expr: "hello" })"},
        {"send delay", in_onentry(R"(<send event="e" delay="soon"/>)"),
         R"(UnsupportedExpression { context: "send.delay", expr: "soon" })"},
        // Validation by the chart builder.
        {"duplicate ids", R"(<scxml initial="a"><state id="a"/><state id="a"/></scxml>)",
         R"(Xml { reason: "state id StateId(2) declared more than once" })"},
        {"compound initial names a sibling",
         R"(<scxml initial="p"><state id="p" initial="q"><state id="a"/></state><state id="q"/></scxml>)",
         R"(Xml { reason: "compound StateId(1) initial StateId(3) is not one of its children" })"},
        // Cut-off bodies.
        {"input ends inside inline data",
         R"(<scxml initial="s"><datamodel><data id="d"><item><deeper>)", R"(Xml { reason: "unexpected EOF inside inline <data> XML" })"},
        {"input ends inside nested scxml",
         R"(<scxml initial="s"><state id="s"><invoke><content><scxml initial="c"><state id="c">)",
         R"(Xml { reason: "unexpected EOF inside inline <scxml> child" })"},
        // Entities.
        {"undefined entity", in_onentry(R"(<log expr="&nope;"/>)"),
         R"(Xml { reason: "undefined entity at line 1 column 44" })"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse_outcome(row.document), row.expected) << row.document;
    }
}

TEST(ParseScxml, MalformedXmlIsRefusedWithThePosition) {
    // Lines and columns count from 1. In the first row the 14 characters of the state tag and the
    // "</" after it put the mismatched name at column 17. The second document is 34 characters
    // long, so its missing end is reported at column 35. The third points at the first character
    // of the second root, and the fourth at the repeated attribute's name.
    const std::pair<std::string, std::string> rows[] = {
        {"<scxml initial=\"s\">\n<state id=\"s\"></scxml>", "Xml { reason: \"mismatched tag at line 2 column 17\" }"},
        {"<scxml initial=\"s\"><state id=\"s\"/>", "Xml { reason: \"no element found at line 1 column 35\" }"},
        {"<scxml initial=\"s\"><state id=\"s\"/></scxml><scxml/>",
         "Xml { reason: \"junk after document element at line 1 column 43\" }"},
        {"<scxml a=\"1\" a=\"2\"/>", "Xml { reason: \"duplicate attribute at line 1 column 14\" }"},
    };
    for (const auto& [document, expected] : rows) {
        SCOPED_TRACE(document);
        EXPECT_EQ(parse_outcome(document), expected);
    }
}

TEST(ParseScxml, ReadsThePaymentReleaseChart) {
    auto chart = parse_scxml(fixtures::k_payment_release_scxml);
    ASSERT_TRUE(chart) << chart.error().debug_text();
    EXPECT_EQ(chart->name, "payment_release");
    EXPECT_EQ(chart->datamodel, "null");
    EXPECT_EQ(chart->binding, "early");
    EXPECT_EQ(chart->initial, StateId{1});
    // Six states take ids 1 to 6, so 7 is the next free one.
    EXPECT_EQ(chart->next_state_id(), StateId{7});

    struct Row {
        std::string name;
        StateKind kind;
        std::vector<std::pair<std::string, std::string>> transitions;  // event -> target name
    };
    const Row rows[] = {
        {"draft", StateKind::Atomic, {{"validate", "validated"}}},
        {"validated", StateKind::Atomic, {{"submit", "awaiting_approval"}}},
        {"awaiting_approval", StateKind::Atomic, {{"approve", "approved"}, {"reject", "rejected"}}},
        {"approved", StateKind::Atomic, {{"release", "released"}}},
        {"released", StateKind::Final, {}},
        {"rejected", StateKind::Final, {}},
    };
    // The rows must stay in document order, because the id counts up with them and each lookup
    // relies on it.
    std::uint32_t id = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const State* state = chart->state(StateId{id++});
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->name, row.name);
        EXPECT_EQ(state->kind, row.kind);
        // This must stop the test on a mismatch, since the loop below indexes both lists with the
        // same i. The size check on targets guards targets[0] in the same way.
        ASSERT_EQ(state->transitions.size(), row.transitions.size());
        for (std::size_t i = 0; i < row.transitions.size(); ++i) {
            const auto& transition = state->transitions[i];
            EXPECT_EQ(transition.event, row.transitions[i].first);
            EXPECT_EQ(transition.cond, Condition{Condition::True{}});
            ASSERT_EQ(transition.targets.size(), 1u);
            EXPECT_EQ(chart->state(transition.targets[0])->name, row.transitions[i].second);
        }
    }
    // Lookups outside the used range give null, both one past the last id and at 0, which lies
    // below the first id.
    EXPECT_EQ(chart->state(StateId{7}), nullptr);
    EXPECT_EQ(chart->state(StateId{0}), nullptr);
}

TEST(ParseScxml, RootDefaultsAndAttributes) {
    // With no attributes at all the chart still gets a name, a data model, a binding and an
    // initial state.
    auto plain = parse_scxml(R"(<scxml><state id="only"/></scxml>)");
    ASSERT_TRUE(plain) << plain.error().debug_text();
    EXPECT_EQ(plain->name, "scxml");
    EXPECT_EQ(plain->datamodel, "kelp-typed");
    EXPECT_EQ(plain->binding, "early");
    EXPECT_EQ(plain->initial, StateId{1});

    // Each supported name must come back unchanged. Matching is exact, as the refusal table shows
    // with "NULL" in capitals.
    for (std::string model : {"null", "kelp-typed", "ecmascript"}) {
        SCOPED_TRACE(model);
        auto chart = parse_scxml("<scxml datamodel=\"" + model + "\" binding=\"late\"><state id=\"a\"/></scxml>");
        ASSERT_TRUE(chart) << chart.error().debug_text();
        EXPECT_EQ(chart->datamodel, model);
        EXPECT_EQ(chart->binding, "late");
    }

    // Several initial states: the first is the chart's, the rest follow.
    auto multi = parse_scxml(R"(<scxml initial="b a"><state id="a"/><state id="b"/></scxml>)");
    ASSERT_TRUE(multi) << multi.error().debug_text();
    // Here a is 1 and b is 2, so "b a" makes 2 the initial state and leaves 1 as a further one:
    // the order of the attribute counts, not that of the document.
    EXPECT_EQ(multi->initial, StateId{2});
    EXPECT_EQ(multi->further_initials, std::vector<StateId>{StateId{1}});

    // The first top-level state, not the first state in the document.
    auto top = parse_scxml(R"(<scxml><state id="p"><state id="c"/></state><state id="q"/></scxml>)");
    ASSERT_TRUE(top);
    // The child c closes before its parent p does, so picking the first state to be completed
    // would give 2 here instead of 1.
    EXPECT_EQ(top->initial, StateId{1});
}

TEST(ParseScxml, NamesAreUsedByTheirLocalPart) {
    // Prefixes are dropped from elements and attributes alike, and the namespace is not compared:
    // a transition from urn:x is read like any other. Even the declaration xmlns:name has the
    // local part "name", and so it sets the chart's name.
    auto chart = parse_scxml(R"(<sc:scxml xmlns:sc="http://www.w3.org/2005/07/scxml" xmlns:name="from-prefix" sc:initial="a">
        <sc:state id="a"><x:transition xmlns:x="urn:x" event="go" target="b"/></sc:state>
        <sc:final sc:id="b"/>
      </sc:scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    EXPECT_EQ(chart->name, "from-prefix");
    const auto& a = state_named(*chart, "a");
    ASSERT_EQ(a.transitions.size(), 1u);
    EXPECT_EQ(a.transitions[0].targets, std::vector<StateId>{StateId{2}});
    EXPECT_EQ(state_named(*chart, "b").kind, StateKind::Final);
}

TEST(ParseScxml, SkipsByteOrderMarkDeclarationsCommentsAndDoctype) {
    // The three leading bytes are the UTF-8 byte order mark. The last hex escape ends at "<"
    // because that is no hex digit; a letter from a to f placed right after it would be taken into
    // the escape.
    std::string document =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE scxml>\n<!-- a chart -->\n"
        "<scxml initial=\"a\"><?tool hint?><state id=\"a\"/></scxml>";
    EXPECT_EQ(parse_outcome(document), "ok");
    // An external subset is never fetched.
    EXPECT_EQ(parse_outcome("<!DOCTYPE scxml SYSTEM \"file:///etc/passwd\"><scxml initial=\"a\"><state id=\"a\"/></scxml>"),
              "ok");
}

TEST(ParseScxml, GeneratesIdsForStatesWithoutOne) {
    // A parent is numbered before its children: the first state is 1, the second 2, and the one
    // nested in it 3.
    auto chart = parse_scxml(R"(<scxml><state/><state><state/></state></scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    EXPECT_EQ(chart->state(StateId{1})->name, "__gen_state_1");
    EXPECT_EQ(chart->state(StateId{2})->name, "__gen_state_2");
    EXPECT_EQ(chart->state(StateId{3})->name, "__gen_state_3");

    // The number is the state's own StateId, which counts states with ids.
    auto mixed = parse_scxml(R"(<scxml><state id="a"/><state/></scxml>)");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->state(StateId{2})->name, "__gen_state_2");

    // A generated id that is taken gets "_" appended until it is free.
    auto taken = parse_scxml(R"(<scxml><state id="__gen_state_2"/><state id="__gen_state_2_"/><state/></scxml>)");
    // The unnamed state is the third, so its name is built from 3 and the two ids already in use
    // do not get in its way.
    ASSERT_TRUE(taken) << taken.error().debug_text();
    EXPECT_EQ(taken->state(StateId{3})->name, "__gen_state_3");
    auto collides = parse_scxml(R"(<scxml><state id="__gen_state_2"/><state/></scxml>)");
    ASSERT_TRUE(collides) << collides.error().debug_text();
    // Now the unnamed state is the second, its first choice is in use, and a single "_" is enough
    // to free it.
    EXPECT_EQ(collides->state(StateId{2})->name, "__gen_state_2_");

    // An explicit id repeating a generated one is a duplicate.
    EXPECT_EQ(parse_outcome(R"(<scxml><state/><state id="__gen_state_1"/></scxml>)"),
              R"(Xml { reason: "state id StateId(2) declared more than once" })");
}

TEST(ParseScxml, BuildsTheStateTree) {
    // Numbering runs parent first: p 1, a 2, a1 3, a2 4, b 5, b1 6, b2 7, h 8, f 9, q 10. The ids
    // checked below follow from this. The initial attribute on p names no state and would be
    // refused alone, but the initial element overrides it. On q, which has no children, the
    // attribute is not looked up at all.
    auto chart = parse_scxml(R"(<scxml initial="p">
        <state id="p" initial="replaced-by-the-initial-element">
          <initial><transition target="a b"><raise event="init"/></transition></initial>
          <parallel id="a"><state id="a1"/><state id="a2"/></parallel>
          <state id="b" initial="b2"><state id="b1"/><state id="b2"/><history id="h" type="deep"><transition target="b1"><raise event="back"/></transition></history></state>
          <final id="f"/>
        </state>
        <state id="q" initial="ignored"/>
      </scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    const auto& p = state_named(*chart, "p");
    EXPECT_EQ(p.kind, StateKind::Compound);
    EXPECT_EQ(p.children, (std::vector<StateId>{StateId{2}, StateId{5}, StateId{9}}));
    // A state holds a single initial child, so the first target goes there. The full list and the
    // actions of the initial transition are kept on the chart under p's id, 1.
    EXPECT_EQ(p.initial, StateId{2});
    EXPECT_EQ(chart->initial_sets.at(StateId{1}), (std::vector<StateId>{StateId{2}, StateId{5}}));
    EXPECT_EQ(chart->initial_actions.at(StateId{1}), ActionList{testing::raise("init")});

    const auto& a = state_named(*chart, "a");
    EXPECT_EQ(a.kind, StateKind::Parallel);
    EXPECT_EQ(a.children, (std::vector<StateId>{StateId{3}, StateId{4}}));

    const auto& b = state_named(*chart, "b");
    EXPECT_EQ(b.kind, StateKind::Compound);
    EXPECT_EQ(b.initial, StateId{7});

    const auto& h = state_named(*chart, "h");
    EXPECT_EQ(h.kind, StateKind::History);
    EXPECT_TRUE(h.deep);
    EXPECT_EQ(h.default_target, StateId{6});
    EXPECT_EQ(h.default_actions, ActionList{testing::raise("back")});
    // A history's transition is not stored as an ordinary one; its target and actions move into
    // the default fields.
    EXPECT_TRUE(h.transitions.empty());

    EXPECT_EQ(state_named(*chart, "f").kind, StateKind::Final);
    EXPECT_EQ(state_named(*chart, "q").kind, StateKind::Atomic);

    auto shallow = parse_scxml(in_state(R"(<state id="c"/><history id="h"/>)"));
    ASSERT_TRUE(shallow);
    EXPECT_FALSE(state_named(*shallow, "h").deep);
    // StateId 0 stands for no default target, which works because real ids begin at 1.
    EXPECT_EQ(state_named(*shallow, "h").default_target, StateId{0});
}

TEST(ParseScxml, GroupsSeveralEntryElementsIntoBlocks) {
    auto one = parse_scxml(in_state(R"(<onentry><raise event="a"/><raise event="b"/></onentry>)"));
    ASSERT_TRUE(one);
    // A single entry element puts its actions straight into the list, with no block around them.
    EXPECT_EQ(state_named(*one, "s").onentry, (ActionList{testing::raise("a"), testing::raise("b")}));

    // With more than one element, each becomes a block of its own in document order. The empty one
    // in the middle keeps its place as an empty block.
    auto two = parse_scxml(in_state(R"(<onexit><raise event="a"/></onexit><onexit></onexit><onexit><raise event="b"/><raise event="c"/></onexit>)"));
    ASSERT_TRUE(two) << two.error().debug_text();
    EXPECT_EQ(state_named(*two, "s").onexit,
              (ActionList{Action{Action::Block{{testing::raise("a")}}}, Action{Action::Block{}},
                          Action{Action::Block{{testing::raise("b"), testing::raise("c")}}}}));
}

TEST(ParseScxml, TransitionsAndInvokesOutsideStatesAreDropped) {
    // The form of the tag matters: a transition with an end tag under the root is dropped, while
    // the empty-element form is refused as misplaced in the error table. The invoke here is
    // dropped in its empty-element form.
    auto chart = parse_scxml(R"(<scxml initial="s"><transition event="e" target="s"></transition><invoke id="i"/><state id="s"/></scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    EXPECT_TRUE(state_named(*chart, "s").transitions.empty());
    EXPECT_TRUE(state_named(*chart, "s").invokes.empty());
}

TEST(ParseScxml, ScriptsInTheScriptDataModel) {
    const std::string root = R"(datamodel="ecmascript")";
    auto top = parse_scxml(R"(<scxml datamodel="ecmascript" initial="s"><script>var x = 1;</script><state id="s"/></scxml>)");
    ASSERT_TRUE(top) << top.error().debug_text();
    // A script directly under the root is kept on the chart, apart from the action lists of the
    // states.
    EXPECT_EQ(top->scripts, std::vector<std::string>{"var x = 1;"});

    auto action = parse_scxml(in_onentry("<script>x &lt; 2</script>", root));
    ASSERT_TRUE(action) << action.error().debug_text();
    EXPECT_EQ(state_named(*action, "s").onentry, ActionList{Action{Action::Script{"x < 2"}}});

    // CDATA never reaches a script body.
    auto cdata = parse_scxml(in_onentry("<script><![CDATA[x = 1]]></script>", root));
    ASSERT_TRUE(cdata);
    EXPECT_EQ(state_named(*cdata, "s").onentry, ActionList{Action{Action::Script{""}}});

    EXPECT_EQ(parse_outcome(in_state("<script>x</script>", root)),
              R"(MisplacedElement { element: "executable", parent: "non-action-context" })");
    // An empty script is accepted in this model, whereas the others refuse it as an unknown
    // element.
    EXPECT_EQ(parse_outcome(in_onentry("<script/>", root)), "ok");

    // Conditions stay script text, exactly as written.
    auto cond = parse_scxml(in_state(R"(<transition cond=" x &gt; 1 " target="s"/><transition cond="  " target="s"/>)", root));
    ASSERT_TRUE(cond);
    // The spaces around the test are kept once the entity is decoded. A condition of nothing but
    // spaces becomes True instead of blank script text.
    EXPECT_EQ(state_named(*cond, "s").transitions[0].cond, Condition{Condition::Script{" x > 1 "}});
    EXPECT_EQ(state_named(*cond, "s").transitions[1].cond, Condition{Condition::True{}});
}

TEST(ParseScxml, DataDeclarations) {
    auto chart = parse_scxml(R"(<scxml initial="s">
        <datamodel>
          <data id="n" expr="5"/>
          <data id="q" expr="'hello'"/>
          <data id="none"/>
          <data id="started" expr="7"></data>
          <data id="body"> [1, 2] </data>
          <data id="xml"><first a="1">t</first><second/></data>
          <data id="later" expr="1"/>
          <data id="later" expr="2"/>
        </datamodel>
        <state id="s"><datamodel><data id="inner" expr="true" src="ignored.json"/></datamodel></state>
      </scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    // Values are settled at parse time. A repeated id keeps the last value, so later is 2. An
    // element body becomes a string holding just its first child. The state's own declaration
    // lands in the same map as the top-level ones, and its src is left out of the result.
    const std::map<std::string, Value> expected = {
        {"n", Value::number(5)},
        {"q", Value::string("hello")},
        {"none", Value::null()},
        {"started", Value::null()},  // the start-tag form takes its value from the body only
        {"body", Value::array({Value::number(1), Value::number(2)})},
        {"xml", Value::string(R"(<first a="1">t</first>)")},
        {"later", Value::number(2)},
        {"inner", Value::boolean(true)},
    };
    EXPECT_EQ(chart->data_values, expected);
    // In this model the map above holds everything, and the two lists of unevaluated items stay
    // empty. The ecmascript model does the opposite.
    EXPECT_TRUE(chart->data_items.empty());
    EXPECT_TRUE(chart->state_data.empty());
}

TEST(ParseScxml, DataDeclarationsInTheScriptDataModel) {
    auto chart = parse_scxml(R"(<scxml datamodel="ecmascript" initial="s">
        <datamodel>
          <data id="a" expr="1 + 1"/>
          <data id="b" src="b.json"/>
          <data id="c">  hello    world </data>
          <data id="d">{"k": 1}</data>
          <data id="e"><node/></data>
        </datamodel>
        <state id="s"><datamodel><data id="inner" expr="2"/></datamodel></state>
      </scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    // The fields are the id, the expression, the src and the XML body, with at most one of the
    // last three set. Plain text has its spaces collapsed and is wrapped in double quotes, so as
    // an expression it gives that text back. A JSON object is already an expression and stays as
    // written.
    const std::vector<DataItem> top = {
        {"a", "1 + 1", std::nullopt, std::nullopt},
        {"b", std::nullopt, "b.json", std::nullopt},
        {"c", "\"hello world\"", std::nullopt, std::nullopt},
        {"d", R"({"k": 1})", std::nullopt, std::nullopt},
        {"e", std::nullopt, std::nullopt, "<node/>"},
    };
    EXPECT_EQ(chart->data_items, top);
    // Data declared inside a state stays with that state, filed under its id, and is not merged
    // into the top-level list.
    EXPECT_EQ(chart->state_data.at(StateId{1}), (std::vector<DataItem>{{"inner", "2", std::nullopt, std::nullopt}}));
    EXPECT_TRUE(chart->data_values.empty());
}

TEST(ParseScxml, NestedDocumentsUpToTheDepthLimit) {
    // 63 nested documents and the outermost one make 64 levels, the most that is accepted; one
    // more invoke is refused below.
    auto chart = parse_scxml(nested_invokes(63));
    ASSERT_TRUE(chart) << chart.error().debug_text();
    int depth = 0;
    // The pointer steps into charts held by the outer chart, so that one must stay alive for the
    // whole walk.
    const Chart* current = &*chart;
    while (true) {
        const State* s = current->state(StateId{1});
        ASSERT_NE(s, nullptr);
        // The innermost document has no invoke, which ends the loop.
        if (s->invokes.empty()) break;
        ASSERT_TRUE(s->invokes[0].chart);
        // The first dereference opens the invoke's chart field and the second follows what it
        // holds to the nested chart itself.
        current = &**s->invokes[0].chart;
        ++depth;
    }
    EXPECT_EQ(depth, 63);

    EXPECT_EQ(parse_outcome(nested_invokes(64)),
              R"(Xml { reason: "inline <scxml> nesting exceeds the 64-level parse-depth limit" })");
}

TEST(ParseScxml, NestedDocumentErrorsPassThroughUnchanged) {
    // The error text is the same as for a top-level document and carries no hint of the nesting.
    EXPECT_EQ(parse_outcome(in_state(R"(<invoke><content><scxml initial="x"><state id="c"/></scxml></content></invoke>)")),
              R"(UnknownTransitionTarget { target: "x" })");
    // The nested document has its own id space.
    auto chart = parse_scxml(in_state(R"(<invoke><content><scxml><state id="s"/></scxml></content></invoke>)"));
    ASSERT_TRUE(chart) << chart.error().debug_text();
    const auto& invoke = state_named(*chart, "s").invokes.at(0);
    ASSERT_TRUE(invoke.chart);
    // Both documents have a state called "s" without counting as duplicates, and the nested one
    // starts its numbering at 1 again.
    EXPECT_EQ((*invoke.chart)->state(StateId{1})->name, "s");
}

TEST(ParseScxml, NestedDocumentInsideAssignBecomesItsBody) {
    auto chart = parse_scxml(in_onentry(R"(<assign location="x"><scxml><state id="c"/></scxml></assign>)"));
    ASSERT_TRUE(chart) << chart.error().debug_text();
    // Inside an assign the document is kept as its markup text and not read into a chart. The
    // typed model stores that text as a string value.
    EXPECT_EQ(state_named(*chart, "s").onentry,
              (ActionList{Action{Action::AssignValue{"x", Value::string(R"(<scxml><state id="c"/></scxml>)")}}}));
}

TEST(ParseScxml, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    const std::string limit = R"(Xml { reason: "element nesting exceeds the 256-level depth limit" })";
    // Reserving the full size first avoids repeated regrowth: 100000 copies of the 13-character if
    // tag come to 1.3 million characters.
    auto repeat = [](std::string_view piece, int n) {
        std::string out;
        out.reserve(piece.size() * static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    const int deep = 100000;
    // Three kinds of nesting must hit the same limit: if and foreach among the actions, and state
    // in the state tree.
    EXPECT_EQ(parse_outcome(in_onentry(repeat(R"(<if cond="x">)", deep) + repeat("</if>", deep))), limit);
    EXPECT_EQ(parse_outcome(in_onentry(repeat(R"(<foreach array="a" item="i">)", deep) + repeat("</foreach>", deep))),
              limit);
    EXPECT_EQ(parse_outcome(in_state(repeat("<state>", deep) + repeat("</state>", deep))), limit);

    // A body is text: its depth costs nothing but reading.
    auto body = parse_scxml(R"(<scxml initial="s"><datamodel><data id="d">)" + repeat("<x>", deep) + repeat("</x>", deep) +
                            R"(</data></datamodel><state id="s"/></scxml>)");
    ASSERT_TRUE(body) << body.error().debug_text();
    // Each level adds 3 characters for the start tag and 4 for the end tag, so the stored text has
    // 700000 characters and nothing is cut off.
    EXPECT_EQ(body->data_values.at("d").as_string()->size(), 7u * deep);

    // Just under the limit reads.
    const int fits = static_cast<int>(k_max_element_depth) - 4;  // scxml, state, onentry, and one to spare
    EXPECT_EQ(parse_outcome(in_onentry(repeat(R"(<if cond="x">)", fits) + repeat("</if>", fits))), "ok");
}

TEST(ParseScxml, LargeDocuments) {
    // Ten megabytes of states: refused at the element limit, not read into memory.
    std::string many = "<scxml initial=\"s\"><state id=\"s\"/>";
    while (many.size() < 10 * 1024 * 1024) many += "<state/>";
    many += "</scxml>";
    EXPECT_EQ(parse_outcome(many), R"(Xml { reason: "document exceeds the 100000-element limit" })");

    // Ten megabytes of data read fine.
    std::string text(10 * 1024 * 1024, 'a');
    auto chart = parse_scxml(R"(<scxml initial="s"><datamodel><data id="d">')" + text +
                             R"('</data></datamodel><state id="s"/></scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    // Comparing the full text shows that no part of a very long body is lost, and that the quotes
    // around it are removed.
    EXPECT_EQ(*chart->data_values.at("d").as_string(), text);

    // A long chain of states within the limits.
    std::string chain = R"(<scxml initial="s0">)";
    const int count = 20000;
    // The transitions point forward to states not yet read, so targets can be resolved only after
    // the states are known. The remainder turns the last one, from s19999, back to s0. With one
    // transition per state the document has 40001 elements, well under the limit.
    for (int i = 0; i < count; ++i)
        chain += "<state id=\"s" + std::to_string(i) + "\"><transition event=\"next\" target=\"s" +
                 std::to_string((i + 1) % count) + "\"/></state>";
    chain += "</scxml>";
    auto chained = parse_scxml(chain);
    ASSERT_TRUE(chained) << chained.error().debug_text();
    EXPECT_EQ(chained->states.size(), static_cast<std::size_t>(count));
}

TEST(ParseScxml, EntityDeclarationsAreRefused) {
    // Builds nested entities that multiply by ten at each level: lol9 would expand to 10 to the
    // 9th copies of a 3-letter word, about 3 billion characters. The refusal therefore has to come
    // at a declaration, before a reference is expanded.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE scxml [\n<!ENTITY lol \"lol\">\n";
    std::string previous = "lol";
    for (int i = 1; i <= 9; ++i) {
        std::string name = "lol" + std::to_string(i);
        laughs += "<!ENTITY " + name + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&" + previous + ";";
        laughs += "\">\n";
        previous = name;
    }
    laughs += "]>\n" + in_onentry("<log expr=\"&lol9;\"/>");
    auto outcome = parse_outcome(laughs);
    EXPECT_TRUE(outcome.starts_with(R"(Xml { reason: "entity declarations are not allowed at line 3)")) << outcome;

    // A single harmless declaration is refused all the same.
    outcome = parse_outcome("<!DOCTYPE scxml [<!ENTITY who \"me\">]>" + in_onentry("<log expr=\"&who;\"/>"));
    EXPECT_TRUE(outcome.starts_with(R"(Xml { reason: "entity declarations are not allowed)")) << outcome;
}

TEST(ParseErrorText, QuotesFieldValues) {
    // The value contains a quote, a backslash and a real newline. The expected text is a raw
    // string, so its \n is a backslash followed by an n: the newline must come out escaped,
    // keeping the message on one line.
    ParseError error{ParseError::UnsupportedExpression{"cond", "a \"b\" \\ c\n"}};
    EXPECT_EQ(error.debug_text(), R"(UnsupportedExpression { context: "cond", expr: "a \"b\" \\ c\n" })");
    // An error without fields prints its bare name, with no braces.
    EXPECT_EQ(ParseError{ParseError::MissingScxmlRoot{}}.debug_text(), "MissingScxmlRoot");
}

}  // namespace
}  // namespace statecharts
