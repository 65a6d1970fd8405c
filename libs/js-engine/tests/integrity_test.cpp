/*
 * Exercises freezing and sealing through proxies, the gathering of a value's enumerable own
 * properties, and the choice of a species constructor. The fixture tests call the natives
 * directly, with proxy handlers whose traps can append lines to interp.console_lines. Since
 * take_log also empties that log, it has to be called between two operations whose traps are
 * compared. The species tests instead run a short script in a new interpreter per row and inspect
 * the globals it leaves behind.
 */
#include "interpreter/integrity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "object_test_support.hpp"
#include "engine_test_driver.hpp"
#include "js/parser.hpp"
#include "runtime/stack_thread.hpp"

namespace js {
namespace {

using namespace testing;

std::string key_text(const JsValue& key) { return key.is_string() ? std::string(key.as_string().view()) : "symbol"; }

// Traps that log "<trap> <key>" and forward to the target through Reflect.
JsResult logged_descriptor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    interp.console_lines.push_back("getOwnPropertyDescriptor " + key_text(args[1]));
    return reflect_get_own_property_descriptor(interp, JsValue::undefined(), args.first(2));
}
JsResult logged_define(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    interp.console_lines.push_back("defineProperty " + key_text(args[1]));
    return reflect_define_property(interp, JsValue::undefined(), args.first(3));
}
JsResult logged_own_keys(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    interp.console_lines.emplace_back("ownKeys");
    return reflect_own_keys(interp, JsValue::undefined(), args.first(1));
}
// A getter that deletes "b" from its `this`.
JsResult delete_b(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    (void)interp.objects.delete_property(this_value.as_object(), "b");
    return JsValue::number(1);
}

class Integrity : public ObjectRealm {
public:
    // No preventExtensions trap is set, so that step reaches the target without a log line and the
    // expected logs of seal and freeze begin with ownKeys.
    JsValue logging_handler() {
        return handler({{"getOwnPropertyDescriptor", logged_descriptor},
                        {"defineProperty", logged_define},
                        {"ownKeys", logged_own_keys}});
    }
    // Renders the pairs in the order they were collected, each as "key=value" plus a space, so one
    // string comparison checks order and content. A failure is returned as its error text.
    std::string collected(const JsValue& source) {
        JsExpected<std::vector<CollectedProperty>> pairs = collect_data_properties(interp, source);
        if (!pairs) return error_text(pairs);
        std::string out;
        for (const auto& [key, value] : *pairs) {
            if (const PropertyKey::String* text = key.string_if()) {
                out += std::string(text->text.view());
            } else {
                // A key that is not a string is taken to be a symbol, whose id indexes
                // interp.symbols for the description.
                out += "@" + std::string(interp.symbols[key.symbol_if()->id]->view());
            }
            out += "=" + interp.display_value(value, false, 0) + " ";
        }
        return out;
    }
};

TEST_F(Integrity, FreezingATraplessProxyFreezesItsTarget) {
    JsValue target = object({{"a", num(1)}});
    define(target, "g", Property::accessor(native(natives::return_42), std::nullopt, true, true));
    JsValue p = proxy(target, object());
    EXPECT_EQ(run(object_is_frozen, {p}), "false");
    run(object_freeze, {p});
    // The letters after the value are the attributes still set. Freezing clears writable and
    // configurable on a, leaving "1 e"; the accessor g has no writable attribute and loses only
    // configurable.
    EXPECT_EQ(own(target, "a"), "1 e");
    EXPECT_EQ(own(target, "g"), "get - e");
    EXPECT_EQ(run(object_is_frozen, {p}), "true");
    EXPECT_EQ(run(object_is_frozen, {target}), "true");
}

TEST_F(Integrity, FreezingAProxyOfAnArrayFreezesTheArray) {
    JsValue target = array({num(1), num(2)});
    JsValue p = proxy(target, object());
    run(object_freeze, {p});
    EXPECT_EQ(run(object_is_frozen, {target}), "true");
    EXPECT_EQ(run(object_is_frozen, {p}), "true");
    EXPECT_EQ(own(target, "0"), "1 e");
    // An array's length is neither enumerable nor configurable to begin with, so once freezing
    // clears writable no letter follows the 2.
    EXPECT_EQ(own(target, "length"), "2");
    JsValue sealed_target = array({num(1)});
    run(object_seal, {proxy(sealed_target, object())});
    EXPECT_EQ(run(object_is_sealed, {sealed_target}), "true");
    EXPECT_EQ(own(sealed_target, "0"), "1 w e");
}

TEST_F(Integrity, TrapsRunInOrder) {
    JsValue p = proxy(object({{"a", num(1)}, {"b", num(2)}}), logging_handler());
    run(object_seal, {p});
    EXPECT_EQ(take_log(), (std::vector<std::string>{"ownKeys", "defineProperty a", "defineProperty b"}));
    JsValue q = proxy(object({{"a", num(1)}, {"b", num(2)}}), logging_handler());
    run(object_freeze, {q});
    // Freeze has to read each descriptor first, because only a data property gets writable
    // cleared; seal clears configurable whatever the kind, so its log above has no such reads.
    // Each key is finished before the next is begun.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"ownKeys", "getOwnPropertyDescriptor a", "defineProperty a",
                                                    "getOwnPropertyDescriptor b", "defineProperty b"}));
    // An extensible proxy is not frozen; its keys are not asked for.
    JsValue r = proxy(object({{"a", num(1)}}), logging_handler());
    EXPECT_EQ(run(object_is_sealed, {r}), "false");
    EXPECT_TRUE(take_log().empty());
}

TEST_F(Integrity, RefusalsOfTheProxy) {
    JsValue refusing = proxy(object({{"a", num(1)}}), handler({{"preventExtensions", traps::answer_false},
                                                               {"ownKeys", logged_own_keys}}));
    EXPECT_EQ(run(object_seal, {refusing}),
              "Uncaught TypeError: Object.freeze/seal: could not prevent extensions on the proxy");
    // The missing ownKeys line shows that a refused preventExtensions ends the operation before
    // any key is requested.
    EXPECT_EQ(take_log(), std::vector<std::string>{"answer_false"});

    JsValue target = object({{"a", num(1)}, {"b", num(2)}});
    // The first step must succeed here so that the failure comes from defineProperty. A proxy
    // accepts a true answer from preventExtensions only if the target really is non-extensible by
    // then.
    JsValue locking = proxy(target, handler({{"preventExtensions", traps::prevent_target},
                                             {"defineProperty", traps::answer_false}}));
    EXPECT_EQ(run(object_freeze, {locking}),
              "Uncaught TypeError: Object.freeze/seal: a property could not be locked on the proxy");
    take_log();
}

TEST_F(Integrity, CollectedDataProperties) {
    SymbolId symbol = interp.new_symbol(JsString("s"));
    JsValue with_symbol = object({{"a", num(1)}});
    define_symbol(with_symbol, symbol, Property::plain(num(2)));
    JsValue function = native(natives::return_42, "f");
    put(function, "own", num(3));
    // Keys are listed before values are read. Reading a runs delete_b, so b is already on the list
    // but gone from the object, and its value comes out as undefined.
    JsValue deleting = object();
    getter(deleting, "a", delete_b);
    put(deleting, "b", num(2));
    JsValue hidden = object({{"seen", num(1)}});
    define(hidden, "unseen", Property::data(num(2), true, false, true));
    struct Row {
        const char* what;
        JsValue source;
        const char* expected;
    };
    // The function's length and name are own properties too, but not enumerable, so only the added
    // one shows. A primitive number gives an empty list, not an error.
    const Row rows[] = {
        {"symbol keys after the string keys", with_symbol, "a=1 @s=2 "},
        {"a String wrapper's code points", string_wrapper("ab"), "0='a' 1='b' "},
        {"a function's own enumerable properties", function, "own=3 "},
        {"a key deleted by a getter is still listed", deleting, "a=1 b=undefined "},
        {"non-enumerable keys are not", hidden, "seen=1 "},
        {"a primitive", num(1), ""},
        {"a proxy through its traps",
         proxy(object({{"b", num(1)}, {"a", num(2)}}), handler({{"ownKeys", traps::answer_b_a}})), "b=1 a=2 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(collected(row.source), row.expected);
    }
}


// SpeciesConstructor of the global `o`, with %Array% as the default:
// "default", "X" (the global X), or the error.
std::string species_of(std::string_view source) {
    std::string text;
    // The interpreter lives and dies inside the callback and only text leaves it, so no engine
    // value outlives its realm. The return after a failed set-up ends the callback, not
    // species_of.
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        JsExpected<Program> program = parse_program(source);
        if (!program || !interp.run_program(*program)) {
            text = "the set-up failed";
            return;
        }
        const JsValue global = JsValue::object(interp.global_object);
        const std::uint32_t fallback = *interp.intrinsics.array_constructor;
        // Reading o from the global object works because the scripts declare it with var; a let or
        // const would not become a property there.
        JsExpected<std::uint32_t> species = species_constructor(interp, *interp.get_v(global, "o"), fallback);
        JsValue x = *interp.get_v(global, "X");
        if (!species) {
            text = interp.render_uncaught(species.error());
        } else if (*species == fallback) {
            text = "default";
        } else {
            // In rows without an X the value is undefined, so is_function has to be tested before
            // as_function is called.
            text = x.is_function() && *species == x.as_function() ? "X" : "another function";
        }
    });
    EXPECT_TRUE(ran.has_value());
    return text;
}

TEST(SpeciesConstructor, FromTheConstructorsSpecies) {
    struct Row {
        const char* source;
        const char* expected;
    };
    // A plain object inherits Object as its constructor, which has no species, hence the default.
    // An undefined constructor or a null species also falls back, but a null constructor is an
    // error. An arrow function can be called but not constructed, so it is refused like {}. A
    // class extending Array inherits a species getter that returns its this, which gives X itself.
    const Row rows[] = {
        {"var o = {}", "default"},
        {"var o = {constructor: undefined}", "default"},
        {"var o = {constructor: 5}", "Uncaught TypeError: constructor property is not an object"},
        {"var o = {constructor: null}", "Uncaught TypeError: constructor property is not an object"},
        {"var o = {constructor: {[Symbol.species]: null}}", "default"},
        {"var o = {constructor: {[Symbol.species]: () => 1}}", "Uncaught TypeError: Symbol.species is not a constructor"},
        {"var o = {constructor: {[Symbol.species]: {}}}", "Uncaught TypeError: Symbol.species is not a constructor"},
        {"var X = class {}; var o = {constructor: {[Symbol.species]: X}}", "X"},
        {"var X = class extends Array {}; var o = new X()", "X"},
        {"var o = {get constructor() { throw new TypeError('no'); }}", "Uncaught TypeError: no"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(species_of(row.source), row.expected);
    }
}

TEST(IntegrityScripts, Proxies) {
    // The expected text is that of the script's last expression, or of the error that ended it.
    const testing::ScriptCase cases[] = {
        {"const t = {a: 1}; const p = new Proxy(t, {}); Object.freeze(p); Object.isFrozen(p) + ' ' + Object.isFrozen(t)",
         "true true"},
        {"Object.freeze(new Proxy({}, {preventExtensions: () => false}))",
         "Uncaught TypeError: Object.freeze/seal: could not prevent extensions on the proxy"},
        {"const a = [1, 2]; Object.freeze(new Proxy(a, {})); Object.isFrozen(a)", "true"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
