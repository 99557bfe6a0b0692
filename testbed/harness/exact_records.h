// The host's records, allocated exactly as large as the contract says, so that AddressSanitizer
// reports the first byte read or written past any of them:
//
//   DeviceBlock     one block of 103920 bytes (the decoders address signals 0..149 only)
//   PortBuffers     9232 bytes, placed at an address that is 4 modulo 8, so that the receive area
//                   (bytes 5132..9227) ends on an 8-byte shadow granule and even its last byte can
//                   be poisoned exactly
//   SerialSettings  8 bytes
//   resultText      2596 bytes
//
// In a build with AddressSanitizer the bytes that belong to the host alone (the unnamed header
// bytes, the host parts of every signal record, the unused parts of PortBuffers) are poisoned,
// and so is the receive area past the receive length. Poisoning is exact wherever the bytes the
// plug-in may touch form a prefix of their granule; where a granule holds a host byte in front of
// a plug-in field the host byte stays addressable (a read there goes unnoticed, a false alarm is
// impossible). Without AddressSanitizer the same code runs and poisons nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Lithium_Battey.h"

namespace fuzzing {

// What the call under test is allowed to touch in PortBuffers.
enum class PortUse {
    Analysis,  // the receive area below the receive length, and the receive length
    Sending,   // the transmit length and area, the whole receive area and the receive length
};

class ExactRecords {
public:
    ExactRecords();
    ~ExactRecords();
    ExactRecords(const ExactRecords&) = delete;
    ExactRecords& operator=(const ExactRecords&) = delete;

    DeviceBlock* block() { return block_; }
    PortBuffers* port() { return port_; }
    SerialSettings* serial() { return serial_; }
    char* result_text() { return result_text_; }

    // Makes everything addressable and zeroes all records (the start of every case).
    void reset();
    // Makes everything addressable again, e.g. to compare records after a call.
    void unpoison_all();
    // Poisons the host's own bytes of the block and of PortBuffers for the given use; for
    // Analysis also the receive area from receive_length on (nothing when it is 4096 or more).
    void poison(PortUse use);

    // True in a build with AddressSanitizer, where poison() really poisons.
    static bool poisoning_active();

private:
    DeviceBlock* block_ = nullptr;
    unsigned char* port_storage_ = nullptr;
    PortBuffers* port_ = nullptr;
    SerialSettings* serial_ = nullptr;
    char* result_text_ = nullptr;
};

// Byte ranges [offset, offset + length) of a record that the plug-in may touch.
struct Field {
    std::size_t offset;
    std::size_t length;
};

// The ranges to poison in a record of the given size, so that every byte outside the allowed
// fields is poisoned where the 8-byte shadow granules can express it (see the file comment).
// base_misalignment is the record's address modulo 8. Exposed for the self-test of the harness.
std::vector<Field> poison_ranges(std::size_t size, std::size_t base_misalignment, const std::vector<Field>& allowed);

}  // namespace fuzzing
