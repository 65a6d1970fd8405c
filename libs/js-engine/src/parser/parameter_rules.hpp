#pragma once
// Rules over a finished parameter list, shared by functions, methods and
// arrows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/ast.hpp"

namespace js {

// Every parameter a plain identifier, without default, none a rest.
bool is_simple_parameter_list(const std::vector<Param>& params);

// Some name bound twice by the parameters, names inside patterns counted.
bool has_duplicate_parameter(const std::vector<Param>& params);

// The refusal of the first parameter name that is a word reserved in
// strict code, for a function whose own body makes it strict after its
// parameters were read (`eval` and `arguments` stay accepted there).
std::optional<std::string> strict_parameter_name_error(const std::vector<Param>& params);

// "a 'yield' expression" or "an 'await' expression" for the first one in
// the parameters (each pattern, then its default), not entering nested
// functions.
std::optional<std::string_view> find_yield_or_await_in_params(const std::vector<Param>& params);

}  // namespace js
