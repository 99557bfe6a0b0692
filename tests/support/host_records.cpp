/*
 * Holds one set of host records in memory and runs the plug-in's sending and analysing entries on
 * it. A test either calls send() and reads transmitted(), or marks a request with in_flight(),
 * loads the reply with receive() and calls analyse(). Both entries are handed block 0, and
 * canaries_intact() afterwards shows whether a write ran past the blocks or the result text.
 */
#include "support/host_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "exchange.h"
#include "host/device_block.h"
#include "host/exchange_records.h"
#include "scheduler/scheduler.h"
#include "support/request_folder.h"

namespace support {

namespace {
constexpr std::size_t kCanaryBytes = 64;

bool all_canary(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != kCanary) return false;
    return true;
}
}  // namespace

// With blocks = 2 the vector holds three: 0 and 1 are zeroed and given the device code, 2 is
// filled with kCanary. The result buffer starts as all canary and has only its first
// kResultTextSize bytes cleared.
HostRecords::HostRecords(int device_code, int blocks)
    : blocks_(static_cast<std::size_t>(blocks) + 1),
      port_(std::make_unique<PortBuffers>()),
      result_(host::kResultTextSize + kCanaryBytes, static_cast<char>(kCanary)),
      used_blocks_(blocks) {
    std::memset(blocks_.data(), 0, sizeof(DeviceBlock) * blocks_.size());
    std::memset(&blocks_.back(), kCanary, sizeof(DeviceBlock));
    std::memset(port_.get(), 0, sizeof(PortBuffers));
    for (int k = 0; k < used_blocks_; ++k) block(k)->deviceCode = device_code;
    std::memset(result_.data(), 0, host::kResultTextSize);
    keep_off_shared_request_files();
}

int HostRecords::send(int mode) { return static_cast<int>(scheduler::CMDSend_0960(mode, block(), port())); }

std::string HostRecords::transmitted() const { return std::string(port_->transmitArea, port_->transmitLength); }

// Clearing the whole area keeps the tail of a longer earlier reply out of this one. Bytes that do
// not fit are dropped, and receiveLength counts only those copied.
void HostRecords::receive(std::string_view bytes) {
    std::memset(port_->receiveArea, 0, sizeof port_->receiveArea);
    const std::size_t n = bytes.size() < sizeof port_->receiveArea ? bytes.size() : sizeof port_->receiveArea;
    std::memcpy(port_->receiveArea, bytes.data(), n);
    port_->receiveLength = static_cast<std::uint32_t>(n);
}

void HostRecords::in_flight(std::uint8_t cid1, std::uint8_t cid2, std::uint8_t serial) {
    block()->commandTag = host::CMD_Send_Set(host::Read_Own_INDEX(block()), host::type_and_serial(cid1, cid2, serial));
}

int HostRecords::analyse() { return static_cast<int>(exchange::DataAnalyse_0960(block(), port(), serial(), result_text())); }

double HostRecords::value(int n) { return host::signal(block(), n).value; }
double HostRecords::event_value(int n) { return host::signal(block(), n).eventValue; }

void HostRecords::request_set(int n, double setpoint) {
    host::signal(block(), n).setpoint = setpoint;
    host::signal(block(), n).setRequest = 1;
}

bool HostRecords::canaries_intact() const {
    return all_canary(&blocks_.back(), sizeof(DeviceBlock)) && all_canary(result_.data() + host::kResultTextSize, kCanaryBytes);
}

std::string capture_stdout(const std::function<void()>& fn) {
    // Text already buffered goes to the earlier destination instead of into the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

HostRecords polling_host(int device_code) {
    HostRecords host(device_code);
    host.block()->fullPoll = 1;
    return host;
}

Sent send_captured(HostRecords& host, int mode) {
    Sent s{};
    s.out = capture_stdout([&] { s.result = host.send(mode); });
    // A frame without INFO has 18 characters: 13 before INFO and 5 after it. A 22-character frame
    // thus yields the 4 characters from position 13; a shorter transmission leaves the frame
    // fields empty or zero.
    if (s.result != 0 && host.port()->transmitLength >= 18) {
        s.frame = host.transmitted();
        s.cid1 = static_cast<unsigned>(std::stoul(s.frame.substr(5, 2), nullptr, 16));
        s.cid2 = static_cast<unsigned>(std::stoul(s.frame.substr(7, 2), nullptr, 16));
        s.info = s.frame.substr(13, s.frame.size() - 18);
    }
    return s;
}

}  // namespace support
