// What became of each set-request and request file of a run. Each ends in one fate, told once in
// the view, in JSON and in the recording:
//
//   acknowledged       the device answered and the plug-in took the answer (its text is kept)
//   refused-by-device  the device answered with an RTN other than 00 (RTN and its meaning)
//   unconfirmed        the command went out, but the plug-in takes no reply to it, so nothing
//                      tells whether the device took it
//   unanswered         no answer was taken after N attempts (and the line's fall-back, if one followed)
//   interrupted        the run was stopped while the answer was awaited: the command was on the line
//   dropped            the plug-in let it go without sending anything (its rule is named)
//   never-sent         nothing went out for it by the end of the run (the reason is named)
//
// A set-request refused by hostsim's value check never gets this far: the run stops before the
// line is opened (exit status 2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/counters.h"
#include "hostsim/host.h"
#include "hostsim/numbering.h"
#include "hostsim/request_folder.h"

namespace hostsim {

enum class Fate { Acknowledged, RefusedByDevice, Unconfirmed, Unanswered, Interrupted, Dropped, NeverSent };
const char* fate_name(Fate f);

// The CID1 and CID2 a request of this tag type goes out with (the battery set command is tagged
// 0x8049 and goes out as 0x4649).
std::uint16_t wire_type(std::uint16_t tag_type);
// The command as it goes on the line, "D849.50", with the tag's type beside it where it differs:
// "4649.80 (tag 8049)".
std::string command_on_line(std::uint16_t tag_type, std::uint8_t serial);

// One settled set-request or request file.
struct Settled {
    bool request_file = false;
    std::string label;  // the signal as the run numbers it ("17", "200:17"), or the file's name
    int device_code = 0, signal = 0;
    double setpoint = 0;
    bool unchecked = false;
    std::string value;  // a request file's value
    Fate fate = Fate::NeverSent;
    std::string command;  // as it went on the line; empty when nothing went
    std::string text;     // one line for the view
};

class FateWatch {
public:
    FateWatch(const Catalogue* map, const Numbering& numbering, const RequestFolder& folder, int retries)
        : map_(map), numbering_(numbering), folder_(folder), retries_(retries) {}

    void raise_set(const SignalRef& signal, double setpoint, bool unchecked);
    void raise_file(const std::string& name, const std::string& value);

    // A request is about to go out: the set-request or request file it serves is on the line.
    void sending(const Exchange& ex);
    // What the exchange settled.
    std::vector<Settled> after(const Exchange& ex, const Verdict& verdict, Host& host);
    // The rest, at the end of the run.
    std::vector<Settled> at_end(bool interrupted, bool replaying, Host& host);

    // Every set-request and request file settled so far ended acknowledged.
    bool all_acknowledged() const { return all_acknowledged_; }

private:
    struct Item {
        Settled s;
        int host_index = -1;  // a set-request's signal in the host's records
        int block = -1;
        std::uint16_t type = 0;  // a request file's command
        int serial = -1;         // its serial, -1: any
        bool on_line = false;
        int attempts = 0;
    };
    bool serves(const Item& item, const Exchange& ex) const;
    Settled settle(Item& item, Fate fate, const std::string& why);
    std::string never_sent_reason(const Item& item, bool interrupted, bool replaying, Host& host) const;

    const Catalogue* map_;
    const Numbering& numbering_;
    const RequestFolder& folder_;
    int retries_;
    std::vector<Item> items_;
    bool all_acknowledged_ = true;
    bool polled_ = false;  // some poll request went out: the plug-in had its turns
};

}  // namespace hostsim
