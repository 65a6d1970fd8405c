#pragma once
// Percent-encoding and decoding of the URI functions over UTF-8 text:
// encoding by code point, decoding into strict UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "js/engine_error.hpp"

namespace js {

enum class UriFunction : std::uint8_t {
    Uri,        // encodeURI / decodeURI: the reserved characters stay
    Component,  // encodeURIComponent / decodeURIComponent
};

// Every code point outside the kept set becomes the "%XX" escapes (upper-case
// hexadecimal) of its UTF-8 bytes. Never fails.
std::string uri_encode(std::string_view utf8, UriFunction function);

// Escapes become their bytes; a multi-byte character must be escaped byte by
// byte, forming one valid UTF-8 character (no overlong form, surrogate or
// value above U+10FFFF). decodeURI keeps the escape of a reserved ASCII
// character as written. Anything else malformed: URIError "URI malformed".
JsExpected<std::string> uri_decode(std::string_view utf8, UriFunction function);

}  // namespace js
