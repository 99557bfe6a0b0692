/*
 * Turns fuzz bytes into a sending case and back, and runs the case against CMDSend_0960. One set
 * of records serves all calls of a case, so later calls see the tag, poll step and remaining
 * set-requests that earlier ones left. Around each call the records are copied, poisoned,
 * unpoisoned and compared, and the first broken rule comes back as text. Which rules apply depends
 * on the mode, on whether the block may transmit, and on the result.
 */
#include "harness/send_case.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "harness/request_frame.h"
#include "harness/sandbox.h"
#include "host/device_block.h"
#include "host/exchange_records.h"
#include "scheduler/scheduler.h"
#include "testkit/commands.h"
#include "testkit/set_commands.h"

namespace fuzzing {

namespace {

// Bytes missing from a short input read as zero, so the header can be parsed from an input of any
// size, even an empty one.
std::uint8_t at(const std::uint8_t* data, std::size_t size, std::size_t i) { return i < size ? data[i] : 0; }

// The command types set-requests go out as.
bool is_set_type(std::uint16_t type) {
    const testkit::Command* c = testkit::find_command(type);
    return c != nullptr && c->origin == testkit::Origin::SetRequest;
}

// The text is cut to fit the buffer and returned as a string of its own, so callers may pass
// c_str() of a temporary.
std::string describe(const char* what, const SendCase& c, int call, int result) {
    char line[200];
    std::snprintf(line, sizeof line, "%s (deviceCode %u, pollStep %d, fullPoll %u, mode %u, call %d, result %d)", what, c.device_code,
                  c.poll_step, c.full_poll, c.mode, call, result);
    return line;
}

// The block as it must look after a call: the input with the fields a call may write taken over.
bool only_allowed_changes(const DeviceBlock& before, const DeviceBlock& after, std::string& why) {
    // The copy starts from the old block and takes over only the permitted fields, so the memcmp
    // below covers all remaining bytes, the host's own included. It lives on the heap because a
    // block is about 100 KB.
    auto expect = std::make_unique<DeviceBlock>(before);
    expect->timeoutCount = after.timeoutCount;
    expect->commandTag = after.commandTag;
    expect->pollStep = after.pollStep;
    for (int n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n) {
        const std::uint8_t was = before.signal[n].setRequest;
        const std::uint8_t now = after.signal[n].setRequest;
        if (was == now) continue;
        // A set-request may only be taken, never raised or altered: 1 to 0 passes, while 0 to 1
        // and 2 to 0 are violations.
        if (was != 1 || now != 0) {
            why = "setRequest of signal " + std::to_string(n) + " went from " + std::to_string(was) + " to " + std::to_string(now);
            return false;
        }
        expect->signal[n].setRequest = now;
    }
    if (std::memcmp(expect.get(), &after, sizeof after) != 0) {
        why = "a field outside timeoutCount, commandTag, pollStep and setRequest changed";
        return false;
    }
    return true;
}

}  // namespace

const std::vector<int>& set_request_signals() { return testkit::set_request_signals(); }

SendCase SendCase::parse(const std::uint8_t* data, std::size_t size) {
    SendCase c;
    c.device_code = static_cast<std::uint16_t>(at(data, size, 0) | at(data, size, 1) << 8);
    // The bytes are widened to unsigned before shifting, so the top byte can reach the sign bit
    // without signed overflow. Four bytes of 0xFF give -1, which makes negative poll steps part of
    // the input range.
    c.poll_step = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(at(data, size, 2)) | static_cast<std::uint32_t>(at(data, size, 3)) << 8 |
        static_cast<std::uint32_t>(at(data, size, 4)) << 16 | static_cast<std::uint32_t>(at(data, size, 5)) << 24);
    c.full_poll = at(data, size, 6);
    c.mode = at(data, size, 7);
    // Gives 1 to 4 calls: byte 6 means 3 calls. serialize() then writes 2, which parses to 3
    // again, so a round trip keeps the case but not necessarily the byte.
    c.calls = 1 + at(data, size, 8) % 4;
    // Entries are not padded as the header is; an incomplete one at the end is dropped.
    for (std::size_t p = kHeader; p + kEntry <= size; p += kEntry) {
        SendEntry e;
        e.signal = data[p] % DRV0960_SIGNALS_PER_BLOCK;
        e.set_request = data[p + 1];
        // Copied as raw bytes because the position need not be aligned and every bit pattern, NaN
        // included, has to survive the round trip.
        std::memcpy(&e.setpoint, data + p + 2, sizeof e.setpoint);
        c.entries.push_back(e);
    }
    return c;
}

std::vector<std::uint8_t> SendCase::serialize() const {
    const auto step = static_cast<std::uint32_t>(poll_step);
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(device_code),
                                     static_cast<std::uint8_t>(device_code >> 8),
                                     static_cast<std::uint8_t>(step),
                                     static_cast<std::uint8_t>(step >> 8),
                                     static_cast<std::uint8_t>(step >> 16),
                                     static_cast<std::uint8_t>(step >> 24),
                                     full_poll,
                                     mode,
                                     static_cast<std::uint8_t>(calls - 1)};
    for (const SendEntry& e : entries) {
        out.push_back(static_cast<std::uint8_t>(e.signal));
        out.push_back(e.set_request);
        std::uint8_t raw[8];
        std::memcpy(raw, &e.setpoint, sizeof raw);
        out.insert(out.end(), raw, raw + 8);
    }
    return out;
}

std::string run_and_check(ExactRecords& records, const SendCase& c) {
    prepare_sandbox();
    records.reset();
    DeviceBlock* block = records.block();
    PortBuffers* port = records.port();
    block->deviceCode = c.device_code;
    block->pollStep = c.poll_step;
    block->fullPoll = c.full_poll;
    // Start values that differ from zero, so that a call which fails to clear the count is
    // noticed.
    block->timeoutCount = 5;
    block->commandTag = 0x7F7F7F7F;
    // Entries apply in order, so when a signal occurs twice the last entry decides both fields.
    for (const SendEntry& e : c.entries) {
        block->signal[e.signal].setRequest = e.set_request;
        block->signal[e.signal].setpoint = e.setpoint;
    }
    // Something in the receive area, which a transmitting call must clear.
    std::memset(port->receiveArea, 'R', 64);
    port->receiveLength = 64;

    // Only the value 1 counts as pending. Calls cannot raise new requests, so this bounds the set
    // commands of the whole case: with 2 pending, a third result of 66 is a violation.
    int pending_sets = 0;
    for (const int n : set_request_signals())
        if (block->signal[n].setRequest == 1) ++pending_sets;
    int sets_sent = 0;

    auto before = std::make_unique<DeviceBlock>();
    auto port_before = std::make_unique<PortBuffers>();
    // The copies are taken while everything is addressable, since copying a record also reads the
    // host's bytes. For the same reason the poison is lifted before any check below runs.
    for (int call = 0; call < c.calls; ++call) {
        *before = *block;
        *port_before = *port;
        records.poison(PortUse::Sending);
        const int result = static_cast<int>(scheduler::CMDSend_0960(c.mode, block, port));
        records.unpoison_all();

        if (result != 0 && result != 1 && result != 66) return describe("result outside 0, 1, 66", c, call, result);
        if (!request_folder_empty()) return describe("a file appeared in the empty request folder", c, call, result);
        // In this mode even timeoutCount must keep its value, which is why the branch comes before
        // the check that it was cleared.
        if (c.mode == 3) {
            if (result != 0) return describe("mode 3 sent something", c, call, result);
            if (std::memcmp(before.get(), block, sizeof *block) != 0 || std::memcmp(port_before.get(), port, sizeof *port) != 0)
                return describe("mode 3 touched the records", c, call, result);
            continue;
        }
        if (block->timeoutCount != 0) return describe("timeoutCount not cleared", c, call, result);
        std::string why;
        if (!only_allowed_changes(*before, *block, why)) return describe(why.c_str(), c, call, result);

        // From here on the block's own state decides. If it may not transmit, the port must be
        // byte for byte as before, including the 'R' bytes placed in the receive area.
        if (host::Check_Send_Out(block) != 1) {
            if (result != 0) return describe("a block that may not transmit sent", c, call, result);
            if (block->commandTag != before->commandTag || block->pollStep != before->pollStep)
                return describe("a block that may not transmit changed its tag or poll step", c, call, result);
            if (std::memcmp(port_before.get(), port, sizeof *port) != 0)
                return describe("a block that may not transmit touched the port", c, call, result);
            continue;
        }
        if (result == 0) return describe("a transmitting block sent nothing", c, call, result);
        if (port->receiveLength != 0) return describe("receive length not cleared", c, call, result);
        for (const char ch : port->receiveArea)
            if (ch != 0) return describe("receive area not cleared", c, call, result);

        RequestFrame frame;
        const std::string bad = check_request_frame(*port, frame);
        if (!bad.empty()) return describe(("bad request frame: " + bad).c_str(), c, call, result);
        if (frame.ver != 0x10 || frame.adr != host::unit_address(*block)) return describe("VER or ADR wrong", c, call, result);
        const std::int32_t tag = block->commandTag;
        if (host::tag_owner(tag) != host::Read_Own_INDEX(block)) return describe("tag of another block", c, call, result);
        const std::uint16_t type = host::tag_type(tag);
        // Joins the two codes as the command types do: 0x46 and 0x42 give 0x4642. The expected
        // CID1 comes from the command table, because the one on the wire may differ from the one
        // in the type.
        const std::uint16_t sent = static_cast<std::uint16_t>(frame.cid1 << 8 | frame.cid2);
        const testkit::Command* command = testkit::find_command(type);
        if (command == nullptr || sent != testkit::command_type(command->wire_cid1, testkit::cid2_of(type)))
            return describe("frame and tag name different commands", c, call, result);

        if (result == 66) {
            if (!is_set_type(type)) return describe("result 66 for a command that is no set command", c, call, result);
            // One set command may take several requests at once, so at least one must have gone
            // from 1 to 0, not exactly one.
            int cleared = 0;
            for (const int n : set_request_signals())
                if (before->signal[n].setRequest == 1 && block->signal[n].setRequest == 0) ++cleared;
            if (cleared == 0) return describe("a set command sent without a set-request taken", c, call, result);
            if (++sets_sent > pending_sets) return describe("more set commands than set-requests", c, call, result);
        } else {
            if (!testkit::is_poll_type(type) || host::tag_serial(tag) != 0)
                return describe("result 1 for a request that is no poll", c, call, result);
            // Set-requests go before polls: a poll is accepted only when none of these signals
            // still holds a 1 after the call.
            for (const int n : set_request_signals())
                if (block->signal[n].setRequest == 1) return describe("a poll sent while a set-request is pending", c, call, result);
            // The case may start from any 32-bit poll step, so this also checks that a poll brings
            // a wild value back into the range 0 to kPollSteps.
            if (block->pollStep < 0 || block->pollStep > testkit::kPollSteps)
                return describe("pollStep left outside the cycle", c, call, result);
        }
        // Narrows only_allowed_changes, which accepts 1 to 0 on any signal. Where no set command
        // exists for a signal, its request must stay as it was.
        for (int n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n)
            if (!testkit::has_set_rung(n) && block->signal[n].setRequest != before->signal[n].setRequest)
                return describe("setRequest of a signal without a set rung cleared", c, call, result);
    }
    return "";
}

}  // namespace fuzzing
