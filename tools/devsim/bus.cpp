#include "devsim/bus.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "testkit/commands.h"

namespace devsim {

Site varied_site(unsigned n) {
    Site s = Site::realistic();
    if (n == 0) return s;
    // Small steps of the unit each field is sent in: every device stays a plausible site, and
    // each signal below reads differently on every device of a bus.
    const auto step = [n](auto& field) { field = static_cast<std::remove_reference_t<decltype(field)>>(field + n); };
    for (auto& m : s.modules) {
        step(m.s5);
        step(m.s7);
        step(m.s6);
    }
    for (auto& u : s.units42) step(u.s8);
    for (auto& b : s.batteries) {
        for (auto& c : b.cells) step(c);
        for (auto& t : b.temps) step(t);
    }
    for (auto& u : s.units80)
        if (u.s13 != 0x55AA) step(u.s13);
    for (auto& u : s.settings) {
        step(u.s125);
        step(u.s17);
    }
    return s;
}

Bus::Bus(const std::vector<int>& addresses) {
    devices_.reserve(addresses.size());
    for (std::size_t n = 0; n < addresses.size(); ++n) {
        Site site = varied_site(static_cast<unsigned>(n));
        site.address = addresses[n];
        devices_.emplace_back(std::move(site));
    }
    moves_.resize(devices_.size());
}

void Bus::add_move(const Move& m) {
    for (auto& schedule : moves_) schedule.add(m);
}

DeviceModel& Bus::device(int address) {
    for (auto& d : devices_)
        if (d.site().address == address) return d;
    throw std::out_of_range("no device at address " + std::to_string(address));
}

std::string Bus::answer(std::string_view request_frame) {
    last_device_ = nullptr;
    last_fault_ = Fault::None;
    const ParsedFrame request = parse_frame(request_frame);
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        DeviceModel& d = devices_[i];
        // The site moves on before the device reads the request; a muted device hears nothing.
        const bool addressed = request.adr && request.cid1 && request.cid2 && (d.site().address < 0 || d.site().address == *request.adr);
        if (addressed && !moves_[i].before_reply(testkit::command_type(*request.cid1, *request.cid2), d.site())) return {};
        // A device that is not addressed (or gets no frame) answers nothing and records nothing.
        const std::size_t before = d.received().size();
        std::string reply = d.answer(request_frame);
        if (d.received().size() == before) continue;
        last_device_ = &d;
        last_fault_ = faults_.next();
        return apply_fault(last_fault_, reply);
    }
    return {};
}

}  // namespace devsim
