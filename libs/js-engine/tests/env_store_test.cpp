#include "runtime/env_store.hpp"

#include "js/ast.hpp"
#include "runtime/memory_account.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace js {
namespace {

using Kind = BindingResult::Kind;

double number_of(const BindingResult& result) {
    EXPECT_EQ(result.kind, Kind::Found);
    return result.value.is_number() ? result.value.as_number() : -12345;
}

TEST(EnvStore, GlobalRecordAndCreationTable) {
    auto [store, global] = EnvRecord::new_global();
    EXPECT_EQ(global, 0u);
    ASSERT_EQ(store.size(), 1u);
    const EnvRecord& g = store.records[0];
    EXPECT_FALSE(g.parent);
    ASSERT_TRUE(g.this_value);
    EXPECT_TRUE(g.this_value->is_undefined());
    EXPECT_FALSE(g.new_target);
    EXPECT_TRUE(store.private_scopes.empty());

    store.records[0].strict = true;
    EnvId block = store.new_declarative_env(global);
    EnvId fn = store.new_function_env(block, JsValue::number(7), ObjId{3}, JsValue::function(2));
    EnvId with = store.new_object_env(fn, JsValue::object(5));
    EnvId inner = store.new_declarative_env(with);
    EnvId inner_fn = store.new_function_env(inner, JsValue::undefined(), std::nullopt, std::nullopt);

    const EnvRecord& b = store.records[block];
    EXPECT_EQ(b.parent, global);
    EXPECT_FALSE(b.this_value);
    EXPECT_TRUE(b.strict);  // inherited
    EXPECT_FALSE(b.within_object_env);

    const EnvRecord& f = store.records[fn];
    EXPECT_EQ(f.this_value->as_number(), 7);
    EXPECT_EQ(f.home_object, ObjId{3});
    EXPECT_EQ(f.new_target->as_function(), 2u);

    EXPECT_TRUE(store.records[with].within_object_env);
    EXPECT_EQ(store.binding_object(with)->as_object(), 5u);
    EXPECT_FALSE(store.binding_object(fn));
    // Every record inside a `with`, function records included, resolves by
    // name.
    EXPECT_TRUE(store.records[inner].within_object_env);
    EXPECT_TRUE(store.records[inner_fn].within_object_env);
}

TEST(EnvStore, DeclareTwiceKeepsOneSlot) {
    auto [store, global] = EnvRecord::new_global();
    store.declare_binding(global, "a", true, true, JsValue::number(1));
    store.declare_binding(global, "b", true, true, JsValue::number(2));
    store.declare_binding(global, "a", false, true, JsValue::number(3));
    EXPECT_EQ(store.binding_names(global), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(number_of(store.get_slot(global, 0, 0)), 3);
    // The re-declaration took the new flags: a is now constant.
    EXPECT_EQ(store.set_binding_value(global, "a", JsValue::number(4)).kind, Kind::AssignToConst);
    EXPECT_EQ(number_of(store.get(global, "a")), 3);
}

// Many names in one record go through the hash index; every name keeps the
// slot it was given, and re-declaring any of them adds nothing.
TEST(EnvStore, ManyNamesKeepTheirSlots) {
    auto [store, global] = EnvRecord::new_global();
    constexpr int k_names = 300;
    for (int i = 0; i < k_names; ++i)
        store.declare_binding(global, "n" + std::to_string(i), true, true, JsValue::number(i));
    for (int i = 0; i < k_names; i += 7)
        store.declare_binding(global, "n" + std::to_string(i), true, true, JsValue::number(-i));
    ASSERT_EQ(store.binding_names(global).size(), std::size_t{k_names});
    for (int i = 0; i < k_names; ++i) {
        SCOPED_TRACE(i);
        std::string name = "n" + std::to_string(i);
        EXPECT_EQ(store.own_slot(global, name), static_cast<std::uint32_t>(i));
        EXPECT_EQ(number_of(store.get(global, name)), i % 7 == 0 ? -i : i);
    }
    EXPECT_FALSE(store.has_own(global, "n300"));
    EXPECT_FALSE(store.has_own(global, "n"));
}

// Records that declare the same names share their name list; sharing must
// not let one record's names leak into another's: records that start alike
// and then differ, many records whose first names all differ (the shared
// start then indexes its successors), and a record that grows past the
// shared lists into a table of its own.
TEST(EnvStore, RecordsDeclaringAlikeKeepTheirOwnNames) {
    auto [store, global] = EnvRecord::new_global();
    EnvId ab = store.new_declarative_env(global);
    EnvId ac = store.new_declarative_env(global);
    store.declare_binding(ab, "a", true, true, JsValue::number(1));
    store.declare_binding(ac, "a", true, true, JsValue::number(2));
    store.declare_binding(ab, "b", true, true, JsValue::number(3));
    store.declare_binding(ac, "c", true, true, JsValue::number(4));
    EXPECT_EQ(store.binding_names(ab), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.binding_names(ac), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(store.has_own(ab, "c"));
    EXPECT_FALSE(store.has_own(ac, "b"));
    EXPECT_EQ(number_of(store.get(ac, "a")), 2);

    std::vector<EnvId> firsts;
    for (int i = 0; i < 40; ++i) {
        firsts.push_back(store.new_declarative_env(global));
        store.declare_binding(firsts.back(), "f" + std::to_string(i), true, true, JsValue::number(i));
    }
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.binding_names(firsts[i]), (std::vector<std::string>{"f" + std::to_string(i)}));
        EXPECT_EQ(number_of(store.get(firsts[i], "f" + std::to_string(i))), i);
        EXPECT_FALSE(store.has_own(firsts[i], "f" + std::to_string((i + 1) % 40)));
    }

    EnvId wide = store.new_declarative_env(global);
    EnvId narrow = store.new_declarative_env(global);
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back("w" + std::to_string(i));
        store.declare_binding(wide, names.back(), true, true, JsValue::number(i));
        if (i < 5) store.declare_binding(narrow, names.back(), true, true, JsValue::number(-i));
    }
    EXPECT_EQ(store.binding_names(wide), names);
    EXPECT_EQ(store.binding_names(narrow), std::vector<std::string>(names.begin(), names.begin() + 5));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(store.own_slot(wide, names[i]), static_cast<std::uint32_t>(i));
    EXPECT_FALSE(store.has_own(narrow, "w5"));
    EXPECT_EQ(number_of(store.get(narrow, "w4")), -4);
}

// A released record comes back clean from the next creation of either
// kind, below its new parent and with its new strictness.
TEST(EnvStore, ReleasedRecordIsReusedClean) {
    auto [store, global] = EnvRecord::new_global();
    EnvId outer = store.new_declarative_env(global);
    store.records[outer].strict = true;
    EnvId with = store.new_object_env(outer, JsValue::object(4));
    EnvId fn = store.new_function_env(with, JsValue::number(7), ObjId{3}, JsValue::function(2));
    for (int i = 0; i < 12; ++i) store.declare_binding(fn, "v" + std::to_string(i), false, true, JsValue::number(i));
    const std::size_t size = store.size();

    store.release(fn);
    store.release(fn);  // a second release changes nothing
    EXPECT_EQ(store.released_count(), 1u);
    EnvId block = store.new_declarative_env(global);
    EXPECT_EQ(block, fn);
    EXPECT_EQ(store.size(), size);
    const EnvRecord& b = store.records[block];
    EXPECT_EQ(b.parent, global);
    EXPECT_FALSE(b.this_value);
    EXPECT_FALSE(b.new_target);
    EXPECT_FALSE(b.home_object);
    EXPECT_FALSE(b.binding_object);
    EXPECT_FALSE(b.strict);
    EXPECT_FALSE(b.within_object_env);
    EXPECT_TRUE(store.binding_names(block).empty());
    EXPECT_EQ(store.get_slot(block, 0, 0).kind, Kind::NotFound);
    EXPECT_EQ(store.get(block, "v0").kind, Kind::NotFound);
    store.declare_binding(block, "v0", true, true, JsValue::number(40));
    EXPECT_EQ(number_of(store.get_slot(block, 0, 0)), 40);
    EXPECT_EQ(store.set_binding_value(block, "v0", JsValue::number(41)).kind, Kind::Found);

    store.release(with);
    EnvId again = store.new_function_env(outer, JsValue::number(8), std::nullopt, std::nullopt);
    EXPECT_EQ(again, with);
    EXPECT_TRUE(store.records[again].strict);
    EXPECT_FALSE(store.records[again].within_object_env);
    EXPECT_FALSE(store.binding_object(again));
    EXPECT_EQ(store.resolve_this(again)->as_number(), 8);
    EXPECT_EQ(store.size(), size);
}

// A record released after a layout keeps its slots for a next creation
// laying out the same names. A released record holds no value (the
// collector does not trace it), and every creation, whatever the record
// held before, gets exactly the names it asks for as fresh bindings.
TEST(EnvStore, ReleasedLaidOutRecordIsReusedClean) {
    const BindingLayout ab({"a", "b"});
    const BindingLayout ba({"b", "a"});
    const BindingLayout abc({"a", "b", "c"});
    const BindingLayout b({"b"});
    const BindingLayout none;
    enum class Next { Declarative, Function, Unlaid };
    struct Row {
        const char* what;
        Next next;
        const BindingLayout* layout;
        std::vector<std::string> names;
        // Freed by the collector while captured rather than released.
        bool collected = false;
    };
    const Row rows[] = {
        {"the same names", Next::Declarative, &ab, {"a", "b"}},
        {"the same names, as a function record", Next::Function, &ab, {"a", "b"}},
        {"the same names in another order", Next::Declarative, &ba, {"b", "a"}},
        {"more names", Next::Function, &abc, {"a", "b", "c"}},
        {"fewer names", Next::Function, &b, {"b"}},
        {"no names", Next::Declarative, &none, {}},
        {"names declared one by one", Next::Unlaid, nullptr, {}},
        {"the same names after the collector freed it", Next::Declarative, &ab, {"a", "b"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto [store, global] = EnvRecord::new_global();
        const EnvId parent = store.new_declarative_env(global);
        store.records[parent].strict = true;
        const EnvId first = store.new_function_env(global, JsValue::number(1), ObjId{2}, JsValue::function(3), ab, 8);
        EXPECT_EQ(store.binding_names(first), (std::vector<std::string>{"a", "b"}));
        store.records[first].slots[0] = Binding{JsValue::string("left"), false, true, true};
        store.records[first].slots[1] = Binding{JsValue::object(9), true, true};
        if (row.collected) {
            store.mark_captured(first);
            store.release(first);
            EXPECT_EQ(store.released_count(), 0u);
            store.free_unreachable(first, true);
        } else {
            store.release(first);
        }
        const EnvRecord& released = store.records[first];
        for (const Binding& binding : released.slots) EXPECT_TRUE(binding.value.is_undefined());
        EXPECT_FALSE(released.this_value);
        EXPECT_FALSE(released.new_target);
        EXPECT_FALSE(released.home_object);
        EXPECT_TRUE(store.binding_names(first).empty());
        EXPECT_EQ(store.get(first, "a").kind, Kind::NotFound);

        EnvId next = first;
        switch (row.next) {
        case Next::Declarative: next = store.new_declarative_env(parent, *row.layout, 0); break;
        case Next::Function:
            next = store.new_function_env(parent, JsValue::number(4), std::nullopt, std::nullopt, *row.layout, 0);
            break;
        case Next::Unlaid: next = store.new_declarative_env(parent); break;
        }
        ASSERT_EQ(next, first);
        EXPECT_EQ(store.binding_names(next), row.names);
        const EnvRecord& record = store.records[next];
        EXPECT_EQ(record.parent, parent);
        EXPECT_TRUE(record.strict);
        EXPECT_FALSE(record.new_target);
        EXPECT_FALSE(record.home_object);
        EXPECT_EQ(record.this_value.has_value(), row.next == Next::Function);
        ASSERT_EQ(record.slots.size(), row.names.size());
        for (std::uint32_t slot = 0; slot < row.names.size(); ++slot) {
            const Binding& binding = record.slots[slot];
            EXPECT_TRUE(binding.value.is_undefined());
            EXPECT_TRUE(binding.is_mutable);
            EXPECT_FALSE(binding.initialized);
            EXPECT_FALSE(binding.sloppy_write_dropped);
            EXPECT_EQ(store.own_slot(next, row.names[slot]), slot);
            EXPECT_EQ(store.get(next, row.names[slot]).kind, Kind::Uninitialized);
        }
        EXPECT_EQ(store.get_slot(next, 0, static_cast<std::uint32_t>(row.names.size())).kind, Kind::NotFound);
        // Declared by name after the layout: a new slot after the laid-out
        // ones.
        store.declare_binding(next, "z", true, true, JsValue::number(5));
        EXPECT_EQ(store.own_slot(next, "z"), static_cast<std::uint32_t>(row.names.size()));
        EXPECT_EQ(number_of(store.get(next, "z")), 5);
        EXPECT_EQ(store.lay_out(next, ab), false);
    }
}

// A record laid out with only its first names findable: every slot is
// there, each started as the layout says, and the hidden names resolve
// outside until show_names reveals them, in order. The same on a released
// record taken again with its slots, and for layouts past a shared shape.
TEST(EnvStore, LaidOutNamesBecomeFindableInOrder) {
    using Start = BindingLayout::SlotStart;
    const std::vector<std::string_view> few = {"a", "b", "c"};
    const std::vector<std::string_view> many = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    struct Row {
        const char* what;
        const std::vector<std::string_view>* names;
        bool reused;
    };
    const Row rows[] = {
        {"few names", &few, false},
        {"few names, a released record taken again", &few, true},
        {"more names than a shape holds", &many, false},
        {"more names, a released record taken again", &many, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t count = row.names->size();
        std::vector<Start> starts(count);
        starts[1] = {true, true};    // a var
        starts[2] = {false, false};  // a const
        const BindingLayout layout(*row.names, starts);
        auto [store, global] = EnvRecord::new_global();
        store.declare_binding(global, "b", true, true, JsValue::number(7));
        EnvId env = store.new_function_env(global, JsValue::undefined(), std::nullopt, std::nullopt, layout, 0, 1);
        if (row.reused) {
            store.show_names(env, layout, count);
            store.records[env].slots[2] = Binding{JsValue::number(3), true, true, true};
            store.release(env);
            ASSERT_EQ(store.new_function_env(global, JsValue::undefined(), std::nullopt, std::nullopt, layout, 0, 1),
                      env);
        }
        const EnvRecord& record = store.records[env];
        ASSERT_EQ(record.slots.size(), count);
        for (std::size_t slot = 0; slot < count; ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_TRUE(record.slots[slot].value.is_undefined());
            EXPECT_EQ(record.slots[slot].is_mutable, starts[slot].is_mutable);
            EXPECT_EQ(record.slots[slot].initialized, starts[slot].initialized);
            EXPECT_FALSE(record.slots[slot].sloppy_write_dropped);
        }
        EXPECT_EQ(store.binding_names(env), std::vector<std::string>{"a"});
        EXPECT_EQ(store.own_slot(env, "b"), std::nullopt);
        EXPECT_EQ(number_of(store.get(env, "b")), 7);
        store.show_names(env, layout, 2);
        EXPECT_EQ(store.own_slot(env, "b"), 1u);
        EXPECT_EQ(store.get(env, "b").kind, Kind::Found);
        EXPECT_TRUE(store.get(env, "b").value.is_undefined());
        EXPECT_EQ(store.own_slot(env, "c"), std::nullopt);
        // Fewer names than are findable changes nothing.
        store.show_names(env, layout, 1);
        EXPECT_EQ(store.own_slot(env, "b"), 1u);
        store.show_names(env, layout, count);
        for (std::size_t slot = 0; slot < count; ++slot)
            EXPECT_EQ(store.own_slot(env, (*row.names)[slot]), static_cast<std::uint32_t>(slot));
        EXPECT_EQ(store.set_binding_value(env, "c", JsValue::number(1)).kind, Kind::Uninitialized);
    }
}

// Capturing a record captures its chain; a captured record, the global
// record and indices outside the store are never handed out again.
// A released activation's slots serve the next one laid out from another
// layout whose names the store already knows: as many slots as that layout
// names, each fresh but for how the layout starts it, nothing left of the
// values and flags the other function's bindings held.
TEST(EnvStore, ReleasedSlotsServeAnotherKnownLayout) {
    using Start = BindingLayout::SlotStart;
    const BindingLayout held({"p", "q", "r"});
    struct Row {
        const char* what;
        std::vector<std::string_view> names;
        std::vector<Start> starts;
    };
    const Row rows[] = {
        {"fewer names", {"x"}, {}},
        {"as many names", {"x", "y", "z"}, {{true, true}, {false, false}, {true, false}}},
        {"more names", {"x", "y", "z", "w", "v"}, {{true, false}, {true, false}, {true, false}, {true, true}}},
        {"no names", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const BindingLayout next_layout(row.names, row.starts);
        auto [store, global] = EnvRecord::new_global();
        // The next layout's names become known to the store.
        store.release(store.new_declarative_env(global, next_layout, 0));
        const EnvId first = store.new_declarative_env(global, held, 0);
        store.records[first].slots[0] = Binding{JsValue::string("kept?"), false, true, true};
        store.records[first].slots[1] = Binding{JsValue::number(2), true, true};
        store.records[first].slots[2] = Binding{JsValue::object(9), false, true};
        store.release(first);
        const EnvId next = store.new_declarative_env(global, next_layout, 6);
        ASSERT_EQ(next, first);
        const EnvRecord& record = store.records[next];
        EXPECT_GE(record.slots.capacity(), 6u);
        ASSERT_EQ(record.slots.size(), row.names.size());
        for (std::size_t slot = 0; slot < row.names.size(); ++slot) {
            SCOPED_TRACE(slot);
            const Start start = slot < row.starts.size() ? row.starts[slot] : Start{};
            EXPECT_TRUE(record.slots[slot].value.is_undefined());
            EXPECT_EQ(record.slots[slot].is_mutable, start.is_mutable);
            EXPECT_EQ(record.slots[slot].initialized, start.initialized);
            EXPECT_FALSE(record.slots[slot].sloppy_write_dropped);
            EXPECT_EQ(store.own_slot(next, row.names[slot]), static_cast<std::uint32_t>(slot));
        }
        EXPECT_EQ(store.own_slot(next, "p"), std::nullopt);
        EXPECT_EQ(store.get(next, "q").kind, Kind::NotFound);
    }
}

// A record the collector freed is garbage made again when a creation takes
// it: its bytes, with the slot buffer it kept, count once towards the
// collector's next run, by whichever kind of creation. One its scope
// released is no garbage, and counts nothing. While released, both count
// as memory held for reuse.
TEST(EnvStore, ReusingACollectedRecordCountsAsAllocation) {
    const BindingLayout held({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    const BindingLayout other({"x"});
    enum class Next { Same, Other, Unlaid, Function };
    const Next nexts[] = {Next::Same, Next::Other, Next::Unlaid, Next::Function};
    for (const bool collected : {true, false}) {
        for (const Next next : nexts) {
            SCOPED_TRACE(::testing::Message() << "collected " << collected << ", next " << static_cast<int>(next));
            memory::AccountScope scope(std::uint64_t{64} << 20);
            const memory::Account& account = scope.account();
            auto [store, global] = EnvRecord::new_global();
            store.release(store.new_declarative_env(global, other, 0));
            const EnvId first = store.new_declarative_env(global, held, 0);
            const std::size_t kept = store.records[first].slots.capacity() * sizeof(Binding);
            ASSERT_GE(kept, held.size() * sizeof(Binding));
            const std::size_t before = store.released_bytes();
            if (collected) {
                store.mark_captured(first);
                store.free_unreachable(first, true);
            } else {
                store.release(first);
            }
            EXPECT_EQ(store.released_bytes() - before, sizeof(EnvRecord) + kept);
            const std::int64_t recycled = account.recycled;
            EnvId made = 0;
            switch (next) {
            case Next::Same: made = store.new_declarative_env(global, held, 0); break;
            case Next::Other: made = store.new_declarative_env(global, other, 0); break;
            case Next::Unlaid: made = store.new_declarative_env(global); break;
            case Next::Function:
                made = store.new_function_env(global, JsValue::undefined(), std::nullopt, std::nullopt, held, 0);
                break;
            }
            const std::int64_t counted = account.recycled - recycled;
            ASSERT_EQ(made, first);
            EXPECT_EQ(counted, collected ? static_cast<std::int64_t>(sizeof(EnvRecord) + kept) : 0);
            // Counted once: released and taken again by its scope's end, it
            // is no garbage.
            store.release(made);
            const std::int64_t again = account.recycled;
            EXPECT_EQ(store.new_declarative_env(global, held, 0), first);
            EXPECT_EQ(account.recycled, again);
        }
    }
}

TEST(EnvStore, CapturedRecordsAndTheGlobalOneAreNeverReused) {
    auto [store, global] = EnvRecord::new_global();
    EnvId outer = store.new_declarative_env(global);
    EnvId middle = store.new_declarative_env(outer);
    EnvId inner = store.new_declarative_env(middle);
    EnvId sibling = store.new_declarative_env(outer);
    store.declare_binding(middle, "m", true, true, JsValue::number(5));
    store.mark_captured(inner);
    for (EnvId env : {inner, middle, outer, global}) EXPECT_TRUE(store.is_captured(env)) << env;
    EXPECT_FALSE(store.is_captured(sibling));
    EXPECT_FALSE(store.is_captured(1000));

    for (EnvId env : {inner, middle, outer, global, EnvId{1000}}) store.release(env);
    EXPECT_EQ(store.released_count(), 0u);
    EXPECT_EQ(number_of(store.get(inner, "m")), 5);
    store.release(sibling);
    EXPECT_EQ(store.new_declarative_env(global), sibling);
    EnvId fresh = store.new_declarative_env(global);
    EXPECT_EQ(fresh, store.size() - 1);
    EXPECT_FALSE(store.is_captured(fresh));
}

TEST(EnvStore, TemporalDeadZoneAndConstants) {
    auto [store, global] = EnvRecord::new_global();
    EnvId block = store.new_declarative_env(global);
    store.declare_binding(block, "l", true, false, JsValue::undefined());
    store.declare_binding(block, "c", false, false, JsValue::undefined());

    EXPECT_EQ(store.get(block, "l").kind, Kind::Uninitialized);
    EXPECT_EQ(store.set_binding_value(block, "l", JsValue::number(1)).kind, Kind::Uninitialized);
    EXPECT_EQ(store.get_slot(block, 0, 0).kind, Kind::Uninitialized);
    EXPECT_EQ(store.set_slot(block, 0, 0, JsValue::number(1)).kind, Kind::Uninitialized);

    store.initialize_binding(block, "l", JsValue::number(2));
    store.initialize_binding(block, "c", JsValue::number(3));
    store.initialize_binding(block, "absent", JsValue::number(4));  // ignored
    EXPECT_FALSE(store.has_own(block, "absent"));
    EXPECT_EQ(number_of(store.get(block, "l")), 2);
    EXPECT_EQ(store.set_slot(block, 0, 1, JsValue::number(9)).kind, Kind::AssignToConst);
    EXPECT_EQ(store.set_binding_value(block, "c", JsValue::number(9)).kind, Kind::AssignToConst);
    EXPECT_EQ(number_of(store.get(block, "c")), 3);
    EXPECT_EQ(store.set_slot(block, 0, 0, JsValue::number(5)).kind, Kind::Found);
    EXPECT_EQ(number_of(store.get_slot(block, 0, 0)), 5);
}

// One declaration's memo meets records of other names or orders, short
// lists and tables alike, in this store and in another: each time the
// binding of its own name is initialised, and no other.
TEST(EnvStore, InitialisingThroughAMemoFindsTheNameInAnyRecord) {
    const std::vector<std::vector<std::string>> layouts = {
        {"a", "x", "b"},
        {"a", "x", "b"},  // the same names: the memo's slot
        {"x", "a", "b"},
        {"b", "a"},       // no x: ignored
        {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "x", "n9"},
        {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "x"},  // a table, x elsewhere
        {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "x", "n9"},
        {"a", "x", "b"},
    };
    OwnSlotMemo memo;
    EnvStore first = EnvRecord::new_global().first;
    EnvStore second = EnvRecord::new_global().first;
    double value = 0;
    for (EnvStore* store : {&first, &second}) {
        for (const std::vector<std::string>& names : layouts) {
            SCOPED_TRACE(names.size());
            const EnvId env = store->new_declarative_env(0);
            for (const std::string& name : names) store->declare_binding(env, name, true, false, JsValue::undefined());
            store->initialize_binding(env, "x", JsValue::number(++value), memo);
            for (const std::string& name : names) {
                if (name == "x") EXPECT_EQ(number_of(store->get(env, "x")), value);
                else EXPECT_EQ(store->get(env, name).kind, Kind::Uninitialized) << name;
            }
            store->release(env);
        }
    }
}

// Records laid out from one layout of more names than a shape holds share
// its names; a name added to one of them is that record's alone, and a
// declaration's memo finds the slot in each, in more than one store.
TEST(EnvStore, RecordsLaidOutFromALayoutOfManyNamesKeepTheirOwnNames) {
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) texts.push_back("n" + std::to_string(i));
    const BindingLayout layout(std::vector<std::string_view>(texts.begin(), texts.end()));
    OwnSlotMemo memo;
    double value = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EnvStore store = EnvRecord::new_global().first;
        const EnvId a = store.new_declarative_env(0, layout, 0);
        const EnvId b = store.new_declarative_env(0, layout, 0);
        store.declare_binding(a, "extra", true, true, JsValue::number(-1));
        EXPECT_EQ(store.binding_names(a).size(), texts.size() + 1);
        EXPECT_EQ(store.own_slot(a, "extra"), static_cast<std::uint32_t>(texts.size()));
        EXPECT_EQ(store.binding_names(b), texts);
        EXPECT_FALSE(store.has_own(b, "extra"));
        const EnvId c = store.new_declarative_env(0, layout, 0);
        for (const EnvId env : {a, b, c, b}) {
            store.initialize_binding(env, "n9", JsValue::number(++value), memo);
            EXPECT_EQ(number_of(store.get_slot(env, 0, 9)), value);
            EXPECT_EQ(store.get(env, "n8").kind, Kind::Uninitialized);
        }
        store.release(a);
        const EnvId d = store.new_declarative_env(0, layout, 0);
        EXPECT_EQ(store.binding_names(d), texts);
        EXPECT_FALSE(store.has_own(d, "extra"));
    }
}

// A name's filter must never rule out a record that holds the name: records
// of every size from none through shared lists to a table of their own,
// and a name the record lacks in each, are asked by name alone and through
// the filter, and the walks that take a filter find what the plain ones do.
TEST(EnvStore, NameFiltersNeverHideAHeldName) {
    EnvStore store = EnvRecord::new_global().first;
    for (std::size_t size = 0; size <= 40; ++size) {
        SCOPED_TRACE(size);
        const EnvId env = store.new_declarative_env(0);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < size; ++i) {
            names.push_back("v" + std::to_string(i));
            store.declare_binding(env, names.back(), true, true, JsValue::number(static_cast<double>(i)));
        }
        const EnvId inner = store.new_declarative_env(env);
        store.declare_binding(inner, "w", true, true, JsValue::undefined());
        names.push_back("absent");
        names.push_back("");
        for (const std::string& name : names) {
            const NameFilter filter = NameFilter::of_name(store.name_bits(name));
            EXPECT_EQ(store.own_slot(env, name, filter), store.own_slot(env, name)) << name;
            EXPECT_EQ(store.locate(inner, name, filter), store.locate(inner, name)) << name;
            EXPECT_EQ(store.get(inner, name, filter).kind, store.get(inner, name).kind) << name;
            EnvId holder = 0;
            EXPECT_EQ(store.set_binding_value(inner, name, JsValue::number(-1), &holder, filter).kind,
                      store.get(inner, name).kind)
                << name;
        }
        store.release(inner);
        store.release(env);
    }
}

TEST(EnvStore, LookupWalksOutwardAndShadows) {
    auto [store, global] = EnvRecord::new_global();
    store.declare_binding(global, "x", true, true, JsValue::number(1));
    store.declare_binding(global, "y", true, true, JsValue::number(2));
    EnvId outer = store.new_declarative_env(global);
    EnvId inner = store.new_declarative_env(outer);
    store.declare_binding(inner, "x", true, true, JsValue::number(10));

    EXPECT_EQ(number_of(store.get(inner, "x")), 10);
    EXPECT_EQ(number_of(store.get(inner, "y")), 2);
    EXPECT_EQ(store.get(inner, "z").kind, Kind::NotFound);
    EnvId holder = 99;
    EXPECT_EQ(store.set_binding_value(inner, "y", JsValue::number(20), &holder).kind, Kind::Found);
    EXPECT_EQ(holder, global);
    EXPECT_EQ(number_of(store.get(global, "y")), 20);
    EXPECT_EQ(store.set_binding_value(inner, "z", JsValue::number(1), &holder).kind, Kind::NotFound);
}

TEST(EnvStore, SlotAccessAgreesWithNamesAndMissesQuietly) {
    auto [store, global] = EnvRecord::new_global();
    store.declare_binding(global, "g", true, true, JsValue::number(1));
    EnvId fn = store.new_function_env(global, JsValue::undefined(), std::nullopt, std::nullopt);
    store.declare_binding(fn, "a", true, true, JsValue::number(2));
    EnvId block = store.new_declarative_env(fn);

    EXPECT_EQ(number_of(store.get_slot(block, 1, 0)), 2);
    EXPECT_EQ(number_of(store.get_slot(block, 2, 0)), 1);
    struct Miss {
        EnvId env;
        std::uint32_t hops;
        std::uint32_t slot;
    };
    for (const Miss& miss : {Miss{block, 3, 0}, Miss{block, 1, 1}, Miss{block, 0, 0}, Miss{77, 0, 0}}) {
        SCOPED_TRACE(std::to_string(miss.env) + "/" + std::to_string(miss.hops) + "/" + std::to_string(miss.slot));
        EXPECT_EQ(store.get_slot(miss.env, miss.hops, miss.slot).kind, Kind::NotFound);
        EXPECT_EQ(store.set_slot(miss.env, miss.hops, miss.slot, JsValue::number(0)).kind, Kind::NotFound);
    }
    // An index outside the store is no binding anywhere, never a crash.
    EXPECT_EQ(store.get(1000, "g").kind, Kind::NotFound);
    EXPECT_FALSE(store.resolve_this(1000));
    store.declare_binding(1000, "g", true, true, JsValue::number(5));
    EXPECT_EQ(number_of(store.get(global, "g")), 1);
}

TEST(EnvStore, ThisAndNewTargetResolution) {
    auto [store, global] = EnvRecord::new_global();
    store.set_this_value(global, JsValue::object(1));
    EnvId fn = store.new_function_env(global, JsValue::number(5), std::nullopt, JsValue::function(9));
    EnvId arrow = store.new_declarative_env(fn);  // an arrow's record has no this

    EXPECT_EQ(store.resolve_this(arrow)->as_number(), 5);
    EXPECT_EQ(store.resolve_new_target(arrow)->as_function(), 9u);
    EXPECT_EQ(store.resolve_this(global)->as_object(), 1u);
    EXPECT_FALSE(store.resolve_new_target(global));

    EXPECT_TRUE(store.bind_this(arrow, JsValue::number(6)));
    EXPECT_EQ(store.records[fn].this_value->as_number(), 6);

    // A chain with no this value at all: only records without one.
    EnvStore bare;
    bare.records.emplace_back();
    EnvId lonely = bare.new_declarative_env(0);
    EXPECT_FALSE(bare.bind_this(lonely, JsValue::number(1)));
    EXPECT_FALSE(bare.resolve_this(lonely));
}

std::shared_ptr<const PrivateNameList> private_names(const std::vector<std::string_view>& declared) {
    return std::make_shared<const PrivateNameList>(declared);
}

TEST(EnvStore, PrivateNamesResolveInnermostFirst) {
    auto [store, global] = EnvRecord::new_global();
    const PrivateScopeId outer = store.new_private_scope(std::nullopt, private_names({"x", "y"}), 0);
    const PrivateScopeId inner = store.new_private_scope(outer, private_names({"x"}), 2);

    EXPECT_EQ(store.find_private_name(inner, "x"), 2u);
    EXPECT_EQ(store.find_private_name(inner, "y"), 1u);
    EXPECT_EQ(store.find_private_name(outer, "x"), 0u);
    EXPECT_FALSE(store.find_private_name(inner, "z"));
    EXPECT_FALSE(store.find_private_name(std::nullopt, "x"));
}

// Lists of a few names are scanned and longer ones hashed: both find every
// name at its first place, whatever repeats, and miss every other name.
TEST(EnvStore, PrivateNameListsFindEachNameAtItsFirstPlace) {
    struct Row {
        std::vector<std::string_view> declared;
        std::vector<std::string_view> expected;
    };
    const Row rows[] = {
        {{"a"}, {"a"}},
        {{"a", "b", "a"}, {"a", "b"}},
        {{"a", "b", "c", "d", "e", "f", "g", "h"}, {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "a", "b"}, {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {{"h", "g", "f", "e", "d", "c", "b", "a", "i", "long name past the short-string buffer", "i", "h"},
         {"h", "g", "f", "e", "d", "c", "b", "a", "i", "long name past the short-string buffer"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.declared.size()) + " declared");
        const PrivateNameList list(row.declared);
        ASSERT_EQ(list.size(), row.expected.size());
        for (std::uint32_t i = 0; i < row.expected.size(); ++i) {
            EXPECT_EQ(list[i], row.expected[i]);
            EXPECT_EQ(list.index_of(row.expected[i]), i);
        }
        EXPECT_FALSE(list.index_of("z"));
        EXPECT_FALSE(list.index_of(""));
        EXPECT_FALSE(list.index_of("long name past the short-string buffeR"));
    }
}

// A scope of many names finds each without a search of the others: two
// hundred thousand names, each looked up once, take as many probes, where
// a scan would take twenty billion comparisons and not finish. (No timing
// is asserted.)
TEST(EnvStore, EachOfManyPrivateNamesIsFound) {
    constexpr std::uint32_t k_names = 200000;
    auto [store, global] = EnvRecord::new_global();
    std::vector<std::string> texts;
    texts.reserve(k_names);
    for (std::uint32_t i = 0; i < k_names; ++i) texts.push_back("n" + std::to_string(i));
    std::vector<std::string_view> declared(texts.begin(), texts.end());
    // A name declared twice (a getter, then its setter) keeps its first id.
    declared.push_back("n7");
    const PrivateScopeId outer = store.new_private_scope(std::nullopt, private_names({"outer"}), k_names);
    const PrivateScopeId scope = store.new_private_scope(outer, private_names(declared), 0);
    std::uint32_t found = 0;
    for (std::uint32_t i = 0; i < k_names; ++i) found += store.find_private_name(scope, texts[i]) == i;
    EXPECT_EQ(found, k_names);
    EXPECT_EQ(store.find_private_name(scope, "outer"), k_names);
    EXPECT_FALSE(store.find_private_name(scope, "n200000"));
}

// A site's memo answers for the scope it was filled in only: another
// scope, or a new scope in the index of one the collector freed, is
// searched again.
TEST(EnvStore, PrivateNameMemosHoldForTheirOwnScope) {
    auto [store, global] = EnvRecord::new_global();
    const PrivateScopeId first = store.new_private_scope(std::nullopt, private_names({"x"}), 10);
    const PrivateScopeId second = store.new_private_scope(std::nullopt, private_names({"y", "x"}), 20);
    PrivateNameMemo memo;
    EXPECT_EQ(store.find_private_name(first, "x", memo), 10u);
    EXPECT_EQ(store.find_private_name(first, "x", memo), 10u);
    EXPECT_EQ(store.find_private_name(second, "x", memo), 21u);
    EXPECT_EQ(store.find_private_name(first, "x", memo), 10u);

    store.private_scopes.free_record(first, true);
    EXPECT_FALSE(store.find_private_name(first, "x", memo));
    const PrivateScopeId reused = store.new_private_scope(std::nullopt, private_names({"x"}), 30);
    ASSERT_EQ(reused, first);
    EXPECT_EQ(store.find_private_name(reused, "x", memo), 30u);
    EXPECT_FALSE(store.find_private_name(std::nullopt, "x", memo));
}

}  // namespace
}  // namespace js
