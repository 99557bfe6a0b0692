// devsim::DeviceModel: the site device, in process. It takes one request frame and answers
// with the reply frame the device would send, from the state of its Site; set and configuration
// commands change that state. Faults can be injected into the replies.
//
//   devsim::DeviceModel device;                       // the realistic site
//   std::string reply = device.answer(request);       // "~...\r", or "" for silence
//   device.inject(devsim::Fault::BadChecksum);        // spoil the next reply
//   device.inject_every(devsim::Fault::Silence, 5);   // every fifth reply is missed
//   device.site().settings[0].s17                 // state as the commands left it
//
// Not thread-safe: one caller at a time (the serial server serialises its requests).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/frame.h"
#include "devsim/site.h"

namespace devsim {

enum class Fault {
    None,
    BadChecksum,        // last CHKSUM digit wrong
    Rtn04,              // well-formed reply with RTN 04 and no INFO
    StrayByte,          // one byte before "~"
    TrailingLineFeed,   // a line feed after the CR
    LowerCaseChecksum,  // CHKSUM letters in lower case (still correct)
    SpacesInInfo,       // every "0" of INFO sent as a space; CHKSUM over the spaces
    CutShort,           // only the first half of the frame, no CR
    Garbage,            // bytes that hold no "~", ended by a CR
    Silence,            // no reply at all
    Late,               // the right reply, sent after the host has given up on it (late())
};

const char* fault_name(Fault f);
std::optional<Fault> fault_from_name(std::string_view name);  // "bad-checksum", "rtn04", ...

// Spoils a well-formed reply frame the way the fault says.
std::string apply_fault(Fault f, const std::string& reply);

// One request as the device received it.
struct Received {
    std::uint8_t adr = 0, cid1 = 0, cid2 = 0;
    std::string info;      // decoded bytes
    std::uint8_t rtn = 0;  // what the device answered (before any fault)
    Fault fault = Fault::None;
};

class DeviceModel {
public:
    DeviceModel() : DeviceModel(Site::realistic()) {}
    explicit DeviceModel(Site site);

    // The reply to one request frame ("~" to CR; bytes around it are ignored). Empty: silence,
    // for a request that is not a frame, one for another address, or the Silence fault.
    std::string answer(std::string_view request_frame);

    // Faults. inject: the next `count` replies. inject_every: every n-th reply from now on,
    // counted from the next one (n = 1: every reply) until clear_faults. inject goes first.
    void inject(Fault f, unsigned count = 1);
    void inject_every(Fault f, unsigned n);
    void clear_faults();

    Site& site() { return site_; }
    const Site& site() const { return site_; }

    // True when the reply just returned is to go out late: the server holds it back for longer
    // than the host waits, and reads no further request meanwhile, as a busy device does.
    bool late() const { return !received_.empty() && received_.back().fault == Fault::Late; }

    // What the device received, oldest first, and how it answered.
    const std::vector<Received>& received() const { return received_; }
    void clear_received() { received_.clear(); }

    // The device clock now (seconds of its calendar), advancing when the site says so.
    std::int64_t clock_now() const;

private:
    struct Answer {
        std::uint8_t rtn = kRtnOk;
        std::string info;
    };
    Answer dispatch(std::uint8_t cid1, std::uint8_t cid2, const std::string& info);
    Answer set_command(std::uint8_t cid1, std::uint8_t cid2, const std::string& info);
    Answer configure(std::uint8_t cid2, const std::string& info);
    // Stores a configuration value where the read-backs find it; false for one they do not show.
    bool keep_setting(std::uint8_t cid2, unsigned code, const std::string& info);
    Fault next_fault();

    Site site_;
    std::vector<Received> received_;
    Fault pending_ = Fault::None;
    unsigned pending_count_ = 0;
    Fault every_ = Fault::None;
    unsigned every_n_ = 0;
    unsigned every_counter_ = 0;
    std::chrono::steady_clock::time_point clock_set_at_;
};

// Reply INFO of each read, from a site (exposed for tests and corpora that want one reply
// without going through a request). Layouts are documented in device_model.cpp.
namespace replies {
std::string modules_4042(const Site& s);
std::string modules_4044(const Site& s);
std::string clock_404D(std::int64_t clock);
std::string modules_4143(const Site& s);
std::string modules_4144(const Site& s);
std::string units_4242(const Site& s);
std::string states_4244(const Site& s);
std::string params_4247(const Site& s);
std::string batteries_4642(const Site& s);
std::string batteries_4644(const Site& s);
std::string battery_params_4647(const Site& s);
std::string units_8042(const Site& s);
std::string state_8044(const Site& s);
std::string codes_D043(const Site& s);
std::string states_D044(const Site& s);
std::string identifiers_D047(const Site& s);
std::string network_D583(const Site& s);
std::string station_D58C(const Site& s);
std::string settings_D842(const Site& s);
std::string settings_D843(const Site& s);
std::string settings_D847(const Site& s);
std::string settings_D88A(const Site& s);

// The reads of the poll cycle (testkit/commands.h), each with the INFO of its reply from a site
// and the device clock now.
struct Read {
    std::uint16_t type;
    std::string (*info)(const Site& s, std::int64_t clock);
};
std::span<const Read> reads();
const Read* read_for(std::uint16_t type);  // nullptr for a type that is no read
}  // namespace replies

}  // namespace devsim
