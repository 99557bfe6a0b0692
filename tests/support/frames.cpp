/*
 * Hands the header fields on in wire order, with ver moved to the front.
 */
#include "support/frames.h"

namespace support {

std::string frame(std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_hex, std::uint8_t ver) {
    return testkit::frame_text(ver, adr, cid1, cid2_or_rtn, info_hex);
}

}  // namespace support
