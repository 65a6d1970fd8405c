// The slot lists of Map and Set and their hash index: against a model that
// scans every slot (what the lists mean without an index), the hashes of
// equal keys, and the identity tables of the weak collections.

#include "runtime/collection_data.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace js {
namespace {

// Only the tests that call collection_key_hash directly use this two-word seed; the collections
// are built from the single word below.
const HashSeed k_seed{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
// The store seed a collection's index takes.
constexpr std::uint64_t k_store_seed = 0x0123456789ABCDEFULL;

// The slot list with lookups by scanning, as the collections behave.
struct ScanModel {
    // An empty optional is a hole left by a removal. Slots are never erased or reused, so an index
    // stays the position of its key for good.
    std::vector<std::optional<JsValue>> slots;

    // The hole test comes first because an empty slot has no key to compare. The first match is
    // the only one, since add refuses a key that is already live.
    std::optional<std::size_t> find(const JsValue& key) const {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i] && collection_keys_equal(*slots[i], key)) return i;
        return std::nullopt;
    }
    // The canonical form is stored rather than the key as given, so that the final comparison of
    // slot texts sees the form the real set keeps.
    void add(const JsValue& key) {
        if (!find(key)) slots.emplace_back(canonical_collection_key(key));
    }
    // Resets the slot instead of erasing it; erasing would shift every later position and find
    // would stop agreeing with SetData.
    bool remove(const JsValue& key) {
        std::optional<std::size_t> at = find(key);
        if (at) slots[*at].reset();
        return at.has_value();
    }
};

// A key drawn from a small pool, so that adds, finds and removes collide
// with earlier keys: numbers (both zeros, NaN), strings, BigInts, symbols,
// objects, functions, booleans, undefined and null.
JsValue random_key(std::mt19937& random) {
    // The last digit of pick chooses the kind and the whole pick the value, so one draw settles
    // both.
    const int pick = static_cast<int>(random() % 200);
    switch (pick % 10) {
    // Pick 0 gives -0 and pick 10 NaN. Other picks can meet the whole numbers of case 8: pick 30
    // gives 10 here, and pick 68 gives 68 % 29 = 10 there. Pick 58 gives +0 there, the same key as
    // -0.
    case 0: return JsValue::number(pick == 0 ? -0.0 : pick == 10 ? std::numeric_limits<double>::quiet_NaN() : pick / 3.0);
    case 1: return JsValue::string("k" + std::to_string(pick % 37));
    // The range runs from -11 to 11, so values that differ only in sign turn up: pick 12 gives 1
    // and pick 102 gives -1.
    case 2: return JsValue::bigint(BigInt::from_i64(pick % 23 - 11));
    case 3: return JsValue::symbol(static_cast<std::uint32_t>(pick % 13));
    // Objects and functions draw ids from the same range, so an equal id must not make them equal
    // keys: pick 4 is object 4 and pick 55 is function 4.
    case 4: return JsValue::object(static_cast<ObjId>(pick % 17));
    case 5: return JsValue::function(static_cast<std::uint32_t>(pick % 17));
    case 6: return JsValue::boolean(pick % 2 == 0);
    case 7: return pick % 2 ? JsValue::undefined() : JsValue::null();
    case 8: return JsValue::number(static_cast<double>(pick % 29));
    default: return JsValue::string(std::string(static_cast<std::size_t>(pick % 5), 'x'));
    }
}

// Writes holes as "_" so that positions count in the comparison, and puts the kind before each
// value so that keys of different kinds stay distinct even if they display alike.
std::string describe(const std::vector<std::optional<JsValue>>& slots) {
    std::string out;
    for (const std::optional<JsValue>& slot : slots) {
        if (!slot) {
            out += "_ ";
        } else {
            out += std::string(value_kind_name(slot->kind())) + ":" + slot->to_display_string() + " ";
        }
    }
    return out;
}

TEST(CollectionData, SetMatchesTheScanningModel) {
    // The fixed seed repeats the same sequence on every run, so the round number printed by a
    // failure is enough to find the step again.
    std::mt19937 random(42);
    SetData set(k_store_seed);
    ScanModel model;
    for (int round = 0; round < 20000; ++round) {
        const JsValue key = random_key(random);
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            // Has to be asked before the model adds the key; afterwards find would succeed for
            // every key.
            const bool was_new = !model.find(key);
            model.add(key);
            ASSERT_EQ(set.add(key), was_new) << round;
            break;
        }
        case 3:
        case 4: ASSERT_EQ(set.remove(key), model.remove(key)) << round; break;
        case 5:
            // One round in eight gets here and one in fifty of those clears, about 50 clears in
            // 20000 rounds. That leaves time between clears for live keys and holes to pile up.
            if (random() % 50 == 0) {
                set.clear();
                // Empties the slots but keeps the vector's length, because positions go on
                // counting after a clear.
                for (auto& slot : model.slots) slot.reset();
            }
            break;
        default: ASSERT_EQ(set.find(key), model.find(key)) << round; break;
        }
    }
    // Same slots, holes included, in the same order.
    EXPECT_EQ(describe(set.slots), describe(model.slots));
    std::size_t live = 0;
    for (const auto& slot : model.slots) live += slot.has_value();
    EXPECT_EQ(set.size(), live);
}

TEST(CollectionData, MapOverwritesInPlaceAndAppendsAfterHoles) {
    MapData map(k_store_seed);
    map.set(JsValue::string("a"), JsValue::number(1));
    map.set(JsValue::number(-0.0), JsValue::number(2));
    map.set(JsValue::string("b"), JsValue::number(3));
    map.set(JsValue::number(0), JsValue::number(4));  // the same key as -0
    ASSERT_EQ(map.entries.size(), 3u);
    // The key went in as -0 and is kept as +0. Setting 0 later replaces only the value, so the
    // entry stays at position 1.
    EXPECT_FALSE(std::signbit(map.entries[1].key->as_number()));
    EXPECT_EQ(map.entries[1].value.as_number(), 4);
    EXPECT_TRUE(map.remove(JsValue::string("a")));
    EXPECT_FALSE(map.remove(JsValue::string("a")));
    // The hole at position 0 is not filled again: the key returns at the end, at position 3, as a
    // fresh insertion would.
    map.set(JsValue::string("a"), JsValue::number(5));
    ASSERT_EQ(map.entries.size(), 4u);
    EXPECT_FALSE(map.entries[0].key);
    EXPECT_EQ(map.find(JsValue::string("a")), 3u);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.entries.size(), 4u);
    // The clear left four empty entries in place, so this one lands at position 4.
    map.set(JsValue::string("a"), JsValue::number(6));
    EXPECT_EQ(map.find(JsValue::string("a")), 4u);
    EXPECT_EQ(map.size(), 1u);
}

// A clear empties what was added since the clear before it; the slots
// keep their positions and new entries go after all of them.
TEST(CollectionData, ClearAfterClear) {
    MapData map(k_store_seed);
    SetData set(k_store_seed);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 4; ++i) {
            map.set(JsValue::number(i), JsValue::number(round));
            set.add(JsValue::number(i));
        }
        // Leaves a hole in the middle of the batch, so that clear also meets a slot that is
        // already empty.
        map.remove(JsValue::number(1));
        set.remove(JsValue::number(1));
        // Each round appends four slots after those of earlier rounds, so in round 2 the key 2
        // sits at 4 * 2 + 2 = 10.
        EXPECT_EQ(map.find(JsValue::number(2)), 4u * round + 2);
        EXPECT_EQ(set.find(JsValue::number(2)), 4u * round + 2);
        map.clear();
        set.clear();
        EXPECT_EQ(map.size(), 0u);
        EXPECT_EQ(set.size(), 0u);
        ASSERT_EQ(map.entries.size(), 4u * (round + 1));
        ASSERT_EQ(set.slots.size(), 4u * (round + 1));
        for (const MapEntry& entry : map.entries) EXPECT_FALSE(entry.key);
        for (const std::optional<JsValue>& slot : set.slots) EXPECT_FALSE(slot);
        EXPECT_FALSE(map.find(JsValue::number(3)));
        EXPECT_FALSE(set.has(JsValue::number(3)));
    }
}

// A copy, made or assigned, finds what the original holds, empty or not,
// and each changes apart from the other.
TEST(CollectionData, ACopyFindsWhatTheOriginalHeldAndChangesApart) {
    SetData empty(k_store_seed);
    SetData original(k_store_seed);
    for (int i = 0; i < 40; ++i) original.add(JsValue::number(i));
    original.remove(JsValue::number(7));
    SetData made(original);
    SetData assigned(k_store_seed);
    // Gives the target a key of its own, so that the assignment has to replace old contents;
    // "gone" must not be found afterwards.
    assigned.add(JsValue::string("gone"));
    assigned = original;
    SetData from_empty(empty);
    for (SetData* copy : {&made, &assigned}) {
        EXPECT_EQ(copy->size(), 39u);
        // The hole at 7 is copied too, so 30 keeps position 30 although only 39 keys are live.
        EXPECT_EQ(copy->find(JsValue::number(30)), 30u);
        EXPECT_FALSE(copy->has(JsValue::number(7)));
        EXPECT_FALSE(copy->has(JsValue::string("gone")));
    }
    made.remove(JsValue::number(30));
    assigned.add(JsValue::number(100));
    EXPECT_TRUE(original.has(JsValue::number(30)));
    EXPECT_FALSE(original.has(JsValue::number(100)));
    EXPECT_TRUE(assigned.has(JsValue::number(30)));
    EXPECT_EQ(from_empty.size(), 0u);
    EXPECT_TRUE(from_empty.add(JsValue::number(1)));
    EXPECT_EQ(empty.size(), 0u);
}

TEST(CollectionData, CollectValuesSkipsHoles) {
    SetData set(k_store_seed);
    for (int i = 1; i <= 3; ++i) set.add(JsValue::number(i));
    set.remove(JsValue::number(2));
    const std::vector<JsValue> values = collect_values(set);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].as_number(), 1);
    EXPECT_EQ(values[1].as_number(), 3);
    EXPECT_TRUE(collect_values(SetData(k_store_seed)).empty());
}

TEST(CollectionData, ManyKeysWithChurn) {
    // Deleting and re-adding keeps the index consistent through rebuilds.
    SetData set(k_store_seed);
    for (int i = 0; i < 50000; ++i) set.add(JsValue::number(i));
    for (int i = 0; i < 50000; i += 2) ASSERT_TRUE(set.remove(JsValue::number(i)));
    for (int i = 0; i < 50000; i += 4) ASSERT_TRUE(set.add(JsValue::number(i)));
    // Of 50000 keys the 25000 even ones go and the 12500 multiples of 4 come back: 37500 live. The
    // returning keys take new slots, making 50000 + 12500 = 62500.
    EXPECT_EQ(set.size(), 37500u);
    EXPECT_EQ(set.slots.size(), 62500u);
    for (int i = 0; i < 50000; ++i) ASSERT_EQ(set.has(JsValue::number(i)), i % 2 == 1 || i % 4 == 0) << i;
    // Key 0 came back first, at position 50000, and key 4 right after it.
    EXPECT_EQ(set.find(JsValue::number(4)), 50001u);
}

TEST(CollectionData, EqualKeysHashAlike) {
    // Each pair is one key reached in two ways: zeros of either sign, NaNs with different bits, a
    // joined string, a BigInt from a subtraction. If their hashes differed, a lookup by hash could
    // miss a key that is present.
    const JsValue pairs[][2] = {
        {JsValue::number(0), JsValue::number(-0.0)},
        {JsValue::number(std::numeric_limits<double>::quiet_NaN()),
         JsValue::number(std::bit_cast<double>(0x7FF0000000000123ULL))},
        {JsValue::number(-std::numeric_limits<double>::quiet_NaN()), JsValue::number(std::nan(""))},
        {JsValue::string(std::string("a") + "b"), JsValue::string("ab")},
        {JsValue::bigint(BigInt::from_i64(-5)), JsValue::bigint(*BigInt::sub(BigInt::from_i64(0), BigInt::from_i64(5)))},
    };
    for (const auto& pair : pairs) {
        EXPECT_TRUE(collection_keys_equal(pair[0], pair[1]));
        EXPECT_EQ(collection_key_hash(k_seed, pair[0]), collection_key_hash(k_seed, pair[1]));
    }
    // Different kinds with the same id are different keys.
    SetData set(k_store_seed);
    EXPECT_TRUE(set.add(JsValue::object(3)));
    EXPECT_TRUE(set.add(JsValue::function(3)));
    EXPECT_TRUE(set.add(JsValue::symbol(3)));
    EXPECT_TRUE(set.add(JsValue::bigint(BigInt::from_i64(5))));
    EXPECT_TRUE(set.add(JsValue::bigint(BigInt::from_i64(-5))));
    EXPECT_FALSE(set.add(JsValue::object(3)));
    EXPECT_EQ(set.size(), 5u);
}

TEST(CollectionData, SeedsChangeTheHashes) {
    const HashSeed other{k_seed.k0 + 1, k_seed.k1};
    int differing = 0;
    for (int i = 0; i < 16; ++i) {
        const JsValue key = JsValue::string("key" + std::to_string(i));
        // Adds 1 for each key whose hash changes. The inputs are fixed, so requiring all 16 to
        // change gives the same answer on every run.
        differing += collection_key_hash(k_seed, key) != collection_key_hash(other, key);
    }
    EXPECT_EQ(differing, 16);
}

TEST(CollectionData, WeakTablesKeyByKindAndId) {
    WeakMapData map(7);
    map.pairs.insert_or_assign(weak_identity(JsValue::object(1)), JsValue::number(1));
    map.pairs.insert_or_assign(weak_identity(JsValue::function(1)), JsValue::number(2));
    map.pairs.insert_or_assign(weak_identity(JsValue::symbol(1)), JsValue::number(3));
    // Repeats the identity of the first pair, so it overwrites 1 with 4 and the table stays at
    // three pairs.
    map.pairs.insert_or_assign(weak_identity(JsValue::object(1)), JsValue::number(4));
    EXPECT_EQ(map.pairs.size(), 3u);
    EXPECT_EQ(map.pairs.at(weak_identity(JsValue::object(1))).as_number(), 4);
    EXPECT_EQ(map.pairs.at(weak_identity(JsValue::function(1))).as_number(), 2);
}

}  // namespace
}  // namespace js
