/*
 * Exercises an insertion-ordered map from 32-bit keys to values, against a simple model, with a
 * bulk erase, and through moves and clearing. Each map gets one unchanging seed argument for all
 * of its inserts.
 */
#include "runtime/id_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace js {
namespace {

// Runs random inserts, replacements and erasures against a plain vector of
// (key, value) pairs in insertion order, checking lookups and order as the
// map passes through its linear, indexed and compacted states, and that a
// position remembered from an earlier find answers that key's entry or
// nothing.
TEST(IdMap, MatchesAnOrderedModel) {
    // With 6 keys the map never holds more than 6 entries, so most steps hit a present key. With
    // 3000 it settles near 2000, because inserts are twice as likely as erasures.
    for (std::uint32_t key_space : {6u, 40u, 3000u}) {
        SCOPED_TRACE(key_space);
        std::mt19937 random(key_space);
        IdMap<int> map;
        std::uint64_t seed = 0x5EED0000ULL + key_space;
        std::vector<std::pair<std::uint32_t, int>> model;
        // Until a find succeeds, key 0 at position 0 is probed, at first in an empty map.
        std::uint32_t remembered_key = 0;
        std::uint32_t remembered_pos = 0;
        for (int step = 0; step < 20000; ++step) {
            std::uint32_t key = random() % key_space;
            auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
            std::uint32_t pos = 0;
            const int* found = map.find(key, pos);
            ASSERT_EQ(found != nullptr, it != model.end()) << key;
            if (found) {
                EXPECT_EQ(*found, it->second);
                EXPECT_EQ(map.at(pos, key), found);
                remembered_key = key;
                remembered_pos = pos;
            }
            // Erasures since the find may have moved or removed the entry. Null is then accepted,
            // but another key's entry is not.
            const int* at = map.at(remembered_pos, remembered_key);
            if (at) {
                EXPECT_EQ(at, map.find(remembered_key));
            }
            if (random() % 3 == 0) {
                EXPECT_EQ(map.erase(key), it != model.end());
                if (it != model.end()) model.erase(it);
            } else {
                // The return value is true only for a new key. A replaced key keeps its place, so
                // the model overwrites in place; a key erased and inserted again goes to the end.
                EXPECT_EQ(map.insert_or_assign(key, step, seed), it == model.end());
                if (it != model.end()) {
                    it->second = step;
                } else {
                    model.emplace_back(key, step);
                }
            }
            ASSERT_EQ(map.size(), model.size());
        }
        std::vector<std::pair<std::uint32_t, int>> seen;
        map.for_each([&](std::uint32_t key, int value) { seen.emplace_back(key, value); });
        EXPECT_EQ(seen, model);
        // Absent keys are looked up too, so an erased key that can still be found fails here.
        for (std::uint32_t key = 0; key < key_space; ++key) {
            auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
            const int* found = map.find(key);
            ASSERT_EQ(found != nullptr, it != model.end()) << key;
            if (found) {
                EXPECT_EQ(*found, it->second);
            }
        }
    }
}

TEST(IdMap, EraseIfKeepsOrder) {
    IdMap<int> map;
    // Descending keys make insertion order differ from numeric order, so a map that sorted its
    // keys would fail below.
    for (std::uint32_t key = 100; key > 0; --key) map.insert_new(key, static_cast<int>(key), 7);
    map.erase_if([](std::uint32_t key, int) { return key % 2 == 0; });
    std::vector<std::uint32_t> keys = map.keys();
    ASSERT_EQ(keys.size(), 50u);
    EXPECT_EQ(keys.front(), 99u);
    EXPECT_EQ(keys.back(), 1u);
    EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
    EXPECT_EQ(map.find(98), nullptr);
    EXPECT_EQ(*map.find(97), 97);
}

TEST(IdMap, MovesAndReleasesValues) {
    // Values that own memory: the sanitizer build catches a value released
    // twice or never.
    IdMap<std::vector<int>> map;
    for (std::uint32_t key = 0; key < 40; ++key) map.insert_new(key, std::vector<int>(key + 1, 1), 3);
    // Odd keys stay, 20 in all; key 39 owns 40 elements.
    for (std::uint32_t key = 0; key < 40; key += 2) EXPECT_TRUE(map.erase(key));
    IdMap<std::vector<int>> moved(std::move(map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(moved.size(), 20u);
    EXPECT_EQ(moved.find(39)->size(), 40u);
    EXPECT_EQ(moved.find(38), nullptr);
    // The moved-from map must accept a new value.
    map = std::move(moved);
    EXPECT_EQ(map.size(), 20u);
    map.clear();
    EXPECT_EQ(map.find(39), nullptr);
    map.insert_new(5, std::vector<int>{1}, 3);
    EXPECT_EQ(map.keys(), std::vector<std::uint32_t>{5});
}

}  // namespace
}  // namespace js
