#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"
#include "runtime/buffers.hpp"
#include "runtime/collection_data.hpp"

namespace js {
namespace {

using testing::TestRealm;
namespace natives = testing::natives;

class Display : public TestRealm {
public:
    JsValue array(std::vector<JsValue> values) {
        ElementSlots slots;
        for (JsValue& value : values) slots.emplace_back(std::move(value));
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
    }
    std::string top(const JsValue& value) { return interp.display_value(value, true, 0); }
};

TEST_F(Display, PrimitivesAndFunctions) {
    struct Row {
        const char* name;
        JsValue value;
        const char* top_level;
        const char* nested;
    };
    const Row rows[] = {
        {"string", JsValue::string("abc"), "abc", "'abc'"},
        {"string with a quote", JsValue::string("it's"), "it's", "'it's'"},
        {"number", JsValue::number(-0.5), "-0.5", "-0.5"},
        {"undefined", JsValue::undefined(), "undefined", "undefined"},
        {"null", JsValue::null(), "null", "null"},
        {"bool", JsValue::boolean(false), "false", "false"},
        {"bigint", JsValue::bigint(BigInt::from_i64(10)), "10n", "10n"},
        {"function", JsValue::function(0), "[Function]", "[Function]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(interp.display_value(row.value, true, 0), row.top_level);
        EXPECT_EQ(interp.display_value(row.value, false, 1), row.nested);
    }
    EXPECT_EQ(top(JsValue::symbol(interp.new_symbol(std::nullopt))), "Symbol()");
    EXPECT_EQ(top(JsValue::symbol(interp.new_symbol(JsString("tag")))), "Symbol(tag)");
    EXPECT_EQ(top(JsValue::symbol(interp.symbol(WellKnownSymbol::Iterator))), "Symbol(Symbol.iterator)");
}

TEST_F(Display, ArraysAndObjects) {
    JsValue with_hole = JsValue::object(
        interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots{JsValue::number(1), std::nullopt,
                                                                                    JsValue::number(3)}));
    JsValue ordered = new_object();
    put(ordered, "b", JsValue::number(1));
    put(ordered, "a", JsValue::number(2));
    put(ordered, "1", JsValue::number(3));
    JsValue accessors = new_object();
    define(accessors, "g", Property::accessor(native(natives::throw_boom), {}, true, true));
    define(accessors, "s", Property::accessor({}, native(natives::throw_boom), true, true));
    define(accessors, "gs", Property::accessor(native(natives::throw_boom), native(natives::throw_boom), true, true));
    define(accessors, "none", Property::accessor({}, {}, true, true));
    define(accessors, "hidden", Property::data(JsValue::number(1), true, false, true));
    JsValue error = JsValue::object(*interp.make_error_object(ErrorKind::TypeError, "x"));
    ObjId buffer = *interp.objects.alloc_array_buffer(std::nullopt, 2);
    JsValue typed = JsValue::object(interp.objects.alloc_typed_array(std::nullopt, buffer, 0, 2, ElementKind::Int8));
    ASSERT_TRUE(interp.set_v(typed, "1", JsValue::number(-3)).has_value());

    struct Row {
        const char* name;
        JsValue value;
        const char* expected;
    };
    const Row rows[] = {
        {"numbers", array({JsValue::number(1), JsValue::number(2), JsValue::number(3)}), "[ 1, 2, 3 ]"},
        {"empty array", array({}), "[]"},
        {"hole", with_hole, "[ 1, undefined, 3 ]"},
        {"strings nested", array({JsValue::string("abc")}), "[ 'abc' ]"},
        {"key order", ordered, "{ 1: 3, b: 1, a: 2 }"},
        {"empty object", new_object(), "{}"},
        {"accessors", accessors, "{ g: [Getter], s: [Setter], gs: [Getter/Setter], none: undefined }"},
        {"engine error", error, "{}"},
        {"typed array", typed, "{ 0: 0, 1: -3 }"},
        {"mixed nesting", array({ordered, array({JsValue::null()})}), "[ { 1: 3, b: 1, a: 2 }, [ null ] ]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(top(row.value), row.expected);
    }
    EXPECT_TRUE(take_log().empty());  // no getter ran

    // A hole shows what the prototype chain holds at that index.
    put(JsValue::object(*interp.intrinsics.array_prototype), "1", JsValue::string("inherited"));
    EXPECT_EQ(top(with_hole), "[ 1, 'inherited', 3 ]");
}

TEST_F(Display, TheConsoleLineOfTheIssue) {
    JsValue ordered = new_object();
    put(ordered, "b", JsValue::number(1));
    put(ordered, "a", JsValue::number(2));
    put(ordered, "1", JsValue::number(3));
    const JsValue args[] = {array({JsValue::number(1), JsValue::number(2), JsValue::number(3)}), JsValue::string("abc"),
                            array({JsValue::string("abc")}), ordered, JsValue::bigint(BigInt::from_i64(10))};
    std::string line;
    for (const JsValue& arg : args) line += (line.empty() ? "" : " ") + top(arg);
    EXPECT_EQ(line, "[ 1, 2, 3 ] abc [ 'abc' ] { 1: 3, b: 1, a: 2 } 10n");
}

TEST_F(Display, DepthStopsCycles) {
    JsValue self = new_object();
    put(self, "self", self);
    EXPECT_EQ(top(self), "{ self: { self: { self: { self: { self: { self: [Object] } } } } } }");

    JsValue nested = array({JsValue::number(1)});
    for (int i = 0; i < 7; ++i) nested = array({nested});
    EXPECT_EQ(top(nested), "[ [ [ [ [ [ [Array] ] ] ] ] ] ]");
    EXPECT_EQ(interp.display_value(self, true, 6), "[Object]");
}

TEST_F(Display, ProxiesShowTheirTargets) {
    JsValue target = new_object();
    put(target, "t", JsValue::number(1));
    JsValue live = JsValue::object(interp.objects.alloc_proxy(target, new_object()));
    JsValue revoked = JsValue::object(interp.objects.alloc_proxy(target, new_object()));
    interp.objects.revoke_proxy(revoked.as_object());
    EXPECT_EQ(top(live), "{ t: 1 }");
    EXPECT_EQ(top(revoked), "[Proxy (revoked)]");
    EXPECT_EQ(interp.display_value(live, true, 6), "[Proxy]");
    JsValue chain = live;
    for (int i = 0; i < 6; ++i) chain = JsValue::object(interp.objects.alloc_proxy(chain, new_object()));
    EXPECT_EQ(top(chain), "[Proxy]");
}

// A value that holds itself f times displays f^6 entries: the text is cut
// at the bound and the display ends, with the work it did bounded by it.
TEST_F(Display, BoundedText) {
    JsValue wide = new_object();
    for (int i = 0; i < 20; ++i) put(wide, "k" + std::to_string(i), wide);
    std::string text = top(wide);
    ASSERT_GE(text.size(), k_display_limit);
    EXPECT_LE(text.size(), k_display_limit + k_display_cut_mark.size());
    EXPECT_TRUE(text.ends_with(k_display_cut_mark));
    EXPECT_TRUE(text.starts_with("{ k0: { k0: { k0: "));

    // Below the bound nothing changes: two self-references print in full.
    JsValue pair = new_object();
    put(pair, "a", pair);
    put(pair, "b", pair);
    std::string full = top(pair);
    EXPECT_FALSE(full.ends_with(k_display_cut_mark));
    // Each level is "{ a: " + inner + ", b: " + inner + " }" over "[Object]"
    // at depth 6: 12 + 2 * inner bytes, 1268 at the top.
    EXPECT_EQ(full.size(), 1268u);

    // A long string is cut on a character boundary.
    std::string accents;
    for (std::size_t i = 0; i < k_display_limit; ++i) accents += "\u00e9";
    std::string cut = top(JsValue::string(accents));
    ASSERT_TRUE(cut.ends_with(k_display_cut_mark));
    std::string body = cut.substr(0, cut.size() - k_display_cut_mark.size());
    EXPECT_EQ(body.size() % 2, 0u);
    EXPECT_LE(body.size(), k_display_limit);
    EXPECT_EQ(JsString(body).view(), body);  // still valid UTF-8
}

// Maps and Sets show their live entries in insertion order, nested values
// as in arrays, down to the same depth, then their own properties.
TEST(DisplayScripts, MapsAndSets) {
    const testing::ScriptCase cases[] = {
        {"console.log(new Map([['k', 1]]), new Set([1, 2]))", "undefined", {"Map(1) { 'k' => 1 } Set(2) { 1, 2 }"}},
        {"console.log(new Map(), new Set(), [new Set()])", "undefined", {"Map(0) {} Set(0) {} [ Set(0) {} ]"}},
        {"const m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]); m.delete(2); m.set(1, 'z'); m.set({k: [1]}, new Set(['s']));"
         "console.log(m)",
         "undefined", {"Map(3) { 1 => 'z', 3 => 'c', { k: [ 1 ] } => Set(1) { 's' } }"}},
        {"const s = new Set([1, 2, 3]); s.delete(1); s.clear(); s.add('x'); console.log({s})", "undefined",
         {"{ s: Set(1) { 'x' } }"}},
        {"const m = new Map(); m.set('self', m); console.log(m)", "undefined",
         {"Map(1) { 'self' => Map(1) { 'self' => Map(1) { 'self' => Map(1) { 'self' => Map(1) { 'self' => Map(1) { "
          "'self' => [Map] } } } } } }"}},
        {"const s = new Set(); s.add(s); console.log([s])", "undefined",
         {"[ Set(1) { Set(1) { Set(1) { Set(1) { Set(1) { [Set] } } } } } ]"}},
        // Own enumerable properties follow the entries, as in an object;
        // no getter runs.
        {"const m = new Map([[1, 2]]); m.extra = 1;"
         "Object.defineProperty(m, 'g', {get() { throw 1 }, enumerable: true}); console.log(m)",
         "undefined", {"Map(1) { 1 => 2, extra: 1, g: [Getter] }"}},
        {"const s = new Set(); s.label = 'x'; console.log(s)", "undefined", {"Set(0) { label: 'x' }"}},
    };
    testing::check_script_cases(cases);
}

// A Map or Set that holds itself many times is cut at the text bound; one
// that also keeps many deleted slots, which write nothing, is cut once the
// display has stepped over too many of them, well before the text bound.
TEST_F(Display, MapsAndSetsAreBounded) {
    ObjectStore& store = interp.objects;
    const ObjId wide = store.alloc_object(std::nullopt);
    store.set_kind(wide, ObjectKind{MapData()});
    for (int i = 0; i < 20; ++i)
        store.kind_if<ObjectKind::Map>(wide)->set(JsValue::number(i), JsValue::object(wide));
    const std::string text = top(JsValue::object(wide));
    EXPECT_TRUE(text.starts_with("Map(20) { 0 => Map(20) { 0 => "));
    EXPECT_TRUE(text.ends_with(k_display_cut_mark));
    EXPECT_LE(text.size(), k_display_limit + k_display_cut_mark.size());

    // Three self-references over a million deleted slots: 364 visits above
    // the depth bound would step over 364 million slots.
    const ObjId sparse = store.alloc_object(std::nullopt);
    store.set_kind(sparse, ObjectKind{MapData()});
    MapData& map = *store.kind_if<ObjectKind::Map>(sparse);
    map.entries.resize(std::size_t{1} << 20);
    for (int i = 0; i < 3; ++i) map.set(JsValue::number(i), JsValue::object(sparse));
    const std::string sparse_text = top(JsValue::object(sparse));
    EXPECT_TRUE(sparse_text.starts_with("Map(3) { 0 => Map(3) { 0 => "));
    EXPECT_TRUE(sparse_text.ends_with(k_display_cut_mark));
    EXPECT_LT(sparse_text.size(), std::size_t{64} << 10);
}

// A typed array displays as the object its own keys make, the elements
// read from its buffer, then its named properties.
TEST_F(Display, TypedArrays) {
    ObjectStore& store = interp.objects;
    const ObjId buffer = store.alloc_array_buffer(std::nullopt, 16).value();
    write_buffer_element(store, buffer, 0, ElementKind::Int8, 0, NumericValue{1.0});
    write_buffer_element(store, buffer, 0, ElementKind::Int8, 1, NumericValue{-2.0});
    write_buffer_element(store, buffer, 8, ElementKind::BigInt64, 0, NumericValue{BigInt::from_i64(3)});
    const JsValue bytes = JsValue::object(store.alloc_typed_array(std::nullopt, buffer, 0, 2, ElementKind::Int8));
    const JsValue big = JsValue::object(store.alloc_typed_array(std::nullopt, buffer, 8, 1, ElementKind::BigInt64));
    const JsValue empty = JsValue::object(store.alloc_typed_array(std::nullopt, buffer, 16, 0, ElementKind::Uint8));
    EXPECT_EQ(top(bytes), "{ 0: 1, 1: -2 }");
    EXPECT_EQ(top(big), "{ 0: 3n }");
    EXPECT_EQ(top(empty), "{}");
    EXPECT_EQ(top(array({empty})), "[ {} ]");
    put(bytes, "name", JsValue::string("x"));
    EXPECT_EQ(top(bytes), "{ 0: 1, 1: -2, name: 'x' }");
    // Detached: no elements are left, the named properties stay.
    ArrayBufferData* data = store.kind_if<ArrayBufferData>(buffer);
    std::vector<std::uint8_t>().swap(data->bytes);
    data->detached = true;
    EXPECT_EQ(top(bytes), "{ name: 'x' }");
}

// The indices of a large typed array are written as the text grows: the
// display stops at its bound without listing 2^28 keys first.
TEST_F(Display, LargeTypedArrayIsBounded) {
    const ObjId buffer = interp.objects.alloc_array_buffer(std::nullopt, std::uint64_t{1} << 28).value();
    const JsValue large =
        JsValue::object(interp.objects.alloc_typed_array(std::nullopt, buffer, 0, std::uint64_t{1} << 28, ElementKind::Uint8));
    const std::string text = top(large);
    EXPECT_LE(text.size(), k_display_limit + k_display_cut_mark.size());
    EXPECT_TRUE(text.starts_with("{ 0: 0, 1: 0, "));
    EXPECT_TRUE(text.ends_with(k_display_cut_mark));
}

}  // namespace
}  // namespace js
