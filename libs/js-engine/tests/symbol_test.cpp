// Symbol, its registry and Symbol.prototype, called natively until scripts
// can call them.

#include "builtins/symbol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::error_text;

// Calls the builtins as plain C++ functions, passing the interpreter, the this value and the
// arguments by hand. A result holds either a value or an error, and the tests turn both into text
// to compare them.
class SymbolBuiltins : public ::testing::Test {
protected:
    SymbolBuiltins() : interp(RealmSetup::Full) {}

    // Makes a fresh symbol on each call, so two calls with one description give symbols that are
    // not strictly equal. The result is dereferenced unchecked, which holds because a string
    // description needs no conversion that could throw.
    JsValue symbol_of(std::string_view description) {
        std::vector<JsValue> args{JsValue::string(description)};
        return *symbol_constructor(interp, JsValue::undefined(), args);
    }
    // Folds success and failure into one string, so a table column can hold a value or an
    // "Uncaught ..." text. Strings come out in quotes, which keeps the value undefined apart from
    // the string 'undefined'.
    std::string text(const JsResult& result) {
        if (!result) return error_text(result);
        return interp.display_value(*result, false, 0);
    }

    // GoogleTest builds a new fixture for each test, so symbols registered by one test are not
    // seen by the next. The exact registry size checked in RegistryScalesWithKeys depends on this.
    Interpreter interp;
};

// A missing argument and an explicit undefined both leave the symbol without a description, while
// "" gives it an empty one. toString prints Symbol() for all three, so the description getter
// alone tells them apart.
TEST_F(SymbolBuiltins, DescriptionsAndTexts) {
    JsValue no_args = *symbol_constructor(interp, JsValue::undefined(), {});
    std::vector<JsValue> undefined_arg{JsValue::undefined()};
    JsValue undefined_description = *symbol_constructor(interp, JsValue::undefined(), undefined_arg);
    // A Symbol object rather than a symbol: the prototype methods must unwrap it. A String object
    // goes through the same to_object call below and must still be refused.
    JsValue wrapper = *interp.to_object(symbol_of("w"));
    struct Row {
        JsValue this_value;
        const char* to_string;
        const char* description;
    };
    const Row rows[] = {
        {no_args, "'Symbol()'", "undefined"},
        {undefined_description, "'Symbol()'", "undefined"},
        {symbol_of(""), "'Symbol()'", "''"},
        {symbol_of("x"), "'Symbol(x)'", "'x'"},
        {JsValue::symbol(interp.symbol(WellKnownSymbol::Iterator)), "'Symbol(Symbol.iterator)'", "'Symbol.iterator'"},
        {wrapper, "'Symbol(w)'", "'w'"},
        {JsValue::number(1), "Uncaught TypeError: Symbol.prototype method called on a non-symbol",
         "Uncaught TypeError: Symbol.prototype method called on a non-symbol"},
        {*interp.to_object(JsValue::string("x")), "Uncaught TypeError: Symbol.prototype method called on a non-symbol",
         "Uncaught TypeError: Symbol.prototype method called on a non-symbol"},
    };
    for (const Row& row : rows) {
        // The expected text doubles as the label, so the first three rows share one trace; the
        // failing value tells them apart.
        SCOPED_TRACE(row.to_string);
        EXPECT_EQ(text(symbol_prototype_to_string(interp, row.this_value, {})), row.to_string);
        EXPECT_EQ(text(symbol_prototype_description(interp, row.this_value, {})), row.description);
    }
    JsResult unwrapped = symbol_prototype_value_of(interp, wrapper, {});
    // An assertion rather than an expectation, since the next line dereferences the result.
    ASSERT_TRUE(unwrapped && unwrapped->is_symbol());
    EXPECT_EQ(text(symbol_prototype_to_string(interp, *unwrapped, {})), "'Symbol(w)'");
}

// Only undefined means "no description". Other arguments go through string conversion, so null
// becomes 'null' and 12 becomes '12', and a symbol argument fails because it has no implicit
// conversion to a string.
TEST_F(SymbolBuiltins, DescriptionConversion) {
    std::vector<JsValue> args{JsValue::null()};
    EXPECT_EQ(text(symbol_prototype_description(interp, *symbol_constructor(interp, {}, args), {})), "'null'");
    args = {JsValue::number(12)};
    EXPECT_EQ(text(symbol_prototype_description(interp, *symbol_constructor(interp, {}, args), {})), "'12'");
    args = {symbol_of("s")};
    // Counted after symbol_of has made the argument symbol; taken earlier, the count would include
    // that symbol and the comparison below would fail.
    const std::size_t before = interp.symbols.size();
    EXPECT_EQ(text(symbol_constructor(interp, {}, args)), "Uncaught TypeError: Cannot convert a Symbol value to a string");
    EXPECT_EQ(text(symbol_for(interp, {}, args)), "Uncaught TypeError: Cannot convert a Symbol value to a string");
    // A failed conversion makes no symbol.
    EXPECT_EQ(interp.symbols.size(), before);
}

// One key gives one symbol however often it is asked for. The description plays no part in
// identity: symbol_of("a") reads the same as the registered symbol but is not equal to it.
TEST_F(SymbolBuiltins, Registry) {
    std::vector<JsValue> a{JsValue::string("a")};
    JsValue first = *symbol_for(interp, {}, a);
    JsValue again = *symbol_for(interp, {}, a);
    EXPECT_TRUE(JsValue::strict_equals(first, again));
    EXPECT_FALSE(JsValue::strict_equals(first, symbol_of("a")));
    EXPECT_EQ(text(symbol_prototype_description(interp, first, {})), "'a'");
    // Symbol.for() registers the key "undefined".
    std::vector<JsValue> undefined_key{JsValue::string("undefined")};
    // The constructor treats a missing argument as no description, but here it is converted to a
    // string and shares the entry of the literal key.
    EXPECT_TRUE(JsValue::strict_equals(*symbol_for(interp, {}, {}), *symbol_for(interp, {}, undefined_key)));

    struct Row {
        std::vector<JsValue> args;
        const char* key;
    };
    // A symbol that was never registered gives undefined, even when its description equals a
    // registered key, and so does a well-known symbol. Unlike the prototype methods, keyFor does
    // not unwrap a Symbol object and refuses it.
    const Row rows[] = {
        {{first}, "'a'"},
        {{symbol_of("a")}, "undefined"},
        {{JsValue::symbol(interp.symbol(WellKnownSymbol::Iterator))}, "undefined"},
        {{JsValue::string("a")}, "Uncaught TypeError: Symbol.keyFor requires a symbol argument"},
        {{}, "Uncaught TypeError: Symbol.keyFor requires a symbol argument"},
        {{*interp.to_object(first)}, "Uncaught TypeError: Symbol.keyFor requires a symbol argument"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(text(symbol_key_for(interp, {}, row.args)), row.key);
    }
}

// Registering and looking up many keys stays linear overall.
TEST_F(SymbolBuiltins, RegistryScalesWithKeys) {
    // Large enough for a linear scan per lookup to show as a very long run: 200,000 keys would
    // need about 20 billion comparisons in total. No time is measured.
    constexpr int k_keys = 200'000;
    std::vector<JsValue> args(1);
    for (int i = 0; i < k_keys; ++i) {
        args[0] = JsValue::string(std::to_string(i));
        ASSERT_TRUE(symbol_for(interp, {}, args));
    }
    // Equality shows that each key added exactly one entry and that the registry held none when
    // the test began.
    EXPECT_EQ(interp.symbol_registry.size(), static_cast<std::size_t>(k_keys));
    args[0] = JsValue::string("12345");
    JsValue found = *symbol_for(interp, {}, args);
    std::vector<JsValue> key_args{found};
    EXPECT_EQ(text(symbol_key_for(interp, {}, key_args)), "'12345'");
}

// Pins the property order as well as the names, because the vectors are compared element by
// element and scripts can see the order. Adding or moving a property on the constructor means
// updating this list.
TEST_F(SymbolBuiltins, ConstructorShape) {
    const ObjId constructor = *interp.function_object(*interp.intrinsics.symbol_constructor);
    std::vector<std::string> keys;
    for (const JsString& key : interp.objects.own_string_keys(constructor)) keys.push_back(key.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"length", "name", "iterator", "asyncIterator", "hasInstance",
                                              "toPrimitive", "toStringTag", "match", "matchAll", "replace", "split",
                                              "search", "dispose", "asyncDispose", "species", "isConcatSpreadable",
                                              "unscopables", "for", "keyFor", "prototype"}));
    std::optional<Property> iterator = interp.objects.get_own_property(constructor, "iterator");
    ASSERT_TRUE(iterator);
    EXPECT_FALSE(iterator->data_if()->writable || iterator->enumerable() || iterator->configurable());
    // The property must hold the interpreter's own well-known symbol, not another with the same
    // description, or methods that scripts store under Symbol.iterator would not be found by
    // iteration.
    EXPECT_EQ(iterator->data_if()->value.as_symbol(), interp.symbol(WellKnownSymbol::Iterator));
    EXPECT_EQ(interp.objects.get_own_value(constructor, "hasInstance")->as_symbol(),
              interp.symbol(WellKnownSymbol::HasInstance));
    EXPECT_EQ(interp.objects.get_own_value(constructor, "length")->as_number(), 0);
    EXPECT_EQ(interp.objects.get_own_value(constructor, "name")->as_string().view(), "Symbol");
}


// Runs the same rules through real scripts, which adds what native calls cannot show: new is
// refused, assigning to Symbol.iterator is silently ignored, and an object's own toString supplies
// the description. A string that is the script's result prints bare, while one inside an array
// prints in quotes.
TEST(SymbolScripts, Run) {
    const testing::ScriptCase cases[] = {
        {"[Symbol.iterator.description, Symbol.for('a') === Symbol.for('a'), Symbol.keyFor(Symbol.for('k')), "
         "Symbol.keyFor(Symbol.iterator), Symbol('x').toString(), Symbol.name, Symbol.length]",
         "[ 'Symbol.iterator', true, 'k', undefined, 'Symbol(x)', 'Symbol', 0 ]"},
        {"Symbol.keyFor('k')", "Uncaught TypeError: Symbol.keyFor requires a symbol argument"},
        {"[Symbol('a') === Symbol('a'), Symbol.for('a') === Symbol('a'), Symbol.for() === Symbol.for('undefined')]",
         "[ false, false, true ]"},
        {"[Symbol().description, Symbol('').description, Symbol(12).description, Symbol.iterator.toString()]",
         "[ undefined, '', '12', 'Symbol(Symbol.iterator)' ]"},
        {"Symbol(Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        {"var o = Error(); o.toString = function(){ return 'x'; }; Symbol(o).description", "x"},
        {"Symbol.iterator = 1; typeof Symbol.iterator", "symbol"},
        {"[Symbol.prototype[Symbol.toStringTag], Symbol.prototype[Symbol.toPrimitive]]", "[ 'Symbol', undefined ]"},
        {"[Symbol.prototype.toString.name, Symbol.prototype.valueOf.name]", "[ 'toString', 'valueOf' ]"},
        {"var s = Symbol('v'); s.valueOf() === s", "true"},
        {"Symbol.prototype.toString.call(1)", "Uncaught TypeError: Symbol.prototype method called on a non-symbol"},
        {"typeof Symbol()", "symbol"},
        {"new Symbol()", "Uncaught TypeError: Symbol is not a constructor"},
        {"var s = Symbol('w'); [Object(s).description, Object(s).valueOf() === s]", "[ 'w', true ]"},
        {"Object.getOwnPropertyDescriptor(Symbol.prototype, 'description').get.call('x')",
         "Uncaught TypeError: Symbol.prototype method called on a non-symbol"},
        {"var d = Object.getOwnPropertyDescriptor(Symbol, 'iterator'); [d.writable, d.enumerable, d.configurable]",
         "[ false, false, false ]"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
