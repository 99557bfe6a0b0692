/*
 * Plays a simulated device to the plug-in's send and receive calls. The device model answers one
 * poll cycle, and its frames are kept for the process; an exchange picks a frame by the command
 * type in the block's tag and lays it into the port before the intake runs. Setup that fails
 * aborts the process.
 */
#include "site/site.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devsim/device_model.h"
#include "testkit/commands.h"

namespace site {

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "site: %s\n", what);
    std::abort();
}

// The device model's replies to the cycle's requests, asked in the cycle's order by the site's block.
std::vector<Reply> build_poll_replies() {
    devsim::DeviceModel device(devsim::Site::full_size());
    const testkit::BlockCode block{kDeviceCode};
    const auto adr = static_cast<std::uint8_t>(block.unit_address());
    std::vector<Reply> replies;
    for (int step = 1; step <= kExchangesPerCycle; ++step) {
        const testkit::PollStep& request = testkit::poll_request(step, block.own_index());
        const testkit::Command* command = testkit::find_command(request.type);
        const std::string frame =
            devsim::request_frame(adr, command->wire_cid1, testkit::cid2_of(request.type), request.info_ff ? "\xFF" : "");
        std::string reply = device.answer(frame);
        if (reply.empty()) fail("the device model left a request of the cycle unanswered");
        replies.push_back({request.type, command->what, std::move(reply)});
    }
    return replies;
}

}  // namespace

const std::vector<Reply>& poll_replies() {
    // Built on the first call, allocations included, so a measuring process calls this beforehand.
    // The vector never changes afterwards, which keeps the pointers from reply_for valid.
    static const std::vector<Reply> replies = build_poll_replies();
    return replies;
}

const Reply* reply_for(std::uint16_t type) {
    for (const Reply& r : poll_replies())
        if (r.type == type) return &r;
    return nullptr;
}

Host::Host()
    : block_(static_cast<DeviceBlock*>(std::calloc(1, sizeof(DeviceBlock)))),
      port_(static_cast<PortBuffers*>(std::calloc(1, sizeof(PortBuffers)))) {
    if (block_ == nullptr || port_ == nullptr) fail("out of memory");
    block_->deviceCode = kDeviceCode;
    block_->fullPoll = 1;
    for (unsigned n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n)
        std::snprintf(block_->signalId[n], DRV0960_SIGNAL_ID_SIZE, "SIG%03u", n % 1000);
}

Host::~Host() {
    std::free(block_);
    std::free(port_);
}

void Host::receive(const std::string& frame) {
    // A frame longer than the receive area is cut, and the length counts only what was copied;
    // bytes of an earlier, longer frame stay behind it.
    const std::size_t n = frame.size() < sizeof port_->receiveArea ? frame.size() : sizeof port_->receiveArea;
    std::memcpy(port_->receiveArea, frame.data(), n);
    port_->receiveLength = static_cast<std::uint32_t>(n);
}

void Host::in_flight(std::uint16_t type, std::uint8_t serial) {
    const auto own = static_cast<unsigned>((block_->deviceCode / 100) % 10);
    // Own index from bit 24, type in bits 8 to 23, serial below: code 100, type 0x4042 and serial
    // 0 give 0x01404200.
    block_->commandTag = static_cast<std::int32_t>(own << 24 | unsigned{type} << 8 | serial);
}

int exchange(Host& host) {
    const int sent = CMDSend_0960(0, host.block(), host.port());
    if (sent == 0) return -1;
    // Takes the type back out of the tag: 0x01404200 shifted by 8 is 0x014040 plus 2, that is
    // 0x014042, and the mask drops the own index to leave 0x4042.
    const auto type = static_cast<std::uint16_t>((static_cast<std::uint32_t>(host.block()->commandTag) >> 8) & 0xFFFF);
    if (const Reply* reply = reply_for(type)) host.receive(reply->frame);
    return DataAnalyse_0960(host.block(), host.port(), host.serial(), host.result_text());
}

Sandbox::Sandbox() : root_(testkit::make_folder("drv0960-site")) {
    if (root_.empty() || !date_.ready()) fail("cannot create the sandbox");
    requests_ = root_ + "/requests";
    if (::mkdir(requests_.c_str(), 0700) != 0) fail("cannot create the sandbox");
    // TZ set (UTC unless given): without it the C library's mktime looks at the zone file anew,
    // and allocates, on every call.
    if (::setenv("DRV0960_REQUEST_DIR", requests_.c_str(), 1) != 0 || ::setenv("TZ", "UTC", 0) != 0) fail("cannot set the environment");
}

Sandbox::~Sandbox() { testkit::remove_tree(root_); }

std::string Sandbox::request_path(std::string_view name) const { return requests_ + "/" + std::string(name); }

}  // namespace site
