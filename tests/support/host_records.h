// The host's records as a test holds them: consecutive DeviceBlocks, one PortBuffers, one
// SerialSettings and a resultText of exactly the contracted size, each followed by a canary so
// that a test can prove nothing was written past them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lithium_Battey.h"

namespace support {

class HostRecords {
public:
    explicit HostRecords(int device_code, int blocks = 1);

    DeviceBlock* block(int k = 0) { return &blocks_[static_cast<std::size_t>(k)]; }
    PortBuffers* port() { return port_.get(); }
    SerialSettings* serial() { return &serial_; }
    char* result_text() { return result_.data(); }
    std::string result() const { return std::string(result_.data()); }

    // The scheduler's entry, as the host calls it.
    int send(int mode = 0);
    std::string transmitted() const;

    // Puts bytes into the receive area and their count into the receive length.
    void receive(std::string_view bytes);

    // Marks a request of this type as in flight (commandTag of the block's own index).
    void in_flight(std::uint8_t cid1, std::uint8_t cid2, std::uint8_t serial = 0);
    // The analyser's entry, as the host calls it.
    int analyse();

    double value(int n);
    double event_value(int n);
    void request_set(int n, double setpoint);

    bool canaries_intact() const;

private:
    std::vector<DeviceBlock> blocks_;  // one more than asked: the last one is the canary
    std::unique_ptr<PortBuffers> port_;
    SerialSettings serial_{};
    std::vector<char> result_;  // resultText, then a canary
    int used_blocks_;
};

// Runs fn and returns what it printed on standard output.
std::string capture_stdout(const std::function<void()>& fn);

// A block that polls the whole cycle (fullPoll 1), at this deviceCode.
HostRecords polling_host(int device_code = 101);

// One CMDSend_0960 call with what it printed and, when it sent something, the frame it sent with
// its CID1, CID2 and INFO (hex).
struct Sent {
    int result;
    std::string out;
    std::string frame = {};
    unsigned cid1 = 0, cid2 = 0;
    std::string info = {};
};
Sent send_captured(HostRecords& host, int mode = 0);

inline constexpr std::uint8_t kCanary = 0xA5;

}  // namespace support
