// The signal catalogue (docs/signals.json) as the signal-map tests read it: loading, the small
// expression language of its positions and conditions, and what one write of a reply family
// stores, worked out from the reply's own characters.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Lithium_Battey.h"

namespace signal_map {

using Json = nlohmann::json;
using Vars = std::map<std::string, long long>;

// The catalogue, read once from the path the build passes in.
const Json& catalogue();

// "0xD847" -> 0xD847.
unsigned hex_number(const Json& text);

// Evaluates an expression of the catalogue (testkit/map_expression.h); an unknown name or a
// malformed expression is a test failure and gives nullopt.
std::optional<long long> evaluate(std::string_view expression, const Vars& vars);

// True when the entry applies to a block of this unit (`blocks`: all, first, others).
bool applies_to_block(const Json& entry, unsigned own);

// Applies one catalogue write of a reply family to `expected`: reads the reply's characters at the
// write's position (frame positions, "~" at 0) and stores what its decoding says. Returns false
// when the write does not happen (its condition is false, or a code or flag rule leaves the
// signal as it is).
bool apply_write(const Json& write, int signal, const std::string& frame, const Vars& vars, DeviceBlock& expected);

// The byte (two characters) at a frame position, as the device's hex digits give it.
std::uint8_t byte_at(const std::string& frame, std::size_t position);

}  // namespace signal_map
