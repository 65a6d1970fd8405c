// NodeName: names on both sides of the in-place limit keep their text
// through copy, move and assignment, and a moved-from name is empty.

#include "js/node_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace js {
namespace {

TEST(NodeNameTest, KeepsItsTextThroughCopyMoveAndAssignment) {
    const std::vector<std::string> texts = {
        "",
        "a",
        std::string(14, 'b'),
        std::string(15, 'c'),  // the longest held in place
        std::string(16, 'd'),  // the shortest on the heap
        "aVeryLongIdentifierNameOfAnApplication",
        std::string("with\0zero", 9),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        const NodeName name(text);
        EXPECT_EQ(name.view(), text);
        EXPECT_EQ(name.size(), text.size());
        EXPECT_EQ(name.empty(), text.empty());
        EXPECT_EQ(name.str(), text);

        NodeName copy(name);
        EXPECT_EQ(copy.view(), text);
        EXPECT_NE(copy.data(), name.data());

        NodeName moved(std::move(copy));
        EXPECT_EQ(moved.view(), text);
        EXPECT_TRUE(copy.empty());

        // Assignment over a name of the other storage drops the old text.
        NodeName short_target("x");
        NodeName long_target(std::string(40, 'y'));
        short_target = name;
        long_target = std::move(moved);
        EXPECT_EQ(short_target.view(), text);
        EXPECT_EQ(long_target.view(), text);
        EXPECT_TRUE(moved.empty());

        NodeName self(text);
        NodeName& alias = self;
        self = alias;
        self = std::move(alias);
        EXPECT_EQ(self.view(), text);
    }
}

TEST(NodeNameTest, ComparesByText) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"arguments", "arguments", true},
        {"arguments", "argument", false},
        {"", "", true},
        {"", "a", false},
        {std::string(15, 'e'), std::string(16, 'e'), false},
        {std::string(20, 'e'), std::string(20, 'e'), true},
        {std::string(20, 'e'), std::string(19, 'e') + "f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(NodeName(c.a) == NodeName(c.b), c.equal);
        EXPECT_EQ(NodeName(c.a) == std::string_view(c.b), c.equal);
        EXPECT_EQ(NodeName(c.a) == c.b, c.equal);
        EXPECT_EQ(NodeName(c.a) == c.b.c_str(), c.equal);
    }
}

}  // namespace
}  // namespace js
