// libFuzzer target: the frame checker and the frame encoder.
//
//   CheckSum(text, n) over any n bytes (an exact heap copy, so a read past n is caught), compared
//   with a checksum test written here from the frame's definition: upper- or lower-case digits,
//   never mixed.
//   CMDSend over a record built from the same bytes (any INFO length, also above the 118 bytes
//   the encoder keeps): the frame must be well formed, pass CheckSum, and carry the record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/frame.h"
#include "harness/exact_records.h"
#include "harness/request_frame.h"

namespace {

int reference_checksum(const unsigned char* t, int n) {
    if (n < 4) return 1;
    unsigned sum = 0;
    for (int i = 0; i < n - 4; ++i) sum += t[i];
    const unsigned chk = (65536u - sum % 65536u) % 65536u;
    bool upper = true, lower = true;
    for (int k = 0; k < 4; ++k) {
        const unsigned d = (chk >> (12 - 4 * k)) & 0xF;
        const char u = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        const char l = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        upper = upper && t[n - 4 + k] == static_cast<unsigned char>(u);
        lower = lower && t[n - 4 + k] == static_cast<unsigned char>(l);
    }
    return upper || lower ? 0 : 1;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The checker, on an allocation of exactly the size it is told.
    const int n = static_cast<int>(size);
    auto* text = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) std::memcpy(text, data, size);
    const int got = codec::CheckSum(text, n);
    if (got != reference_checksum(reinterpret_cast<const unsigned char*>(text), n)) fail("CheckSum disagrees with the definition");
    std::free(text);

    // The encoder: VER, ADR, CID1, CID2, INFO length from the first five bytes, INFO from the rest.
    if (size < 5) return 0;
    static fuzzing::ExactRecords records;
    records.reset();
    codec::CommandRecord record;
    record.VER = data[0];
    record.ADR = data[1];
    record.CID1 = data[2];
    record.CID2 = data[3];
    record.infoLength = data[4];  // 0..255: above the encoder's limit too
    for (std::size_t i = 0; i < codec::kMaxInfo; ++i) record.info[i] = 5 + i < size ? data[5 + i] : 0;
    records.poison(fuzzing::PortUse::Sending);
    codec::CMDSend(&record, records.port());
    records.unpoison_all();

    fuzzing::RequestFrame frame;
    if (!fuzzing::check_request_frame(*records.port(), frame).empty()) fail("CMDSend wrote a malformed frame");
    const PortBuffers& port = *records.port();
    if (codec::CheckSum(port.transmitArea + 1, static_cast<int>(port.transmitLength) - 2) != 0) fail("CheckSum rejects an encoded frame");
    const std::size_t kept = record.infoLength <= codec::kMaxInfo ? record.infoLength : codec::kMaxInfo;
    if (frame.ver != record.VER || frame.adr != record.ADR || frame.cid1 != record.CID1 || frame.cid2 != record.CID2 ||
        frame.info.size() != kept || (kept != 0 && std::memcmp(frame.info.data(), record.info, kept) != 0))
        fail("the frame does not carry the record");
    return 0;
}
