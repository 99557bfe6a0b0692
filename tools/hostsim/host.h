// hostsim::Host: the monitoring unit's main process, reduced to what the plug-in relies on.
// It allocates the records as the host does (for each device on the line, consecutive
// DeviceBlocks for its units; one PortBuffers, one SerialSettings, a resultText of the contracted
// size), and runs
// exchanges over a Line (line.h): CMDSend_0960, discard what waits on the line, send the
// transmit area, read the reply up to the CR or a time-out (raising timeoutCount on a miss and
// sending the same request again up to `retries` times), DataAnalyse_0960, apply SerialSettings
// whenever `changed` is 1. The same loop runs live, while recording and in a replay.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Lithium_Battey.h"
#include "hostsim/exchange.h"
#include "hostsim/line.h"
#include "hostsim/plugin.h"
#include "serial/serial_line.h"

namespace hostsim {

// One device on the line: its first block's deviceCode (block k of it gets device_code + k).
struct DeviceSetup {
    int device_code = 100;
    int units = 2;
};

// Blocks of all devices together: their signals are numbered below 10,000 (SIG0000 to SIG2999).
inline constexpr int kMaxBlocks = 20;

struct HostConfig {
    std::vector<DeviceSetup> devices = std::vector<DeviceSetup>(1);  // in the order they are polled
    bool full_poll = false;
    int retries = 2;           // a missed reply is asked again this often (3 misses: serial fall-back)
    int timeout_delay = 1000;  // timeoutDelay, only printed by the plug-in
    serial::ReadLimits limits;
    serial::LineSettings line;  // applied at the start
    int plugin_output = -1;     // where the plug-in's standard output goes; -1 discards it
    bool strict = false;        // replay: stop at the first request the recording does not hold
};

// Thrown by Host::exchange in a strict replay at the first divergence; what() describes it.
struct Diverged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What happened on the line as a whole so far, counted from the exchanges (the health of each
// block is counted by the view, hostsim/counters.h).
struct LineTally {
    unsigned exchanges = 0;  // requests sent, repeats included
    unsigned repeats = 0;    // sent again after a missed reply
    unsigned missed = 0;     // nothing came before the time-out
    unsigned taken = 0;      // replies DataAnalyse_0960 took (result 1)
    unsigned set_commands = 0;
    unsigned keys = 0;          // SEND_AKEY forwarded: each one holds the poll cycle back
    unsigned divergences = 0;   // replay: requests the recording did not hold next
    std::size_t discarded = 0;  // bytes dropped before requests
};
// The line's part of the summary: repeats, set commands, keys, discarded bytes, divergences.
std::string format_tally(const LineTally& c);

const char* send_result_name(int r);
const char* analyse_result_name(int r);

// The identifier the host gives signal n of a device (numbered within the device): "SIG017".
std::string signal_id(int n);

// A signal the plug-in wrote: value, or state when it also wrote eventValue.
struct SignalRow {
    int number = 0;  // signal number within its device (block of the device x 150 + slot)
    std::string id;
    double value = 0;
    bool state = false;
    bool disabled = false;
};

class Host {
public:
    Host(Plugin& plugin, Line& line, const HostConfig& config);
    // Over a serial line on line_fd, read with config.limits.
    Host(Plugin& plugin, int line_fd, const HostConfig& config);

    // Blocks are counted across the devices, in their order: block k of all.
    DeviceBlock* block(int k = 0) { return blocks_[static_cast<std::size_t>(k)]; }
    int block_count() const { return static_cast<int>(blocks_.size()); }
    int device_of(int k) const { return device_of_[static_cast<std::size_t>(k)]; }  // index into config.devices
    int first_block_of(int device) const;
    // The number within its device of block k's slot 0.
    int first_number_of(int k) const { return (k - first_block_of(device_of(k))) * DRV0960_SIGNALS_PER_BLOCK; }
    const serial::LineSettings& line() const { return line_; }

    // A set-request as the host raises it: setpoint first, then setRequest 1. n counts across
    // the blocks of all devices (n / 150 selects the block).
    void request_set(int n, double setpoint);
    SignalRecord& signal(int n);

    // One request of block k and its analysis, with the repeats after misses.
    std::vector<Exchange> exchange(int k);
    // Exchanges of every block in turn until each transmitting block has walked its poll cycle
    // from step 1 (0x4042) to the request that closes it (0x8042; with fullPoll 0, the one
    // request 0xD047). Set commands and request files go first, and a set command that moves
    // pollStep makes the first walk a partial one, which does not count. At most max_rounds turns.
    std::vector<Exchange> cycle(int max_rounds = 200);

    // Called after every DataAnalyse_0960 (and for a block that sent nothing).
    std::function<void(const Exchange&)> on_exchange;
    // Called as a request is about to go out, before the reply is awaited.
    std::function<void(const Exchange&)> on_sending;

    // The signals the plug-in has written so far, per block.
    std::vector<SignalRow> written(int k) const;

    const LineTally& tally() const { return tally_; }

private:
    void apply_serial_settings();
    void send(DeviceBlock* b, Exchange& ex);
    void follow_recording(DeviceBlock* b, Exchange& ex, std::int32_t step_before);
    void count(const Exchange& ex);

    Plugin& plugin_;
    std::unique_ptr<Line> owned_line_;
    Line* line_io_;
    HostConfig config_;
    LineTally tally_;
    std::vector<std::unique_ptr<DeviceBlock[]>> devices_;  // one array per device
    std::vector<DeviceBlock*> blocks_;
    std::vector<int> device_of_;
    std::unique_ptr<PortBuffers> port_;
    SerialSettings serial_{};
    std::unique_ptr<char[]> result_text_;
    serial::LineSettings line_;
};

// The host's display of a message: the values of password pieces (VPN0PSWR, VPN1PSWR, APNPSWR,
// VPN2PSWR, SCPSW) shown as three asterisks. A password is taken to run up to the piece that
// follows it, so one holding a ";" is masked whole.
std::string mask_passwords(std::string_view message);

// The number alone: whole numbers without decimals, others with the 7 digits a 32-bit float holds;
// empty when unwritten.
std::string plain_number(double v);

// The compact table: "number identifier value-or-state", three to a line.
std::string format_table(const std::vector<SignalRow>& rows);

}  // namespace hostsim
