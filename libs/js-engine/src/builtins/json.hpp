#pragma once
// JSON: parse with the reviver and its source texts, stringify, and raw
// JSON. The text is read and written by the engine's own code; nesting is
// bounded at 512 levels in parsing, reviving and stringifying, so the
// recursion stays far inside the run's fixed stack.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// Levels of nesting accepted by the parser (every value on the path
// counts), the reviver walk and stringify (open objects).
inline constexpr std::uint32_t k_json_max_depth = 512;

JsResult json_parse_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult json_stringify_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult json_raw_json_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult json_is_raw_json_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// JSON.stringify's work with a bound on the text: beyond `max_bytes` bytes
// it stops with RangeError "Invalid string length". The native passes the
// longest string; a smaller bound lets tests see the refusal cheaply.
JsResult json_stringify(Interpreter& interp, std::span<const JsValue> args, std::size_t max_bytes);

// The quoted JSON form of a string: the short escapes for \b \t \n \f \r
// " and \, \u00XX (lower-case hexadecimal) for the other controls, every
// other code point as it is.
std::string quote_json_string(std::string_view text);

// The length of the run of bytes from the start of `text` that a JSON
// string holds as they are: none below 0x20, no '"' and no '\\'. Eight
// bytes are tested at a time, so long plain texts are passed over in bulk.
inline std::size_t json_plain_run(std::string_view text) {
    constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
    constexpr std::uint64_t k_highs = 0x8080808080808080ULL;
    auto has_byte_below = [&](std::uint64_t x, std::uint8_t n) { return ((x - k_ones * n) & ~x & k_highs) != 0; };
    auto has_byte = [&](std::uint64_t x, char c) {
        return has_byte_below(x ^ (k_ones * static_cast<std::uint8_t>(c)), 1);
    };
    std::size_t pos = 0;
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, 8);
        if (has_byte_below(word, 0x20) || has_byte(word, '"') || has_byte(word, '\\')) break;
    }
    while (pos < text.size()) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') break;
        ++pos;
    }
    return pos;
}

// The enumerable own string keys of an object: a proxy's through its
// ownKeys and getOwnPropertyDescriptor traps, any other object's from the
// store in property order.
JsExpected<std::vector<JsString>> json_enumerable_own_keys(Interpreter& interp, ObjId object);

// Makes the JSON object (stringify, parse, rawJSON, isRawJSON) and declares
// the global binding "JSON". Its Symbol.toStringTag comes from the realm's
// late tag step.
void init_json(Interpreter& interp);

}  // namespace js
