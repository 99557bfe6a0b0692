/*
 * Follows set-requests and request files from the moment they are raised to one fate each. The
 * raise methods append an Item, sending() ties it to the command that carries it, after() settles
 * it from the exchange's result or from the plug-in having let it go, and at_end() settles what is
 * left. An empty s.text means an item is still open, and the later passes skip an item once
 * settle() has filled it. For one exchange sending() has to come before after(), because after()
 * reads a reply only for items already marked on_line.
 */
#include "hostsim/fates.h"

#include <cstdio>

#include "hostsim/view.h"
#include "testkit/commands.h"
#include "testkit/configuration_files.h"
#include "testkit/frame.h"
#include "testkit/set_commands.h"

namespace hostsim {

namespace {

// The command a request file becomes: its type, and its serial (-1: any).
std::pair<std::uint16_t, int> file_command(const std::string& name) {
    // Both time files lead to the same clock command, so a clock command going out counts for
    // either of them, whatever its serial.
    if (name == testkit::kGivenTimeFile || name == testkit::kUnitTimeFile) return {testkit::kClockSet.type, -1};
    if (name == testkit::kKeyFile) return {testkit::kKeyForwardType, -1};
    // A configuration file's code becomes the serial, so files that share a CID2 are still told
    // apart.
    for (const testkit::ConfigurationFile& f : testkit::configuration_files())
        if (f.name == name) return {testkit::command_type(testkit::kConfigurationCid1, f.cid2), static_cast<int>(f.code)};
    // Type 0 means that no command is known; never_sent_reason() tests for it.
    return {0, -1};
}

// Words the reason for a drop. The list of permitted values is given only when the catalogue entry
// has one; a null entry, as when no map is loaded, gets the general sentence.
std::string drop_rule(const SignalEntry* e) {
    if (e != nullptr && e->set && !e->set->values.empty()) {
        std::string list;
        for (const double v : e->set->values) list += (list.empty() ? "" : ", ") + stored_number(v);
        return "the plug-in sends only the values " + list + " for it";
    }
    return "the plug-in cleared its set-request without a command for it";
}

}  // namespace

const char* fate_name(Fate f) {
    switch (f) {
        case Fate::Acknowledged: return "acknowledged";
        case Fate::RefusedByDevice: return "refused-by-device";
        case Fate::Unconfirmed: return "unconfirmed";
        case Fate::Unanswered: return "unanswered";
        case Fate::Interrupted: return "interrupted";
        case Fate::Dropped: return "dropped";
        case Fate::NeverSent: return "never-sent";
    }
    return "?";
}

// Only CID1 is taken from the command table and CID2 stays that of the tag. A type the table does
// not hold comes back unchanged.
std::uint16_t wire_type(std::uint16_t tag_type) {
    const testkit::Command* c = testkit::find_command(tag_type);
    return c != nullptr ? testkit::command_type(c->wire_cid1, testkit::cid2_of(tag_type)) : tag_type;
}

std::string command_on_line(std::uint16_t tag_type, std::uint8_t serial) {
    const std::uint16_t wire = wire_type(tag_type);
    const std::string out = testkit::hex_word(wire) + "." + testkit::hex_byte(serial);
    return wire == tag_type ? out : out + " (tag " + testkit::hex_word(tag_type) + ")";
}

void FateWatch::raise_set(const SignalRef& signal, double setpoint, bool unchecked) {
    Item i;
    i.s.label = numbering_.label(signal);
    i.s.device_code = numbering_.device_code(signal);
    i.s.signal = signal.number;
    i.s.setpoint = setpoint;
    i.s.unchecked = unchecked;
    i.host_index = numbering_.host_index(signal);
    // With 150 signals to a block, host index 317 is block 2, and the remainder 17 is the slot
    // used for catalogue and rung lookups.
    i.block = i.host_index / DRV0960_SIGNALS_PER_BLOCK;
    items_.push_back(std::move(i));
}

// host_index and block stay -1 for a request file, so code that uses them has to test request_file
// first.
void FateWatch::raise_file(const std::string& name, const std::string& value) {
    Item i;
    i.s.request_file = true;
    i.s.label = name;
    i.s.value = value;
    const auto [type, serial] = file_command(name);
    i.type = type;
    i.serial = serial;
    items_.push_back(std::move(i));
}

// Decides whether an exchange carries this item's command. A request file is matched by type and
// serial in whichever block sends it; a set-request also needs its own block and a send result of
// 66, a set command.
bool FateWatch::serves(const Item& item, const Exchange& ex) const {
    if (!ex.sent()) return false;
    if (item.s.request_file) return ex.type == item.type && (item.serial < 0 || item.serial == ex.serial);
    const testkit::RungOf r = testkit::rung_of(item.host_index % DRV0960_SIGNALS_PER_BLOCK);
    // A slot without a set command has no rung and matches nothing. The serial counts up by unit:
    // with a first serial of 0x80, unit 2 is served by 0x82.
    return ex.send_result == 66 && ex.block == item.block && r.rung != nullptr && ex.type == r.rung->type &&
           ex.serial == r.rung->first_serial + r.unit;
}

void FateWatch::sending(const Exchange& ex) {
    if (ex.send_result == 1 && testkit::is_poll_type(ex.type)) polled_ = true;
    for (Item& i : items_) {
        // Each matching call adds an attempt, so a request sent again is counted again. Settled
        // items are passed over, which keeps their command and count as they were told.
        if (i.s.text.empty() && serves(i, ex)) {
            i.on_line = true;
            i.s.command = command_on_line(ex.type, ex.serial);
            ++i.attempts;
        }
    }
}

// Stores the fate and builds the one-line text, which is never empty and so closes the item. One
// fate other than Acknowledged clears all_acknowledged_ for the rest of the run.
Settled FateWatch::settle(Item& item, Fate fate, const std::string& why) {
    item.s.fate = fate;
    std::string subject = item.s.request_file ? "request file " + item.s.label + (item.s.value.empty() ? " (empty)" : " = " + item.s.value)
                                              : std::string(item.s.unchecked ? "unchecked " : "") + "set-request of signal " +
                                                    item.s.label + " (setpoint " + stored_number(item.s.setpoint) + ")";
    item.s.text = subject + ": " + fate_name(fate) + (item.s.command.empty() ? "" : ", " + item.s.command) + ": " + why;
    if (fate != Fate::Acknowledged) all_acknowledged_ = false;
    return item.s;
}

// Goes through all open items after each exchange, not just the one it served, because the plug-in
// may have dropped others meanwhile. The order of the cases matters: a taken answer wins, then an
// RTN, then a command that has no reply, then any other reply that was not taken.
std::vector<Settled> FateWatch::after(const Exchange& ex, const Verdict& verdict, Host& host) {
    std::vector<Settled> out;
    for (Item& i : items_) {
        if (!i.s.text.empty()) continue;
        if (i.on_line && serves(i, ex)) {
            char why[160];
            if (!ex.reply.empty() && ex.result == 1) {
                out.push_back(
                    settle(i, Fate::Acknowledged, ex.message.empty() ? "the device's answer was taken" : "answered " + ex.message));
            } else if (!ex.reply.empty() && verdict.reason == Reject::Rtn) {
                std::snprintf(why, sizeof why, "the device answered RTN %02X (%s)", verdict.rtn, testkit::rtn_meaning(verdict.rtn));
                out.push_back(settle(i, Fate::RefusedByDevice, why));
            } else if (!ex.reply.empty() && !testkit::has_reply(ex.type)) {
                out.push_back(settle(i, Fate::Unconfirmed,
                                     "the plug-in takes no reply to this command, so nothing tells whether the device took it"));
            } else if (!ex.reply.empty()) {
                // Any reply ends the repeats in Host::exchange(), so a rejected one settles the
                // item at once.
                out.push_back(settle(i, Fate::Unanswered, std::string("its answer was not taken (") + reject_name(verdict.reason) + ")"));
            } else if (ex.result == 4 || ex.attempt >= retries_) {
                // Attempts count from 0: with retries_ at 2, empty replies to attempts 0 and 1
                // leave the item open and the one to attempt 2 settles it.
                std::snprintf(why, sizeof why, "no answer after %d attempt(s)%s", i.attempts,
                              ex.result == 4 ? "; the line fell back to 9600 8N1 after the last" : "");
                out.push_back(settle(i, Fate::Unanswered, why));
            }
            continue;
        }
        // The command is out but this exchange was another one, so the item waits. Without this
        // step a cleared setRequest or a removed file would be taken for a drop.
        if (i.on_line) continue;
        // The request flag is down although no command was seen for it, so the plug-in gave it up.
        if (!i.s.request_file && host.signal(i.host_index).setRequest == 0) {
            const SignalEntry* e =
                map_ != nullptr ? map_->find(host.block(i.block)->deviceCode, i.host_index % DRV0960_SIGNALS_PER_BLOCK) : nullptr;
            out.push_back(settle(i, Fate::Dropped, drop_rule(e) + "; nothing was sent"));
        } else if (i.s.request_file && !folder_.exists(i.s.label)) {
            out.push_back(settle(i, Fate::Dropped,
                                 i.s.value.empty() ? "the plug-in removed the empty file: it yields no value, nothing was sent"
                                                   : "the plug-in removed the file without sending a command for it"));
        }
    }
    return out;
}

// Tests the causes that lie in the request or the device setup first and falls back to how the run
// ended, so the most specific reason is the one told.
std::string FateWatch::never_sent_reason(const Item& i, bool interrupted, bool replaying, Host& host) const {
    if (!i.s.request_file) {
        const int code = host.block(i.block)->deviceCode;
        const int slot = i.host_index % DRV0960_SIGNALS_PER_BLOCK;
        if (!testkit::BlockCode{code}.transmits())
            return "its block, deviceCode " + std::to_string(code) + ", never transmits (a units digit of 2 to 9 sends nothing)";
        if (!testkit::has_set_rung(slot)) return "signal " + i.s.label + " has no set command: the plug-in never sends one for it";
    } else {
        // One transmitting block with the configuration index is enough, whichever device it
        // belongs to.
        bool index_one = false;
        for (int k = 0; k < host.block_count(); ++k) {
            const testkit::BlockCode b{host.block(k)->deviceCode};
            index_one = index_one || (b.transmits() && b.own_index() == testkit::kConfigurationIndex);
        }
        if (i.type == 0) return "no command is known for a file of this name; the plug-in does not look for it";
        if (testkit::cid1_of(i.type) == testkit::kConfigurationCid1 && !index_one)
            return "only a block of own index 1 (deviceCode 1xx) sends configuration commands, and this run has none";
        // Holds only once a poll has gone out; before that the plug-in may not have come round to
        // the file at all.
        if (polled_ && folder_.exists(i.s.label))
            return "the plug-in passed it over on every call: it does not take this value (the file stays until its writer replaces it)";
    }
    if (replaying) return "a replay sends only what the recording holds";
    if (interrupted) return "the run was stopped before the plug-in sent it";
    return "the run ended before the plug-in sent it";
}

// Leaves no item open, so a second call returns an empty list.
std::vector<Settled> FateWatch::at_end(bool interrupted, bool replaying, Host& host) {
    std::vector<Settled> out;
    for (Item& i : items_) {
        if (!i.s.text.empty()) continue;
        if (i.on_line) {
            out.push_back(
                interrupted ? settle(i, Fate::Interrupted, "the run was stopped while its answer was awaited; the command was on the line")
                            : settle(i, Fate::Unanswered, "the run ended while its answer was awaited"));
        } else {
            out.push_back(settle(i, Fate::NeverSent, never_sent_reason(i, interrupted, replaying, host)));
        }
    }
    return out;
}

}  // namespace hostsim
