/*
 * Checks a transmitted frame from the outside in: length, delimiters, clean remainder, digits,
 * then the parsed length and checksums. The first violation is returned as text, and later checks
 * rely on the earlier ones.
 */
#include "harness/request_frame.h"

#include <string_view>

#include "testkit/frame.h"
#include "testkit/frame_reading.h"

namespace fuzzing {

std::string check_request_frame(const PortBuffers& port, RequestFrame& frame) {
    const std::uint32_t n = port.transmitLength;
    const char* t = port.transmitArea;
    if (n < testkit::kFrameOverhead || n > DRV0960_TRANSMIT_AREA_SIZE) return "transmit length " + std::to_string(n) + " out of range";
    // Between the two delimiters each byte takes two digits, so 18 characters can hold 8 bytes and
    // 19 cannot be a frame.
    if (n % 2 != 0) return "odd transmit length";
    if (t[0] != '~' || t[n - 1] != '\r') return "frame not framed by ~ and CR";
    for (std::uint32_t i = n; i < DRV0960_TRANSMIT_AREA_SIZE; ++i)
        if (t[i] != 0) return "stale byte behind the frame at " + std::to_string(i);
    // The encoder writes upper-case digits only; the frame reading would forgive spaces and
    // lower case.
    for (std::uint32_t i = 1; i + 1 < n; ++i)
        if (testkit::hex_value(t[i]) < 0 || (t[i] >= 'a' && t[i] <= 'f'))
            return "character that is no upper-case hex digit at " + std::to_string(i);
    const testkit::ParsedFrame f = testkit::parse_frame(std::string_view(t, n));
    if (!f.lenid_matches) return "LENID " + std::to_string(f.lenid) + " for a frame of " + std::to_string(n);
    if (!f.lchksum_ok) return "LCHKSUM wrong";
    if (!f.checksum_ok) return "CHKSUM wrong";
    // Written only after every check has passed; on a violation the caller's frame keeps its old
    // contents.
    frame.ver = *f.ver;
    frame.adr = *f.adr;
    frame.cid1 = *f.cid1;
    frame.cid2 = *f.cid2;
    frame.info.assign(f.info.begin(), f.info.end());
    return "";
}

}  // namespace fuzzing
