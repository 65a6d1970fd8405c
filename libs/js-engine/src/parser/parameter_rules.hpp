#pragma once
// Rules over a finished parameter list, shared by functions, methods and
// arrows.

#include <optional>
#include <string_view>
#include <vector>

#include "js/ast.hpp"

namespace js {

// Every parameter a plain identifier, without default, none a rest.
bool is_simple_parameter_list(const std::vector<Param>& params);

// Some name bound twice by the parameters, names inside patterns counted.
bool has_duplicate_parameter(const std::vector<Param>& params);

// "a 'yield' expression" or "an 'await' expression" for the first one in
// the parameters (each pattern, then its default), not entering nested
// functions.
std::optional<std::string_view> find_yield_or_await_in_params(const std::vector<Param>& params);

}  // namespace js
