// Frames of the site device's serial protocol, as the simulator and the host stand-in build and
// read them. The encoding and the frame's layout are the test side's own reading of the protocol
// (testkit/frame.h), independent of the plug-in's codec.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "testkit/frame.h"
#include "testkit/frame_reading.h"
#include "testkit/info_writer.h"

namespace devsim {

using testkit::kVersion;

// Return codes of a reply.
enum Rtn : std::uint8_t {
    kRtnOk = 0x00,
    kRtnVersion = 0x01,      // VER not understood
    kRtnChecksum = 0x02,     // CHKSUM of the request wrong
    kRtnLength = 0x03,       // LCHKSUM wrong or LENID not the INFO's length
    kRtnUnknown = 0x04,      // CID1/CID2 not served
    kRtnFormat = 0x05,       // INFO of the wrong size for the command
    kRtnInvalidData = 0x06,  // INFO holds a value the device refuses
};

using testkit::checksum_of;  // CHKSUM of the characters from VER to INFO
using testkit::hex;          // two upper-case digits per byte
using testkit::length_word;  // LCHKSUM | LENID

// A whole frame, "~" to CR, from raw INFO bytes (hex encoded here).
std::string encode_frame(std::uint8_t ver, std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_bytes);
// The same from INFO characters as they go on the wire (used to send spaces inside INFO).
std::string encode_frame_text(std::uint8_t ver, std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_chars);

// A reply as the device sends it: VER 0x10, LENGTH and CHKSUM written.
inline std::string reply_frame(std::uint8_t adr, std::uint8_t cid1, std::uint8_t rtn, std::string_view info_bytes) {
    return encode_frame(kVersion, adr, cid1, rtn, info_bytes);
}
// A request as the plug-in sends it.
inline std::string request_frame(std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2, std::string_view info_bytes) {
    return encode_frame(kVersion, adr, cid1, cid2, info_bytes);
}

using testkit::InfoWriter;  // INFO bytes, built field by field (testkit/info_writer.h)

// Frames taken apart and made readable (testkit/frame_reading.h).
using testkit::annotate;
using testkit::parse_frame;
using testkit::ParsedFrame;
using testkit::printable;

}  // namespace devsim
