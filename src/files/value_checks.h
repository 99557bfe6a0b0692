// Checks and conversions of values read from request files.
#pragma once

#include <cstdint>

namespace files {

// 1 for a dotted IPv4 address of 7 to 15 characters that "%d.%d.%d.%d" reads as four numbers
// of 0 to 255 (what follows the fourth is ignored), other than the texts "0.0.0.0" and
// "255.255.255.255"; out[0..3] then receive the numbers in text order. 0 otherwise, out untouched.
int IPINFO_CHECK(const char* text, std::uint8_t* out);

// 1 when text is not null, not empty, and every byte lies in 0x20..0x7E; else 0.
int Check_is_string(const char* text);

// The standard decimal conversion (leading white space, a sign, digits up to the first other
// character, 0 when there are none), saturated at the signed 32-bit limits so that a long digit
// string gives the same number on every target.
std::int32_t decimal_integer(const char* text);

}  // namespace files
