/*
 * Checks that the transmit area holds one well-formed request frame and unpacks it into a
 * RequestFrame. Shape and hex digits are tested first, because the later steps read the digits by
 * frame position; then the length word and the checksum are compared. The result is an empty
 * string, or the first problem found.
 */
#include "harness/request_frame.h"

#include <string_view>

#include "testkit/frame.h"

namespace fuzzing {

namespace {

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the encoder writes upper-case digits only
}

}  // namespace

std::string check_request_frame(const PortBuffers& port, RequestFrame& frame) {
    const std::uint32_t n = port.transmitLength;
    const char* t = port.transmitArea;
    if (n < 18 || n > DRV0960_TRANSMIT_AREA_SIZE) return "transmit length " + std::to_string(n) + " out of range";
    if (n % 2 != 0) return "odd transmit length";
    if (t[0] != '~' || t[n - 1] != '\r') return "frame not framed by ~ and CR";
    for (std::uint32_t i = n; i < DRV0960_TRANSMIT_AREA_SIZE; ++i)
        if (t[i] != 0) return "stale byte behind the frame at " + std::to_string(i);
    std::vector<int> digits;
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
        const int d = nibble(t[i]);
        if (d < 0) return "character that is no upper-case hex digit at " + std::to_string(i);
        digits.push_back(d);
    }
    // digits[0] is the character at position 1, behind the tilde, so p = 9 joins digits[8] and
    // digits[9].
    auto byte = [&](std::size_t p) { return static_cast<std::uint8_t>(digits[p - 1] << 4 | digits[p]); };  // p: frame position
    frame.ver = byte(1);
    frame.adr = byte(3);
    frame.cid1 = byte(5);
    frame.cid2 = byte(7);
    const unsigned length = static_cast<unsigned>(byte(9) << 8 | byte(11));
    const unsigned lenid = length & 0xFFF;
    // 18 characters are not INFO: tilde, 12 header digits, 4 checksum digits and CR. LENID counts
    // characters, so 3 INFO bytes give LENID 6 and n = 24.
    if (lenid != n - 18) return "LENID " + std::to_string(lenid) + " for a frame of " + std::to_string(n);
    if (length != testkit::length_word(lenid)) return "LCHKSUM wrong";
    const unsigned want = testkit::checksum_of(std::string_view(t + 1, n - 6));
    const unsigned got = static_cast<unsigned>(byte(n - 5) << 8 | byte(n - 3));
    if (want != got) return "CHKSUM wrong";
    frame.info.clear();
    for (std::uint32_t p = 13; p < n - 5; p += 2) frame.info.push_back(byte(p));
    return "";
}

}  // namespace fuzzing
