#pragma once
// The workflow gate: a sanctioned workflow is an SCXML statechart whose
// events are tool names. While one is installed, an allowed tools/call runs
// no tool; its name is queued as an event and the chart runs until stable,
// and the call is sanctioned exactly when the current state's name changes
// (GateServer::call_tool). Charts run without a script engine, so only the
// "null" and the default data model can drive a workflow.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "gate_server.hpp"

namespace varn {

// The payment-release workflow: a payment is validated, submitted, approved
// by a human and only then released. `demo-workflow` and the approve-payment
// mission load it.
inline constexpr std::string_view k_payment_release_chart =
    R"(<scxml xmlns="http://www.w3.org/2005/07/scxml" version="1.0" initial="draft" datamodel="null" name="payment_release">
  <state id="draft">
    <transition event="validate" target="validated"/>
  </state>
  <state id="validated">
    <transition event="submit" target="awaiting_approval"/>
  </state>
  <state id="awaiting_approval">
    <transition event="approve" target="approved"/>
    <transition event="reject" target="rejected"/>
  </state>
  <state id="approved">
    <transition event="release" target="released"/>
  </state>
  <final id="released"/>
  <final id="rejected"/>
</scxml>)";

// The chart's events, in the order the gates register them as tools.
inline constexpr std::string_view k_payment_release_events[] = {"validate", "submit", "approve", "release", "reject"};

// Parses the document and starts a session of it. The error text is
// "parse: " or "start: " followed by the cause's debug form.
std::expected<std::unique_ptr<Workflow>, std::string> load_workflow(std::string_view scxml);

}  // namespace varn
