// Bytes as one token of a line of text, and back: how recordings and the replay's notes write
// frames. Bytes outside printable ASCII, the backslash and (in frames) the space are escaped:
// \\r \\n \\t \\\\ \\xHH.
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

std::string escape_bytes(std::string_view bytes);  // one token: spaces escaped too
std::string escape_text(std::string_view text);    // a message: inner spaces kept

}  // namespace hostsim
