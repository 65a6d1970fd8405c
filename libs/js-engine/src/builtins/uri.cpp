// encodeURI, encodeURIComponent, decodeURI and decodeURIComponent.

#include "builtins/uri.hpp"

#include <array>

#include "builtins/string_prototype.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

constexpr std::string_view k_reserved = "#$&+,/:;=?@";

constexpr bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!'()*-._~").find(static_cast<char>(c)) != std::string_view::npos;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of the escape at `pos`, or -1 when there is no complete escape.
int escaped_byte(std::string_view s, std::size_t pos) {
    if (pos + 2 >= s.size() || s[pos] != '%') return -1;
    const int high = hex_value(s[pos + 1]);
    const int low = hex_value(s[pos + 2]);
    if (high < 0 || low < 0) return -1;
    return high * 16 + low;
}

std::unexpected<EngineError> malformed() { return native_error(ErrorKind::UriError, "URI malformed"); }

// Which bytes each function keeps, decided once: every byte of a long text
// is looked up.
struct KeptBytes {
    std::array<bool, 256> uri{};
    std::array<bool, 256> component{};
};

constexpr KeptBytes make_kept_bytes() {
    KeptBytes kept;
    for (unsigned c = 0; c < 0x80; ++c) {
        kept.component[c] = is_unreserved(static_cast<unsigned char>(c));
        kept.uri[c] = kept.component[c] || k_reserved.find(static_cast<char>(c)) != std::string_view::npos;
    }
    return kept;
}

constexpr KeptBytes k_kept_bytes = make_kept_bytes();

// The bytes of a multi-byte character are all ≥ 0x80, so deciding byte by
// byte escapes every byte of exactly those characters.
bool is_kept(char ch, UriFunction function) {
    const auto c = static_cast<unsigned char>(ch);
    return function == UriFunction::Uri ? k_kept_bytes.uri[c] : k_kept_bytes.component[c];
}

}  // namespace

std::size_t uri_encoded_size(std::string_view utf8, UriFunction function) {
    std::size_t size = 0;
    for (char ch : utf8) size += is_kept(ch, function) ? 1 : 3;
    return size;
}

std::string uri_encode(std::string_view utf8, UriFunction function) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    // Sized once and written in place: growing by doubling would copy the
    // text again and again.
    std::string out(uri_encoded_size(utf8, function), '\0');
    char* at = out.data();
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_kept(ch, function)) {
            *at++ = ch;
        } else {
            at[0] = '%';
            at[1] = k_hex[c >> 4];
            at[2] = k_hex[c & 0xF];
            at += 3;
        }
    }
    return out;
}

JsExpected<std::string> uri_decode(std::string_view s, UriFunction function) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            ++i;
            continue;
        }
        const int b = escaped_byte(s, i);
        if (b < 0) return malformed();
        if (b < 0x80) {
            if (function == UriFunction::Uri && k_reserved.find(static_cast<char>(b)) != std::string_view::npos)
                out.append(s.substr(i, 3));
            else
                out.push_back(static_cast<char>(b));
            i += 3;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        if (b >= 0xC0 && b <= 0xDF) length = 2, cp = static_cast<char32_t>(b & 0x1F);
        else if (b >= 0xE0 && b <= 0xEF) length = 3, cp = static_cast<char32_t>(b & 0x0F);
        else if (b >= 0xF0 && b <= 0xF7) length = 4, cp = static_cast<char32_t>(b & 0x07);
        else return malformed();
        std::string bytes(1, static_cast<char>(b));
        std::size_t pos = i + 3;
        for (int k = 1; k < length; ++k, pos += 3) {
            const int next = escaped_byte(s, pos);
            if (next < 0x80 || next > 0xBF) return malformed();
            cp = (cp << 6) | static_cast<char32_t>(next & 0x3F);
            bytes.push_back(static_cast<char>(next));
        }
        constexpr char32_t k_smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < k_smallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return malformed();
        out += bytes;
        i = pos;
    }
    return out;
}

// --- Natives ----------------------------------------------------------------

namespace {

JsExpected<JsString> argument_text(Interpreter& interp, std::span<const JsValue> args) {
    return interp.to_string(args.empty() ? JsValue::undefined() : args[0]);
}

// The URI functions decide, write and check every byte one at a time, at
// several times the cost per byte of a copy; they pay for the text they
// read before they read it, and for the text they make before it is made.
constexpr std::uint64_t k_uri_bytes_per_step = 4;

JsResult encode(Interpreter& interp, std::span<const JsValue> args, UriFunction function) {
    const JsString text = JS_TRY(argument_text(interp, args));
    JS_TRY(interp.charge_work(text.byte_size(), k_uri_bytes_per_step));
    // Escapes triple a byte: a long text could outgrow every string.
    const std::size_t size = uri_encoded_size(text.view(), function);
    if (size > JsString::k_max_byte_size) return range_error("Invalid string length");
    JS_TRY(charge_new_text(interp, size, k_built_bytes_per_step));
    return JsValue::string(uri_encode(text.view(), function));
}

JsResult decode(Interpreter& interp, std::span<const JsValue> args, UriFunction function) {
    const JsString text = JS_TRY(argument_text(interp, args));
    JS_TRY(interp.charge_work(text.byte_size(), k_uri_bytes_per_step));
    std::string decoded = JS_TRY(uri_decode(text.view(), function));
    JS_TRY(charge_new_text(interp, decoded.size(), k_built_bytes_per_step));
    return JsValue::string(decoded);
}

}  // namespace

JsResult encode_uri_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return encode(interp, args, UriFunction::Uri);
}

JsResult encode_uri_component_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return encode(interp, args, UriFunction::Component);
}

JsResult decode_uri_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return decode(interp, args, UriFunction::Uri);
}

JsResult decode_uri_component_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return decode(interp, args, UriFunction::Component);
}

VARN_EVERY_RUN void init_uri_functions(Interpreter& interp) {
    constexpr realm::NativeSpec k_functions[] = {
        {"encodeURI", encode_uri_native, 1},
        {"encodeURIComponent", encode_uri_component_native, 1},
        {"decodeURI", decode_uri_native, 1},
        {"decodeURIComponent", decode_uri_component_native, 1},
    };
    for (const realm::NativeSpec& spec : k_functions) {
        const std::uint32_t function = realm::make_native(interp, spec.fn, spec.name, spec.length);
        interp.envs.declare_binding(interp.global_env, spec.name, true, true, JsValue::function(function));
    }
}

}  // namespace js
