// A realistic site to measure the plug-in against: one device block with deviceCode 100 (own
// index 1, sub-index 0, unit address 1: the block that also takes the identifier list and the
// configuration read-backs) that polls fully, and for every request of its poll cycle the reply
// of the device model's full-size site (devsim::Site::full_size: seven units, four battery units,
// 69 identifiers, complete network and station read-backs).
//
// Used by the benchmarks, the instruction-count driver and the allocation test. Nothing here is
// part of the plug-in; it allocates freely, so build everything before measuring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Lithium_Battey.h"

#include "testkit/commands.h"
#include "testkit/environment.h"
#include "testkit/redirect.h"

namespace site {

inline constexpr int kDeviceCode = 100;
inline constexpr int kExchangesPerCycle = testkit::kExchangesPerCycle;

struct Reply {
    std::uint16_t type;  // command type of the request it answers (CID1 x 256 + CID2)
    const char* what;
    std::string frame;
};

// One reply per request of the site's poll cycle, in the cycle's order (the steps, then the
// closing row).
const std::vector<Reply>& poll_replies();
// The reply for a command type of the poll cycle, or nullptr.
const Reply* reply_for(std::uint16_t type);

// The host's records for the site's one block, zeroed, with deviceCode and fullPoll set.
class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    DeviceBlock* block() { return block_; }
    PortBuffers* port() { return port_; }
    SerialSettings* serial() { return &serial_; }
    char* result_text() { return result_; }

    // Puts a reply into the receive area and its count into the receive length.
    void receive(const std::string& frame);
    // Marks a request of this command type as in flight (the block's own tag).
    void in_flight(std::uint16_t type, std::uint8_t serial = 0);

private:
    DeviceBlock* block_;
    PortBuffers* port_;
    SerialSettings serial_{};
    char result_[DRV0960_RESULT_TEXT_SIZE + 4] = {};
};

// One exchange as the host drives it: CMDSend_0960, then the reply of the request's type (none
// when the site has no reply for it) and DataAnalyse_0960. Answers DataAnalyse_0960's result,
// or -1 when nothing was sent.
int exchange(Host& host);

// A private folder for one measuring process: an empty request folder that DRV0960_REQUEST_DIR
// names, and a stand-in "date" at the front of PATH (testkit/environment.h), so that the clock
// reply never sets the real clock; TZ is set to UTC unless it is set already. Removed again, with what it
// holds, when the Sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& request_dir() const { return requests_; }
    std::string request_path(std::string_view name) const;
    // The stand-in "date": what it was asked, one entry per run.
    const testkit::StandInDate& date() const { return date_; }

private:
    testkit::StandInDate date_;
    std::string root_;
    std::string requests_;
};

// Standard output on /dev/null while it lives (the plug-in's diagnostics); allocates nothing.
using testkit::QuietStdout;

}  // namespace site
