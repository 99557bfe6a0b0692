// One numbering of signals for everything a person types and reads: a device's signals are
// numbered within the device, from its first block on (signal 167 of a two-block device is slot
// 17 of its second block), and written CODE:N with the --device-code of the device, or N alone in
// a run of one device. The host's own records count blocks across all devices; this unit turns
// the one into the other, and checks the devices of a run before the line is opened.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/host.h"

namespace hostsim {

// A bad argument, said before anything goes out: exit status 2.
struct BadArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What f() gives; where it throws an Error, a BadArgument with `prefix` before what it says.
template <typename Error = std::exception, typename F>
auto or_bad_argument(const std::string& prefix, F&& f) {
    try {
        return f();
    } catch (const Error& e) {
        throw BadArgument(prefix + e.what());
    }
}

// Why these devices cannot be polled as given, and what to write instead; empty when they can.
// A first block's code must name a unit (100 or more) on an address of 0 to 255 whose block
// transmits (units digit 0 or 1), and no two devices may share an address (and so own index), or
// each would take the other's replies (blocks of devices on different addresses never overlap).
std::string check_devices(const std::vector<DeviceSetup>& devices);

// A signal of one device of the run.
struct SignalRef {
    int device = 0;  // index into the run's devices
    int number = 0;  // within the device: block of the device x 150 + slot
};

class Numbering {
public:
    explicit Numbering(std::vector<DeviceSetup> devices);

    // "CODE:N", or "N" alone when the run has one device. Throws BadArgument naming `option`
    // and saying what to write.
    SignalRef parse(std::string_view text, const std::string& option) const;

    // The signal as the host's records count it (across the blocks of all devices), and back.
    int host_index(const SignalRef& s) const;
    SignalRef of_host_index(int n) const;

    // "17" in a run of one device, "200:17" on a bus.
    std::string label(const SignalRef& s) const;
    // The host's identifier of the signal, "SIG017", and with its device, "200:SIG017".
    std::string device_id(const SignalRef& s) const;
    int device_code(const SignalRef& s) const { return devices_[static_cast<std::size_t>(s.device)].device_code; }
    int block_code(const SignalRef& s) const;  // the deviceCode of the block that holds it
    bool one_device() const { return devices_.size() == 1; }
    const std::vector<DeviceSetup>& devices() const { return devices_; }

private:
    std::vector<DeviceSetup> devices_;
    std::vector<int> first_block_;  // per device
};

}  // namespace hostsim
