/*
 * Checks the devices of a run and converts signals between the typed text, a device with a number
 * inside it, and one running index across the blocks of all devices. check_devices hands back the
 * first complaint as text and leaves throwing to its caller, while parse throws by itself. The
 * conversions share first_block_, which the constructor fills once: host_index adds a device's
 * offset and of_host_index takes it off again.
 */
#include "hostsim/numbering.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "testkit/commands.h"
#include "testkit/frame.h"

namespace hostsim {

namespace {

// Gives a number of 0 to 1'000'000, else nullopt. strtol alone would stop quietly at a stray
// character and read an empty text as 0, so these cases are tested apart. errno is cleared first
// because strtol sets it on overflow but never resets it. The cap lets parse cast the result to
// int.
std::optional<long> whole_number(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || s.front() == '-' || s.front() == '+' || errno != 0 || *end != '\0' || n > 1'000'000) return std::nullopt;
    return n;
}

std::string code_problem(int code) {
    const testkit::BlockCode b{code};
    const std::string c = "--device-code " + std::to_string(code) + ": ";
    if (!b.names_unit())
        return c + "a code below 100 names no unit, its blocks send and take nothing (write 100 for the unit at address 1, " +
               "or ADDRESS x 100)";
    // 25501 / 100 is 255 and passes; 25600 / 100 is 256 and is refused.
    if (b.device_code / 100 > 255) {
        const std::string adr = testkit::hex_byte(b.unit_address());
        return c + "address " + std::to_string(b.unit_address()) + " is above 255; the request's ADR keeps 8 bits, so it would poll ADR " +
               adr + " (write a code from 100 to 25501)";
    }
    // For 103 the digit is 3, so the message proposes 103 - 3 = 100.
    if (!b.transmits())
        return c + "its units digit " + std::to_string(b.sub_index()) + " names a block that never transmits (only 0 and 1 do; write " +
               std::to_string(code - static_cast<int>(b.sub_index())) + " for the device's first block)";
    return "";
}

}  // namespace

std::string check_devices(const std::vector<DeviceSetup>& devices) {
    for (std::size_t d = 0; d < devices.size(); ++d) {
        const int code = devices[d].device_code;
        if (std::string why = code_problem(code); !why.empty()) return why;
        // Comparing with earlier devices alone meets each pair once. Addresses are compared, not
        // codes: 200 and 201 both give 2 and clash.
        for (std::size_t o = 0; o < d; ++o) {
            const DeviceSetup& other = devices[o];
            if (code / 100 == other.device_code / 100) {
                return "--device-code " + std::to_string(code) + ": on address " + std::to_string(code / 100) + " with own index " +
                       std::to_string(code / 100 % 10) + ", as --device-code " + std::to_string(other.device_code) +
                       ": each would take the other's replies (give one device another address, e.g. " +
                       std::to_string((code / 100 + 1) * 100) + ")";
            }
        }
    }
    return "";
}

Numbering::Numbering(std::vector<DeviceSetup> devices) : devices_(std::move(devices)) {
    int blocks = 0;
    for (const DeviceSetup& d : devices_) {
        // The offset is stored before the device's own blocks are added: devices of 2, 1 and 3
        // blocks start at 0, 2 and 3.
        first_block_.push_back(blocks);
        blocks += d.units;
    }
}

SignalRef Numbering::parse(std::string_view text, const std::string& option) const {
    const std::string given = option + " " + std::string(text);
    SignalRef s;
    std::string_view n = text;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto code = whole_number(text.substr(0, colon));
        if (!code) throw BadArgument(given + ": wants CODE:N, a deviceCode and a signal number");
        // -1 marks a code not found yet; without a colon the default device 0 stands.
        s.device = -1;
        for (std::size_t d = 0; d < devices_.size(); ++d)
            if (devices_[d].device_code == *code) s.device = static_cast<int>(d);
        if (s.device < 0)
            throw BadArgument(given + ": no device with deviceCode " + std::to_string(*code) + " in this run (--device-code)");
        n = text.substr(colon + 1);
    } else if (!one_device()) {
        throw BadArgument(given + ": several devices are on the line; name the device, " + std::to_string(devices_.front().device_code) +
                          ":" + std::string(text) + " for the first");
    }
    const auto number = whole_number(n);
    if (!number) throw BadArgument(given + ": \"" + std::string(n) + "\" is not a signal number");
    const DeviceSetup& d = devices_[static_cast<std::size_t>(s.device)];
    // Two blocks hold 2 x 150 = 300 signals, so 299 passes and 300 is refused.
    if (*number >= d.units * DRV0960_SIGNALS_PER_BLOCK)
        throw BadArgument(given + ": no signal " + std::string(n) + " in the " + std::to_string(d.units) + " block(s) of deviceCode " +
                          std::to_string(d.device_code) + " (0 to " + std::to_string(d.units * DRV0960_SIGNALS_PER_BLOCK - 1) + ")");
    s.number = static_cast<int>(*number);
    return s;
}

// With devices of 2 and 1 blocks, signal 17 of the second gives 2 x 150 + 17 = 317.
int Numbering::host_index(const SignalRef& s) const {
    return first_block_[static_cast<std::size_t>(s.device)] * DRV0960_SIGNALS_PER_BLOCK + s.number;
}

SignalRef Numbering::of_host_index(int n) const {
    const int block = n / DRV0960_SIGNALS_PER_BLOCK;
    // Searched from the last device down, so the first offset not above the block is the right
    // one: 317 is in block 2, which belongs to the device starting there, and 317 - 300 leaves 17.
    for (std::size_t d = devices_.size(); d-- > 0;)
        if (block >= first_block_[d]) return {static_cast<int>(d), n - first_block_[d] * DRV0960_SIGNALS_PER_BLOCK};
    return {0, n};
}

std::string Numbering::label(const SignalRef& s) const {
    return one_device() ? std::to_string(s.number) : std::to_string(device_code(s)) + ":" + std::to_string(s.number);
}

std::string Numbering::device_id(const SignalRef& s) const { return std::to_string(device_code(s)) + ":" + signal_id(s.number); }

// Signal 167 of device 200 lies in block 167 / 150 = 1, so the code is 201.
int Numbering::block_code(const SignalRef& s) const { return device_code(s) + s.number / DRV0960_SIGNALS_PER_BLOCK; }

}  // namespace hostsim
