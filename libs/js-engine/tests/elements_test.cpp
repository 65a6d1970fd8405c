/*
 * Exercises array elements in the object store: writes by key and by index, descriptors on single
 * indices, length changes, and the question whether elements can be added without a lookup on the
 * prototype chain. An array has a slot for each index, empty for a hole, and defining a descriptor
 * for an index turns its slot into a hole while the descriptor answers for it. The tables build a
 * fresh ObjectStore for each row, so no row sees the changes of another. Refused writes must
 * report InvalidArrayLength and leave the array as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "runtime/object_store.hpp"

namespace js {
namespace {

ElementSlots numbers(std::initializer_list<double> values) {
    ElementSlots slots;
    for (double v : values) slots.emplace_back(JsValue::number(v));
    return slots;
}

// "1 _ 3" for slots 1, hole, 3.
std::string picture(const ObjectStore& store, ObjId id) {
    // Walks the whole length, so holes that are not stored still print as "_". The id must belong
    // to a record with elements, because they are dereferenced unchecked.
    std::string out;
    for (const std::optional<JsValue>& slot : *store.record(id).elements) {
        if (!out.empty()) out += ' ';
        out += slot ? slot->to_display_string() : "_";
    }
    return out;
}

TEST(Elements, IndexWritesGrowWithHoles) {
    // `ok` tells whether the write is accepted, `length` is the array's length afterwards, and
    // `in_properties` whether the key ended up as an ordinary property instead of an element.
    struct Row {
        const char* key;
        bool ok;
        std::uint64_t length;
        bool in_properties;
    };
    // Each write goes to a fresh [1, 2]. An accepted index i past the end makes the length i + 1,
    // so "5" gives 6, and 1048575 is the last index that fits the limit of 1048576. "4294967294"
    // is the largest array index and therefore refused, while "05" is not the canonical spelling
    // of a number and becomes a plain key.
    const Row rows[] = {
        {"5", true, 6, false},
        {"2", true, 3, false},
        {"1048575", true, 1048576, false},
        {"1048576", false, 2, false},
        {"4294967294", false, 2, false},
        {"4294967295", true, 2, true},  // not an index: an ordinary property
        {"05", true, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        ObjectStore store;
        ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2}));
        StoreResult<void> result = store.set_own_value(arr, row.key, JsValue::number(9));
        ASSERT_EQ(result.has_value(), row.ok);
        if (!row.ok) {
            EXPECT_EQ(result.error(), ObjectStoreError::InvalidArrayLength);
        }
        EXPECT_EQ(store.array_length(arr), row.length);
        EXPECT_EQ(store.record(arr).properties.size(), row.in_properties ? 1u : 0u);
        EXPECT_EQ(store.has_own_property(arr, row.key), row.ok);
    }

    ObjectStore store;
    ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2}));
    ASSERT_TRUE(store.set_own_value(arr, "5", JsValue::number(6)).has_value());
    EXPECT_EQ(picture(store, arr), "1 2 _ _ _ 6");
}

TEST(Elements, SetElement) {
    ObjectStore store;
    ObjId arr = store.alloc_array(std::nullopt, {});
    ASSERT_TRUE(store.set_element(arr, 1048575, JsValue::number(1)).has_value());
    EXPECT_EQ(store.array_length(arr), 1048576u);
    // Growing for the last index must not reserve more room than the limit can use.
    EXPECT_LE(store.record(arr).elements->capacity(), 1048576u);
    StoreResult<void> over = store.set_element(arr, 1048576, JsValue::number(1));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), ObjectStoreError::InvalidArrayLength);
    EXPECT_EQ(store.array_length(arr), 1048576u);

    // A record without elements drops element writes.
    ObjId plain = store.alloc_object(std::nullopt);
    // Reports success although nothing is stored, so the result does not prove that the value was
    // kept.
    EXPECT_TRUE(store.set_element(plain, 0, JsValue::number(1)).has_value());
    EXPECT_FALSE(store.record(plain).has_elements());

    // set_element leaves a descriptor in place: the slot takes the value but
    // the descriptor still answers for the index.
    ObjId described = store.alloc_array(std::nullopt, numbers({1}));
    ASSERT_TRUE(store.define_index_descriptor(described, 0, Property::data(JsValue::number(5), false, true, true))
                    .has_value());
    ASSERT_TRUE(store.set_element(described, 2, JsValue::number(3)).has_value());
    // Slot 0 became a hole when the descriptor was defined, slot 1 was never written, and the
    // write at 2 grew the length from 1 to 3.
    EXPECT_EQ(picture(store, described), "_ _ 3");
    EXPECT_EQ(store.get_index_descriptor(described, 0)->data_if()->value.as_number(), 5);
}

// A write at the slot count of an array whose slots are all stored, where
// the reserve has room, goes in place; every neighbour of that case takes
// the general way. Each row starts from [1, 2] with the reserve and length
// given.
TEST(Elements, SetElementAtTheEnd) {
    struct Row {
        const char* name;
        std::uint64_t reserve;
        std::uint64_t length;  // set_array_length before the write
        std::uint64_t index;
        const char* picture;
        bool moved;  // the write had to grow the stored slots
    };
    // The two values fill a reserve of 2, so that row has to grow; with a reserve of 8 even index
    // 5 needs only six slots and stays in place. With length 4, indices 2 and 3 are holes not yet
    // stored, so a write at 4 has to fill them in first.
    const Row rows[] = {
        {"room for it", 8, 2, 2, "1 2 9", false},
        {"no room", 2, 2, 2, "1 2 9", true},
        {"unstored holes before it", 8, 4, 4, "1 2 _ _ 9", false},
        {"at the first unstored hole", 8, 3, 2, "1 2 9", false},
        {"past the end", 8, 2, 5, "1 2 _ _ _ 9", false},
        {"over the last", 8, 2, 1, "1 9", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        ElementSlots slots = numbers({1, 2});
        // Reserved before the slots are moved into the array, since a copy need not keep spare
        // capacity.
        slots.reserve(row.reserve);
        const ObjId arr = store.alloc_array(std::nullopt, std::move(slots));
        ASSERT_TRUE(store.set_array_length(arr, row.length).has_value());
        // Read after the length change, so that a difference later can come only from set_element.
        const std::uint64_t capacity = store.record(arr).elements->capacity();
        ASSERT_TRUE(store.set_element(arr, row.index, JsValue::number(9)).has_value());
        EXPECT_EQ(picture(store, arr), row.picture);
        EXPECT_EQ(store.record(arr).elements->capacity() != capacity, row.moved);
    }
}

TEST(Elements, IndexDescriptors) {
    ObjectStore store;
    ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2}));
    // Defining past the end grows the length to 11, yet index 10 prints as a hole although it has
    // a property.
    ASSERT_TRUE(store.define_index_descriptor(arr, 10, Property::accessor(JsValue::function(4), std::nullopt, true, true))
                    .has_value());
    EXPECT_EQ(store.array_length(arr), 11u);
    EXPECT_EQ(picture(store, arr), "1 2 _ _ _ _ _ _ _ _ _");
    ASSERT_NE(store.get_own_property(arr, "10")->accessor_if(), nullptr);
    EXPECT_NE(store.find_property(arr, "10").accessor_if(), nullptr);

    // Defining over a present element turns its slot into a hole.
    ASSERT_TRUE(
        store.define_index_descriptor(arr, 0, Property::data(JsValue::number(7), true, false, true)).has_value());
    EXPECT_EQ(picture(store, arr).substr(0, 3), "_ 2");
    std::optional<Property> zero = store.get_index_descriptor(arr, 0);
    ASSERT_TRUE(zero && zero->data_if());
    EXPECT_EQ(zero->data_if()->value.as_number(), 7);
    EXPECT_FALSE(zero->enumerable());
    // A writable descriptor takes assignments; its slot stays a hole.
    ASSERT_TRUE(store.set_own_value(arr, "0", JsValue::number(8)).has_value());
    EXPECT_EQ(store.get_index_descriptor(arr, 0)->data_if()->value.as_number(), 8);
    // The new value 8 went into the descriptor; a value in the slot as well would give the index
    // two answers.
    EXPECT_FALSE((*store.record(arr).elements)[0].has_value());

    // Present slots answer the element attributes; holes nothing.
    std::optional<Property> one = store.get_index_descriptor(arr, 1);
    ASSERT_TRUE(one && one->data_if());
    EXPECT_TRUE(one->data_if()->writable && one->enumerable() && one->configurable());
    EXPECT_FALSE(store.get_index_descriptor(arr, 5).has_value());
    EXPECT_FALSE(store.get_index_descriptor(arr, 999).has_value());

    StoreResult<void> over = store.define_index_descriptor(arr, 1048576, Property::plain(JsValue::null()));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), ObjectStoreError::InvalidArrayLength);

    ObjId plain = store.alloc_object(std::nullopt);
    // Without elements the definition reports success and is dropped, like element writes to a
    // plain object.
    EXPECT_TRUE(store.define_index_descriptor(plain, 0, Property::plain(JsValue::null())).has_value());
    EXPECT_TRUE(store.record(plain).index_descriptors.empty());
}

TEST(Elements, SetArrayLength) {
    // How [1, 2, 3] is prepared before its length is set; the number in a name is the index that
    // gets the descriptor.
    enum class Setup { Plain, NonConfigurableAt1, Sealed, SealedWithHoles, ConfigurableAt2 };
    struct Row {
        const char* name;
        Setup setup;
        std::uint64_t new_length;
        std::uint64_t reached;
        const char* after;
    };
    // A cut works down from the end and stops at the first element that cannot be deleted, so the
    // length reached is that index plus one. With index 1 not configurable, asking for 0 reaches
    // 2, and "1 _" shows the hole its descriptor left. A sealed array stays at 3, but holes have
    // nothing to protect, so with slots 1 and 2 empty the cut goes down to 1.
    const Row rows[] = {
        {"shrink to 0", Setup::Plain, 0, 0, ""},
        {"shrink to 1", Setup::Plain, 1, 1, "1"},
        {"grow with holes", Setup::Plain, 5, 5, "1 2 3 _ _"},
        {"stop at a non-configurable element", Setup::NonConfigurableAt1, 0, 2, "1 _"},
        {"cut above a non-configurable element", Setup::NonConfigurableAt1, 2, 2, "1 _"},
        {"sealed elements stay", Setup::Sealed, 1, 3, "1 2 3"},
        {"sealed array's holes go", Setup::SealedWithHoles, 1, 1, "1"},
        {"configurable descriptor goes", Setup::ConfigurableAt2, 1, 1, "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2, 3}));
        switch (row.setup) {
        case Setup::Plain: break;
        case Setup::NonConfigurableAt1:
            ASSERT_TRUE(
                store.define_index_descriptor(arr, 1, Property::data(JsValue::number(2), true, true, false)).has_value());
            break;
        case Setup::Sealed: store.seal(arr); break;
        case Setup::SealedWithHoles:
            (*store.record(arr).elements)[1].reset();
            (*store.record(arr).elements)[2].reset();
            store.seal(arr);
            break;
        case Setup::ConfigurableAt2:
            ASSERT_TRUE(
                store.define_index_descriptor(arr, 2, Property::data(JsValue::number(3), false, true, true)).has_value());
            break;
        }
        StoreResult<std::uint64_t> reached = store.set_array_length(arr, row.new_length);
        // Stopping early is not an error: the call succeeds and returns the length it reached,
        // which a caller has to compare with the one asked for.
        ASSERT_TRUE(reached.has_value());
        EXPECT_EQ(*reached, row.reached);
        EXPECT_EQ(picture(store, arr), row.after);
        // Every remaining descriptor lies below the new length.
        store.record(arr).index_descriptors.for_each(
            [&](std::uint32_t index, const Property&) { EXPECT_LT(index, *reached); });
    }
}

TEST(Elements, ArrayLengthLimit) {
    ObjectStore store;
    ObjId arr = store.alloc_array(std::nullopt, {});
    // The limit itself is a valid length; one more is refused and must leave the length unchanged.
    ASSERT_EQ(store.set_array_length(arr, 1048576).value(), 1048576u);
    EXPECT_EQ(store.array_length(arr), 1048576u);
    StoreResult<std::uint64_t> over = store.set_array_length(arr, 1048577);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), ObjectStoreError::InvalidArrayLength);
    EXPECT_EQ(store.array_length(arr), 1048576u);
    ASSERT_EQ(store.set_array_length(arr, 0).value(), 0u);
    EXPECT_LT(store.record(arr).elements->capacity(), 1024u);  // memory given back

    ObjId plain = store.alloc_object(std::nullopt);
    // A record without elements returns the length asked for but keeps none, so its array length
    // remains 0.
    EXPECT_EQ(store.set_array_length(plain, 7).value(), 7u);
    EXPECT_EQ(store.array_length(plain), 0u);
}

TEST(Elements, AllocArrayWithLength) {
    struct Row {
        const char* name;
        JsValue length;
        std::optional<std::uint64_t> holes;
    };
    // The length is converted to a number first: "0x10" gives 16, null 0 and true 1. The result
    // must be a whole number from 0 to 1048576. 2^32 + 1 is a useful row because cutting it to 32
    // bits would give 1, an acceptable length. Undefined and "x" convert to NaN and are refused
    // with it.
    const Row rows[] = {
        {"5", JsValue::number(5), 5},
        {"0", JsValue::number(0), 0},
        {"-0", JsValue::number(-0.0), 0},
        {"string 3", JsValue::string("3"), 3},
        {"string 0x10", JsValue::string("0x10"), 16},
        {"null", JsValue::null(), 0},
        {"true", JsValue::boolean(true), 1},
        {"1048576", JsValue::number(1048576), 1048576},
        {"5.5", JsValue::number(5.5), std::nullopt},
        {"-1", JsValue::number(-1), std::nullopt},
        {"NaN", JsValue::number(std::nan("")), std::nullopt},
        {"1048577", JsValue::number(1048577), std::nullopt},
        {"2^32 + 1", JsValue::number(4294967297.0), std::nullopt},
        {"undefined", JsValue::undefined(), std::nullopt},
        {"string x", JsValue::string("x"), std::nullopt},
        {"object", JsValue::object(0), std::nullopt},
        {"bigint", JsValue::bigint(BigInt::from_i64(3)), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        // Allocated first, so the store already holds one record when a refused array must leave
        // the count at 1.
        ObjId proto = store.alloc_object(std::nullopt);
        StoreResult<ObjId> arr = store.alloc_array_with_length(proto, row.length);
        ASSERT_EQ(arr.has_value(), row.holes.has_value());
        if (!arr) {
            EXPECT_EQ(arr.error(), ObjectStoreError::InvalidArrayLength);
            EXPECT_EQ(store.size(), 1u);  // nothing allocated
            continue;
        }
        EXPECT_EQ(store.array_length(*arr), *row.holes);
        EXPECT_EQ(store.record(*arr).prototype, proto);
        EXPECT_FALSE(store.has_own_property(*arr, "0"));
    }
}

// Holes past the last written slot are not stored: a large length costs
// no memory until elements are written, and reads, deletes, key listings
// and integrity checks of the unstored part store nothing either.
TEST(Elements, UnwrittenHolesAreNotStored) {
    ObjectStore store;
    ObjId arr = store.alloc_array_with_length(std::nullopt, JsValue::number(1048576)).value();
    // A reference into the record, so each check below sees the current count. Its last use comes
    // before the next array is allocated.
    const ElementSlots& slots = *store.record(arr).elements;
    EXPECT_EQ(slots.stored_size(), 0u);
    EXPECT_FALSE(store.has_own_property(arr, "1048575"));
    // Deleting a hole succeeds, and an array of nothing but holes can be sealed, without a slot
    // being stored for either.
    EXPECT_TRUE(store.delete_property(arr, "1000"));
    store.seal(arr);
    EXPECT_TRUE(store.is_sealed(arr));
    EXPECT_TRUE(store.own_string_keys(arr).empty());
    EXPECT_EQ(slots.stored_size(), 0u);

    ObjId grown = store.alloc_array(std::nullopt, numbers({1}));
    ASSERT_TRUE(store.set_array_length(grown, 1048576).has_value());
    // Writing index 4 stores slots 0 to 4 and no more. The descriptor at 900000 leaves its slot
    // unstored, which keeps the stored size at 5.
    ASSERT_TRUE(store.set_own_value(grown, "4", JsValue::number(5)).has_value());
    ASSERT_TRUE(
        store.define_index_descriptor(grown, 900000, Property::data(JsValue::number(9), false, true, true)).has_value());
    EXPECT_EQ(store.record(grown).elements->stored_size(), 5u);
    std::vector<std::string> keys;
    for (const JsString& key : store.own_string_keys(grown)) keys.push_back(key.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "4", "900000"}));
    // Shortening drops the value at 4 and also the descriptor at 900000, which is configurable and
    // so does not stop the cut.
    ASSERT_TRUE(store.set_array_length(grown, 2).has_value());
    EXPECT_EQ(picture(store, grown), "1 _");
}

// An array and its chain (an empty array, then an ordinary object), for
// the questions about adding elements unseen.
struct Chain {
    // Only referenced, so the store must outlive the Chain. The rows' lambdas capture nothing,
    // which lets them convert to plain function pointers, and get at the store through this
    // member.
    ObjectStore& store;
    ObjId object_prototype;
    ObjId array_prototype;
    ObjId array;
};

// Whether elements may be added without a lookup by key: only where nothing
// on the chain could answer the indices and the array takes them as any
// element. Each row changes one thing of an array [1, 2] whose chain is an
// empty array and an ordinary object, then asks for `count` elements from
// `first`: the links a lookup walks, or none.
TEST(Elements, UnseenElementAdds) {
    struct Row {
        const char* name;
        void (*change)(Chain&);
        std::uint64_t first;
        std::uint64_t count;
        // The number of prototype links above the array, or nullopt when the adds need a lookup.
        std::optional<std::uint32_t> hops;
    };
    // The unchanged chain has two links, so the answer is 2, even for a count of 0. An ordinary
    // prototype blocks adds by having an index key at all: "9" rules out an add at 2. An array
    // prototype is judged by its length, even if it holds only holes: length 3 covers index 2,
    // length 2 does not.
    const Row rows[] = {
        {"past the end", [](Chain&) {}, 2, 3, 2},
        {"nothing added", [](Chain&) {}, 2, 0, 2},
        {"over a present element", [](Chain&) {}, 1, 2, std::nullopt},
        {"into holes below the length",
         [](Chain& c) { ASSERT_TRUE(c.store.set_array_length(c.array, 6).has_value()); }, 2, 5, 2},
        {"up to the element limit", [](Chain&) {}, k_max_elements - 2, 2, 2},
        {"past the element limit", [](Chain&) {}, k_max_elements - 2, 3, std::nullopt},
        {"not extensible", [](Chain& c) { c.store.record(c.array).non_extensible = true; }, 2, 1, std::nullopt},
        {"sealed", [](Chain& c) { c.store.seal(c.array); }, 2, 1, std::nullopt},
        {"frozen", [](Chain& c) { c.store.freeze(c.array); }, 2, 1, std::nullopt},
        {"read-only length", [](Chain& c) { c.store.record(c.array).length_read_only = true; }, 2, 1, std::nullopt},
        {"an index descriptor among the holes",
         [](Chain& c) {
             // A failing ASSERT in here returns from the lambda only; the row still goes on to its
             // check.
             ASSERT_TRUE(c.store.set_array_length(c.array, 6).has_value());
             ASSERT_TRUE(c.store.define_index_descriptor(c.array, 4, Property::accessor(std::nullopt, std::nullopt, true, true))
                             .has_value());
         },
         2, 3, std::nullopt},
        {"an index descriptor past the adds",
         [](Chain& c) {
             // The descriptor is at 4 again, but two adds from 2 reach only index 3.
             ASSERT_TRUE(c.store.set_array_length(c.array, 6).has_value());
             ASSERT_TRUE(c.store.define_index_descriptor(c.array, 4, Property::accessor(std::nullopt, std::nullopt, true, true))
                             .has_value());
         },
         2, 2, 2},
        {"an index key on the ordinary prototype",
         [](Chain& c) { ASSERT_TRUE(c.store.set_own_value(c.object_prototype, "9", JsValue::number(1)).has_value()); },
         2, 1, std::nullopt},
        {"an index defined on the ordinary prototype",
         [](Chain& c) {
             // Comes in through define_property instead of an assignment; both routes have to be
             // noticed.
             ASSERT_TRUE(c.store.define_property(c.object_prototype, "3", Property::data(JsValue::number(1), false, false, false))
                             .has_value());
         },
         2, 1, std::nullopt},
        {"a named key on the ordinary prototype",
         [](Chain& c) { ASSERT_TRUE(c.store.set_own_value(c.object_prototype, "x", JsValue::number(1)).has_value()); },
         2, 1, 2},
        {"holes of the array prototype over the first index",
         [](Chain& c) { ASSERT_TRUE(c.store.set_array_length(c.array_prototype, 3).has_value()); }, 2, 1,
         std::nullopt},
        {"holes of the array prototype below the first index",
         [](Chain& c) { ASSERT_TRUE(c.store.set_array_length(c.array_prototype, 2).has_value()); }, 2, 1, 2},
        {"a proxy on the chain",
         [](Chain& c) {
             // The proxy replaces the ordinary object above the array prototype. What it answers
             // for an index is up to its handler, so the adds cannot count as unseen.
             c.store.set_prototype(c.array_prototype, c.store.alloc_proxy(JsValue::object(c.object_prototype),
                                                                          JsValue::object(c.object_prototype)));
         },
         2, 1, std::nullopt},
        {"a String wrapper on the chain",
         [](Chain& c) {
             // A wrapper of "abc" answers the indices 0, 1 and 2 from its string, although no
             // index key is ever set on it here.
             const ObjId wrapper = c.store.alloc_object(c.object_prototype);
             c.store.set_kind(wrapper, ObjectKind{ObjectKind::PrimitiveWrapper{JsValue::string("abc")}});
             c.store.set_prototype(c.array_prototype, wrapper);
         },
         2, 1, std::nullopt},
        {"a longer chain",
         [](Chain& c) {
             ObjId link = c.array_prototype;
             // Nine objects go between the array and its old prototype: 9 + 2 = 11 links.
             for (int i = 0; i < 9; ++i) link = c.store.alloc_object(link);
             c.store.set_prototype(c.array, link);
         },
         2, 1, 11},
        {"no prototype", [](Chain& c) { c.store.set_prototype(c.array, std::nullopt); }, 2, 1, 0},
        {"an array with a kind",
         [](Chain& c) { c.store.set_kind(c.array, ObjectKind{ObjectKind::PrimitiveWrapper{JsValue::number(1)}}); }, 2,
         1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        const ObjId object_prototype = store.alloc_object(std::nullopt);
        const ObjId array_prototype = store.alloc_array(object_prototype, {});
        Chain chain{store, object_prototype, array_prototype, store.alloc_array(array_prototype, numbers({1, 2}))};
        row.change(chain);
        EXPECT_EQ(store.unseen_element_adds(chain.array, row.first, row.count), row.hops);
    }
    ObjectStore store;
    // A plain object has no elements to add to, so it gets no count even though its chain is
    // empty.
    EXPECT_EQ(store.unseen_element_adds(store.alloc_object(std::nullopt), 0, 1), std::nullopt);
}

// The same question asked again after a link of a chain of plain objects
// changed: the first answer is remembered, and each change must still be
// seen. Each row changes one thing and answers the array to ask about.
TEST(Elements, UnseenElementAddsSeeLaterChanges) {
    struct Row {
        const char* name;
        ObjId (*change)(Chain&);
        std::optional<std::uint32_t> hops;
    };
    // Both links are plain objects here. The changes come in different ways: a new key on either
    // link, something linked in above, a link changed in place, or an id used again. Another array
    // of the same chain must still get 2.
    const Row rows[] = {
        {"nothing changed", [](Chain& c) { return c.array; }, 2},
        {"another array of the same chain", [](Chain& c) { return c.store.alloc_array(c.array_prototype, {}); }, 2},
        {"an index key on the upper link",
         [](Chain& c) {
             // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
             // lambda has to return an id.
             EXPECT_TRUE(c.store.set_own_value(c.object_prototype, "9", JsValue::number(1)).has_value());
             return c.array;
         },
         std::nullopt},
        {"an index defined on the lower link",
         [](Chain& c) {
             const Property fixed = Property::data(JsValue::number(1), false, false, false);
             EXPECT_TRUE(c.store.define_property(c.array_prototype, "3", fixed).has_value());
             return c.array;
         },
         std::nullopt},
        {"a proxy linked in",
         [](Chain& c) {
             c.store.set_prototype(c.object_prototype, c.store.alloc_proxy(JsValue::object(c.array_prototype),
                                                                           JsValue::object(c.array_prototype)));
             return c.array;
         },
         std::nullopt},
        {"a link made a String wrapper",
         [](Chain& c) {
             c.store.set_kind(c.object_prototype, ObjectKind{ObjectKind::PrimitiveWrapper{JsValue::string("abc")}});
             return c.array;
         },
         std::nullopt},
        {"an array linked in",
         [](Chain& c) {
             // The new array has an element at index 2, the very index asked about.
             c.store.set_prototype(c.object_prototype, c.store.alloc_array(std::nullopt, numbers({1, 2, 3})));
             return c.array;
         },
         std::nullopt},
        {"a longer chain",
         [](Chain& c) {
             c.store.set_prototype(c.object_prototype, c.store.alloc_object(std::nullopt));
             return c.array;
         },
         3},
        {"the first link's id taken by an array",
         [](Chain& c) {
             // The prototype's id is freed last so that the next allocation takes it, which the
             // check below confirms. The id then names an array with an element at index 2, so an
             // answer remembered for the id alone would be out of date.
             c.store.free_record(c.array, true);
             c.store.free_record(c.array_prototype, true);
             const ObjId taken = c.store.alloc_array(c.object_prototype, numbers({1, 2, 3}));
             EXPECT_EQ(taken, c.array_prototype);
             return c.store.alloc_array(taken, numbers({1, 2}));
         },
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        const ObjId object_prototype = store.alloc_object(std::nullopt);
        const ObjId array_prototype = store.alloc_object(object_prototype);
        Chain chain{store, object_prototype, array_prototype, store.alloc_array(array_prototype, numbers({1, 2}))};
        // This first question gives the store an answer to remember. Without it the rows would
        // test only a fresh computation, as the test above does.
        ASSERT_EQ(store.unseen_element_adds(chain.array, 2, 1), 2u);
        const ObjId asked = row.change(chain);
        EXPECT_EQ(store.unseen_element_adds(asked, 2, 1), row.hops);
    }
}

}  // namespace
}  // namespace js
