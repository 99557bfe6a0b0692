// The small expression language of the signal map (docs/signals.json): the positions of its
// fields and the conditions of its writes, worked out from the variables a reply gives. hostsim's
// trace and the signal-map tests read the map through this one evaluator.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testkit {

using MapVariables = std::map<std::string, long long>;

// Evaluates an expression: integers (decimal or 0x), names from vars, parentheses, * / %
// (truncating, as C), + -, < <= > >= == !=, and, or; a comparison gives 0 or 1. An unknown name,
// a division by zero or a malformed expression gives nullopt, and `why`, when given, says which.
std::optional<long long> evaluate(std::string_view expression, const MapVariables& vars, std::string* why = nullptr);

}  // namespace testkit
