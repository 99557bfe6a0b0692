/*
 * Makes one decoder call on a host and collects its result, output, changed fields and text. The
 * bytes behind the received frame are filled and sealed for the length of the call, so the seal
 * must follow receive(), which sets the length it starts from.
 */
#include "sealed_run.h"

#include <cstring>

#include "support/block_diff.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SEAL(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNSEAL(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without AddressSanitizer the arguments are still evaluated and discarded, so both builds use the
// same variables.
#define SEAL(p, n) ((void)(p), (void)(n))
#define UNSEAL(p, n) ((void)(p), (void)(n))
#endif

namespace analyser_test {

Outcome run(support::HostRecords& host, std::uint8_t cid1, std::uint8_t cid2, std::string_view frame,
            std::uint8_t serial) {
    host.in_flight(cid1, cid2, serial);
    host.receive(frame);
    PortBuffers* port = host.port();
    char* beyond = port->receiveArea + port->receiveLength;
    const std::size_t rest = sizeof port->receiveArea - port->receiveLength;
    // Filling must precede SEAL, as writing to poisoned memory is itself reported.
    std::memset(beyond, kFill, rest);
    const auto before = support::snapshot(host.block());
    Outcome o;
    SEAL(beyond, rest);
    const std::string out = support::capture_stdout([&] { o.result = host.analyse(); });
    UNSEAL(beyond, rest);
    o.changed = support::changed_fields(before.data(), host.block());
    o.text = host.result();
    // Searching from the back finds the last such line; what follows its "\r\n" is kept as
    // printed.
    const std::size_t last = out.rfind("CMD_TYPE=");
    const std::size_t end = last == std::string::npos ? std::string::npos : out.find("\r\n", last);
    if (end != std::string::npos) o.printed = out.substr(end + 2);
    return o;
}

std::uint8_t byte_of(char high, char low) {
    const auto nibble = [](char c) -> unsigned {
        if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
        if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
        if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
        return 0;
    };
    return static_cast<std::uint8_t>(nibble(high) * 16 + nibble(low));
}

}  // namespace analyser_test
