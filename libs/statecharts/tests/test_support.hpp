#pragma once
// Helpers shared by the statechart tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "statecharts/chart.hpp"
#include "statecharts/scxml.hpp"

namespace statecharts::testing {

// The debug text of the parse error, or "ok" when the document parses.
inline std::string parse_outcome(std::string_view document) {
    auto chart = parse_scxml(document);
    return chart ? std::string("ok") : chart.error().debug_text();
}

// A document whose single state "s" has `body` inside it.
inline std::string in_state(std::string_view body, std::string_view root_attributes = "") {
    return "<scxml initial=\"s\" " + std::string(root_attributes) + "><state id=\"s\">" + std::string(body) +
           "</state></scxml>";
}

// A document whose single state "s" has `body` inside its onentry.
inline std::string in_onentry(std::string_view body, std::string_view root_attributes = "") {
    return in_state("<onentry>" + std::string(body) + "</onentry>", root_attributes);
}

// A chart whose state "s" invokes an inline chart, which invokes another,
// `levels` documents deep.
inline std::string nested_invokes(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += R"(<invoke id="i)" + std::to_string(i) + R"("><content><scxml initial="c"><state id="c">)";
        close = "</state></scxml></content></invoke>" + close;
    }
    return in_state(open + close);
}

// Looks a state up by its id text; fails the test when it is missing.
inline const State& state_named(const Chart& chart, std::string_view name) {
    for (const auto& [id, state] : chart.states)
        if (state.name && *state.name == name) return state;
    ADD_FAILURE() << "no state named " << name;
    static const State none;
    return none;
}

inline Action raise(std::string event) { return Action{Action::Raise{std::move(event), Value::null()}}; }

}  // namespace statecharts::testing
