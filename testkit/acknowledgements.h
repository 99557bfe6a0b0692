// Which signal the acknowledgement of a set command names, by the command type and serial of the
// request in flight: the test side's own reading of the set commands.
#pragma once

#include <cstdint>

namespace testkit {

// The acknowledged signal, or -1 when a reply to this type and serial acknowledges nothing.
int acknowledged_signal(std::uint16_t type, std::uint8_t serial);

// True for the command types whose replies are acknowledgements of a set command.
bool is_set_acknowledgement(std::uint16_t type);

}  // namespace testkit
