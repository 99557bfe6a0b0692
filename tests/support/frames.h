// The test side's frame builders (testkit/frame.h) under the names the tests use.
#pragma once

#include "testkit/frame.h"

namespace support {

using testkit::checksum_of;  // CHKSUM of the characters after "~"
using testkit::frame;        // any header and INFO text, LENGTH and CHKSUM written
using testkit::hex;          // each byte as two upper-case digits
using testkit::hex_byte;     // low 8 bits
using testkit::hex_word;     // low 16 bits, high byte first
using testkit::reply;        // a reply as the device sends it

}  // namespace support
