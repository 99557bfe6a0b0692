// One reply analysis as the fuzz target, the corpus generator and the replay tests see it: a short
// header that says which request is in flight and how the host filled its records, followed by
// the bytes the host put into the receive area.
//
//   byte 0     CID1 of the request in flight
//   byte 1     CID2
//   byte 2     command serial
//   bytes 3-4  deviceCode, little-endian, taken modulo 2000 (own index = hundreds digit)
//   byte 5     timeoutCount
//   byte 6     flags: bit 0  the tag names another block (own index + 1)
//                     bit 1  bytes 7-8 are the receive length (else: the number of reply bytes)
//                     bit 2  every signal is marked disabled
//   bytes 7-8  receive length, little-endian (0..65535, so also beyond the 4096-byte area)
//   bytes 9-   the receive area's bytes (at most 4096 are used)
//
// Shorter inputs are padded with zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/exact_records.h"

namespace fuzzing {

struct AnalyseCase {
    std::uint8_t cid1 = 0;
    std::uint8_t cid2 = 0;
    std::uint8_t serial = 0;
    std::int32_t device_code = 100;
    std::uint8_t timeout_count = 0;
    bool foreign_tag = false;
    bool explicit_length = false;
    bool all_disabled = false;
    std::uint32_t receive_length = 0;
    std::vector<std::uint8_t> bytes;

    static constexpr std::size_t kHeader = 9;
    static AnalyseCase parse(const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> serialize() const;
};

// Runs DataAnalyse_0960 on the case in the exact records (poisoned around what it may touch) and
// checks what must hold after any reply, whatever its bytes. Answers "" or the first violation.
std::string run_and_check(ExactRecords& records, const AnalyseCase& c, int* result = nullptr);

// The identifier text the harness gives signal n: "S" and three digits.
std::string signal_id_text(int n);

}  // namespace fuzzing
