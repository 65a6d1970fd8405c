#pragma once
// Statechart events: what a session queues, matches transitions against and
// shows a script engine as `_event`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "statecharts/value.hpp"

namespace statecharts {

// The order is part of the interface: `_event.type` names them by it.
enum class EventType : std::uint8_t { Internal, Platform, External };

// "internal", "platform" or "external".
std::string_view event_type_text(EventType type);

// The origin type every external event reports in `_event`.
inline constexpr std::string_view k_scxml_event_processor = "http://www.w3.org/TR/scxml/#SCXMLEventProcessor";

struct Event {
    std::string name;
    std::string sendid;              // empty means none
    std::string invokeid;            // empty means none
    std::optional<std::string> raw;  // raw reply text of an event I/O processor
    Value data;                      // Null when the event carries none
    EventType type = EventType::External;

    // An event with only a name and a type: no ids, no raw text, Null data.
    static Event named(std::string name, EventType type) {
        Event event;
        event.name = std::move(name);
        event.type = type;
        return event;
    }

    bool operator==(const Event&) const = default;
};

// The `_event` object as compact JSON with its keys in ascending order:
// "data" (left out for Null; an Xml value as {"__scxml_xml__": text}),
// "invokeid", "name", "origintype" (external events only), "raw", "sendid"
// (each left out when empty or absent) and "type".
std::string event_to_json(const Event& event);

}  // namespace statecharts
