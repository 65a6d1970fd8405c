/*
 * Parses small SCXML fragments and compares the actions, transitions, sends, invokes and
 * final-state data read from them with values built by hand. Many checks compare a whole action
 * list or struct, so a stray extra field fails as surely as a wrong one. The two helpers turn a
 * failed parse into a test failure plus an empty value, so a bad table row does not stop the rows
 * after it. The same markup gives typed conditions and values by default, but plain script text
 * when the root selects the ecmascript data model.
 */
#include <gtest/gtest.h>

#include <string>

#include "statecharts/scxml.hpp"
#include "test_support.hpp"

namespace statecharts {
namespace {

using testing::in_onentry;
using testing::in_state;
using testing::raise;
using testing::state_named;

// The onentry actions of state "s" in a document made by in_onentry.
ActionList entry_actions(std::string_view body, std::string_view root_attributes = "") {
    auto chart = parse_scxml(in_onentry(body, root_attributes));
    if (!chart) {
        // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns one. The caller gets an empty list and goes on.
        ADD_FAILURE() << chart.error().debug_text();
        return {};
    }
    // The list is returned by value, since the chart it comes from is destroyed when this function
    // returns.
    return state_named(*chart, "s").onentry;
}

// Yields the single send of an onentry body. The count and the variant's alternative are checked
// first, because std::get on another alternative throws. A document that fails to parse is
// reported twice: by entry_actions, and here for its empty list.
Action::Send send_of(std::string_view body) {
    auto actions = entry_actions(body);
    if (actions.size() != 1 || !std::holds_alternative<Action::Send>(actions[0].v)) {
        ADD_FAILURE() << "expected one send";
        return {};
    }
    return std::get<Action::Send>(actions[0].v);
}

TEST(TransitionReader, ReadsEventTargetsTypeAndCondition) {
    auto chart = parse_scxml(R"(<scxml initial="a">
        <state id="a">
          <transition event="go  now" target=" b  a " type="internal" cond="count &gt; 3"><raise event="r"/></transition>
          <transition target="b"/>
          <transition event="stay"/>
        </state>
        <state id="b"/>
      </scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    const auto& transitions = state_named(*chart, "a").transitions;
    ASSERT_EQ(transitions.size(), 3u);

    // States are numbered from 1 in document order, so a is 1 and b is 2. The target " b  a " is
    // split at whitespace with its order kept, giving {2, 1}, while the event keeps both of its
    // inner spaces. The entity is decoded before the condition is read, so "count > 3" becomes a
    // typed comparison with the number 3.
    Transition first;
    first.event = "go  now";
    first.cond = Condition{Condition::GreaterThan{"count", Value::number(3)}};
    first.targets = {StateId{2}, StateId{1}};
    first.kind = TransitionType::Internal;
    first.actions = {raise("r")};
    EXPECT_EQ(transitions[0], first);

    // A missing event is an empty optional, not an empty string. A missing type means external,
    // and a missing target leaves an empty list rather than pointing back at the source state.
    EXPECT_EQ(transitions[1].event, std::nullopt);
    EXPECT_EQ(transitions[1].kind, TransitionType::External);
    EXPECT_EQ(transitions[1].targets, std::vector<StateId>{StateId{2}});
    EXPECT_TRUE(transitions[2].targets.empty());
}

TEST(ActionReaders, ReadEachElement) {
    struct Row {
        std::string body;
        ActionList expected;
    };
    // Missing attributes are not errors here: raise gets an empty event, foreach an empty array
    // and item, and only its index is an empty optional. One pair of quotes is stripped from a log
    // expr, so 'quoted' logs quoted, and '' leaves an empty message that lets the label through.
    // An else branch is stored as a last If branch whose condition is True.
    const Row rows[] = {
        {R"(<raise event="go"/>)", {raise("go")}},
        {R"(<raise/>)", {raise("")}},
        // log: label only while the message is empty; expr always wins.
        {R"(<log label="L"/>)", {Action{Action::Log{"L"}}}},
        {R"(<log label="L" expr="'quoted'"/>)", {Action{Action::Log{"quoted"}}}},
        {R"(<log expr="&quot;json&quot;" label="L"/>)", {Action{Action::Log{"json"}}}},
        {R"(<log expr="42"/>)", {Action{Action::Log{"42"}}}},
        {R"(<log expr="''" label="L"/>)", {Action{Action::Log{"L"}}}},
        {R"(<log expr="a.b"/>)", {Action{Action::Log{"a.b"}}}},
        // assign
        {R"(<assign location="x" expr="[1]"/>)", {Action{Action::AssignValue{"x", Value::array({Value::number(1)})}}}},
        {R"(<assign location="x"/>)", {Action{Action::AssignValue{"x", Value::null()}}}},
        {R"(<assign location="x" expr="'a'"></assign>)", {Action{Action::AssignValue{"x", Value::string("a")}}}},
        // cancel: sendid under any of its three names; the last wins.
        {R"(<cancel send_id="s1"/>)", {Action{Action::Cancel{"s1", ""}}}},
        {R"(<cancel sendid="a" id="b" sendidexpr="e"/>)", {Action{Action::Cancel{"b", "e"}}}},
        // if / elseif / else
        {R"(<if cond="x == 'a'"><raise event="1"/><elseif cond="ready"/><raise event="2"/><else/><raise event="3"/></if>)",
         {Action{Action::If{{
             {Condition{Condition::Equals{"x", Value::string("a")}}, {raise("1")}},
             {Condition{Condition::Truthy{"ready"}}, {raise("2")}},
             {Condition{Condition::True{}}, {raise("3")}},
         }}}}},
        // foreach
        {R"(<foreach array="list" item="it" index="i"><raise event="e"/></foreach>)",
         {Action{Action::Foreach{"list", "it", {raise("e")}, "i"}}}},
        {R"(<foreach/>)", {Action{Action::Foreach{"", "", {}, std::nullopt}}}},
        // nesting keeps document order
        {R"(<raise event="a"/><if cond="x"><foreach array="l" item="i"><raise event="b"/></foreach></if><raise event="c"/>)",
         {raise("a"),
          Action{Action::If{{{Condition{Condition::Truthy{"x"}}, {Action{Action::Foreach{"l", "i", {raise("b")}, std::nullopt}}}}}}},
          raise("c")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(entry_actions(row.body), row.expected);
    }
}

TEST(ActionReaders, ScriptDataModelKeepsExpressions) {
    const std::string root = R"(datamodel="ecmascript")";
    EXPECT_EQ(entry_actions(R"(<assign location="x" expr="[1]"/>)", root), (ActionList{Action{Action::Assign{"x", "[1]"}}}));
    // A missing expr stays an empty expression in this model, where the typed model gives null.
    EXPECT_EQ(entry_actions(R"(<assign location="x"/>)", root), (ActionList{Action{Action::Assign{"x", ""}}}));
    // The entities are decoded before the text is stored, and an if without content still keeps
    // its branch with an empty action list.
    EXPECT_EQ(entry_actions(R"(<if cond="a &amp;&amp; b"></if>)", root),
              (ActionList{Action{Action::If{{{Condition{Condition::Script{"a && b"}}, {}}}}}}));
    // An inline document becomes the assignment's expression as a JSON string.
    EXPECT_EQ(entry_actions(R"(<assign location="x"><scxml>  <state id="c"/></scxml></assign>)", root),
              (ActionList{Action{Action::Assign{"x", R"("<scxml> <state id=\"c\"/></scxml>")"}}}));
}

TEST(SendReader, AttributesDelaysAndParams) {
    Action::Send send = send_of(R"(<send event="e" eventexpr="ee" id="i" idlocation="il" target="#_parent" targetexpr="te" type="t" namelist="a b"><param name="c" expr="1"/></send>)");
    EXPECT_EQ(send.event, "e");
    EXPECT_EQ(send.eventexpr, "ee");
    EXPECT_EQ(send.id, "i");
    EXPECT_EQ(send.idlocation, "il");
    EXPECT_EQ(send.target, "#_parent");
    EXPECT_EQ(send.targetexpr, "te");
    EXPECT_EQ(send.type, "t");
    // Names from namelist come first, and each is its own expression: "a b" gives a=a and b=b. The
    // param child follows with c=1.
    EXPECT_EQ(send.params, (std::vector<Param>{{"a", "a"}, {"b", "b"}, {"c", "1"}}));
    EXPECT_EQ(send.content, Value::null());
    EXPECT_EQ(send.delay_ms, 0u);

    struct Row {
        std::string attributes;
        std::uint64_t delay_ms;
        std::string delayexpr;
    };
    // A quoted delayexpr that reads as a duration is worked out at parse time: '2s' becomes 2000
    // ms and the expression is cleared, and '3s' replaces a delay of 10 ms. Other expressions stay
    // for later, quotes included, and leave the delay attribute's value standing, as 'soon' does
    // with 10 ms. An empty delay counts as none.
    const Row rows[] = {
        {R"(delay="1.5s")", 1500, ""},
        {R"(delayexpr="'2s'")", 2000, ""},
        {R"(delayexpr="500")", 0, "500"},
        {R"(delay="10ms" delayexpr="'soon'")", 10, "'soon'"},
        {R"(delay="10ms" delayexpr="'3s'")", 3000, ""},
        {R"(delay="")", 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        auto s = send_of("<send event=\"e\" " + row.attributes + "/>");
        EXPECT_EQ(s.delay_ms, row.delay_ms);
        EXPECT_EQ(s.delayexpr, row.delayexpr);
    }
}

TEST(SendReader, ContentBodies) {
    struct Row {
        std::string content;
        Value expected;
    };
    // Array and object bodies are read as JSON, but a bare 42 stays the string "42". Other text is
    // trimmed and its inner runs of spaces shrink to one. With element children the first is kept
    // as XML and the next one dropped. Blank and empty bodies both give null.
    const Row rows[] = {
        {"<content>[1, 2]</content>", Value::array({Value::number(1), Value::number(2)})},
        {R"(<content>{"b": true, "a": null}</content>)",
         Value::object({{"a", Value::null()}, {"b", Value::boolean(true)}})},
        {"<content> hello   world </content>", Value::string("hello world")},
        {"<content> 42 </content>", Value::string("42")},
        {R"(<content><payload kind="x">text</payload><dropped/></content>)", Value::xml(R"(<payload kind="x">text</payload>)")},
        {"<content/>", Value::null()},
        {"<content>   </content>", Value::null()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content);
        EXPECT_EQ(send_of("<send event=\"e\">" + row.content + "</send>").content, row.expected);
    }
}

TEST(InvokeReader, AttributesParamsFinalizeAndContent) {
    auto chart = parse_scxml(in_state(R"(
        <invoke id="child" type="http://www.w3.org/TR/scxml/" autoforward="TRUE" idlocation="loc" src="c.scxml" srcexpr="e" namelist="x y">
          <param location="z"/>
          <param name="" location="w" expr="1"/>
          <finalize><raise event="done"/></finalize>
          <content expr="doc"/>
        </invoke>
        <invoke autoforward="yes"><content expr="first"></content></invoke>)"));
    ASSERT_TRUE(chart) << chart.error().debug_text();
    const auto& invokes = state_named(*chart, "s").invokes;
    ASSERT_EQ(invokes.size(), 2u);

    Invoke first;
    first.id = "child";
    first.type = "http://www.w3.org/TR/scxml/";
    first.autoforward = true;
    first.idlocation = "loc";
    first.src = "c.scxml";
    first.srcexpr = "e";
    // Params from namelist precede those from param elements. A param without a name, or with an
    // empty one, is named after its location: z also serves as its own expression, while w keeps
    // the given expr 1.
    first.params = {{"x", "x"}, {"y", "y"}, {"z", "z"}, {"w", "1"}};
    first.finalize = {raise("done")};
    first.content_expr = "doc";
    EXPECT_EQ(invokes[0], first);

    // Type falls back to "scxml". Autoforward accepts "TRUE" in capitals, but "yes" does not count
    // as true. A content expr is stored as text and creates no nested chart.
    EXPECT_EQ(invokes[1].type, "scxml");
    EXPECT_FALSE(invokes[1].autoforward);
    EXPECT_EQ(invokes[1].content_expr, "first");
    EXPECT_FALSE(invokes[1].chart);
}

TEST(FinalReader, DonedataParamsAndContent) {
    auto chart = parse_scxml(R"(<scxml initial="f">
        <final id="f"><donedata><param name="p" expr="1"/><content expr="result"/></donedata></final>
        <final id="g"><donedata><content>[true]</content></donedata></final>
        <final id="h"><donedata><content><out/></content></donedata></final>
      </scxml>)");
    ASSERT_TRUE(chart) << chart.error().debug_text();
    const auto& f = state_named(*chart, "f");
    EXPECT_EQ(f.donedata_params, (std::vector<Param>{{"p", "1"}}));
    EXPECT_EQ(f.donedata_expr, "result");
    // Content given by expr leaves the literal content unset, so the two forms can be told apart.
    // A literal body is read like a send's: JSON for an array, XML for an element.
    EXPECT_EQ(f.donedata_content, std::nullopt);
    EXPECT_EQ(state_named(*chart, "g").donedata_content, Value::array({Value::boolean(true)}));
    EXPECT_EQ(state_named(*chart, "h").donedata_content, Value::xml("<out/>"));
}

TEST(ParamReader, ParamsWithNowhereToGoAreIgnored) {
    EXPECT_EQ(testing::parse_outcome(in_state(R"(<param name="x" expr="1"/>)")), "ok");
    EXPECT_EQ(testing::parse_outcome(in_state(R"(<content expr="x"/>)")), "ok");
}

TEST(ActionReaders, RaiseInFinalizeIsPlaced) {
    auto chart = parse_scxml(in_state(R"(<invoke id="i"><finalize><raise event="e"/><if cond="x"><raise event="f"/></if></finalize></invoke>)"));
    ASSERT_TRUE(chart) << chart.error().debug_text();
    // Actions inside finalize, nested ones included, are collected on the invoke.
    EXPECT_EQ(state_named(*chart, "s").invokes.at(0).finalize,
              (ActionList{raise("e"), Action{Action::If{{{Condition{Condition::Truthy{"x"}}, {raise("f")}}}}}}));
}

}  // namespace
}  // namespace statecharts
