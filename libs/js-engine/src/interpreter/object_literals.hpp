#pragma once
// Object and array literals, template texts and tagged templates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

// One entry of an object literal onto `object`, its operands evaluated by
// `sub`.
JsExpected<void> add_object_member(Interpreter& interp, ObjId object, const ObjectMember& member, EnvId env,
                                   const SubExpressions& sub);

// The text of a key-value entry's name or string key, which defines a data
// property by its memo; none for a computed key and for `__proto__: value`.
const std::string* literal_key_text(const ObjectMemberKeyValue& pair);

// Defines the data property of such an entry once its value is in (`key`
// resolved from `text` before the value was evaluated), naming an
// anonymous function or class after the key.
JsExpected<void> define_literal_value(Interpreter& interp, ObjId object, const ObjectMemberKeyValue& pair,
                                      const KeyRef& key, const std::string& text, JsValue value);

// A spread entry: copies the own enumerable properties of `source` (code
// points of a string), the string-keyed ones and then the symbol-keyed ones
// (a proxy's in the order of its keys), a step per property; a symbol key
// a getter before it removed or hid is passed by. Keys among
// `excluded` (an object pattern's named keys, for its rest) are passed by
// without being read.
JsExpected<void> spread_object_properties(Interpreter& interp, ObjId object, const JsValue& source,
                                          std::span<const JsString> excluded = {});

// An array literal's spread element: appends what iterating `iterable`
// yields to `values`, refused once the array (with `holes` elisions so far)
// could no longer be indexed, and charges the copying.
JsExpected<void> spread_elements(Interpreter& interp, const JsValue& iterable, std::vector<JsValue>& values,
                                 std::size_t holes);

// The array of an array literal: `values` in order, with a hole at each of
// the ascending positions `holes`.
JsResult array_of_elements(Interpreter& interp, std::vector<JsValue> values, std::span<const std::size_t> holes);

// The string of an untagged template, text and substitutions appended in
// source order. A template that starts with a substitution keeps that
// string as its head and appends the rest to it, so `s = `${s}...`` in a
// loop extends `s` in place as `s += ...` does.
class TemplateText {
public:
    void append_text(std::string_view cooked) { m_text += cooked; }
    // Appends the string of a substitution's value (which may run script).
    JsExpected<void> append_value(Interpreter& interp, const JsValue& part);
    JsResult finish();

private:
    std::optional<JsString> m_head;
    std::string m_text;
};

// Calls the tag with the site's frozen strings array (cooked texts, with a
// frozen "raw" array of the texts as written) and the substitutions'
// values. The array is made at the site's first evaluation and kept in
// Interpreter::template_objects, `site` keeping its index: every later
// evaluation passes the same one. A member tag is called with its object
// as `this`, a name that a `with` object holds with that object. A tag that
// is not a function is refused once the substitutions have run, as a call
// refuses its callee.
JsResult eval_tagged_template(Interpreter& interp, const ExprTaggedTemplate& tagged, EnvId env,
                              const SubExpressions& sub, std::optional<std::uint32_t>& site);

}  // namespace js
