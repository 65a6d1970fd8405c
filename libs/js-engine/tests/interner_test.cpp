#include "runtime/interner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "runtime/object_store.hpp"

namespace js {
namespace {

constexpr const char* k_fatal_text =
    "interned-key limit exceeded \xE2\x80\x94 execution aborted (excessive distinct property keys)";

TEST(ParseArrayIndex, CanonicalIndicesOnly) {
    struct Row {
        const char* text;
        std::optional<std::uint32_t> index;
    };
    const Row rows[] = {
        {"0", 0u},
        {"7", 7u},
        {"1048576", 1048576u},
        {"4294967294", 4294967294u},
        {"4294967295", std::nullopt},  // 2^32 - 1 is no index
        {"4294967296", std::nullopt},
        {"99999999999", std::nullopt},
        {"18446744073709551617", std::nullopt},  // would wrap a 64-bit reader
        {"00", std::nullopt},
        {"01", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"", std::nullopt},
        {"0x1", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // ARABIC-INDIC DIGIT THREE
        {"length", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_array_index(row.text), row.index);
    }
}

TEST(Interner, IdsInOrderOfFirstInterning) {
    Interner interner(HashSeed{1, 2});
    const char* texts[] = {"a", "b", "", "a", "\xC3\xA9t\xC3\xA9", "b", "0"};
    const KeyId expected[] = {0, 1, 2, 0, 3, 1, 4};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        JsExpected<KeyId> id = interner.intern(texts[i]);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, expected[i]);
        EXPECT_EQ(interner.resolve(*id).view(), texts[i]);
    }
    EXPECT_EQ(interner.size(), 5u);
    EXPECT_EQ(interner.lookup("b"), 1u);
    EXPECT_EQ(interner.lookup("c"), std::nullopt);
    EXPECT_EQ(interner.size(), 5u);  // lookup never inserts
}

TEST(Interner, InternsJsStringsByText) {
    Interner interner(HashSeed{3, 4});
    JsString text("shared");
    ASSERT_EQ(interner.intern(text).value(), 0u);
    EXPECT_EQ(interner.intern(std::string_view("shared")).value(), 0u);
    EXPECT_EQ(interner.intern(JsString("other")).value(), 1u);
}

TEST(Interner, ManyKeysStayDistinctAcrossGrowth) {
    Interner interner;  // random seed
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(interner.intern("k" + std::to_string(i)).value(), KeyId(i));
    for (int i = 0; i < 20000; i += 997) {
        EXPECT_EQ(interner.lookup("k" + std::to_string(i)), KeyId(i));
        EXPECT_EQ(interner.resolve(KeyId(i)).view(), "k" + std::to_string(i));
    }
    EXPECT_EQ(interner.lookup("k20000"), std::nullopt);
}

TEST(Interner, DefaultLimit) {
    EXPECT_EQ(Interner().limit(), 4194304u);
}

TEST(Interner, LimitRefusesNewKeysWithFatal) {
    Interner interner;
    interner.set_limit(3);
    for (const char* text : {"a", "b", "c"}) ASSERT_TRUE(interner.intern(text).has_value());
    JsExpected<KeyId> refused = interner.intern("d");
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(refused.error().fatal_if(), nullptr);
    EXPECT_EQ(refused.error().fatal_if()->message, k_fatal_text);
    EXPECT_EQ(interner.size(), 3u);
    EXPECT_EQ(interner.lookup("d"), std::nullopt);
    // Known keys keep working at the limit.
    EXPECT_EQ(interner.intern("b").value(), 1u);
    EXPECT_FALSE(interner.intern(JsString("e")).has_value());
}

TEST(Interner, StoreAtTheLimit) {
    ObjectStore store;
    store.interner().set_limit(2);
    ObjId obj = store.alloc_object(std::nullopt);
    ASSERT_TRUE(store.set_own_value(obj, "x", JsValue::number(1)).has_value());
    ASSERT_TRUE(store.define_property(obj, "y", Property::plain(JsValue::number(2))).has_value());

    // Writing a new key fails with the interned-key status, which the
    // interpreter turns into the Fatal error.
    StoreResult<void> set = store.set_own_value(obj, "z", JsValue::number(3));
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error(), ObjectStoreError::InternedKeyLimit);
    EngineError error = object_error_completion(set.error());
    ASSERT_NE(error.fatal_if(), nullptr);
    EXPECT_EQ(error.fatal_if()->message, k_fatal_text);

    // A definition is refused the same way, never reported as done.
    StoreResult<void> defined = store.define_property(obj, "w", Property::plain(JsValue::number(4)));
    ASSERT_FALSE(defined.has_value());
    EXPECT_EQ(defined.error(), ObjectStoreError::InternedKeyLimit);
    EXPECT_FALSE(store.has_own_property(obj, "w"));

    // Reading, testing and deleting keys that were never written still work
    // and consume nothing.
    EXPECT_FALSE(store.get_own_property(obj, "never").has_value());
    EXPECT_FALSE(store.has_property(obj, "never"));
    EXPECT_TRUE(store.find_property(obj, "never").absent());
    EXPECT_TRUE(store.delete_property(obj, "never"));
    EXPECT_EQ(store.interner().size(), 2u);

    // Keys already interned stay writable on other objects.
    ObjId other = store.alloc_object(std::nullopt);
    ASSERT_TRUE(store.set_own_value(other, "x", JsValue::number(5)).has_value());
    EXPECT_EQ(store.get_plain_value(other, "x").as_number(), 5);
}

TEST(KeyedHash, SipHash13KnownAnswers) {
    // SipHash-1-3 under the all-zero key.
    EXPECT_EQ(keyed_hash(HashSeed{}, "abc"), 13851880170939887858ULL);
    EXPECT_EQ(keyed_hash(HashSeed{}, "hello world, 16+"), 3461322756807012804ULL);
}

// Each interpreter draws its own seed: two draws that agreed (or a read
// that left the seed zero) would let keys computed once collide in every run.
TEST(KeyedHash, RandomSeedsDifferBetweenDraws) {
    const HashSeed a = HashSeed::random();
    const HashSeed b = HashSeed::random();
    EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1);
    EXPECT_FALSE(a.k0 == 0 && a.k1 == 0);
}

TEST(KeyedHash, SeedChangesEveryHash) {
    HashSeed a{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
    HashSeed b{0x0123456789ABCDEFULL, 0xFEDCBA9876543211ULL};
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 5000; ++i) {
        std::string text = "key" + std::to_string(i);
        std::uint64_t ha = keyed_hash(a, text);
        EXPECT_EQ(ha, keyed_hash(a, text));
        EXPECT_NE(ha, keyed_hash(b, text));
        seen.insert(ha);
    }
    EXPECT_EQ(seen.size(), 5000u);
    // Every length up to two blocks, so the tail handling is exercised.
    std::string grow;
    for (int i = 0; i < 17; ++i) {
        grow.push_back('x');
        EXPECT_TRUE(seen.insert(keyed_hash(a, grow)).second);
    }
}

// Lookups remember the address of the text asked for; a different text at
// the same address (a buffer rewritten or reused) must not answer the old
// key.
TEST(Interner, TextRewrittenInPlaceIsNotTakenForTheOldKey) {
    Interner interner(HashSeed::random());
    std::string text = "alpha";
    const KeyId alpha = interner.intern(std::string_view(text)).value();
    EXPECT_EQ(interner.lookup(text), alpha);
    text[0] = 'b';
    EXPECT_EQ(interner.lookup(text), std::nullopt);
    const KeyId blpha = interner.intern(std::string_view(text)).value();
    EXPECT_NE(blpha, alpha);
    EXPECT_EQ(interner.lookup(text), blpha);
    text[0] = 'a';
    EXPECT_EQ(interner.lookup(text), alpha);
    EXPECT_EQ(interner.intern(std::string_view(text)).value(), alpha);
}

}  // namespace
}  // namespace js
