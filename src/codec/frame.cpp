#include "codec/frame.h"

#include "platform/zero_fill.h"

namespace codec {

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

std::uint16_t checksum_of_sum(unsigned sum) { return static_cast<std::uint16_t>(0x10000u - (sum & 0xFFFFu)); }

}  // namespace

std::uint16_t EnCheckLTH(std::uint8_t info_length) {
    const unsigned lenid = 2u * info_length;
    const unsigned d0 = lenid & 0xFu;
    const unsigned d1 = (lenid >> 4) & 0xFu;
    const unsigned d2 = (lenid >> 8) & 0xFu;
    const unsigned lchksum = (0u - (d0 + d1 + d2)) & 0xFu;
    return static_cast<std::uint16_t>(lchksum << 12 | d2 << 8 | d1 << 4 | d0);
}

std::uint8_t Data_Open(std::uint8_t* buffer, std::uint8_t count) {
    // Backwards, so that byte i is read before nibbles 2i and 2i + 1 overwrite it.
    for (unsigned i = count; i-- > 0;) {
        const std::uint8_t byte = buffer[i];
        buffer[2 * i] = byte >> 4;
        buffer[2 * i + 1] = byte & 0xF;
    }
    return static_cast<std::uint8_t>(2u * count);
}

void HexToAsc(std::uint8_t* buffer, std::uint16_t count) {
    const unsigned paired = count & ~1u;  // an odd last value is left alone
    for (unsigned i = 0; i < paired; ++i) buffer[i] = static_cast<std::uint8_t>(buffer[i] + (buffer[i] <= 9 ? 0x30 : 0x37));
}

std::uint16_t EnCheckSum(std::uint8_t* buffer, std::uint8_t count) {
    std::uint16_t sum = 0;
    for (unsigned i = 0; i < count; ++i) sum = static_cast<std::uint16_t>(sum + buffer[i]);
    const std::uint16_t chk = checksum_of_sum(sum);
    for (unsigned k = 0; k < 4; ++k) buffer[count + k] = static_cast<std::uint8_t>(kUpperDigits[(chk >> (12 - 4 * k)) & 0xF]);
    return static_cast<std::uint16_t>(count + 4u);
}

std::size_t encode_frame(const CommandRecord& record, char* out, std::size_t capacity) {
    const std::uint8_t info_length = static_cast<std::uint8_t>(record.infoLength <= kMaxInfo ? record.infoLength : kMaxInfo);
    const std::size_t frame_length = 1 + 2u * (6u + info_length) + 4u + 1u;
    if (frame_length > capacity) return 0;
    // Each byte as its two upper-case digits, summed as they are written: what Data_Open,
    // HexToAsc and EnCheckSum make of the same bytes, in one pass.
    char* p = out;
    *p++ = protocol::kSoi;
    unsigned sum = 0;
    const auto put = [&p, &sum](std::uint8_t byte) {
        const char high = kUpperDigits[byte >> 4];
        const char low = kUpperDigits[byte & 0xF];
        *p++ = high;
        *p++ = low;
        sum += static_cast<unsigned char>(high) + static_cast<unsigned char>(low);
    };
    const std::uint16_t length_word = EnCheckLTH(info_length);
    const std::uint8_t head[] = {record.VER,
                                 record.ADR,
                                 record.CID1,
                                 record.CID2,
                                 static_cast<std::uint8_t>(length_word >> 8),
                                 static_cast<std::uint8_t>(length_word & 0xFF)};
    for (const std::uint8_t byte : head) put(byte);
    for (const std::uint8_t* byte = record.info; byte != record.info + info_length; ++byte) put(*byte);
    const std::uint16_t chk = checksum_of_sum(sum);
    for (unsigned k = 0; k < 4; ++k) *p++ = kUpperDigits[(chk >> (12 - 4 * k)) & 0xF];
    *p = protocol::kEoi;
    return frame_length;
}

int CMDSend(const CommandRecord* record, PortBuffers* port) {
    static_assert(sizeof port->transmitArea >= kLongestFrame, "the transmit area holds the longest frame");
    platform::zero_fill(port->transmitArea);
    port->transmitLength = static_cast<std::uint32_t>(encode_frame(*record, port->transmitArea, sizeof port->transmitArea));
    return 1;
}

int CheckSum(const char* text, int n) {
    if (n < 4) return 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // One pass, four characters a step; only the low 16 bits of the sum count, and 32 bits hold
    // the sum of any receive area. The four-at-a-time loop pays: byte by byte, the identifier list
    // (4060 bytes) costs 14 % more instructions under bench/callgrind_cycle.sh.
    const int summed = n - 4;
    unsigned sum = 0;
    int i = 0;
    for (; i + 4 <= summed; i += 4) sum += bytes[i] + bytes[i + 1] + bytes[i + 2] + bytes[i + 3];
    for (; i < summed; ++i) sum += bytes[i];
    const std::uint16_t chk = checksum_of_sum(sum);
    const unsigned char* got = bytes + (n - 4);
    bool upper = true;
    bool lower = true;
    for (unsigned k = 0; k < 4; ++k) {
        const char digit = kUpperDigits[(chk >> (12 - 4 * k)) & 0xF];
        const char lower_digit = static_cast<char>(digit > '9' ? digit + 0x20 : digit);
        upper = upper && got[k] == static_cast<unsigned char>(digit);
        lower = lower && got[k] == static_cast<unsigned char>(lower_digit);
    }
    return upper || lower ? 0 : 1;
}

}  // namespace codec
