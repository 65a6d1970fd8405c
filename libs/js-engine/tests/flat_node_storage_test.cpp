// How a flat body stores its nodes: chunks that keep every node where it
// was made, walked in the order the nodes were added, and statement labels
// kept out of line.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "interpreter/flat_body.hpp"

namespace js {
namespace {

// Counts around the first chunk's end (half a chunk) and a full chunk's.
template <class T>
std::vector<std::size_t> counts_around_chunk_ends() {
    const std::size_t chunk = NodeChunks<T>::k_chunk_nodes;
    const std::size_t first = (chunk + 1) / 2;
    return {0, 1, first, first + 1, first + chunk, first + chunk + 1, first + 5 * chunk + 2};
}

// Each node is marked with its place; every node must stay at its address
// while later ones are added, and the walk must meet them all, in order.
template <class T, class Mark, class Read>
void check_chunks(Mark mark, Read read) {
    for (std::size_t count : counts_around_chunk_ends<T>()) {
        SCOPED_TRACE(count);
        NodeChunks<T> nodes;
        std::vector<const T*> made;
        for (std::size_t i = 0; i < count; ++i) {
            T& node = nodes.emplace_back();
            mark(node, static_cast<std::uint32_t>(i));
            made.push_back(&node);
        }
        EXPECT_EQ(nodes.empty(), count == 0);
        std::size_t seen = 0;
        for (const T& node : nodes) {
            ASSERT_LT(seen, made.size());
            EXPECT_EQ(&node, made[seen]);
            EXPECT_EQ(read(node), seen);
            ++seen;
        }
        EXPECT_EQ(seen, count);
    }
}

TEST(FlatNodeStorage, ExpressionNodesStayPutAndWalkInOrder) {
    check_chunks<FlatExpr>([](FlatExpr& node, std::uint32_t i) { node.slot.index = i; },
                           [](const FlatExpr& node) { return std::size_t{node.slot.index}; });
}

TEST(FlatNodeStorage, StatementNodesStayPutAndWalkInOrder) {
    check_chunks<FlatStmt>([](FlatStmt& node, std::uint32_t i) { node.temporaries = i; },
                           [](const FlatStmt& node) { return std::size_t{node.temporaries}; });
}

TEST(FlatNodeStorage, StatementLabelsReadAsWritten) {
    const std::string outer = "outer";
    const std::string inner = "inner";
    const std::vector<std::vector<const std::string*>> rows = {{}, {&outer}, {&outer, &inner}};
    for (const std::vector<const std::string*>& written : rows) {
        SCOPED_TRACE(written.size());
        FlatStmt node;
        node.labels = written;
        const std::span<const std::string* const> read = node.labels;
        EXPECT_EQ(std::vector<const std::string*>(read.begin(), read.end()), written);
        std::vector<const std::string*> walked;
        for (const std::string* label : node.labels) walked.push_back(label);
        EXPECT_EQ(walked, written);
    }
    // Written again: the later list stands, an empty one leaving none.
    FlatStmt node;
    node.labels = std::vector<const std::string*>{&outer};
    node.labels = std::vector<const std::string*>{};
    EXPECT_TRUE(std::span<const std::string* const>(node.labels).empty());
}

// Which memo or value a node keeps is chosen when it is made; choosing
// again drops the earlier one.
TEST(FlatNodeStorage, PayloadHoldsTheKindChosen) {
    FlatExpr node;
    EXPECT_EQ(node.payload.kind(), FlatPayload::Kind::None);
    node.payload.hold_constant(JsValue::number(2.5));
    EXPECT_EQ(node.payload.kind(), FlatPayload::Kind::Constant);
    EXPECT_EQ(node.payload.constant().as_number(), 2.5);
    node.payload.hold_keys(3);
    EXPECT_EQ(node.payload.kind(), FlatPayload::Kind::Keys);
    std::uint32_t key = 0;
    std::uint32_t extra = 0;
    EXPECT_FALSE(node.payload.keys()[2].get(1, key, extra));
    node.payload.keys()[2].set(1, 7, 9);
    EXPECT_TRUE(node.payload.keys()[2].get(1, key, extra));
    EXPECT_EQ(key, 7u);
    node.payload.hold_global();
    std::uint32_t slot = 0;
    std::uint32_t bits = 0;
    EXPECT_FALSE(node.payload.global()->get(1, slot, bits));
    node.payload.hold_code();
    EXPECT_EQ(*node.payload.code(), nullptr);
    node.payload.hold_class_code();
    EXPECT_EQ(node.payload.class_code(), nullptr);
}

}  // namespace
}  // namespace js
