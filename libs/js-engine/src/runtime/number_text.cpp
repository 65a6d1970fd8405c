// Number text: Number::toString(10) over the shortest round-trip digits of
// std::to_chars, and StringToNumber over the correctly rounded reader of
// std::from_chars. The grammar (signs, radix prefixes, Infinity, white
// space) is ours; the digit conversions are the library's.

#include "js/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "runtime/string_trim.hpp"

namespace js {

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Value of an ASCII digit in radix up to 16, or 16 when it is none.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

// "0x1F", "0o17", "0b101" without the prefix: digits of `radix` only,
// accumulated exactly in 128 bits, then rounded once to the nearest double.
double parse_radix_integer(std::string_view digits, unsigned radix) {
    if (digits.empty()) return std::numeric_limits<double>::quiet_NaN();
    using u128 = unsigned __int128;
    const u128 max = ~u128{0};
    u128 value = 0;
    for (char c : digits) {
        unsigned d = digit_value(c);
        if (d >= radix) return std::numeric_limits<double>::quiet_NaN();
        if (value > (max - d) / radix) return std::numeric_limits<double>::quiet_NaN();
        value = value * radix + d;
    }
    return static_cast<double>(value);
}

// Decimal exponent of the leading non-zero digit of a literal that has
// already been checked against the StrDecimalLiteral grammar (sign removed),
// saturated far beyond any double's range. Used only to tell an overflow
// from an underflow when the reader reports the value out of range.
std::int64_t leading_digit_exponent(std::string_view literal) {
    constexpr std::int64_t k_saturation = std::int64_t{1} << 40;
    std::size_t pos = 0;
    std::int64_t position = 0;  // exponent of the digit at `pos`
    std::size_t int_digits = 0;
    while (int_digits < literal.size() && is_decimal_digit(literal[int_digits])) ++int_digits;
    std::int64_t leading = std::numeric_limits<std::int64_t>::min();
    for (; pos < int_digits; ++pos) {
        position = static_cast<std::int64_t>(int_digits - pos) - 1;
        if (literal[pos] != '0') {
            leading = position;
            break;
        }
    }
    pos = int_digits;
    if (leading == std::numeric_limits<std::int64_t>::min() && pos < literal.size() && literal[pos] == '.') {
        position = 0;
        for (++pos; pos < literal.size() && is_decimal_digit(literal[pos]); ++pos) {
            --position;
            if (literal[pos] != '0') {
                leading = position;
                break;
            }
        }
    }
    if (leading == std::numeric_limits<std::int64_t>::min()) return leading;  // all zeros
    std::size_t e = literal.find_first_of("eE");
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        bool negative = literal[i] == '-';
        if (literal[i] == '+' || literal[i] == '-') ++i;
        for (; i < literal.size(); ++i) {
            exponent = exponent * 10 + (literal[i] - '0');
            if (exponent > k_saturation) exponent = k_saturation;
        }
        if (negative) exponent = -exponent;
    }
    return leading + exponent;
}

// Whether `s` (sign removed) is digits with an optional point and fraction,
// at least one digit in all, then an optional exponent with at least one
// digit.
bool is_unsigned_decimal_literal(std::string_view s) {
    std::size_t pos = 0;
    std::size_t digits = 0;
    while (pos < s.size() && is_decimal_digit(s[pos])) ++pos, ++digits;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && is_decimal_digit(s[pos])) ++pos, ++digits;
    }
    if (digits == 0) return false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
        std::size_t exponent_digits = 0;
        while (pos < s.size() && is_decimal_digit(s[pos])) ++pos, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return pos == s.size();
}

}  // namespace

std::string format_i32(std::int32_t value) {
    char buf[16];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string number_to_string(double value) {
    if (std::isnan(value)) return "NaN";
    if (value == 0) return "0";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

    char buf[32];
    if (std::fabs(value) < 1e18 && value == std::trunc(value)) {
        // Exact integer text; also the fast path for counters and indices.
        auto result = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
        return std::string(buf, result.ptr);
    }

    // Shortest round-trip digits, nearest among equals: "d.ddde±x".
    auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
    std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits.push_back(c);
    int e = 0;
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), e);

    const int k = static_cast<int>(digits.size());
    const int n = e + 1;
    std::string out = value < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 <= e && e <= 20) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 <= e && e <= -1) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(e > 0 ? '+' : '-');
        out += format_i32(e < 0 ? -e : e);
    }
    return out;
}

double string_to_number(std::string_view text) {
    constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double k_inf = std::numeric_limits<double>::infinity();
    text = trim_js_whitespace(text);
    if (text.empty()) return 0;
    if (text == "Infinity" || text == "+Infinity") return k_inf;
    if (text == "-Infinity") return -k_inf;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
        case 'x': case 'X': return parse_radix_integer(text.substr(2), 16);
        case 'o': case 'O': return parse_radix_integer(text.substr(2), 8);
        case 'b': case 'B': return parse_radix_integer(text.substr(2), 2);
        default: break;
        }
    }

    bool negative = false;
    std::string_view literal = text;
    if (literal[0] == '+' || literal[0] == '-') {
        negative = literal[0] == '-';
        literal.remove_prefix(1);
    }
    if (!is_unsigned_decimal_literal(literal)) return k_nan;

    double magnitude = 0;
    auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), magnitude);
    if (ec == std::errc::result_out_of_range) {
        magnitude = leading_digit_exponent(literal) >= 0 ? k_inf : 0.0;
    } else if (ec != std::errc() || ptr != literal.data() + literal.size()) {
        return k_nan;  // the reader disagrees with our grammar; cannot happen
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace js
