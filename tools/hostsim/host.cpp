/*
 * Plays the host's part for the plug-in: it owns the device blocks and buffers, lets the plug-in
 * choose a request, carries it over the line and hands the reply back for analysis. exchange()
 * does this for one block with its repeats, and cycle() calls it block by block until each has
 * finished its walk or the rounds run out. Blocks, port buffers, serial settings and result text
 * persist between calls and are written by both sides. written() reads the outcome from the
 * blocks, and the formatting functions turn it into text.
 */
#include "hostsim/host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "hostsim/escape.h"
#include "testkit/commands.h"

namespace hostsim {

namespace {

// Marks a value the plug-in has not written yet. NaN never compares equal, so it has to be tested
// with std::isnan.
constexpr double kUnwritten = std::numeric_limits<double>::quiet_NaN();
// A cycle ends with the closing row when the block polls fully, with the pinned read otherwise.
constexpr std::uint16_t kClosingFull = testkit::kClosingRow.type;
constexpr std::uint16_t kClosingPinned = testkit::kPinnedType;
constexpr std::uint16_t kFirstStep = testkit::kPollCycle[0].type;
// The pollStep before the request: the last one gives the closing row.
constexpr std::int32_t kLastPollStep = testkit::kPollSteps;

// The tag holds the serial in its low byte and the type in the 16 bits above: 0x00D84950 gives
// type 0xD849, with serial 0x50. The cast to unsigned comes first so that no negative number is
// shifted.
std::uint16_t type_of(std::int32_t tag) { return static_cast<std::uint16_t>((static_cast<std::uint32_t>(tag) >> 8) & 0xFFFFu); }

}  // namespace

// Pads to at least three digits: 7 gives SIG007 and 1234 gives SIG1234.
std::string signal_id(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "SIG%03d", n);  // at most kMaxBlocks blocks: below SIG3000
    return id;
}

const char* send_result_name(int r) {
    switch (r) {
        case 0: return "nothing to send";
        case 1: return "request";
        case 66: return "set command";
        default: return "?";
    }
}

const char* analyse_result_name(int r) {
    switch (r) {
        case 0: return "not this block's";
        case 1: return "taken";
        case 2: return "rejected";
        case 3: return "no frame";
        case 4: return "serial fall-back";
        default: return "?";
    }
}

// Makes the serial line first, as the other constructor needs a Line, and then takes ownership of
// it. A Line handed in by the caller is only pointed to and must outlive the host.
Host::Host(Plugin& plugin, int line_fd, const HostConfig& config) : Host(plugin, *new SerialLine(line_fd, config.limits), config) {
    owned_line_.reset(line_io_);
}

Host::Host(Plugin& plugin, Line& line, const HostConfig& config)
    : plugin_(plugin),
      line_io_(&line),
      config_(config),
      port_(new PortBuffers()),
      result_text_(new char[DRV0960_RESULT_TEXT_SIZE]()),
      line_(config.line) {
    // Blocks are numbered device by device: codes 100 with two units and 200 with one give blocks
    // 0 to 2 with deviceCodes 100, 101 and 200, and device_of_ holds 0, 0, 1.
    for (std::size_t d = 0; d < config_.devices.size(); ++d) {
        const DeviceSetup& device = config_.devices[d];
        devices_.emplace_back(new DeviceBlock[static_cast<std::size_t>(device.units)]());
        for (int u = 0; u < device.units; ++u) {
            DeviceBlock* b = &devices_.back()[static_cast<std::size_t>(u)];
            b->deviceCode = device.device_code + u;
            blocks_.push_back(b);
            device_of_.push_back(static_cast<int>(d));
        }
    }
    if (blocks_.size() > static_cast<std::size_t>(kMaxBlocks))
        throw std::invalid_argument("more than " + std::to_string(kMaxBlocks) + " blocks in all");
    for (int k = 0; k < block_count(); ++k) {
        DeviceBlock& b = *block(k);
        b.fullPoll = config_.full_poll ? 1 : 0;
        b.pollStep = 0;
        b.timeoutDelay = config_.timeout_delay;
        for (int s = 0; s < DRV0960_SIGNALS_PER_BLOCK; ++s) {
            const std::string id = signal_id(first_number_of(k) + s);
            std::snprintf(b.signalId[s], sizeof b.signalId[s], "%s", id.c_str());
            // Zero would be a legitimate reading, so both values start as unwritten and written()
            // can tell the difference.
            b.signal[s].value = kUnwritten;
            b.signal[s].eventValue = kUnwritten;
        }
    }
    // The plug-in's view of the port has to start out equal to the real line, with no change
    // pending.
    serial_.baudRate = line_.baud;  // what the line was opened with
    serial_.dataBits = line_.data_bits;
    serial_.stopBits = line_.stop_bits;
    serial_.parity = line_.parity;
    serial_.changed = 0;
}

// Gives -1 for a device that has no block.
int Host::first_block_of(int device) const {
    for (std::size_t k = 0; k < device_of_.size(); ++k)
        if (device_of_[k] == device) return static_cast<int>(k);
    return -1;
}

// The index counts across all blocks and must lie below block_count() times the signals per block.
SignalRecord& Host::signal(int n) { return block(n / DRV0960_SIGNALS_PER_BLOCK)->signal[n % DRV0960_SIGNALS_PER_BLOCK]; }

// Nothing goes out here; the setpoint and flag wait in the signal's record for a later send().
void Host::request_set(int n, double setpoint) {
    SignalRecord& s = signal(n);
    s.setpoint = setpoint;
    s.setRequest = 1;
}

// Carries the settings the plug-in asked for over to the real line. The flag is cleared at the
// end, otherwise the next exchange would configure the line again.
void Host::apply_serial_settings() {
    line_.baud = serial_.baudRate;
    line_.data_bits = serial_.dataBits;
    line_.stop_bits = serial_.stopBits;
    line_.parity = serial_.parity;
    line_io_->configure(line_);
    serial_.changed = 0;
}

// Has the plug-in build the next request for the block and copies the result into ex. With nothing
// to send the request stays empty.
void Host::send(DeviceBlock* b, Exchange& ex) {
    {
        // The inner scope limits the handling of plug-in output to the call itself.
        const PluginOutput quiet(config_.plugin_output);
        ex.send_result = plugin_.CMDSend_0960(0, b, port_.get());
    }
    ex.tag = b->commandTag;
    ex.type = type_of(b->commandTag);
    ex.serial = static_cast<std::uint8_t>(b->commandTag & 0xFF);
    ex.poll_step = b->pollStep;
    ex.line = line_;
    ex.time = line_io_->reply_time();
    ex.request.clear();
    if (!ex.sent()) return;
    const std::uint32_t area = sizeof port_->transmitArea;
    // A length beyond the transmit area is cut to its size, so the copy stays within the buffer.
    const std::uint32_t n = port_->transmitLength < area ? port_->transmitLength : area;
    ex.request.assign(port_->transmitArea, n);
}

// In a replay the recording holds the next request. Where the plug-in chose another one, the
// replay says so and looks for the poll step that sends the recorded one; when there is none
// (a set command, another block's request), the recorded exchange is passed over.
void Host::follow_recording(DeviceBlock* b, Exchange& ex, std::int32_t step_before) {
    for (const std::string* want = line_io_->recorded_request(); want != nullptr && *want != ex.request;
         want = line_io_->recorded_request()) {
        ++tally_.divergences;
        std::string note = "replay: exchange " + std::to_string(tally_.exchanges + 1) + ", block " + std::to_string(ex.block) +
                           ": the plug-in sends " + escape_bytes(ex.request) + "\nreplay:   the recording holds " + escape_bytes(*want);
        // In strict mode the first difference ends the replay; notes already gathered for this
        // exchange go into the exception.
        if (config_.strict) throw Diverged(ex.divergence.empty() ? note : ex.divergence + "\n" + note);
        bool aligned = false;
        if (ex.send_result == 1) {
            // Poll requests only: a set command or a request file would be used up by trying.
            for (std::int32_t step = 0; step <= kLastPollStep && !aligned; ++step) {
                // Each trial really calls the plug-in, so ex and the block's state change with it;
                // after a match they already describe the recorded request.
                b->pollStep = step;
                send(b, ex);
                aligned = ex.request == *want;
            }
            if (!aligned) {
                // No step fitted, so the block goes back to its earlier step and builds a request
                // from there again.
                b->pollStep = step_before;
                send(b, ex);
            }
        }
        note += aligned ? "\nreplay:   went on from the poll step that sends it (pollStep " + std::to_string(ex.poll_step) + ")"
                        : "\nreplay:   no poll step of this block sends it: the recorded exchange is passed over";
        if (!ex.divergence.empty()) ex.divergence += "\n";
        ex.divergence += note;
        if (aligned) break;
        // Moves the recording on by one exchange, without which the loop would compare the same
        // request for ever.
        line_io_->skip_recorded();
    }
}

// Runs once per attempt. A set command is counted at its first attempt only, while exchanges,
// misses and key sends count every attempt.
void Host::count(const Exchange& ex) {
    if (!ex.sent()) return;
    ++tally_.exchanges;
    if (ex.attempt > 0) ++tally_.repeats;
    if (ex.reply.empty()) ++tally_.missed;
    if (ex.attempt == 0 && ex.send_result == 66) ++tally_.set_commands;
    if (ex.type == testkit::kKeyForwardType) ++tally_.keys;
    tally_.discarded += ex.discarded;
    if (ex.result == 1) ++tally_.taken;
}

// The first three figures are always shown; the others appear only when they are above zero.
std::string format_tally(const LineTally& c) {
    char out[400];
    std::snprintf(out, sizeof out, "line: %u requests sent again after a miss; %u set commands; SEND_AKEY sent %u times", c.repeats,
                  c.set_commands, c.keys);
    std::string s = out;
    if (c.keys > 1) s += " (a key left in place holds the poll cycle back)";
    if (c.discarded > 0) s += "; " + std::to_string(c.discarded) + " bytes discarded before requests";
    if (c.divergences > 0) s += "; " + std::to_string(c.divergences) + " requests not as recorded";
    return s;
}

// Returns one entry per attempt, or a single entry when the block had nothing to send, so the
// result is never empty.
std::vector<Exchange> Host::exchange(int k) {
    std::vector<Exchange> out;
    DeviceBlock* b = block(k);
    Exchange ex;
    ex.block = k;
    // Read before send(), as the plug-in may move pollStep while it builds the request.
    const std::int32_t step_before = b->pollStep;
    send(b, ex);
    if (!ex.sent()) {
        out.push_back(ex);
        if (on_exchange) on_exchange(ex);
        return out;
    }
    follow_recording(b, ex, step_before);

    // The first try is attempt 0, so retries = 2 allows up to three transmissions of the same
    // bytes.
    for (int attempt = 0;; ++attempt) {
        ex.attempt = attempt;
        if (attempt > 0) {
            // A capture from a host that asks again less often goes on with its next request.
            const std::string* want = line_io_->recorded_request();
            if (want != nullptr && *want != ex.request) break;
        }
        if (on_sending) on_sending(ex);
        ex.reply = line_io_->transact(ex);
        ex.discarded = line_io_->discarded();
        ex.timing = line_io_->timing();
        // Counts empty replies and stops at 255. The plug-in gets the count with the block in the
        // analysis below.
        if (ex.reply.empty() && b->timeoutCount < 255) ++b->timeoutCount;

        // The area is cleared in full, so a short or empty reply leaves no bytes of an earlier,
        // longer one behind it.
        std::memset(port_->receiveArea, 0, sizeof port_->receiveArea);
        const std::size_t got = ex.reply.size() < sizeof port_->receiveArea ? ex.reply.size() : sizeof port_->receiveArea;
        std::memcpy(port_->receiveArea, ex.reply.data(), got);
        port_->receiveLength = static_cast<std::uint32_t>(got);
        // Noted before the analysis, which can change the block.
        ex.timeout_count = b->timeoutCount;

        {
            const PluginOutput quiet(config_.plugin_output);
            ex.result = plugin_.DataAnalyse_0960(b, port_.get(), &serial_, result_text_.get());
        }
        // Makes sure the text ends within the buffer before it is read as a C string.
        result_text_[DRV0960_RESULT_TEXT_SIZE - 1] = '\0';
        ex.message = result_text_.get();
        ex.serial_applied = serial_.changed == 1;
        if (ex.serial_applied) apply_serial_settings();
        ex.line = line_;
        ex.time = line_io_->reply_time();
        count(ex);
        line_io_->analysed(ex);
        out.push_back(ex);
        if (on_exchange) on_exchange(ex);
        // Any reply ends the repeats, even a rejected one; only silence is worth another attempt,
        // until the serial fall-back or the retry limit.
        if (!ex.reply.empty() || ex.result == 4 || attempt >= config_.retries) break;
        // ex is used again for the next attempt, so what belonged to this one alone is cleared
        // while the request stays.
        ex.message.clear();
        ex.serial_applied = false;
        ex.divergence.clear();
    }
    return out;
}

// Each round gives every unfinished block one exchange, so the blocks take turns on the line.
// max_rounds bounds the cycle if a block never reaches its closing request.
std::vector<Exchange> Host::cycle(int max_rounds) {
    std::vector<Exchange> all;
    const auto units = static_cast<std::size_t>(block_count());
    // Without a full poll there is no walk to begin, so the pinned read counts from the start.
    std::vector<bool> done(units, false), from_start(units, !config_.full_poll);
    const std::uint16_t closing = config_.full_poll ? kClosingFull : kClosingPinned;
    for (int round = 0; round < max_rounds; ++round) {
        bool all_done = true;
        for (int k = 0; k < block_count(); ++k) {
            const auto u = static_cast<std::size_t>(k);
            if (done[u]) continue;
            const std::vector<Exchange> ex = exchange(k);
            all.insert(all.end(), ex.begin(), ex.end());
            // Repeats carry the same request, so the first attempt is enough to judge progress.
            const Exchange& first = ex.front();
            // A set command may move pollStep: the walk counts once it has passed step 1.
            if (first.send_result == 1 && first.type == kFirstStep) from_start[u] = true;
            // A block with nothing to send is finished too; otherwise it would hold up the cycle
            // until the last round.
            if (first.send_result == 0 || (first.send_result == 1 && first.type == closing && from_start[u])) done[u] = true;
            all_done = all_done && done[u];
        }
        if (all_done) break;
    }
    return all;
}

std::vector<SignalRow> Host::written(int k) const {
    std::vector<SignalRow> rows;
    const DeviceBlock& b = *blocks_[static_cast<std::size_t>(k)];
    for (int s = 0; s < DRV0960_SIGNALS_PER_BLOCK; ++s) {
        const SignalRecord& r = b.signal[s];
        const bool disabled = b.config[s].disabled == 1;
        // A disabled signal is listed even without a value, so that its mark can be shown.
        if (std::isnan(r.value) && !disabled) continue;
        SignalRow row;
        row.number = first_number_of(k) + s;
        // The id may fill its array without a terminator, so the length is bounded by the array.
        row.id = std::string(b.signalId[s], strnlen(b.signalId[s], sizeof b.signalId[s]));
        row.value = r.value;
        // A written eventValue is what makes a signal a state, shown as set or clear.
        row.state = !std::isnan(r.eventValue);
        row.disabled = disabled;
        rows.push_back(row);
    }
    return rows;
}

// Replaces each password's value and keeps its key. The value runs to the next known key rather
// than to the next semicolon, because a password may contain one: "SCPSW:ab;c;DEVID1:7" becomes
// "SCPSW:***;DEVID1:7".
std::string mask_passwords(std::string_view message) {
    // Each password piece and the key of the piece that comes after it.
    struct Piece {
        const char* key;
        const char* next;
    };
    static constexpr Piece kPasswords[] = {
        {"VPN0PSWR:", ";VPN1IP:"}, {"VPN1PSWR:", ";NETTYPE:"}, {"APNPSWR:", ";SOIP:"}, {"VPN2PSWR:", ";FSUVPNIP:"}, {"SCPSW:", ";DEVID1:"},
    };
    std::string out(message);
    for (const Piece& p : kPasswords) {
        const std::size_t at = out.find(p.key);
        if (at == std::string::npos) continue;
        const std::size_t from = at + std::strlen(p.key);
        std::size_t to = out.find(p.next, from);
        // If the next key is absent, the last semicolon ends the value; if that is absent too or
        // lies before the value, everything to the end is masked.
        if (to == std::string::npos) to = out.rfind(';');
        if (to == std::string::npos || to < from) to = out.size();
        out.replace(from, to - from, "***");
    }
    return out;
}

std::string plain_number(double v) {
    if (std::isnan(v)) return "";
    char out[32];
    // Whole numbers keep all their digits: 1234567890 would come out of the other branch as
    // 1.234568e+09.
    if (v == static_cast<double>(static_cast<long long>(v)) && std::fabs(v) < 1e12) {
        std::snprintf(out, sizeof out, "%.0f", v);  // counts, codes, clock seconds
    } else {
        // Seven digits hide the noise of a 32-bit float: 0.1 stored as 0.10000000149 prints as
        // 0.1.
        std::snprintf(out, sizeof out, "%.7g", v);  // decoded in 32-bit floats
    }
    return out;
}

std::string format_table(const std::vector<SignalRow>& rows) {
    std::string out;
    int column = 0;
    for (const SignalRow& r : rows) {
        const std::string v = std::isnan(r.value) ? "-" : r.state ? (r.value != 0.0 ? "set" : "clear") : plain_number(r.value);
        char cell[64];
        std::snprintf(cell, sizeof cell, "%4d %-7s %-9s%c", r.number, r.id.c_str(), v.c_str(), r.disabled ? '*' : ' ');
        out += cell;
        out += ++column % 3 == 0 ? "\n" : "  ";
    }
    // Closes a row that is not full: four cells need the extra newline, while three or none do
    // not.
    if (column % 3 != 0) out += "\n";
    return out;
}

}  // namespace hostsim
