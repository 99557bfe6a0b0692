#include "harness/analyse_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "exchange.h"
#include "host/device_block.h"
#include "host/exchange_records.h"
#include "testkit/commands.h"
#include "testkit/intake.h"
#include "testkit/set_commands.h"

namespace fuzzing {

namespace {

constexpr std::size_t kArea = DRV0960_RECEIVE_AREA_SIZE;
constexpr std::size_t kResultText = DRV0960_RESULT_TEXT_SIZE;

std::uint8_t at(const std::uint8_t* data, std::size_t size, std::size_t i) { return i < size ? data[i] : 0; }

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

std::string describe(const char* what, const AnalyseCase& c, int result) {
    char line[160];
    std::snprintf(line, sizeof line, "%s (type %02X%02X serial %02X, deviceCode %d, result %d)", what, c.cid1, c.cid2, c.serial,
                  c.device_code, result);
    return line;
}

// Header bytes the intake writes on a good reply: failFlag, timeoutCount, failCount.
bool only_counters_differ(const DeviceBlock& before, const DeviceBlock& after) {
    DeviceBlock a = before;
    a.failFlag = after.failFlag;
    a.timeoutCount = after.timeoutCount;
    a.failCount = after.failCount;
    return std::memcmp(&a, &after, sizeof a) == 0;
}

bool signal_table_equal(const DeviceBlock& before, const DeviceBlock& after) {
    return std::memcmp(before.signal, after.signal, sizeof before.signal) == 0 &&
           std::memcmp(before.config, after.config, sizeof before.config) == 0 &&
           std::memcmp(before.limit, after.limit, sizeof before.limit) == 0;
}

}  // namespace

std::string signal_id_text(int n) {
    char id[DRV0960_SIGNAL_ID_SIZE];
    std::snprintf(id, sizeof id, "S%03d", n);
    return id;
}

AnalyseCase AnalyseCase::parse(const std::uint8_t* data, std::size_t size) {
    AnalyseCase c;
    c.cid1 = at(data, size, 0);
    c.cid2 = at(data, size, 1);
    c.serial = at(data, size, 2);
    c.device_code = (at(data, size, 3) | at(data, size, 4) << 8) % 2000;
    c.timeout_count = at(data, size, 5);
    const std::uint8_t flags = at(data, size, 6);
    c.foreign_tag = (flags & 1) != 0;
    c.explicit_length = (flags & 2) != 0;
    c.all_disabled = (flags & 4) != 0;
    c.receive_length = static_cast<std::uint32_t>(at(data, size, 7) | at(data, size, 8) << 8);
    if (size > kHeader) {
        const std::size_t n = size - kHeader < kArea ? size - kHeader : kArea;
        c.bytes.assign(data + kHeader, data + kHeader + n);
    }
    if (!c.explicit_length) c.receive_length = static_cast<std::uint32_t>(c.bytes.size());
    return c;
}

std::vector<std::uint8_t> AnalyseCase::serialize() const {
    const unsigned code = static_cast<unsigned>(device_code);
    const std::uint8_t flags = static_cast<std::uint8_t>((foreign_tag ? 1 : 0) | (explicit_length ? 2 : 0) | (all_disabled ? 4 : 0));
    std::vector<std::uint8_t> out(kHeader + bytes.size());
    const std::uint8_t header[kHeader] = {cid1,
                                          cid2,
                                          serial,
                                          static_cast<std::uint8_t>(code),
                                          static_cast<std::uint8_t>(code >> 8),
                                          timeout_count,
                                          flags,
                                          static_cast<std::uint8_t>(receive_length),
                                          static_cast<std::uint8_t>(receive_length >> 8)};
    std::copy(header, header + kHeader, out.begin());
    std::copy(bytes.begin(), bytes.end(), out.begin() + kHeader);
    return out;
}

std::string run_and_check(ExactRecords& records, const AnalyseCase& c, int* result_out) {
    records.reset();
    DeviceBlock* block = records.block();
    PortBuffers* port = records.port();
    block->deviceCode = c.device_code;
    block->timeoutCount = c.timeout_count;
    block->timeoutDelay = 5;
    block->failCount = 7;
    block->failFlag = 1;
    const std::uint8_t own = host::Read_Own_INDEX(block);
    const std::uint8_t owner = c.foreign_tag ? static_cast<std::uint8_t>(own + 1) : own;
    block->commandTag = host::CMD_Send_Set(owner, host::type_and_serial(c.cid1, c.cid2, c.serial));
    for (int n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n) {
        std::snprintf(block->signalId[n], DRV0960_SIGNAL_ID_SIZE, "%s", signal_id_text(n).c_str());
        if (c.all_disabled) block->config[n].disabled = 1;
    }
    if (!c.bytes.empty()) std::memcpy(port->receiveArea, c.bytes.data(), c.bytes.size());
    port->receiveLength = c.receive_length;
    std::memset(records.result_text(), 'x', kResultText);  // the entry must empty it

    const auto before_copy = std::make_unique<DeviceBlock>(*block);
    const DeviceBlock& before = *before_copy;
    const SerialSettings serial_before = *records.serial();
    const std::uint32_t length_in = c.receive_length < kArea ? c.receive_length : static_cast<std::uint32_t>(kArea);
    const std::string received(port->receiveArea, length_in);

    records.poison(PortUse::Analysis);
    const int result = static_cast<int>(exchange::DataAnalyse_0960(block, port, records.serial(), records.result_text()));
    records.unpoison_all();
    if (result_out != nullptr) *result_out = result;

    const char* text = records.result_text();
    const std::uint16_t type = host::tag_type(block->commandTag);
    if (result < 0 || result > 4) return describe("result outside 0..4", c, result);
    if (std::memchr(text, '\0', kResultText) == nullptr) return describe("resultText not terminated", c, result);
    if (block->commandTag != before.commandTag) return describe("commandTag written", c, result);
    if (result == 0 || result == 4) {
        if (port->receiveLength != c.receive_length) return describe("receive length changed before the frame is looked at", c, result);
    } else if (port->receiveLength > length_in || port->receiveLength + 2 < length_in) {
        return describe("receive length changed by more than the two repairs", c, result);
    }

    if (result == 4) {
        const SerialSettings& s = *records.serial();
        if (c.timeout_count <= 2) return describe("fall-back without missed replies", c, result);
        if (s.baudRate != 9600 || s.dataBits != 8 || s.stopBits != 1 || s.parity != 0 || s.changed != 1)
            return describe("fall-back settings wrong", c, result);
        if (block->timeoutCount != 0) return describe("timeoutCount not cleared by the fall-back", c, result);
        if (text[0] != '\0') return describe("text after the fall-back", c, result);
        return "";
    }
    if (c.timeout_count > 2) return describe("no fall-back after missed replies", c, result);
    if (const testkit::BlockCode code{c.device_code}; !c.foreign_tag && code.names_unit()) {
        const testkit::ReplyReading reading = testkit::read_reply(received, type, code);
        if (result != testkit::analysis_result(reading.refusal))
            return describe("result not the one the frame and the catalogue give", c, result);
    }
    if (std::memcmp(records.serial(), &serial_before, sizeof serial_before) != 0)
        return describe("serial settings written without fall-back", c, result);
    if (result != 1 && text[0] != '\0') return describe("text left by a reply that was not taken", c, result);
    if (result == 0 || result == 3) {
        if (std::memcmp(&before, block, sizeof before) != 0) return describe("block written for a reply not taken", c, result);
        return "";
    }
    if (result == 2) {
        if (!only_counters_differ(before, *block)) return describe("signal table written by a rejected reply", c, result);
        return "";
    }

    // Taken.
    if (c.foreign_tag) return describe("reply taken by a block whose tag is another's", c, result);
    if (block->timeoutCount != 0 || block->failCount != 0 || block->failFlag != 0)
        return describe("counters not cleared by a good reply", c, result);
    for (int n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n)
        if (!std::isfinite(block->signal[n].value) || !std::isfinite(block->signal[n].eventValue))
            return describe("a signal holds a value that is not finite", c, result);
    const testkit::Command* command = testkit::find_command(type);
    if (command != nullptr && command->intake == testkit::Intake::Accepted) {
        if (!signal_table_equal(before, *block)) return describe("signal table written for a reply that is only accepted", c, result);
        if (text[0] != '\0') return describe("text for a reply that is only accepted", c, result);
    }
    if (testkit::is_set_acknowledgement(type)) {
        const int n = testkit::acknowledged_signal(type, c.serial);
        const std::string want = n < 0 ? std::string() : "Setok:1;" + signal_id_text(n);
        if (want != text)
            return describe(("acknowledgement text '" + std::string(text) + "' instead of '" + want + "'").c_str(), c, result);
        if (!signal_table_equal(before, *block)) return describe("signal table written by an acknowledgement", c, result);
    } else if (text[0] != '\0') {
        const char* label = command == nullptr ? nullptr : command->text_label;
        if (label == nullptr) return describe("text written for a type that writes none", c, result);
        if (!starts_with(text, label)) return describe("text does not begin with its label", c, result);
    }
    return "";
}

}  // namespace fuzzing
