/*
 * Checks how Numbers and BigInts become element bytes in a buffer and how they are read back. Two
 * small helpers write or read a single little-endian element at offset 0, and the tests call the
 * buffer functions directly where offset, byte order or a refused write matters. Integer kinds
 * wrap, the clamped kind saturates, and the float kinds round with ties going to the even
 * neighbour. Each test builds its own buffers, so their order does not matter.
 */
#include "runtime/element_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace js {
namespace {

const double k_inf = std::numeric_limits<double>::infinity();
const double k_nan = std::numeric_limits<double>::quiet_NaN();

// The bytes `value` writes as one element of `kind`, little-endian.
std::vector<std::uint8_t> encode(ElementKind kind, const NumericValue& value) {
    // The filler 0xAA makes a byte that was never written show up in the comparison; a zero filler
    // would hide it in the rows that expect zeros.
    std::vector<std::uint8_t> bytes(element_size(kind), 0xAA);
    EXPECT_TRUE(set_value_in_buffer(bytes, 0, kind, ByteOrder::Little, value));
    return bytes;
}

// Only for kinds that read as Numbers: std::get<double> throws std::bad_variant_access when the
// value holds a BigInt.
double decode(ElementKind kind, std::vector<std::uint8_t> bytes) {
    return std::get<double>(get_value_from_buffer(bytes, 0, kind, ByteOrder::Little));
}

TEST(ElementCodec, SizesAndKinds) {
    // Indexed by the numeric value of ElementKind, so the entries must follow the order of the
    // enum. The loop is bounded by k_element_kind_count and not by this array, so a new kind needs
    // an entry here or the loop reads past the end.
    const std::uint64_t sizes[] = {1, 1, 1, 2, 2, 4, 4, 2, 4, 8, 8, 8};
    for (std::size_t i = 0; i < k_element_kind_count; ++i) {
        auto kind = static_cast<ElementKind>(i);
        EXPECT_EQ(element_size(kind), sizes[i]) << i;
        EXPECT_EQ(is_bigint_kind(kind), i >= 10) << i;
    }
}

TEST(ElementCodec, IntegerWrapping) {
    struct Row {
        ElementKind kind;
        double value;
        std::vector<std::uint8_t> bytes;
    };
    // The value is cut toward zero and then reduced modulo 2^width: 300 becomes 300 - 256 = 44 in
    // Uint8, and -1.9 becomes -1, stored as 0xFF. NaN and the infinities store zero.
    const Row rows[] = {
        {ElementKind::Int8, 200, {0xC8}},
        {ElementKind::Int8, -1, {0xFF}},
        {ElementKind::Int8, 256, {0x00}},
        {ElementKind::Int8, 1.9, {0x01}},
        {ElementKind::Int8, -1.9, {0xFF}},
        {ElementKind::Int8, k_nan, {0x00}},
        {ElementKind::Int8, k_inf, {0x00}},
        {ElementKind::Int8, -k_inf, {0x00}},
        {ElementKind::Uint8, 300, {44}},
        {ElementKind::Uint16, -2, {0xFE, 0xFF}},
        {ElementKind::Int16, 65536 + 7, {7, 0}},
        {ElementKind::Uint32, 4294967296.0 + 5, {5, 0, 0, 0}},
        {ElementKind::Uint32, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {ElementKind::Int32, -0.0, {0, 0, 0, 0}},
        {ElementKind::Int32, 1e20, {0x00, 0x00, 0x10, 0x63}},  // 1e20 mod 2^32 = 0x63100000
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.kind)) + " " + std::to_string(row.value));
        EXPECT_EQ(encode(row.kind, NumericValue{row.value}), row.bytes);
    }
    // The kind decides how the same byte reads: 0xC8 is 200 unsigned and 200 - 256 = -56 signed.
    EXPECT_EQ(decode(ElementKind::Int8, {0xC8}), -56);
    EXPECT_EQ(decode(ElementKind::Uint8, {0xC8}), 200);
    EXPECT_EQ(decode(ElementKind::Int32, {0xFF, 0xFF, 0xFF, 0xFF}), -1);
    EXPECT_EQ(decode(ElementKind::Uint32, {0xFF, 0xFF, 0xFF, 0xFF}), 4294967295.0);
    EXPECT_EQ(decode(ElementKind::Int16, {0x00, 0x80}), -32768);
}

TEST(ElementCodec, Uint8ClampedRoundsHalfToEven) {
    struct Row {
        double value;
        std::uint8_t byte;
    };
    // Values are clamped to 0..255, so 300 gives 255 here and not 44. Ties go to the even
    // neighbour: 1.5 rises to 2 and 2.5 falls to 2. Infinity gives 255, unlike in the wrapping
    // kinds.
    const Row rows[] = {
        {1.5, 2}, {2.5, 2}, {254.5, 254}, {0.5, 0}, {-0.5, 0}, {300, 255}, {k_nan, 0},
        {-0.0, 0}, {255, 255}, {254.6, 255}, {3.49, 3}, {k_inf, 255}, {-k_inf, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(encode(ElementKind::Uint8Clamped, NumericValue{row.value}), std::vector<std::uint8_t>{row.byte});
    }
}

TEST(ElementCodec, Float16) {
    struct Row {
        double value;
        std::uint16_t bits;
    };
    // Near the top, neighbouring values are 32 apart, so 65520 is the tie between 65504 and 65536
    // and becomes infinity, while 65519 rounds down. At the bottom the step is 2^-24: 2^-25 is
    // half a step and goes to the even 0, while 1.5 * 2^-25 is three quarters of a step and rounds
    // up to 1.
    const Row rows[] = {
        {1, 0x3C00},
        {65504, 0x7BFF},
        {65519, 0x7BFF},
        {65520, 0x7C00},
        {1e10, 0x7C00},
        {std::ldexp(1, -24), 0x0001},
        {std::ldexp(1, -25), 0x0000},
        {std::ldexp(1.5, -25), 0x0001},
        {std::ldexp(1, -26), 0x0000},
        {std::ldexp(1023, -24), 0x03FF},
        {std::ldexp(1023.5, -24), 0x0400},  // rounds up into the normal range
        {std::ldexp(1, -14), 0x0400},
        {-0.0, 0x8000},
        {-2, 0xC000},
        {1.0009765625, 0x3C01},
        {1.00048828125, 0x3C00},  // exact half, even neighbour below
        {1.00146484375, 0x3C02},  // exact half, even neighbour above
        {5e-324, 0x0000},
        {k_inf, 0x7C00},
        {-k_inf, 0xFC00},
        {k_nan, 0x7E00},
        {-k_nan, 0xFE00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(f64_to_f16(row.value), row.bits);
        EXPECT_EQ(encode(ElementKind::Float16, NumericValue{row.value}),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(row.bits), static_cast<std::uint8_t>(row.bits >> 8)}));
    }
    EXPECT_TRUE(std::isnan(f16_to_f64(0x7C01)));
    EXPECT_EQ(f16_to_f64(0xFC00), -k_inf);
    EXPECT_EQ(f16_to_f64(0x0001), std::ldexp(1, -24));
    EXPECT_EQ(f16_to_f64(0x7BFF), 65504);
    // -0.0 compares equal to 0.0, so only the sign bit can show that the sign survived.
    EXPECT_TRUE(std::signbit(f16_to_f64(0x8000)));
    // All 65,536 patterns round-trip: every finite value and both
    // infinities exactly, every NaN as the quiet NaN of its sign.
    for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
        // With all exponent bits set, a non-zero fraction means NaN and a zero one infinity. For
        // example, 0xFC01 must come back as 0x8000 | 0x7E00 = 0xFE00. The counter has 32 bits
        // because a 16-bit one would wrap to 0 and never reach 0x10000.
        const bool nan = (bits & 0x7C00) == 0x7C00 && (bits & 0x03FF) != 0;
        const std::uint32_t expected = nan ? (bits & 0x8000) | 0x7E00 : bits;
        ASSERT_EQ(f64_to_f16(f16_to_f64(static_cast<std::uint16_t>(bits))), expected) << bits;
    }
}

TEST(ElementCodec, Float32AndFloat64) {
    // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218; the tie goes to the
    // even significand, 16777216.
    EXPECT_EQ(decode(ElementKind::Float32, encode(ElementKind::Float32, NumericValue{16777217.0})), 16777216.0);
    EXPECT_EQ(decode(ElementKind::Float32, encode(ElementKind::Float32, NumericValue{0.1})),
              static_cast<double>(0.1f));
    EXPECT_EQ(decode(ElementKind::Float32, encode(ElementKind::Float32, NumericValue{1e39})), k_inf);
    EXPECT_EQ(decode(ElementKind::Float32, encode(ElementKind::Float32, NumericValue{-1e39})), -k_inf);
    const double just_above_max = 0x1.fffffefp127;  // rounds down to FLT_MAX
    EXPECT_EQ(decode(ElementKind::Float32, encode(ElementKind::Float32, NumericValue{just_above_max})),
              static_cast<double>(std::numeric_limits<float>::max()));
    // This value is exactly halfway between FLT_MAX and 2^128, and the tie overflows to infinity;
    // just_above_max lies below that midpoint.
    EXPECT_EQ(decode(ElementKind::Float32, encode(ElementKind::Float32, NumericValue{0x1.ffffffp127})), k_inf);
    EXPECT_TRUE(std::isnan(decode(ElementKind::Float32, encode(ElementKind::Float32, NumericValue{k_nan}))));
    EXPECT_EQ(encode(ElementKind::Float64, NumericValue{1.0}),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(decode(ElementKind::Float64, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}), -1.0);
}

TEST(ElementCodec, BigIntKinds) {
    BigInt big;  // 2^64 + 3: only the low 64 bits are stored
    // The magnitude is a list of 32-bit limbs, least significant first: 3 + 0 * 2^32 + 1 * 2^64.
    big.mag = {3, 0, 1};
    BigInt negative_big = big;
    negative_big.negative = true;
    struct Row {
        const char* name;
        BigInt value;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        {"0", BigInt{}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"-1", BigInt::from_i64(-1), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"2^32", BigInt::from_i64(0x100000000LL), {0, 0, 0, 0, 1, 0, 0, 0}},
        {"2^64 + 3", big, {3, 0, 0, 0, 0, 0, 0, 0}},
        {"-(2^64 + 3)", negative_big, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both kinds must store the same bytes, since signedness matters only when reading.
        // Negative values use two's complement: -(2^64 + 3) modulo 2^64 is 2^64 - 3, whose lowest
        // byte is 0xFD.
        EXPECT_EQ(encode(ElementKind::BigInt64, NumericValue{row.value}), row.bytes);
        EXPECT_EQ(encode(ElementKind::BigUint64, NumericValue{row.value}), row.bytes);
    }
    std::vector<std::uint8_t> ones(8, 0xFF);
    EXPECT_EQ(std::get<BigInt>(get_value_from_buffer(ones, 0, ElementKind::BigInt64, ByteOrder::Little)),
              BigInt::from_i64(-1));
    BigInt max_u64 = std::get<BigInt>(get_value_from_buffer(ones, 0, ElementKind::BigUint64, ByteOrder::Little));
    EXPECT_EQ(max_u64.to_string_radix(10), "18446744073709551615");
    std::vector<std::uint8_t> zeros(8, 0);
    EXPECT_TRUE(std::get<BigInt>(get_value_from_buffer(zeros, 0, ElementKind::BigUint64, ByteOrder::Little)).is_zero());

    // A Number does not go into a BigInt kind; a BigInt into a Number kind
    // counts as zero.
    std::vector<std::uint8_t> bytes(8, 0xAA);
    EXPECT_FALSE(set_value_in_buffer(bytes, 0, ElementKind::BigInt64, ByteOrder::Little, NumericValue{1.0}));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(8, 0xAA));
    // Succeeds and writes only the four bytes of an Int32, so the upper half keeps its filler.
    EXPECT_TRUE(set_value_in_buffer(bytes, 0, ElementKind::Int32, ByteOrder::Little, NumericValue{BigInt::from_i64(5)}));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(ElementCodec, ByteOrderAndBounds) {
    std::vector<std::uint8_t> bytes(6, 0);
    ASSERT_TRUE(set_value_in_buffer(bytes, 1, ElementKind::Uint32, ByteOrder::Big, NumericValue{double{0x01020304}}));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(std::get<double>(get_value_from_buffer(bytes, 1, ElementKind::Uint32, ByteOrder::Big)), 0x01020304);
    EXPECT_EQ(std::get<double>(get_value_from_buffer(bytes, 1, ElementKind::Uint32, ByteOrder::Little)), 0x04030201);

    // Elements that do not fit read zero and are not written.
    EXPECT_FALSE(set_value_in_buffer(bytes, 3, ElementKind::Uint32, ByteOrder::Little, NumericValue{7.0}));
    // Adding the element size to this offset overflows: 2^64 - 1 + 2 wraps to 1, which a check on
    // the sum alone would take as inside the six bytes.
    EXPECT_FALSE(set_value_in_buffer(bytes, ~std::uint64_t{0}, ElementKind::Uint16, ByteOrder::Little, NumericValue{7.0}));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(std::get<double>(get_value_from_buffer(bytes, 3, ElementKind::Uint32, ByteOrder::Little)), 0);
    EXPECT_EQ(std::get<double>(get_value_from_buffer(bytes, ~std::uint64_t{0} - 1, ElementKind::Uint16, ByteOrder::Little)),
              0);
    // An element out of bounds reads as the zero of its own type, so a BigInt kind still gives a
    // BigInt.
    EXPECT_TRUE(std::get<BigInt>(get_value_from_buffer(bytes, 0, ElementKind::BigInt64, ByteOrder::Little)).is_zero());
    EXPECT_TRUE(set_value_in_buffer(bytes, 5, ElementKind::Uint8, ByteOrder::Little, NumericValue{9.0}));
    EXPECT_EQ(bytes[5], 9);
}

TEST(ElementCodec, NumericToValue) {
    EXPECT_EQ(numeric_to_value(NumericValue{2.5}).as_number(), 2.5);
    JsValue big = numeric_to_value(NumericValue{BigInt::from_i64(-7)});
    ASSERT_TRUE(big.is_bigint());
    EXPECT_EQ(big.as_bigint(), BigInt::from_i64(-7));
}

}  // namespace
}  // namespace js
