#pragma once
// RequestIdScan: reads the "id" of a JSON-RPC message that is never held
// whole. The standard-stream transport skips a line past the frame limit
// without buffering it, yet answers it; this scan, fed the line's pieces as
// they pass, finds the identifier to answer with wherever the member sits
// in the message (clients write "id" before or after a large "params").
//
// It follows the top-level object only as far as needed to tell members
// apart: the nesting of other members' values is counted, not kept, so the
// memory it holds is constant whatever it is fed. Text that is not a
// well-formed object up to where it stops being one gives no identifier.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/frame.hpp"

namespace mcp::detail {

class RequestIdScan {
public:
    // The next piece of the message.
    void feed(std::string_view piece);

    // The top-level "id" member's value when it is an identifier (the last
    // one, as decoding takes it); none when there was none, it was null or
    // no identifier, or the message was not readable up to it.
    std::optional<RequestId> id() const { return m_id; }

private:
    enum class State : unsigned char {
        Start,        // before the top-level '{'
        MemberStart,  // after '{' or ',': a key, or '}'
        Key,          // inside a key
        AfterKey,     // before ':'
        ValueStart,   // before a value
        InValue,      // inside a member's value
        AfterValue,   // before ',' or '}'
        Done,         // the top-level object closed
        Failed,       // not a message: nothing more is read
    };

    void step(char c);
    void begin_value(char c);
    void end_value();
    void fail();

    // An identifier this long is no identifier a client would send: the
    // captured text stays small.
    static constexpr std::size_t k_max_id_text = 256;

    State m_state = State::Start;
    std::string m_key;           // the current key, while it may still be "id"
    bool m_key_is_plain = true;  // no escape in the key, and not longer than "id"
    bool m_capturing = false;    // the current value is the "id" member's
    std::string m_captured;      // its text
    bool m_captured_whole = true;
    // Inside a value: its open brackets, and where a string stands.
    std::size_t m_depth = 0;
    bool m_in_string = false;
    bool m_escaped = false;
    bool m_scalar = false;  // a number or a literal, ended by what follows it
    std::optional<RequestId> m_id;
};

}  // namespace mcp::detail
