#pragma once
// JSON the tests write themselves: text that does not parse fails the test.

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

inline json::JsonValue parse(const std::string& text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::JsonValue();
}
