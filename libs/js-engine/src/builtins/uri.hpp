#pragma once
// Percent-encoding and decoding of the URI functions over UTF-8 text:
// encoding by code point, decoding into strict UTF-8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "js/engine_error.hpp"

namespace js {

// The natives: the argument goes through ToString (user code may run; a
// Symbol is a TypeError), then through uri_encode or uri_decode.
JsResult encode_uri_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult encode_uri_component_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult decode_uri_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult decode_uri_component_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Makes the four functions (length 1) and declares a global binding for
// each: encodeURI, encodeURIComponent, decodeURI, decodeURIComponent.
void init_uri_functions(Interpreter& interp);

enum class UriFunction : std::uint8_t {
    Uri,        // encodeURI / decodeURI: the reserved characters stay
    Component,  // encodeURIComponent / decodeURIComponent
};

// The byte size of uri_encode's result, without building it.
std::size_t uri_encoded_size(std::string_view utf8, UriFunction function);

// Every code point outside the kept set becomes the "%XX" escapes (upper-case
// hexadecimal) of its UTF-8 bytes. Never fails.
std::string uri_encode(std::string_view utf8, UriFunction function);

// Escapes become their bytes; a multi-byte character must be escaped byte by
// byte, forming one valid UTF-8 character (no overlong form, surrogate or
// value above U+10FFFF). decodeURI keeps the escape of a reserved ASCII
// character as written. Anything else malformed: URIError "URI malformed".
JsExpected<std::string> uri_decode(std::string_view utf8, UriFunction function);

}  // namespace js
