// Proves that the harness's poisoning catches what the fuzz targets rely on it to catch. Each
// probe makes one access; the tests expect AddressSanitizer's report for the probes that must be
// caught, and "probe ok" for the two that must not.
//
//   ranges                   the granule arithmetic of poison_ranges on small records
//   inside                   the receive area's byte just below the receive length is readable
//   past-length-last-byte    receive length 4095: the area's last byte (9227) is caught
//   past-length-first-byte   receive length 100: byte 100 is caught
//   host-header-byte         a DeviceBlock header byte that only the host uses is caught
//   port-host-bytes          the first 4100 bytes of PortBuffers are caught
//   transmit-area            during an analysis the transmit area is caught
//   result-text-end          one byte past the 2596 bytes of resultText is caught
//   block-end                one byte past the single DeviceBlock is caught
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/exact_records.h"

namespace {

int check_ranges() {
    using fuzzing::Field;
    struct Case {
        const char* what;
        std::size_t size, misalignment;
        std::vector<Field> allowed, want;
    };
    const Case cases[] = {
        {"nothing allowed", 16, 0, {}, {{0, 16}}},
        {"allowed prefix of a granule", 16, 0, {{0, 3}}, {{3, 13}}},
        {"host byte before a field stays", 16, 0, {{2, 2}}, {{4, 12}}},
        {"misaligned record", 12, 4, {{4, 4}}, {{0, 4}, {8, 4}}},
        {"receive area below its length", 24, 0, {{0, 19}}, {{19, 5}}},
    };
    int failures = 0;
    for (const Case& c : cases) {
        const std::vector<Field> got = fuzzing::poison_ranges(c.size, c.misalignment, c.allowed);
        bool same = got.size() == c.want.size();
        for (std::size_t i = 0; same && i < got.size(); ++i) same = got[i].offset == c.want[i].offset && got[i].length == c.want[i].length;
        if (!same) {
            std::printf("poison_ranges wrong for: %s\n", c.what);
            ++failures;
        }
    }
    if (failures == 0) std::printf("probe ok\n");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string probe = argv[1];
    if (probe == "ranges") return check_ranges();
    if (!fuzzing::ExactRecords::poisoning_active()) {
        std::printf("no AddressSanitizer in this build\n");
        return 1;
    }
    fuzzing::ExactRecords records;
    PortBuffers* port = records.port();
    const auto read = [](const volatile char* p) { return *p; };

    port->receiveLength = probe == "past-length-first-byte" ? 100 : 4095;
    records.poison(fuzzing::PortUse::Analysis);
    std::printf("PortBuffers at %p (address modulo 8: %u)\n", static_cast<void*>(port),
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(port) % 8));
    std::fflush(stdout);

    volatile char sink = 0;
    if (probe == "inside") {
        sink = read(port->receiveArea + 4094);
        sink = read(reinterpret_cast<const char*>(&port->receiveLength));
        std::printf("probe ok\n");
        return 0;
    }
    if (probe == "past-length-last-byte")
        sink = read(port->receiveArea + 4095);
    else if (probe == "past-length-first-byte")
        sink = read(port->receiveArea + 100);
    else if (probe == "host-header-byte")
        sink = read(reinterpret_cast<const char*>(records.block()->host36 + 10));
    else if (probe == "port-host-bytes")
        sink = read(reinterpret_cast<const char*>(port->host0 + 2048));
    else if (probe == "transmit-area")
        sink = read(port->transmitArea + 1);
    else if (probe == "result-text-end")
        sink = read(records.result_text() + DRV0960_RESULT_TEXT_SIZE);
    else if (probe == "block-end")
        sink = read(reinterpret_cast<const char*>(records.block() + 1));
    else
        return 2;
    (void)sink;
    std::printf("not caught: %s\n", probe.c_str());
    return 1;
}
