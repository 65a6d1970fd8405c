// The `_event` form of an event, written by hand so that its data uses the
// same compact JSON text as every other Value the session shows.

#include "statecharts/event.hpp"

#include <string>

namespace statecharts {

std::string_view event_type_text(EventType type) {
    switch (type) {
    case EventType::Internal: return "internal";
    case EventType::Platform: return "platform";
    case EventType::External: return "external";
    }
    return "external";
}

std::string event_to_json(const Event& event) {
    std::string out = "{";
    auto member = [&](std::string_view key, const std::string& json_text) {
        if (out.size() > 1) out += ',';
        out += json_quote(key);
        out += ':';
        out += json_text;
    };
    // Members in ascending key order.
    if (!event.data.is_null()) {
        if (auto* xml = event.data.as_xml()) member("data", "{\"__scxml_xml__\":" + json_quote(*xml) + "}");
        else member("data", event.data.to_json_text());
    }
    if (!event.invokeid.empty()) member("invokeid", json_quote(event.invokeid));
    member("name", json_quote(event.name));
    if (event.type == EventType::External) member("origintype", json_quote(k_scxml_event_processor));
    if (event.raw) member("raw", json_quote(*event.raw));
    if (!event.sendid.empty()) member("sendid", json_quote(event.sendid));
    member("type", json_quote(event_type_text(event.type)));
    out += '}';
    return out;
}

}  // namespace statecharts
