#pragma once
// Classes: the evaluation of a class definition into its constructor, the
// instance elements every construction installs, and the two evaluations of
// property keys that classes, object literals and patterns share.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

// Private class elements are refused wherever they appear.
inline std::unexpected<EngineError> private_elements_refused() {
    return syntax_error("private class elements are not yet supported");
}

// Evaluates a class definition in `env` into its constructor. Private names
// get fresh identities; methods and accessors are defined on the prototype
// (or, static, on the constructor); static fields and static blocks run in
// member order; instance fields and private methods are recorded on the
// constructor for initialize_instance_elements. The interpreter's private
// scope is the same afterwards, whether the evaluation succeeded or not.
// Its members' functions and field initialisers share `code` (made by
// make_class_code for this definition); its heritage, computed keys and
// accessors are evaluated by `sub`.
JsResult make_class(Interpreter& interp, const ClassDef& definition, const ClassCode& code, EnvId env,
                    const SubExpressions& sub);

// The code `definition`'s members share, copied from the definition so that
// it outlives the tree.
std::unique_ptr<const ClassCode> make_class_code(const ClassDef& definition);

// Installs a class constructor's private methods and accessors on `object`,
// then its fields in member order, each initialiser run with `this` the
// object. Nothing to do for any other function.
JsExpected<void> initialize_instance_elements(Interpreter& interp, std::uint32_t constructor, ObjId object);

// The key of an object-literal member or class member: a text, or a Symbol
// when a computed key gives one.
JsExpected<PropertyKey> eval_property_definition_key(Interpreter& interp, const PropName& key, EnvId env,
                                                     const SubExpressions& sub);

// The name a function defined under `key` gets: the text, or for a Symbol
// "[description]" ("" without a description); an accessor's name has its
// `prefix` ("get " or "set ") in front.
std::string function_name_for(const Interpreter& interp, const PropertyKey& key, std::string_view prefix = {});

}  // namespace js
