// BigInt conversions, asIntN/asUintN and the toString radix check.

#include "builtins/bigint_constructor.hpp"

#include <optional>
#include <vector>

#include "interpreter/integer_conversions.hpp"
#include "interpreter/operators.hpp"
#include "runtime/bigint_work.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The widths from which 1n << bits exceeds the BigInt size limit.
constexpr std::uint64_t k_too_many_bits = 2'097'120;

// x modulo 2^bits for 0 < bits < k_too_many_bits: the low bits of x's two's
// complement, the same value as the remainder of x by 2^bits brought into
// 0 … 2^bits − 1.
BigInt low_bits(std::uint64_t bits, const BigInt& x) {
    // Rounds up to whole 32-bit limbs: 32 bits need (32 + 31) / 32 = 1 limb, 33 bits need 2.
    const std::size_t limbs = static_cast<std::size_t>((bits + 31) / 32);
    BigInt mask{false, std::vector<std::uint32_t>(limbs, 0xFFFFFFFF)};
    // The top limb keeps only the low bits % 32 bits: for 33 bits the mask is 0xFFFFFFFF, then 1.
    // A multiple of 32 must skip this, since a shift by 0 would give 1 - 1 = 0 and clear the top
    // limb.
    if (bits % 32 != 0) mask.mag.back() = (std::uint32_t{1} << (bits % 32)) - 1;
    // The mask is non-negative, so the result is too, even for a negative x: -1 at 8 bits gives
    // 255.
    return BigInt::bitwise(x, mask, BigIntBitOp::And);
}

}  // namespace

JsExpected<BigInt> bigint_from_number(double value) {
    std::optional<BigInt> v = BigInt::from_f64(value);
    if (!v) return range_error("The number is not an integer and cannot be converted to a BigInt");
    return std::move(*v);
}

// Takes no interpreter, so it can charge no steps. bigint_native parses with string_to_bigint_paid
// instead and carries its own copy of the error text, so the two messages have to be changed
// together.
JsExpected<BigInt> bigint_from_string(std::string_view text) {
    std::optional<BigInt> v = string_to_bigint(text);
    if (!v) return syntax_error("Cannot convert the string to a BigInt");
    return std::move(*v);
}

JsExpected<BigInt> bigint_as_uint_n(std::uint64_t bits, const BigInt& x) {
    if (bits == 0) return BigInt{};
    // Refused before low_bits runs, so the mask it allocates is bounded by the limit.
    if (bits >= k_too_many_bits) return range_error("BigInt.asUintN bits is too large");
    return low_bits(bits, x);
}

JsExpected<BigInt> bigint_as_int_n(std::uint64_t bits, const BigInt& x) {
    // Width 0 has to leave here: bits - 1 below is unsigned and would wrap around.
    if (bits == 0) return BigInt{};
    if (bits >= k_too_many_bits) return range_error("BigInt.asIntN bits is too large");
    BigInt r = low_bits(bits, x);
    // r ≥ 2^(bits−1): bit bits−1 is set.
    const std::size_t top = static_cast<std::size_t>((bits - 1) / 32);
    // The size test covers a magnitude with fewer limbs than the width, whose absent high bits
    // count as zero. At 8 bits, 200 has bit 7 set and becomes 200 - 256 = -56, while 100 stays
    // 100. The results of shl and sub are dereferenced unchecked, which relies on the width limit
    // tested above.
    if (top < r.mag.size() && ((r.mag[top] >> ((bits - 1) % 32)) & 1) != 0)
        r = *BigInt::sub(r, *BigInt::shl(BigInt::from_i64(1), static_cast<std::int64_t>(bits)));
    return r;
}

JsExpected<unsigned> bigint_radix_argument(double radix) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    // The cast below is then always within range.
    if (!(radix >= 2 && radix <= 36)) return range_error("toString() radix must be between 2 and 36");
    return static_cast<unsigned>(radix);
}

// --- Natives ----------------------------------------------------------------

namespace {

using WidthFn = JsExpected<BigInt> (*)(std::uint64_t, const BigInt&);

// asIntN and asUintN: the width first, then the value, which is converted
// even when the width is 0.
JsResult as_n(Interpreter& interp, std::span<const JsValue> args, WidthFn width_fn) {
    // A failed width conversion returns here, before the value is converted at all.
    const std::uint64_t bits = JS_TRY(to_index(interp, argument(args, 0)));
    const JsValue x = JS_TRY(interp.to_bigint(argument(args, 1)));
    // Masking reads the value and writes a mask and a result of `bits` bits.
    if (bits > 0 && bits < k_too_many_bits)
        JS_TRY(interp.charge_work(bigint_linear_work(x.as_bigint().mag.size() + bits / 32), k_bigint_work_per_step));
    // A width over the limit was charged nothing above, because width_fn refuses it with the
    // RangeError before it builds a mask.
    BigInt result = JS_TRY(width_fn(bits, x.as_bigint()));
    return JsValue::bigint(std::move(result));
}

}  // namespace

JsResult bigint_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // Objects are reduced to a primitive once, here, so the switch below only has to deal with
    // primitives.
    const JsValue prim = JS_TRY(interp.to_primitive(argument(args, 0), PrimitiveHint::Number));
    switch (prim.kind()) {
    case JsValue::Kind::Bool: return JsValue::bigint(BigInt::from_i64(prim.as_bool() ? 1 : 0));
    case JsValue::Kind::Number: return JsValue::bigint(JS_TRY(bigint_from_number(prim.as_number())));
    case JsValue::Kind::Str: {
        // Two failures are kept apart: JS_TRY passes on an error from the paid parse itself, while
        // an empty result means the text is no BigInt literal and becomes the SyntaxError below.
        std::optional<BigInt> parsed = JS_TRY(string_to_bigint_paid(interp, prim.as_string().view()));
        if (!parsed) return syntax_error("Cannot convert the string to a BigInt");
        return JsValue::bigint(std::move(*parsed));
    }
    case JsValue::Kind::BigInt: return prim;
    // Takes the primitives without a conversion, such as undefined, null and symbols.
    default: return type_error(std::string(k_bigint_not_convertible_message));
    }
}

JsResult bigint_as_int_n_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return as_n(interp, args, bigint_as_int_n);
}

JsResult bigint_as_uint_n_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return as_n(interp, args, bigint_as_uint_n);
}

JsExpected<BigInt> this_bigint_value(const Interpreter& interp, const JsValue& value) {
    if (value.is_bigint()) return value.as_bigint();
    if (value.is_object()) {
        const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(value.as_object());
        // A wrapper around another primitive, such as a Number object, falls through to the
        // TypeError.
        if (wrapper && wrapper->value.is_bigint()) return wrapper->value.as_bigint();
    }
    return type_error(std::string(k_bigint_receiver_message));
}

JsResult bigint_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // The receiver is checked before the radix is converted, so a wrong receiver fails without
    // running script from the argument. x is a copy and stays valid while that script runs.
    const BigInt x = JS_TRY(this_bigint_value(interp, this_value));
    unsigned radix = 10;
    // An explicit undefined keeps radix 10 instead of turning into NaN, which the range check
    // would refuse.
    if (const JsValue radix_argument = argument(args, 0); !radix_argument.is_undefined()) {
        const double value = JS_TRY(interp.to_number(radix_argument));
        radix = JS_TRY(bigint_radix_argument(value));
    }
    return JsValue::string(JS_TRY(bigint_text_paid(interp, x, radix)));
}

JsResult bigint_value_of_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::bigint(JS_TRY(this_bigint_value(interp, this_value)));
}

VARN_EVERY_RUN void init_bigint(Interpreter& interp) {
    static constexpr realm::NativeSpec k_methods[] = {
        {"toString", bigint_to_string_native, 0},
        {"toLocaleString", bigint_to_string_native, 0},
        {"valueOf", bigint_value_of_native, 0},
    };
    static constexpr realm::NativeSpec k_statics[] = {
        {"asIntN", bigint_as_int_n_native, 2},
        {"asUintN", bigint_as_uint_n_native, 2},
    };
    // A plain object, not a wrapper: the methods refuse it as this. The
    // set-up may have made it already.
    Intrinsics& in = interp.intrinsics;
    // An existing prototype is kept, not replaced, so references already made to it stay good.
    if (!in.bigint_prototype) in.bigint_prototype = realm::make_plain_object(interp, in.object_prototype);
    const ObjId prototype = *in.bigint_prototype;
    realm::define_methods(interp, prototype, k_methods);
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToStringTag, JsValue::string("BigInt"),
                               realm::Attributes::C);

    // The number from make_native identifies the function from here on: it fills the constructor
    // slot, finds the function object that carries the properties, and makes the function values
    // stored below.
    const std::uint32_t bigint = realm::make_native(interp, bigint_native, "BigInt", 1);
    interp.intrinsics.bigint_constructor = bigint;
    const ObjId constructor = realm::function_object_of(interp, bigint);
    realm::define_value(interp, constructor, "prototype", JsValue::object(prototype), realm::Attributes::C);
    // Closes the loop between the two objects, so it needs both the prototype and the native to
    // exist.
    realm::define_value(interp, prototype, "constructor", JsValue::function(bigint), realm::Attributes::WC);
    realm::define_methods(interp, constructor, k_statics);
    interp.envs.declare_binding(interp.global_env, "BigInt", true, true, JsValue::function(bigint));
}

}  // namespace js
