// Objects built alike share a shape and keep only their values; anything a
// shape cannot describe turns an object's table into a dictionary. Neither
// may show: reads at remembered positions, key order, attributes and the
// collector see the same properties either way.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine_test_driver.hpp"
#include "runtime/object_store.hpp"

namespace js {
namespace {

// Each row runs one member site over objects that change between shaped
// and dictionary tables, or leave and retake a shape, under it.
TEST(Shapes, ScriptsSeeTheSamePropertiesWhateverTheTable) {
    const testing::ScriptCase cases[] = {
        // One read site over like objects, other shapes, and a dictionary
        // made by deleting a key in the middle.
        {"function b(o) { return o.b; }\n"
         "const x = {a: 1, b: 2}, y = {b: 3}, z = {a: 1, b: 4, c: 5};\n"
         "const r = [b(x), b(y), b(z)];\n"
         "delete z.a;\n"
         "r.push(b(z), b(x), Object.keys(z).join());\n"
         "r.join(' ')",
         "2 3 4 4 2 b,c"},
        // Deleting the last key added takes the object back a step; its
        // twin keeps its own value, and the next key goes last.
        {"const p = {a: 1, b: 2}, q = {a: 3, b: 4};\n"
         "delete p.b; p.c = 5;\n"
         "[Object.keys(p).join(), p.a, p.b, p.c, Object.keys(q).join(), q.b].join(' ')",
         "a,c 1  5 a,b 4"},
        // Deleted and added again: the key goes to the end, in both tables.
        {"const o = {a: 1, b: 2, c: 3}; delete o.a; o.a = 9; o.d = 4;\n"
         "JSON.stringify(o)",
         "{\"b\":2,\"c\":3,\"a\":9,\"d\":4}"},
        // A site that wrote a shaped object writes the same object once its
        // key is read-only; strict code hears of it.
        {"'use strict';\n"
         "function set(o, v) { o.x = v; }\n"
         "const o = {w: 0, x: 1}; set(o, 2);\n"
         "Object.defineProperty(o, 'x', {writable: false});\n"
         "let e = ''; try { set(o, 3); } catch (err) { e = err.constructor.name; }\n"
         "[o.x, e, Object.keys(o).join()].join(' ')",
         "2 TypeError w,x"},
        // Attributes that only a dictionary holds keep the key's place.
        {"const o = {a: 1, b: 2, c: 3};\n"
         "Object.defineProperty(o, 'b', {enumerable: false});\n"
         "Object.defineProperty(o, 'd', {get() { return this.a + 10; }, enumerable: true});\n"
         "[Object.keys(o).join(), Object.getOwnPropertyNames(o).join(), o.b, o.d].join(' ')",
         "a,c,d a,b,c,d 2 11"},
        // A frozen object refuses writes at a site that wrote it before.
        {"function set(o) { o.a = 7; return o.a; }\n"
         "const o = {a: 1}; const first = set(o); o.a = 1; Object.freeze(o);\n"
         "[first, set(o), Object.isFrozen(o), Object.isFrozen({a: 1})].join(' ')",
         "7 1 true false"},
        {"const o = {a: 1}; Object.seal(o); o.a = 2; o.b = 3; delete o.a;\n"
         "[Object.isSealed(o), o.a, o.b].join(' ')",
         "true 2 "},
        // More keys than a shape holds; reads at sites that saw the smaller
        // object still find each key.
        {"function k5(o) { return o.k5; }\n"
         "const o = {}; const r = [];\n"
         "for (let i = 0; i < 40; i++) { o['k' + i] = i; if (i >= 5) r.push(k5(o)); }\n"
         "let s = 0; for (const k in o) s += o[k];\n"
         "[r.length, r[0], r[34], s, Object.keys(o)[39], o.k39].join(' ')",
         "35 5 5 780 k39 39"},
        // More first keys than one shape takes transitions for.
        {"let s = 0;\n"
         "for (let i = 0; i < 1500; i++) { const o = {}; o['u' + i] = i; o.v = 1; s += o['u' + i] + o.v; }\n"
         "s",
         "1125750"},
        // Like objects from a literal, a constructor, JSON and spread.
        {"class P { constructor(x, y) { this.x = x; this.y = y; } }\n"
         "const list = [];\n"
         "for (let i = 0; i < 50; i++) list.push(i % 2 ? new P(i, -i) : {x: i, y: -i});\n"
         "const back = JSON.parse(JSON.stringify(list)).map((o) => ({...o, z: o.x + o.y}));\n"
         "let s = 0; for (const o of back) s += o.x * 2 + o.y + o.z;\n"
         "[s, Object.keys(back[7]).join()].join(' ')",
         "1225 x,y,z"},
        // Values in shaped tables are kept alive by their objects.
        {"function make(i) { return {id: i, f: () => i * 2, inner: {v: [i]}}; }\n"
         "const keep = []; for (let i = 0; i < 300; i++) keep.push(make(i));\n"
         "let junk = 0; for (let i = 0; i < 3000; i++) junk += make(i).id;\n"
         "let s = 0; for (const o of keep) s += o.f() + o.inner.v[0];\n"
         "s",
         "134550"},
        // A literal run again finds its keys through the node: a name the
        // run had not met yet, a string key, an index-like one, "length",
        // a repeated key and a key cooked from a lone surrogate.
        {"function make(i) {\n"
         "  return {fresh: i, 'two words': i + 1, '0': i + 2, length: 3, f: function () {}, '\\uD800': 5, fresh: 10 * i};\n"
         "}\n"
         "const r = [];\n"
         "for (let i = 0; i < 3; i++) {\n"
         "  const o = make(i);\n"
         "  r.push(Object.keys(o).length, o.fresh, o['two words'], o[0], o.length, o.f.name, o['\\uFFFD']);\n"
         "}\n"
         "r.join(' ') + ' ' + Object.keys(make(1)).slice(0, 4).join('|')",
         "6 0 1 2 3 f 5 6 10 2 3 3 f 5 6 20 3 4 3 f 5 0|fresh|two words|length"},
        // The global object's own keys follow the same rules.
        {"var g1 = 1; globalThis.g2 = 2; delete globalThis.g2; var g3 = 3; g1 + g3", "4"},
    };
    testing::check_script_cases(cases);
}

// Like objects cost their values and a share of one shape, not a map each:
// 20,000 kept objects of six plain properties stay well under what as many
// maps of full property entries would take (about 9 MB).
TEST(Shapes, LikeObjectsCostTheirValues) {
    EXPECT_LE(testing::peak_above_empty_run(
                  "const keep = [];\n"
                  "for (let i = 0; i < 20000; i++) keep.push({id: i, a: 1, b: 2, c: 3, d: 4, e: 5});\n"
                  "keep.length",
                  "20000"),
              std::uint64_t{6} << 20);
}

// The table's two forms, below the interpreter: order, positions and the
// way back to a shorter shape.
TEST(Shapes, TablesKeepOrderAndPositionsAcrossForms) {
    ShapeTable shapes(0x1234);
    PropertyTable table;
    PropertyTable twin;
    for (KeyId key = 1; key <= 5; ++key) {
        table.insert_new(key, Property::plain(JsValue::number(key)), shapes);
        twin.insert_new(key, Property::plain(JsValue::number(10 * key)), shapes);
    }
    EXPECT_FALSE(table.is_dictionary());
    EXPECT_EQ(shapes.size(), 6u);  // the empty shape and one per key, shared
    std::uint32_t pos = 0;
    ASSERT_TRUE(table.find(4, pos));
    EXPECT_EQ(pos, 3u);
    // A non-plain attribute: the same keys at the same positions.
    table.insert_or_assign(2, Property::data(JsValue::number(20), false, true, true), shapes);
    EXPECT_TRUE(table.is_dictionary());
    ASSERT_TRUE(table.at(pos, 4));
    EXPECT_EQ(table.at(pos, 4).value()->as_number(), 4);
    EXPECT_FALSE(table.at(1, 2).writable());
    EXPECT_FALSE(table.at(pos, 3));
    // The twin kept its shape and its values.
    EXPECT_FALSE(twin.is_dictionary());
    EXPECT_EQ(twin.find(2).value()->as_number(), 20);
    EXPECT_TRUE(twin.find(2).writable());
    // Dropping the last key steps back; dropping another leaves shapes.
    EXPECT_TRUE(twin.erase(5, shapes));
    EXPECT_FALSE(twin.is_dictionary());
    EXPECT_FALSE(twin.contains(5));
    twin.insert_new(6, Property::plain(JsValue::number(60)), shapes);
    EXPECT_TRUE(twin.erase(1, shapes));
    EXPECT_TRUE(twin.is_dictionary());
    std::string order;
    twin.for_each([&](KeyId key, ConstPropertyRef property) {
        order += std::to_string(key) + "=" + std::to_string(static_cast<int>(property.value()->as_number())) + " ";
    });
    EXPECT_EQ(order, "2=20 3=30 4=40 6=60 ");
    EXPECT_FALSE(twin.erase(1, shapes));
}

// Past the caps objects take dictionaries; what they hold is unchanged.
TEST(Shapes, CapsTurnTablesIntoDictionaries) {
    ShapeTable shapes(7);
    PropertyTable big;
    for (KeyId key = 1; key <= Shape::k_max_keys + 3; ++key)
        big.insert_new(key, Property::plain(JsValue::number(key)), shapes);
    EXPECT_TRUE(big.is_dictionary());
    EXPECT_EQ(big.size(), Shape::k_max_keys + 3);
    for (KeyId key = 1; key <= Shape::k_max_keys + 3; ++key) ASSERT_EQ(big.find(key).value()->as_number(), key);
    std::size_t made = 0;
    for (KeyId key = 100; key < 100 + ShapeTable::k_max_transitions + 5; ++key) {
        PropertyTable one;
        one.insert_new(key, Property::plain(JsValue::number(key)), shapes);
        made += one.is_dictionary() ? 0 : 1;
        ASSERT_EQ(one.find(key).value()->as_number(), key);
    }
    // The empty shape had taken one transition already, from `big`.
    EXPECT_EQ(made, ShapeTable::k_max_transitions - 1);
}

}  // namespace
}  // namespace js
