/*
 * Checks how an object store hands out records by id and how reads, writes, deletes, freezing and
 * prototype walks behave on them. A test allocates a record, passes the ObjId it gets back to
 * later calls, and reads the outcome through lookups or straight from record(id). Some tests set
 * fields such as non_extensible or prototype directly in the record to reach one exact state
 * without seal or freeze. A write's has_value() only says that no error was raised, so a write
 * that was quietly dropped shows up only when the value is read back.
 */
#include "runtime/object_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace js {
namespace {

// The slots built here are all present. Tests that need a hole write ElementSlots out with
// std::nullopt, since an empty slot is how a hole is stored.
ElementSlots numbers(std::initializer_list<double> values) {
    ElementSlots slots;
    for (double v : values) slots.emplace_back(JsValue::number(v));
    return slots;
}

// Copies the keys in order, so that one comparison checks both which keys exist and their
// sequence, and a mismatch prints as text.
std::vector<std::string> texts(const std::vector<JsString>& keys) {
    std::vector<std::string> out;
    for (const JsString& key : keys) out.push_back(key.str());
    return out;
}

// A missing or non-numeric value records a failure and yields -12345, which no test here expects,
// so the caller's own comparison fails too instead of reading an empty optional. EXPECT is needed
// because the ASSERT macros can only be used in functions returning void.
double number_of(const std::optional<JsValue>& value) {
    EXPECT_TRUE(value.has_value() && value->is_number());
    return value && value->is_number() ? value->as_number() : -12345;
}

// Objects, arrays and proxies draw on one id sequence that starts at 0, which is why the literals
// 0 and 1 can name the first two records.
TEST(ObjectStore, IdsInAllocationOrder) {
    ObjectStore store;
    EXPECT_EQ(store.alloc_object(std::nullopt), 0u);
    EXPECT_EQ(store.alloc_array(0, numbers({1})), 1u);
    EXPECT_EQ(store.alloc_proxy(JsValue::object(0), JsValue::object(1)), 2u);
    EXPECT_EQ(store.size(), 3u);
    // Id 0 is a real object, so a prototype of 0 must stay distinct from std::nullopt, which means
    // no prototype.
    EXPECT_EQ(store.record(1).prototype, 0u);
    EXPECT_EQ(store.record(2).prototype, std::nullopt);
}

TEST(ObjectStore, DefineReplacesInPlaceAndDeleteMovesToEnd) {
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(store.set_own_value(obj, key, JsValue::number(1)).has_value());
    // The flags after the value are writable, enumerable and configurable, in that order.
    // Configurable stays true here, or the delete further down would be refused.
    ASSERT_TRUE(store.define_property(obj, "a", Property::data(JsValue::number(9), false, false, true)).has_value());
    // "a" keeps its first place, and it is listed even though it has just become non-enumerable:
    // own_string_keys does not filter on that flag.
    EXPECT_EQ(texts(store.own_string_keys(obj)), (std::vector<std::string>{"a", "b", "c"}));
    std::optional<Property> a = store.get_own_property(obj, "a");
    ASSERT_TRUE(a && a->data_if());
    EXPECT_EQ(a->data_if()->value.as_number(), 9);
    EXPECT_FALSE(a->data_if()->writable);
    EXPECT_FALSE(a->enumerable());

    EXPECT_TRUE(store.delete_property(obj, "a"));
    // The old "a" was read-only, so this write can only land because the delete removed that
    // property completely. It creates a new one, which goes to the end: b, c, a.
    ASSERT_TRUE(store.set_own_value(obj, "a", JsValue::number(2)).has_value());
    EXPECT_EQ(texts(store.own_string_keys(obj)), (std::vector<std::string>{"b", "c", "a"}));
}

TEST(ObjectStore, RefusedWritesAnswerSuccessAndChangeNothing) {
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    ASSERT_TRUE(store.define_property(obj, "ro", Property::data(JsValue::number(1), false, true, true)).has_value());
    ASSERT_TRUE(
        store.define_property(obj, "acc", Property::accessor(JsValue::function(3), std::nullopt, true, true)).has_value());

    // Success here does not mean that 2 was stored; the next line still reads 1. A caller that
    // needs to know whether a write took effect cannot learn it from this result.
    EXPECT_TRUE(store.set_own_value(obj, "ro", JsValue::number(2)).has_value());
    EXPECT_EQ(number_of(store.get_own_value(obj, "ro")), 1);
    // The write must not turn the accessor into a data property, so the property is fetched again
    // afterwards and its form checked.
    EXPECT_TRUE(store.set_own_value(obj, "acc", JsValue::number(2)).has_value());
    ASSERT_TRUE(store.get_own_property(obj, "acc")->accessor_if());
    EXPECT_FALSE(store.get_own_value(obj, "acc").has_value());  // accessors have no plain value

    // Set by hand in the record, this blocks new keys but does not touch the attributes of "ro"
    // and "acc".
    store.record(obj).non_extensible = true;
    EXPECT_TRUE(store.set_own_value(obj, "new", JsValue::number(3)).has_value());
    EXPECT_FALSE(store.has_own_property(obj, "new"));
}

TEST(ObjectStore, GetPlainValueOfAccessorIsUndefined) {
    ObjectStore store;
    ObjId proto = store.alloc_object(std::nullopt);
    ASSERT_TRUE(
        store.define_property(proto, "g", Property::accessor(JsValue::function(1), std::nullopt, true, true)).has_value());
    ASSERT_TRUE(store.set_own_value(proto, "d", JsValue::number(4)).has_value());
    ObjId obj = store.alloc_object(proto);
    // "g" is found on the prototype, but an accessor has no plain value, so the answer is
    // undefined, the same as for a missing key. A caller that has to tell the two apart, or needs
    // the getter, uses find_property as below.
    EXPECT_TRUE(store.get_plain_value(obj, "g").is_undefined());
    EXPECT_EQ(store.get_plain_value(obj, "d").as_number(), 4);
    PropertyLookup found = store.find_property(obj, "g");
    ASSERT_NE(found.accessor_if(), nullptr);
    EXPECT_EQ(found.accessor_if()->get->as_function(), 1u);
    EXPECT_FALSE(found.accessor_if()->set.has_value());
}

TEST(ObjectStore, FrozenAndSealedElementAttributes) {
    struct Row {
        const char* name;
        // Points at seal or freeze, so both levels go through the same checks. It is called with
        // the store of the current row.
        void (ObjectStore::*level)(ObjId);
        bool writable;
        bool configurable;
    };
    const Row rows[] = {
        {"sealed", &ObjectStore::seal, true, false},
        {"frozen", &ObjectStore::freeze, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2}));
        (store.*row.level)(arr);
        std::optional<Property> element = store.get_own_property(arr, "0");
        ASSERT_TRUE(element && element->data_if());
        EXPECT_EQ(element->data_if()->writable, row.writable);
        EXPECT_TRUE(element->enumerable());
        EXPECT_EQ(element->configurable(), row.configurable);

        ASSERT_TRUE(store.set_own_value(arr, "0", JsValue::number(7)).has_value());
        // Both writes answered success, but only the sealed array took the 7. In the frozen one
        // the write was dropped and the original 1 remains.
        EXPECT_EQ(number_of(store.get_own_value(arr, "0")), row.writable ? 7 : 1);
        // Neither can gain an element nor change its length.
        ASSERT_TRUE(store.set_own_value(arr, "5", JsValue::number(7)).has_value());
        // A sealed array's length is still writable, yet cutting it to 0 would remove elements
        // that are not configurable, so it stays at 2. In the frozen array the length itself is
        // read-only.
        ASSERT_TRUE(store.set_own_value(arr, "length", JsValue::number(0)).has_value());
        EXPECT_EQ(store.array_length(arr), 2u);
        EXPECT_FALSE(store.delete_property(arr, "1"));
        EXPECT_FALSE(store.delete_property(arr, "9"));  // beyond the length too
    }
}

TEST(ObjectStore, NonExtensibleArrayKeepsItsHoles) {
    ObjectStore store;
    ObjId arr = store.alloc_array(std::nullopt, ElementSlots{JsValue::number(1), std::nullopt, JsValue::number(3)});
    store.record(arr).non_extensible = true;
    // Filling a hole would create a property, which a non-extensible array refuses. The call still
    // answers success, and index 1 stays absent.
    ASSERT_TRUE(store.set_own_value(arr, "1", JsValue::number(2)).has_value());
    EXPECT_FALSE(store.has_own_property(arr, "1"));
    ASSERT_TRUE(store.set_own_value(arr, "0", JsValue::number(5)).has_value());  // present: replaced
    EXPECT_EQ(number_of(store.get_own_value(arr, "0")), 5);
    ASSERT_TRUE(store.set_own_value(arr, "length", JsValue::number(10)).has_value());  // cannot grow
    EXPECT_EQ(store.array_length(arr), 3u);
    // Shrinking creates nothing, so non_extensible does not stand in its way. Index 2 can be
    // removed because the array was neither sealed nor frozen.
    ASSERT_TRUE(store.set_own_value(arr, "length", JsValue::number(1)).has_value());  // can shrink
    EXPECT_EQ(store.array_length(arr), 1u);
}

TEST(ObjectStore, LengthWrites) {
    struct Row {
        const char* name;
        JsValue value;
        bool ok;
        std::uint64_t length;  // after the write
    };
    // The value is converted to a number first, so "2" gives 2, null gives 0, true gives 1 and -0
    // counts as 0. Fractions, negatives, NaN, infinity and symbols are errors, and the largest
    // length accepted is 1048576. Rows with ok set to false expect the starting length of 4 to
    // survive.
    const Row rows[] = {
        {"3.5", JsValue::number(3.5), false, 4},
        {"-1", JsValue::number(-1), false, 4},
        {"NaN text", JsValue::string("abc"), false, 4},
        {"undefined", JsValue::undefined(), false, 4},
        {"symbol", JsValue::symbol(1), false, 4},
        {"infinity", JsValue::number(1.0 / 0.0), false, 4},
        {"string 2", JsValue::string("2"), true, 2},
        {"null", JsValue::null(), true, 0},
        {"true", JsValue::boolean(true), true, 1},
        {"-0", JsValue::number(-0.0), true, 0},
        {"1048576", JsValue::number(1048576), true, 1048576},
        {"1048577", JsValue::number(1048577), false, 4},
        {"2^32", JsValue::number(4294967296.0), false, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2, 3, 4}));
        // An invalid length is reported as an error, unlike a write refused by a read-only or
        // non-extensible target, which answers success.
        StoreResult<void> result = store.set_own_value(arr, "length", row.value);
        EXPECT_EQ(result.has_value(), row.ok);
        if (!result) {
            EXPECT_EQ(result.error(), ObjectStoreError::InvalidArrayLength);
        }
        EXPECT_EQ(store.array_length(arr), row.length);
        // The length can be read through array_length and as the own property "length"; both must
        // agree after a failed write as well as after a good one.
        EXPECT_EQ(number_of(store.get_own_value(arr, "length")), static_cast<double>(row.length));
    }
}

TEST(ObjectStore, DeleteRules) {
    ObjectStore store;
    ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2}));
    EXPECT_FALSE(store.delete_property(arr, "length"));
    EXPECT_TRUE(store.delete_property(arr, "never-used-anywhere"));
    // Deleting an unknown key may look the name up but must not intern it. Interned keys count
    // towards a limit whose error aborts execution (InternedKeyLimit in ErrorCompletions), so a
    // delete that interned would use up that limit without storing anything.
    EXPECT_EQ(store.interner().lookup("never-used-anywhere"), std::nullopt);
    EXPECT_TRUE(store.delete_property(arr, "0"));
    EXPECT_FALSE(store.has_own_property(arr, "0"));
    EXPECT_EQ(store.array_length(arr), 2u);  // a hole, not a cut
    EXPECT_TRUE(store.delete_property(arr, "7"));  // beyond the length

    // Gives index 1 a descriptor of its own with configurable set to false. The value is still 2;
    // it is this flag that makes the delete on the next line fail, where index 0 could be deleted.
    ASSERT_TRUE(store.define_index_descriptor(arr, 1, Property::data(JsValue::number(2), true, true, false)).has_value());
    EXPECT_FALSE(store.delete_property(arr, "1"));
    ObjId obj = store.alloc_object(std::nullopt);
    ASSERT_TRUE(store.define_property(obj, "fixed", Property::data(JsValue::null(), true, true, false)).has_value());
    EXPECT_FALSE(store.delete_property(obj, "fixed"));
    EXPECT_TRUE(store.has_own_property(obj, "fixed"));
}

// A chain of `count` objects, the last of which holds "deep" and symbol 7;
// answers the first.
ObjId make_chain(ObjectStore& store, std::size_t count) {
    ObjId last = store.alloc_object(std::nullopt);
    EXPECT_TRUE(store.set_own_value(last, "deep", JsValue::number(42)).has_value());
    store.set_symbol_value(last, 7, JsValue::number(43));
    ObjId head = last;
    // Each new object takes the previous head as its prototype, so the head is the newest record
    // and "deep" sits on the oldest. The count starts at 1 because the last object is already
    // made: a count of 1 answers that object itself.
    for (std::size_t i = 1; i < count; ++i) head = store.alloc_object(head);
    return head;
}

// A walk goes to the end of the chain however long, and reports the links
// it followed for its caller to price.
TEST(ObjectStore, PrototypeWalkGoesToTheEndOfTheChain) {
    // One object needs 0 hops, 100001 need 100000, and 150000 need 149999. A walk that gave up
    // after 100000 links would still pass the second case and fail only the third.
    for (const std::size_t chain : {std::size_t{1}, std::size_t{100001}, std::size_t{150000}}) {
        SCOPED_TRACE(chain);
        ObjectStore store;
        ObjId head = make_chain(store, chain);
        PropertyLookup found = store.find_property(head, "deep");
        ASSERT_NE(found.data_if(), nullptr);
        EXPECT_EQ(found.data_if()->value.as_number(), 42);
        EXPECT_EQ(found.hops, chain - 1);
        // A miss costs the same as a hit on the last object: running out of prototypes there does
        // not count as another hop.
        EXPECT_EQ(store.find_property(head, "missing").hops, chain - 1);
        EXPECT_TRUE(store.has_property(head, "deep"));
        EXPECT_EQ(store.get_plain_value(head, "deep").as_number(), 42);
        EXPECT_EQ(store.find_symbol_property(head, 7).hops, chain - 1);
        EXPECT_TRUE(store.has_symbol_property(head, 7));
    }
}

// A cycle no script can make (written into the records here) still ends
// the walk, after as many objects as the store holds.
TEST(ObjectStore, PrototypeCycleEndsTheWalk) {
    ObjectStore store;
    ObjId a = store.alloc_object(std::nullopt);
    ObjId b = store.alloc_object(a);
    // b needed a's id when it was allocated, so the link back to b can only be added once both
    // exist. The chain is then a, b, a and so on, with no end of its own.
    store.record(a).prototype = b;
    EXPECT_TRUE(store.find_property(a, "missing").absent());
    EXPECT_FALSE(store.has_property(b, "missing"));
    EXPECT_FALSE(store.has_symbol_property(a, 1));
}

TEST(ObjectStore, ArrayHoleLooksUpThePrototype) {
    ObjectStore store;
    ObjId proto = store.alloc_array(std::nullopt, numbers({10, 11}));
    ObjId arr = store.alloc_array(proto, ElementSlots{std::nullopt, JsValue::number(1)});
    // Index 0 of arr is a hole, so the walk goes on to the prototype's 10. Index 1 is present and
    // hides the prototype's 11.
    EXPECT_EQ(store.get_plain_value(arr, "0").as_number(), 10);
    EXPECT_EQ(store.get_plain_value(arr, "1").as_number(), 1);
    EXPECT_FALSE(store.get_own_property(arr, "0").has_value());
    EXPECT_EQ(store.get_plain_value(arr, "length").as_number(), 2);
}

TEST(ObjectStore, SymbolProperties) {
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    store.set_symbol_value(obj, 1, JsValue::number(1));
    store.define_symbol_property(obj, 2, Property::data(JsValue::number(2), false, false, false));
    store.set_symbol_value(obj, 2, JsValue::number(3));  // non-writable: dropped
    EXPECT_EQ(store.get_own_symbol_property(obj, 2)->data_if()->value.as_number(), 2);
    EXPECT_FALSE(store.delete_symbol_property(obj, 2));
    EXPECT_TRUE(store.delete_symbol_property(obj, 1));
    // Symbol 99 was never set. Deleting an absent symbol answers true, as it does for an absent
    // string key.
    EXPECT_TRUE(store.delete_symbol_property(obj, 99));
    EXPECT_FALSE(store.get_own_symbol_property(obj, 1).has_value());
    // The flag covers symbol keys as well as string keys: the new symbol 5 below is dropped.
    store.record(obj).non_extensible = true;
    store.set_symbol_value(obj, 5, JsValue::number(5));
    EXPECT_FALSE(store.has_symbol_property(obj, 5));
}

TEST(ObjectStore, PrivateElements) {
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    EXPECT_TRUE(store.add_private_element(obj, 1, PrivateElement{PrivateElement::Field{JsValue::number(1)}}));
    // Adding is refused once the id is taken, and the first value, 1, stays. Changing it takes
    // set_private_element.
    EXPECT_FALSE(store.add_private_element(obj, 1, PrivateElement{PrivateElement::Field{JsValue::number(2)}}));
    EXPECT_EQ(store.get_private_element(obj, 1)->field_if()->value.as_number(), 1);
    EXPECT_TRUE(store.set_private_element(obj, 1, JsValue::number(3)));
    EXPECT_EQ(store.get_private_element(obj, 1)->field_if()->value.as_number(), 3);

    EXPECT_TRUE(store.add_private_element(obj, 2, PrivateElement{PrivateElement::Method{8}}));
    // A method cannot be overwritten: the call answers false and function 8 stays in place.
    EXPECT_FALSE(store.set_private_element(obj, 2, JsValue::number(4)));
    EXPECT_EQ(store.get_private_element(obj, 2)->method_if()->function, 8u);
    // Writing never creates a private element. Id 3 was not added, so the write is refused and the
    // id stays absent.
    EXPECT_FALSE(store.set_private_element(obj, 3, JsValue::number(4)));
    EXPECT_FALSE(store.get_private_element(obj, 3).has_value());
}

// An object of many private elements adds, reads and writes each without a
// search of the others: two hundred thousand elements, each added twice
// (the second refused), read and written, take as many probes, where a
// scan would take tens of billions of comparisons and not finish. (No
// timing is asserted.)
TEST(ObjectStore, EachOfManyPrivateElementsIsFound) {
    constexpr std::uint32_t k_elements = 200000;
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    // The results are counted and compared once after the loops, so a defect gives a few totals to
    // read instead of one failure message for each element.
    std::uint32_t added = 0, refused = 0, written = 0, read = 0;
    for (std::uint32_t i = 0; i < k_elements; ++i) {
        added += store.add_private_element(obj, i, PrivateElement{PrivateElement::Field{JsValue::number(i)}});
        // The second add offers a Method where a Field already sits. If it replaced the first,
        // field_if would be null in the read loop and the read total would fall short.
        refused += !store.add_private_element(obj, i, PrivateElement{PrivateElement::Method{i}});
    }
    // Writes 2 * i over the i stored when the element was added. The two differ for every i but 0,
    // so the read loop proves that the writes arrived.
    for (std::uint32_t i = 0; i < k_elements; ++i) written += store.set_private_element(obj, i, JsValue::number(2.0 * i));
    for (std::uint32_t i = 0; i < k_elements; ++i) {
        const std::optional<PrivateElement> element = store.get_private_element(obj, i);
        read += element && element->field_if() && element->field_if()->value.as_number() == 2.0 * i;
    }
    EXPECT_EQ(added, k_elements);
    EXPECT_EQ(refused, k_elements);
    EXPECT_EQ(written, k_elements);
    EXPECT_EQ(read, k_elements);
    // Ids ran from 0 to k_elements - 1, so this is the first one that was not added.
    EXPECT_FALSE(store.get_private_element(obj, k_elements).has_value());
}

TEST(ObjectStore, ProxyRevocation) {
    ObjectStore store;
    ObjId target = store.alloc_object(std::nullopt);
    ObjId handler = store.alloc_object(std::nullopt);
    ObjId proxy = store.alloc_proxy(JsValue::object(target), JsValue::object(handler));
    auto parts = store.proxy_parts(proxy);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->first.as_object(), target);
    EXPECT_EQ(parts->second.as_object(), handler);
    EXPECT_EQ(store.record(proxy).kind->tag(), 20u);

    store.revoke_proxy(proxy);
    EXPECT_FALSE(store.proxy_parts(proxy).has_value());
    // Revoking twice must be harmless: the second call finds a proxy whose parts are already gone
    // and leaves it as it was.
    store.revoke_proxy(proxy);
    EXPECT_FALSE(store.proxy_parts(proxy).has_value());
    // A revoked proxy is still a proxy. An empty proxy_parts therefore has two meanings, revoked
    // or not a proxy at all (as for target below), and kind_if tells them apart.
    EXPECT_NE(store.kind_if<ObjectKind::Proxy>(proxy), nullptr);
    store.revoke_proxy(target);  // not a proxy: nothing happens
    EXPECT_EQ(store.record(target).kind, nullptr);
    EXPECT_FALSE(store.proxy_parts(target).has_value());
}

// A freed id is handed out again holding nothing of the record it held:
// each allocation form takes the id of a record that had every part.
TEST(ObjectStore, FreedIdComesBackEmpty) {
    enum class Form { Object, Array, Appended };
    struct Row {
        const char* name;
        Form form;
        std::size_t elements;  // the new record's slot count
    };
    const Row rows[] = {
        {"alloc_object", Form::Object, 0},
        {"alloc_array", Form::Array, 2},
        {"append", Form::Appended, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        const ObjId prototype = store.alloc_object(std::nullopt);
        const ObjId full = store.alloc_array(prototype, numbers({1, 2, 3}));
        ASSERT_TRUE(store.set_own_value(full, "name", JsValue::string("old")).has_value());
        ASSERT_TRUE(store.set_own_value(full, "9z", JsValue::number(1)).has_value());
        // Confirms that the record really carries this flag before it is freed. Otherwise the
        // check at the end that it was cleared would prove nothing.
        ASSERT_TRUE(store.record(full).index_named);
        store.define_symbol_property(full, 4, Property::plain(JsValue::number(1)));
        ASSERT_TRUE(store.define_index_descriptor(full, 1, Property::data(JsValue::number(5), false, true, true))
                        .has_value());
        EXPECT_TRUE(store.add_private_element(full, 1, PrivateElement{PrivateElement::Field{JsValue::number(1)}}));
        store.set_kind(full, ObjectKind{ObjectKind::Date{5}});
        store.watch(full);
        // Freezing has to come last, because a frozen array would drop the new keys written above.
        // It also leaves length_read_only and the element integrity set, for the later checks to
        // find cleared.
        store.freeze(full);
        // Read right before the free, so that the growth checked below can only come from
        // free_record and not from the setup.
        const std::uint64_t epoch = store.prototype_epoch();
        store.free_record(full, true);
        EXPECT_GT(store.prototype_epoch(), epoch);
        // Only the prototype object is left alive.
        EXPECT_EQ(store.live(), 1u);

        // Starts as 0, the id of the prototype object. The freed id is 1, so the comparison below
        // cannot pass unless an allocation really answered that id.
        ObjId again = 0;
        switch (row.form) {
        case Form::Object: again = store.alloc_object(std::nullopt); break;
        case Form::Array: again = store.alloc_array(std::nullopt, numbers({7, 8})); break;
        case Form::Appended: again = store.append(ObjectRecord{}); break;
        }
        ASSERT_EQ(again, full);
        EXPECT_EQ(store.live(), 2u);
        const ObjectRecord& rec = store.record(again);
        EXPECT_EQ(rec.prototype, std::nullopt);
        EXPECT_TRUE(rec.properties.empty());
        EXPECT_TRUE(rec.symbol_properties.empty());
        EXPECT_TRUE(rec.index_descriptors.empty());
        EXPECT_EQ(rec.kind, nullptr);
        EXPECT_TRUE(rec.private_elements.empty());
        EXPECT_FALSE(rec.non_extensible || rec.length_read_only || rec.watched || rec.index_named);
        EXPECT_EQ(rec.element_integrity, ElementIntegrity::None);
        // A plain object has an array length of 0, so the same check serves all three forms.
        EXPECT_EQ(store.array_length(again), row.elements);
        // The array row expects 2 keys for its 2 elements, so "length" is not among the listed
        // keys. A leftover "name" or "9z" would raise the count.
        EXPECT_EQ(store.own_string_keys(again).size(), row.elements);
    }
}

TEST(ObjectStore, SetKindReplacesThePayload) {
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    store.set_kind(obj, ObjectKind{ObjectKind::PrimitiveWrapper{JsValue::string("boxed")}});
    ASSERT_NE(store.kind_if<ObjectKind::PrimitiveWrapper>(obj), nullptr);
    EXPECT_EQ(store.kind_if<ObjectKind::PrimitiveWrapper>(obj)->value.as_string().view(), "boxed");
    // A record has one kind at a time, so setting the Date takes the wrapper away, and kind_if for
    // the wrapper answers null from here on.
    store.set_kind(obj, ObjectKind{ObjectKind::Date{5}});
    EXPECT_EQ(store.kind_if<ObjectKind::PrimitiveWrapper>(obj), nullptr);
    EXPECT_EQ(store.kind_if<ObjectKind::Date>(obj)->time, 5);
    EXPECT_EQ(store.record(obj).kind->tag(), 14u);
}

TEST(ObjectStore, IntegrityTests) {
    struct Row {
        const char* name;
        bool sealed;
        bool frozen;
    };
    // The cases can share a store because each has an object of its own and the closing loop only
    // asks questions.
    ObjectStore store;
    std::vector<std::pair<Row, ObjId>> cases;

    ObjId extensible = store.alloc_object(std::nullopt);
    cases.push_back({{"extensible empty object", false, false}, extensible});

    ObjId empty = store.alloc_object(std::nullopt);
    // With no keys, nothing is left that could be configurable or writable, so this flag alone
    // makes the object both sealed and frozen.
    store.record(empty).non_extensible = true;
    cases.push_back({{"non-extensible empty object", true, true}, empty});

    ObjId loose = store.alloc_object(std::nullopt);
    ASSERT_TRUE(store.set_own_value(loose, "a", JsValue::number(1)).has_value());
    // set_own_value created "a" as writable and configurable, and closing the object to new keys
    // changes neither, so it does not count as sealed.
    store.record(loose).non_extensible = true;
    cases.push_back({{"non-extensible with a configurable key", false, false}, loose});

    ObjId sealed_obj = store.alloc_object(std::nullopt);
    ASSERT_TRUE(store.set_own_value(sealed_obj, "a", JsValue::number(1)).has_value());
    // Sealing makes "a" non-configurable but leaves it writable, which is why the object is not
    // also frozen.
    store.seal(sealed_obj);
    cases.push_back({{"sealed object", true, false}, sealed_obj});

    ObjId frozen_obj = store.alloc_object(std::nullopt);
    ASSERT_TRUE(store.set_own_value(frozen_obj, "a", JsValue::number(1)).has_value());
    // An accessor has no writable attribute, so for it to count as frozen it only has to be
    // non-configurable.
    store.define_symbol_property(frozen_obj, 4,
                                 Property::accessor(JsValue::function(1), std::nullopt, true, true));
    store.freeze(frozen_obj);
    cases.push_back({{"frozen object with an accessor", true, true}, frozen_obj});

    ObjId one = store.alloc_array(std::nullopt, numbers({1}));
    store.record(one).non_extensible = true;
    // Sets the state shared by the elements without calling seal, to show that is_sealed works it
    // out from the record's fields. The element is still writable, so the array is not frozen.
    store.record(one).element_integrity = ElementIntegrity::Sealed;
    cases.push_back({{"non-extensible array, sealed elements", true, false}, one});

    ObjId loose_array = store.alloc_array(std::nullopt, numbers({1}));
    store.record(loose_array).non_extensible = true;
    cases.push_back({{"non-extensible array, plain elements", false, false}, loose_array});

    // Only holes: no element property is configurable, but "length" is
    // still writable.
    ObjId holes = store.alloc_array(std::nullopt, ElementSlots(3));
    store.record(holes).non_extensible = true;
    cases.push_back({{"non-extensible array of holes", true, false}, holes});

    // Unlike the empty object above, an empty array is not frozen by the flag alone, because it
    // still owns a writable "length".
    ObjId empty_array = store.alloc_array(std::nullopt, {});
    store.record(empty_array).non_extensible = true;
    cases.push_back({{"non-extensible empty array", true, false}, empty_array});

    ObjId frozen_array = store.alloc_array(std::nullopt, numbers({1, 2}));
    // Index 1 now has its own writable and configurable descriptor, so freeze has to reach it as
    // well as the elements without one, or is_frozen would answer false.
    ASSERT_TRUE(store.define_index_descriptor(frozen_array, 1, Property::data(JsValue::number(2), true, false, true))
                    .has_value());
    store.freeze(frozen_array);
    cases.push_back({{"frozen array with a descriptor", true, true}, frozen_array});

    for (const auto& [row, id] : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(store.is_sealed(id), row.sealed);
        EXPECT_EQ(store.is_frozen(id), row.frozen);
    }
}

TEST(ObjectStore, FreezingAnArrayMakesItsLengthReadOnly) {
    ObjectStore store;
    ObjId arr = store.alloc_array(std::nullopt, numbers({1, 2}));
    store.freeze(arr);
    EXPECT_TRUE(store.record(arr).length_read_only);
    std::optional<Property> length = store.get_own_property(arr, "length");
    ASSERT_TRUE(length && length->data_if());
    EXPECT_FALSE(length->data_if()->writable);
    // The own lookup and the prototype walk must report the same attributes for "length".
    EXPECT_FALSE(store.find_property(arr, "length").data_if()->writable);

    ASSERT_TRUE(store.set_own_value(arr, "length", JsValue::number(5)).has_value());
    // Index 2 is the first one past the end, so storing it would raise the length to 3. The write
    // is dropped, although it names an element and not "length".
    ASSERT_TRUE(store.set_own_value(arr, "2", JsValue::number(3)).has_value());
    EXPECT_EQ(store.array_length(arr), 2u);
    EXPECT_TRUE(store.is_frozen(arr));

    // Sealing leaves "length" writable (but still fixed, since the elements
    // cannot be removed).
    ObjId sealed = store.alloc_array(std::nullopt, numbers({1}));
    store.seal(sealed);
    EXPECT_FALSE(store.record(sealed).length_read_only);
    EXPECT_FALSE(store.is_frozen(sealed));
}

TEST(ObjectStore, ErrorCompletions) {
    struct Row {
        ObjectStoreError error;
        bool fatal;
        const char* message;
    };
    const Row rows[] = {
        {ObjectStoreError::InvalidArrayLength, false, "Invalid array length"},
        {ObjectStoreError::InvalidArrayBufferLength, false, "Invalid ArrayBuffer length"},
        {ObjectStoreError::InternedKeyLimit, true,
         "interned-key limit exceeded \xE2\x80\x94 execution aborted (excessive distinct property keys)"},
        {ObjectStoreError::IndexDescriptorLimit, true,
         "array index-descriptor limit exceeded \xE2\x80\x94 execution aborted (excessive per-index descriptors)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EngineError error = object_error_completion(row.error);
        // A fatal error comes out through fatal_if. The others come out through thrown_if as a
        // native RangeError, so a caller can tell an abort from an exception by which of the two
        // is set.
        if (row.fatal) {
            ASSERT_NE(error.fatal_if(), nullptr);
            EXPECT_EQ(error.fatal_if()->message, row.message);
        } else {
            ASSERT_NE(error.thrown_if(), nullptr);
            const Exception::Native* native = error.thrown_if()->exception.native_if();
            ASSERT_NE(native, nullptr);
            EXPECT_EQ(native->kind, ErrorKind::RangeError);
            EXPECT_EQ(native->message, row.message);
        }
    }
}

TEST(ObjectStore, ManyPropertiesSurviveDeletesAndReuse) {
    // Enough keys to leave the linear search and force index growth and
    // compaction; every surviving key must still be found with its value.
    ObjectStore store;
    ObjId obj = store.alloc_object(std::nullopt);
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(store.set_own_value(obj, "p" + std::to_string(i), JsValue::number(i)).has_value());
    // Removes p0, p3 and so on up to p2997, which is 1000 keys spread evenly over the whole order.
    for (int i = 0; i < 3000; i += 3) EXPECT_TRUE(store.delete_property(obj, "p" + std::to_string(i)));
    // The lookups begin only after the last delete, so a position left stale by compaction would
    // show up as a missing key or as another key's value.
    for (int i = 0; i < 3000; ++i) {
        std::optional<JsValue> value = store.get_own_value(obj, "p" + std::to_string(i));
        if (i % 3 == 0) {
            EXPECT_FALSE(value.has_value()) << i;
        } else {
            EXPECT_EQ(number_of(value), i);
        }
    }
    std::vector<JsString> keys = store.own_string_keys(obj);
    // 3000 keys less the 1000 multiples of 3 leaves 2000. p0 is gone, so p1 comes first, and 2999
    // is not a multiple of 3, so p2999 is still last: the deletes must not disturb the order of
    // the rest.
    ASSERT_EQ(keys.size(), 2000u);
    EXPECT_EQ(keys.front().view(), "p1");
    EXPECT_EQ(keys.back().view(), "p2999");
}

}  // namespace
}  // namespace js
