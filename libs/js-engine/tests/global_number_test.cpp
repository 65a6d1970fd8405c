#include "builtins/global_number.hpp"

#include <gtest/gtest.h>

#include "same_double.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "js/bigint.hpp"
#include "js/number_text.hpp"

namespace js {
namespace {

using test::k_inf;
using test::k_nan;
using test::same_double;

TEST(PlainNumberValue, RunsNoConversionOfObjects) {
    const JsValue undefined = JsValue::undefined();
    const JsValue null = JsValue::null();
    const JsValue yes = JsValue::boolean(true);
    const JsValue no = JsValue::boolean(false);
    const JsValue number = JsValue::number(-2.5);
    const JsValue text = JsValue::string("  12  ");
    const JsValue hex = JsValue::string("0x10");
    const JsValue word = JsValue::string("abc");
    const JsValue object = JsValue::object(ObjId{0});
    const JsValue function = JsValue::function(0);
    const JsValue symbol = JsValue::symbol(0);
    const JsValue big = JsValue::bigint(BigInt::from_i64(1));
    struct Row {
        const JsValue* value;
        double number;
    };
    const Row rows[] = {
        {nullptr, k_nan}, {&undefined, k_nan}, {&null, 0},      {&yes, 1},        {&no, 0},
        {&number, -2.5},  {&text, 12},         {&hex, 16},       {&word, k_nan},   {&object, k_nan},
        {&function, k_nan}, {&symbol, k_nan},  {&big, k_nan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value == nullptr ? std::string("absent") : row.value->to_display_string());
        EXPECT_TRUE(same_double(row.number, plain_number_value(row.value)));
    }
}

TEST(ParseInt, Grammar) {
    struct Row {
        std::string text;
        std::optional<double> radix;
        double value;
    };
    const Row rows[] = {
        {"  42px", std::nullopt, 42},
        {"-0", std::nullopt, -0.0},
        {"0x1A", std::nullopt, 26},
        {"-0x1A", std::nullopt, -26},
        {"0x1A", 16, 26},
        {"0x", std::nullopt, k_nan},
        {"0x", 16, k_nan},
        {"0x1A", 10, 0},
        {"08", std::nullopt, 8},
        {"101", 2, 5},
        {"z", 36, 35},
        {"Z", 36, 35},
        {"9", 8, k_nan},
        {"", 10, k_nan},
        {"12", 1, k_nan},
        {"12", 37, k_nan},
        {"12", 0, 12},
        {"12", k_nan, 12},
        {"12", k_inf, 12},
        {"12", 4294967296.0 + 16, 18},  // radix 16
        {"12", -1, k_nan},              // radix 4294967295
        {"12", 10.9, 12},
        {"5e-7", std::nullopt, 5},  // the text of 0.0000005
        {"\u00a0\u2028 7", std::nullopt, 7},
        {"\u00857", std::nullopt, k_nan},
        {"+", std::nullopt, k_nan},
        {"-", std::nullopt, k_nan},
        {"9" + std::string(399, '9'), std::nullopt, k_inf},
        {"-" + std::string(700000, '9'), std::nullopt, -k_inf},
        {"0000000000000000000000000000001", std::nullopt, 1},
        // The nearest double, rounded once: digit-by-digit double arithmetic
        // would lose the low 1 after rounding 0x1000000000000080 to 2^60.
        {"0x10000000000000801", std::nullopt, 18446744073709555712.0},
        {"123456789012345678901", std::nullopt, 123456789012345678901.0},
        {"9007199254740993", std::nullopt, 9007199254740992.0},
        {"9007199254740995", std::nullopt, 9007199254740996.0},
        {"1" + std::string(308, '0'), std::nullopt, 1e308},
        {"zzzzzzzzzzzzzzzzzzzz", 36, 1.3367494538843734e31},
        {"null", 36, 1112745.0},
        {"undefined", std::nullopt, k_nan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 40) + " radix " + (row.radix ? std::to_string(*row.radix) : "absent"));
        EXPECT_TRUE(same_double(row.value, parse_int(row.text, row.radix)));
    }
}

TEST(ParseFloat, Grammar) {
    struct Row {
        std::string text;
        double value;
    };
    const Row rows[] = {
        {"3.14abc", 3.14},
        {"  -.5", -0.5},
        {"5.", 5},
        {".e3", k_nan},
        {"5.e3", 5000},
        {"1e", 1},
        {"1e+", 1},
        {"1.5E-3x", 0.0015},
        {"0x10", 0},
        {"Infinityxyz", k_inf},
        {"-Infinity", -k_inf},
        {"+Infinity", k_inf},
        {"infinity", k_nan},
        {"Inf", k_nan},
        {"-0", -0.0},
        {"+", k_nan},
        {"", k_nan},
        {"\u00851", k_nan},
        {"\u00a01", 1},
        {"[object Object]", k_nan},
        {"true", k_nan},
        {"1e+21", 1e21},
        {"1e400", k_inf},
        {"-1e400", -k_inf},
        {"1e-400", 0},
        {"-1e-400x", -0.0},
        {".5.5", 0.5},
        {"1_000", 1},
        {"0.1e-0001", 0.01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(same_double(row.value, parse_float(row.text)));
    }
}

}  // namespace
}  // namespace js
