/*
 * Builds frames through testkit::frame_text; raw INFO bytes are hex encoded first, two characters
 * each, while ready-made INFO characters pass through unchanged.
 */
#include "devsim/frame.h"

namespace devsim {

std::string encode_frame_text(std::uint8_t ver, std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn,
                              std::string_view info_chars) {
    return testkit::frame_text(ver, adr, cid1, cid2_or_rtn, info_chars);
}

std::string encode_frame(std::uint8_t ver, std::uint8_t adr, std::uint8_t cid1, std::uint8_t cid2_or_rtn, std::string_view info_bytes) {
    return encode_frame_text(ver, adr, cid1, cid2_or_rtn, hex(info_bytes));
}

}  // namespace devsim
