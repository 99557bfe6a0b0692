#include "codec/frame.h"

#include <cstring>

#include "platform/zero_fill.h"

namespace codec {

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Two's complement in 16 bits, so sum and checksum add up to 0 modulo 0x10000: 0x02A0 gives
// 0xFD60, and 0 gives 0.
std::uint16_t checksum_of_sum(unsigned sum) { return static_cast<std::uint16_t>(0x10000u - (sum & 0xFFFFu)); }

// The sum of n bytes, of which only the low 16 bits count: a machine word of characters a step,
// its even and its odd bytes added into 16-bit lanes at once, the lanes added up every 128 steps
// (each step adds at most 2 x 255 to a lane, so none overflows in between). It pays: four
// characters a step, the sums of a cycle's replies cost twice the instructions.
unsigned sum_of_bytes(const unsigned char* bytes, std::size_t n) {
    using Word = std::uintptr_t;
    constexpr Word kEvenBytes = ~Word{0} / 0xFFFFu * 0xFFu;  // 0x00FF in every 16-bit lane
    constexpr std::size_t kStepsPerFold = 128;
    const auto add_lanes = [](Word lanes) {
        unsigned sum = 0;
        for (std::size_t k = 0; k < sizeof(Word) / 2; ++k) sum += static_cast<unsigned>(lanes >> (16 * k)) & 0xFFFFu;
        return sum;
    };
    unsigned sum = 0;
    std::size_t i = 0;
    while (n - i >= sizeof(Word)) {
        Word lanes = 0;
        const std::size_t steps = (n - i) / sizeof(Word) < kStepsPerFold ? (n - i) / sizeof(Word) : kStepsPerFold;
        for (const std::size_t stop = i + steps * sizeof(Word); i != stop; i += sizeof(Word)) {
            Word w;
            std::memcpy(&w, bytes + i, sizeof w);
            lanes += (w & kEvenBytes) + ((w >> 8) & kEvenBytes);
        }
        sum += add_lanes(lanes);
    }
    for (; i < n; ++i) sum += bytes[i];
    return sum;
}

}  // namespace

// The top digit makes all four hex digits add up to a multiple of 16. For 5 INFO bytes lenid is 10
// (0x00A), the negated digit sum is 6, and the word is 0x600A.
std::uint16_t EnCheckLTH(std::uint8_t info_length) {
    const unsigned lenid = 2u * info_length;
    const unsigned d0 = lenid & 0xFu;
    const unsigned d1 = (lenid >> 4) & 0xFu;
    const unsigned d2 = (lenid >> 8) & 0xFu;
    const unsigned lchksum = (0u - (d0 + d1 + d2)) & 0xFu;
    return static_cast<std::uint16_t>(lchksum << 12 | d2 << 8 | d1 << 4 | d0);
}

// The buffer must hold twice count bytes, and count may not exceed 127, or the returned 8-bit
// length wraps.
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
    const auto summed = static_cast<std::size_t>(n - 4);
    const std::uint16_t chk = checksum_of_sum(sum_of_bytes(bytes, summed));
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
