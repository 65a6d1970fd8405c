// The binary operators and the numeric services behind them. Number
// arithmetic is plain IEEE double arithmetic: this file is compiled without
// floating-point contraction, so `a * b + c` never becomes a fused
// multiply-add with a different last bit.

#include "interpreter/operators.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <compare>
#include <string>
#include <utility>

#include "interpreter/engine_utilities.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "js/number_text.hpp"
#include "runtime/bigint_work.hpp"
#include "runtime/exponentiate.hpp"

namespace js {

namespace {

// Computes JavaScript's binary operators on script values. apply_binary and
// apply_arithmetic_operator answer common pairs of Numbers at once and hand the rest to the paths
// for addition, numeric, bitwise, ordering, equality, `in` and `instanceof`. Arithmetic and
// ordering convert the left operand before the right one, which may run script, and only then
// choose between Number and BigInt. BigInt kernels and the reading of long texts are charged to
// the interpreter first, so each charge must stay ahead of the work it pays for. Failures travel
// up through JS_TRY, and a kernel's empty optional becomes a RangeError.
constexpr std::string_view k_mix_message = "Cannot mix BigInt and other types, use explicit conversions";

// The refusal shared by addition, the numeric and the bitwise operators. They reach it with
// exactly one BigInt and one Number, since to_numeric answers nothing else on success.
std::unexpected<EngineError> mixed_types() { return type_error(std::string(k_mix_message)); }

// The magnitude of a BigInt when it is below 2^64.
std::optional<std::uint64_t> magnitude_u64(const BigInt& value) {
    // A limb holds 32 bits, so two limbs cover everything below 2^64. Zero has no limbs and comes
    // out as 0. The sign is not looked at here; callers read `negative` themselves.
    if (value.mag.size() > 2) return std::nullopt;
    std::uint64_t magnitude = 0;
    // Limbs are stored least significant first, so the walk starts at the top: limbs {5, 1} give
    // 1, then (1 << 32) | 5 = 4294967301.
    for (std::size_t i = value.mag.size(); i > 0; --i) magnitude = (magnitude << 32) | value.mag[i - 1];
    return magnitude;
}

double number_operation(double left, double right, NumericOp op) {
    switch (op) {
    case NumericOp::Sub: return left - right;
    case NumericOp::Mul: return left * right;
    case NumericOp::Div: return left / right;
    // fmod is exact and keeps the dividend's sign: NaN for an infinite
    // dividend or a zero divisor, the dividend for an infinite divisor.
    case NumericOp::Mod: {
        // Integral operands within int32 (the everyday `i % n`) take the
        // integer remainder, which is exactly fmod's answer, for less; a
        // zero result keeps the dividend's sign as fmod does.
        if (left >= -2147483648.0 && left <= 2147483647.0 && right >= -2147483648.0 && right <= 2147483647.0) {
            // The range test above keeps both casts defined. A NaN fails it as well, because its
            // comparisons are all false, and goes on to fmod.
            const auto l = static_cast<std::int32_t>(left);
            const auto r = static_cast<std::int32_t>(right);
            // Comparing back rejects fractions: 5.5 casts to 5 and is left to fmod. A zero divisor
            // would be undefined for integers, and so would -2147483648 % -1, whose quotient
            // overflows; both take fmod too.
            if (l == left && r == right && r != 0 && r != -1) {
                const std::int32_t m = l % r;
                // An int32 has no negative zero, so the sign is restored here: -4 % 2 has
                // remainder 0 and answers -0, and so does -0 % 5.
                if (m == 0 && std::signbit(left)) return -0.0;
                return m;
            }
        }
        return std::fmod(left, right);
    }
    // std::pow is no substitute: it answers 1 for 1 raised to an infinite power, where JavaScript
    // answers NaN.
    case NumericOp::Exp: return number_exponentiate(left, right);
    }
    return std::nan("");
}

// Every limb below the top one counts 32 bits and the top one its significant bits: limbs {0, 1}
// give 32 + 1 = 33. This relies on the top limb not being zero, and on zero having no limbs, which
// is answered first because back() needs an element.
std::uint64_t bit_length(const BigInt& value) {
    if (value.mag.empty()) return 0;
    return 32 * (value.mag.size() - 1) + static_cast<std::uint64_t>(std::bit_width(value.mag.back()));
}

// The estimated work of `left op right` (runtime/bigint_work.hpp), charged
// before the operation runs. An operation the kernels refuse from the
// operands' sizes alone (a product or power surely over the size limit)
// does no work and costs nothing here.
std::uint64_t numeric_work(const BigInt& left, const BigInt& right, NumericOp op) {
    const std::uint64_t n = left.mag.size();
    const std::uint64_t m = right.mag.size();
    switch (op) {
    case NumericOp::Sub: return bigint_linear_work(std::max(n, m));
    case NumericOp::Mul:
        // A product of n and m limbs has at least n + m - 1 limbs, so one over the limit by this
        // count is certain to be refused. With a zero operand there is nothing to multiply.
        if (n == 0 || m == 0 || n + m - 1 > BigInt::k_max_limbs) return 0;
        return bigint_product_work(n, m);
    case NumericOp::Div:
    case NumericOp::Mod: return bigint_quotient_work(n, m);
    case NumericOp::Exp: {
        if (right.negative || m > 2 || n == 0) return 0;
        // An exponent of zero has no limbs, so mag[0] may be read only when m is not 0.
        std::uint64_t exponent = m == 0 ? 0 : right.mag[0];
        if (m == 2) exponent |= std::uint64_t{right.mag[1]} << 32;
        // A base of b bits raised to e stays below 2^(b * e), so this bounds the result's bits
        // from above: 3 ** 5 is estimated at 2 * 5 = 10 bits, and 243 needs 8. The product is
        // taken in 128 bits because the exponent alone can fill 64.
        const unsigned __int128 bits = static_cast<unsigned __int128>(bit_length(left)) * exponent;
        if (bits > 32 * BigInt::k_max_limbs) return 0;
        return bigint_power_work(static_cast<std::uint64_t>(bits / 32) + 1);
    }
    }
    return 0;
}

std::uint64_t bitwise_work(const BigInt& left, const BigInt& right, BitwiseOp op) {
    const std::uint64_t n = left.mag.size();
    switch (op) {
    case BitwiseOp::And:
    case BitwiseOp::Or:
    case BitwiseOp::Xor: return 2 * bigint_linear_work(std::max<std::uint64_t>(n, right.mag.size()));
    case BitwiseOp::Shl:
    case BitwiseOp::Shr: {
        // The result's limbs: a left shift adds one per 32 bits of distance
        // unless it is refused for passing the limit.
        const std::optional<std::uint64_t> distance = magnitude_u64(right);
        // `!=` acts as an exclusive or: a negative count turns the shift round, so `x << -3n` is
        // weighed as a right shift by 3. bigint_shift settles the direction by the same rule, and
        // the two must agree.
        const bool left_shift = (op == BitwiseOp::Shl) != right.negative;
        // A right shift is charged by the value's own limbs, whatever the distance. A distance of
        // 2^64 or more has no usable number and is charged alike.
        if (!left_shift || !distance) return bigint_linear_work(n);
        if (*distance / 32 > BigInt::k_max_limbs) return 0;
        // A shift by 70 counts 70 / 32 = 2 limbs on top of the value's own.
        return bigint_linear_work(n + *distance / 32);
    }
    // bigint_bitwise answers this operator with a type error, so there is no work to charge.
    case BitwiseOp::UShr: return 0;
    }
    return 0;
}

// Runs a kernel that apply_numeric_operator has already charged for. The kernels report a refusal
// as an empty optional, and each case turns it into the RangeError that fits the operator.
JsResult bigint_operation(const BigInt& left, const BigInt& right, NumericOp op) {
    switch (op) {
    case NumericOp::Sub: return bigint_result(BigInt::sub(left, right));
    case NumericOp::Mul: return bigint_result(BigInt::mul(left, right));
    case NumericOp::Div:
    case NumericOp::Mod: {
        std::optional<BigIntDivRem> divided = BigInt::div_rem(left, right);
        if (!divided) return range_error(std::string(k_bigint_division_by_zero_message));
        // The kernel computes quotient and remainder together. The wanted one is moved out of the
        // local pair, which spares a copy of its limbs.
        return JsValue::bigint(std::move(op == NumericOp::Div ? divided->quotient : divided->remainder));
    }
    case NumericOp::Exp: {
        std::optional<BigInt> power = BigInt::pow(left, right);
        // An empty power carries no reason, so every refusal by the kernel raises this one
        // message.
        if (!power) return range_error(std::string(k_bigint_exponent_message));
        return JsValue::bigint(std::move(*power));
    }
    }
    return Interpreter::internal_error("unknown numeric operator");
}

// Operands wrap to 32 bits before the operation. The result is a double because `>>>` can exceed
// int32: -1 >>> 0 is 4294967295.
double number_bitwise(double left, double right, BitwiseOp op) {
    // Only the low five bits of the count matter, as JavaScript requires: a count of 33 shifts by
    // 1 and a count of -1 by 31. The mask also keeps the C++ shifts defined, which they would not
    // be from 32 on.
    const std::uint32_t count = to_uint32(right) & 31;
    switch (op) {
    case BitwiseOp::And: return to_int32(left) & to_int32(right);
    case BitwiseOp::Or: return to_int32(left) | to_int32(right);
    case BitwiseOp::Xor: return to_int32(left) ^ to_int32(right);
    // Shifted as unsigned: a left shift into the sign bit is no overflow.
    case BitwiseOp::Shl: return static_cast<std::int32_t>(static_cast<std::uint32_t>(to_int32(left)) << count);
    // The left side is signed, so the sign bit is copied in: -8 >> 1 is -4. UShr below starts from
    // to_uint32 and brings in zeros instead.
    case BitwiseOp::Shr: return to_int32(left) >> count;
    case BitwiseOp::UShr: return to_uint32(left) >> count;
    }
    return 0;
}

// Expects apply_bitwise_operator to have charged the work. Shifts go through bigint_shift, which
// deals with negative counts and with distances too large for 64 bits.
JsResult bigint_bitwise(const BigInt& left, const BigInt& right, BitwiseOp op) {
    switch (op) {
    case BitwiseOp::And: return JsValue::bigint(BigInt::bitwise(left, right, BigIntBitOp::And));
    case BitwiseOp::Or: return JsValue::bigint(BigInt::bitwise(left, right, BigIntBitOp::Or));
    case BitwiseOp::Xor: return JsValue::bigint(BigInt::bitwise(left, right, BigIntBitOp::Xor));
    case BitwiseOp::Shl: return bigint_shift(left, right, ShiftDirection::Left);
    case BitwiseOp::Shr: return bigint_shift(left, right, ShiftDirection::Right);
    case BitwiseOp::UShr: return type_error("BigInts have no unsigned right shift");
    }
    return Interpreter::internal_error("unknown bitwise operator");
}

// A primitive as a Number for comparison, raising nothing (a Symbol is NaN).
double comparison_number(const JsValue& value) {
    switch (value.kind()) {
    case JsValue::Kind::Null: return 0;
    case JsValue::Kind::Bool: return value.as_bool() ? 1 : 0;
    case JsValue::Kind::Number: return value.as_number();
    case JsValue::Kind::Str: return string_to_number(value.as_string().view());
    // Undefined ends here as well. NaN is unordered against everything, so `undefined < 1` and
    // `undefined >= 1` are both false.
    default: return std::nan("");
    }
}

// The three-way order of `big` against another primitive; unordered for a
// NaN, a string that is no BigInt literal, and every other kind. Comparing
// two BigInts may read every limb; a string is read as a BigInt first.
JsExpected<std::partial_ordering> compare_bigint_with(Interpreter& interp, const BigInt& big, const JsValue& other) {
    switch (other.kind()) {
    case JsValue::Kind::BigInt:
        // The shorter operand bounds how many limbs can be compared in pairs, so the smaller count
        // is charged.
        JS_TRY(interp.charge_work(std::min(big.mag.size(), other.as_bigint().mag.size()), k_bigint_work_per_step));
        return BigInt::cmp(big, other.as_bigint());
    case JsValue::Kind::Number: return BigInt::cmp_f64(big, other.as_number());
    case JsValue::Kind::Str: {
        std::optional<BigInt> parsed = JS_TRY(string_to_bigint_paid(interp, other.as_string().view()));
        // Unordered fails each of the four ordering tests and the equivalence test of
        // loose_equals, so `1n < "x"` and `1n == "x"` are both false without an error.
        if (!parsed) return std::partial_ordering::unordered;
        return BigInt::cmp(big, *parsed);
    }
    default: return std::partial_ordering::unordered;
    }
}

// A Number or string operand as a Number, paying for a long text.
JsExpected<double> comparison_number(Interpreter& interp, const JsValue& value) {
    // Only a string's conversion grows with its length, so only strings are charged; other kinds
    // go to the overload that needs no interpreter.
    if (value.is_string()) return string_to_number_paid(interp, value.as_string().view());
    return comparison_number(value);
}

// Strict equality, with two long strings of one size compared a window at
// a time and paid for.
JsExpected<bool> strict_equals_paid(Interpreter& interp, const JsValue& x, const JsValue& y) {
    // Equal byte sizes are needed for two strings to be equal, so only such pairs are worth a
    // metered comparison. Any other pair, strings of different sizes included, goes to
    // strict_equals without a charge.
    if (x.is_string() && y.is_string() && x.as_string().byte_size() == y.as_string().byte_size()) {
        WorkMeter meter(interp, k_bytes_per_step);
        return JS_TRY(compare_text(x.as_string().view(), y.as_string().view(), meter)) == 0;
    }
    return JsValue::strict_equals(x, y);
}

// An unordered result satisfies none of the four operators. For that reason `<=` tests for less or
// equivalent and cannot be written as the negation of `>`: with a NaN operand both must be false.
bool comparison_holds(std::partial_ordering order, ComparisonOp op) {
    switch (op) {
    case ComparisonOp::Lt: return order == std::partial_ordering::less;
    case ComparisonOp::Gt: return order == std::partial_ordering::greater;
    case ComparisonOp::LtEq: return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
    case ComparisonOp::GtEq:
        return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
    }
    return false;
}

// Gives the order as seen from the other operand, for a BigInt on the right. `1 < 2n` compares 2n
// against 1, gets greater, and turns it into less. Equivalent and unordered read the same from
// both sides.
std::partial_ordering reversed(std::partial_ordering order) {
    if (order == std::partial_ordering::less) return std::partial_ordering::greater;
    if (order == std::partial_ordering::greater) return std::partial_ordering::less;
    return order;
}

// `key in container`.
JsResult eval_in(Interpreter& interp, const JsValue& key, const JsValue& container) {
    // Proxies come first because a trap may decide the answer, while the path below looks at
    // ordinary objects and their stored properties.
    if (std::optional<ObjId> proxy = interp.proxy_id_of(container)) {
        PropertyKey property = key.is_symbol() ? PropertyKey::symbol(key.as_symbol())
                                               : PropertyKey::string(JS_TRY(interp.to_string(key)));
        return JsValue::boolean(JS_TRY(guarded_proxy_has(interp, *proxy, property)));
    }
    // The container is checked before the key is converted.
    if (!is_object_like(container))
        return type_error("Cannot use 'in' to search a non-object (" + std::string(interp.typeof_name(container)) +
                          ")");
    // A function keeps its properties in an object record of its own, which has to be fetched
    // before the lookup and may fail to be.
    const ObjId object =
        container.is_object() ? container.as_object() : JS_TRY(interp.function_object(container.as_function()));
    // Symbols are looked up as they are: converting one to a string would raise an error, and
    // there are no name bytes to charge.
    if (key.is_symbol()) return JsValue::boolean(JS_TRY(interp.ordinary_has_symbol_property(object, key.as_symbol())));
    JsString name = JS_TRY(interp.to_string(key));
    // The lookup hashes the name, so a long key pays by its bytes before it starts.
    JS_TRY(interp.charge_work(name.byte_size(), k_hashed_bytes_per_step));
    return JsValue::boolean(JS_TRY(interp.ordinary_has_property(object, name.view())));
}

}  // namespace

// --- Conversions and number helpers -------------------------------------------------

std::int32_t to_int32(double value) { return static_cast<std::int32_t>(to_uint32(value)); }

std::uint32_t to_uint32(double value) {
    // NaN and the infinities have no integer value and casting them would be undefined; they map
    // to 0, as do both zeros.
    if (!std::isfinite(value) || value == 0) return 0;
    constexpr double k_two_32 = 4294967296.0;
    // Exact: fmod of an integral double is integral and below 2^32 in
    // magnitude, so the cast below is in range.
    double wrapped = std::fmod(std::trunc(value), k_two_32);
    // fmod keeps the dividend's sign, so a negative remainder moves up by one period: -1 becomes
    // 4294967295. A positive one is ready as it is: 4294967297.5 truncates to 4294967297 and wraps
    // to 1.
    if (wrapped < 0) wrapped += k_two_32;
    return static_cast<std::uint32_t>(wrapped);
}

// On success the answer is a Number or a BigInt and nothing else; the operators rely on this when
// they test just those two kinds. An object is made primitive first, which may run script, and a
// Symbol is refused.
JsResult to_numeric(Interpreter& interp, const JsValue& value) {
    JsValue primitive = value;
    if (is_object_like(value)) primitive = JS_TRY(interp.to_primitive(value, PrimitiveHint::Number));
    switch (primitive.kind()) {
    case JsValue::Kind::Symbol: return type_error("Cannot convert a Symbol value to a number");
    case JsValue::Kind::BigInt:
    case JsValue::Kind::Number: return primitive;
    case JsValue::Kind::Undefined: return JsValue::number(std::nan(""));
    case JsValue::Kind::Null: return JsValue::number(0);
    case JsValue::Kind::Bool: return JsValue::number(primitive.as_bool() ? 1 : 0);
    case JsValue::Kind::Str:
        return JsValue::number(JS_TRY(string_to_number_paid(interp, primitive.as_string().view())));
    case JsValue::Kind::Function:
    // to_primitive is expected to answer a primitive or fail, so an object at this point is
    // reported as an internal error and not as a script's type error.
    case JsValue::Kind::Object: break;
    }
    return Interpreter::internal_error("ToPrimitive answered an object");
}

// Accepts a BigInt where the arithmetic operators would refuse to mix it with a Number. A double
// has 53 significant bits, so a large BigInt can lose its low digits.
JsExpected<double> numeric_to_number(Interpreter& interp, const JsValue& value) {
    const JsValue numeric = JS_TRY(to_numeric(interp, value));
    if (numeric.is_bigint()) return BigInt::to_f64(numeric.as_bigint());
    return numeric.as_number();
}

// The charge comes first, so a refused charge returns before any of the text is parsed.
JsExpected<double> string_to_number_paid(Interpreter& interp, std::string_view text) {
    JS_TRY(interp.charge_work(text.size(), k_number_text_bytes_per_step));
    return string_to_number(text);
}

// Charges in two stages, because the cost of building limbs depends on the digit count and radix,
// which are known only once the text is read. The result has two layers: an error means the charge
// failed, while a successful empty optional means the text is no BigInt literal.
JsExpected<std::optional<BigInt>> string_to_bigint_paid(Interpreter& interp, std::string_view text) {
    JS_TRY(interp.charge_work(text.size(), k_bytes_per_step));
    std::optional<BigIntDigits> digits = read_bigint_digits(text);
    if (!digits) return std::optional<BigInt>();
    JS_TRY(interp.charge_work(bigint_parse_work(digits->values.size(), digits->radix), k_bigint_work_per_step));
    return bigint_from_digits(*digits);
}

// The cost is estimated from the limb count and the radix alone, so it can be charged before any
// digit is produced.
JsExpected<std::string> bigint_text_paid(Interpreter& interp, const BigInt& value, unsigned radix) {
    JS_TRY(interp.charge_work(bigint_text_work(value.mag.size(), radix), k_bigint_work_per_step));
    return value.to_string_radix(radix);
}

JsExpected<int> compare_text(std::string_view a, std::string_view b, WorkMeter& meter) {
    const std::size_t common = std::min(a.size(), b.size());
    // One text seen twice (a string and its copies share their bytes).
    if (a.data() == b.data()) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    // Each window is paid for before it is read. A difference near the start costs only the
    // windows up to it, and a failed charge stops the comparison there.
    for (std::size_t pos = 0; pos < common; pos += k_compare_window) {
        const std::size_t size = std::min(k_compare_window, common - pos);
        JS_TRY(meter.add(size));
        // memcmp compares bytes as unsigned, which the code-point order of UTF-8 depends on. Only
        // the sign of the result has a meaning for callers.
        if (const int order = std::memcmp(a.data() + pos, b.data() + pos, size); order != 0) return order;
    }
    // The common part is equal here, so the shorter text sorts first: "ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Turns the empty optional of a size-limited kernel into the script's RangeError, and moves a
// present value into the result.
JsResult bigint_result(std::optional<BigInt> value) {
    if (!value) return range_error(std::string(k_bigint_too_large_message));
    return JsValue::bigint(std::move(*value));
}

JsResult bigint_shift(const BigInt& value, const BigInt& count, ShiftDirection direction) {
    if (count.is_zero()) return JsValue::bigint(value);
    // A negative count reverses the direction, so `x >> -3n` shifts left by 3. From here on the
    // distance is the count's magnitude alone.
    const bool left = (direction == ShiftDirection::Left) != count.negative;
    std::optional<std::uint64_t> distance = magnitude_u64(count);
    if (!distance) {
        if (left) return range_error(std::string(k_bigint_too_large_message));
        // A right shift this long pushes out every bit. It rounds towards negative infinity, so a
        // negative value ends at -1 and any other at 0.
        return JsValue::bigint(BigInt::from_i64(value.negative ? -1 : 0));
    }
    if (!left) return JsValue::bigint(BigInt::shr(value, *distance));
    constexpr std::uint64_t k_max_shift = static_cast<std::uint64_t>(INT64_MAX);
    // shl takes a signed distance. Without the clamp a distance of 2^63 or more would turn
    // negative in the cast.
    return bigint_result(BigInt::shl(value, static_cast<std::int64_t>(std::min(*distance, k_max_shift))));
}

// --- Arithmetic and bitwise operators --------------------------------------------------

JsResult apply_addition(Interpreter& interp, const JsValue& left, const JsValue& right) {
    // Both operands become primitive before either kind is looked at, since an object may turn
    // into a string: `[1] + 2` is "12". The order is visible to scripts, whose conversion methods
    // may have side effects.
    JsValue lprim = JS_TRY(interp.to_primitive(left, PrimitiveHint::Default));
    JsValue rprim = JS_TRY(interp.to_primitive(right, PrimitiveHint::Default));
    // One string is enough to make this a concatenation: `1 + "2"` is "12", not 3.
    if (lprim.is_string() || rprim.is_string()) {
        JsString ltext = JS_TRY(interp.to_string(lprim));
        JsString rtext = JS_TRY(interp.to_string(rprim));
        std::optional<JsString> joined = JsString::concat(ltext, rtext);
        // concat answers nothing when the joined text may not be built, and the script sees a
        // RangeError.
        if (!joined) return range_error("Invalid string length");
        return JsValue::string(std::move(*joined));
    }
    // The operands are primitives by now, so no conversion method runs a second time; a Symbol is
    // still refused here.
    JsValue lnum = JS_TRY(to_numeric(interp, lprim));
    JsValue rnum = JS_TRY(to_numeric(interp, rprim));
    if (lnum.is_number() && rnum.is_number()) return JsValue::number(lnum.as_number() + rnum.as_number());
    if (lnum.is_bigint() && rnum.is_bigint()) {
        const BigInt& l = lnum.as_bigint();
        const BigInt& r = rnum.as_bigint();
        JS_TRY(interp.charge_work(bigint_linear_work(std::max(l.mag.size(), r.mag.size())), k_bigint_work_per_step));
        return bigint_result(BigInt::add(l, r));
    }
    return mixed_types();
}

// Converts both operands before comparing their kinds, so the right one's conversion runs, and its
// error wins, even when the pair is then refused as mixed. The work estimate needs the converted
// limbs, so it sits between conversion and operation.
JsResult apply_numeric_operator(Interpreter& interp, const JsValue& left, const JsValue& right, NumericOp op) {
    JsValue lnum = JS_TRY(to_numeric(interp, left));
    JsValue rnum = JS_TRY(to_numeric(interp, right));
    if (lnum.is_number() && rnum.is_number())
        return JsValue::number(number_operation(lnum.as_number(), rnum.as_number(), op));
    if (lnum.is_bigint() && rnum.is_bigint()) {
        JS_TRY(interp.charge_work(numeric_work(lnum.as_bigint(), rnum.as_bigint(), op), k_bigint_work_per_step));
        return bigint_operation(lnum.as_bigint(), rnum.as_bigint(), op);
    }
    return mixed_types();
}

// Takes the same steps as apply_numeric_operator. Here Numbers wrap to 32 bits, while BigInts keep
// their full length and are charged for it.
JsResult apply_bitwise_operator(Interpreter& interp, const JsValue& left, const JsValue& right, BitwiseOp op) {
    JsValue lnum = JS_TRY(to_numeric(interp, left));
    JsValue rnum = JS_TRY(to_numeric(interp, right));
    if (lnum.is_number() && rnum.is_number())
        return JsValue::number(number_bitwise(lnum.as_number(), rnum.as_number(), op));
    if (lnum.is_bigint() && rnum.is_bigint()) {
        JS_TRY(interp.charge_work(bitwise_work(lnum.as_bigint(), rnum.as_bigint(), op), k_bigint_work_per_step));
        return bigint_bitwise(lnum.as_bigint(), rnum.as_bigint(), op);
    }
    return mixed_types();
}

// Computes the value of a compound assignment such as `a += b` from operands already evaluated;
// storing it is left to the caller.
JsResult apply_arithmetic_operator(Interpreter& interp, AssignOp op, const JsValue& left, const JsValue& right) {
    // Two numbers, as the operators below answer them.
    if (left.is_number() && right.is_number()) {
        const double l = left.as_number();
        const double r = right.as_number();
        switch (op) {
        case AssignOp::Add: return JsValue::number(l + r);
        case AssignOp::Sub: return JsValue::number(l - r);
        case AssignOp::Mul: return JsValue::number(l * r);
        case AssignOp::Div: return JsValue::number(l / r);
        // The remaining operators, `%=` and `**=` among them, go on to the switch below, which
        // handles Numbers as well.
        default: break;
        }
    }
    switch (op) {
    case AssignOp::Add: return apply_addition(interp, left, right);
    case AssignOp::Sub: return apply_numeric_operator(interp, left, right, NumericOp::Sub);
    case AssignOp::Mul: return apply_numeric_operator(interp, left, right, NumericOp::Mul);
    case AssignOp::Div: return apply_numeric_operator(interp, left, right, NumericOp::Div);
    case AssignOp::Mod: return apply_numeric_operator(interp, left, right, NumericOp::Mod);
    case AssignOp::Exp: return apply_numeric_operator(interp, left, right, NumericOp::Exp);
    case AssignOp::Shl: return apply_bitwise_operator(interp, left, right, BitwiseOp::Shl);
    case AssignOp::Shr: return apply_bitwise_operator(interp, left, right, BitwiseOp::Shr);
    case AssignOp::UShr: return apply_bitwise_operator(interp, left, right, BitwiseOp::UShr);
    case AssignOp::BitAnd: return apply_bitwise_operator(interp, left, right, BitwiseOp::And);
    case AssignOp::BitOr: return apply_bitwise_operator(interp, left, right, BitwiseOp::Or);
    case AssignOp::BitXor: return apply_bitwise_operator(interp, left, right, BitwiseOp::Xor);
    // Plain assignment computes nothing, and the logical forms must decide whether the right side
    // is evaluated at all, which is too late once both values are here.
    case AssignOp::Assign:
    case AssignOp::And:
    case AssignOp::Or:
    case AssignOp::Nullish: break;
    }
    return Interpreter::internal_error("a plain or logical assignment reached the arithmetic operators");
}

// --- Comparison and equality -------------------------------------------------------------

JsResult abstract_relational_compare(Interpreter& interp, const JsValue& left, const JsValue& right,
                                     ComparisonOp op) {
    // The operator is passed in, so `>` need not be computed as `<` with swapped operands, and the
    // left operand is converted first for all four.
    JsValue lprim = JS_TRY(interp.to_primitive(left, PrimitiveHint::Number));
    JsValue rprim = JS_TRY(interp.to_primitive(right, PrimitiveHint::Number));
    // Text order applies only between two strings: "10" < "9" is true, while "10" < 9 compares as
    // numbers and is false.
    if (lprim.is_string() && rprim.is_string()) {
        // UTF-8 byte order is code-point order.
        WorkMeter meter(interp, k_bytes_per_step);
        const int order = JS_TRY(compare_text(lprim.as_string().view(), rprim.as_string().view(), meter));
        return JsValue::boolean(comparison_holds(order <=> 0, op));
    }
    if (lprim.is_bigint())
        return JsValue::boolean(comparison_holds(JS_TRY(compare_bigint_with(interp, lprim.as_bigint(), rprim)), op));
    // compare_bigint_with wants its BigInt first, so the operands trade places and the order is
    // turned back.
    if (rprim.is_bigint())
        return JsValue::boolean(
            comparison_holds(reversed(JS_TRY(compare_bigint_with(interp, rprim.as_bigint(), lprim))), op));
    const double l = JS_TRY(comparison_number(interp, lprim));
    const double r = JS_TRY(comparison_number(interp, rprim));
    // The three-way comparison of doubles is unordered when either is NaN, which makes the answer
    // false for each operator.
    return JsValue::boolean(comparison_holds(l <=> r, op));
}

JsExpected<bool> loose_equals(Interpreter& interp, const JsValue& x_in, const JsValue& y_in) {
    JsValue x = x_in;
    JsValue y = y_in;
    // Each pass either answers or replaces an object or a Boolean by a
    // primitive that is neither, so the loop runs at most a few times.
    for (;;) {
        // Operands of one kind need no conversion, so two objects are compared as they are and no
        // script runs.
        if (x.kind() == y.kind()) return strict_equals_paid(interp, x, y);
        if (x.is_nullish() || y.is_nullish()) {
            const JsValue& other = x.is_nullish() ? y : x;
            if (other.is_nullish()) return true;
            // A Boolean beside null or undefined is not answered yet: `null == false` becomes
            // `null == 0` below, and the next pass answers false here.
            if (!other.is_bool()) return false;
        }
        // Text that is no number converts to NaN, which equals nothing, so the comparison is false
        // and raises no error.
        if (x.is_number() && y.is_string())
            return x.as_number() == JS_TRY(string_to_number_paid(interp, y.as_string().view()));
        if (x.is_string() && y.is_number())
            return JS_TRY(string_to_number_paid(interp, x.as_string().view())) == y.as_number();
        if (x.is_bigint() && (y.is_string() || y.is_number()))
            return JS_TRY(compare_bigint_with(interp, x.as_bigint(), y)) == std::partial_ordering::equivalent;
        if (y.is_bigint() && (x.is_string() || x.is_number()))
            return JS_TRY(compare_bigint_with(interp, y.as_bigint(), x)) == std::partial_ordering::equivalent;
        // `true == "1"` becomes `1 == "1"` and is answered by the Number and string case on the
        // next pass.
        if (x.is_bool()) {
            x = JsValue::number(x.as_bool() ? 1 : 0);
            continue;
        }
        if (y.is_bool()) {
            y = JsValue::number(y.as_bool() ? 1 : 0);
            continue;
        }
        const auto is_primitive_operand = [](const JsValue& v) {
            return v.is_number() || v.is_string() || v.is_symbol() || v.is_bigint();
        };
        // The object is converted only against a primitive of these four kinds. A Boolean partner
        // has become a Number by then, and nullish ones were answered above.
        if (is_object_like(x) && is_primitive_operand(y)) {
            x = JS_TRY(interp.to_primitive(x, PrimitiveHint::Default));
            continue;
        }
        if (is_object_like(y) && is_primitive_operand(x)) {
            y = JS_TRY(interp.to_primitive(y, PrimitiveHint::Default));
            continue;
        }
        // What remains has no conversion that could make it equal, such as a Symbol beside a
        // string or a function beside a plain object.
        return false;
    }
}

// --- in and instanceof -------------------------------------------------------------------

JsExpected<bool> guarded_proxy_has(Interpreter& interp, ObjId proxy, const PropertyKey& key) {
    return interp.guarded([&] { return interp.proxy_has(proxy, key); });
}

JsResult instance_of(Interpreter& interp, const JsValue& value, const JsValue& target) {
    if (is_object_like(target)) {
        // The target's own Symbol.hasInstance method is asked before the prototype chain, so it
        // can give any answer it likes, which is then coerced to a Boolean. It also lets a target
        // that is no function stand on the right.
        JsValue checker = JS_TRY(interp.get_symbol(target, interp.symbol(WellKnownSymbol::HasInstance)));
        if (checker.is_function()) {
            std::vector<JsValue> args;
            args.push_back(value);
            JsValue answer = JS_TRY(interp.call_function(checker.as_function(), target, std::move(args)));
            return JsValue::boolean(to_boolean(answer));
        }
    }
    // Primitives arrive here directly, as in `x instanceof 5`, and so do objects without a
    // callable handler.
    if (!target.is_function()) return type_error("right-hand side of 'instanceof' is not callable");
    // Read as stored: neither a getter nor a proxy trap runs, so a bound
    // function (which has no "prototype") fails here.
    const ObjId constructor = JS_TRY(interp.function_object(target.as_function()));
    JsValue prototype = JS_TRY(interp.plain_value_in_chain(constructor, "prototype"));
    if (!prototype.is_object() && !prototype.is_function())
        return type_error("'instanceof' constructor has a non-object 'prototype'");
    // Links are compared as records: a function's is its own object.
    const ObjId wanted = *JS_TRY(prototype_link(interp, prototype));
    return JsValue::boolean(JS_TRY(prototype_chain_holds(interp, value, wanted)));
}

// --- The binary expression ----------------------------------------------------------------

JsResult apply_binary(Interpreter& interp, BinaryOp op, const JsValue& left, const JsValue& right) {
    // Two numbers, the common case of loops and arithmetic, need none of the
    // conversions: the results below are what the general paths answer.
    if (left.is_number() && right.is_number()) {
        const double l = left.as_number();
        const double r = right.as_number();
        // Only operators that two Numbers settle without the interpreter are answered here. `**`,
        // `in` and `instanceof` fall through to the switch below.
        switch (op) {
        case BinaryOp::Add: return JsValue::number(l + r);
        case BinaryOp::Sub: return JsValue::number(l - r);
        case BinaryOp::Mul: return JsValue::number(l * r);
        case BinaryOp::Div: return JsValue::number(l / r);
        case BinaryOp::Mod: return JsValue::number(number_operation(l, r, NumericOp::Mod));
        case BinaryOp::BitAnd: return JsValue::number(number_bitwise(l, r, BitwiseOp::And));
        case BinaryOp::BitOr: return JsValue::number(number_bitwise(l, r, BitwiseOp::Or));
        case BinaryOp::BitXor: return JsValue::number(number_bitwise(l, r, BitwiseOp::Xor));
        case BinaryOp::Shl: return JsValue::number(number_bitwise(l, r, BitwiseOp::Shl));
        case BinaryOp::Shr: return JsValue::number(number_bitwise(l, r, BitwiseOp::Shr));
        case BinaryOp::UShr: return JsValue::number(number_bitwise(l, r, BitwiseOp::UShr));
        // C++ comparisons treat NaN as scripts expect: these four and `==` are false and `!=` is
        // true. Zero and negative zero count as equal.
        case BinaryOp::Lt: return JsValue::boolean(l < r);
        case BinaryOp::Gt: return JsValue::boolean(l > r);
        case BinaryOp::LtEq: return JsValue::boolean(l <= r);
        case BinaryOp::GtEq: return JsValue::boolean(l >= r);
        // Loose and strict equality differ only across kinds, so two Numbers share one answer.
        case BinaryOp::Eq:
        case BinaryOp::StrictEq: return JsValue::boolean(l == r);
        case BinaryOp::NotEq:
        case BinaryOp::StrictNotEq: return JsValue::boolean(l != r);
        default: break;
        }
    }
    switch (op) {
    case BinaryOp::Add: return apply_addition(interp, left, right);
    case BinaryOp::Sub: return apply_numeric_operator(interp, left, right, NumericOp::Sub);
    case BinaryOp::Mul: return apply_numeric_operator(interp, left, right, NumericOp::Mul);
    case BinaryOp::Div: return apply_numeric_operator(interp, left, right, NumericOp::Div);
    case BinaryOp::Mod: return apply_numeric_operator(interp, left, right, NumericOp::Mod);
    case BinaryOp::Exp: return apply_numeric_operator(interp, left, right, NumericOp::Exp);
    case BinaryOp::Eq: return JsValue::boolean(JS_TRY(loose_equals(interp, left, right)));
    // JS_TRY unwraps the answer before the negation, so an error in a conversion is passed up and
    // not turned into true.
    case BinaryOp::NotEq: return JsValue::boolean(!JS_TRY(loose_equals(interp, left, right)));
    case BinaryOp::StrictEq: return JsValue::boolean(JS_TRY(strict_equals_paid(interp, left, right)));
    case BinaryOp::StrictNotEq: return JsValue::boolean(!JS_TRY(strict_equals_paid(interp, left, right)));
    case BinaryOp::Lt: return abstract_relational_compare(interp, left, right, ComparisonOp::Lt);
    case BinaryOp::Gt: return abstract_relational_compare(interp, left, right, ComparisonOp::Gt);
    case BinaryOp::LtEq: return abstract_relational_compare(interp, left, right, ComparisonOp::LtEq);
    case BinaryOp::GtEq: return abstract_relational_compare(interp, left, right, ComparisonOp::GtEq);
    // The left operand is the key and the right one the object searched.
    case BinaryOp::In: return eval_in(interp, left, right);
    case BinaryOp::Instanceof: return instance_of(interp, left, right);
    case BinaryOp::BitAnd: return apply_bitwise_operator(interp, left, right, BitwiseOp::And);
    case BinaryOp::BitOr: return apply_bitwise_operator(interp, left, right, BitwiseOp::Or);
    case BinaryOp::BitXor: return apply_bitwise_operator(interp, left, right, BitwiseOp::Xor);
    case BinaryOp::Shl: return apply_bitwise_operator(interp, left, right, BitwiseOp::Shl);
    case BinaryOp::Shr: return apply_bitwise_operator(interp, left, right, BitwiseOp::Shr);
    case BinaryOp::UShr: return apply_bitwise_operator(interp, left, right, BitwiseOp::UShr);
    }
    return Interpreter::internal_error("unknown binary operator");
}

}  // namespace js
