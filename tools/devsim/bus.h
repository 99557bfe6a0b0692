// devsim::Bus: several site devices on one line, each answering its own address with a site of
// its own. The faults belong to the line: one schedule (devsim/faults.h) counts the replies of
// every device, in the order they go out.
//
//   devsim::Bus bus({1, 2});                 // two devices, ADR 1 and ADR 2
//   std::string reply = bus.answer(request);  // from the device the request names, "" for none
//   bus.faults().inject_every(devsim::Fault::Garbage, 5);
//   bus.device(1).site().modules[0].s5        // device 1's state
//
// Not thread-safe: one caller at a time, as DeviceModel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devsim/device_model.h"
#include "devsim/faults.h"
#include "devsim/moves.h"

namespace devsim {

// The realistic site, its values moved by `n` steps (0: unchanged), so that the devices of a bus
// report values of their own and a reply taken for the wrong device shows.
Site varied_site(unsigned n);

class Bus {
public:
    // One device per address, in this order; the n-th (from 0) holds varied_site(n). Address -1
    // answers every address (alone on the line).
    explicit Bus(const std::vector<int>& addresses);

    // The reply to one request frame: from the device of its ADR, with the line's next fault.
    // Empty: silence (no device has that address, no frame, or the fault silence).
    std::string answer(std::string_view request_frame);

    FaultSchedule& faults() { return faults_; }
    // A move for every device of the bus, each counting its own poll cycles (devsim/moves.h).
    void add_move(const Move& m);
    // The poll cycle the device at this index has reached (0 before the first).
    int cycle_of(std::size_t device) const { return moves_[device].cycle(); }
    std::vector<DeviceModel>& devices() { return devices_; }
    DeviceModel& device(int address);  // throws std::out_of_range for an address not on the bus

    // The device that answered the last request and the fault its reply got (nullptr, None: the
    // request reached no device).
    const DeviceModel* last_device() const { return last_device_; }
    Fault last_fault() const { return last_fault_; }
    // True when the reply just returned is to go out late (see DeviceModel::late).
    bool late() const { return last_fault_ == Fault::Late; }

private:
    std::vector<DeviceModel> devices_;
    std::vector<MoveSchedule> moves_;  // one per device
    FaultSchedule faults_;
    const DeviceModel* last_device_ = nullptr;
    Fault last_fault_ = Fault::None;
};

}  // namespace devsim
