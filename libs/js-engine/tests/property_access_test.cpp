#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"
#include "runtime/buffers.hpp"

namespace js {
namespace {

using testing::error_text;
using testing::TestRealm;
namespace natives = testing::natives;

using PropertyAccess = TestRealm;

enum class Mode { Sloppy, Strict };

std::string shown(Interpreter& interp, const JsResult& result) {
    return result ? interp.display_value(*result, false, 0) : error_text(result);
}

TEST_F(PropertyAccess, StringsByCodePoint) {
    struct Row {
        const char* text;
        const char* key;
        const char* expected;
    };
    const Row rows[] = {
        {"h\u00e9llo", "length", "5"},
        {"\U0001F600a", "length", "2"},
        {"\U0001F600a", "1", "'a'"},
        {"\U0001F600a", "0", "'\U0001F600'"},
        {"abc", "3", "undefined"},
        {"abc", "18446744073709551615", "undefined"},
        {"abc", "1", "'b'"},
        {"", "length", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + "[" + row.key + "]");
        EXPECT_EQ(shown(interp, interp.get_v(JsValue::string(row.text), row.key)), row.expected);
    }
}

// Only canonical indices read the text; everything else, and every index
// of a wrapper past its text, goes to the prototype chain.
TEST_F(PropertyAccess, StringIndicesAgainstThePrototype) {
    JsValue proto = JsValue::object(*interp.intrinsics.string_prototype);
    for (const char* key : {"5", "01", "+1", ""}) put(proto, key, JsValue::string(std::string("proto ") + key));
    const JsValue abc = JsValue::string("abc");
    const JsValue wrapper = string_wrapper("abc");
    struct Row {
        const char* name;
        JsValue base;
        const char* key;
        const char* expected;
    };
    const Row rows[] = {
        {"primitive index past the end", abc, "5", "undefined"},
        {"primitive 01", abc, "01", "'proto 01'"},
        {"primitive +1", abc, "+1", "'proto +1'"},
        {"primitive empty key", abc, "", "'proto '"},
        {"wrapper index past the end", wrapper, "5", "'proto 5'"},
        {"wrapper index", wrapper, "1", "'b'"},
        {"wrapper length", wrapper, "length", "3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(interp, interp.get_v(row.base, row.key)), row.expected);
    }
    EXPECT_TRUE(*interp.has_property(wrapper, "2"));
    EXPECT_TRUE(*interp.has_property(wrapper, "length"));
    EXPECT_FALSE(*interp.has_property(wrapper, "3"));
    EXPECT_FALSE(*interp.has_property(abc, "length"));  // primitives have no properties to test
    // Both are own properties for the own-property read, fixed, and only
    // the code points enumerable.
    const auto fixed = [&](const char* key) {
        const std::optional<Property> own = interp.ordinary_get_own_property(wrapper.as_object(), key);
        if (!own || !own->data_if()) return std::string("absent");
        return shown(interp, own->data_if()->value) + (own->data_if()->writable ? " w" : "") +
               (own->enumerable() ? " e" : "") + (own->configurable() ? " c" : "");
    };
    EXPECT_EQ(fixed("0"), "'a' e");
    EXPECT_EQ(fixed("length"), "3");
    EXPECT_EQ(fixed("3"), "absent");
}

// Every code point of a long non-ASCII string read in turn: linear in the
// length (the string's offset table is built once and shared by copies),
// so this finishes at once; a scan from the start per read would not.
TEST_F(PropertyAccess, IndexingALongStringStaysLinear) {
    std::string text;
    const char* pieces[] = {"a", "\u00e9", "\u4e2d", "\U0001F600"};
    constexpr std::size_t k_length = 200000;
    for (std::size_t i = 0; i < k_length; ++i) text += pieces[i % 4];
    const JsValue value = JsValue::string(text);
    for (std::size_t i = 0; i < k_length; ++i) {
        JsValue copy = value;  // each read through a fresh copy of the value
        JsResult ch = interp.get_v(copy, std::to_string(i));
        ASSERT_TRUE(ch && ch->is_string());
        ASSERT_EQ(ch->as_string().view(), pieces[i % 4]) << i;
    }
}

TEST_F(PropertyAccess, NullishBasesFail) {
    const SymbolId sym = interp.symbol(WellKnownSymbol::Iterator);
    EXPECT_EQ(error_text(interp.get_v(JsValue::undefined(), "x")),
              "Uncaught TypeError: Cannot read properties of undefined (reading 'x')");
    EXPECT_EQ(error_text(interp.get_v(JsValue::null(), "x")),
              "Uncaught TypeError: Cannot read properties of null (reading 'x')");
    EXPECT_EQ(error_text(interp.get_symbol(JsValue::null(), sym)),
              "Uncaught TypeError: Cannot read properties of null (reading a Symbol key)");
    EXPECT_EQ(error_text(interp.set_v(JsValue::null(), "x", JsValue::number(1))),
              "Uncaught TypeError: Cannot set properties of null (setting 'x')");
    EXPECT_EQ(error_text(interp.set_property(JsValue::undefined(), "x", JsValue::number(1))),
              "Uncaught TypeError: Cannot set properties of undefined (setting 'x')");
    EXPECT_EQ(error_text(interp.set_symbol_or_throw(JsValue::null(), sym, JsValue::number(1))),
              "Uncaught TypeError: Cannot set properties of null (setting a Symbol key)");
    EXPECT_FALSE(*interp.has_property(JsValue::null(), "x"));
}

TEST_F(PropertyAccess, PrimitivesReadThroughTheirPrototypeUnwrapped) {
    JsValue getter = native(natives::return_this);
    define(JsValue::object(*interp.intrinsics.number_prototype), "self", Property::accessor(getter, {}, false, true));
    const std::size_t objects_before = interp.objects.size();
    EXPECT_EQ(shown(interp, interp.get_v(JsValue::number(5), "self")), "5");
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_this this=5"});
    EXPECT_EQ(interp.objects.size(), objects_before);  // no wrapper made

    // Writes to primitives do nothing, in both modes, and run no setter.
    define(JsValue::object(*interp.intrinsics.number_prototype), "w",
           Property::accessor(std::nullopt, native(natives::return_first), false, true));
    for (Mode mode : {Mode::Sloppy, Mode::Strict}) {
        SCOPED_TRACE(mode == Mode::Strict ? "strict" : "sloppy");
        auto write = [&](const JsValue& base, const char* key) {
            return mode == Mode::Strict ? interp.set_property(base, key, JsValue::number(1))
                                        : interp.set_v(base, key, JsValue::number(1));
        };
        EXPECT_TRUE(write(JsValue::number(5), "x").has_value());
        EXPECT_TRUE(write(JsValue::number(5), "w").has_value());
        EXPECT_TRUE(write(JsValue::string("ab"), "length").has_value());
        EXPECT_TRUE(take_log().empty());
    }
}

TEST_F(PropertyAccess, GettersAndSettersSeeTheReceiver) {
    JsValue proto = new_object();
    define(proto, "acc",
           Property::accessor(native(natives::return_this), native(natives::return_first), true, true));
    JsValue child = JsValue::object(interp.objects.alloc_object(proto.as_object()));
    put(child, "tag", JsValue::number(1));
    EXPECT_EQ(shown(interp, interp.get_v(child, "acc")), "{ tag: 1 }");
    EXPECT_TRUE(interp.set_v(child, "acc", JsValue::number(7)).has_value());
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_this this={ tag: 1 }", "return_first this={ tag: 1 } 7"}));
    // The setter ran; nothing was added to the child.
    EXPECT_FALSE(interp.objects.has_own_property(child.as_object(), "acc"));

    // An inherited writable data property: the write adds an own property.
    put(proto, "plain", JsValue::number(1));
    EXPECT_TRUE(interp.set_v(child, "plain", JsValue::number(2)).has_value());
    EXPECT_EQ(shown(interp, interp.get_v(child, "plain")), "2");
    EXPECT_EQ(shown(interp, interp.get_v(proto, "plain")), "1");

    // A getter's error passes through.
    define(proto, "bad", Property::accessor(native(natives::throw_boom), {}, true, true));
    EXPECT_EQ(error_text(interp.get_v(child, "bad")), "Uncaught boom");
}

TEST_F(PropertyAccess, StrictRefusalsAndSloppySilence) {
    JsValue frozen = new_object();
    put(frozen, "p", JsValue::number(1));
    interp.objects.freeze(frozen.as_object());

    JsValue sealed_proto = new_object();
    define(sealed_proto, "via", Property::accessor({}, native(natives::return_first), true, true));
    define(sealed_proto, "getter_only", Property::accessor(native(natives::return_42), {}, true, true));
    JsValue closed = JsValue::object(interp.objects.alloc_object(sealed_proto.as_object()));
    interp.objects.record(closed.as_object()).non_extensible = true;

    const JsValue wrapper = string_wrapper("ab");
    struct Row {
        const char* name;
        JsValue base;
        const char* key;
        const char* strict_error;  // empty: the strict write succeeds too
    };
    const Row rows[] = {
        {"frozen property", frozen, "p", "Uncaught TypeError: Cannot assign to read-only property 'p'"},
        {"new key on frozen", frozen, "q", "Uncaught TypeError: Cannot add property q, object is not extensible"},
        {"new key on non-extensible", closed, "q",
         "Uncaught TypeError: Cannot add property q, object is not extensible"},
        {"inherited setter on non-extensible", closed, "via", ""},
        {"inherited getter without setter", closed, "getter_only",
         "Uncaught TypeError: Cannot assign to read-only property 'getter_only'"},
        {"wrapper length", wrapper, "length", "Uncaught TypeError: Cannot assign to read-only property 'length'"},
        {"wrapper index", wrapper, "0", "Uncaught TypeError: Cannot assign to read-only property '0'"},
        {"wrapper index past the text", wrapper, "2", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(interp.set_v(row.base, row.key, JsValue::number(9)).has_value());
        JsExpected<void> strict = interp.set_property(row.base, row.key, JsValue::number(9));
        if (*row.strict_error) {
            EXPECT_EQ(error_text(strict), row.strict_error);
        } else {
            EXPECT_TRUE(strict.has_value()) << error_text(strict);
        }
    }
    EXPECT_EQ(shown(interp, interp.get_v(frozen, "p")), "1");
    EXPECT_FALSE(interp.objects.has_own_property(frozen.as_object(), "q"));
    EXPECT_EQ(shown(interp, interp.get_v(wrapper, "0")), "'a'");
    EXPECT_EQ(shown(interp, interp.get_v(wrapper, "2")), "9");  // an ordinary new property
    // The inherited setter ran for both writes.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_first this={} 9", "return_first this={} 9"}));
}

// An array whose "length" is read-only takes no element at or past its
// length: a sloppy write is dropped, a strict one refused.
TEST_F(PropertyAccess, AReadOnlyLengthRefusesNewElements) {
    ObjId array = interp.objects.alloc_array(interp.intrinsics.array_prototype, {JsValue::number(1), JsValue::number(2)});
    interp.objects.record(array).length_read_only = true;
    const JsValue a = JsValue::object(array);
    EXPECT_TRUE(interp.set_v(a, "2", JsValue::number(3)).has_value());
    EXPECT_EQ(error_text(interp.set_property(a, "5", JsValue::number(3))),
              "Uncaught TypeError: Cannot add property 5, object is not extensible");
    EXPECT_EQ(interp.objects.array_length(array), 2u);
    EXPECT_FALSE(interp.objects.has_own_property(array, "2"));
    // Elements below the length stay writable.
    EXPECT_TRUE(interp.set_property(a, "1", JsValue::number(9)).has_value());
    EXPECT_EQ(shown(interp, interp.get_v(a, "1")), "9");
}

TEST_F(PropertyAccess, SymbolKeyedAccess) {
    const SymbolId s = interp.new_symbol(JsString("s"));
    JsValue object = new_object();
    EXPECT_TRUE(interp.set_symbol(object, s, JsValue::number(1)).has_value());
    EXPECT_EQ(shown(interp, interp.get_symbol(object, s)), "1");
    EXPECT_EQ(shown(interp, interp.get_by_key(object, PropertyKey::symbol(s))), "1");
    EXPECT_EQ(shown(interp, interp.get_by_key(JsValue::string("xy"), PropertyKey::string(JsString("1")))), "'y'");

    interp.objects.freeze(object.as_object());
    EXPECT_TRUE(interp.set_symbol(object, s, JsValue::number(2)).has_value());
    EXPECT_EQ(error_text(interp.set_symbol_or_throw(object, s, JsValue::number(2))),
              "Uncaught TypeError: Cannot assign to read-only property");
    const SymbolId t = interp.new_symbol(std::nullopt);
    EXPECT_EQ(error_text(interp.set_symbol_or_throw(object, t, JsValue::number(2))),
              "Uncaught TypeError: Cannot add property, object is not extensible");
    EXPECT_EQ(shown(interp, interp.get_symbol(object, s)), "1");
    EXPECT_EQ(shown(interp, interp.get_symbol(object, t)), "undefined");

    // A primitive reads symbols through its prototype with itself as this.
    interp.objects.define_symbol_property(*interp.intrinsics.string_prototype, s,
                                          Property::accessor(native(natives::return_this), {}, false, true));
    EXPECT_EQ(shown(interp, interp.get_symbol(JsValue::string("p"), s)), "'p'");
}

TEST_F(PropertyAccess, FunctionsKeepTheirPropertiesInTheirObject) {
    JsValue fn = native(natives::return_42, "named", 2);
    EXPECT_EQ(shown(interp, interp.get_v(fn, "name")), "'named'");
    EXPECT_EQ(shown(interp, interp.get_v(fn, "length")), "2");
    EXPECT_TRUE(interp.set_v(fn, "extra", JsValue::number(3)).has_value());
    EXPECT_TRUE(*interp.has_property(fn, "extra"));
    EXPECT_EQ(error_text(interp.set_property(fn, "name", JsValue::number(0))),
              "Uncaught TypeError: Cannot assign to read-only property 'name'");
    std::vector<std::string> keys;
    for (const PropertyKey& key : interp.own_property_keys(*interp.function_object(fn.as_function())))
        keys.push_back(key.string_if()->text.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"length", "name", "extra"}));
}

TEST_F(PropertyAccess, SetFunctionNameReplacesOnlyAnEmptyName) {
    JsValue anonymous = native(natives::return_42, "");
    interp.set_function_name(anonymous, "given");
    std::optional<Property> name = interp.objects.get_own_property(*interp.function_object(anonymous.as_function()), "name");
    ASSERT_TRUE(name && name->data_if());
    EXPECT_EQ(name->data_if()->value.as_string().view(), "given");
    EXPECT_FALSE(name->data_if()->writable);
    EXPECT_FALSE(name->enumerable());
    EXPECT_TRUE(name->configurable());

    JsValue named = native(natives::return_42, "kept");
    interp.set_function_name(named, "other");
    EXPECT_EQ(shown(interp, interp.get_v(named, "name")), "'kept'");

    JsValue accessor_named = native(natives::return_42, "");
    define(accessor_named, "name", Property::accessor(native(natives::return_text), {}, false, true));
    interp.set_function_name(accessor_named, "other");
    EXPECT_TRUE(interp.objects.get_own_property(*interp.function_object(accessor_named.as_function()), "name")
                    ->accessor_if());
    take_log();
}

TEST_F(PropertyAccess, GlobalObjectWritesFollowGlobalBindings) {
    interp.envs.declare_binding(interp.global_env, "g", true, true, JsValue::number(1));
    interp.envs.declare_binding(interp.global_env, "c", false, true, JsValue::number(1));
    interp.envs.declare_binding(interp.global_env, "Symbol.iterator", true, true, JsValue::number(1));
    EXPECT_TRUE(interp.set_v(global(), "g", JsValue::number(2)).has_value());
    EXPECT_TRUE(interp.set_v(global(), "c", JsValue::number(2)).has_value());
    EXPECT_TRUE(interp.set_symbol(global(), interp.symbol(WellKnownSymbol::Iterator), JsValue::number(2)).has_value());
    EXPECT_EQ(interp.envs.get(interp.global_env, "g").value.as_number(), 2);
    EXPECT_EQ(interp.envs.get(interp.global_env, "c").value.as_number(), 1);  // immutable stays
    EXPECT_EQ(interp.envs.get(interp.global_env, "Symbol.iterator").value.as_number(), 1);
    EXPECT_EQ(shown(interp, interp.get_v(global(), "g")), "2");
}

TEST_F(PropertyAccess, DeleteAndOwnKeys) {
    const JsValue wrapper = string_wrapper("ab");
    struct Row {
        const char* name;
        JsValue base;
        const char* key;
        bool expected;
    };
    ObjId buffer = *interp.objects.alloc_array_buffer(std::nullopt, 4);
    const JsValue typed =
        JsValue::object(interp.objects.alloc_typed_array(std::nullopt, buffer, 0, 4, ElementKind::Uint8));
    JsValue plain = new_object();
    put(plain, "x", JsValue::number(1));
    define(plain, "fixed", Property::data(JsValue::number(1), true, true, false));
    const Row rows[] = {
        // Stored nowhere, yet non-configurable: deleting fails.
        {"wrapper index", wrapper, "0", false},
        {"wrapper length", wrapper, "length", false},
        {"wrapper index past the text", wrapper, "2", true},
        {"typed array index", typed, "0", false},
        {"typed array index past the end", typed, "10", true},
        {"typed array non-canonical key", typed, "01", true},
        {"plain property", plain, "x", true},
        {"non-configurable property", plain, "fixed", false},
        {"absent property", plain, "nothing", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(interp.ordinary_delete(row.base.as_object(), row.key), row.expected);
    }
    EXPECT_EQ(shown(interp, interp.get_v(wrapper, "0")), "'a'");

    auto key_texts = [&](ObjId id) {
        std::vector<std::string> out;
        for (const PropertyKey& key : interp.own_property_keys(id))
            out.push_back(key.symbol_if() ? "@" + std::to_string(key.symbol_if()->id) : key.string_if()->text.str());
        return out;
    };
    ElementSlots slots;
    slots.emplace_back(JsValue::number(1));
    slots.emplace_back(JsValue::number(2));
    ObjId array = interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots));
    put(JsValue::object(array), "foo", JsValue::number(3));
    interp.objects.define_symbol_property(array, 0, Property::plain(JsValue::number(4)));
    EXPECT_EQ(key_texts(array), (std::vector<std::string>{"0", "1", "foo", "length", "@0"}));
    JsValue object = new_object();
    for (const char* key : {"b", "2", "a", "1"}) put(object, key, JsValue::number(0));
    EXPECT_EQ(key_texts(object.as_object()), (std::vector<std::string>{"1", "2", "b", "a"}));
    EXPECT_EQ(key_texts(typed.as_object()), (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST_F(PropertyAccess, TypedArrayElements) {
    ObjId buffer = *interp.objects.alloc_array_buffer(std::nullopt, 16);
    JsValue bytes = JsValue::object(interp.objects.alloc_typed_array(interp.intrinsics.object_prototype, buffer, 0, 4,
                                                                     ElementKind::Uint8));
    JsValue bigs =
        JsValue::object(interp.objects.alloc_typed_array(std::nullopt, buffer, 8, 1, ElementKind::BigInt64));
    put(JsValue::object(*interp.intrinsics.object_prototype), "1.5", JsValue::string("from the prototype"));

    for (Mode mode : {Mode::Sloppy, Mode::Strict}) {
        SCOPED_TRACE(mode == Mode::Strict ? "strict" : "sloppy");
        auto write = [&](const JsValue& base, const char* key, JsValue value) {
            return mode == Mode::Strict ? interp.set_property(base, key, std::move(value))
                                        : interp.set_v(base, key, std::move(value));
        };
        EXPECT_TRUE(write(bytes, "1", JsValue::number(258)).has_value());
        EXPECT_TRUE(write(bytes, "10", JsValue::number(1)).has_value());  // out of range: nothing, no error
        EXPECT_FALSE(interp.objects.has_own_property(bytes.as_object(), "10"));
        JsValue thrower = new_object();
        put(thrower, "valueOf", native(natives::throw_boom));
        EXPECT_EQ(error_text(write(bytes, "0", thrower)), "Uncaught boom");
        EXPECT_EQ(error_text(write(bigs, "0", JsValue::number(1))),
                  "Uncaught TypeError: Cannot convert a Number to a BigInt");
        EXPECT_TRUE(write(bigs, "0", JsValue::bigint(BigInt::from_i64(-3))).has_value());
    }
    EXPECT_EQ(shown(interp, interp.get_v(bytes, "1")), "2");  // 258 wraps to 2
    EXPECT_EQ(shown(interp, interp.get_v(bytes, "0")), "0");  // the throwing write wrote nothing
    EXPECT_EQ(shown(interp, interp.get_v(bytes, "1.5")), "undefined");  // no prototype lookup
    EXPECT_EQ(shown(interp, interp.get_v(bytes, "-0")), "undefined");
    EXPECT_EQ(shown(interp, interp.get_v(bigs, "0")), "-3n");
    EXPECT_FALSE(*interp.has_property(bytes, "4"));
    EXPECT_TRUE(*interp.has_property(bytes, "3"));
    std::optional<Property> own = interp.ordinary_get_own_property(bytes.as_object(), "1");
    ASSERT_TRUE(own && own->data_if());
    EXPECT_EQ(own->data_if()->value.as_number(), 2);
    EXPECT_TRUE(own->data_if()->writable && own->enumerable() && own->configurable());
    take_log();
}

TEST_F(PropertyAccess, RunLimitChecks) {
    JsValue object = new_object();
    interp.steps = 0;
    interp.step_limit = 3;
    EXPECT_TRUE(interp.get_v(object, "x").has_value());
    EXPECT_TRUE(interp.has_property(object, "x").has_value());
    EXPECT_TRUE(interp.set_v(object, "x", JsValue::number(1)).has_value());
    EXPECT_EQ(interp.steps, 3u);
    // The limit is reached: the next counted access fails, even on a nullish
    // base, and keeps the step it added.
    EXPECT_EQ(error_text(interp.get_v(JsValue::null(), "x")),
              "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)");
    EXPECT_EQ(interp.steps, 4u);
    // Reads by symbol key count no step.
    EXPECT_TRUE(interp.get_symbol(object, 0).has_value());

    interp.steps = 0;
    interp.step_limit = 100;
    interp.object_baseline = interp.objects.size();
    interp.object_limit = 2;
    new_object();
    new_object();
    EXPECT_TRUE(interp.get_v(object, "x").has_value());  // exactly at the limit
    new_object();
    EXPECT_EQ(error_text(interp.has_property(object, "x")),
              "Fatal: allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)");
}

// However long the chain, a lookup walks it to the end: what the far end
// holds is found, by name and by index.
TEST_F(PropertyAccess, LongPrototypeChainsAreWalkedWhole) {
    constexpr std::size_t k_chain = 150000;
    ObjId far = interp.objects.alloc_object(std::nullopt);
    put(JsValue::object(far), "deep", JsValue::number(1));
    put(JsValue::object(far), "0", JsValue::number(1));
    ObjId current = far;
    for (std::size_t i = 1; i < k_chain; ++i) current = interp.objects.alloc_object(current);
    const JsValue near = JsValue::object(current);
    EXPECT_EQ(shown(interp, interp.get_v(near, "deep")), "1");
    EXPECT_TRUE(*interp.has_property(near, "0"));
    EXPECT_FALSE(*interp.has_property(near, "missing"));
}

// A lookup pays a step for each link its walk follows past the first seven,
// which ride on the access's own step; symbol reads, which count no step of
// their own, pay for their links alone. A miss pays for the whole chain.
TEST_F(PropertyAccess, ChainWalksPayPerLink) {
    const SymbolId symbol = interp.new_symbol(JsString("s"));
    // chain[i] is i links above `far`, which holds "x" and the symbol.
    std::vector<ObjId> chain{interp.objects.alloc_object(std::nullopt)};
    put(JsValue::object(chain[0]), "x", JsValue::number(1));
    define_symbol(JsValue::object(chain[0]), symbol, Property::plain(JsValue::number(2)));
    for (std::size_t i = 1; i < 1000; ++i) chain.push_back(interp.objects.alloc_object(chain.back()));
    struct Row {
        std::size_t links;
        std::uint64_t walk_steps;
    };
    const Row rows[] = {{0, 0}, {7, 0}, {8, 1}, {9, 2}, {24, 17}, {999, 992}};
    interp.step_limit = ~std::uint64_t{0} - 1;
    auto steps_of = [&](auto&& access) {
        interp.steps = 0;
        EXPECT_TRUE(access().has_value());
        return interp.steps;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("links " + std::to_string(row.links));
        const ObjId near = chain[row.links];
        const JsValue base = JsValue::object(near);
        EXPECT_EQ(steps_of([&] { return interp.get_v(base, "x"); }), 1 + row.walk_steps);
        EXPECT_EQ(shown(interp, interp.get_v(base, "x")), "1");
        EXPECT_EQ(steps_of([&] { return interp.get_v(base, "missing"); }), 1 + row.walk_steps);
        EXPECT_EQ(steps_of([&] { return interp.has_property(base, "missing"); }), 1 + row.walk_steps);
        EXPECT_EQ(steps_of([&] { return interp.ordinary_has_property(near, "missing"); }), row.walk_steps);
        EXPECT_EQ(steps_of([&] { return interp.plain_value_in_chain(near, "missing"); }), row.walk_steps);
        EXPECT_EQ(steps_of([&] { return interp.get_symbol(base, symbol); }), row.walk_steps);
        // A write looks for a setter first; each row writes a key of its own.
        const std::string written = "w" + std::to_string(row.links);
        EXPECT_EQ(steps_of([&] { return interp.set_v(base, written, JsValue::number(3)); }), 1 + row.walk_steps);
        EXPECT_EQ(steps_of([&] { return interp.set_property(base, written + "s", JsValue::number(3)); }),
                  1 + 2 * row.walk_steps);
    }
    // A walk too dear for the steps left ends the run.
    interp.steps = 0;
    interp.step_limit = 50;
    EXPECT_EQ(error_text(interp.get_v(JsValue::object(chain.back()), "missing")),
              "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)");
}

// A key is hashed whole: a long one pays per byte on top of the access's
// step.
TEST_F(PropertyAccess, LongKeysPayPerByte) {
    const JsValue object = new_object();
    interp.step_limit = ~std::uint64_t{0} - 1;
    for (std::size_t bytes : {std::size_t{10}, k_hashed_bytes_per_step - 1,
                              k_hashed_bytes_per_step, 5 * k_hashed_bytes_per_step + 3}) {
        SCOPED_TRACE(bytes);
        const std::string key(bytes, 'k');
        const std::uint64_t expected = 1 + bytes / k_hashed_bytes_per_step;
        interp.steps = 0;
        EXPECT_TRUE(interp.set_v(object, key, JsValue::number(1)).has_value());
        EXPECT_EQ(interp.steps, expected);
        interp.steps = 0;
        EXPECT_EQ(shown(interp, interp.get_v(object, key)), "1");
        EXPECT_EQ(interp.steps, expected);
        interp.steps = 0;
        EXPECT_TRUE(*interp.has_property(object, key));
        EXPECT_EQ(interp.steps, expected);
    }
}

// `t` stands 3000 links above a plain object, and `p` is no prototype of
// it: each walk from `t` to the end of its chain costs about 3000 steps.
#define VARN_DEEP "let t = {}; for (let i = 0; i < 3000; i++) t = Object.create(t); const p = {}; const s = Symbol();"
#define VARN_HUNDRED(x) VARN_DEEP "for (let i = 0; i < 100; i++) " x "; 'done'"

// Every way of walking a chain pays for its links: a hundred walks of the
// deep chain cost more than the budget leaves after building it, while the
// same loop over a property found at once (or a test of one object) fits.
TEST(ChainWalks, EndAtTheStepLimit) {
    const auto budget = testing::step_limit(40000);
    const testing::ScriptCase cases[] = {
        {VARN_DEEP "t = { x: 1 }; for (let i = 0; i < 100; i++) t.x; 'done'", "done", {}, budget},
        {VARN_HUNDRED("Object.prototype.hasOwnProperty.call(t, 'x')"), "done", {}, budget},
        {VARN_HUNDRED("t.x"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("t[s]"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("t['k' + i] = 1"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("'x' in t"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("Reflect.has(t, 'x')"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("Reflect.get(t, 'x')"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("Reflect.set(t, 'k' + i, 1)"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("Object.prototype.isPrototypeOf.call(p, t)"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("Object.prototype.__lookupGetter__.call(t, 'x')"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("Object.setPrototypeOf({}, t)"), testing::k_step_limit_text, {}, budget},
        {VARN_HUNDRED("for (const k in t) {}"), testing::k_step_limit_text, {}, budget},
        // Holes of an array read through its chain (for-of and spread need
        // the realm's @@iterator, which the chain lacks).
        {VARN_DEEP "const a = new Array(100); a[Symbol.iterator] = Array.prototype[Symbol.iterator];"
                   " Object.setPrototypeOf(a, t); for (const v of a) {} 'done'",
         testing::k_step_limit_text, {}, budget},
        {VARN_DEEP "const a = new Array(100); a[Symbol.iterator] = Array.prototype[Symbol.iterator];"
                   " Object.setPrototypeOf(a, t); [...a]; 'done'",
         testing::k_step_limit_text, {}, budget},
        // Answers are unchanged.
        {VARN_DEEP "[t.x, 'x' in t, Reflect.has(t, 'toString'), p.isPrototypeOf(t), Object.prototype.isPrototypeOf(t)]"
                   ".join()",
         ",false,true,false,true"},
        {VARN_DEEP "for (;;) t.x", testing::k_step_limit_text, {}, testing::step_limit(10000)},
    };
    testing::check_script_cases(cases);
}

#undef VARN_HUNDRED
#undef VARN_DEEP

// A miss on a long chain, met often enough to be remembered, is answered
// again only while nothing on the chain changed: a key gained by the head, a
// link or the end, a new link, a getter or a proxy at the end are all seen
// at the next read, for a name never interned before and for one interned.
#define VARN_MISSED(intern, change)                                                                       \
    intern "let far = {}; let t = far, mid; for (let i = 0; i < 300; i++) { t = Object.create(t); "      \
           "if (i === 150) mid = t; } const before = [t.missing, t.missing, t.missing, 'missing' in t]; " \
           "" change "; [...before, t.missing, 'missing' in t].join()"
#define VARN_BOTH(change, expected) \
    {VARN_MISSED("", change), expected}, { VARN_MISSED("({missing: 0}); ", change), expected }
TEST(ChainWalks, RememberedMissesSeeEveryChange) {
    const testing::ScriptCase cases[] = {
        VARN_BOTH("0", ",,,false,,false"),
        VARN_BOTH("t.missing = 1", ",,,false,1,true"),
        VARN_BOTH("mid.missing = 2", ",,,false,2,true"),
        VARN_BOTH("far.missing = 3", ",,,false,3,true"),
        VARN_BOTH("Object.setPrototypeOf(mid, {missing: 4})", ",,,false,4,true"),
        VARN_BOTH("Object.defineProperty(mid, 'missing', {get() { return 5 }})", ",,,false,5,true"),
        VARN_BOTH("Object.setPrototypeOf(far, new Proxy({}, {get: (o, k, r) => r === t && k, has: () => true}))",
                  ",,,false,missing,true"),
        // Misses answered by a proxy at the end keep asking it, with the
        // receiver the read started from.
        {"let n = 0; let t = new Proxy({}, {get: (o, k, r) => k + (r === t2) + n++});"
         "let t2 = t; for (let i = 0; i < 300; i++) t2 = Object.create(t2); [t2.a, t2.a, t2.a, t2.a].join()",
         "atrue0,atrue1,atrue2,atrue3"},
    };
    testing::check_script_cases(cases);
}

#undef VARN_BOTH
#undef VARN_MISSED

// Misses taking turns between chains of 1,000 links, where no one miss can
// be kept, pay for every link past the first few: two hundred of them cost
// more than the budget leaves after building the chains, whether they go
// to one chain or take turns between several, while the same loop on short
// chains fits.
#define VARN_TURNS(chains, links, miss)                                                                     \
    "const c = []; for (let k = 0; k < " chains "; k++) { let o = {}; for (let i = 0; i < " links "; i++) " \
    "o = Object.create(o); c.push(o) } const p = {}; for (let i = 0; i < 200; i++) { const t = c[i % " chains \
    "]; " miss " } 'done'"
TEST(ChainWalks, MissesInTurnPayForEveryFarLink) {
    const auto budget = testing::step_limit(100000);
    const testing::ScriptCase cases[] = {
        {VARN_TURNS("1", "1000", "t.missing"), testing::k_step_limit_text, {}, budget},
        {VARN_TURNS("2", "1000", "t.missing"), testing::k_step_limit_text, {}, budget},
        {VARN_TURNS("4", "1000", "t.missing"), testing::k_step_limit_text, {}, budget},
        {VARN_TURNS("2", "1000", "'missing' in t"), testing::k_step_limit_text, {}, budget},
        {VARN_TURNS("2", "1000", "t[Symbol.iterator]"), testing::k_step_limit_text, {}, budget},
        {VARN_TURNS("2", "1000", "p.isPrototypeOf(t)"), testing::k_step_limit_text, {}, budget},
        {VARN_TURNS("2", "1000", "for (const k in t) {}"), testing::k_step_limit_text, {}, budget},
        {VARN_TURNS("4", "6", "t.missing"), "done", {}, budget},
        {VARN_TURNS("4", "6", "p.isPrototypeOf(t)"), "done", {}, budget},
        {VARN_TURNS("4", "6", "for (const k in t) {}"), "done", {}, budget},
    };
    testing::check_script_cases(cases);
}

#undef VARN_TURNS

// However long a chain, its far end is found and a cycle through it is
// refused.
#define VARN_LONG "const root = { x: 1 }; let t = root; for (let i = 0; i < 150000; i++) t = Object.create(t);"
TEST(ChainWalks, LongChainsGiveTheLanguagesAnswers) {
    const testing::ScriptCase cases[] = {
        {VARN_LONG "[t.x, 'x' in t, Reflect.has(t, 'x'), root.isPrototypeOf(t)].join()", "1,true,true,true"},
        {VARN_LONG "let keys = []; for (const k in t) keys.push(k); keys.join()", "x"},
        {VARN_LONG "Object.setPrototypeOf(root, t)", "Uncaught TypeError: Cyclic __proto__ value not allowed"},
        {VARN_LONG "Reflect.setPrototypeOf(root, t)", "false"},
    };
    testing::check_script_cases(cases);
}
#undef VARN_LONG

// instanceof and isPrototypeOf follow stored links by record and ask a
// proxy on the chain through its trap; a trap that makes the chain endless
// meets the step limit.
TEST(ChainWalks, ThroughProxiesAndFunctions) {
    const testing::ScriptCase cases[] = {
        {"const p = new Proxy({}, { getPrototypeOf() { return Array.prototype; } }); const o = Object.create(p);"
         "[o instanceof Array, Array.prototype.isPrototypeOf(o), o instanceof Object, p instanceof Array,"
         " Object.prototype.isPrototypeOf(p), o instanceof Map].join()",
         "true,true,true,true,true,false"},
        {"function F() {} const g = Object.create(F);"
         "[g instanceof Function, Function.prototype.isPrototypeOf(g), F.isPrototypeOf(g), g instanceof F].join()",
         "true,true,true,false"},
        {"const p = new Proxy({}, { getPrototypeOf() { return p; } }); Object.create(p) instanceof Array",
         testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"const p = new Proxy({}, { getPrototypeOf() { return p; } }); Array.prototype.isPrototypeOf(p)",
         testing::k_step_limit_text, {}, testing::step_limit(10000)},
    };
    testing::check_script_cases(cases);
}

// An element written far past the stored ones stores the holes before it:
// the write pays for them first, so one such write meets a small limit and a
// loop of them meets the limit sooner; a cut of the length that walks the
// slots down pays for them too. Writes that store nothing pay nothing more.
#define VARN_DESCRIBED_0 "const a = []; Object.defineProperty(a, 0, { value: 1, writable: true, configurable: true });"
TEST(ElementWrites, HolesFilledAtOnceArePaidFor) {
    const auto tiny = testing::step_limit(1000);
    const auto small = testing::step_limit(10000);
    const testing::ScriptCase cases[] = {
        {"let x = []; x[1048575] = 1; x.length", testing::k_step_limit_text, {}, tiny},
        {"const a = []; a.length = 1048576; a[1048575] = 1", testing::k_step_limit_text, {}, tiny},
        {"const a = []; a.length = 1048575; a.push(1)", testing::k_step_limit_text, {}, tiny},
        {"Object.defineProperty([], 1048575, { value: 1, writable: true, enumerable: true, configurable: true })",
         testing::k_step_limit_text, {}, tiny},
        {"for (let i = 0; i < 100; i++) { const x = []; x[4095] = 1; } 'done'", testing::k_step_limit_text, {}, small},
        {"for (;;) { const x = []; x[4095] = 1; }", testing::k_step_limit_text, {}, small},
        {VARN_DESCRIBED_0 "for (let i = 0; i < 100; i++) { a.length = 4096; a.length = 1; } 'done'",
         testing::k_step_limit_text, {}, small},
        // Answers are unchanged.
        {"const x = []; x[4095] = 1; [x.length, x[4095], 0 in x, x.indexOf(1)].join()", "4096,1,false,4095", {}, small},
        {VARN_DESCRIBED_0 "a.length = 4096; a.length = 1; [a.length, a[0]].join()", "1,1", {}, small},
        {"const a = []; Object.defineProperty(a, 4095, { value: 1, writable: true });"
         "for (let i = 0; i < 100; i++) a[4095] = i; a[4095]",
         "99", {}, small},
        {"const a = Object.preventExtensions([]); for (let i = 0; i < 100; i++) a[4095] = 1; a.length", "0", {},
         small},
    };
    testing::check_script_cases(cases);
}
#undef VARN_DESCRIBED_0

TEST_F(PropertyAccess, WritesReportStoreLimits) {
    ObjId array = interp.objects.alloc_array(interp.intrinsics.array_prototype, {});
    EXPECT_EQ(error_text(interp.set_v(JsValue::object(array), "1048576", JsValue::number(1))),
              "Uncaught RangeError: Invalid array length");
    interp.objects.interner().set_limit(interp.objects.interner().size());
    EXPECT_EQ(error_text(interp.set_v(new_object(), "a-brand-new-key", JsValue::number(1))),
              "Fatal: interned-key limit exceeded \xE2\x80\x94 execution aborted (excessive distinct property keys)");
}

}  // namespace
}  // namespace js
