/*
 * A state machine that takes one character at a time and picks out the top-level "id" value. feed
 * drives step, begin_value and end_value bracket each member's value, and only the text of an "id"
 * is captured and given to the JSON parser. All progress is kept in members, so a piece may end
 * anywhere, even between a backslash and the character it escapes.
 */
#include "request_id_scan.hpp"

#include "json/json.hpp"

namespace mcp::detail {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void RequestIdScan::feed(std::string_view piece) {
    for (const char c : piece) {
        if (m_state == State::Done || m_state == State::Failed) return;
        step(c);
    }
}

// Leaves m_id alone: an identifier completed before the text broke is still reported.
void RequestIdScan::fail() {
    m_state = State::Failed;
    m_capturing = false;
}

void RequestIdScan::step(char c) {
    switch (m_state) {
    case State::Start:
        if (is_blank(c)) return;
        if (c == '{') m_state = State::MemberStart;
        else fail();
        return;
    case State::MemberStart:
        if (is_blank(c)) return;
        if (c == '"') {
            m_state = State::Key;
            m_key.clear();
            m_key_is_plain = true;
            m_escaped = false;
        } else if (c == '}') {
            m_state = State::Done;
        } else {
            fail();
        }
        return;
    case State::Key:
        if (m_escaped) {
            m_escaped = false;
            return;
        }
        if (c == '\\') {
            // "\u0069d" is "id" too, but no client writes it so.
            m_escaped = true;
            m_key_is_plain = false;
        } else if (c == '"') {
            m_state = State::AfterKey;
        } else if (m_key_is_plain) {
            // Two characters suffice to compare with "id". A third clears the flag, so "idx", kept
            // as "id", does not match.
            if (m_key.size() < 2) m_key.push_back(c);
            else m_key_is_plain = false;
        }
        return;
    case State::AfterKey:
        if (is_blank(c)) return;
        if (c == ':') m_state = State::ValueStart;
        else fail();
        return;
    case State::ValueStart:
        if (is_blank(c)) return;
        m_capturing = m_key_is_plain && m_key == "id";
        m_captured.clear();
        m_captured_whole = true;
        begin_value(c);
        return;
    case State::InValue:
        if (m_scalar) {
            if (is_blank(c) || c == ',' || c == '}') {
                // A scalar has no closing character of its own. In {"id":7} the '}' ends the 7,
                // then goes through step again as AfterValue and closes the object.
                end_value();
                step(c);  // what ended the scalar belongs to the object
                return;
            }
        } else if (m_in_string) {
            if (m_escaped) m_escaped = false;
            else if (c == '\\') m_escaped = true;
            else if (c == '"') m_in_string = false;
        } else if (c == '"') {
            m_in_string = true;
        } else if (c == '{' || c == '[') {
            ++m_depth;
        } else if (c == '}' || c == ']') {
            --m_depth;
        }
        // Comes before the end test below, so that a closing quote or bracket is still part of the
        // captured text.
        if (m_capturing) {
            if (m_captured.size() < k_max_id_text) m_captured.push_back(c);
            else m_captured_whole = false;
        }
        if (!m_scalar && !m_in_string && m_depth == 0) end_value();
        return;
    case State::AfterValue:
        if (is_blank(c)) return;
        if (c == ',') m_state = State::MemberStart;
        else if (c == '}') m_state = State::Done;
        else fail();
        return;
    case State::Done:
    case State::Failed:
        return;
    }
}

// Consumes the value's first character itself; in InValue an opening quote would count as the
// closing one.
void RequestIdScan::begin_value(char c) {
    m_state = State::InValue;
    m_depth = 0;
    m_in_string = false;
    m_escaped = false;
    m_scalar = false;
    if (c == '"') {
        m_in_string = true;
    } else if (c == '{' || c == '[') {
        m_depth = 1;
    } else if (c == '}' || c == ']' || c == ',' || c == ':') {
        fail();
        return;
    } else {
        m_scalar = true;
    }
    if (m_capturing) m_captured.push_back(c);
}

void RequestIdScan::end_value() {
    m_state = State::AfterValue;
    if (!m_capturing) return;
    m_capturing = false;
    // Cleared before the new value is judged, so a repeated "id" replaces the earlier one even
    // when its own text is too long or does not parse.
    m_id.reset();
    if (!m_captured_whole) return;
    auto value = json::parse(m_captured);
    if (value) m_id = RequestId::from_value(*value);
}

}  // namespace mcp::detail
